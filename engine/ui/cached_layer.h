// Private to the UI: the interface kept as a picture over a scaled-down 3D view. When the 3D view
// was drawn smaller than the window (engine/shared/scene_image.h), the frame's quads are taken
// instead of drawn; if they are the ones of the frame before, the picture of them kept in a
// window-sized texture (premultiplied by its alpha) is laid over the view as the view is scaled
// up, in one pass: the software driver pays a whole screen of texturing once, not for the upscale
// and again for every quad. A changed interface is drawn as it always was (the view scaled up,
// then the quads), and kept as a picture only once it stands still for a second frame, so an
// interface that changes every frame costs nothing more.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/shared/scene_image.h"
#include "engine/ui/ui_internal.h"

namespace engine::ui::detail {

class CachedLayer final : public QuadSink {
public:
    CachedLayer();
    // Between the renderer's Begin and the frame's first quad: takes the quads from now on, if the
    // view is pending at the renderer's screen size and the texture can be made; else scales the
    // view up for the quads to be drawn over as always.
    bool Start(Renderer& renderer, scene_image::View& view);
    // After the frame's last quad: the view and the interface on the window, the view taken.
    void Finish(Renderer& renderer, scene_image::View& view);
    void Take(int variant, unsigned texture, const std::vector<Vertex>& vertices) override;

    // How the frames went (for tests): drawn as always, kept as a picture, or laid from it.
    struct Counts {
        std::int64_t drawn = 0, kept = 0, reused = 0;
    };
    const Counts& Frames() const { return _counts; }

private:
    struct Batch {
        int variant;
        unsigned texture;
        std::uint32_t first, count;
    };
    struct Recording {
        std::vector<Vertex> vertices;
        std::vector<Batch> batches;
        int width = 0, height = 0;
    };
    static bool Same(const Recording& a, const Recording& b);
    bool MakeTarget(int width, int height);
    void Replay(Renderer& renderer, const Recording& recording);
    void Compose(const scene_image::View& view, bool withInterface);

    Recording _now, _last;
    bool _lastKnown = false;  // _last holds the frame before
    bool _kept = false;       // the texture shows _last
    unsigned _fbo = 0, _color = 0, _vao = 0;
    unsigned _upscale = 0, _compose = 0;  // the view alone; the view with the picture over it
    int _width = 0, _height = 0;
    bool _failed = false;
    Counts _counts;
};

}  // namespace engine::ui::detail
