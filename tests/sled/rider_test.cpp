// The rider on real Bullet: start heading from the pointer, speed and heading easing, the ground
// ray, deaths on trees and screen edges, the delayed game-over decision and the continue.

#include <gtest/gtest.h>

#include <cmath>

#include "core/ui_score_total.h"
#include "engine/animation.h"
#include "engine/device.h"
#include "engine/particles.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/settings.h"
#include "engine/time.h"
#include "sled/continue_manager.h"
#include "sled/ground.h"
#include "sled/object_placer.h"
#include "sled/sled.h"
#include "sled/sled_score.h"
#include "sled/ui_sled_game_over.h"
#include "sled_fixture.h"

namespace sled_tests {
namespace {

using engine::Vector3;

// Every tile handed back its objects: an empty track.
void ClearTrack(SledWorld& w) {
    // Call before placing anything by hand: a recycle also takes back objects a test has drawn
    // from the tiles.
    for (int i = 0; i < 3; ++i) w.Tile(i).Recycle();
}

Vector3 Forward(game::Sled& sled) { return sled.GetTransform().Forward(); }

// The heading the rider eases to: the start heading (-z) turned by -/+ half the full angle.
Vector3 Heading(float degrees) {
    // A minus angle turns toward +x: Heading(-22.5) is about (0.38, 0, -0.92), and +22.5 gives the
    // same with x at -0.38. turnLeft goes with the minus angle.
    return engine::math::AngleAxis(degrees, Vector3(0, 1, 0)) * Vector3(0, 0, -1);
}

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

json WithRider(const char* field, json value) {
    json scene = SledScene();
    Entry(scene, "Rider", "Sled")[field] = value;
    return scene;
}

TEST(Rider, StartHeadingFollowsThePointerSideStrictlyRightOfTheMiddleGoesLeft) {
    struct Case {
        float pointerX;
        bool turnLeft;
        float heading;
    };
    // 640 is the middle of the screen: one pixel to the right already means left, while the middle
    // itself falls to the other side.
    for (Case c : {Case{641, true, -22.5f}, Case{640, false, 22.5f}, Case{10, false, 22.5f}}) {
        SCOPED_TRACE(c.pointerX);
        // 100 x 0.02 = 2, more than the whole turn in one step, so the exact heading below also
        // shows that the fraction is capped at 1.
        SledWorld w(WithRider("_turnSpeed", 100));
        ClearTrack(w);
        w.H().MouseMove(c.pointerX, 300);
        // The frame takes in the mouse move, so that StartMoving finds the pointer in its new
        // place.
        w.H().Step();
        w.Rider().StartMoving();
        EXPECT_EQ(w.Rider().turnLeft(), c.turnLeft);
        EXPECT_TRUE(w.Rider().EnableControl());
        EXPECT_TRUE(w.Rider().HasStartedMoving());
        w.H().Step();
        ExpectNear(Forward(w.Rider()), Heading(c.heading));
    }
}

TEST(Rider, TheLastTouchSetsTheStartSideAfterTheFingerIsLifted) {
    SledWorld w;
    ClearTrack(w);
    w.H().Tap(1000, 300);
    w.H().Step(3);
    w.Rider().StartMoving();
    EXPECT_TRUE(w.Rider().turnLeft());
}

TEST(Rider, SpeedClosesTheStepsFractionOfTheGapAndNeverOvershoots) {
    SledWorld w;
    ClearTrack(w);
    w.Rider().StartMoving();
    EXPECT_EQ(w.Rider().currentSpeed(), 0);
    float expected = 0;
    float previousZ = w.Rider().GetTransform().Position().z;
    for (int i = 0; i < 100; ++i) {
        w.H().Step();
        // Each step of 0.02 s closes 2 % of what is left to the full speed of 5: 0.1, then 0.198,
        // then 0.294. After 100 steps it is about 4.34, still below 5, so the limit is approached
        // and not crossed.
        expected += (5 - expected) * 0.02f;
        ASSERT_NEAR(w.Rider().currentSpeed(), expected, 1e-4f) << "step " << i;
        ASSERT_LE(w.Rider().currentSpeed(), 5);
    }
    // It moved ahead (toward -z) along its heading, and stays on the ground (y of the tiles' top).
    EXPECT_LT(w.Rider().GetTransform().Position().z, previousZ - 1);
    EXPECT_NEAR(w.Rider().GetTransform().Position().y, 0, 1e-3f);
}

TEST(Rider, HeadingJumpsAtFullRateEasesAtPartRateAndNeverTurnsAtZero) {
    {
        SledWorld w(WithRider("_turnSpeed", 50));  // 50 x 0.02 = 1: the whole way in one step
        ClearTrack(w);
        w.H().MouseMove(1000, 300);
        w.H().Step();
        w.Rider().StartMoving();
        w.H().Step();
        ExpectNear(Forward(w.Rider()), Heading(-22.5f));
        // Turn swaps the side, so this one step has to cover 45 degrees, from one heading to the
        // other.
        w.Rider().Turn();
        w.H().Step();
        ExpectNear(Forward(w.Rider()), Heading(22.5f));
    }
    {
        SledWorld w(WithRider("_turnSpeed", 0));
        ClearTrack(w);
        w.Rider().StartMoving();
        w.H().Step(30);
        ExpectNear(Forward(w.Rider()), Vector3(0, 0, -1));
    }
    {
        SledWorld w;  // 2 per second: eases and settles, never past half the angle
        ClearTrack(w);
        w.H().MouseMove(1000, 300);
        w.H().Step();
        w.Rider().StartMoving();
        w.H().Step();
        // 2 x 0.02 = 0.04 of 22.5 degrees is 0.9 degrees, which lies between the two bounds below.
        const float first = engine::math::Angle(Forward(w.Rider()), Vector3(0, 0, -1));
        EXPECT_GT(first, 0.5f);
        EXPECT_LT(first, 1.5f);  // about 4 % of 22.5 degrees
        float last = first;
        for (int i = 0; i < 200; ++i) {
            w.H().Step();
            float angle = engine::math::Angle(Forward(w.Rider()), Vector3(0, 0, -1));
            ASSERT_GE(angle, last - 1e-3f);
            ASSERT_LE(angle, 22.5f + 1e-2f);
            last = angle;
        }
        // After 201 steps 0.96^201, about 0.0003 of the turn, is left: some 0.006 degrees, or
        // 0.0001 in the vector. That is at the edge of the default tolerance, so a wider one is
        // given.
        ExpectNear(Forward(w.Rider()), Heading(-22.5f), 1e-3f);
    }
}

TEST(Rider, WithoutGroundBelowItStaysPutWhileSpeedAndHeadingStillEase) {
    json scene = WithRider("_turnSpeed", 50);
    Object(scene, "Rider")["transform"]["position"] = {0, 0, 15};  // before the first tile
    SledWorld w(scene);
    ClearTrack(w);
    w.H().MouseMove(1000, 300);
    w.H().Step();
    w.Rider().StartMoving();
    w.H().Step(10);
    ExpectNear(w.Rider().GetTransform().Position(), Vector3(0, 0, 15));
    EXPECT_GT(w.Rider().currentSpeed(), 0.5f);
    ExpectNear(Forward(w.Rider()), Heading(-22.5f));
    // Over ground again, it moves on at once.
    w.Rider().GetTransform().SetPosition(Vector3(0, 0, -2));
    w.H().Step();
    EXPECT_LT(w.Rider().GetTransform().Position().z, -2.0f);
}

TEST(Rider, StillRiderIsHeldInPlace) {
    SledWorld w;
    ClearTrack(w);
    engine::RigidBody& body = *w.Rider().GetComponent<engine::RigidBody>();
    w.H().Step(20);
    // Left to gravity, 20 steps of 0.02 s would give a fall speed near 3.9, so an exact zero means
    // the body is held.
    EXPECT_EQ(body.Velocity(), Vector3(0, 0, 0));
    ExpectNear(w.Rider().GetTransform().Position(), Vector3(0, 0, -2));
}

// What a crash switches, read in one go so that the state before and after can be compared.
// DeadState fills it by position, and six of the fields are bools, so a change of order here
// without the same change there would compile and mix them up.
struct Dead {
    bool ragdoll, santa, control, collider, emitting, particles;
    float santaSpeed;
};

Dead DeadState(SledWorld& w) {
    return {w.Ragdoll().ActiveInHierarchy(),
            w.Santa().ActiveInHierarchy(),
            w.Rider().EnableControl(),
            w.Rider().GetComponent<engine::Collider>()->Enabled(),
            w.H().Get<engine::TrailRenderer>("Rider/Trail").Emitting(),
            w.H().Get<engine::ParticleSystem>("Rider/Snow").IsPlaying(),
            w.H().Get<engine::Animator>("Rider/Santa").GetFloat("Speed")};
}

TEST(Rider, TreeAheadKillsTheRiderAndTheGameOverDecisionComesAfterTheDelay) {
    SledWorld w;
    ClearTrack(w);
    w.Tile(0).TryPoolPine()->GetTransform().SetPosition(Vector3(0, 0, -4));
    w.H().MouseMove(640, 300);
    w.H().Step();
    w.Rider().StartMoving();
    Dead riding = DeadState(w);
    EXPECT_FALSE(riding.ragdoll);
    EXPECT_TRUE(riding.santa && riding.control && riding.collider && riding.emitting && riding.particles);
    EXPECT_EQ(riding.santaSpeed, 1);
    ASSERT_TRUE(w.H().StepUntil([&] { return w.Rider().IsRagdollUsed(); }, 5));
    const double diedAt = engine::Time::GameTime();
    Dead dead = DeadState(w);
    EXPECT_TRUE(dead.ragdoll);
    EXPECT_FALSE(dead.santa || dead.control || dead.collider || dead.emitting || dead.particles);
    EXPECT_EQ(dead.santaSpeed, 0);
    EXPECT_TRUE(w.Rider().HasStartedMoving());
    // The ragdoll was thrown forward (-z) and up.
    w.H().Step(2);
    engine::RigidBody& ragdoll = *w.Ragdoll().GetComponent<engine::RigidBody>();
    EXPECT_GT(ragdoll.Velocity().y, 0);
    EXPECT_LT(ragdoll.Velocity().z, 0);

    // The count of games goes up with the delayed decision, so a change in it marks the frame in
    // which the decision is made.
    const int played = game::UISledGameOver::NumSledGamesPlayed();
    ASSERT_TRUE(w.H().StepUntil([&] { return game::UISledGameOver::NumSledGamesPlayed() != played; }, 5));
    // A margin of a step and a half: the decision falls on a frame of 0.02 s, not exactly on 2 s.
    EXPECT_NEAR(engine::Time::GameTime() - diedAt, 2.0, 0.03);
    EXPECT_EQ(game::UISledGameOver::NumSledGamesPlayed(), played + 1);
    EXPECT_FALSE(w.Rider().CanContinue());  // a score of 0 offers no continue
    EXPECT_FALSE(w.Continue().HighScoreSaved());
}

// A tree contact as the physics step reports it.
void HitTree(SledWorld& w, engine::SceneObject& tree) {
    engine::Collision hit;
    hit.collider = tree.GetComponent<engine::Collider>();
    hit.object = &tree;
    // Hands the contact straight to the rider's components that listen for it. This works after a
    // crash too, when the collider is off and physics would report nothing.
    w.Rider().Object().ForEachWithMoment(engine::MomentCollisionEnter, [&](engine::Component& c) {
        c.OnCollisionEnter(hit);
    });
}

TEST(Rider, TwoTreeContactsInOneStepLeadToOneDecision) {
    SledWorld w;
    ClearTrack(w);
    engine::SceneObject& a = *w.Tile(0).TryPoolPine();
    engine::SceneObject& b = *w.Tile(0).TryPoolPine();
    // Both trees stand 3 to the side and well ahead, where ten steps do not take the rider, so the
    // contacts sent by hand are the ones it gets.
    a.GetTransform().SetPosition(Vector3(-3, 0, -10));
    b.GetTransform().SetPosition(Vector3(3, 0, -10));
    w.Rider().StartMoving();
    w.H().Step(10);
    HitTree(w, a);
    HitTree(w, b);
    EXPECT_TRUE(w.Rider().IsRagdollUsed());
    const double diedAt = engine::Time::GameTime();
    ASSERT_TRUE(w.H().StepUntil([&] { return game::UISledGameOver::NumSledGamesPlayed() == 1; }, 5));
    EXPECT_NEAR(engine::Time::GameTime() - diedAt, 2.0, 0.03);
    // Longer than the 2 s delay, so a second decision from the second contact would have come by
    // now.
    w.H().StepSeconds(3);
    EXPECT_EQ(game::UISledGameOver::NumSledGamesPlayed(), 1);
}

TEST(Rider, DeathAgainBeforeTheDelayEndsPostponesTheOneDecision) {
    SledWorld w;
    ClearTrack(w);
    w.Tile(0).TryPoolPine()->GetTransform().SetPosition(Vector3(0, 0, -4));
    w.Rider().StartMoving();
    ASSERT_TRUE(w.H().StepUntil([&] { return w.Rider().IsRagdollUsed(); }, 5));
    const int played = game::UISledGameOver::NumSledGamesPlayed();
    // The second hit at 1.5 s moves the decision from 2.0 to 3.5 s. The checks straddle that: at
    // 3.4 s nothing yet, although the first time is long past, and at 3.6 s one game counted.
    w.H().StepSeconds(1.5);
    // A second tree contact reported 1.5 s later (the collider is off, so it is sent directly).
    HitTree(w, *w.Tile(0).Pines()[0]);
    w.H().StepSeconds(1.9);
    EXPECT_EQ(game::UISledGameOver::NumSledGamesPlayed(), played);
    w.H().StepSeconds(0.2);
    EXPECT_EQ(game::UISledGameOver::NumSledGamesPlayed(), played + 1);
    w.H().StepSeconds(3);
    EXPECT_EQ(game::UISledGameOver::NumSledGamesPlayed(), played + 1);
}

TEST(Rider, PresentsAndSnowmenDoNotStopTheRider) {
    SledWorld w;
    ClearTrack(w);
    w.Tile(0).TryPoolCollectables()->GetTransform().SetPosition(Vector3(0, 0, -3.5f));
    w.Tile(0).TryPoolSnowMan()->GetTransform().SetPosition(Vector3(0, 0, -5));
    w.Rider().StartMoving();
    w.H().StepSeconds(3);
    EXPECT_FALSE(w.Rider().IsRagdollUsed());
    EXPECT_LT(w.Rider().GetTransform().Position().z, -6);
    EXPECT_FALSE(w.Tile(0).Collectables()[0]->ActiveSelf());
    EXPECT_FALSE(w.Tile(0).SnowMans()[0]->ActiveSelf());
}

TEST(Rider, ReachingAScreenEdgeKills) {
    for (float x : {-8.0f, 8.0f}) {
        SCOPED_TRACE(x);
        json scene = SledScene();
        Object(scene, "Rider")["transform"]["position"] = {x, 0, -2};
        SledWorld w(scene);
        ClearTrack(w);
        // The screen's left is at +x, so the pointer goes right of the middle to send the rider
        // toward the edge at positive x.
        w.H().MouseMove(x > 0 ? 1000.0f : 10.0f, 300);  // heading for that edge
        w.H().Step();
        w.Rider().StartMoving();
        EXPECT_EQ(w.Rider().turnLeft(), x > 0);
        ASSERT_TRUE(w.H().StepUntil([&] { return w.Rider().IsRagdollUsed(); }, 5));
        const float reached = w.Rider().GetTransform().Position().x;
        // Death comes when the rider's side, 0.5 from its centre, reaches the edge: the side is
        // within 0.2 of it or beyond, while the centre is still inside.
        EXPECT_GT(std::fabs(reached) + 0.5f, HalfViewWidth - 0.2f);
        EXPECT_LT(std::fabs(reached), HalfViewWidth);
    }
}

TEST(Rider, ContinueRecentresFacingAheadClearsAroundAndRestartsFromStandstill) {
    SledWorld w;
    ClearTrack(w);
    w.H().MouseMove(1000, 300);
    w.H().Step();
    w.Rider().StartMoving();
    w.H().StepSeconds(1);
    w.Tile(0).TryPoolPine()->GetTransform().SetPosition(w.Rider().GetTransform().Position() + Vector3(0, 0, -1.2f));
    ASSERT_TRUE(w.H().StepUntil([&] { return w.Rider().IsRagdollUsed(); }, 5));
    const Vector3 diedAt = w.Rider().GetTransform().Position();
    // The rider has drifted off the middle, without which the recentring check below would prove
    // nothing.
    EXPECT_GT(diedAt.x, 0.05f);
    // Around the rider: a present behind it, a tree ahead, a snowman; one present far away.
    engine::SceneObject* behind = w.Tile(0).TryPoolCollectables();
    // 4.9 behind goes and 5.1 ahead stays, which puts the limit of the cleared area between the
    // two. The ice comes from tile 1 and goes as well, so clearing is not limited to tile 0, while
    // the snowman stays though it is just 1 away.
    behind->GetTransform().SetPosition(diedAt + Vector3(0, 0, 4.9f));
    engine::SceneObject* far = w.Tile(1).TryPoolCollectables();
    far->GetTransform().SetPosition(diedAt + Vector3(0, 0, -5.1f));
    engine::SceneObject* ice = w.Tile(1).TryPoolIcePatch();
    ice->GetTransform().SetPosition(diedAt + Vector3(3, 0, 0));
    engine::SceneObject* snowman = w.Tile(0).TryPoolSnowMan();
    snowman->GetTransform().SetPosition(diedAt + Vector3(0, 0, -1));
    w.H().StepSeconds(2.1);

    w.Rider().ContinueGame();
    EXPECT_FALSE(w.Rider().IsRagdollUsed());
    EXPECT_TRUE(w.Santa().ActiveInHierarchy());
    EXPECT_TRUE(w.Rider().GetComponent<engine::Collider>()->Enabled());
    EXPECT_FALSE(w.Rider().HasStartedMoving());
    EXPECT_FALSE(w.Rider().CanContinue());
    EXPECT_TRUE(w.Rider().hasContinued());
    EXPECT_EQ(w.Rider().currentSpeed(), 0);
    // The old trail must be gone, or it would run from the crash to the middle.
    EXPECT_EQ(w.H().Get<engine::TrailRenderer>("Rider/Trail").PositionCount(), 0);
    const Vector3 p = w.Rider().GetTransform().Position();
    EXPECT_NEAR(p.x, 0, 1e-4f);  // the view's middle
    EXPECT_NEAR(p.z, diedAt.z, 1e-4f);
    ExpectNear(Forward(w.Rider()), Vector3(0, 0, -1));
    EXPECT_FALSE(w.Tile(0).Pines()[0]->ActiveSelf());
    EXPECT_FALSE(behind->ActiveSelf());
    EXPECT_FALSE(ice->ActiveSelf());
    EXPECT_TRUE(far->ActiveSelf());
    EXPECT_TRUE(snowman->ActiveSelf());

    w.H().MouseMove(10, 300);
    w.H().Step();
    w.Rider().StartMoving();
    EXPECT_FALSE(w.Rider().turnLeft());
    w.H().Step();
    // One step from standstill, 5 x 0.02 = 0.1: nothing of the speed before the crash is left.
    EXPECT_NEAR(w.Rider().currentSpeed(), 5 * 0.02f, 1e-5f);
}

// Scores of 2 and more may offer a continue (when the network is up); after one continue the
// next death goes straight to the menu, and a best set before it is not "saved" again.
TEST(Rider, HighScoreAtEachDeathAndNoSecondContinue) {
    SledWorld w;
    ClearTrack(w);
    w.Total().SetScore(3);
    w.Tile(0).TryPoolPine()->GetTransform().SetPosition(Vector3(0, 0, -4));
    w.Rider().StartMoving();
    ASSERT_TRUE(w.H().StepUntil([&] { return w.Rider().IsRagdollUsed(); }, 5));
    const int played = game::UISledGameOver::NumSledGamesPlayed();
    w.H().StepSeconds(2.05);
    EXPECT_EQ(game::UISledGameOver::NumSledGamesPlayed(), played + 1);
    EXPECT_TRUE(w.Continue().HighScoreSaved());
    EXPECT_EQ(engine::Settings::GetInt("SledHighScore"), 3);
    // Whether a continue is offered hangs on the machine's network, so the expected value is asked
    // for and not fixed; the test can then run online and offline.
    const bool offered = engine::Device::IsNetworkReachable();
    EXPECT_EQ(w.Rider().CanContinue(), offered);
    EXPECT_EQ(w.Rider().IsCountingDown(), offered);

    w.Rider().ContinueGame();
    // The test continues without going through the offer, so a countdown it has opened must be
    // stopped by hand before the next ride.
    w.Continue().StopCountdown();
    w.Rider().StartMoving();
    w.Tile(0).TryPoolPine()->GetTransform().SetPosition(w.Rider().GetTransform().Position() + Vector3(0, 0, -1.5f));
    ASSERT_TRUE(w.H().StepUntil([&] { return w.Rider().IsRagdollUsed(); }, 5));
    w.H().StepSeconds(2.05);
    EXPECT_EQ(game::UISledGameOver::NumSledGamesPlayed(), played + 2);
    EXPECT_FALSE(w.Continue().HighScoreSaved());  // the stored best equals the score
    // The score of 3 would still allow an offer; it is the continue already used that rules it
    // out.
    EXPECT_FALSE(w.Rider().CanContinue());
    EXPECT_FALSE(w.Rider().IsCountingDown());
}

}  // namespace
}  // namespace sled_tests
