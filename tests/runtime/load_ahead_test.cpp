// An asset loaded ahead runs its loader on a worker thread; the Load that follows takes the
// result, or the loader's error, as if it had loaded it itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "engine/assets.h"
#include "engine/shared/work_ahead.h"

namespace {

int ThisThreadsNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); }

struct Note final : engine::Asset {
    std::thread::id loadedOn;
    int nice = 0;
    std::string name;
};

std::atomic<int> g_loads{0};

std::unique_ptr<engine::Asset> LoadNote(std::string_view name) {
    ++g_loads;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (name == "broken") throw engine::AssetError("notes/broken.json: /text: not a note");
    auto n = std::make_unique<Note>();
    n->loadedOn = std::this_thread::get_id();
    n->nice = ThisThreadsNice();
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

// Loading threads read the cache folder a launch fixed, never the environment the main thread
// may be changing; a new runtime (Clear) reads it again.
TEST_F(LoadAhead, TheCacheFolderStaysAsFixedUntilCleared) {
    const char* old = std::getenv("XDG_CACHE_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CACHE_HOME", "/tmp/first", 1);
    EXPECT_EQ(engine::Assets::CacheFolder(), "/tmp/first/snowbound");
    engine::Assets::FixCacheFolder();
    setenv("XDG_CACHE_HOME", "/tmp/second", 1);
    EXPECT_EQ(engine::Assets::CacheFolder(), "/tmp/first/snowbound");
    engine::Assets::Clear();
    EXPECT_EQ(engine::Assets::CacheFolder(), "/tmp/second/snowbound");
    unsetenv("XDG_CACHE_HOME");
    if (const char* home = std::getenv("HOME")) {
        EXPECT_EQ(engine::Assets::CacheFolder(), std::string(home) + "/.cache/snowbound");
    }
    if (old) setenv("XDG_CACHE_HOME", saved.c_str(), 1);
}

}  // namespace

// Work ahead takes only the CPU the frames leave: its worker runs below the caller's priority,
// while work run in place (the browser's way, and a Load with nothing ahead) keeps the caller's.
TEST_F(LoadAhead, AWorkerRunsBelowTheCallerAndWorkInPlaceKeepsItsPriority) {
    const int mine = ThisThreadsNice();
    const int lowered = std::min(mine + engine::kWorkAheadNice, 19);
    engine::Assets::LoadAhead("note", "ahead");
    EXPECT_EQ(static_cast<Note&>(engine::Assets::Load("note", "ahead")).nice, lowered);
    EXPECT_EQ(static_cast<Note&>(engine::Assets::Load("note", "here")).nice, mine);
    EXPECT_EQ(engine::WorkAhead(std::launch::deferred, ThisThreadsNice).get(), mine);
    EXPECT_EQ(engine::WorkAhead(std::launch::async, [](int add) { return ThisThreadsNice() + add; }, 0).get(), lowered);
    EXPECT_EQ(ThisThreadsNice(), mine);
}
