// Two component types under one name: files could reach only one of them, so a launch refuses to
// start and names where both were registered.
#include <string>

#include <gtest/gtest.h>

#include "engine/assets.h"
#include "engine/component.h"
#include "engine/registry.h"
#include "support/harness.h"

namespace {

// Registered by hand inside the test (not at start-up, which would refuse every test of this
// executable), under the name of the engine's base component type.
class Impostor : public engine::Component {
    SNOWBOUND_COMPONENT(Impostor, engine::Component)
};

}  // namespace

const engine::ComponentType& Impostor::StaticType() {
    static const engine::ComponentType& type =
        engine::Registry::Declare<Impostor>("Component", "tests/runtime/impostor.cpp");
    return type;
}
void Impostor::Describe(engine::TypeBuilder<Impostor>&) {}

namespace {

TEST(Registry, ASecondTypeUnderATakenNameRefusesTheLaunch) {
    const engine::ComponentType* component = engine::Registry::Find("Component");
    ASSERT_NE(component, nullptr);
    ASSERT_TRUE(engine::Registry::Problems().empty());
    testing_support::Harness before;  // a launch starts while every name is taken once

    Impostor::StaticType();
    EXPECT_EQ(engine::Registry::Find("Component"), component);  // files still reach the first type
    ASSERT_EQ(engine::Registry::Problems().size(), 1u);
    const std::string& problem = engine::Registry::Problems().front();
    EXPECT_NE(problem.find("two component types are named \"Component\""), std::string::npos)
        << problem;
    EXPECT_NE(problem.find("engine/runtime/registry.cpp"), std::string::npos) << problem;
    EXPECT_NE(problem.find("tests/runtime/impostor.cpp"), std::string::npos) << problem;
    EXPECT_THROW(testing_support::Harness after, engine::AssetError);
}

}  // namespace
