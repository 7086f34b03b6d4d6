// Shared helpers: random range rules, number texts, rotations and angles.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "engine/math.h"
#include "engine/random.h"
#include "engine/text.h"

using namespace engine;

// Checks the random, text and math helpers through their public calls, comparing results with
// worked values, with a second run from the same seed, or with the same rotation built another
// way. The random tests seed first, because the draws come from one shared generator whose
// sequence depends on the seed. The thousands separator is shared state too, so the number test
// sets it before grouping and puts the comma back at the end. Rotations are compared within a
// small tolerance, except in the last test, which demands identical bits.
TEST(Random, RangeRulesAndReplay) {
    Random::Seed(7);
    bool sawLow = false;
    for (int i = 0; i < 20000; ++i) {
        int v = Random::Range(0, 3);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 3) << "the integer draw excludes its upper bound";
        sawLow |= v == 0;
        float f = Random::Range(-2.0f, 2.0f);
        ASSERT_GE(f, -2.0f);
        ASSERT_LE(f, 2.0f);
        float u = Random::Value();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
    }
    EXPECT_TRUE(sawLow);
    EXPECT_EQ(Random::Range(5, 5), 5) << "an empty range gives its lower bound";
    EXPECT_EQ(Random::Range(1.5f, 1.5f), 1.5f);

    Random::Seed(42);
    std::vector<float> a;
    for (int i = 0; i < 5; ++i) a.push_back(Random::Range(0.0f, 100.0f));
    // Replay needs the same calls in the same order after the same seed, so this loop repeats the
    // range and count of the one above.
    Random::Seed(42);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Random::Range(0.0f, 100.0f), a[static_cast<std::size_t>(i)]);
}

TEST(Random, FloatDrawCanReachBothEnds) {
    // The generator's 24-bit draw maps its extremes onto the bounds exactly.
    Random::Seed(1);
    float lo = 1, hi = 0;
    // Stops early only once both exact ends have turned up. With about 16.7 million possible
    // values, 2,000,000 draws may miss them, so the checks below accept 1e-5, a band some 20 draws
    // should hit.
    for (int i = 0; i < 2000000 && (lo > 0 || hi < 1); ++i) {
        float u = Random::Value();
        lo = std::min(lo, u);
        hi = std::max(hi, u);
    }
    EXPECT_LT(lo, 1e-5f);
    EXPECT_GT(hi, 1.0f - 1e-5f);
}

TEST(NumberText, PlainAndGrouped) {
    Text::SetThousandsSeparator(",");
    // Rounding comes before grouping: 1999.5 becomes 2000, then "2,000". Halves go up here (2.5
    // gives "3", not the even 2), and -0.4 rounds to zero without keeping its minus sign.
    struct Case {
        double value;
        const char* grouped;
    } cases[] = {{0, "0"},       {999, "999"},           {1000, "1,000"},        {12345, "12,345"},
                 {999999, "999,999"}, {1234567, "1,234,567"}, {-1500, "-1,500"},     {2.5, "3"},
                 {-0.4, "0"},    {1999.5, "2,000"}};
    for (const Case& c : cases) EXPECT_EQ(Text::Grouped(c.value), c.grouped) << c.value;
    EXPECT_EQ(Text::Decimal(1234567), "1234567");
    EXPECT_EQ(Text::Decimal(-42), "-42");
    Text::SetThousandsSeparator(".");
    EXPECT_EQ(Text::Grouped(1234567), "1.234.567");
    char buf[6];
    EXPECT_EQ(Text::Grouped(1234567, buf, sizeof buf), 5u) << "truncated to the buffer, never past it";
    Text::SetThousandsSeparator(",");
}

TEST(Rotations, ConventionsAndHelpers) {
    auto near = [](Vector3 a, Vector3 b) { return glm::length(a - b) < 1e-4f; };
    // A positive angle about up turns +z toward +x.
    EXPECT_TRUE(near(math::AngleAxis(90, {0, 1, 0}) * Vector3(0, 0, 1), {1, 0, 0}));
    // Euler applies z, then x, then y.
    Quaternion e = math::Euler(30, 40, 50);
    // The rightmost factor acts first on a vector, so this turns 50 about z, then 30 about x, then
    // 40 about y.
    Quaternion manual = math::AngleAxis(40, {0, 1, 0}) * math::AngleAxis(30, {1, 0, 0}) * math::AngleAxis(50, {0, 0, 1});
    EXPECT_NEAR(math::Angle(e, manual), 0, 1e-3);
    Vector3 back = math::EulerAngles(e);
    EXPECT_NEAR(back.x, 30, 1e-3);
    EXPECT_NEAR(back.y, 40, 1e-3);
    EXPECT_NEAR(back.z, 50, 1e-3);
    // Look rotation: forward goes where asked, up stays up.
    Quaternion look = math::LookRotation({1, 0, 1});
    EXPECT_TRUE(near(look * Vector3(0, 0, 1), glm::normalize(Vector3(1, 0, 1))));
    EXPECT_TRUE(near(look * Vector3(0, 1, 0), {0, 1, 0}));
    // Interpolation clamps t.
    Quaternion a = math::Identity(), b = math::AngleAxis(90, {0, 1, 0});
    EXPECT_NEAR(math::Angle(math::Slerp(a, b, 2.0f), b), 0, 1e-3);
    EXPECT_NEAR(math::Angle(math::Slerp(a, b, 0.5f), math::AngleAxis(45, {0, 1, 0})), 0, 1e-3);
    EXPECT_NEAR(math::Angle(math::Lerp(a, b, -1.0f), a), 0, 1e-3);
    // Unclamped, 1.5 would give 2 + 1.5 * 2 = 5.
    EXPECT_FLOAT_EQ(math::Lerp(2.0f, 4.0f, 1.5f), 4.0f);
    // Angles.
    EXPECT_NEAR(math::Angle(Vector3(1, 0, 0), Vector3(0, 0, 1)), 90, 1e-4);
    EXPECT_NEAR(math::SignedAngle(Vector3(0, 0, 1), Vector3(1, 0, 0), {0, 1, 0}), 90, 1e-4);
    EXPECT_NEAR(math::SignedAngle(Vector3(1, 0, 0), Vector3(0, 0, 1), {0, 1, 0}), -90, 1e-4);
    // A vector this short yields exactly zero instead of being scaled up to length one.
    EXPECT_EQ(math::Normalize(Vector3(0, 1e-6f, 0)), Vector3(0, 0, 0));
    EXPECT_FLOAT_EQ(math::Clamp(5.0f, 0.0f, 1.0f), 1.0f);
}

// Euler is the product of the three axis turns to the bit, signed zeros included (animation and
// the seeded dumps rest on it), for zero, negative, whole-turn and odd angles in every slot.
TEST(Rotations, EulerIsTheProductOfItsAxisTurnsBitForBit) {
    const float angles[] = {0.0f, -0.0f, 30.0f, -30.0f, 90.0f, -90.0f, 180.0f, 360.0f, -720.0f, 0.001f, 123.456f, -1e-30f};
    // Comparing floats with == would treat 0.0 and -0.0 as equal, so the raw words are compared.
    auto bits = [](const Quaternion& q) {
        std::array<std::uint32_t, 4> out;
        std::memcpy(out.data(), &q, sizeof out);
        return out;
    };
    for (float x : angles)
        for (float y : angles)
            for (float z : angles) {
                // Float products depend on grouping, so the order (y * x) * z is part of what must
                // match.
                const Quaternion product =
                    math::AngleAxis(y, {0, 1, 0}) * math::AngleAxis(x, {1, 0, 0}) * math::AngleAxis(z, {0, 0, 1});
                ASSERT_EQ(bits(math::Euler(x, y, z)), bits(product)) << x << " " << y << " " << z;
            }
}
