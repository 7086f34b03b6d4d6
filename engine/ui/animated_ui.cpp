// The animator's hook into the UI: the values a clip may drive, by channel.
#include "engine/shared/animated_ui.h"

#include "engine/ui.h"

namespace engine::animated_ui {

// Answers for the same component that Read and Write look up for the channel. Colour and alpha
// need only a Graphic, the base of Image and Text, while a fill amount needs an Image.
bool Has(const SceneObject& o, Channel channel) {
    switch (channel) {
        case Channel::Color:
        case Channel::Alpha: return o.GetComponent<ui::Graphic>() != nullptr;
        case Channel::FillAmount: return o.GetComponent<ui::Image>() != nullptr;
        case Channel::AnchoredPosition:
        case Channel::SizeDelta: return o.GetComponent<ui::RectTransform>() != nullptr;
    }
    // A value that matches no case ends here and counts as not present.
    return false;
}

// Fills `out` from the front and sets unused places to 0: an alpha of 0.5 gives {0.5, 0, 0, 0}.
// When the component is missing it returns false and leaves `out` as it was.
bool Read(const SceneObject& o, Channel channel, std::array<float, 4>& out) {
    switch (channel) {
        case Channel::Color: {
            auto* g = o.GetComponent<ui::Graphic>();
            if (!g) return false;
            Color c = g->GetColor();
            out = {c.r, c.g, c.b, c.a};
            return true;
        }
        case Channel::Alpha: {
            auto* g = o.GetComponent<ui::Graphic>();
            if (!g) return false;
            out = {g->Alpha(), 0, 0, 0};
            return true;
        }
        case Channel::FillAmount: {
            auto* i = o.GetComponent<ui::Image>();
            if (!i) return false;
            out = {i->FillAmount(), 0, 0, 0};
            return true;
        }
        case Channel::AnchoredPosition: {
            auto* r = o.GetComponent<ui::RectTransform>();
            if (!r) return false;
            // The getter also takes in a move made through the Transform since the last layout, so
            // this may differ from the stored field.
            Vector2 v = r->AnchoredPosition();
            out = {v.x, v.y, 0, 0};
            return true;
        }
        case Channel::SizeDelta: {
            auto* r = o.GetComponent<ui::RectTransform>();
            if (!r) return false;
            Vector2 v = r->SizeDelta();
            out = {v.x, v.y, 0, 0};
            return true;
        }
    }
    return false;
}

// A missing component makes this a silent no-op. Places of `v` that the channel does not use are
// ignored.
void Write(SceneObject& o, Channel channel, const std::array<float, 4>& v) {
    switch (channel) {
        case Channel::Color:
            // Sets alpha too, so a Color write after an Alpha write replaces that alpha.
            if (auto* g = o.GetComponent<ui::Graphic>()) g->SetColor(Color(v[0], v[1], v[2], v[3]));
            break;
        case Channel::Alpha:
            if (auto* g = o.GetComponent<ui::Graphic>()) g->SetAlpha(v[0]);
            break;
        case Channel::FillAmount:
            if (auto* i = o.GetComponent<ui::Image>()) i->SetFillAmount(v[0]);
            break;
        case Channel::AnchoredPosition:
            if (auto* r = o.GetComponent<ui::RectTransform>()) {
                Vector2 p(v[0], v[1]);
                // An unchanged position leaves the Transform unwritten.
                if (r->AnchoredPosition() != p) r->SetAnchoredPosition(p);
            }
            break;
        case Channel::SizeDelta:
            // Only stored here; the rect takes its new size at the next Layout.
            if (auto* r = o.GetComponent<ui::RectTransform>()) r->SetSizeDelta({v[0], v[1]});
            break;
    }
}

}  // namespace engine::animated_ui
