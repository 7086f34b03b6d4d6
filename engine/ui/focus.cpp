// Keyboard and pad navigation between the controls on screen and the FocusPoints of the world.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/input.h"
#include "engine/registry.h"
#include "engine/runtime.h"
#include "engine/scene_memory.h"
#include "engine/ui.h"
#include "engine/ui/ui_internal.h"

namespace engine::ui {

namespace {

std::vector<FocusPoint*>& Points() {
    static std::vector<FocusPoint*> list;
    return list;
}

struct Candidate {
    Component* item;
    Vector2 center;
    int order;  // drawing order; FocusPoints come first
};

struct FocusState {
    // The focused component, and its object's id: ids are never reused, so a component made where
    // a deleted one was (a new scene) is not taken for it.
    Component* current = nullptr;
    std::int32_t currentObject = 0;
    bool ringShown = false;
    std::vector<Candidate> candidates;
};
FocusState& State() {
    static FocusState s;
    return s;
}

Vector2 ScreenSize() {
    Runtime& r = Runtime::Current();
    return {static_cast<float>(r.ScreenWidth()), static_cast<float>(r.ScreenHeight())};
}

bool Covered(Vector2 p, const RectTransform& own) {
    Button* b = detail::TopmostButtonAt(p);
    RectTransform* brt = b ? b->GetComponent<RectTransform>() : nullptr;
    return brt && brt != &own && brt->DrawOrder() > own.DrawOrder();
}

// What can take the focus now, each with its centre on screen.
void Gather(std::vector<Candidate>& out) {
    out.clear();
    const Vector2 screen = ScreenSize();
    for (FocusPoint* f : Points()) {
        Vector2 p;
        if (!f->IsActiveAndEnabled() || !f->ScreenPoint(p)) continue;
        if (p.x < 0 || p.y < 0 || p.x > screen.x || p.y > screen.y || PointerOverButton(p)) continue;
        out.push_back({f, p, -1});
    }
    for (Button* b : Button::Live()) {
        RectTransform* rt = b->GetComponent<RectTransform>();
        if (!rt || !b->Focusable() || !b->Interactable() || !b->IsActiveAndEnabled()) continue;
        const Vector2 c = rt->ScreenRect().Center();
        if (detail::TopmostButtonAt(c) != b) continue;
        out.push_back({b, c, rt->DrawOrder()});
    }
    for (Slider* s : Slider::Live()) {
        RectTransform* rt = s->GetComponent<RectTransform>();
        if (!rt || !s->IsActiveAndEnabled()) continue;
        const Vector2 c = rt->ScreenRect().Center();
        if (detail::TopmostSliderOver(c) != s || Covered(c, *rt)) continue;
        out.push_back({s, c, rt->DrawOrder()});
    }
}

const Candidate* Find(const std::vector<Candidate>& list, const Component* item) {
    for (const Candidate& c : list)
        if (c.item == item) return &c;
    return nullptr;
}

const Candidate* First(const std::vector<Candidate>& list) {
    const Candidate* best = nullptr;
    for (const Candidate& c : list) {
        auto* b = Cast<Button>(c.item);
        if (b && b->FocusFirst()) return &c;
        if (!best || c.order < best->order) best = &c;
    }
    return best;
}

// The nearest candidate that way, straight ahead counting more than off to the side: first within
// 45 degrees of the way; when nothing is there, within 76 degrees (so a control in a corner stays
// in reach, while one level with the focus is never "above" it).
const Candidate* Step(const std::vector<Candidate>& list, const Candidate& from, Vector2 direction) {
    const Candidate* best[2] = {nullptr, nullptr};  // within the cone, on the side
    float bestScore[2] = {0, 0};
    for (const Candidate& c : list) {
        if (c.item == from.item) continue;
        const Vector2 v = c.center - from.center;
        const float along = v.x * direction.x + v.y * direction.y;
        const float aside = std::fabs(v.x * direction.y - v.y * direction.x);
        if (along <= 1 || along < 0.25f * aside) continue;
        const float score = along + 2 * aside;
        const int k = along >= aside ? 0 : 1;
        if (!best[k] || score < bestScore[k]) best[k] = &c, bestScore[k] = score;
    }
    return best[0] ? best[0] : best[1];
}

// A frame of four bars around `r`.
void Frame(const Rect& r, float width, const Color& color) {
    Overlay::DrawRect({r.x - width, r.y - width, r.width + 2 * width, width}, color);
    Overlay::DrawRect({r.x - width, r.y + r.height, r.width + 2 * width, width}, color);
    Overlay::DrawRect({r.x - width, r.y, width, r.height}, color);
    Overlay::DrawRect({r.x + r.width, r.y, width, r.height}, color);
}

}  // namespace

// ---- FocusPoint ------------------------------------------------------------------------------

SNOWBOUND_REGISTER(FocusPoint) { SNOWBOUND_FIELD(_ringRadius, Range{1, 1000}); }

FocusPoint::~FocusPoint() {
    auto& list = Points();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    detail::ForgetFocus(this);
}
void FocusPoint::OnEnable() {
    ScopedSceneMemory sceneMemory;
    if (std::find(Points().begin(), Points().end(), this) == Points().end()) Points().push_back(this);
}
void FocusPoint::OnDisable() {
    auto& list = Points();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    detail::ForgetFocus(this);
}
std::span<FocusPoint* const> FocusPoint::Live() { return Points(); }

// ---- Focus -----------------------------------------------------------------------------------

// A candidate that goes (disabled, or deleted with its scene) leaves the list at once: game code
// asking for the focus before the next UI stage never meets it.
void detail::ForgetFocus(const Component* c) {
    FocusState& s = State();
    std::erase_if(s.candidates, [c](const Candidate& k) { return k.item == c; });
    if (s.current == c) s.current = nullptr, s.currentObject = 0;
}

namespace {
bool IsCurrent(const FocusState& s, const Candidate& c) {
    return c.item == s.current && c.item->Object().InstanceId() == s.currentObject;
}
void MakeCurrent(FocusState& s, Component* c) {
    s.current = c;
    s.currentObject = c ? c->Object().InstanceId() : 0;
}
}  // namespace

Component* Focus::Current() {
    FocusState& s = State();
    for (const Candidate& c : s.candidates)
        if (IsCurrent(s, c)) return s.current;
    return nullptr;
}

FocusPoint* Focus::CurrentPoint() {
    Component* c = Current();
    return c ? Cast<FocusPoint>(c) : nullptr;
}

bool Focus::RingShown() { return State().ringShown && Current() != nullptr; }

void Focus::Set(Component* c) { MakeCurrent(State(), c); }

bool Focus::ConfirmIsGames() {
    Component* c = Current();
    return !c || Cast<FocusPoint>(c) != nullptr;
}

Component* Focus::Neighbour(Component* from, Vector2 direction) {
    FocusState& s = State();
    Gather(s.candidates);
    const Candidate* start = Find(s.candidates, from);
    const Candidate* next = start ? Step(s.candidates, *start, direction) : nullptr;
    return next ? next->item : nullptr;
}

bool Focus::ProcessInput() {
    FocusState& s = State();
    if (s.candidates.capacity() < 64) {
        ScopedSceneMemory sceneMemory;
        s.candidates.reserve(64);
    }
    Gather(s.candidates);
    const Candidate* at = nullptr;
    for (const Candidate& c : s.candidates)
        if (IsCurrent(s, c)) at = &c;
    if (!at) {
        at = First(s.candidates);
        MakeCurrent(s, at ? at->item : nullptr);
    }
    const bool wasShown = s.ringShown;
    s.ringShown = Input::LastDevice() != InputDevice::Pointer;
    if (!at || !s.ringShown) return false;
    if (Input::ActionDown(Action::Confirm)) {
        auto* button = Cast<Button>(at->item);
        if (button) button->Click();
        return button != nullptr;
    }
    // The first direction after a tap shows where the focus is; the next ones move it.
    if (!wasShown) return false;
    static constexpr struct {
        Action action;
        Vector2 direction;
    } kDirections[] = {{Action::Left, {-1, 0}}, {Action::Right, {1, 0}}, {Action::Up, {0, 1}}, {Action::Down, {0, -1}}};
    for (const auto& d : kDirections) {
        if (!Input::ActionDown(d.action)) continue;
        if (auto* slider = Cast<Slider>(at->item); slider && d.direction.y == 0) {
            const float before = slider->Value();
            slider->Step(d.direction.x > 0 ? 1 : -1);
            return slider->Value() != before;
        }
        if (const Candidate* next = Step(s.candidates, *at, d.direction)) MakeCurrent(s, next->item);
        return false;
    }
    return false;
}

void Focus::DrawRing() {
    if (!RingShown() || !Overlay::Available()) return;
    Component* c = Current();
    const Color gold(1.0f, 0.82f, 0.2f, 1.0f);
    const float width = std::max(3.0f, ScreenSize().y / 180);
    if (auto* point = Cast<FocusPoint>(c)) {
        Vector2 p;
        if (!point->ScreenPoint(p)) return;
        const float r = point->RingRadius() * std::min(ScreenSize().x / 1280, ScreenSize().y / 720);
        Frame({p.x - r, p.y - r, 2 * r, 2 * r}, width, gold);
        return;
    }
    if (auto* rt = c->GetComponent<RectTransform>()) {
        Rect r = rt->ScreenRect();
        const float gap = width;
        Frame({r.x - gap, r.y - gap, r.width + 2 * gap, r.height + 2 * gap}, width, gold);
    }
}

}  // namespace engine::ui
