// Private to the UI: the interface kept as a picture over a scaled-down 3D view. When the 3D view
// was drawn smaller than the window (engine/shared/scene_image.h) and the frame's queued quads
// are the ones of the frame before, the picture of them kept in a
// window-sized texture (premultiplied by its alpha) is laid over the view as the view is scaled
// up, in one pass: the software driver pays a whole screen of texturing once, not for the upscale
// and again for every quad. A changed interface is drawn as it always was (the view scaled up,
// then the quads), and kept as a picture only once it has stood still for a while, so an
// interface that changes every frame or every few costs nothing more.
#pragma once

#include <vector>

#include "engine/shared/scene_image.h"
#include "engine/ui/ui_internal.h"

namespace engine::ui::detail {

class CachedLayer {
public:
    // Frames the interface must have stood still before a picture of it is kept: keeping one costs
    // a frame more than drawing the quads, and laying it saves less a frame than that, so an
    // interface that changes every few frames (a fight's clock and score) is drawn as always.
    static constexpr int kStillFramesBeforeKeeping = 10;

    CachedLayer();
    // Between the renderer's Begin and the frame's first quad: true when the frame's quads are to
    // be laid with the view (it is pending at the renderer's screen size and the texture can be
    // made); else the view is scaled up for the quads to be drawn over as always.
    bool Start(Renderer& renderer, scene_image::View& view);
    // After the frame's last quad: the view and the interface on the window, the view taken.
    void Finish(Renderer& renderer, scene_image::View& view);

private:
    bool SameAsLast(const Renderer& renderer) const;
    bool MakeTarget(int width, int height);
    void Compose(const scene_image::View& view, bool withInterface);

    // The frame before's queue, to compare this frame's with.
    std::vector<Renderer::Group> _lastGroups;
    std::vector<Renderer::Batch> _lastBatches;
    std::vector<Vertex> _lastVertices;
    bool _lastKnown = false;
    int _stillFrames = 0;  // frames in a row whose quads were the frame before's
    bool _kept = false;    // the texture shows the frame before's quads
    unsigned _fbo = 0, _color = 0, _vao = 0;
    unsigned _upscale = 0, _compose = 0;  // the view alone; the view with the picture over it
    int _width = 0, _height = 0;
    bool _failed = false;
};

}  // namespace engine::ui::detail
