// The UI backend: buttons and layout in the visibility stage (headless too), drawing after the 3D
// scene, the overlay for later Draw hooks, and the UI part of --dump.
#include <algorithm>
#include <chrono>

#include "engine/load_timing.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/shared/scene_image.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/ui/cached_layer.h"
#include "engine/ui/ui_internal.h"

namespace engine::ui {

namespace {

// Lays out the canvases, feeds input to buttons and sliders, and draws the result; the Overlay
// calls below share its renderer. LayoutAll fills _drawList in paint order and Draw plays it back
// between the renderer's Begin and End. The renderer is set up in the first Draw that is not
// headless and only then published through SetInstance, so Overlay calls draw nothing before that.
class UiSystem;
UiSystem* g_system = nullptr;

class UiSystem : public Subsystem {
public:
    explicit UiSystem(Runtime& runtime) : _runtime(runtime) {
        _canvases.reserve(16);
        _drawList.reserve(1024);
        g_system = this;
    }
    ~UiSystem() override {
        if (g_system == this) g_system = nullptr;
        if (detail::Renderer::Instance() == &_renderer) detail::Renderer::SetInstance(nullptr);
        if (_renderer.Ready()) scene_image::SetComposer(false);
    }
    const char* SubsystemName() const override { return "ui"; }

    void UpdateVisibility() override {
        LayoutAll();
        bool acted = Button::ProcessInput();
        acted = Slider::ProcessInput() || acted;
        acted = Focus::ProcessInput() || acted;
        // A click or a slider's change may have shown, hidden or moved things: lay out again so
        // this frame draws them. Otherwise nothing changed since the layout above (laying out is
        // idempotent), so it stands.
        if (acted) LayoutAll();
        _laidOutFrame = Time::FrameCount();
        // The launch's first frame draws only what shows, to be on screen as soon as it can: under
        // a full-screen opaque image (the opening wipe) neither the 3D scene nor the UI before it
        // is drawn, and the image itself is a clear to its colour. From the second frame on all is
        // drawn again, hidden or not, so the driver compiles the rest of its shaders while that
        // first picture is up, not when the cover starts to fade.
        _coverIndex = Time::FrameCount() == 1 && !_runtime.Headless() ? LastCover() : kNoCover;
        _runtime.PutSceneUnderUi(_coverIndex != kNoCover);
    }

    void Draw() override {
        if (_runtime.Headless()) return;
        if (_laidOutFrame != Time::FrameCount()) {
            LayoutAll();
            _coverIndex = kNoCover;
        }
        if (!_renderer.Ready()) {
            if (_failed || !_renderer.Initialise()) {
                _failed = true;
                return;
            }
            detail::Renderer::SetInstance(&_renderer);
            scene_image::SetComposer(true);
            LoadTiming::Mark("UI renderer ready");
        }
        if (_runtime.ScreenCovered()) return;  // nothing of the UI would show
        _renderer.Begin(_runtime.ScreenWidth(), _runtime.ScreenHeight());
        std::size_t first = 0;
        if (_coverIndex != kNoCover) {
            _renderer.ClearToCover(*Cast<Image>(_drawList[_coverIndex]));
            first = _coverIndex + 1;
        }
        // A scaled-down 3D view waits to be scaled up: with the interface over it, as a picture
        // while it stands still (cached_layer.h).
        scene_image::View& view = scene_image::Current();
        const bool layered = _layer.Start(_renderer, view);
        for (std::size_t i = first; i < _drawList.size(); ++i) {
            Graphic* g = _drawList[i];
            RectTransform* rt = g->Rect();
            Rect rect = rt ? rt->LocalRect() : Rect{};
            const Matrix4& world = g->GetTransform().LocalToWorld();
            if (auto* image = Cast<Image>(g)) _renderer.DrawImage(*image, world, rect);
            else if (auto* text = Cast<Text>(g)) _renderer.DrawText(*text, world, rect);
        }
        if (layered) _layer.Finish(_renderer, view);
        _renderer.End();
        Focus::DrawRing();
        if (Time::FrameCount() == 1) LoadTiming::Mark("first frame: UI drawn");
    }

    void Dump(nlohmann::json& root) override {
        nlohmann::json list = nlohmann::json::array();
        for (Canvas* c : Canvas::Live()) DumpTree(c->Object(), list);
        root["ui"] = std::move(list);
    }

    void LayoutAll() {
        _canvases.assign(Canvas::Live().begin(), Canvas::Live().end());
        // std::sort is not stable, so InstanceId breaks ties and canvases of equal SortingOrder
        // keep the same order from frame to frame. The copy is sorted, leaving Live() as it was.
        std::sort(_canvases.begin(), _canvases.end(), [](const Canvas* a, const Canvas* b) {
            if (a->SortingOrder() != b->SortingOrder()) return a->SortingOrder() < b->SortingOrder();
            return a->Object().InstanceId() < b->Object().InstanceId();
        });
        _drawList.clear();
        // One numbering runs through all canvases: if the first has three RectTransforms they get
        // 0 to 2, and the next canvas starts at 3.
        _order = 0;
        for (Canvas* c : _canvases) {
            if (c->GetTransform().Parent()) continue;  // laid out by the canvas above it
            Walk(c->Object());
        }
    }

private:
    static constexpr std::size_t kNoCover = static_cast<std::size_t>(-1);

    // The index in the draw list of the last image that hides everything drawn before it.
    std::size_t LastCover() const {
        for (std::size_t i = _drawList.size(); i-- > 0;) {
            auto* image = Cast<Image>(_drawList[i]);
            RectTransform* rt = image ? image->Rect() : nullptr;
            if (rt && detail::Renderer::CoversScreen(*image, image->GetTransform().LocalToWorld(), rt->LocalRect(),
                                                     _runtime.ScreenWidth(), _runtime.ScreenHeight()))
                return i;
        }
        return kNoCover;
    }

    void Walk(SceneObject& o) {
        if (!o.ActiveInHierarchy()) return;
        if (RectTransform* rt = o.GetComponent<RectTransform>()) {
            rt->Layout();
            rt->SetDrawOrder(_order++);
        }
        if (!_runtime.Headless())  // nothing is drawn headless
            for (Component* c : o.Components())
                if (Graphic* g = Cast<Graphic>(c); g && g->Enabled()) _drawList.push_back(g);
        for (Transform* child : o.GetTransform().Children()) Walk(child->Object());
    }

    // Adds to one flat array, where the path tells the nesting. Unlike Walk, it also goes into
    // inactive objects.
    static void DumpTree(SceneObject& o, nlohmann::json& out) {
        nlohmann::json entry = {{"path", o.Path()}, {"active", o.ActiveSelf()}};
        bool worth = false;
        for (Component* c : o.Components()) {
            if (auto* t = Cast<Text>(c)) entry["text"] = t->GetText(), worth = true;
            if (auto* i = Cast<Image>(c); i && i->GetFillMethod() != FillMethod::None)
                entry["fillAmount"] = i->FillAmount(), worth = true;
            if (Cast<Button>(c)) entry["button"] = true, worth = true;
        }
        // Plain active containers are left out to keep the dump short, but their children are
        // still visited.
        if (worth || !o.ActiveSelf() || o.GetComponent<Canvas>()) out.push_back(std::move(entry));
        for (Transform* child : o.GetTransform().Children()) DumpTree(child->Object(), out);
    }

    Runtime& _runtime;
    detail::Renderer _renderer;
    detail::CachedLayer _layer;
    std::vector<Canvas*> _canvases;
    std::vector<Graphic*> _drawList;
    int _order = 0;
    std::int64_t _laidOutFrame = -1;
    std::size_t _coverIndex = kNoCover;  // where this frame's drawing starts (see UpdateVisibility)
    bool _failed = false;
};

detail::Renderer* DrawingRenderer() {
    detail::Renderer* r = detail::Renderer::Instance();
    return r && r->Ready() ? r : nullptr;
}

Matrix4 Identity() { return Matrix4(1.0f); }

}  // namespace

SNOWBOUND_BACKEND(Ui, BackendOrder::Ui, [](Runtime& r) { return std::make_unique<UiSystem>(r); })

// ---- Overlay ---------------------------------------------------------------------------------

bool Overlay::Available() { return DrawingRenderer() != nullptr && Runtime::CurrentOrNull() && !Runtime::Current().Headless(); }

Vector2 Overlay::ScreenSize() {
    if (Runtime* r = Runtime::CurrentOrNull()) return {static_cast<float>(r->ScreenWidth()), static_cast<float>(r->ScreenHeight())};
    return {1280, 720};
}

namespace {

// Draws one overlay call with the UI's state, restoring the caller's.
template <class F>
void WithRenderer(F&& f) {
    // Available() includes the check that DrawingRenderer() is not null, so the dereference below
    // holds.
    if (!Overlay::Available()) return;
    detail::Renderer& r = *DrawingRenderer();
    Vector2 size = Overlay::ScreenSize();
    // Inside an open frame the call only adds to it, and whoever began it ends it. Ending it here
    // would restore the saved GL state too early.
    bool began = !r.InFrame();
    if (began) r.Begin(static_cast<int>(size.x), static_cast<int>(size.y));
    f(r);
    if (began) r.End();
}

}  // namespace

void Overlay::DrawRect(const Rect& rect, const Color& color, float cornerRadius) {
    WithRenderer([&](detail::Renderer& r) {
        Vector2 c = rect.Center();
        // Quad expects the order lower left, upper left, upper right, lower right; uv and local
        // follow the same order.
        Vector2 corners[4] = {{rect.x, rect.y}, {rect.x, rect.y + rect.height}, {rect.x + rect.width, rect.y + rect.height},
                              {rect.x + rect.width, rect.y}};
        Vector2 uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        Vector2 local[4];
        for (int i = 0; i < 4; ++i) local[i] = corners[i] - c;
        detail::Renderer::QuadStyle style;
        style.color = color;
        if (cornerRadius > 0) {
            style.mode = 2;
            style.a = rect.width * 0.5f;
            style.b = rect.height * 0.5f;
            // The radius may not exceed half the shorter side: a 100 x 20 rect asked for 16 gets
            // 10, which makes its ends half circles.
            style.c = std::min({cornerRadius, style.a, style.b});
        }
        r.Quad(corners, uv, local, style);
    });
}

void Overlay::DrawRadial(Vector2 center, float radius, float amount, const Color& color) {
    amount = math::Clamp01(amount);
    if (amount <= 0) return;
    WithRenderer([&](detail::Renderer& r) {
        Vector2 corners[4] = {center + Vector2(-radius, -radius), center + Vector2(-radius, radius),
                              center + Vector2(radius, radius), center + Vector2(radius, -radius)};
        Vector2 uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        Vector2 local[4];
        for (int i = 0; i < 4; ++i) local[i] = corners[i] - center;
        detail::Renderer::QuadStyle style;
        style.color = color;
        // A rounded rect whose half sizes equal its corner radius is a circle.
        style.mode = 2;
        style.a = style.b = style.c = radius;
        // A full disc keeps the style's default fillAmount of 2. A partial one starts at pi / 2,
        // straight up.
        if (amount < 1) {
            style.fillAmount = amount;
            style.fillStart = math::Pi / 2;
            style.fillDirection = -1;
        }
        r.Quad(corners, uv, local, style);
    });
}

void Overlay::DrawText(std::string_view utf8, const Rect& rect, float size, const Color& color, TextAlignment alignment,
                       float outlineWidth, const Color& outlineColor) {
    // With the identity matrix, rect is taken directly in screen space. The shadow colour has
    // alpha 0, so no shadow shows.
    WithRenderer([&](detail::Renderer& r) {
        r.DrawTextRaw(Font::Default().Data(), utf8, Identity(), rect, size, alignment, 1, color, outlineWidth,
                      outlineColor, {0, 0}, {0, 0, 0, 0});
    });
}

// Asks the font directly, not through WithRenderer, so text can be measured while Available() is
// still false.
Vector2 Overlay::TextSize(std::string_view utf8, float size) { return Font::Default().Measure(utf8, size); }

}  // namespace engine::ui
