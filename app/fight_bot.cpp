// The --autoplay bot: plays the snowball fight the way a player would, only by clicking the
// screen. It reads the fight's state to choose a target, leads it by the ball's flight time,
// leaves bomb elves alone and never clicks faster than Santa's cooldown allows.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "core/camera_extension.h"
#include "engine/camera.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "fight/scoring/count_down_timer.h"
#include "fight/targets/elf.h"
#include "fight/targets/player_target_base.h"
#include "fight/targets/reindeer.h"
#include "fight/targets/shield_elf.h"
#include "fight/targets/snowman.h"
#include "fight/throwing/input_base.h"
#include "fight/throwing/player.h"
#include "fight/throwing/snow_ball.h"

namespace app {
namespace {

enum class Kind { None, Elf, ShieldElf, Reindeer, Snowman };

// The target the bot goes for, and where it clicks.
struct Choice {
    Kind kind = Kind::None;
    float score = -1e9f;
    engine::Vector2 screen{0, 0};
};

class FightBot final : public engine::Subsystem {
public:
    explicit FightBot(engine::Runtime& runtime)
        : _runtime(runtime), _rng(static_cast<std::uint32_t>(runtime.Options().seed * 2654435761ull + 12345u)) {
        _snowmen.reserve(32);
    }

    const char* SubsystemName() const override { return "Autoplay"; }

    void SceneUnloaded() override {
        _countStart = -1;
        _lastThrow = -1e9;
        _nextSnowman = 0;
        _reindeerThrows = 0;
    }

    void ReadInput(engine::InputState& input) override {
        // A click is a press in one frame and a release in the next, as a mouse gives it.
        if (_pressed) {
            input.MouseUp(0, _pressPoint);
            _pressed = false;
            return;
        }
        game::Player* player = game::Player::instance();
        if (!player || !player->Object().ActiveInHierarchy()) return;
        // How often the bot's combos earned the power-up.
        if (player->powerUpActivated() && !_onFire) ++_powerUps;
        _onFire = player->powerUpActivated();
        game::CountDownTimer* clock = player->countDownTimer();
        if (!clock || !clock->CountDownStarted() || clock->GameOver()) return;
        if (engine::Time::TimeScale() <= 0) return;

        const double now = engine::Time::GameTime();
        if (_countStart < 0) _countStart = now;
        if (!player->canFire() || now - _lastThrow < player->coolDownBeforeFiring()) return;
        if (now < _nextDecision) return;

        auto* aim = player->GetComponent<game::InputBase>();
        engine::Camera* camera = aim ? aim->mainCamera() : engine::Camera::Main();
        engine::Transform* hand = player->snowBallStartNode();
        if (!camera || !hand) return;

        const float timeLeft = clock->StartTimeLeft() - static_cast<float>(now - _countStart);
        Choice best = ChooseTarget(*camera, *aim, hand->Position(), timeLeft);
        // Now and then, with nothing better in view, a snowman.
        if (best.kind == Kind::None && now >= _nextSnowman) {
            best = ChooseSnowman(*camera, *aim);
            if (best.kind != Kind::None) _nextSnowman = now + Uniform(6.0f, 12.0f);
        }
        if (best.kind == Kind::None) return;

        input.MouseMove(best.screen);
        input.MouseDown(0, best.screen);
        _pressed = true;
        _pressPoint = best.screen;
        _lastThrow = now;
        ++_throws;
        ++_byKind[static_cast<int>(best.kind)];
        if (best.kind == Kind::Reindeer) ++_reindeerThrows;
        // A player needs a moment to pick the next target.
        _nextDecision = now + Uniform(0.02f, 0.12f);
    }

    void Dump(nlohmann::json& root) override {
        root["autoplay"] = {{"throws", _throws},
                            {"elf", _byKind[static_cast<int>(Kind::Elf)]},
                            {"shieldElf", _byKind[static_cast<int>(Kind::ShieldElf)]},
                            {"reindeer", _byKind[static_cast<int>(Kind::Reindeer)]},
                            {"snowman", _byKind[static_cast<int>(Kind::Snowman)]},
                            {"powerUps", _powerUps}};
    }

private:
    float Uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(_rng); }

    bool OnScreen(const engine::Vector3& s) const {
        const float w = static_cast<float>(_runtime.ScreenWidth());
        const float h = static_cast<float>(_runtime.ScreenHeight());
        // Keep clear of the edges and of the clock and score along the top.
        return s.z > 0 && s.x > 0.04f * w && s.x < 0.96f * w && s.y > 0.04f * h && s.y < 0.8f * h;
    }

    // Where the aim ray through a screen point lands, as the game's aim input will cast it.
    bool AimHit(const engine::Camera& camera, const game::InputBase& aim, engine::Vector2 screen,
                engine::RaycastHit& hit) const {
        engine::Ray ray = camera.ScreenPointToRay(engine::Vector3(screen.x, screen.y, 0));
        return engine::Physics::Raycast(ray, hit, aim.maxRaycastDistance(), aim.snowBallTargetLocationLayerMask());
    }

    static const game::PlayerTargetBase* TargetOf(const engine::RaycastHit& hit) {
        if (!hit.object) return nullptr;
        return hit.object->GetComponentInParent<game::PlayerTargetBase>();
    }

    // Where to aim so the ball meets a target walking at `vel`. The ball covers the straight line
    // to the aimed ground point at `dampner` units a second, arriving in a flat arc: aimed at the
    // target's feet it would touch the ground just before reaching them. So aim a little past the
    // target, far enough that the ball crosses the target's path at about `height`, and at the
    // moment the target gets there. Returns the ground point and the time until the ball meets it.
    static bool Lead(const engine::Vector3& hand, const engine::Vector3& pos, const engine::Vector3& vel,
                     float dampner, float height, engine::Vector3& aimPoint, float& meet) {
        const float g = glm::length(engine::Physics::Gravity());
        for (float extra = 0; extra <= 8.0f; extra += 0.2f) {
            float tau = engine::math::Distance(pos, hand) / dampner;
            engine::Vector3 aim = pos;
            float y = 0;
            for (int i = 0; i < 6; ++i) {
                engine::Vector3 feet = pos + vel * tau;
                engine::Vector3 across(feet.x - hand.x, 0, feet.z - hand.z);
                float reach = glm::length(across);
                if (reach < 0.5f) return false;
                aim = feet + across * (extra / reach);
                aim.y = 0;
                float flight = engine::math::Distance(aim, hand) / dampner;
                tau = flight * reach / (reach + extra);
                float vy = (aim.y - hand.y) / flight + flight * g * 0.5f;
                y = hand.y + vy * tau - 0.5f * g * tau * tau;
            }
            if (y >= height) {
                aimPoint = aim;
                meet = tau;
                return true;
            }
        }
        return false;
    }

    Choice ChooseTarget(const engine::Camera& camera, const game::InputBase& aim, const engine::Vector3& hand,
                        float timeLeft) {
        Choice best;
        float timeDampner = 30;  // the ball in the hand says what it really is
        if (game::Player* p = game::Player::instance())
            if (game::SnowBall* armed = p->armedSnowBall()) timeDampner = armed->timeDampner();
        for (game::PlayerTargetBase* t : game::PlayerTargetContainer::List()) {
            if (!t || t->IsProcessedRecycled() || !t->Object().ActiveInHierarchy()) continue;
            if (t->CompareTag("BombElf")) continue;
            Kind kind = Kind::None;
            float priority = 0;
            if (engine::Cast<game::ShieldElf>(t)) {
                kind = Kind::ShieldElf;
                priority = 2.0f;
            } else if (auto* elf = engine::Cast<game::Elf>(t)) {
                if (!elf->CarriedPresent()) continue;
                kind = Kind::Elf;
                priority = 3.0f;
            } else if (engine::Cast<game::Reindeer>(t)) {
                // A reindeer buys time: worth it only when the clock is nearly out, once a game.
                if (timeLeft > 6 || _reindeerThrows > 0) continue;
                kind = Kind::Reindeer;
                priority = 4.0f;
            } else {
                continue;
            }
            if (!game::CameraExtension::IsVisible(camera, t->RendererList())) continue;

            const engine::Vector3 pos = t->GetTransform().Position();
            const engine::Vector3 vel = t->MovementVelocity();
            engine::Vector3 target;
            float flight = 0;
            if (!Lead(hand, pos, vel, timeDampner, kind == Kind::Reindeer ? 1.1f : 0.9f, target, flight)) continue;
            engine::Vector3 s = camera.WorldToScreenPoint(target);
            if (!OnScreen(s) || !OnScreen(camera.WorldToScreenPoint(pos))) continue;
            engine::Vector2 screen(s.x, s.y);
            engine::RaycastHit hit;
            if (!AimHit(camera, aim, screen, hit)) continue;
            // The ray must reach the ground where the target is going: anything in front of that
            // point (a bomb elf, another target, scenery) would take the ball instead.
            if (TargetOf(hit) || engine::math::Distance(hit.point, target) > 1.0f) continue;
            const float distance = engine::math::Distance(pos, hand);
            // Nearer targets are surer hits; targets heading for the middle stay in view longer.
            float score = priority - 0.08f * distance;
            if (engine::math::Dot(vel, engine::Vector3(-pos.x, 0, 0)) > 0) score += 0.5f;
            if (score > best.score) {
                best.kind = kind;
                best.score = score;
                best.screen = screen;
            }
        }
        return best;
    }

    Choice ChooseSnowman(const engine::Camera& camera, const game::InputBase& aim) {
        Choice best;
        _snowmen.clear();
        engine::Objects::FindObjectsOfType<game::Snowman>(_snowmen);
        for (game::Snowman* s : _snowmen) {
            if (!s->IsActiveAndEnabled()) continue;
            engine::Vector3 p = s->GetTransform().Position() + engine::Vector3(0, 0.3f, 0);
            engine::Vector3 sp = camera.WorldToScreenPoint(p);
            if (!OnScreen(sp)) continue;
            engine::Vector2 screen(sp.x, sp.y);
            engine::RaycastHit hit;
            if (!AimHit(camera, aim, screen, hit) || !hit.object) continue;
            if (hit.object->GetComponentInParent<game::Snowman>() != s) continue;
            float score = -static_cast<float>(s->Lives());
            if (score > best.score) {
                best.kind = Kind::Snowman;
                best.score = score;
                best.screen = screen;
            }
        }
        return best;
    }

    engine::Runtime& _runtime;
    std::minstd_rand _rng;
    std::vector<game::Snowman*> _snowmen;
    bool _pressed = false;
    engine::Vector2 _pressPoint{0, 0};
    double _countStart = -1;
    double _lastThrow = -1e9;
    double _nextDecision = 0;
    double _nextSnowman = 0;
    int _throws = 0;
    int _powerUps = 0;
    bool _onFire = false;
    int _reindeerThrows = 0;
    int _byKind[5] = {0, 0, 0, 0, 0};
};

}  // namespace
}  // namespace app

SNOWBOUND_BACKEND(FightBot, engine::BackendOrder::Bots,
                  [](engine::Runtime& runtime) -> std::unique_ptr<engine::Subsystem> {
                      if (!runtime.Options().autoplay) return nullptr;
                      return std::make_unique<app::FightBot>(runtime);
                  });
