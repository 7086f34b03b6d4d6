// An asset loaded ahead runs its loader on a worker thread; the Load that follows takes the
// result, or the loader's error, as if it had loaded it itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/assets.h"

namespace {

struct Note final : engine::Asset {
    std::thread::id loadedOn;
    std::string name;
};

std::atomic<int> g_loads{0};

std::unique_ptr<engine::Asset> LoadNote(std::string_view name) {
    ++g_loads;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (name == "broken") throw engine::AssetError("notes/broken.json: /text: not a note");
    auto n = std::make_unique<Note>();
    n->loadedOn = std::this_thread::get_id();
    n->name = std::string(name);
    return n;
}

class LoadAhead : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Assets::RegisterLoader("note", LoadNote);
        g_loads = 0;
    }
    void TearDown() override { engine::Assets::Clear(); }
};

TEST_F(LoadAhead, TheLoadTakesWhatTheWorkerBuiltOnce) {
    engine::Assets::LoadAhead("note", "hello");
    engine::Assets::LoadAhead("note", "hello");  // begun already
    auto& note = static_cast<Note&>(engine::Assets::Load("note", "hello"));
    EXPECT_EQ(note.name, "hello");
    EXPECT_EQ(note.AssetName(), "hello");
    EXPECT_NE(note.loadedOn, std::this_thread::get_id());
    EXPECT_EQ(&engine::Assets::Load("note", "hello"), &note);
    engine::Assets::LoadAhead("note", "hello");  // loaded already
    EXPECT_EQ(&engine::Assets::Load("note", "hello"), &note);
    EXPECT_EQ(g_loads, 1);
    // Without a load ahead, the loader runs here.
    auto& here = static_cast<Note&>(engine::Assets::Load("note", "here"));
    EXPECT_EQ(here.loadedOn, std::this_thread::get_id());
}

TEST_F(LoadAhead, TheLoadersErrorComesFromTheLoadAndNothingIsKept) {
    engine::Assets::LoadAhead("note", "broken");
    try {
        engine::Assets::Load("note", "broken");
        ADD_FAILURE() << "no error";
    } catch (const engine::AssetError& e) {
        EXPECT_STREQ(e.what(), "notes/broken.json: /text: not a note");
    }
    EXPECT_EQ(engine::Assets::Find("note", "broken"), nullptr);
    EXPECT_THROW(engine::Assets::Load("note", "broken"), engine::AssetError) << "tried again, here";
    EXPECT_EQ(g_loads, 2);
    // A kind nobody loads: the Load says so.
    engine::Assets::LoadAhead("no such kind", "x");
    EXPECT_THROW(engine::Assets::Load("no such kind", "x"), engine::AssetError);
}

TEST_F(LoadAhead, ClearingWaitsForALoadStillRunning) {
    engine::Assets::LoadAhead("note", "late");
    engine::Assets::Clear();
    EXPECT_EQ(g_loads, 1);
    EXPECT_EQ(engine::Assets::Find("note", "late"), nullptr);
}

}  // namespace
