#include "sled/sled_ghost.h"

#include <algorithm>
#include <cmath>

#include "core/daily_slope.h"
#include "engine/calendar.h"
#include "engine/log.h"
#include "engine/registry.h"
#include "engine/render.h"
#include "engine/scene_memory.h"
#include "engine/settings.h"
#include "engine/time.h"
#include "sled/sled.h"

namespace game {

SNOWBOUND_REGISTER(SledGhost) {
    SNOWBOUND_FIELD(_sled, engine::Required);
    SNOWBOUND_FIELD(_model, engine::Required);
    SNOWBOUND_FIELD(_sampleRate, engine::Range{1, GhostRecording::MaxRate});
    SNOWBOUND_FIELD(_fadeSeconds, engine::Range{0.01, 10});
    SNOWBOUND_FIELD(_tint);
    SNOWBOUND_FIELD(_progress);
    SNOWBOUND_FIELD(_rideSeconds);
    SNOWBOUND_FIELD(_ghostScore);
    SNOWBOUND_FIELD(_samplesRecorded);
}

namespace {
// Degrees about the up axis of a forward direction; 0 faces +z, 90 faces +x.
float Heading(const engine::Vector3& forward) { return std::atan2(forward.x, forward.z) * engine::math::Rad2Deg; }
}  // namespace

void SledGhost::Awake() {
    _model->GetComponentsInChildren(_renderers, true);
    _recording.rate = _sampleRate;
    _recording.samples.reserve(GhostRecording::MaxSamples);  // recording allocates nothing
    LoadStored();
    _model->SetActive(HasGhost());
    if (HasGhost()) {
        const GhostSample start = _replay.At(0);
        GetTransform().SetPositionAndRotation(start.position, engine::math::AngleAxis(start.heading, engine::math::Up()));
        ShowAlpha(_tint.a);
    }
}

void SledGhost::LoadStored() {
    const std::vector<std::uint8_t>* stored = engine::Settings::GetBlob(DailySlope::GhostKey);
    if (!stored) return;
    std::string why;
    std::optional<GhostRecording> decoded = DecodeGhost(*stored, why);
    if (!decoded) {
        // Once per launch: every later ride of the day would say the same.
        static bool warned = false;
        if (!warned) engine::Log::Warning("Today's ghost: the stored recording is ignored (" + why + ")");
        warned = true;
        return;
    }
    if (decoded->date != engine::Calendar::Today()) return;  // another day's best is gone
    _replay = std::move(*decoded);
    _rideSeconds = _replay.Seconds();
    _ghostScore = _replay.score;
}

void SledGhost::FixedUpdate() {
    // Sample k is the rider after k / rate seconds of riding (continues included). The rider's
    // move of this step shows after the step, so what is seen now is one step behind its clock.
    if (!_sled->enableMovement()) return;
    auto& samples = _recording.samples;
    const float seen = _sled->RunSeconds() - engine::Time::FixedDeltaTime();
    const float due = seen * static_cast<float>(_recording.rate) + 1e-3f;
    const engine::Transform& rider = _sled->GetTransform();
    while (samples.size() < GhostRecording::MaxSamples && static_cast<float>(samples.size()) <= due)
        samples.push_back({rider.Position(), Heading(rider.Forward())});
    _samplesRecorded = static_cast<std::int32_t>(samples.size());
}

void SledGhost::Update() {
    if (!HasGhost() || !_model->ActiveSelf()) return;
    if (!_started) {
        if (!_sled->HasStartedMoving()) return;
        _started = true;
    }
    _progress += engine::Time::DeltaTime();
    const GhostSample pose = _replay.At(_progress);
    GetTransform().SetPositionAndRotation(pose.position, engine::math::AngleAxis(pose.heading, engine::math::Up()));
    const float past = _progress - _rideSeconds;
    if (past <= 0) return;
    const float alpha = _tint.a * std::clamp(1.0f - past / _fadeSeconds, 0.0f, 1.0f);
    ShowAlpha(alpha);
    if (alpha <= 0) _model->SetActive(false);
}

void SledGhost::ShowAlpha(float alpha) {
    if (alpha == _shownAlpha) return;
    _shownAlpha = alpha;
    for (engine::MeshRenderer* r : _renderers) r->SetColor(engine::Color(_tint.r, _tint.g, _tint.b, alpha));
}

void SledGhost::SaveRide(std::int32_t score) {
    if (_recording.samples.empty()) return;
    engine::ScopedSceneMemory sceneMemory;  // at a crash, during play
    _recording.date = engine::Calendar::Today();
    _recording.score = score;
    engine::Settings::SetBlob(DailySlope::GhostKey, EncodeGhost(_recording));
}

}  // namespace game
