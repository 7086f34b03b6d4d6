// World-to-local matrices are kept between moves: every move of the transform, of a parent above
// it or of its parent link gives the inverse of the new world matrix.
#include <gtest/gtest.h>

#include <functional>

#include "engine/scene_object.h"
#include "support/harness.h"

using namespace engine;

TEST(Transforms, WorldToLocalFollowsEveryMoveAboveAndOfItself) {
    testing_support::Harness h;
    h.LoadSnippet(R"([{"name": "Top", "transform": {"position": [1, 2, 3]},
                       "children": [{"name": "Mid", "transform": {"position": [0, 1, 0], "scale": [2, 2, 2]},
                                     "children": [{"name": "Leaf", "transform": {"position": [0, 0, 4]}}]}]},
                      {"name": "Other", "transform": {"position": [-5, 0, 0]}}])");
    Transform& top = h.Get("Top").GetTransform();
    Transform& mid = h.Get("Top/Mid").GetTransform();
    Transform& leaf = h.Get("Top/Mid/Leaf").GetTransform();
    Transform& other = h.Get("Other").GetTransform();
    const std::pair<const char*, std::function<void()>> moves[] = {
        {"the top moves", [&] { top.SetPosition({7, 0, 0}); }},
        {"the middle turns", [&] { mid.SetLocalRotation(math::Euler(0, 90, 0)); }},
        {"the middle scales", [&] { mid.SetLocalScale({1, 3, 1}); }},
        {"the leaf moves itself", [&] { leaf.SetLocalPosition({1, 1, 1}); }},
        {"the leaf changes parent", [&] { leaf.SetParent(&other, false); }},
    };
    for (const auto& [what, move] : moves) {
        SCOPED_TRACE(what);
        (void)leaf.WorldToLocal();  // taken before the move
        move();
        const Matrix4 expected = glm::inverse(leaf.LocalToWorld());
        const Matrix4 got = leaf.WorldToLocal();
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) EXPECT_FLOAT_EQ(got[c][r], expected[c][r]) << c << "," << r;
    }
}

// A move marks what lies below it once: a second move above a part already marked (and not
// looked at since) stops there. Whatever was read below in between must still see each move, in
// its stamp and its world pose.
TEST(Transforms, EveryMoveAboveChangesTheStampAndPoseOfWhatLiesBelow) {
    testing_support::Harness h;
    h.LoadSnippet(R"([{"name": "Top", "children": [{"name": "Mid", "transform": {"position": [0, 1, 0]},
                       "children": [{"name": "Leaf", "transform": {"position": [0, 0, 1]}}]}]}])");
    Transform& top = h.Get("Top").GetTransform();
    Transform& mid = h.Get("Top/Mid").GetTransform();
    Transform& leaf = h.Get("Top/Mid/Leaf").GetTransform();
    struct Case {
        const char* what;
        std::function<void()> between;  // after the middle moves, before the top does
    };
    const Case cases[] = {
        {"nothing read in between", [] {}},
        {"the middle's stamp read", [&] { (void)mid.ChangeStamp(); }},
        {"the middle's pose read", [&] { (void)mid.Position(); }},
        {"the leaf's pose read", [&] { (void)leaf.Position(); }},
        {"another object's stamp read", [&] { (void)top.ChangeStamp(); }},
        {"the middle moved again and its pose read", [&] {
             mid.SetLocalPosition({0, 1, 0});
             (void)mid.Position();
         }},
        {"the middle moved again and the leaf's pose read", [&] {
             mid.SetLocalPosition({0, 1, 0});
             (void)leaf.Position();
         }},
    };
    float x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        (void)leaf.Position();
        mid.SetLocalPosition({0, 1, 0});
        const std::uint64_t afterMid = leaf.ChangeStamp();
        c.between();
        x += 1;
        top.SetPosition({x, 0, 0});
        EXPECT_NE(leaf.ChangeStamp(), afterMid);
        EXPECT_EQ(leaf.Position(), Vector3(x, 1, 1));
        EXPECT_EQ(mid.Position(), Vector3(x, 1, 0));
    }
}
