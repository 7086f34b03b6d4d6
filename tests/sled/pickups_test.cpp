// Trees, ice patches, presents and snowmen on real Bullet, and the sled score's markers.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/object_pool.h"
#include "core/pine.h"
#include "core/ui_score_point.h"
#include "core/ui_score_total.h"
#include "engine/animation.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "sled/ground.h"
#include "sled/sled.h"
#include "sled/sled_score.h"
#include "sled/track_objects.h"
#include "sled_fixture.h"

namespace sled_tests {
namespace {

using engine::SceneObject;
using engine::Vector3;

// Takes back what the three tiles have placed, so a test can draw its own objects with the TryPool
// calls and put them at known spots. Call it before those draws, since a later recycle would take
// the drawn objects off the track as well.
void ClearTrack(SledWorld& w) {
    for (int i = 0; i < 3; ++i) w.Tile(i).Recycle();
}

// Counts by name prefix among untagged objects, so numbered copies such as Burst0 and Burst1 both
// count for "Burst". Callers take a count before the event and compare with it after, which keeps
// bursts that were there already out of the result.
int CountActive(std::string_view name) {
    std::vector<engine::SceneObject*> all;
    engine::Objects::FindAllWithTag("Untagged", all);
    int n = 0;
    for (SceneObject* o : all)
        if (o->Name().rfind(name, 0) == 0) ++n;
    return n;
}

// A fight snowball: its root carries the tag and the collider.
SceneObject& DropBall(const Vector3& at) {
    SceneObject& ball = engine::Objects::Create("Ball");
    // The tag decides how a tree answers: the crate of a later test has a collider and a body too,
    // but no such tag, and leaves its tree unshaken.
    ball.SetTag("SnowBall");
    ball.GetTransform().SetPosition(at);
    ball.AddComponent<engine::SphereCollider>();
    ball.AddComponent<engine::RigidBody>();
    return ball;
}

// Drops two balls on one tree in turn. Both must raise the small trigger, while the snow and the
// burst belong to the first hit alone, so the burst count is checked against the same bursts + 1
// after each.
TEST(Pine, EveryHitShakesButOnlyTheFirstBaresTheTreeWithOneBurst) {
    SledWorld w;
    ClearTrack(w);
    SceneObject& tree = *w.Tile(1).TryPoolPine();
    tree.GetTransform().SetPosition(Vector3(3, 0, -30));
    game::Pine& pine = *tree.GetComponent<game::Pine>();
    engine::Animator& animator = *tree.GetComponent<engine::Animator>();
    SceneObject& snow = tree.GetTransform().Find("Snow")->Object();
    const int bursts = CountActive("Burst");

    SceneObject& first = DropBall(Vector3(3, 3, -30));
    ASSERT_TRUE(w.H().StepUntil([&] { return pine.SnowFallen(); }, 2));
    EXPECT_TRUE(animator.GetTrigger("SmallCollision"));
    EXPECT_FALSE(animator.GetTrigger("BigCollision"));
    EXPECT_FALSE(snow.ActiveSelf());
    EXPECT_EQ(CountActive("Burst"), bursts + 1);
    // With the first ball gone, the next trigger can only come from the second one.
    first.SetActive(false);

    // The trigger stays set until it is reset here; left set, the wait below would end at once on
    // the first hit's trigger.
    animator.ResetTrigger("SmallCollision");
    DropBall(Vector3(3, 3, -30));
    ASSERT_TRUE(w.H().StepUntil([&] { return animator.GetTrigger("SmallCollision"); }, 2));
    w.H().Step();
    EXPECT_EQ(CountActive("Burst"), bursts + 1);
    EXPECT_FALSE(snow.ActiveSelf());

    // Recycled and reused, it stays bare.
    w.Tile(1).Recycle();
    // The pool may hand out other trees first, so the draw repeats until this one comes round. If
    // a recycled tree were not reused the loop would not end, and the test would hang here.
    while (w.Tile(1).TryPoolPine() != &tree) {
    }
    EXPECT_TRUE(tree.ActiveSelf());
    EXPECT_TRUE(pine.SnowFallen());
    EXPECT_FALSE(snow.ActiveSelf());
}

TEST(Pine, TheRiderShakesItHardAndOtherObjectsNotAtAll) {
    SledWorld w;
    ClearTrack(w);
    SceneObject& tree = *w.Tile(0).TryPoolPine();
    tree.GetTransform().SetPosition(Vector3(0, 0, -4));
    engine::Animator& animator = *tree.GetComponent<engine::Animator>();
    SceneObject& crate = engine::Objects::Create("Crate");
    crate.GetTransform().SetPosition(Vector3(0, 3, -4));
    crate.AddComponent<engine::BoxCollider>();
    crate.AddComponent<engine::RigidBody>();
    w.H().StepSeconds(1);
    EXPECT_FALSE(animator.GetTrigger("SmallCollision") || animator.GetTrigger("BigCollision"));
    EXPECT_FALSE(tree.GetComponent<game::Pine>()->SnowFallen());
    // The crate may lie on the rider's line, x = 0, so it goes away before the ride and the crash
    // is the tree's doing.
    crate.SetActive(false);
    w.Rider().StartMoving();
    ASSERT_TRUE(w.H().StepUntil([&] { return w.Rider().IsRagdollUsed(); }, 5));
    // Rider and tree each answer the contact on their own; the extra step lets the tree's side
    // finish whichever came first.
    w.H().Step();
    EXPECT_TRUE(animator.GetTrigger("BigCollision"));
    EXPECT_TRUE(tree.GetComponent<game::Pine>()->SnowFallen());
}

TEST(Pine, TakesOneRandomSizeForLife) {
    SledWorld w;
    std::vector<float> sizes;
    for (int i = 0; i < 50; ++i) {
        const Vector3 s = w.Tile(2).TryPoolPine()->GetTransform().LocalScale();
        ASSERT_EQ(s.x, s.y);
        ASSERT_EQ(s.x, s.z);
        ASSERT_GE(s.x, 0.8f);
        ASSERT_LE(s.x, 1.3f);
        sizes.push_back(s.x);
    }
    EXPECT_NE(sizes.front(), sizes.back());
    // A reused tree keeps its size.
    game::Ground& tile = w.Tile(2);
    // After a recycle the tile is expected to hand out the front of Pines() first. Equal scale
    // then shows that the size is drawn once for the tree, not each time it is used.
    const Vector3 first = tile.Pines()[0]->GetTransform().LocalScale();
    tile.Recycle();
    EXPECT_EQ(tile.TryPoolPine()->GetTransform().LocalScale(), first);
}

TEST(IcePatch, InsideTheRiderCannotSteerAndLeavingGivesControlBack) {
    SledWorld w;
    ClearTrack(w);
    w.Tile(0).TryPoolIcePatch()->GetTransform().SetPosition(Vector3(0, 0.01f, -5));
    w.Rider().StartMoving();
    const bool left = w.Rider().turnLeft();
    bool lost = false;
    // The comma makes one condition do two jobs: its left part latches a loss of control seen in
    // any frame, its right part ends the wait. The patch reaches about 1 unit either side of z =
    // -5 and the rider 0.5, so contact ends near -6.5 and -7 is clear of it.
    ASSERT_TRUE(w.H().StepUntil([&] { return lost = lost || !w.Rider().EnableControl(), w.Rider().GetTransform().Position().z < -7; }, 6));
    EXPECT_TRUE(lost);
    EXPECT_TRUE(w.Rider().EnableControl());
    EXPECT_EQ(w.Rider().turnLeft(), left);  // the side never changes by itself
}

// The patches span z -3 to -5 and -4.5 to -6.5, so the rider touches both for a while and leaves
// the first while still on the second. That exit may hand control back, but the second patch has
// to take it away again by the next step.
TEST(IcePatch, LeavingOneOfTwoOverlappingPatchesGivesControlBackForAtMostAStep) {
    SledWorld w;
    ClearTrack(w);
    w.Tile(0).TryPoolIcePatch()->GetTransform().SetPosition(Vector3(0, 0.01f, -4));
    w.Tile(0).TryPoolIcePatch()->GetTransform().SetPosition(Vector3(0, 0.01f, -5.5f));
    w.Rider().StartMoving();
    ASSERT_TRUE(w.H().StepUntil([&] { return !w.Rider().EnableControl(); }, 5));
    // Until the rider is past the second patch (its far edge at z = -6.5, the rider 0.5 deep).
    int stepsWithControl = 0, longestRun = 0, run = 0;
    while (w.Rider().GetTransform().Position().z > -6.4f) {
        w.H().Step();
        if (w.Rider().EnableControl()) {
            ++stepsWithControl;
            // run counts steps in a row with control and longestRun keeps the highest. On, off, on
            // gives 1 and passes; on, on gives 2 and fails.
            longestRun = std::max(longestRun, ++run);
        } else {
            run = 0;
        }
    }
    EXPECT_LE(longestRun, 1);
    w.H().StepSeconds(0.5);
    EXPECT_TRUE(w.Rider().EnableControl());
}

TEST(Collectables, PointsJoinTheTotalOnlyWhenTheMarkerArrives) {
    json scene = SledScene();
    Entry(scene, "Rider", "Sled")["_turnSpeed"] = 0;  // straight down the middle
    SledWorld w(scene);
    ClearTrack(w);
    SceneObject& present = *w.Tile(0).TryPoolCollectables();
    present.GetTransform().SetPosition(Vector3(0, 0, -3.5f));
    SceneObject& snowman = *w.Tile(0).TryPoolSnowMan();
    snowman.GetTransform().SetPosition(Vector3(0, 0, -5.5f));
    const int bursts = CountActive("Burst");
    w.Rider().StartMoving();
    ASSERT_TRUE(w.H().StepUntil([&] { return !present.ActiveSelf(); }, 5));
    EXPECT_EQ(CountActive("Burst"), bursts + 1);
    EXPECT_EQ(w.Total().score(), 0);  // the marker is still flying
    ASSERT_TRUE(w.H().StepUntil([&] { return w.Total().score() == 1; }, 2));
    // The marker goes back to the pool, inactive, once its point is in the total. The pointer is
    // kept to show that the snowman takes this same marker out again.
    EXPECT_EQ(w.Score().ScorePointPool().size(), 1u);
    game::UIScorePoint* marker = w.Score().ScorePointPool()[0];
    EXPECT_FALSE(marker->Object().ActiveSelf());
    // The snowman reuses that marker.
    ASSERT_TRUE(w.H().StepUntil([&] { return !snowman.ActiveSelf(); }, 5));
    EXPECT_TRUE(w.Score().ScorePointPool().empty());
    EXPECT_TRUE(marker->Object().ActiveSelf());
    ASSERT_TRUE(w.H().StepUntil([&] { return w.Total().score() == 2; }, 2));
    EXPECT_FALSE(w.Rider().IsRagdollUsed());

    // Recycled with its tile and taken again, the present is active and collectable again.
    w.Tile(0).Recycle();
    EXPECT_FALSE(present.ActiveSelf());
    while (w.Tile(0).TryPoolCollectables() != &present) {
    }
    EXPECT_TRUE(present.ActiveSelf());
    // Placed from where the rider is now, since it has ridden on; with a turn speed of 0 it meets
    // what lies straight ahead.
    present.GetTransform().SetPosition(w.Rider().GetTransform().Position() + w.Rider().GetTransform().Forward() * 1.5f);
    ASSERT_TRUE(w.H().StepUntil([&] { return !present.ActiveSelf(); }, 5));
    ASSERT_TRUE(w.H().StepUntil([&] { return w.Total().score() == 3; }, 2));
}

// Bursts that retire themselves come back from the shared pool: the scene does not grow with
// every pickup.
TEST(Collectables, SelfRetiringBurstsAreReusedFromThePool) {
    json scene = SledScene();
    Entry(scene, "T0", "Ground")["_collectablesPrefabs"] = json::array({Template("sled/pooled_present")});
    Entry(scene, "Rider", "Sled")["_turnSpeed"] = 0;
    // Must come before the world is built: starting from an empty pool, the first copy is
    // PooledBurst0 and a second one would be PooledBurst1, the two names looked up below.
    game::ObjectPool::Clear();  // copies are named from the pool's counter
    SledWorld p(scene);
    for (int i = 0; i < 3; ++i) p.Tile(i).Recycle();
    p.Rider().StartMoving();
    engine::SceneObject* firstBurst = nullptr;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        engine::SceneObject& gift = *p.Tile(0).TryPoolCollectables();
        gift.GetTransform().SetPosition(p.Rider().GetTransform().Position() + p.Rider().GetTransform().Forward() * 1.5f);
        ASSERT_TRUE(p.H().StepUntil([&] { return !gift.ActiveSelf(); }, 3));
        engine::SceneObject* burst = engine::Objects::Find("PooledBurst0");
        ASSERT_NE(burst, nullptr);
        EXPECT_TRUE(burst->ActiveSelf());
        EXPECT_NEAR(glm::distance(burst->GetTransform().Position(), gift.GetTransform().Position()), 0, 1e-4f);
        if (!firstBurst) firstBurst = burst;
        EXPECT_EQ(burst, firstBurst);
        p.H().StepSeconds(0.6);  // it retires itself after 0.5 s
        EXPECT_FALSE(burst->ActiveSelf());
    }
    EXPECT_EQ(engine::Objects::Find("PooledBurst1"), nullptr);
}

TEST(SledScore, TwoPickupsInOneFrameFlyTwoMarkersThatEachAddTheirPoints) {
    SledWorld w;
    w.Score().AddScore(2, Vector3(-1, 0, -6));
    w.Score().AddScore(5, Vector3(1, 0, -6));
    EXPECT_EQ(w.Total().score(), 0);
    // Both markers are in the pool only after each has arrived, so the total is then 2 + 5 = 7.
    ASSERT_TRUE(w.H().StepUntil([&] { return w.Score().ScorePointPool().size() == 2; }, 3));
    EXPECT_EQ(w.Total().score(), 7);
    EXPECT_EQ(w.Score().GetTotalScore(), 7);
    // First in, first out.
    game::UIScorePoint* oldest = w.Score().ScorePointPool()[0];
    w.Score().AddScore(1, Vector3(0, 0, -6));
    EXPECT_EQ(w.Score().ScorePointPool().size(), 1u);
    EXPECT_NE(w.Score().ScorePointPool()[0], oldest);
}

TEST(Collectables, APlayerWithoutScoreStillCollectsButScoresNothing) {
    SledWorld w;
    ClearTrack(w);
    SceneObject& present = *w.Tile(0).TryPoolCollectables();
    present.GetTransform().SetPosition(Vector3(4, 0, -10));
    SceneObject& other = engine::Objects::Create("Other");
    other.SetTag("Player");
    other.GetTransform().SetPosition(Vector3(4, 3, -10));
    other.AddComponent<engine::BoxCollider>();
    other.AddComponent<engine::RigidBody>();
    ASSERT_TRUE(w.H().StepUntil([&] { return !present.ActiveSelf(); }, 2));
    w.H().StepSeconds(1);
    EXPECT_EQ(w.Total().score(), 0);
    EXPECT_TRUE(w.Score().ScorePointPool().empty());
}

TEST(SceneryRandomiser, ShowsOneOfItsPiecesTheSameForTheSameSeed) {
    // Builds a new world for the seed, with the three pieces inactive at the start, and returns
    // the one that was switched on.
    auto shown = [](std::uint64_t seed) {
        json scene = SledScene();
        scene.push_back({{"name", "Scenery"},
                         {"components", {{{"type", "SceneryRandomiser"},
                                          {"sceneryObjects", {Ref("Scenery/A"), Ref("Scenery/B"), Ref("Scenery/C")}}}}},
                         {"children", {{{"name", "A"}, {"active", false}}, {{"name", "B"}, {"active", false}},
                                       {{"name", "C"}, {"active", false}}}}});
        SledWorld w(scene, seed);
        std::string which;
        int count = 0;
        for (const char* n : {"A", "B", "C"})
            if (w.H().Get(std::string("Scenery/") + n).ActiveSelf()) {
                which = n;
                ++count;
            }
        EXPECT_EQ(count, 1);
        return which;
    };
    EXPECT_EQ(shown(3), shown(3));
    // Three pieces over twelve seeds: each must turn up at least once, so a choice that leaves one
    // out, say the last, fails.
    std::set<std::string> seen;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) seen.insert(shown(seed));
    EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
}  // namespace sled_tests
