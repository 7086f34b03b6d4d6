// Which side of a contact hears of it first: the side whose collider was made first (scene order,
// then copies in the order they were made), whichever of the two moves. Game code whose two
// sides both act on one hit relies on the order being fixed (engine/README.md).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics.h"
#include "physics_test_support.h"

namespace physics_tests {
namespace {

std::vector<std::string>& Heard() {
    static std::vector<std::string> heard;
    return heard;
}

}  // namespace

class ContactOrderRecorder : public engine::Component {
    SNOWBOUND_COMPONENT(ContactOrderRecorder, engine::Component)
public:
    void OnCollisionEnter(const engine::Collision&) override { Heard().push_back(Object().Name()); }
};

SNOWBOUND_REGISTER(ContactOrderRecorder) {}

namespace {

std::string Body(const std::string& name, float x) {
    return R"({"name": ")" + name + R"(", "transform": {"position": [)" + std::to_string(x) + R"(, 1, 0]},
      "components": [{"type": "SphereCollider", "_radius": 0.25}, {"type": "ContactOrderRecorder"},
                     {"type": "RigidBody", "_useGravity": false}]})";
}

TEST(ContactOrder, TheColliderMadeFirstHearsFirst) {
    struct Case {
        bool ballFirstInScene;
        bool ballMoves;  // else the target flies into a resting ball
    };
    for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
        testing_support::HarnessOptions o;
        o.frameTime = 0.02f;
        testing_support::Harness h(o);
        const std::string ball = Body("Ball", -3), target = Body("Target", 0);
        h.LoadSnippet("[" + (c.ballFirstInScene ? ball + "," + target : target + "," + ball) + "]");
        h.Get<engine::RigidBody>(c.ballMoves ? "Ball" : "Target").SetVelocity({c.ballMoves ? 20.0f : -20.0f, 0, 0});
        Heard().clear();
        h.Step(20);
        const std::vector<std::string> expected =
            c.ballFirstInScene ? std::vector<std::string>{"Ball", "Target"} : std::vector<std::string>{"Target", "Ball"};
        EXPECT_EQ(Heard(), expected) << "ball first in scene " << c.ballFirstInScene << ", ball moves " << c.ballMoves;
    }
}

// A copy made later hears after the original, also when the copy moves and the original rests.
TEST(ContactOrder, ACopyHearsAfterTheObjectsMadeBeforeIt) {
    testing_support::HarnessOptions o;
    o.frameTime = 0.02f;
    testing_support::Harness h(o);
    h.LoadSnippet("[" + Body("Target", 0) + "]");
    engine::SceneObject& copy = engine::Objects::Instantiate(h.Get("Target"));
    copy.SetName("Copy");
    copy.GetTransform().SetPosition({-3, 1, 0});
    h.Step();
    copy.GetComponent<engine::RigidBody>()->SetVelocity({20, 0, 0});
    Heard().clear();
    h.Step(20);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Target", "Copy"}));
}

}  // namespace
}  // namespace physics_tests
