// Private to the render backend: the dynamic resolution of the 3D view. When frames run long the
// 3D view is drawn at a fraction of the screen's size and scaled up (the UI stays at full size);
// when they run short again it climbs back. Whether a smaller view is faster depends on the
// driver: fill shrinks with the pixels, but the pass that scales the view up costs a whole
// screen of texturing, and a frame bound by its triangles gains nothing. So each step down is a
// trial, kept only if the frames it measured were faster, else undone; after a failed step to a
// scale between, the next trial is the floor (drawn at exactly half size, it is doubled without
// filtering, the cheapest upscale), and after a failed floor none comes for a while. A step up is
// judged too: one that misses the rate (from the floor, the first step up pays for a filtered
// upscale) is undone at once, and the next waits as a failed trial's does.
#pragma once

#include <array>

namespace engine {

class ResolutionScaler {
public:
    static constexpr float kFloor = 0.5f;  // never below half the size (a quarter of the pixels)
    static constexpr float kStep = 0.05f;  // scales are multiples of this
    static constexpr int kWindow = 30;     // frames judged together: half a second at 60 fps
    static constexpr int kFirstWait = 20;  // windows before a failed trial is tried again (10 s)
    static constexpr int kLongestWait = 120;  // the wait doubles with each failure up to this (60 s)

    // `budgetMs`: the frame time to stay under (the target frame rate's period).
    explicit ResolutionScaler(double budgetMs = 1000.0 / 60.0) : _budgetMs(budgetMs) {}

    // Windows with more pixels than this start at the floor: at full size their first frames, before
    // a window of them is judged, would be the slowest of a session (on two software cores, the
    // slowest hundredth of a 1920x1080 one). Where the machine keeps up, the view climbs back a step
    // each window, to full size within seconds.
    static constexpr long kFullSizeStartPixels = 1280L * 720L;

    float Scale() const { return _scale; }
    // Before the first frame: where a window of `width` x `height` starts.
    void StartFor(int width, int height) {
        _scale = static_cast<long>(width) * height > kFullSizeStartPixels ? kFloor : 1.0f;
    }
    void SetBudgetMs(double budgetMs) { _budgetMs = budgetMs; }
    // One frame's work (without the frame limiter's sleep) at the current scale; true when the
    // scale changed, after which the next window is judged afresh. A frame that did not draw the
    // 3D view (an opaque screen over it: an advert, a wipe) says nothing of what the view costs
    // and is not counted: a few seconds of them would climb the view to full size for the
    // scene after, whose first windows would then all be slow.
    bool Note(double workMs, bool viewDrawn = true);

private:
    void Judge(double median, double slow);

    float _scale = 1.0f;
    double _budgetMs;
    std::array<double, kWindow> _frames{};
    int _count = 0;
    // The step down on trial: the scale and median it left.
    bool _onTrial = false;
    float _trialFrom = 1.0f;
    double _trialFromMedian = 0;
    bool _straightToFloor = false;  // a trial between failed: the next one is at the floor
    int _wait = 0;  // windows until the next trial may start
    int _nextWait = kFirstWait;
    // A step up is judged by the window after it as well: one that missed the rate is undone.
    bool _climbed = false;
    float _climbedFrom = 1.0f;
    int _climbWait = 0;  // windows until the next step up may come
    int _nextClimbWait = kFirstWait;
};

}  // namespace engine
