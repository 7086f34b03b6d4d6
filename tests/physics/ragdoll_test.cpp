// A three-bone ragdoll (pelvis, spine, head) joined by cone-twist joints: thrown by one impulse
// per body it falls onto the ground and stays in one piece; without its joints it comes apart.
#include <gtest/gtest.h>

#include <string>

#include "physics_test_support.h"

using namespace physics_tests;
using testing_support::Harness;
using engine::RigidBody;
using engine::Vector3;

namespace {

// The flag changes nothing but "enabled" on the two joints, so bodies, masses and starting pose
// are the same in both variants. With the root at 3, the pelvis starts at height 3, the spine at
// 3.5 and the head at 4.
std::string Ragdoll(bool joints) {
    std::string enabled = joints ? "true" : "false";
    return R"([
      {"name": "Ground", "layer": "Ground", "components": [{"type": "MeshCollider", "_mesh": {"plane": [40, 40]}}]},
      {"name": "Ragdoll", "layer": "Ragdoll", "transform": {"position": [0, 3, 0]},
       "children": [
        {"name": "Pelvis", "components": [{"type": "BoxCollider", "_size": [0.4, 0.3, 0.3]}, {"type": "RigidBody", "_mass": 3}],
         "children": [
          {"name": "Spine", "transform": {"position": [0, 0.5, 0]},
           "components": [{"type": "CapsuleCollider", "_radius": 0.15, "_height": 0.6},
                          {"type": "RigidBody", "_mass": 2},
                          {"type": "CharacterJoint", "enabled": )" + enabled + R"(, "_connectedBody": {"ref": "Ragdoll/Pelvis"},
                           "_anchor": [0, -0.3, 0], "_axis": [0, 1, 0], "_swingAxis": [1, 0, 0],
                           "_swing1Limit": 30, "_swing2Limit": 30, "_twistLimit": 15}],
           "children": [
            {"name": "Head", "transform": {"position": [0, 0.5, 0]},
             "components": [{"type": "SphereCollider", "_radius": 0.18}, {"type": "RigidBody", "_mass": 1},
                            {"type": "CharacterJoint", "enabled": )" + enabled + R"(, "_connectedBody": {"ref": "Ragdoll/Pelvis/Spine"},
                             "_anchor": [0, -0.2, 0], "_axis": [0, 1, 0], "_swingAxis": [1, 0, 0],
                             "_swing1Limit": 40, "_swing2Limit": 40, "_twistLimit": 20}]}]}]}]}
    ])";
}

struct Link {
    const char* bone;
    const char* parent;
    Vector3 anchor;
};
// These anchors repeat the "_anchor" values of the joints in Ragdoll and must change with them, or
// WorstGap measures points that no joint holds together.
constexpr Link kLinks[] = {{"Ragdoll/Pelvis/Spine", "Ragdoll/Pelvis", {0, -0.3f, 0}},
                           {"Ragdoll/Pelvis/Spine/Head", "Ragdoll/Pelvis/Spine", {0, -0.2f, 0}}};

// The largest distance between a joint's anchor as its bone carries it and as its parent bone
// carries it.
float WorstGap(Harness& h, const Vector3 (&inParent)[2]) {
    float worst = 0;
    for (int i = 0; i < 2; ++i) {
        // The same joint point seen from both sides: each bone carries its own copy, and the two
        // coincide only while the pair keeps its starting relation at the joint. Turning about the
        // anchor leaves the gap at zero.
        Vector3 a = h.Get(kLinks[i].bone).GetTransform().TransformPoint(kLinks[i].anchor);
        Vector3 b = h.Get(kLinks[i].parent).GetTransform().TransformPoint(inParent[i]);
        worst = std::max(worst, engine::math::Distance(a, b));
    }
    return worst;
}

}  // namespace

TEST(Ragdolls, ThrownByOneImpulsePerBodyItFallsAndItsJointsHold) {
    // The run without joints is the control: it shows that the gap measure does notice bones
    // coming apart, so a small gap in the other run means something.
    for (bool joints : {true, false}) {
        Harness h(OneStepPerFrame());
        h.LoadSnippet(Ragdoll(joints));
        Vector3 inParent[2];
        // Must happen before the first step, while the pose is still the authored one. The spine's
        // anchor is at height 3.5 - 0.3 = 3.2, which is (0, 0.2, 0) seen from the pelvis; the
        // head's is at 3.8, or (0, 0.3, 0) from the spine.
        for (int i = 0; i < 2; ++i)
            inParent[i] = h.Get(kLinks[i].parent).GetTransform().InverseTransformPoint(
                h.Get(kLinks[i].bone).GetTransform().TransformPoint(kLinks[i].anchor));
        const char* bones[] = {"Ragdoll/Pelvis", "Ragdoll/Pelvis/Spine", "Ragdoll/Pelvis/Spine/Head"};
        // Divided by the masses 3, 2 and 1, these give the bones clearly different velocities, so
        // the joints are under load from the first step.
        const Vector3 impulses[] = {{4, 6, 0}, {-4, 6, 3}, {0, 8, -5}};
        for (int i = 0; i < 3; ++i) h.Get<RigidBody>(bones[i]).AddForce(impulses[i], engine::ForceMode::Impulse);
        float worstInFlight = 0;
        for (int s = 0; s < 150; ++s) {
            h.Step();
            // Keeps the maximum over all 150 steps, so a joint that stretches for a moment and
            // recovers still fails.
            worstInFlight = std::max(worstInFlight, WorstGap(h, inParent));
        }
        for (const char* bone : bones) {
            float y = h.Get(bone).GetTransform().Position().y;
            EXPECT_LT(y, 1.5f) << bone << " fell";
            EXPECT_GT(y, 0.05f) << bone << " stays above the ground";
        }
        if (joints) {
            EXPECT_TRUE(h.Get<engine::CharacterJoint>("Ragdoll/Pelvis/Spine").IsJoined());
            EXPECT_LT(worstInFlight, 0.05f) << "joints hold the bones together";
        } else {
            EXPECT_GT(WorstGap(h, inParent), 0.5f) << "without joints the bones fly apart";
        }
    }
}

TEST(Ragdolls, SinkingBonesTurnKinematicAndStopFalling) {
    Harness h(OneStepPerFrame());
    h.LoadSnippet(Ragdoll(true));
    h.Step(100);
    const char* bones[] = {"Ragdoll/Pelvis", "Ragdoll/Pelvis/Spine", "Ragdoll/Pelvis/Spine/Head"};
    Vector3 rest[3];
    for (int i = 0; i < 3; ++i) {
        auto& rb = h.Get<RigidBody>(bones[i]);
        // The position is read after the switch, and no step runs until all three bones are
        // kinematic, so gravity cannot shift a bone between this reading and the sinking.
        rb.SetIsKinematic(true);
        rest[i] = rb.Position();
    }
    for (int s = 0; s < 10; ++s) {
        for (const char* bone : bones) {
            auto& rb = h.Get<RigidBody>(bone);
            // Each target builds on the current position, so a step has to run between moves; ten
            // moves of 0.1 add up to the 1.0 expected below.
            rb.MovePosition(rb.Position() + Vector3(0, -0.1f, 0));
        }
        h.Step();
    }
    for (int i = 0; i < 3; ++i) {
        Vector3 p = h.Get(bones[i]).GetTransform().Position();
        // The bones are nested, so a child that also inherited its parent's movement would end up
        // lower than this. The tight tolerance also rules out being held up by the ground or
        // pulled aside by a joint.
        EXPECT_NEAR(p.y, rest[i].y - 1.0f, 1e-4f) << bones[i];
        EXPECT_NEAR(p.x, rest[i].x, 1e-4f) << bones[i];
    }
}
