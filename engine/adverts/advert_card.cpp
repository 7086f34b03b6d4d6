// The advert card: drawn over everything while an advert is on screen, with the UI's overlay, on
// an opaque backdrop (the game under it is not drawn meanwhile).
#include <cmath>
#include <cstdio>

#include "engine/adverts/advert_service.h"
#include "engine/text.h"
#include "engine/ui.h"

namespace engine {

void AdvertService::Draw() {
    if (!_showing || !ui::Overlay::Available()) return;
    using ui::Overlay;
    using ui::Rect;
    const Vector2 screen = Overlay::ScreenSize();
    const float s = std::min(screen.x / 1280.0f, screen.y / 720.0f);

    Overlay::DrawRect({0, 0, screen.x, screen.y}, Color(0.05f, 0.08f, 0.18f, 1));  // opaque: see Animate
    const float pw = 760 * s, ph = 420 * s;
    const Rect panel{(screen.x - pw) / 2, (screen.y - ph) / 2, pw, ph};
    Overlay::DrawRect(panel, Color(0.93f, 0.96f, 1.0f, 1), 28 * s);
    const Color festive(0.80f, 0.16f, 0.22f, 1);
    Overlay::DrawRect({panel.x, panel.y + ph - 96 * s, pw, 96 * s}, festive, 28 * s);
    Overlay::DrawRect({panel.x, panel.y + ph - 96 * s, pw, 40 * s}, festive);  // square lower edge

    const Color ink(0.10f, 0.14f, 0.28f, 1);
    Overlay::DrawText(_testMode ? Shown<"Test advertisement">() : Shown<"Advertisement">(),
                      {panel.x, panel.y + ph - 96 * s, pw, 96 * s}, 46 * s, Color(1, 1, 1, 1));
    Overlay::DrawText(_showing->IsRewarded() ? Shown<"Watch to the end for your reward">()
                                             : Shown<"A short word from our sponsors">(),
                      {panel.x, panel.y + ph * 0.45f, pw, 80 * s}, 30 * s, ink);

    const float left = SecondsLeft();
    const Vector2 ring{panel.Center().x, panel.y + 90 * s};
    Overlay::DrawRadial(ring, 52 * s, 1, Color(0.80f, 0.85f, 0.95f, 1));
    Overlay::DrawRadial(ring, 52 * s, _showing->Length() > 0 ? left / _showing->Length() : 0,
                        festive);
    Overlay::DrawRect({ring.x - 38 * s, ring.y - 38 * s, 76 * s, 76 * s}, Color(0.93f, 0.96f, 1.0f, 1), 38 * s);
    char digits[8];
    std::snprintf(digits, sizeof digits, "%d", static_cast<int>(std::ceil(left)));
    // Over: a tick (in the game's character set, so the font draws it).
    Overlay::DrawText(left > 0 ? std::string_view(digits) : Shown<"\u2713">(),
                      {ring.x - 40 * s, ring.y - 40 * s, 80 * s, 80 * s}, 38 * s, ink);

    const Box close = CloseControl();
    const Rect closeRect{close.min.x, close.min.y, close.max.x - close.min.x, close.max.y - close.min.y};
    Overlay::DrawRect(closeRect, left > 0 ? Color(1, 1, 1, 0.25f) : Color(1, 1, 1, 0.9f),
                      closeRect.width / 2);
    Overlay::DrawText(Shown<"\u00d7">(), closeRect, closeRect.height * 0.8f,
                      left > 0 ? Color(1, 1, 1, 0.9f) : ink);
}

}  // namespace engine
