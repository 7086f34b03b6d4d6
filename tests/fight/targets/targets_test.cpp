// Targets in a real fight world: the registry, walking and retiring, hits and their reports,
// ragdolls, spawners, shields, snowmen and scene reloads (real pool, snowballs, combo, Bullet).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/particle_effect.h"
#include "core/ui_score_total.h"
#include "engine/animation.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/time.h"
#include "fight/scoring/player_combo_score.h"
#include "fight/targets/elf.h"
#include "fight/targets/present.h"
#include "fight/targets/ragdoll.h"
#include "fight/targets/reindeer.h"
#include "fight/targets/shield_elf.h"
#include "fight/targets/snowman.h"
#include "fight/targets/spawner.h"
#include "fight/throwing/player.h"
#include "fight/throwing/slow_motion.h"
#include "fight/throwing/snow_ball.h"
#include "fight_fixture.h"

using namespace game;
using engine::Vector3;
using targets_tests::FightWorld;

namespace {

// Worlds built without this value run at the fixture's default frame of 1/60 s. Tests that count
// movement per physics step pass it, so Step(n) means n physics steps.
constexpr float kStep = 0.02f;  // one physics step per frame

// Reads a component's field through the engine's type information, so tests can check state that
// has no accessor. An unknown name records a non-fatal failure and yields an empty Json. The
// const_cast is there because address() takes a mutable component; the field is only dumped.
engine::Json FieldOf(const engine::Component& c, const char* name) {
    const engine::FieldInfo* f = c.Type().FindField(name);
    EXPECT_NE(f, nullptr) << name;
    return f ? f->dump(f->address(const_cast<engine::Component&>(c))) : engine::Json();
}

// Expects an array of at least three numbers in x, y, z order, the form in which FieldOf dumps a
// vector field.
Vector3 Vec(const engine::Json& j) { return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()}; }

// Compares the straight-line distance, not each axis, and a distance equal to eps still passes. A
// NaN component makes the comparison false, so it fails the check.
bool Near(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
    return engine::math::Distance(a, b) <= eps;
}

// The count must be exactly 1: zero means the object was never returned to its template's pool,
// and two would let the pool hand the same object out twice. A parked object must also be
// inactive.
bool IsParked(const RecycleObject& o) {
    const auto& parked = ObjectPool::Parked(o.GetPrefabInstance());
    return std::count(parked.begin(), parked.end(), &o) == 1 && !o.Object().ActiveSelf();
}

// Works with base types as well: Live<Ragdoll>() also finds the ElfRagdoll components.
template <class T>
std::vector<T*> Live() {
    std::vector<T*> out;
    engine::Objects::FindObjectsOfType(out);
    return out;
}

// The animator's "Speed" parameter is separate from the walking speed and can differ from it; a
// shield elf without its shield walks at 1.2 but animates at 1.44.
float AnimSpeed(const PlayerTargetBase& t) { return t.GetComponent<engine::Animator>()->GetFloat("Speed"); }

// A ball of Santa's for direct calls of the hit reactions.
SnowBall& HeldBall(FightWorld& w) {
    // Taken from the pool like a thrown ball, but never launched: the tests pass it straight to
    // HitBySnowBall or InstantDeath, so no flight or contact is involved.
    SnowBall* b = ObjectPool::Create(&w.Template<SnowBall>("fight/snowball"));
    // With Santa as the thrower, the outcome of a hit can be read from w.Combo() and w.Total().
    b->SetThrownBy(&w.Santa());
    b->GetTransform().SetPosition({0, 50, 50});  // out of everyone's way
    // Without gravity the ball does not fall back towards the targets while a test steps frames.
    b->rigidBody()->SetUseGravity(false);
    return *b;
}

}  // namespace

// Follows one elf through a whole cycle of registering, retiring and being reused, with a reindeer
// beside it to show that the order of the others is kept.
TEST(Registry, RegistersEachLifeOnceInOrderUntilItRetires) {
    FightWorld w;
    PlayerTargetContainer::ClearElfList();
    PlayerTargetContainer::ClearElfList();  // harmless on an empty registry
    auto& a = w.Spawn<Elf>("fight/elf", {-2, 0.5f, 0}, 90, 0);
    auto& b = w.Spawn<Reindeer>("fight/reindeer", {2, 0.5f, 0}, 90, 0);
    // Bound by reference, so the later checks see what Add, Recycle and Remove do to the registry
    // without fetching it again.
    auto& list = PlayerTargetContainer::List();
    ASSERT_EQ(list, (std::vector<PlayerTargetBase*>{&a, &b}));
    PlayerTargetContainer::Add(&a);
    EXPECT_EQ(list.size(), 2u) << "a second Add changes nothing";

    a.Recycle();
    a.Recycle();  // once per life
    EXPECT_EQ(list, (std::vector<PlayerTargetBase*>{&b}));
    EXPECT_TRUE(IsParked(a));
    PlayerTargetContainer::Remove(&a);  // not there: harmless
    EXPECT_EQ(list.size(), 1u);

    // Reuse: the very same object, registered again at the end, inside the pool's Create.
    Elf* again = ObjectPool::Create(&w.Template<Elf>("fight/elf"));
    // The pool must hand back the parked elf instead of copying the template again. That also
    // keeps the reference `a` valid for the checks below.
    EXPECT_EQ(again, &a);
    EXPECT_EQ(list, (std::vector<PlayerTargetBase*>{&b, &a}));
    // The flag that makes a second Recycle do nothing has to be cleared on reuse, or the elf could
    // not retire in its next life.
    EXPECT_FALSE(a.IsProcessedRecycled());
}

// The limit is a length of 1. Shorter vectors are stored as given and not stretched up to it.
TEST(Impact, VelocityIsClampedToTheLimitKeepingItsDirection) {
    FightWorld w;
    auto& elf = w.Spawn<Elf>("fight/elf", {0, 0.5f, 0}, 0, 0);
    // For example, (0, -4, 3) has length 5, so it is stored divided by 5 as (0, -0.8, 0.6). The
    // zero vector has no direction and must come out as zero, not as the result of a division by
    // its length.
    struct Case {
        Vector3 in, stored;
    } cases[] = {
        {{3, 0, 0}, {1, 0, 0}},
        {{0.5f, 0, 0}, {0.5f, 0, 0}},
        {{0, 0.6f, 0.8f}, {0, 0.6f, 0.8f}},  // exactly the limit: unchanged
        {{0, -4, 3}, {0, -0.8f, 0.6f}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        elf.SetImpactVelocity(c.in);
        EXPECT_TRUE(Near(Vec(FieldOf(elf, "_snowImpactVelocity")), c.stored))
            << c.in.x << "," << c.in.y << "," << c.in.z;
    }
}

// The whole path of a throw: real flight, Bullet contact, the elf's reaction and its report.
TEST(Hit, ThrownSnowballBurstsTheElfDropsAPosedPushedRagdollAndScores) {
    FightWorld w("", kStep);
    // Speed 0 keeps the elf at the point the ball is aimed at.
    auto& elf = w.Spawn<Elf>("fight/elf", {0, 0.5f, 0}, 90, 0);
    // Spawn gives an elf nothing to carry, so the present is created explicitly here to check
    // later that it is parked together with the elf.
    elf.CreateRandomCarryObject();
    Present* present = elf.CarriedPresent();
    ASSERT_NE(present, nullptr);

    Vector3 from{0, 2, -8};
    SnowBall& ball = w.Throw(from, elf.GetTransform().Position());
    // Read before the next frame, while this is still the launch velocity; gravity and the contact
    // change it afterwards.
    Vector3 flight = ball.rigidBody()->Velocity();
    // An assertion and not an expectation, because everything below describes the result of the
    // hit. The wait ends after two seconds if the ball misses.
    ASSERT_TRUE(w.H().StepUntil([&] { return !elf.Object().ActiveSelf(); }, 2.0));

    EXPECT_TRUE(elf.IsProcessedRecycled());
    EXPECT_TRUE(IsParked(elf));
    EXPECT_TRUE(IsParked(*present)) << "the carried present is parked with its elf";
    EXPECT_TRUE(PlayerTargetContainer::List().empty());
    EXPECT_FALSE(ball.Object().ActiveSelf()) << "the ball bursts and parks too";

    // Impact: relative velocity clamped to length 1, along the ball's flight.
    Vector3 impact = Vec(FieldOf(elf, "_snowImpactVelocity"));
    EXPECT_NEAR(engine::math::Magnitude(impact), 1, 1e-4);
    // Both vectors have length 1, so 0.95 allows about 18 degrees between them. Gravity bends the
    // path after launch, so an exact match with the launch direction cannot be expected.
    EXPECT_GT(engine::math::Dot(impact, engine::math::Normalize(flight)), 0.95f);

    // One ragdoll, in the elf's pose, every body pushed by the same impulse.
    auto ragdolls = Live<ElfRagdoll>();
    ASSERT_EQ(ragdolls.size(), 1u);
    Ragdoll& r = *ragdolls[0];
    // The elf is parked, not destroyed, so its bones can still be compared with those of the
    // ragdoll that replaced it.
    for (const char* bone : {"Body", "Head"}) {
        const engine::Transform& src = *elf.GetTransform().Find(bone);
        const engine::Transform& dst = *r.GetTransform().Find(bone);
        EXPECT_TRUE(Near(dst.Position(), src.Position(), 0.02f)) << bone;
        EXPECT_LT(engine::math::Angle(dst.Rotation(), src.Rotation()), 1.0f) << bone;
    }
    // The ragdoll's push is the stored impact plus a lift of 0.75 upwards. Every body gets the
    // same impulse, so velocity times mass is compared: a lighter body moves faster for the same
    // product.
    Vector3 impulse = impact + Vector3(0, 0.75f, 0);
    ASSERT_EQ(r.rigidbodyList().size(), 2u);
    for (engine::RigidBody* body : r.rigidbodyList())
        EXPECT_TRUE(Near(body->Velocity() * body->Mass(), impulse, 0.05f)) << body->Object().Name();

    // The burst at the elf, and the report: a good hit worth 3 counted in the combo.
    bool burst = false;
    // One effect at the elf's position is enough; other effects of this type elsewhere would not
    // fail the check.
    for (ElfDestroyParticleEffect* e : Live<ElfDestroyParticleEffect>())
        burst |= Near(e->GetTransform().Position(), elf.GetTransform().Position());
    EXPECT_TRUE(burst);
    EXPECT_EQ(w.Combo().GetComboType(), PlayerComboScore::ComboType::Plus);
    EXPECT_EQ(w.Combo().NumCombo(), 1);
    EXPECT_EQ(w.Total().score(), 3);
}

// What each kind reports, for a throw and for the fireball's instant death.
TEST(Hit, EachKindReportsToTheThrowersCombo) {
    using CT = PlayerComboScore::ComboType;
    // `instant` selects InstantDeath instead of HitBySnowBall. `count` is the combo count
    // afterwards, `total` the score and `ragdolls` the number of ragdolls left in the scene.
    struct Case {
        const char* templ;
        bool instant;
        CT kind;
        int count, total;
        size_t ragdolls;
    } cases[] = {
        {"fight/elf", false, CT::Plus, 1, 3, 1},
        {"fight/elf", true, CT::None, 0, 0, 1},  // no combo step: worth the last counted value (none)
        {"fight/bomb_elf", false, CT::Minus, 1, 0, 1},
        {"fight/bomb_elf", true, CT::Minus, 1, 0, 1},  // a bomb always counts
        {"fight/reindeer", false, CT::Plus, 1, 0, 0},
        {"fight/reindeer", true, CT::Plus, 1, 0, 0},  // a reindeer always counts
        {"fight/bare_elf", false, CT::Plus, 1, 1, 0},  // no ragdoll template: still scores
    };
    for (const Case& c : cases) {
        // Each case needs a new world, since combo, score and ragdolls would otherwise add up
        // across the rows.
        FightWorld w;
        // Spawning through the base type lets one loop handle elves and reindeer alike; the
        // template decides the real class.
        auto& target = w.Spawn<PlayerTargetBase>(c.templ, {0, 0.5f, 0}, 90, 0);
        // The cast gives null for a reindeer, which carries nothing and skips this step.
        if (auto* elf = engine::Cast<Elf>(&target)) elf->CreateRandomCarryObject();
        SnowBall& ball = HeldBall(w);
        // A copy, taken while the target is still in the fight, so the hit point does not depend
        // on what the reaction does to the target.
        Vector3 at = target.GetTransform().Position();
        if (c.instant) target.InstantDeath(&ball, at);
        else target.HitBySnowBall(&ball, at);
        std::string what = std::string(c.templ) + (c.instant ? " instant" : " hit");
        EXPECT_TRUE(IsParked(target)) << what;
        EXPECT_EQ(w.Combo().GetComboType(), c.kind) << what;
        EXPECT_EQ(w.Combo().NumCombo(), c.count) << what;
        EXPECT_EQ(w.Total().score(), c.total) << what;
        EXPECT_EQ(Live<Ragdoll>().size(), c.ragdolls) << what;
    }
}

TEST(Carry, OneCandidateSitsAtTheNodeAndParkedPresentsMoveToTheNextElf) {
    FightWorld w;
    // Empties the captured log so that the error looked for at the end of the test must have been
    // logged during it.
    engine::Log::ClearCaptured();
    auto& a = w.Spawn<Elf>("fight/elf", {-3, 0.5f, 0}, 90, 0);
    a.CreateRandomCarryObject();
    Present* p = a.CarriedPresent();
    ASSERT_NE(engine::Cast<Present1>(p), nullptr);
    const engine::Transform& node = *a.GetTransform().Find("Body/Hands");
    EXPECT_EQ(p->GetTransform().Parent(), &node);
    EXPECT_TRUE(Near(p->GetTransform().LocalPosition(), {0, 0, 0}));
    EXPECT_LT(engine::math::Angle(p->GetTransform().Rotation(), node.Rotation()), 0.01f);
    // The world scale is compared because the present now hangs under the node, whose own scale
    // would otherwise multiply into its size.
    EXPECT_TRUE(Near(p->GetTransform().LossyScale(), {0.5f, 0.5f, 0.5f})) << "the template's size, not the node's";

    // Retiring the first elf parks its present, which makes `p` available to the next elf that
    // draws the same template.
    a.Recycle();
    auto& b = w.Spawn<Elf>("fight/elf_two_presents", {3, 0.5f, 0}, 90, 0);
    int tries = 0;
    // This elf has two candidates, so draws are repeated until `p` comes up, at most 50 times.
    // After a different present, the elf is retired and created again to empty its hands. It is
    // the only parked elf of its template, so the pool returns the same object and `b` stays
    // valid.
    while (b.CarriedPresent() != p && tries++ < 50) {
        Present* other = b.CarriedPresent();
        if (other) {
            b.Recycle();
            ObjectPool::Create(&w.Template<Elf>("fight/elf_two_presents"));
        }
        b.CreateRandomCarryObject();
    }
    ASSERT_EQ(b.CarriedPresent(), p) << "the parked present is handed to the next elf";
    EXPECT_EQ(p->GetTransform().Parent(), b.GetTransform().Find("Body/Hands"));
    EXPECT_TRUE(p->Object().ActiveInHierarchy());

    // An elf without any present candidates logs an error and goes on with empty hands.
    auto& bare = w.Spawn<Elf>("fight/bare_elf", {0, 0.5f, 0}, 90, 0);
    bare.CreateRandomCarryObject();
    EXPECT_EQ(bare.CarriedPresent(), nullptr);
    EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, "No presentPrefab selected randomly"));
}

TEST(Walking, SpeedSetsTheForwardVelocityAndTheRunAnimation) {
    // The expected velocity is the forward direction times speed times the scale along z. Yaw 90
    // faces +x, so speed 2 with scale 2 gives (4, 0, 0), and yaw 270 faces -x.
    struct Case {
        float yaw, scaleZ, speed;
        Vector3 velocity;
    } cases[] = {
        {90, 1, 2, {2, 0, 0}},
        {90, 2, 2, {4, 0, 0}},  // scale along its forward axis doubles it
        {0, 1, 0.5f, {0, 0, 0.5f}},
        {270, 1, 1, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        FightWorld w("", kStep);
        auto& elf = w.Spawn<Elf>("fight/elf", {0, 0.5f, 0}, c.yaw, 1);
        elf.GetTransform().SetLocalScale({1, 1, c.scaleZ});
        elf.SetSpeed(c.speed);
        EXPECT_TRUE(Near(elf.MovementVelocity(), c.velocity)) << c.yaw << " " << c.scaleZ;
        // The animator gets the plain speed without the scale: in the second case the elf moves at
        // 4 while the animation runs at 2.
        EXPECT_FLOAT_EQ(AnimSpeed(elf), c.speed) << "modifier 1";
        // After five frames of physics the body must still have the walking velocity, so neither
        // gravity nor the ground may change it.
        w.H().Step(5);
        EXPECT_TRUE(Near(elf.GetComponent<engine::RigidBody>()->Velocity(), c.velocity, 1e-3f));
    }
}

// Two elves walking into each other and over the ground: no hit, and each keeps its velocity.
TEST(Walking, ContactsWithOtherThingsAreNoHits) {
    FightWorld w("", kStep);
    // The elves start 3 apart and close in at 4 units per second, so their centres meet after
    // about 0.75 s, or 38 frames. The 60 frames below cover the meeting and the time after it.
    auto& a = w.Spawn<Elf>("fight/elf", {-1.5f, 0.5f, 0}, 90, 2);
    auto& b = w.Spawn<Elf>("fight/elf", {1.5f, 0.5f, 0}, 270, 2);
    for (int i = 0; i < 60; ++i) {
        w.H().Step();
        // Checked in every frame, since a bump that slowed the elf for only a moment would not
        // show at the end.
        ASSERT_TRUE(Near(a.GetComponent<engine::RigidBody>()->Velocity(), {2, 0, 0}, 1e-3f)) << i;
    }
    EXPECT_FALSE(a.IsProcessedRecycled());
    EXPECT_FALSE(b.IsProcessedRecycled());
    EXPECT_EQ(PlayerTargetContainer::List().size(), 2u);
}

TEST(Walking, RetiresSilentlyOnlyOnceOutOfViewAfterTheMiddle) {
    // The trigger is a thin wall at x = 0 that marks the targets passing through it. It is 40 deep
    // along z, so a walker's distance from the camera does not matter.
    FightWorld w(R"(, {"name": "Middle", "layer": "Trigger", "transform": {"position": [0, 1, 0]},
                       "components": [{"type": "BoxCollider", "_isTrigger": true, "_size": [0.5, 4, 40]},
                                      {"type": "CrossedMiddleScene"}]})",
                 kStep);
    // At 10 units per second it reaches the middle after 2.5 s, about 125 frames, and passes the
    // edge of the view near x = 12 after about 185. The limit of 300 frames leaves room for both.
    auto& across = w.Spawn<Elf>("fight/elf", {-25, 0.5f, 0}, 90, 10);   // walks in, across, out
    // Starts in view and walks out on the left. Leaving the view is not enough to retire, because
    // this elf never passed the middle.
    auto& back = w.Spawn<Elf>("fight/elf", {-5, 0.5f, 3}, 270, 10);    // leaves without crossing
    auto& never = w.Spawn<Elf>("fight/elf", {25, 0.5f, 0}, 90, 10);     // never seen
    across.CreateRandomCarryObject();
    bool seen = false, crossed = false;
    for (int i = 0; i < 300 && !across.IsProcessedRecycled(); ++i) {
        w.H().Step();
        seen |= across.GetComponent<engine::MeshRenderer>()->IsVisible();
        if (!crossed && across.CrossedMiddleScene) {
            crossed = true;
            // The flag is set on touching the trigger, not at its centre, and the elf covers 0.2
            // per frame, so the position is only roughly 0.
            EXPECT_NEAR(across.GetTransform().Position().x, 0, 0.6f);
        }
        if (!crossed) {
            // The elf starts out of view on the far side; retiring there would remove it before it
            // ever walked in.
            ASSERT_FALSE(across.IsProcessedRecycled());
        }
    }
    EXPECT_TRUE(seen && crossed);
    EXPECT_TRUE(IsParked(across));
    // The parked elf keeps its last position. The bound of 10 lies a little inside the view's edge
    // near 12.
    EXPECT_GT(across.GetTransform().Position().x, 10.0f) << "retired on leaving the view";
    EXPECT_FALSE(back.IsProcessedRecycled());
    EXPECT_FALSE(never.IsProcessedRecycled());
    EXPECT_EQ(PlayerTargetContainer::List(), (std::vector<PlayerTargetBase*>{&back, &never}));
    // Silently: no score, no combo, no ragdoll, no burst.
    EXPECT_EQ(w.Total().score(), 0);
    EXPECT_EQ(w.Combo().GetComboType(), PlayerComboScore::ComboType::None);
    EXPECT_TRUE(Live<Ragdoll>().empty());
    EXPECT_TRUE(Live<ParticleEffect>().empty());
}

TEST(Ragdoll, FallsForFourSecondsThenFreezesSinksAndRetiresOnceUnseen) {
    FightWorld w("", kStep);
    // Drawn through the base type, although the template's component is an ElfRagdoll.
    Ragdoll* r = ObjectPool::Create(&w.Template<Ragdoll>("fight/elf_ragdoll"));
    r->GetTransform().SetPosition({0, 3, 0});
    w.H().Step();
    engine::RigidBody& body = *r->rigidbodyList()[0];
    double start = engine::Time::GameTime();
    w.H().StepUntil([&] { return r->IsSinking(); }, 6);
    // The tolerance of 0.05 s is two and a half frames, enough for the start of sinking to fall on
    // a frame boundary.
    EXPECT_NEAR(engine::Time::GameTime() - start, 4.0, 0.05);
    EXPECT_LT(body.Position().y, 1.0f) << "it fell onto the ground first";
    // Kinematic bodies ignore gravity and contacts, so the ragdoll can be moved down through the
    // ground it was lying on.
    for (engine::RigidBody* b : r->rigidbodyList()) EXPECT_TRUE(b->IsKinematic());

    // One frame passes before the starting height is read, so the measurement covers only steps in
    // which the ragdoll is already sinking.
    w.H().Step();
    float y0 = body.Position().y;
    Vector3 xz0 = body.Position();
    w.H().Step(3);
    // Three frames are three physics steps here, so the drop is 3 * 0.1 = 0.3.
    EXPECT_NEAR(body.Position().y, y0 - 0.3f, 1e-3) << "0.1 per physics step";
    EXPECT_NEAR(body.Position().x, xz0.x, 1e-4);

    ASSERT_TRUE(w.H().StepUntil([&] { return !r->Object().ActiveSelf(); }, 5)) << "sinks out of view";
    // Repeats the message after the ragdoll has parked. It must have no effect, as IsParked
    // accepts exactly one entry in the pool.
    r->Object().SendMessage("OnBecameInvisible");
    EXPECT_TRUE(IsParked(*r)) << "parked once";
    // Parking undoes the freeze and clears the motion, so the next life falls from rest like the
    // first.
    for (engine::RigidBody* b : r->rigidbodyList()) {
        EXPECT_FALSE(b->IsKinematic());
        EXPECT_TRUE(Near(b->Velocity(), {0, 0, 0}));
    }

    // Reuse: dynamic, not sinking, the full delay again.
    Ragdoll* again = ObjectPool::Create(&w.Template<Ragdoll>("fight/elf_ragdoll"));
    ASSERT_EQ(again, r);
    r->GetTransform().SetPosition({0, 3, 0});
    start = engine::Time::GameTime();
    EXPECT_FALSE(r->IsSinking());
    w.H().StepUntil([&] { return r->IsSinking(); }, 6);
    EXPECT_NEAR(engine::Time::GameTime() - start, 4.0, 0.05);
}

namespace {

// Builds scene objects with the leading comma SceneJson expects. The start point is turned by 90
// degrees, so elves head along +x. The default wait of 1000 s keeps the spawner's own timer out of
// the way, and tests send "Spawn" themselves.
std::string ElfSpawnerJson(const std::string& entries, const std::string& start, const std::string& end,
                           float t0 = 1000, float t1 = 1000) {
    return R"(, {"name": "Start", "transform": {"position": )" + start + R"(, "rotation": [0, 90, 0]}},
      {"name": "End", "transform": {"position": )" + end + R"(}},
      {"name": "Spawner", "components": [{"type": "ElfSpawner", "_spawnPointStart": {"ref": "Start"},
        "_spawnPointEnd": {"ref": "End"}, "_startRandSpawnTime": )" + std::to_string(t0) +
           R"(, "_endRandSpawnTime": )" + std::to_string(t1) + R"(, "_elfListPrefab": [)" + entries + "]}]}";
}

// Writes one list entry without a separator; a caller with several entries joins them with commas.
std::string Entry(const char* templ, float rate, float minSpeed = 0.5f, float maxSpeed = 1) {
    return std::string(R"({"_spawnRate": )") + std::to_string(rate) + R"(, "_elfPrefab": {"template": ")" + templ +
           R"("}, "_minRandomSpeed": )" + std::to_string(minSpeed) + R"(, "_maxRandomSpeed": )" +
           std::to_string(maxSpeed) + "}";
}

}  // namespace

TEST(Spawner, TheEntryDrawIsAChainOfTrialsInListOrder) {
    // Each entry is tried only if those before it failed. With rates 0.2, 0.5 and 1 the first gets
    // 0.2, the second 0.8 * 0.5 = 0.4, and the third the remaining 0.8 * 0.5 * 1 = 0.4.
    struct Case {
        std::vector<float> rates;
        std::vector<double> shares;  // expected share of each entry; the rest fail
    } cases[] = {
        {{0.2f, 0.5f, 1}, {0.2, 0.4, 0.4}},
        {{1, 0.7f}, {1, 0}},  // nothing after an entry of rate 1
        {{0, 0}, {0, 0}},     // all fail (with the logged error)
    };
    const char* kinds[] = {"fight/elf", "fight/bomb_elf", "fight/shield_elf"};
    for (const Case& c : cases) {
        std::string entries;
        for (size_t i = 0; i < c.rates.size(); ++i) entries += (i ? ", " : "") + Entry(kinds[i], c.rates[i]);
        FightWorld w(ElfSpawnerJson(entries, "[0, 0.5, 0]", "[0, 0.5, 0]"));
        engine::Log::ClearCaptured();
        auto& spawner = w.H().Get("Spawner");
        // With 1500 draws, a share of 0.4 has a standard deviation of about 0.013, so the
        // tolerance of 0.04 is roughly three of them. The loop runs for about 25 s of game time,
        // well below the spawner's 1000 s wait.
        const int n = 1500;
        std::map<const RecycleObject*, int> counts;
        int failed = 0;
        for (int i = 0; i < n; ++i) {
            spawner.SendMessage("Spawn");
            // A newly copied elf registers only with a frame, so without this step it would be
            // counted as a failed draw.
            w.H().Step();
            // A copy on purpose: Recycle takes the target out of the registry, which would change
            // the list while it is being walked.
            auto list = PlayerTargetContainer::List();
            if (list.empty()) ++failed;
            for (PlayerTargetBase* t : list) {
                // Counted by template, since the pool returns the same few objects again and
                // again.
                ++counts[t->GetPrefabInstance()];
                t->Recycle();
            }
        }
        double failShare = 1.0;
        for (size_t i = 0; i < c.rates.size(); ++i) {
            // A template that was never drawn has no entry in the map; the lookup then adds one
            // with count 0.
            double share = counts[&w.Template<Elf>(kinds[i])] / double(n);
            EXPECT_NEAR(share, c.shares[i], 0.04) << "entry " << i;
            failShare -= c.shares[i];
        }
        EXPECT_NEAR(failed / double(n), failShare, 0.04);
        // The error is expected only in the case where both rates are 0, because the other two
        // lists contain an entry of rate 1 that ends the chain.
        EXPECT_EQ(engine::Log::Contains(engine::LogLevel::Error, "Failed to spawn elf"), failShare > 0);
    }
}

TEST(Spawner, PlacesOnTheLineAtTheStartsHeightWithAFreshSpeedAndHeading) {
    // `lo` and `hi` are the corners of the box the position must lie in. In the first case the end
    // point is at height 7, yet both corners have 0.5, the height of the start.
    struct Case {
        const char *start, *end;
        Vector3 lo, hi;
    } cases[] = {
        {"[-5, 0.5, 3]", "[5, 7, 3]", {-5, 0.5f, 3}, {5, 0.5f, 3}},  // the end's height is ignored
        {"[2, 0.5, -1]", "[2, 0.5, -1]", {2, 0.5f, -1}, {2, 0.5f, -1}},  // one point
        {"[-4, 0.5, -4]", "[4, 0.5, 4]", {-4, 0.5f, -4}, {4, 0.5f, 4}},
    };
    for (const Case& c : cases) {
        FightWorld w(ElfSpawnerJson(Entry("fight/elf", 1, 2, 3), c.start, c.end));
        auto& spawner = w.H().Get("Spawner");
        for (int i = 0; i < 40; ++i) {
            spawner.SendMessage("Spawn");
            // A reused elf registers inside the pool's Create and is already the last in the list
            // here. The list is empty only when the elf is a new copy.
            Elf* elf = engine::Cast<Elf>(PlayerTargetContainer::List().empty() ? nullptr
                                                                               : PlayerTargetContainer::List().back());
            if (!elf) {  // a new copy registers before its first frame
                w.H().Step();
                elf = engine::Cast<Elf>(PlayerTargetContainer::List().back());
            }
            Vector3 p = elf->GetTransform().Position();
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(p[k], c.lo[k] - 1e-4f) << c.start;
                EXPECT_LE(p[k], c.hi[k] + 1e-4f) << c.start;
            }
            // On the segment: the x and z fractions agree.
            Vector3 d = c.hi - c.lo;
            // Only the diagonal case extends along both axes; the others would divide by zero.
            // Coordinates drawn independently would stay inside the box but leave the line, and
            // this catches that.
            if (d.x != 0 && d.z != 0) {
                EXPECT_NEAR((p.x - c.lo.x) / d.x, (p.z - c.lo.z) / d.z, 1e-4);
            }
            Vector3 v = elf->MovementVelocity();
            EXPECT_NEAR(v.z, 0, 1e-4) << "heading of the start point (+x)";
            EXPECT_GE(v.x, 2 - 1e-4f);
            EXPECT_LE(v.x, 3 + 1e-4f);
            EXPECT_FLOAT_EQ(elf->originalSpeed, v.x);
            // From the second round on, this checks that the slow motion set at the end of the
            // previous round was cleared on reuse.
            EXPECT_FALSE(elf->IsSlowMotion());
            ASSERT_NE(elf->CarriedPresent(), nullptr);
            // Slowed in view, then retired: the next life starts at normal speed.
            elf->SetSlowMotionWhenSantaPowerUp(true);
            elf->Recycle();
            w.H().Step();
        }
    }
}

TEST(Spawner, StopSpawningEndsItAndSlowMotionStretchesTheWait) {
    // Equal bounds of 1 make the random wait exactly one second.
    FightWorld w(ElfSpawnerJson(Entry("fight/elf", 1), "[0, 0.5, 0]", "[0, 0.5, 0]", 1, 1) +
                 R"(, {"name": "Slow", "components": [{"type": "SlowMotion"}]})");
    // The scene has no middle trigger, so walking elves never retire and the count can only grow.
    auto count = [] { return PlayerTargetContainer::List().size(); };
    // The two waits straddle the first spawn: nothing at 0.95 s, one elf at 1.05 s. Another second
    // leads to 2.05 s, just past the second spawn.
    w.H().StepSeconds(0.95);
    EXPECT_EQ(count(), 0u);
    w.H().StepSeconds(0.1);
    EXPECT_EQ(count(), 1u);
    w.H().StepSeconds(1.0);
    EXPECT_EQ(count(), 2u);

    // Slow motion when the wait is drawn: 1 s / 0.1 = 10 s of game time, even at full speed after.
    auto& spawner = w.H().Get<ElfSpawner>("Spawner");
    // Cancels the pending spawn, so the fourth elf can come only from the wait drawn by the
    // "Spawn" sent below.
    spawner.StopSpawning();
    SlowMotion::instance()->Activate();
    spawner.Object().SendMessage("Spawn");
    SlowMotion::instance()->Deactivate();
    w.H().Step();
    EXPECT_EQ(count(), 3u);
    double t0 = engine::Time::GameTime();
    w.H().StepUntil([&] { return count() == 4u; }, 15);
    EXPECT_NEAR(engine::Time::GameTime() - t0, 10.0, 0.05);

    spawner.StopSpawning();
    // At full speed the wait is one second again, so a spawner still running would add several
    // elves in this time.
    w.H().StepSeconds(5);
    EXPECT_EQ(count(), 4u) << "stopped";
}

// Takes one shield elf through two lives. The shield has five hit points, and the elf itself dies
// only from the hit after the shield is gone.
TEST(Shield, TakesDentsBreaksSpeedsUpThenDiesAndAReuseStartsWhole) {
    FightWorld w;
    auto spawnShieldElf = [&] {
        auto& e = w.Spawn<ShieldElf>("fight/shield_elf", {0, 0.5f, 0}, 90, 0.8f);
        e.CreateRandomCarryObject();
        return &e;
    };
    ShieldElf* elf = spawnShieldElf();
    ShieldPresent* shield = engine::Cast<ShieldPresent>(elf->CarriedPresent());
    ASSERT_NE(shield, nullptr);
    auto* dent = shield->GetComponent<engine::MeshRenderer>();
    auto* animator = elf->GetComponent<engine::Animator>();

    // State expected after each hit. A shield hit scores 2 and dents by 25, up to 100, so the
    // fifth leaves the dent unchanged. Breaking raises the speed from 0.8 to 0.8 * 1.5 = 1.2 and
    // the animation to 1.2 * 1.2 = 1.44. The last hit scores 7 and takes a combo step.
    struct Hit {
        int left;
        float dent;
        bool shieldShown, dead;
        float speed, animSpeed;
        int total, combo;
    } hits[] = {
        {4, 25, true, false, 0.8f, 0.8f, 2, 0},
        {3, 50, true, false, 0.8f, 0.8f, 4, 0},
        {2, 75, true, false, 0.8f, 0.8f, 6, 0},
        {1, 100, true, false, 0.8f, 0.8f, 8, 0},
        {0, 100, false, false, 1.2f, 1.44f, 10, 0},  // breaks: faster, shieldless run
        {-1, 0, false, true, 1.2f, 1.44f, 17, 1},    // the normal elf hit
    };
    SnowBall& ball = HeldBall(w);
    for (size_t i = 0; i < std::size(hits); ++i) {
        const Hit& h = hits[i];
        elf->HitBySnowBall(&ball, elf->GetTransform().Position());
        EXPECT_EQ(elf->NumShieldHitPoints(), h.left) << "hit " << i + 1;
        EXPECT_EQ(elf->IsProcessedRecycled(), h.dead) << "hit " << i + 1;
        EXPECT_EQ(w.Total().score(), h.total) << "hit " << i + 1;
        EXPECT_EQ(w.Combo().NumCombo(), h.combo) << "shield hits take no combo step";
        // The shield is parked and undented once the elf dies, so the remaining columns of the
        // last row are not compared.
        if (h.dead) break;
        EXPECT_FLOAT_EQ(shield->Damage(), h.dent) << "hit " << i + 1;
        EXPECT_FLOAT_EQ(dent->GetBlendShapeWeight(0), h.dent);
        EXPECT_EQ(shield->Object().ActiveSelf(), h.shieldShown) << "hit " << i + 1;
        EXPECT_NEAR(engine::math::Magnitude(elf->MovementVelocity()), h.speed, 1e-5) << "hit " << i + 1;
        EXPECT_NEAR(AnimSpeed(*elf), h.animSpeed, 1e-5);
        EXPECT_EQ(animator->GetBool("ShieldDestroyed"), !h.shieldShown);
        // The stored original speed must survive the break; only the current speed rises.
        EXPECT_FLOAT_EQ(elf->originalSpeed, 0.8f);
    }
    EXPECT_TRUE(IsParked(*shield));
    EXPECT_FLOAT_EQ(shield->Damage(), 0) << "parked undented";
    EXPECT_EQ(Live<Ragdoll>().size(), 1u);

    // The next life: the same elf and shield, whole again.
    ShieldElf* again = spawnShieldElf();
    ASSERT_EQ(again, elf);
    EXPECT_EQ(elf->CarriedPresent(), shield);
    // The count went down to -1 in the previous life and has to return to 5 on reuse.
    EXPECT_EQ(elf->NumShieldHitPoints(), 5);
    EXPECT_FALSE(animator->GetBool("ShieldDestroyed"));
    EXPECT_TRUE(shield->Object().ActiveInHierarchy());
    EXPECT_FLOAT_EQ(dent->GetBlendShapeWeight(0), 0);
    elf->HitBySnowBall(&ball, elf->GetTransform().Position());
    EXPECT_FLOAT_EQ(shield->Damage(), 25) << "dents the shield of this life";

    // The fireball kills a shielded elf outright, with no shield score.
    int before = w.Combo().NumCombo();
    elf->SetImpactVelocity({0, 0, 1});
    elf->InstantDeath(&ball, elf->GetTransform().Position());
    EXPECT_TRUE(elf->IsProcessedRecycled());
    // One normal hit had taken the count from 5 to 4, and the instant death leaves it there: it
    // bypasses the shield entirely.
    EXPECT_EQ(elf->NumShieldHitPoints(), 4);
    EXPECT_EQ(w.Combo().NumCombo(), before);
}

namespace {

// The body spans heights 0 to 2 and the head, centred at 2.5, spans 2 to 3, so a shot at height 1
// meets the body and one at 2.5 the head. Ball and Stone have equal mass and size; only Ball
// carries the "SnowBall" tag.
std::string SnowmanJson(int lives, int headLives) {
    return R"(, {"name": "Snowman", "transform": {"position": [0, 1, 0]},
        "components": [{"type": "MeshRenderer", "_mesh": "box"}, {"type": "BoxCollider", "_size": [1, 2, 1]},
          {"type": "Snowman", "_lives": )" + std::to_string(lives) + R"(, "_scoreGainedFromKilled": 4,
           "_destroyParticles": {"template": "fight/snow_pile"}, "_snowmanHead": {"ref": "Snowman/Head"},
           "_playerComboScore": {"ref": "Santa"}}],
        "children": [{"name": "Head", "transform": {"position": [0, 1.5, 0]},
          "components": [{"type": "MeshRenderer", "_mesh": "sphere"}, {"type": "SphereCollider", "_radius": 0.5},
            {"type": "SnowmanHead", "_lives": )" + std::to_string(headLives) + R"(,
             "_destroyParticles": {"template": "fight/snow_pile"}}]}]},
      {"name": "Ball", "tag": "SnowBall", "transform": {"position": [0, 1, -20]},
       "components": [{"type": "RigidBody", "_useGravity": false, "_mass": 0.2}, {"type": "SphereCollider", "_radius": 0.15}]},
      {"name": "Stone", "transform": {"position": [3, 1, -20]},
       "components": [{"type": "RigidBody", "_useGravity": false, "_mass": 0.2}, {"type": "SphereCollider", "_radius": 0.15}]})";
}

// Sends the object at the snowman from in front (height y) and waits for the bounce.
void Shoot(FightWorld& w, const char* what, float y) {
    auto& body = w.H().Get<engine::RigidBody>(what);
    // The front of the snowman is at z = -0.5. With a radius of 0.15 the ball has 2.35 to fly,
    // which takes about 0.16 s at speed 15, or 8 of the 20 frames below.
    body.GetTransform().SetPosition({0, y, -3});
    body.SetVelocity({0, 0, 15});
    // Clears the spin left over from an earlier bounce, so each shot starts the same way.
    body.SetAngularVelocity({0, 0, 0});
    w.H().Step(20);
    // Takes the object far away and stops it, so one call cannot lead to a second hit.
    body.GetTransform().SetPosition({0, y, -20});
    body.SetVelocity({0, 0, 0});
    w.H().Step(2);
}

// Counts the bursts by their "Snowman" tag. The snowman in the scene has that name but no tag, so
// it is not counted.
size_t Piles() {
    std::vector<engine::SceneObject*> all;
    engine::Objects::FindAllWithTag("Snowman", all);
    return all.size();
}

}  // namespace

TEST(Snowman, EachHitDeepensTheDentAndTheHitAfterTheLastLifeBreaksIt) {
    // The dent per hit is a whole number, 100 / lives. Three lives give 33, so the weights end at
    // 99 and not 100. With no lives there is no dent to show and the first hit breaks the snowman.
    struct Case {
        int lives;
        std::vector<float> weights;  // shown after each hit before the break
    } cases[] = {{4, {25, 50, 75, 100}}, {3, {33, 66, 99}}, {0, {}}};
    for (const Case& c : cases) {
        FightWorld w(SnowmanJson(c.lives, 2), kStep);
        auto& snowman = w.H().Get<Snowman>("Snowman");
        auto& mesh = w.H().Get<engine::MeshRenderer>("Snowman");
        EXPECT_EQ(snowman.BlendRatio(), c.lives ? 100 / c.lives : 0);
        // The stone makes the same kind of contact as the ball, so only the missing tag can
        // explain why it does nothing.
        Shoot(w, "Stone", 1);  // not a snowball: nothing changes
        EXPECT_EQ(snowman.Lives(), c.lives);
        EXPECT_FLOAT_EQ(mesh.GetBlendShapeWeight(0), 0);
        for (float weight : c.weights) {
            Shoot(w, "Ball", 1);
            EXPECT_FLOAT_EQ(mesh.GetBlendShapeWeight(0), weight) << c.lives;
            EXPECT_TRUE(snowman.Object().ActiveSelf());
        }
        // Dents alone earn nothing; the score comes with the break.
        EXPECT_EQ(w.Total().score(), 0);
        Shoot(w, "Ball", 1);
        EXPECT_FALSE(snowman.Object().ActiveSelf()) << c.lives;
        // Lives run down to 0 with the last dent, and the hit that breaks the snowman takes them
        // to -1.
        EXPECT_EQ(snowman.Lives(), -1);
        // Body and intact head: two bursts, one score counted as a good hit.
        EXPECT_EQ(Piles(), 2u);
        EXPECT_EQ(w.Total().score(), 4);
        EXPECT_EQ(w.Combo().GetComboType(), PlayerComboScore::ComboType::Plus);
        EXPECT_EQ(w.Combo().NumCombo(), 1);
    }
}

TEST(Snowman, AHeadBrokenAloneLeavesOneBurstAndTheBodyStanding) {
    // The head has no lives, so its first hit breaks it. The body has its own count, which must
    // stay at 3.
    FightWorld w(SnowmanJson(3, 0), kStep);
    Shoot(w, "Ball", 2.5f);
    EXPECT_FALSE(w.H().Get("Snowman/Head").ActiveSelf());
    EXPECT_TRUE(w.H().Get("Snowman").ActiveSelf());
    EXPECT_EQ(w.H().Get<Snowman>("Snowman").Lives(), 3);
    EXPECT_EQ(Piles(), 1u);
    EXPECT_EQ(w.Total().score(), 0);
    EXPECT_EQ(w.Combo().GetComboType(), PlayerComboScore::ComboType::None);
}

// The fight scene loaded twice: nothing of the first load is left in the pool or the registry.
TEST(Reload, PoolAndRegistryHoldNothingFromTheFirstScene) {
    // Sets up the harness directly instead of using FightWorld, because the scene has to exist as
    // a file that can be loaded twice under one runtime.
    testing_support::TempAssets assets;
    targets_tests::WriteTemplates(assets);
    assets.Write("scenes/fight.json",
                 "{\"objects\": " +
                     targets_tests::SceneJson(ElfSpawnerJson(Entry("fight/elf", 1, 3, 3), "[-2, 0.5, 0]",
                                                             "[2, 0.5, 0]", 0.1f, 0.2f)) +
                     "}");
    testing_support::HarnessOptions options;
    options.assetsRoot = assets.Path();
    testing_support::Harness h(options);
    h.LoadScene("fight");
    h.StepSeconds(1.5);
    // Waits of 0.1 to 0.2 s allow about seven or more spawns in 1.5 s, so four is a cautious
    // minimum.
    ASSERT_GE(PlayerTargetContainer::List().size(), 4u);
    // Remembers instance ids instead of pointers, since an object of the second scene may be
    // allocated at an address that was used in the first.
    std::set<int> first;
    for (PlayerTargetBase* t : PlayerTargetContainer::List()) {
        first.insert(t->Object().InstanceId());
        if (first.size() % 2) t->Recycle();  // some parked, some live
    }
    // Makes sure the pool holds something before the reload; otherwise finding it empty afterwards
    // would prove nothing.
    ASSERT_GT(ObjectPool::Parked(engine::Objects::LoadTemplate("fight/elf").GetComponent<Elf>()).size(), 0u);

    h.LoadScene("fight");
    h.Step();
    // Only one frame has passed, less than the shortest wait of 0.1 s, so any target found here
    // would be left from the first scene.
    EXPECT_TRUE(PlayerTargetContainer::List().empty());
    EXPECT_TRUE(ObjectPool::Parked(engine::Objects::LoadTemplate("fight/elf").GetComponent<Elf>()).empty());
    EXPECT_LE(ObjectPool::IdGen(), 2) << "the counter restarted with the new scene (Santa's balls)";

    h.StepSeconds(1.5);
    auto live = Live<PlayerTargetBase>();
    ASSERT_FALSE(PlayerTargetContainer::List().empty());
    for (PlayerTargetBase* t : PlayerTargetContainer::List()) {
        EXPECT_EQ(first.count(t->Object().InstanceId()), 0u);
        EXPECT_NE(std::find(live.begin(), live.end(), t), live.end()) << "a target of this scene";
    }
    // There is no FightWorld destructor to do this here. Leaving the scene before the harness goes
    // away gives the objects their destruction moment, so the pool and registry do not keep them
    // for the next test.
    targets_tests::LeaveScene(h);
}
