// Screen-space user interface: canvases scaled from a reference resolution, rectangle transforms,
// text labels, images with fill, buttons, and an immediate-mode overlay for backends.
//
// Coordinates. A Canvas sits on a root object and covers the window: its scale factor is
// min(width / 1280, height / 720) (the reference resolution is a field), so a layout made for
// 1280x720 fits any window; its rect is the window size divided by that factor ("canvas units").
// Children carry a RectTransform: anchors (fractions of the parent rect), pivot (fraction of the
// own rect), anchored position (pivot relative to the anchor point, canvas units) and size delta
// (size = anchor span x parent size + size delta). The object's Transform is kept in step with
// these: its world position is its pivot's position on screen in pixels from the bottom-left, so
// game code may move a UI object with Transform::SetPosition (the anchored position follows) and
// read where a UI object is with Transform::Position. Rotation and scale are the Transform's; the
// world z is kept but ignored for drawing. Drawing order: canvases by sorting order, then
// hierarchy order, components in their order on an object (an Image then a Text on one object
// draws the text on top).
//
// Frame: buttons and layout run in the visibility stage (headless too); drawing in the UI draw
// stage after the 3D scene (skipped headless). A button reads engine::Input in that stage, after
// every component's frame step: a tap on a button is also seen by game code that reads taps in its
// frame step; game code that must ignore taps on buttons asks ui::PointerOverButton.
//
// Assets: font "default" -> assets/fonts/default.json ({"files": [ttf paths, first wins per glyph,
// later ones fill missing glyphs]}); sprite NAME -> one of the generated shapes "circle", "ring",
// "arrow" (points up), "triangle", "star", "snowflake", or assets/sprites/NAME.png.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets.h"
#include "engine/component.h"
#include "engine/input.h"

namespace engine::ui {

namespace detail {
struct FontData;
struct SpriteData;
}  // namespace detail

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;  // x, y: the lower-left corner
    bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    Vector2 Min() const { return {x, y}; }
    Vector2 Max() const { return {x + width, y + height}; }
    Vector2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
};

enum class TextAlignment : std::uint8_t {
    UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};
std::span<const std::string_view> EnumNames(TextAlignment);

// Horizontal and Vertical fill from the left / bottom (origin 0) or the right / top (origin 1);
// Radial fills clockwise (or not) from the top (origin 0), right (1), bottom (2) or left (3).
enum class FillMethod : std::uint8_t { None, Horizontal, Vertical, Radial };
std::span<const std::string_view> EnumNames(FillMethod);

class Font : public Asset {
public:
    static constexpr const char* AssetKind = "font";
    Font();
    ~Font() override;
    // Loads the listed TrueType files (throws AssetError naming `file`).
    static std::unique_ptr<Font> FromFiles(std::string_view file, const std::vector<std::string>& paths);
    static Font& Default();
    // Width of the widest line and height of all lines at font size `size` (same units as size).
    Vector2 Measure(std::string_view utf8, float size, float lineSpacing = 1) const;
    // The first character of utf8 this font has no glyph for (it would draw as '?'); 0: none.
    std::uint32_t FirstMissing(std::string_view utf8) const;
    detail::FontData& Data() const { return *_data; }
    // Bakes the atlas now (or reads it from a cache) and writes it to the cache folder.
    void Bake() override;

private:
    std::unique_ptr<detail::FontData> _data;
};

class Sprite : public Asset {
public:
    static constexpr const char* AssetKind = "sprite";
    Sprite();
    ~Sprite() override;
    // A sprite from RGBA8 pixels, rows bottom first.
    static std::unique_ptr<Sprite> FromPixels(int width, int height, std::vector<std::uint8_t> rgba);
    int Width() const;
    int Height() const;
    detail::SpriteData& Data() const { return *_data; }

private:
    std::unique_ptr<detail::SpriteData> _data;
};

class Canvas;

class RectTransform : public Component {
    SNOWBOUND_COMPONENT(RectTransform, Component)
public:
    Vector2 AnchorMin() const { return _anchorMin; }
    Vector2 AnchorMax() const { return _anchorMax; }
    Vector2 Pivot() const { return _pivot; }
    Vector2 SizeDelta() const { return _sizeDelta; }
    // Follows moves made through the Transform since the last layout.
    Vector2 AnchoredPosition() const;
    void SetAnchorMin(Vector2 v) { _anchorMin = v; }
    void SetAnchorMax(Vector2 v) { _anchorMax = v; }
    // The rect moves around the pivot's position, which stays where it is.
    void SetPivot(Vector2 v);
    void SetSizeDelta(Vector2 v) { _sizeDelta = v; }
    // Moves the object at once (its Transform too).
    void SetAnchoredPosition(Vector2 v);

    // The rect in the object's own space (canvas units, relative to the pivot), as of the last layout.
    Rect LocalRect() const;
    Vector2 Size() const { return _size; }
    // Size in screen pixels (the rect size times the world scale).
    Vector2 PixelSize() const;
    // The four corners on screen in pixels (lower-left, upper-left, upper-right, lower-right).
    void ScreenCorners(Vector3 out[4]) const;
    // The axis-aligned screen box around the corners.
    Rect ScreenRect() const;
    // Whether a screen point (pixels) lies inside the rect, rotation and scale included.
    bool ContainsScreenPoint(Vector2 screen) const;

    // Computes the rect from the parent's rect and puts the Transform in step (the UI stage calls
    // this each frame, parents first; creation runs it once so positions are right at once).
    virtual void Layout();
    // Position in the last layout walk (later = drawn on top).
    int DrawOrder() const { return _drawOrder; }
    void SetDrawOrder(int order) { _drawOrder = order; }

protected:
    void Awake() override;

    Vector2 _anchorMin{0.5f, 0.5f};
    Vector2 _anchorMax{0.5f, 0.5f};
    Vector2 _pivot{0.5f, 0.5f};
    Vector2 _anchoredPosition{0, 0};
    Vector2 _sizeDelta{100, 100};

    Vector2 _size{100, 100};
    Vector2 _lastAnchorRef{0, 0};
    Vector2 _writtenLocal{0, 0};
    const Transform* _lastParent = nullptr;
    bool _laidOut = false;
    int _drawOrder = 0;
};

class Canvas : public RectTransform {
    SNOWBOUND_COMPONENT(Canvas, RectTransform)
public:
    ~Canvas() override;
    float ScaleFactor() const { return _scaleFactor; }
    Vector2 ReferenceResolution() const { return _referenceResolution; }
    void SetReferenceResolution(Vector2 r) { _referenceResolution = r; }
    int SortingOrder() const { return _sortingOrder; }
    void SetSortingOrder(int order) { _sortingOrder = order; }
    void Layout() override;

    // Every canvas on an active object, unordered.
    static std::span<Canvas* const> Live();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    Vector2 _referenceResolution{1280, 720};
    int _sortingOrder = 0;
    float _scaleFactor = 1;
};

// Something drawn in a rect: a colour and the rect of the RectTransform on the same object.
class Graphic : public Component {
    SNOWBOUND_COMPONENT(Graphic, Component)
public:
    const Color& GetColor() const { return _color; }
    void SetColor(const Color& c) { _color = c; }
    float Alpha() const { return _color.a; }
    void SetAlpha(float a) { _color.a = a; }
    RectTransform* Rect() const { return GetComponent<RectTransform>(); }
    // A draw-time multiplier on the colour (buttons tint their image with it while pressed).
    const Color& Tint() const { return _tint; }
    void SetTint(const Color& t) { _tint = t; }

protected:
    Color _color{1, 1, 1, 1};
    Color _tint{1, 1, 1, 1};
};

class Image : public Graphic {
    SNOWBOUND_COMPONENT(Image, Graphic)
public:
    Sprite* GetSprite() const { return _sprite; }
    void SetSprite(Sprite* s) { _sprite = s; }
    float CornerRadius() const { return _cornerRadius; }
    void SetCornerRadius(float r) { _cornerRadius = r; }
    // Always within [0, 1]; the setter clamps.
    float FillAmount() const { return math::Clamp01(_fillAmount); }
    void SetFillAmount(float amount) { _fillAmount = math::Clamp01(amount); }
    FillMethod GetFillMethod() const { return _fillMethod; }
    void SetFillMethod(FillMethod m) { _fillMethod = m; }
    int FillOrigin() const { return _fillOrigin; }
    bool FillClockwise() const { return _fillClockwise; }

private:
    Sprite* _sprite = nullptr;      // none: a solid (or rounded) rectangle
    float _cornerRadius = 0;        // canvas units
    FillMethod _fillMethod = FillMethod::None;
    int _fillOrigin = 0;
    bool _fillClockwise = true;
    float _fillAmount = 1;
};

class Text : public Graphic {
    SNOWBOUND_COMPONENT(Text, Graphic)
public:
    const std::string& GetText() const { return _text; }
    void SetText(std::string_view text) { _text.assign(text.data(), text.size()); }
    float FontSize() const { return _fontSize; }
    void SetFontSize(float size) { _fontSize = size; }
    TextAlignment Alignment() const { return _alignment; }
    void SetAlignment(TextAlignment a) { _alignment = a; }
    void SetOutline(const Color& color, float width) { _outlineColor = color; _outlineWidth = width; }
    void SetShadow(const Color& color, Vector2 offset) { _shadowColor = color; _shadowOffset = offset; }
    float LineSpacing() const { return _lineSpacing; }
    const Color& OutlineColor() const { return _outlineColor; }
    float OutlineWidth() const { return _outlineWidth; }
    const Color& ShadowColor() const { return _shadowColor; }
    Vector2 ShadowOffset() const { return _shadowOffset; }
    Font& GetFont() const;
    // Size of the text in canvas units at this font size.
    Vector2 PreferredSize() const;

private:
    std::string _text;
    Font* _font = nullptr;          // none: the default font
    float _fontSize = 32;           // canvas units, one line
    TextAlignment _alignment = TextAlignment::MiddleCenter;
    float _lineSpacing = 1;
    Color _outlineColor{0, 0, 0, 1};
    float _outlineWidth = 0;        // canvas units; 0: none
    Color _shadowColor{0, 0, 0, 0.5f};
    Vector2 _shadowOffset{0, 0};    // canvas units; zero: none
};

enum class ButtonArgument : std::uint8_t { None, Number, Text };
std::span<const std::string_view> EnumNames(ButtonArgument);

// Calls `_method` by message on `_target` (the own object when none) when a press that began on
// the button ends on it (mouse button 0 or a touch). The Image on the same object is tinted while
// pressed.
class Button : public Component {
    SNOWBOUND_COMPONENT(Button, Component)
public:
    ~Button() override;
    bool Interactable() const { return _interactable; }
    void SetInteractable(bool v) { _interactable = v; }
    bool IsPressed() const { return _pressed; }
    // Keys and pads may focus it: a button with a message to send that is not `_focusable: false`
    // (the play scenes' pause control, which P and Start stand for).
    bool Focusable() const { return _focusable && !_method.empty(); }
    // Takes the focus first when its panel opens (a confirmation's "No").
    bool FocusFirst() const { return _focusFirst; }
    // Sends the click now, as a tap would.
    void Click();
    // Clicks sent by any button since the launch (a click sound follows it).
    static std::uint64_t ClickCount();

    // The UI stage: one press/release step for every live button (topmost takes the pointer).
    // True when it clicked one (whatever the click does may move the layout).
    static bool ProcessInput();
    static std::span<Button* const> Live();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    SceneObject* _target = nullptr;
    std::string _method;
    ButtonArgument _argument = ButtonArgument::None;
    float _numberArgument = 0;
    std::string _textArgument;
    bool _interactable = true;
    bool _focusable = true;
    bool _focusFirst = false;
    Color _pressedTint{0.8f, 0.8f, 0.8f, 1};

    bool _pressed = false;
    int _pressPointer = -2;  // -1: mouse, >= 0: finger id
    std::int32_t _targetId = 0;  // 0: the own object
};

// A horizontal slider. A press inside its rect (unless a button drawn above it is there) takes
// the pointer, and the value follows the pointer across the rect until the press ends. The fill
// (`_fillRect`, its right anchor) and the handle (`_handleRect`, its horizontal anchors) show the
// value. Messages to `_target` (the own object when none) with the value as a number:
// `_onValueChanged` while a drag changes it, `_onRelease` when the press ends.
class Slider : public Component {
    SNOWBOUND_COMPONENT(Slider, Component)
public:
    ~Slider() override;
    float Value() const { return _value; }
    float MinValue() const { return _minValue; }
    float MaxValue() const { return _maxValue; }
    // Clamps to [min, max] (rounded with whole numbers) and moves fill and handle; no message.
    void SetValue(float value);
    bool IsDragging() const { return _pointer != NoPointer; }
    // A key's step (a twentieth of the range, at least 1 with whole numbers) up or down, sent as
    // a drag and its release are.
    void Step(int direction);

    // The UI stage, after the buttons: presses, drags and releases of every live slider. True
    // when a value changed or a drag was released.
    static bool ProcessInput();
    static std::span<Slider* const> Live();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    static constexpr int NoPointer = -2;  // -1: mouse, >= 0: finger id
    void Drag(Vector2 screen);
    void Send(const std::string& method);
    void Place();

    float _value = 1;
    float _minValue = 0;
    float _maxValue = 1;
    bool _wholeNumbers = false;
    RectTransform* _fillRect = nullptr;
    RectTransform* _handleRect = nullptr;
    SceneObject* _target = nullptr;
    std::string _onValueChanged;
    std::string _onRelease;

    int _pointer = NoPointer;
    std::int32_t _targetId = 0;
};

// Whether a screen point (pixels) is over an interactable button or slider on an active canvas.
bool PointerOverButton(Vector2 screen);

// A place in the 3D world the focus can rest on (a level object); the game says where it is on
// screen. It can take the focus while it is on screen and no control covers it; the focus ring
// frames it `_ringRadius` canvas units wide.
class FocusPoint : public Component {
    SNOWBOUND_COMPONENT(FocusPoint, Component)
public:
    ~FocusPoint() override;
    // Where it is on screen (pixels); false when it cannot be seen.
    virtual bool ScreenPoint(Vector2& out) const = 0;
    float RingRadius() const { return _ringRadius; }
    static std::span<FocusPoint* const> Live();

protected:
    void OnEnable() override;
    void OnDisable() override;

    float _ringRadius = 80;
};

// A Text (on the same object) worded for the device the player used last: `_pointer` for touch
// and the mouse, `_keyboard`, `_gamepad`. In the keyboard's wording "{confirm}" (any action's
// name) becomes the key bound to it, "{CONFIRM}" the same in capitals. An empty wording keeps
// the pointer's. `_pointerOnly` objects (a pointing hand) show only while the pointer is in use.
class DeviceText : public Component {
    SNOWBOUND_COMPONENT(DeviceText, Component)
public:
    void Start() override;
    void Update() override;
    // The wording for a device with the current bindings.
    std::string Wording(InputDevice device) const;

private:
    void Apply();

    std::string _pointer;
    std::string _keyboard;
    std::string _gamepad;
    std::vector<SceneObject*> _pointerOnly;

    InputDevice _shown = InputDevice::Pointer;
    std::array<Key, static_cast<std::size_t>(Action::Count)> _keys{};
    bool _applied = false;
};

// Keyboard and pad navigation. In the UI stage, after the pointer's turn: the candidates are the
// focusable buttons and the sliders that a tap at their centre would reach (a panel's backdrop
// hides what lies under it) and the FocusPoints no control covers. The direction actions move the
// focus to the nearest candidate within 45 degrees of that way, else within 76 degrees (left
// and right move a focused slider instead); confirm clicks a focused button as a tap does. A focused FocusPoint's confirm
// is left to the game (it knows what a press there means). When the focus goes (its panel
// closed), a button marked `_focusFirst` takes it, else the first FocusPoint, else the first
// control in drawing order. The ring shows only while the last device used is a keyboard or a
// pad; the first direction pressed after a tap only shows it where it is.
class Focus {
public:
    // A Button, a Slider or a FocusPoint; null when nothing can take the focus.
    static Component* Current();
    static FocusPoint* CurrentPoint();
    static bool RingShown();
    // Moves the focus to `c` (a candidate or not: the next UI stage checks it).
    static void Set(Component* c);
    // Whether confirm this frame belongs to the game: no control has the focus.
    static bool ConfirmIsGames();
    // The UI stage. True when it clicked a button or stepped a slider.
    static bool ProcessInput();
    // Frames the focus (after the UI's drawing).
    static void DrawRing();
    // For tests: the candidate that a step in `direction` (x right, y up) from `from` would reach.
    static Component* Neighbour(Component* from, Vector2 direction);
};

// Immediate-mode drawing in screen pixels (from the bottom-left), for backends' Draw hooks that
// run after the UI's (the advert card draws over everything this way). Each call draws at once
// with the UI's own GL state, restored afterwards. Without GL (headless) the draw calls do
// nothing and Available() is false; TextSize works anyway.
class Overlay {
public:
    static bool Available();
    static Vector2 ScreenSize();
    // A filled rectangle, optionally with rounded corners (pixels).
    static void DrawRect(const Rect& rect, const Color& color, float cornerRadius = 0);
    // A ring-shaped pie from the top, clockwise, `amount` of the way round (countdowns).
    static void DrawRadial(Vector2 center, float radius, float amount, const Color& color);
    // Text in `rect` with the alignment; `size` is the line height in pixels.
    static void DrawText(std::string_view utf8, const Rect& rect, float size, const Color& color,
                         TextAlignment alignment = TextAlignment::MiddleCenter,
                         float outlineWidth = 0, const Color& outlineColor = Color(0, 0, 0, 1));
    static Vector2 TextSize(std::string_view utf8, float size);
};

}  // namespace engine::ui
