// Canvas, rectangle transforms, graphics and buttons: data, layout and input.
#include <algorithm>
#include <array>

#include "engine/input.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/scene_memory.h"
#include "engine/ui.h"
#include "engine/ui/ui_internal.h"

namespace engine::ui {

namespace {

// The linear search keeps each pointer in the list once, so enabling twice adds nothing. New items
// go to the end, and TopmostAt and TopmostSliderAt let the later item win when draw orders are
// equal.
template <class T>
void AddLive(std::vector<T*>& list, T* item) {
    ScopedSceneMemory sceneMemory;  // the live lists grow with the scene
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}
// An item that is not in the list is left alone, so a destructor may call this after OnDisable
// already has. Erasing shifts the later items down and ends any iteration over the list that holds
// iterators.
template <class T>
void RemoveLive(std::vector<T*>& list, T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}

// The list is built at the first call and holds plain pointers it does not own, so every canvas
// has to take itself out before its memory goes.
std::vector<Canvas*>& Canvases() {
    static std::vector<Canvas*> list;
    return list;
}
std::vector<Button*>& Buttons() {
    static std::vector<Button*> list;
    return list;
}

// Without a current runtime there is no window to ask, and layout goes on with 1280 by 720.
Vector2 ScreenSizeNow() {
    if (Runtime* r = Runtime::CurrentOrNull()) return {static_cast<float>(r->ScreenWidth()), static_cast<float>(r->ScreenHeight())};
    return {1280, 720};
}

// Point inside a convex quad, whatever its winding.
bool InsideQuad(const Vector3 c[4], Vector2 p) {
    // Holds the first non-zero cross product; every later edge must have the point on the same
    // side. For corners (0,0), (0,1), (1,1), (1,0) and the point (2,0.5) the edges give -2, -0.5,
    // then +1, so it is outside.
    float sign = 0;
    for (int i = 0; i < 4; ++i) {
        Vector2 a(c[i].x, c[i].y), b(c[(i + 1) % 4].x, c[(i + 1) % 4].y);
        float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        // A point exactly on an edge's line takes no side, so the border counts as inside.
        if (cross == 0) continue;
        if (sign == 0) sign = cross;
        else if ((cross > 0) != (sign > 0)) return false;
    }
    // Still zero when no edge gave a side, as with four equal corners: such a quad contains
    // nothing.
    return sign != 0;
}

}  // namespace

// The unnamed parameter only selects the overload. The array is static, so the returned span stays
// valid after the call.
std::span<const std::string_view> EnumNames(TextAlignment) {
    static constexpr std::array<std::string_view, 9> names = {"UpperLeft", "UpperCenter", "UpperRight",
                                                               "MiddleLeft", "MiddleCenter", "MiddleRight",
                                                               "LowerLeft", "LowerCenter", "LowerRight"};
    return names;
}
std::span<const std::string_view> EnumNames(FillMethod) {
    static constexpr std::array<std::string_view, 4> names = {"None", "Horizontal", "Vertical", "Radial"};
    return names;
}
std::span<const std::string_view> EnumNames(ButtonArgument) {
    static constexpr std::array<std::string_view, 3> names = {"None", "Number", "Text"};
    return names;
}

// ---- RectTransform ---------------------------------------------------------------------------

SNOWBOUND_REGISTER(RectTransform) {
    SNOWBOUND_FIELD(_anchorMin);
    SNOWBOUND_FIELD(_anchorMax);
    SNOWBOUND_FIELD(_pivot);
    SNOWBOUND_FIELD(_anchoredPosition);
    SNOWBOUND_FIELD(_sizeDelta);
}

// Gives the rectangle a size and a place from the start, measured against the parent's rectangle
// as it stands at that moment.
void RectTransform::Awake() { Layout(); }

// Once laid out, a Transform that no longer matches the last written position was moved from
// outside, so the answer comes from where it is now. Nothing is stored here; Layout takes the
// moved position over.
Vector2 RectTransform::AnchoredPosition() const {
    if (_laidOut) {
        const Vector3& l = GetTransform().LocalPosition();
        Vector2 local(l.x, l.y);
        if (local != _writtenLocal) return local - _lastAnchorRef;
    }
    return _anchoredPosition;
}

// LocalRect follows the new pivot at once, but the position on the parent is worked out again only
// by the next Layout.
void RectTransform::SetPivot(Vector2 v) { _pivot = v; }

// Before the first layout there is no anchor reference yet, so the value is only stored and Layout
// applies it.
void RectTransform::SetAnchoredPosition(Vector2 v) {
    _anchoredPosition = v;
    if (!_laidOut) return;
    Transform& t = GetTransform();
    Vector2 want = _lastAnchorRef + v;
    t.SetLocalPosition({want.x, want.y, t.LocalPosition().z});
    // Recording the written position keeps Layout from mistaking this move for one made directly
    // on the Transform.
    _writtenLocal = want;
}

// The parent must be laid out first, since its size is read here. With a parent rectangle of
// (-100,-50) sized 200 by 100, anchors (0,0) to (1,1) and a size delta of (-20,-10), the size
// becomes 180 by 90, and a centred pivot puts the reference at (0,0).
void RectTransform::Layout() {
    Transform& t = GetTransform();
    const Transform* parent = t.Parent();
    Rect pr{0, 0, 0, 0};
    // With no parent, or one without a RectTransform, the parent rectangle is empty at the origin:
    // both anchors fall on zero and the size is the size delta alone.
    if (parent)
        if (const RectTransform* p = parent->Object().GetComponent<RectTransform>()) pr = p->LocalRect();
    Vector2 pmin = pr.Min(), psize(pr.width, pr.height);
    Vector2 amin = pmin + _anchorMin * psize;
    Vector2 amax = pmin + _anchorMax * psize;
    _size = (amax - amin) + _sizeDelta;
    Vector2 ref = amin + (amax - amin) * _pivot;

    const Vector3& l = t.LocalPosition();
    Vector2 local(l.x, l.y);
    // The first layout skips this, so the stored anchored position wins over whatever the
    // Transform held. A new parent is measured from the new reference, which leaves the object at
    // its local position; a plain move is measured from the old one, so its offset is carried to
    // the new anchor place.
    if (_laidOut) {
        // The Transform is the truth when game code moved it or re-parented the object; otherwise
        // the anchored position is (so anchors follow a resized parent).
        if (parent != _lastParent) _anchoredPosition = local - ref;
        else if (local != _writtenLocal) _anchoredPosition = local - _lastAnchorRef;
    }
    Vector2 want = ref + _anchoredPosition;
    // An unmoved rectangle leaves its Transform untouched, and z is passed through because layout
    // works in x and y only.
    if (want != local) t.SetLocalPosition({want.x, want.y, l.z});
    _writtenLocal = want;
    _lastAnchorRef = ref;
    _lastParent = parent;
    _laidOut = true;
}

// The pivot is the local origin: a size of 200 by 100 with pivot (0.5, 0) gives x from -100 to 100
// and y from 0 to 100.
Rect RectTransform::LocalRect() const { return {-_pivot.x * _size.x, -_pivot.y * _size.y, _size.x, _size.y}; }

// The lengths of the matrix's first two columns are the scales along the rectangle's own axes, so
// a rotation does not change the result.
Vector2 RectTransform::PixelSize() const {
    const Matrix4& m = GetTransform().LocalToWorld();
    return {_size.x * glm::length(Vector3(m[0])), _size.y * glm::length(Vector3(m[1]))};
}

// The corners go round the outline in order, which InsideQuad needs because it takes neighbouring
// entries as edges.
void RectTransform::ScreenCorners(Vector3 out[4]) const {
    Rect r = LocalRect();
    const Transform& t = GetTransform();
    out[0] = t.TransformPoint({r.x, r.y, 0});
    out[1] = t.TransformPoint({r.x, r.y + r.height, 0});
    out[2] = t.TransformPoint({r.x + r.width, r.y + r.height, 0});
    out[3] = t.TransformPoint({r.x + r.width, r.y, 0});
}

// The upright box around the four corners. For a rotated rectangle it is larger than the shape
// itself, so ContainsScreenPoint tests the corners instead.
Rect RectTransform::ScreenRect() const {
    Vector3 c[4];
    ScreenCorners(c);
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, c[i].x), x1 = std::max(x1, c[i].x);
        y0 = std::min(y0, c[i].y), y1 = std::max(y1, c[i].y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

bool RectTransform::ContainsScreenPoint(Vector2 screen) const {
    Vector3 c[4];
    ScreenCorners(c);
    return InsideQuad(c, screen);
}

// ---- Canvas ----------------------------------------------------------------------------------

SNOWBOUND_REGISTER(Canvas) {
    // The design's size in pixels, both ways.
    SNOWBOUND_FIELD(_referenceResolution, Range{16, 16384});
    SNOWBOUND_FIELD(_sortingOrder);
}

// A root canvas takes the smaller of the two scales, so the whole reference area fits, and the
// spare room widens the canvas. A 1600 by 720 screen with a 1280 by 720 reference gives min(1.25,
// 1) = 1 and a canvas of 1600 by 720.
void Canvas::Layout() {
    Transform& t = GetTransform();
    if (t.Parent()) {
        // A canvas inside another UI object is laid out as a plain rect.
        RectTransform::Layout();
        // The outer canvas's scale already reaches this one through the Transform chain.
        _scaleFactor = 1;
        return;
    }
    Vector2 screen = ScreenSizeNow();
    // A zero or negative reference would break the division below, so each axis falls back on its
    // own.
    float rx = _referenceResolution.x > 0 ? _referenceResolution.x : 1280;
    float ry = _referenceResolution.y > 0 ? _referenceResolution.y : 720;
    float s = std::min(screen.x / rx, screen.y / ry);
    // Written as a negation so that NaN is caught along with zero, which a window of no size
    // gives; the size below is divided by this value.
    if (!(s > 0)) s = 1;
    _scaleFactor = s;
    _size = screen / s;
    // A centred pivot placed at the middle of the screen makes the canvas cover it from corner to
    // corner.
    _pivot = {0.5f, 0.5f};
    Vector3 pos(screen.x * 0.5f, screen.y * 0.5f, 0);
    // A root canvas owns its position, scale and rotation: changes made elsewhere are put back at
    // each layout, while matching values are not written again.
    if (t.LocalPosition() != pos) t.SetLocalPosition(pos);
    if (t.LocalScale() != Vector3(s, s, s)) t.SetLocalScale({s, s, s});
    if (t.LocalRotation() != Quaternion(1, 0, 0, 0)) t.SetLocalRotation(Quaternion(1, 0, 0, 0));
    // Keeps the base class's records true, so that if the canvas later gets a parent,
    // RectTransform::Layout sees the change and starts from the place it has now.
    _writtenLocal = {pos.x, pos.y};
    _lastParent = nullptr;
    _laidOut = true;
}

// A runtime that goes away may free its objects without disabling them first.
Canvas::~Canvas() { RemoveLive(Canvases(), this); }
void Canvas::OnEnable() { AddLive(Canvases(), this); }
void Canvas::OnDisable() { RemoveLive(Canvases(), this); }
// The span looks straight into the list, so enabling or disabling a canvas while holding it can
// leave it stale.
std::span<Canvas* const> Canvas::Live() { return Canvases(); }

// ---- graphics --------------------------------------------------------------------------------

SNOWBOUND_REGISTER(Graphic) { SNOWBOUND_FIELD(_color); }

SNOWBOUND_REGISTER(Image) {
    SNOWBOUND_FIELD(_sprite);
    SNOWBOUND_FIELD(_cornerRadius);
    SNOWBOUND_FIELD(_fillMethod);
    SNOWBOUND_FIELD(_fillOrigin);
    SNOWBOUND_FIELD(_fillClockwise);
    SNOWBOUND_FIELD(_fillAmount);
}

SNOWBOUND_REGISTER(Text) {
    t.Method("SetText", &Text::SetText);  // for buttons and animation events
    SNOWBOUND_FIELD(_text);
    SNOWBOUND_FIELD(_font);
    SNOWBOUND_FIELD(_fontSize);
    SNOWBOUND_FIELD(_alignment);
    SNOWBOUND_FIELD(_lineSpacing);
    SNOWBOUND_FIELD(_outlineColor);
    SNOWBOUND_FIELD(_outlineWidth);
    SNOWBOUND_FIELD(_shadowColor);
    SNOWBOUND_FIELD(_shadowOffset);
}

// A text with no font of its own is measured with the default one.
Font& Text::GetFont() const { return _font ? *_font : Font::Default(); }

Vector2 Text::PreferredSize() const { return GetFont().Measure(_text, _fontSize, _lineSpacing); }

// ---- Button ----------------------------------------------------------------------------------

SNOWBOUND_REGISTER(Button) {
    SNOWBOUND_FIELD(_target);
    SNOWBOUND_FIELD(_method);
    SNOWBOUND_FIELD(_argument);
    SNOWBOUND_FIELD(_numberArgument);
    SNOWBOUND_FIELD(_textArgument);
    SNOWBOUND_FIELD(_interactable);
    SNOWBOUND_FIELD(_focusable);
    SNOWBOUND_FIELD(_focusFirst);
    SNOWBOUND_FIELD(_pressedTint);
    t.Method("Click", &Button::Click);
}

// Both the live list and the focus hold plain pointers, so they must let go even if OnDisable
// never ran.
Button::~Button() {
    RemoveLive(Buttons(), this);
    detail::ForgetFocus(this);
}
void Button::OnEnable() {
    // Remember the target by id while it is certainly alive (it may be deleted later).
    if (_target && _targetId == 0) _targetId = _target->InstanceId();
    AddLive(Buttons(), this);
}
void Button::OnDisable() {
    RemoveLive(Buttons(), this);
    detail::ForgetFocus(this);
    // A press does not outlive the disabling, and the tint is reset here because ProcessInput
    // tints only the buttons in the live list.
    _pressed = false;
    if (Graphic* g = GetComponent<Graphic>()) g->SetTint({1, 1, 1, 1});
}
std::span<Button* const> Button::Live() { return Buttons(); }

namespace {
std::uint64_t g_clickCount = 0;
}

std::uint64_t Button::ClickCount() { return g_clickCount; }

// A button without a method does nothing and is not counted. The count goes up before the target
// is looked up, so a click whose target is gone still counts. With no target id the message goes
// to the button's own object.
void Button::Click() {
    if (_method.empty()) return;
    ++g_clickCount;
    // The target is looked up by id: it may have been deleted since the file was loaded.
    SceneObject* target = _targetId ? Objects::FindById(_targetId) : &Object();
    if (!target || target->IsDestroyed()) return;
    switch (_argument) {
        case ButtonArgument::None: target->SendMessage(_method); break;
        case ButtonArgument::Number: target->SendMessage(_method, MessageArg(_numberArgument)); break;
        case ButtonArgument::Text: target->SendMessage(_method, MessageArg(std::string_view(_textArgument))); break;
    }
}

namespace {

// Buttons that cannot be used are passed over, so one drawn beneath can still be hit. With equal
// draw orders the later one in the list wins, because the test is "at least" rather than "above".
Button* TopmostAt(Vector2 p) {
    Button* best = nullptr;
    int bestOrder = -1;
    for (Button* b : Buttons()) {
        if (!b->Interactable() || !b->IsActiveAndEnabled()) continue;
        RectTransform* rt = b->GetComponent<RectTransform>();
        if (!rt || !rt->ContainsScreenPoint(p)) continue;
        if (rt->DrawOrder() >= bestOrder) best = b, bestOrder = rt->DrawOrder();
    }
    return best;
}

}  // namespace

namespace {

std::vector<Slider*>& Sliders() {
    static std::vector<Slider*> list;
    return list;
}

Slider* TopmostSliderAt(Vector2 p) {
    Slider* best = nullptr;
    int bestOrder = -1;
    for (Slider* s : Sliders()) {
        RectTransform* rt = s->GetComponent<RectTransform>();
        if (!s->IsActiveAndEnabled() || !rt || !rt->ContainsScreenPoint(p)) continue;
        if (rt->DrawOrder() >= bestOrder) best = s, bestOrder = rt->DrawOrder();
    }
    return best;
}

}  // namespace

namespace detail {
Button* TopmostButtonAt(Vector2 p) { return TopmostAt(p); }
Slider* TopmostSliderOver(Vector2 p) { return TopmostSliderAt(p); }
}  // namespace detail

// Sliders count too, although the name speaks of buttons only.
bool PointerOverButton(Vector2 screen) { return TopmostAt(screen) != nullptr || TopmostSliderAt(screen) != nullptr; }

// ---- Slider ----------------------------------------------------------------------------------

SNOWBOUND_REGISTER(Slider) {
    SNOWBOUND_FIELD(_value);
    SNOWBOUND_FIELD(_minValue, Range{-1e6, 1e6});
    SNOWBOUND_FIELD(_maxValue, Range{-1e6, 1e6});
    SNOWBOUND_FIELD(_wholeNumbers);
    SNOWBOUND_FIELD(_fillRect);
    SNOWBOUND_FIELD(_handleRect);
    SNOWBOUND_FIELD(_target);
    SNOWBOUND_FIELD(_onValueChanged);
    SNOWBOUND_FIELD(_onRelease);
    // An empty span leaves the handle nowhere to go.
    t.Ordered("_minValue", "_maxValue", Order::Strictly);
}

Slider::~Slider() {
    RemoveLive(Sliders(), this);
    detail::ForgetFocus(this);
}
// Runs the loaded value through the clamping and rounding, and moves the fill and handle to match.
void Slider::Awake() { SetValue(_value); }
void Slider::OnEnable() {
    if (_target && _targetId == 0) _targetId = _target->InstanceId();
    AddLive(Sliders(), this);
}
void Slider::OnDisable() {
    RemoveLive(Sliders(), this);
    detail::ForgetFocus(this);
    // Ends a drag without sending the release message.
    _pointer = NoPointer;
}
std::span<Slider* const> Slider::Live() { return Sliders(); }

// Sends no message: Drag and Step compare the value before and after and send their own. The
// limits are sorted first because std::clamp needs the lower one first.
void Slider::SetValue(float value) {
    float lo = std::min(_minValue, _maxValue), hi = std::max(_minValue, _maxValue);
    value = std::clamp(value, lo, hi);
    if (_wholeNumbers) value = std::round(value);
    _value = value;
    Place();
}

// Turns the value into a fraction of the span and moves anchors only; the rectangles follow at
// their next layout. A value of 30 between 20 and 40 gives 0.5.
void Slider::Place() {
    float span = _maxValue - _minValue;
    float t = span != 0 ? math::Clamp01((_value - _minValue) / span) : 0;
    if (_fillRect) _fillRect->SetAnchorMax({t, _fillRect->AnchorMax().y});
    if (_handleRect) {
        // Both horizontal anchors get the same fraction, so the handle keeps the width of its size
        // delta and only its place changes.
        _handleRect->SetAnchorMin({t, _handleRect->AnchorMin().y});
        _handleRect->SetAnchorMax({t, _handleRect->AnchorMax().y});
    }
}

// Uses the upright screen box, so only the horizontal position matters and a pointer past either
// end gives that end. With a box from x 100, 200 wide, a pointer at 150 gives 0.25, which is 25 in
// a range of 0 to 100.
void Slider::Drag(Vector2 screen) {
    RectTransform* rt = GetComponent<RectTransform>();
    if (!rt) return;
    Rect r = rt->ScreenRect();
    float t = r.width > 0 ? math::Clamp01((screen.x - r.x) / r.width) : 0;
    float before = _value;
    SetValue(_minValue + t * (_maxValue - _minValue));
    // With whole numbers, small pointer moves round to the same value and send nothing.
    if (_value != before) Send(_onValueChanged);
}

// One step is a twentieth of the range, and at least 1 for whole numbers: 5 for 0 to 100, 1 for 0
// to 10. At the end of the range nothing changes and nothing is sent. There is no drag to finish,
// so the release message follows at once.
void Slider::Step(int direction) {
    float step = (_maxValue - _minValue) / 20;
    if (_wholeNumbers) step = std::max(1.0f, std::round(step));
    float before = _value;
    SetValue(_value + step * static_cast<float>(direction));
    if (_value == before) return;
    Send(_onValueChanged);
    Send(_onRelease);
}

void Slider::Send(const std::string& method) {
    if (method.empty()) return;
    SceneObject* target = _targetId ? Objects::FindById(_targetId) : &Object();
    if (target && !target->IsDestroyed()) target->SendMessage(method, MessageArg(_value));
}

// New presses are matched to sliders first, then every held slider follows its pointer, so a
// slider pressed in this frame is already handled by the second loop.
bool Slider::ProcessInput() {
    bool acted = false;
    // A slider takes a press unless a button drawn above it is under the pointer.
    // True when the press moved the slider.
    auto press = [](Vector2 p, int pointer) {
        Slider* s = TopmostSliderAt(p);
        // A slider already held keeps its first pointer; a second finger or the mouse cannot take
        // it over.
        if (!s || s->IsDragging()) return false;
        Button* b = TopmostAt(p);
        RectTransform* brt = b ? b->GetComponent<RectTransform>() : nullptr;
        if (brt && brt->DrawOrder() > s->GetComponent<RectTransform>()->DrawOrder()) return false;
        s->_pointer = pointer;
        const float before = s->_value;
        // The value jumps to the pointer on the press itself, without waiting for a move.
        s->Drag(p);
        return s->_value != before;
    };
    Vector3 mouse = Input::MousePosition();
    // The call stands before the "or", so the press is handled even when something has already
    // acted. The pointer number -1 stands for the mouse.
    if (Input::GetMouseButtonDown(0)) acted = press({mouse.x, mouse.y}, -1) || acted;
    for (int i = 0; i < Input::TouchCount(); ++i) {
        Touch touch = Input::GetTouch(i);
        if (touch.phase == TouchPhase::Began) acted = press(touch.position, touch.fingerId) || acted;
    }
    // Goes by index and reads the size anew each time, because Drag and Send run message handlers
    // that may enable or disable sliders and so change the list.
    for (std::size_t i = 0; i < Sliders().size(); ++i) {
        Slider* s = Sliders()[i];
        if (!s->IsDragging()) continue;
        bool ended = false, present = false;
        Vector2 at{0, 0};
        if (s->_pointer == -1) {
            at = {mouse.x, mouse.y};
            present = Input::GetMouseButton(0);
            ended = Input::GetMouseButtonUp(0);
        } else {
            for (int k = 0; k < Input::TouchCount(); ++k) {
                Touch touch = Input::GetTouch(k);
                if (touch.fingerId != s->_pointer) continue;
                at = touch.position;
                present = true;
                ended = touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled;
            }
        }
        if (!present && !ended) {  // the pointer went away (held input, lost focus)
            s->_pointer = NoPointer;
            continue;
        }
        const float before = s->_value;
        // In the frame of the release this still runs, so the release message carries the final
        // value.
        s->Drag(at);
        acted = acted || s->_value != before;
        if (ended) {
            // Cleared before the message goes out, so the handler finds the drag already over.
            s->_pointer = NoPointer;
            s->Send(s->_onRelease);
            acted = true;
        }
    }
    return acted;
}


// Clicks are only collected while the live list is walked and are run at the very end, since a
// handler may enable or disable buttons and change that list.
bool Button::ProcessInput() {
    // Presses start on the topmost button under the pointer; a click is a release over the button
    // that the same pointer pressed. A mouse press and the touch SDL makes of it press once.
    std::array<Button*, 8> clicks{};
    std::size_t clickCount = 0;
    auto press = [](Vector2 p, int pointer) {
        if (Button* b = TopmostAt(p); b && !b->_pressed) {
            b->_pressed = true;
            b->_pressPointer = pointer;
        }
    };
    // Clears the press in any case, but counts a click only if the pointer is still over the
    // button and it can still be used. Only this button's own rectangle is tested, not whether
    // another now lies on top.
    auto release = [&](Vector2 p, int pointer, bool canceled) {
        for (Button* b : Buttons()) {
            if (!b->_pressed || b->_pressPointer != pointer) continue;
            b->_pressed = false;
            RectTransform* rt = b->GetComponent<RectTransform>();
            if (!canceled && rt && rt->ContainsScreenPoint(p) && b->Interactable() && clickCount < clicks.size())
                clicks[clickCount++] = b;
        }
    };

    Vector3 mouse = Input::MousePosition();
    if (Input::GetMouseButtonDown(0)) press({mouse.x, mouse.y}, -1);
    for (int i = 0; i < Input::TouchCount(); ++i) {
        Touch touch = Input::GetTouch(i);
        if (touch.phase == TouchPhase::Began) press(touch.position, touch.fingerId);
    }
    // Releases come after the presses, so a press and release within the same frame still make a
    // click.
    if (Input::GetMouseButtonUp(0)) release({mouse.x, mouse.y}, -1, false);
    for (int i = 0; i < Input::TouchCount(); ++i) {
        Touch touch = Input::GetTouch(i);
        if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled)
            release(touch.position, touch.fingerId, touch.phase == TouchPhase::Canceled);
    }
    // A press whose pointer went away without a release (held input, lost focus) is dropped.
    for (Button* b : Buttons()) {
        if (!b->_pressed) continue;
        bool present = false;
        if (b->_pressPointer == -1) present = Input::GetMouseButton(0);
        else
            for (int i = 0; i < Input::TouchCount() && !present; ++i) present = Input::GetTouch(i).fingerId == b->_pressPointer;
        if (!present) b->_pressed = false;
    }
    for (Button* b : Buttons()) {
        if (Graphic* g = b->GetComponent<Graphic>()) {
            // The disabled look comes before the pressed one: a button that cannot be used is
            // drawn at half alpha even while held.
            Color tint = !b->_interactable ? Color(1, 1, 1, 0.5f) : b->_pressed ? b->_pressedTint : Color(1, 1, 1, 1);
            g->SetTint(tint);
        }
    }
    bool clicked = false;
    for (std::size_t i = 0; i < clickCount; ++i)
        if (clicks[i]->IsActiveAndEnabled()) {
            // An earlier click's handler may have disabled this button, hence the test just
            // before. The result is true even when the button has no method to send.
            clicks[i]->Click();
            clicked = true;
        }
    return clicked;
}

}  // namespace engine::ui
