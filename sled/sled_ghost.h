// The ghost of the day's best ride on today's slope: the rider's position and heading recorded
// at a fixed rate while riding, stored with the day's best, and replayed as a translucent rider
// in the next rides of that day. The ghost has no collider and no body: it never touches, scores
// or changes anything; it fades out where its ride ended. A stored recording that is damaged or
// of another kind is ignored with one warning; one from another day is simply gone.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/scene_object.h"
#include "sled/ghost_recording.h"

namespace engine {
class MeshRenderer;
}

namespace game {

class Sled;

class SledGhost : public engine::Component {
    SNOWBOUND_COMPONENT(SledGhost, engine::Component)
public:

    // Stores this run's recording as the ghost of the day (inside the caller's settings batch,
    // with the best it belongs to).
    void SaveRide(std::int32_t score);

    bool HasGhost() const { return !_replay.samples.empty(); }
    // Seconds of the ghost's ride replayed so far.
    float Progress() const { return _progress; }
    const GhostRecording& Replay() const { return _replay; }
    const GhostRecording& Recording() const { return _recording; }

protected:
    void Awake() override;
    void FixedUpdate() override;
    void Update() override;

private:
    void LoadStored();
    void ShowAlpha(float alpha);

    Sled* _sled = nullptr;
    engine::SceneObject* _model = nullptr;  // the translucent rider, a child of this object
    std::int32_t _sampleRate = 10;
    float _fadeSeconds = 1;
    engine::Color _tint{0.72f, 0.86f, 1.0f, 0.45f};
    // Shown in dumps: how far the ghost has ridden, how long its ride is (0: no ghost today),
    // its score, and how many samples this run has recorded.
    float _progress = 0;
    float _rideSeconds = 0;
    std::int32_t _ghostScore = 0;
    std::int32_t _samplesRecorded = 0;

    GhostRecording _replay;
    GhostRecording _recording;
    std::vector<engine::MeshRenderer*> _renderers;
    float _shownAlpha = -1;
    bool _started = false;
};

}  // namespace game
