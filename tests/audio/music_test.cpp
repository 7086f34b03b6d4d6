// Music written as notes: pitches and timing as written, loops that join like any other moment of
// them, the shipped pieces rendered whole, and bad notes named with their place in the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets.h"
#include "engine/audio.h"
#include "tests/support/harness.h"

namespace {

using engine::AudioClip;
using Json = nlohmann::json;

std::vector<float> Samples(const AudioClip& clip) {
    std::vector<float> out;
    for (std::int16_t s : clip.Samples()) out.push_back(static_cast<float>(s) / 32767.0f);
    return out;
}

// Frequency from the rising zero crossings between two times (seconds).
double FrequencyBetween(const std::vector<float>& s, int rate, double from, double to) {
    const auto a = static_cast<std::size_t>(from * rate), b = static_cast<std::size_t>(to * rate);
    std::size_t first = 0, last = 0;
    int crossings = 0;
    for (std::size_t i = a + 1; i < b && i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    if (crossings < 2) return 0;
    return (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
}

float PeakBetween(const std::vector<float>& s, int rate, double from, double to) {
    float peak = 0;
    for (auto i = static_cast<std::size_t>(from * rate); i < static_cast<std::size_t>(to * rate) && i < s.size(); ++i)
        peak = std::max(peak, std::abs(s[i]));
    return peak;
}

TEST(Music, NotesSoundAtTheirPitchOnTheirBeat) {
    // One beat a second: a note, a rest, a chord's two notes apart in time, then a flat and a sharp.
    const Json recipe = Json::parse(R"({"sampleRate": 22050, "tempo": 60, "beats": 5,
        "instruments": {"sine": {"wave": "sine", "gain": 0.5, "legato": 0.8,
                                 "envelope": {"attack": 0.01, "release": 0.05}}},
        "tracks": [{"instrument": "sine", "notes": "A4/1 | r/1 | C4/1 Bb3/1 F#5/1"},
                   {"instrument": "sine", "transpose": 12, "notes": "r/2 A4/1"}]})");
    auto clip = AudioClip::FromRecipe("sounds/notes.json", recipe);
    ASSERT_EQ(clip->SampleCount(), 5 * 22050);
    const std::vector<float> s = Samples(*clip);
    EXPECT_NEAR(FrequencyBetween(s, 22050, 0.05, 0.75), 440.0, 1.5);
    EXPECT_LT(PeakBetween(s, 22050, 0.9, 1.95), 0.01f) << "the rest is silent once the note has let go";
    // Middle C and the A an octave above it (transposed) sound together: both partials are there.
    EXPECT_GT(PeakBetween(s, 22050, 2.1, 2.7), 0.6f);
    EXPECT_NEAR(FrequencyBetween(s, 22050, 3.05, 3.75), 233.08, 1.0);
    EXPECT_NEAR(FrequencyBetween(s, 22050, 4.05, 4.75), 739.99, 2.0);
}

// The loop's join: its last and first samples are neighbours, so what the listener hears there
// must be what the same notes played twice in a row give in their second time round (a tail that
// runs past the end sounds on at the start, nothing is cut, nothing restarts).
TEST(Music, ALoopJoinsAsTheSameNotesPlayedTwiceInARow) {
    const char* instruments = R"({"bell": {"wave": "sine", "harmonics": [1, 0.4], "gain": 0.3, "legato": 1,
        "envelope": {"attack": 0.005, "decay": 0.1, "sustain": 0.5, "release": 0.4}},
        "hiss": {"wave": "noise", "gain": 0.1, "legato": 0.5, "filter": {"type": "highpass", "cutoff": 5000},
                 "envelope": {"attack": 0.001, "release": 0.05}}})";
    const std::string notes = "C5/1 E5/0.5 G5/2.5";  // the last note ends on the loop's last sample
    const std::string hits = "x/0.5 x/0.5 x/0.5 x/0.5 x/0.5 x/0.5 x/0.5 x/0.5";
    auto piece = [&](bool loop, int times) {
        std::string melody, shaker;
        for (int i = 0; i < times; ++i) melody += notes + " ", shaker += hits + " ";
        Json r = Json::parse(std::string(R"({"sampleRate": 22050, "tempo": 120, "instruments": )") + instruments + "}");
        r["loop"] = loop;
        r["beats"] = 4 * times;
        r["tracks"] = Json::array({{{"instrument", "bell"}, {"notes", melody}}, {{"instrument", "hiss"}, {"notes", shaker}}});
        return Samples(*AudioClip::FromRecipe("sounds/loop.json", r));
    };
    const std::vector<float> loop = piece(true, 1), once = piece(false, 1), twice = piece(false, 2);
    ASSERT_EQ(loop.size(), 44100u);
    ASSERT_EQ(twice.size(), 88200u);
    float worst = 0;
    for (std::size_t i = 0; i < loop.size(); ++i) worst = std::max(worst, std::abs(loop[i] - twice[loop.size() + i]));
    EXPECT_LT(worst, 2.0f / 32767) << "the loop differs from the second time round";
    // Without the wrap the last note's release would be lost at the join.
    EXPECT_GT(std::abs(loop[10] - once[10]), 0.01f);
}

TEST(Music, TheShippedPiecesLoopAndLeaveRoomForTheSounds) {
    testing_support::Harness h;
    for (const char* name : {"music_menu", "music_fight", "music_sled"}) {
        const auto began = std::chrono::steady_clock::now();
        const AudioClip& clip = engine::Assets::Load<AudioClip>(name);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        const std::vector<float> s = Samples(clip);
        float peak = 0, steepest = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            peak = std::max(peak, std::abs(s[i]));
            if (i > 0) steepest = std::max(steepest, std::abs(s[i] - s[i - 1]));
        }
        const float join = std::abs(s.front() - s.back());
        std::printf("%s: %.1f s, rendered in %.0f ms, peak %.3f, join step %.4f, steepest step %.4f\n", name,
                    clip.Length(), ms, peak, join, steepest);
        EXPECT_GT(clip.Length(), 15.0f) << name;
        // Under the sound effects: the mix was not scaled down to fit, and has headroom.
        EXPECT_LT(peak, 0.6f) << name;
        EXPECT_GT(peak, 0.2f) << name;
        EXPECT_LE(join, steepest) << name;
    }
}

TEST(Music, BadNotesNameTheTrackAndTheNote) {
    struct Case {
        const char* tracks;
        const char* message;
    };
    const Case cases[] = {
        {R"([{"instrument": "kazoo", "notes": "C4/1"}])", "/tracks/0/instrument: expected the name of one of"},
        {R"([{"instrument": "sine", "notes": "C4/1 H4/1"}])", "/tracks/0/notes: note 1 \"H4/1\": a pitch is"},
        {R"([{"instrument": "sine", "notes": "C4"}])", "/tracks/0/notes: note 0 \"C4\": expected PITCH/BEATS"},
        {R"([{"instrument": "sine", "notes": "C4/0"}])", "/tracks/0/notes: note 0 \"C4/0\": expected PITCH/BEATS"},
        {R"([{"instrument": "sine", "notes": "x/1"}])", "\"x\" is a hit of a noise instrument"},
        {R"([{"instrument": "sine", "notes": "C4/3 D4/2"}])", "/tracks/0/notes: the notes last 5"},
        {R"([{"instrument": "sine"}])", "/tracks/0/notes: expected a string of notes"},
        {R"([])", "/tracks: expected a non-empty array"},
        // Twenty notes held at once the whole piece: more than any piece needs (a file of such
        // chords could keep the load rendering for minutes).
        {R"([{"instrument": "sine", "notes": "C3+D3+E3+F3+G3+A3+B3+C4+D4+E4+F4+G4+A4+B4+C5+D5+E5+F5+G5+A5/4"}])",
         "/tracks/0/notes: the notes sound for more than 12 times the piece's length"},
    };
    for (const Case& c : cases) {
        const std::string recipe = std::string(R"({"tempo": 120, "beats": 4,
            "instruments": {"sine": {"wave": "sine"}}, "tracks": )") + c.tracks + "}";
        try {
            AudioClip::FromRecipe("sounds/bad.json", Json::parse(recipe));
            ADD_FAILURE() << "accepted " << c.tracks;
        } catch (const engine::AssetError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("sounds/bad.json: ", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.tracks << "\n  gave: " << e.what();
        }
    }
    EXPECT_THROW(AudioClip::FromRecipe("sounds/bad.json", Json::parse(R"({"tempo": 120, "beats": 4, "duration": 2,
        "instruments": {"sine": {"wave": "sine"}}, "tracks": [{"instrument": "sine", "notes": "C4/1"}]})")),
                 engine::AssetError);
    EXPECT_THROW(AudioClip::FromRecipe("sounds/bad.json", Json::parse(R"({"tempo": 20, "beats": 1000,
        "instruments": {"sine": {"wave": "sine"}}, "tracks": [{"instrument": "sine", "notes": "C4/1"}]})")),
                 engine::AssetError);
}

}  // namespace
