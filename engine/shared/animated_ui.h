// The UI values an animation clip may drive (colour, alpha, fill, anchored position, size), read
// and written by the UI library on the animator's behalf, so the animation backend needs none of
// the UI's types. Implemented in engine/ui/animated_ui.cpp.
#pragma once

#include <array>

namespace engine {
class SceneObject;
}

namespace engine::animated_ui {

enum class Channel { Color, Alpha, FillAmount, AnchoredPosition, SizeDelta };

// Whether `object` has the component the channel drives (a Graphic, an Image, a RectTransform).
bool Has(const SceneObject& object, Channel channel);
// The live value (unused slots 0); false when the component is missing.
bool Read(const SceneObject& object, Channel channel, std::array<float, 4>& out);
// Sets the value; does nothing when the component is missing.
void Write(SceneObject& object, Channel channel, const std::array<float, 4>& v);

}  // namespace engine::animated_ui
