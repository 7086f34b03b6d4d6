// The 3D view of a frame drawn smaller than the window, handed from the render backend to the UI
// backend. Scaling it up costs the software driver a whole screen of texturing, and the interface
// drawn over it costs about as much again; while the interface looks as it did last frame, the UI
// keeps its picture in a texture and lays the view and itself over the window in one pass. The UI
// backend says it will (SetComposer); the render backend then leaves its view pending instead of
// scaling it up, and scales up itself, before the frame is shown, a view nobody took.
#pragma once

namespace engine::scene_image {

struct View {
    bool pending = false;
    unsigned texture = 0;       // the view's colour, its filter set for the upscale
    int width = 0, height = 0;  // the window's size, which the view is to fill
};

inline View& Current() {
    static View view;
    return view;
}

inline bool& ComposerFlag() {
    static bool composer = false;
    return composer;
}

// Whether a UI backend that lays the view over the window is there.
inline bool HasComposer() { return ComposerFlag(); }
inline void SetComposer(bool composer) { ComposerFlag() = composer; }

}  // namespace engine::scene_image
