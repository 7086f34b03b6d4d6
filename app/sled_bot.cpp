// The --autoplay bot of the sled run: plays only by tapping, as a player would. It starts the ride
// from the title, and while riding looks ahead along both headings it can be on: it tries every
// plan of up to two more flips over the next couple of seconds against the trees, ice patches and
// screen edges in front, and taps when the best plan starts with a flip. Crashed, it takes the
// continue offer in its first run of a launch and declines it later; at a game-over menu it plays
// again until it has finished its runs, and leaves the last game-over menu up.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "ads/rate_my_app.h"
#include "app/sled_bot.h"
#include "core/first_open.h"
#include "engine/animation.h"
#include "engine/camera.h"
#include "engine/frame_counters.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "sled/continue_manager.h"
#include "sled/ground.h"
#include "sled/object_placer.h"
#include "sled/sled.h"

namespace app {
namespace {

double g_rideLimit = 40;  // seconds of steering per life; past it the bot lets go
int g_runsPerLaunch = 3;

constexpr float kStep = 0.04f;    // simulation step: two physics steps
constexpr float kHorizon = 2.2f;  // seconds looked ahead
constexpr float kBranch = 0.16f;  // a later flip is tried every this many seconds
constexpr float kMinTapGap = 0.12f;

struct Disc {
    float x, z, r;
};

struct Sim {
    float x, z, yaw, speed;
    bool left;
};

// Adds the time of its scope to the frame's autoplay figure (--frame-stats).
struct ThinkingTime {
    std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
    ~ThinkingTime() {
        engine::FrameCounters::Get().autoplaySeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }
};

class SledBot final : public engine::Subsystem {
  public:
    explicit SledBot(engine::Runtime& runtime) : _runtime(runtime) {
        // For screenshots and tools: a shorter or longer steering budget per life.
        if (const char* v = std::getenv("SNOWBOUND_SLED_BOT_RIDE_SECONDS"))
            g_rideLimit = std::atof(v);
        _trees.reserve(256);
        _ice.reserve(64);
        _pickups.reserve(128);
        // A launch plays a few runs (three by default): their records never grow these in play.
        _scores.reserve(16);
        _livesPerRun.reserve(16);
    }

    const char* SubsystemName() const override { return "AutoplaySled"; }

    void SceneUnloaded() override {
        _sled = nullptr;
        _placer = nullptr;
        _gameOverPanel = _finalScore = _playAgain = _continueButton = _skipButton = nullptr;
        _looked = false;
        _deadSince = -1;
        _offerSince = -1;
        _menuSince = -1;
        _lifeStart = -1;
        _startTapAt = -1;
    }

    void ReadInput(engine::InputState& input) override {
        ThinkingTime timed;  // the benchmarks set the game's cost apart from the bot's
        if (_pressed) {
            input.MouseUp(0, _pressPoint);
            _pressed = false;
            return;
        }
        if (!_looked) {
            // Looked up once per scene: the frames that follow allocate nothing.
            _looked = true;
            if (engine::SceneObject* o = engine::Objects::FindWithTag("Player"))
                _sled = o->GetComponent<game::Sled>();
            _placer = engine::Objects::FindObjectOfType<game::ObjectPlacer>();
            _gameOverPanel = engine::Objects::Find("UI/GameOver/Panel");
            _finalScore = engine::Objects::Find("UI/GameOver/Panel/FinalScore");
            _playAgain = engine::Objects::Find("UI/GameOver/Panel/PlayAgain");
            _continueButton = engine::Objects::Find("UI/Continue/Panel/ContinueButton");
            _skipButton = engine::Objects::Find("UI/Continue/Panel/SkipButton");
        }
        if (!_sled || engine::Time::TimeScale() <= 0) return;
        const double now = engine::Time::GameTime();
        if (engine::Advertisement::IsShowing()) return;

        // The rating prompt: decline it.
        if (game::RateMyApp* rate = game::RateMyApp::Instance();
            rate && rate->IsRateMyModalShown()) {
            Click(input, engine::Objects::Find("RateMyApp/Dialog/Panel/Later"));
            ++_ratingDeclined;
            return;
        }
        if (!_sled->HasStartedMoving()) {
            // The title waits for a tap; a moment later, like a player reading it.
            if (_startTapAt < 0) _startTapAt = now + 1.0;
            if (now >= _startTapAt && game::FirstOpen::control &&
                game::FirstOpen::control->_firstGame)
                Tap(input, {_runtime.ScreenWidth() * 0.5f, _runtime.ScreenHeight() * 0.5f});
            return;
        }
        if (_sled->enableMovement()) {
            _deadSince = -1;
            _offerSince = -1;
            if (_lifeStart < 0) _lifeStart = now;
            _rideSeconds = std::max(_rideSeconds, now - _lifeStart);
            if (now - _lifeStart > g_rideLimit) return;  // lets go: the next edge ends the life
            if (!_sled->EnableControl() || now - _lastTap < kMinTapGap) return;
            if (ShouldFlip()) {
                Tap(input, {_runtime.ScreenWidth() * 0.5f, _runtime.ScreenHeight() * 0.3f});
                ++_turns;
            }
            return;
        }
        // Dead.
        if (_lifeStart >= 0) {
            ++_lives;
            _lifeStart = -1;
        }
        if (_sled->IsCountingDown()) {
            if (_offerSince < 0) _offerSince = now;
            if (now - _offerSince < 1.0) return;
            const bool take = _runsDone == 0;
            Click(input, take ? _continueButton : _skipButton);
            if (take) ++_continues;
            _offerSince = now + 100;  // one answer per offer
            return;
        }
        if (_gameOverPanel && _gameOverPanel->ActiveInHierarchy()) {
            if (_menuSince < 0) {
                _menuSince = now;
                ++_runsDone;
                int score = -1;
                if (_finalScore)
                    if (auto* t = _finalScore->GetComponent<engine::ui::Text>())
                        score = std::atoi(t->GetText().c_str());
                _scores.push_back(score);
                _livesPerRun.push_back(_lives - _livesBefore);
                _livesBefore = _lives;
            }
            if (_runsDone < g_runsPerLaunch && now - _menuSince > 1.5) {
                Click(input, _playAgain);
                _menuSince = now + 100;
            }
        }
    }

    void Dump(nlohmann::json& root) override {
        if (!_sled && _runsDone == 0 && _turns == 0) return;
        root["autoplaySled"] = {{"turns", _turns},
                                {"lives", _lives},
                                {"runs", _runsDone},
                                {"continues", _continues},
                                {"longestRide", _rideSeconds},
                                {"scores", _scores},
                                {"livesPerRun", _livesPerRun},
                                {"ratingDeclined", _ratingDeclined}};
    }

  private:
    void Tap(engine::InputState& input, engine::Vector2 p) {
        input.MouseMove(p);
        input.MouseDown(0, p);
        _pressed = true;
        _pressPoint = p;
        _lastTap = engine::Time::GameTime();
    }

    void Click(engine::InputState& input, engine::SceneObject* o) {
        if (!o || !o->ActiveInHierarchy()) return;
        engine::Vector3 p = o->GetTransform().Position();
        Tap(input, {p.x, p.y});
    }

    void Gather(const engine::Vector3& at) {
        _trees.clear();
        _ice.clear();
        _pickups.clear();
        const float reach = 80;
        auto near = [&](const engine::Vector3& p) { return p.z < at.z + 10 && p.z > at.z - reach; };
        if (!_placer) return;
        for (game::Ground* g : _placer->grounds()) {
            for (engine::SceneObject* t : g->Pines()) {
                if (!t->ActiveInHierarchy()) continue;
                engine::Vector3 p = t->GetTransform().Position();
                if (!near(p)) continue;
                float r = 2;
                if (auto* c = t->GetComponent<engine::Collider>()) {
                    engine::Bounds b = c->WorldBounds();
                    r = std::min(b.extents.x, b.extents.z);
                }
                _trees.push_back({p.x, p.z, r});
            }
            for (engine::SceneObject* i : g->IcePatches()) {
                if (!i->ActiveInHierarchy()) continue;
                engine::Vector3 p = i->GetTransform().Position();
                if (!near(p)) continue;
                float r = 6;
                if (auto* c = i->GetComponent<engine::Collider>()) {
                    engine::Bounds b = c->WorldBounds();
                    r = std::max(b.extents.x, b.extents.z);
                }
                _ice.push_back({p.x, p.z, r});
            }
            for (const auto* list : {&g->Collectables(), &g->SnowMans()})
                for (engine::SceneObject* c : *list) {
                    if (!c->ActiveInHierarchy()) continue;
                    engine::Vector3 p = c->GetTransform().Position();
                    if (near(p)) _pickups.push_back({p.x, p.z, 2.5f});
                }
        }
    }

    // Whether a plan's value already answers the question the search was asked: at the top, that
    // some plan that keeps the heading is worth at least the flip's value less the margin; below,
    // that the plan above built from this value is. Values only rise through the sums and maxima
    // above (float addition keeps order), so a search that stops at the first such value gives
    // the same answer as one that finds the best.
    struct Enough {
        const Enough* above = nullptr;
        float valueAbove = 0;  // the plan above's value where this one branched off
        float flip = 0;        // at the top: the flip's value
        bool operator()(float v) const {
            return above ? (*above)(valueAbove + v - 0.15f) : !(flip > v + 0.5f);
        }
    };

    // Best value of any plan from this state with up to `flips` more flips after t: the path is
    // followed without a flip, and at every branch point the plan that flips there is tried too.
    // With `enough`, a value that settles it is returned as soon as one is found.
    float Best(Sim s, float t, int flips, const Enough* enough = nullptr) const {
        float value = 0;
        float best = -1e9f;
        int steps = 0;
        const int branchEvery = static_cast<int>(kBranch / kStep + 0.5f);
        while (t < kHorizon) {
            if (flips > 0 && steps > 0 && steps % branchEvery == 0 && !OnIce(s)) {
                Sim f = s;
                f.left = !f.left;
                const Enough here{enough, value, 0};
                best = std::max(best, value + Best(f, t, flips - 1, enough ? &here : nullptr) - 0.15f);
                if (enough && (*enough)(best)) return best;
            }
            Advance(s);
            t += kStep;
            ++steps;
            if (Crashed(s)) return std::max(best, value - 100 + 30 * t);
            value += Gain(s);
        }
        // Survived the horizon: prefer ending nearer the middle.
        return std::max(best, value + 20 - 0.02f * std::abs(s.x - _camX));
    }

    void Advance(Sim& s) const {
        for (int i = 0; i < 2; ++i) {
            const float dt = kStep * 0.5f;
            s.speed += (_topSpeed - s.speed) * std::min(1.0f, dt);
            const float target = _yaw0 + (s.left ? -_half : _half);
            s.yaw += (target - s.yaw) * std::min(1.0f, _turnRate * dt);
            s.x += std::sin(s.yaw) * s.speed * dt;
            s.z += std::cos(s.yaw) * s.speed * dt;
        }
    }

    // Whether (x, z) lies within reach of the disc's centre. The distance is never less than
    // the depth gap alone, so a disc that far ahead or behind is passed over without it; the
    // distance itself is the float hypot as glibc computes it (in double, rounded once), inline.
    static bool Within(const Sim& s, const Disc& d, float reach) {
        const float dz = s.z - d.z;
        if (!(std::abs(dz) < reach)) return false;
        const double dx = s.x - d.x, z = dz;
        return static_cast<float>(std::sqrt(dx * dx + z * z)) < reach;
    }

    // The discs of a list sorted by depth that lie within `span` of z: only they can be within
    // a reach of at most `span`. The plans try thousands of positions a frame against every
    // disc in front; this keeps the answers and skips the far ones.
    static std::span<const Disc> Near(const std::vector<Disc>& sorted, float z, float span) {
        const auto lo = std::lower_bound(sorted.begin(), sorted.end(), z - span,
                                         [](const Disc& d, float v) { return d.z < v; });
        const auto hi = std::upper_bound(lo, sorted.end(), z + span,
                                         [](float v, const Disc& d) { return v < d.z; });
        return {sorted.data() + (lo - sorted.begin()), static_cast<std::size_t>(hi - lo)};
    }

    // Sorted by depth; returns the largest radius.
    static float SortByDepth(std::vector<Disc>& discs) {
        std::sort(discs.begin(), discs.end(), [](const Disc& a, const Disc& b) { return a.z < b.z; });
        float largest = 0;
        for (const Disc& d : discs) largest = std::max(largest, d.r);
        return largest;
    }

    bool OnIce(const Sim& s) const {
        for (const Disc& d : _ice)
            if (Within(s, d, d.r + 2)) return true;
        return false;
    }

    bool Crashed(const Sim& s) const {
        if (std::abs(s.x - _camX) > _halfWidth - _riderHalf - 1.2f) return true;
        for (const Disc& d : Near(_trees, s.z, _treeR + _riderHalf + 1.0f))
            if (Within(s, d, d.r + _riderHalf + 1.0f)) return true;
        return false;
    }

    float Gain(const Sim& s) const {
        float g = 0;
        for (const Disc& d : Near(_pickups, s.z, _pickupR + _riderHalf))
            if (Within(s, d, d.r + _riderHalf)) g += 0.25f;  // per step inside
        return g;
    }

    bool ShouldFlip() {
        engine::Camera* cam = engine::Camera::Main();
        if (!cam) return false;
        engine::Transform& t = _sled->GetTransform();
        const engine::Vector3 p = t.Position();
        const engine::Vector3 f = t.Forward();
        const engine::Vector3 o = _sled->originalForwardVector();
        _yaw0 = std::atan2(o.x, o.z);
        _half = glm::radians(_sled->maxTurnAngle() * 0.5f);
        _turnRate = _sled->turnSpeed();
        _topSpeed = _sled->speed();
        _camX = cam->GetTransform().Position().x;
        _halfWidth = cam->EffectiveOrthographicSize() * cam->Aspect();  // as wide as the window shows
        _riderHalf = 2.6f;
        if (auto* c = _sled->GetComponent<engine::Collider>(); c && c->Enabled()) {
            engine::Bounds b = c->WorldBounds();
            _riderHalf = std::max(b.extents.x, 1.0f);
        }
        Gather(p);
        _treeR = SortByDepth(_trees);
        _pickupR = SortByDepth(_pickups);
        // Yaw unwrapped next to the original heading.
        float yaw = std::atan2(f.x, f.z);
        while (yaw - _yaw0 > glm::pi<float>()) yaw -= glm::two_pi<float>();
        while (yaw - _yaw0 < -glm::pi<float>()) yaw += glm::two_pi<float>();
        Sim s{p.x, p.z, yaw, _sled->currentSpeed(), _sled->turnLeft()};
        Sim flipped = s;
        flipped.left = !flipped.left;
        const float flip = Best(flipped, 0, 1) - 0.15f;
        // Keeping is worth at least the plan that never flips (Best with no flips left is that
        // plan's value, the same sums in the same order): a flip that does not beat it beats
        // no plan, and most frames need no more than this one path.
        if (!(flip > Best(s, 0, 0) + 0.5f)) return false;
        const Enough settled{nullptr, 0, flip};
        const float keep = Best(s, 0, 2, &settled);
        return flip > keep + 0.5f;
    }

    engine::Runtime& _runtime;
    game::Sled* _sled = nullptr;
    game::ObjectPlacer* _placer = nullptr;
    engine::SceneObject *_gameOverPanel = nullptr, *_finalScore = nullptr, *_playAgain = nullptr;
    engine::SceneObject *_continueButton = nullptr, *_skipButton = nullptr;
    bool _looked = false;
    bool _pressed = false;
    engine::Vector2 _pressPoint{0, 0};
    double _lastTap = -1e9;
    double _startTapAt = -1;
    double _lifeStart = -1;
    double _deadSince = -1;
    double _offerSince = -1;
    double _menuSince = -1;
    double _rideSeconds = 0;
    int _turns = 0, _lives = 0, _runsDone = 0, _continues = 0, _livesBefore = 0,
        _ratingDeclined = 0;
    std::vector<int> _scores, _livesPerRun;
    std::vector<Disc> _trees, _ice, _pickups;
    float _yaw0 = 0, _half = 0, _turnRate = 1, _topSpeed = 1, _camX = 0, _halfWidth = 10,
          _riderHalf = 2.6f;
    float _treeR = 0, _pickupR = 0;  // the largest radius of each list
};

}  // namespace

void SetSledAutoplayLimits(double rideSecondsPerLife, int runsPerLaunch) {
    g_rideLimit = rideSecondsPerLife;
    g_runsPerLaunch = runsPerLaunch;
}

}  // namespace app

SNOWBOUND_BACKEND(SledBot, engine::BackendOrder::Bots,
                  [](engine::Runtime& runtime) -> std::unique_ptr<engine::Subsystem> {
                      if (!runtime.Options().autoplay) return nullptr;
                      return std::make_unique<app::SledBot>(runtime);
                  });
