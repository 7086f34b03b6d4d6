// The pool's naming, order and restart; self-retiring particle effects and sound players.
#include <gtest/gtest.h>

#include "core/audio_player.h"
#include "core/object_pool.h"
#include "core/particle_effect.h"
#include "engine/audio.h"
#include "engine/scene.h"
#include "tests/support/harness.h"

using testing_support::Harness;
using testing_support::HarnessOptions;
using testing_support::TempAssets;

namespace {

// Counts its before-first-frame steps (the pool's restart runs it again).
class StartCounter : public engine::Component {
    SNOWBOUND_COMPONENT(StartCounter, engine::Component)
public:
    int starts = 0;
    void Start() override { ++starts; }
};

}  // namespace

// The crumb template names StartCounter in its JSON, so the type has to be registered before that
// template is loaded.
SNOWBOUND_REGISTER(StartCounter) {}

namespace {

// Gives each test its own assets folder, a running harness and an empty pool. The members are
// destroyed in reverse order, so the harness goes before the assets it reads from.
struct PoolFixture : ::testing::Test {
    TempAssets assets;
    std::unique_ptr<Harness> h;

    void SetUp() override {
        // The position is non-zero so that a copy left at the origin would be told apart from one
        // put at the template's place.
        assets.Write("templates/test/crumb.json",
                     R"({"name": "Crumb", "transform": {"position": [1, 2, 3]},
                         "components": [{"type": "RecycleObject"}, {"type": "StartCounter"}]})");
        assets.Write("templates/test/spark.json",
                     R"({"name": "Spark", "components": [{"type": "RecycleObject"}]})");
        // Both active systems loop, so they do not run dry during the test; only Recycle stops
        // them. The child "Off" is there to be left out of the effect's list of systems.
        assets.Write("templates/test/burst.json", R"({"name": "Burst",
            "components": [{"type": "SnowBallDestroyParticleEffect", "_destroyTimer": 1},
                           {"type": "ParticleSystem", "_looping": true, "_rateOverTime": 50}],
            "children": [{"name": "Sparks", "components": [{"type": "ParticleSystem", "_looping": true, "_rateOverTime": 50}]},
                         {"name": "Off", "active": false, "components": [{"type": "ParticleSystem"}]}]})");
        // No _autoDestroy is given here, so the component's own default applies. The quiet variant
        // below differs only in setting it to 0.
        assets.Write("templates/test/sound.json", R"({"name": "Sound",
            "components": [{"type": "AudioSource", "playOnAwake": false}, {"type": "AudioPlayer"}]})");
        assets.Write("templates/test/quiet_sound.json", R"({"name": "QuietSound",
            "components": [{"type": "AudioSource", "playOnAwake": false}, {"type": "AudioPlayer", "_autoDestroy": 0}]})");
        HarnessOptions o;
        o.assetsRoot = assets.Path();
        h = std::make_unique<Harness>(o);
        // This object comes from the scene and not from ObjectPool::Create, which is the
        // difference the designer-placed test relies on.
        h->LoadSnippet(R"([{"name": "Placed", "components": [{"type": "RecycleObject"}]}])");
        // The pool is static and outlives a single test. Clearing it sets the name counter back to
        // 0, so the first copy in each test gets the suffix 0.
        game::ObjectPool::Clear();
        h->Step();
    }
    // TearDown runs before the fixture's members are destroyed, so the pool is emptied while the
    // harness still exists.
    void TearDown() override { game::ObjectPool::Clear(); }

    // Returns the component on the template itself, not on a copy. The same pointer then serves as
    // the key for Create and Parked, and it is what GetPrefabInstance gives back.
    template <class T = game::RecycleObject>
    T* Template(std::string_view name) {
        return engine::Objects::LoadTemplate(name).GetComponent<T>();
    }
};

TEST_F(PoolFixture, NewCopiesAreNamedWithOneSharedCounter) {
    auto* crumb = Template("test/crumb");
    auto* spark = Template("test/spark");
    game::RecycleObject* a = game::ObjectPool::Create(crumb);
    game::RecycleObject* b = game::ObjectPool::Create(crumb);
    game::RecycleObject* c = game::ObjectPool::Create(spark);
    EXPECT_EQ(a->Object().Name(), "Crumb0");
    EXPECT_EQ(b->Object().Name(), "Crumb1");
    EXPECT_EQ(c->Object().Name(), "Spark2");
    // IdGen holds the next number to hand out: after Crumb0, Crumb1 and Spark2 it is 3.
    EXPECT_EQ(game::ObjectPool::IdGen(), 3);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->GetPrefabInstance(), crumb);
    EXPECT_FALSE(a->Object().IsTemplate());
    EXPECT_EQ(a->GetTransform().Position(), engine::Vector3(1, 2, 3)) << "at the template's place";
    EXPECT_EQ(a->GetTransform().Parent(), nullptr);

    game::ObjectPool::Clear();
    EXPECT_EQ(game::ObjectPool::IdGen(), 0);
    a->Recycle();  // parked after the Clear: still reusable
    game::ObjectPool::Clear();
    EXPECT_TRUE(game::ObjectPool::Parked(crumb).empty());
    // The counter restarted at 0 while a is still in the scene, so a and d both carry the name
    // Crumb0. Names are therefore unique only between two Clears, and the test compares pointers
    // instead.
    game::RecycleObject* d = game::ObjectPool::Create(crumb);
    EXPECT_NE(d, a) << "Clear forgets parked copies";
    EXPECT_EQ(d->Object().Name(), "Crumb0");
}

TEST_F(PoolFixture, ReuseIsFirstInFirstOutAndRestartsInsideCreate) {
    auto* crumb = Template("test/crumb");
    game::RecycleObject* a = game::ObjectPool::Create(crumb);
    game::RecycleObject* b = game::ObjectPool::Create(crumb);
    // One frame lets the engine run the first Start, which sets the baseline of 1 for the restart
    // check further down.
    h->Step();
    EXPECT_EQ(a->GetComponent<StartCounter>()->starts, 1);

    // If the repeated call parked a twice, the list would hold three entries and two later Create
    // calls would hand out the same object.
    a->Recycle();
    a->Recycle();  // a second Recycle changes nothing
    b->Recycle();
    EXPECT_FALSE(a->Object().ActiveSelf());
    ASSERT_EQ(game::ObjectPool::Parked(crumb).size(), 2u);

    // No Step lies between this call and the check of the counter, so the second start can only
    // have happened inside Create. Getting a before b shows the order: first parked, first reused.
    EXPECT_EQ(game::ObjectPool::Create(crumb), a);
    EXPECT_TRUE(a->Object().ActiveInHierarchy());
    EXPECT_EQ(a->GetComponent<StartCounter>()->starts, 2) << "restarted before Create returned";
    EXPECT_EQ(game::ObjectPool::Create(crumb), b);
    EXPECT_TRUE(game::ObjectPool::Parked(crumb).empty());
    // Two more frames give the engine a chance to start the reactivated object once more, which
    // would raise the counter to 3.
    h->Step(2);
    EXPECT_EQ(a->GetComponent<StartCounter>()->starts, 2) << "the engine does not start it again";
    EXPECT_EQ(game::ObjectPool::IdGen(), 2) << "reuse makes no copy";
}

TEST_F(PoolFixture, ADesignerPlacedObjectIsOnlyDeactivated) {
    auto& placed = h->Get<game::RecycleObject>("Placed");
    // The object was not made from a template by Create, so there is no list to park it in. It is
    // switched off, and the dump of the recycled objects stays empty.
    placed.Recycle();
    EXPECT_FALSE(placed.Object().ActiveSelf());
    EXPECT_EQ(game::ObjectPool::Dump()["ObjectPool._recycledObjects"].size(), 0u);
}

TEST_F(PoolFixture, ParkedCopiesNeverOutliveTheirScene) {
    auto* crumb = Template("test/crumb");
    game::ObjectPool::Create(crumb)->Recycle();
    ASSERT_EQ(game::ObjectPool::Parked(crumb).size(), 1u);
    // Loading another scene destroys the parked copy. If the pool kept its pointer, the next
    // Create would return a dead object.
    h->LoadSnippet(R"([{"name": "Other"}])");
    h->Step();
    EXPECT_TRUE(game::ObjectPool::Parked(crumb).empty()) << "a destroyed copy leaves the pool";
    game::RecycleObject* fresh = game::ObjectPool::Create(crumb);
    EXPECT_TRUE(fresh->Object().ActiveInHierarchy());
}

// The first life starts at 0 s and is cut short at 0.6 s, where the second begins. The first
// life's delayed call is due 0.4 s into the second life, whose own call is due at 1 s. Checking at
// 0.9 s and again at 1.1 s tells the two apart.
TEST_F(PoolFixture, AReusedEffectGetsItsWholeTimeAndStartsClean) {
    auto* burstPrefab = Template<game::ParticleEffect>("test/burst");
    auto* burst = game::ObjectPool::Create(burstPrefab);
    // Added twice on purpose: the container must list the same effect once.
    game::ParticleEffectContainer::AddParticleEffect(burst);
    game::ParticleEffectContainer::AddParticleEffect(burst);
    EXPECT_EQ(std::count(game::ParticleEffectContainer::List().begin(),
                         game::ParticleEffectContainer::List().end(), burst), 1);
    ASSERT_EQ(burst->ParticleSystems().size(), 2u) << "itself and its active child, not the inactive one";
    h->StepSeconds(0.6);
    for (auto* ps : burst->ParticleSystems()) {
        EXPECT_TRUE(ps->IsPlaying());
        EXPECT_GT(ps->ParticleCount(), 0);
    }

    burst->Recycle();  // early, by hand: the pending "Recycle" of this life is still due at 1 s
    // Recycling must stop the systems and also remove the live particles, otherwise old sparks
    // would show up in the next life.
    for (auto* ps : burst->ParticleSystems()) {
        EXPECT_FALSE(ps->IsPlaying());
        EXPECT_EQ(ps->ParticleCount(), 0);
    }
    ASSERT_EQ(game::ObjectPool::Create(burstPrefab), burst);
    h->StepSeconds(0.9);  // past the first life's 1 s
    EXPECT_TRUE(burst->Object().ActiveSelf()) << "the old delayed call must not end the new life";
    h->StepSeconds(0.2);
    EXPECT_FALSE(burst->Object().ActiveSelf());
    EXPECT_EQ(game::ObjectPool::Parked(burstPrefab).size(), 1u);
}

TEST_F(PoolFixture, SoundPlayersVaryThePitchAndRetireOnlyWithAPositiveTime) {
    // 44100 samples at 44100 per second make one second of sound, long enough to be still playing
    // after the single Step below.
    auto& clip = static_cast<engine::AudioClip&>(engine::Assets::Add(
        "sound", "test_beep", engine::AudioClip::FromSamples(std::vector<float>(44100, 0.5f), 44100)));
    auto* soundPrefab = Template<game::AudioPlayer>("test/sound");
    auto* quietPrefab = Template<game::AudioPlayer>("test/quiet_sound");
    auto* timed = game::ObjectPool::Create(soundPrefab);
    auto* kept = game::ObjectPool::Create(quietPrefab);
    // Both start outside the expected range, on the wrong side, so the first pitch drawn replaces
    // them.
    float lo = 2, hi = 0;
    for (int i = 0; i < 200; ++i) {
        timed->PlayOneShot(&clip);
        lo = std::min(lo, timed->Source()->pitch);
        hi = std::max(hi, timed->Source()->pitch);
    }
    EXPECT_GE(lo, 0.95f);
    EXPECT_LE(hi, 1.05f);
    // The small allowance covers float rounding, as 1.05f - 0.95f need not be exactly 0.1f.
    EXPECT_LT(hi - lo, 0.1f + 1e-6f);
    EXPECT_GT(hi - lo, 0.05f) << "the pitch varies";
    h->Step();
    EXPECT_TRUE(timed->Source()->IsPlaying());
    timed->PlayOneShot(nullptr);  // nothing to play: no crash, nothing changes

    // The template leaves the time unset, so this also requires the default of _autoDestroy to be
    // positive and to run out within these 3.1 s.
    h->StepSeconds(3.1);
    EXPECT_FALSE(timed->Object().ActiveSelf());
    EXPECT_TRUE(kept->Object().ActiveSelf()) << "_autoDestroy 0 never retires";
    h->StepSeconds(5);
    EXPECT_TRUE(kept->Object().ActiveSelf());
}

}  // namespace
