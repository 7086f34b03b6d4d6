// The store under real faults: a file system that refuses writes or opens (through SQLite's own
// I/O layer), another process holding the write lock, a read-only mount, a tiny full disk, and a
// second copy of the game on the same folder. Each case checks what the game shows during the
// fault and what is on disk once the fault is gone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "engine/log.h"
#include "engine/settings.h"
#include "engine/platform/settings_store.h"
#include "fault_vfs.h"
#include "tests/support/harness.h"

namespace {

using engine::LogLevel;
using engine::platform::SettingsStore;
using testing_support::FaultVfs;
using testing_support::TempDir;
namespace fs = std::filesystem;
using Values = std::map<std::string, long long>;

class Faults : public ::testing::Test {
protected:
    void SetUp() override {
        FaultVfs::Install();
        engine::Log::ClearCaptured();
    }
    void TearDown() override { FaultVfs::Uninstall(); }
};

std::string File(const TempDir& dir) { return dir.File(SettingsStore::FileName); }

// What a store in `dir` holds, read by a plain connection of our own (no fault applies to reads
// unless asked for).
Values OnDisk(const std::string& dir) {
    Values out;
    sqlite3* db = nullptr;
    const std::string file = dir + "/" + SettingsStore::FileName;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "cannot read " << file;
        return out;
    }
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, value FROM settings", -1, &q, nullptr) == SQLITE_OK)
        while (sqlite3_step(q) == SQLITE_ROW)
            out[reinterpret_cast<const char*>(sqlite3_column_text(q, 0))] = sqlite3_column_int64(q, 1);
    else
        ADD_FAILURE() << sqlite3_errmsg(db);
    sqlite3_finalize(q);
    sqlite3_close(db);
    return out;
}

void Seed(const std::string& dir, const Values& values) {
    SettingsStore store(dir);
    ASSERT_TRUE(store.Durable());
    for (auto& [k, v] : values) ASSERT_TRUE(store.Set(k, static_cast<std::int32_t>(v)));
}  // the last connection folds the log into the file and removes it

bool NothingSetAside(const std::string& dir) {
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".damaged-") != std::string::npos) return false;
    return true;
}

int CountLog(LogLevel level, std::string_view text) {
    int n = 0;
    for (auto& line : engine::Log::Captured())
        if (line.level == level && line.text.find(text) != std::string::npos) ++n;
    return n;
}

const Values Progress{{"SnowFightHighScore", 9999}, {"NumGamesPlayed", 41}, {"Muted", 1}};

// ---- at start --------------------------------------------------------------------------------

// Only SQLite's own verdict of corruption sets a store aside. Any other failure at start leaves
// the file as it is, runs on what could be read, says so once, and writes once the disk allows.
TEST_F(Faults, AFailedOpeningKeepsTheFileAndWritesOnceTheDiskAllows) {
    struct Case {
        const char* name;
        int writeFault, writeErrno, openFault, openErrno, readFault;
        bool valuesRead;  // the values could still be read during the fault
    };
    const Case cases[] = {
        {"DiskFull", SQLITE_FULL, ENOSPC, 0, 0, 0, true},
        {"WriteIoError", SQLITE_IOERR_WRITE, EIO, 0, 0, 0, true},
        {"OpenRefused", 0, 0, SQLITE_CANTOPEN, EIO, 0, false},
        {"ReadIoError", 0, 0, 0, 0, SQLITE_IOERR_READ, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Seed(dir.Path(), Progress);
        const std::string before = testing_support::ReadFile(File(dir));
        engine::Log::ClearCaptured();
        {
            FaultVfs::writeFault = c.writeFault;
            FaultVfs::writeErrno = c.writeErrno;
            FaultVfs::openFault = c.openFault;
            FaultVfs::openErrno = c.openErrno;
            FaultVfs::readFault = c.readFault;
            SettingsStore store(dir.Path());
            EXPECT_TRUE(store.AsidePath().empty());
            EXPECT_EQ(CountLog(LogLevel::Warning, "Stored settings at"), 1);
            // What the game shows during the fault.
            EXPECT_EQ(store.Get("SnowFightHighScore"), c.valuesRead ? 9999 : 0);
            EXPECT_EQ(store.Get("NumGamesPlayed"), c.valuesRead ? 41 : 0);
            // The first change tries to open the file again; it costs no more than a frame can bear.
            auto t0 = std::chrono::steady_clock::now();
            EXPECT_FALSE(store.Set("NumGamesPlayed", store.Get("NumGamesPlayed") + 1));
            EXPECT_FALSE(store.Set("SledHighScore", 77));  // a key the disk does not hold yet
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            std::printf("[ open fault ] %s: two refused changes took %.2f ms\n", c.name, ms);
            EXPECT_LT(ms, 50.0);
            EXPECT_EQ(store.PendingCount(), 2u);
            // The file is exactly as it was, nothing set aside.
            FaultVfs::Clear();
            EXPECT_EQ(testing_support::ReadFile(File(dir)), before);
            EXPECT_TRUE(NothingSetAside(dir.Path()));
            // The fault is gone: the next change carries the pending ones with it.
            std::this_thread::sleep_for(SettingsStore::RetryInterval);
            EXPECT_TRUE(store.Set("NumGamesOpened", 3));
            EXPECT_EQ(store.PendingCount(), 0u);
            EXPECT_EQ(store.Get("SnowFightHighScore"), 9999);
            // A stored value the launch could not read is never overwritten by a default.
            EXPECT_EQ(store.Get("NumGamesPlayed"), c.valuesRead ? 42 : 41);
        }
        Values disk = OnDisk(dir.Path());
        EXPECT_EQ(disk["SnowFightHighScore"], 9999);
        EXPECT_EQ(disk["NumGamesPlayed"], c.valuesRead ? 42 : 41);
        EXPECT_EQ(disk["SledHighScore"], 77);
        EXPECT_EQ(disk["NumGamesOpened"], 3);
        EXPECT_EQ(disk["Muted"], 1);
        EXPECT_TRUE(NothingSetAside(dir.Path()));
    }
}

// ---- during play -----------------------------------------------------------------------------

// A write the disk refuses stays pending: the game shows the new value at once, and the disk gets
// it with the next write, with the retry a second later, or at exit at the latest.
TEST_F(Faults, ARefusedWriteStaysPendingUntilItIsOnDisk) {
    enum class Then { NextWrite, Retry, Exit };
    struct Case {
        const char* name;
        int fault, err;
        Then then;
    };
    const Case cases[] = {
        {"DiskFullThenNextWrite", SQLITE_FULL, ENOSPC, Then::NextWrite},
        {"IoErrorThenRetry", SQLITE_IOERR_WRITE, EIO, Then::Retry},
        {"DiskFullThenExit", SQLITE_FULL, ENOSPC, Then::Exit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Seed(dir.Path(), {{"NumGamesPlayed", 41}, {"SnowFightHighScore", 10}});
        engine::Log::ClearCaptured();
        {
            SettingsStore store(dir.Path());
            ASSERT_TRUE(store.Durable());
            FaultVfs::writeFault = c.fault;
            FaultVfs::writeErrno = c.err;
            EXPECT_FALSE(store.Set("NumGamesPlayed", 42));
            EXPECT_FALSE(store.Set("SnowFightHighScore", 140));
            EXPECT_FALSE(store.Set("NumGamesOpened", 5));
            store.RetryPending();
            EXPECT_EQ(store.Get("NumGamesPlayed"), 42);
            EXPECT_EQ(store.Get("SnowFightHighScore"), 140);
            EXPECT_EQ(CountLog(LogLevel::Warning, "could not save"), 1);  // once, not per write
            FaultVfs::Clear();
            EXPECT_EQ(OnDisk(dir.Path())["SnowFightHighScore"], 10);  // nothing half-written
            switch (c.then) {
                case Then::NextWrite:
                    EXPECT_TRUE(store.Set("Muted", 1));
                    EXPECT_EQ(store.PendingCount(), 0u);
                    break;
                case Then::Retry:
                    store.RetryPending();  // too soon after the last attempt: waits
                    EXPECT_EQ(store.PendingCount(), 3u);
                    std::this_thread::sleep_for(SettingsStore::RetryInterval);
                    store.RetryPending();
                    EXPECT_EQ(store.PendingCount(), 0u);
                    break;
                case Then::Exit:
                    break;
            }
        }
        Values disk = OnDisk(dir.Path());
        EXPECT_EQ(disk["NumGamesPlayed"], 42);
        EXPECT_EQ(disk["SnowFightHighScore"], 140);
        EXPECT_EQ(disk["NumGamesOpened"], 5);
        EXPECT_EQ(disk.count("Muted"), c.then == Then::NextWrite ? 1u : 0u);
    }
}

// Holds the store's write lock from another process until told to let go.
class LockHolder {
public:
    explicit LockHolder(const std::string& file, const char* sql = "BEGIN IMMEDIATE") {
        int ready[2], go[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(go), 0);
        _pid = fork();
        if (_pid == 0) {
            close(ready[0]);
            close(go[1]);
            sqlite3* db = nullptr;
            if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) _exit(2);
            if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) _exit(3);
            char byte = 1;
            if (write(ready[1], &byte, 1) != 1) _exit(4);
            if (read(go[0], &byte, 1) < 0) _exit(5);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            _exit(0);
        }
        close(ready[1]);
        close(go[0]);
        _go = go[1];
        char byte = 0;
        EXPECT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
    }
    void Release() {
        if (_pid <= 0) return;
        close(_go);
        int status = 0;
        waitpid(_pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        _pid = -1;
    }
    ~LockHolder() { Release(); }

private:
    pid_t _pid = -1;
    int _go = -1;
};

struct Timing {
    double median = 0, max = 0;
};
Timing TimeWrites(SettingsStore& store, int n, int base, bool expectOk) {
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        bool ok = store.Set("key" + std::to_string(i % 4), base + i);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        EXPECT_EQ(ok, expectOk) << "write " << i;
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

// Another program holding the write lock: each write gives up after a few milliseconds instead of
// freezing the frame, and what was refused is written once the lock is free.
TEST_F(Faults, ALockHeldElsewhereNeverStallsAWrite) {
    TempDir dir;
    Seed(dir.Path(), {{"NumGamesPlayed", 41}});
    SettingsStore store(dir.Path());
    ASSERT_TRUE(store.Durable());
    Timing free = TimeWrites(store, 40, 0, true);
    Timing locked;
    {
        LockHolder holder(File(dir));
        locked = TimeWrites(store, 40, 100, false);
        EXPECT_FALSE(store.Set("NumGamesPlayed", 42));
        EXPECT_EQ(store.Get("NumGamesPlayed"), 42);
        EXPECT_EQ(OnDisk(dir.Path())["NumGamesPlayed"], 41);  // readers are not blocked
        holder.Release();
    }
    std::printf("[ lock test ] write, lock free: median %.2f ms, max %.2f ms; lock held elsewhere: "
                "median %.2f ms, max %.2f ms (busy timeout %d ms)\n",
                free.median, free.max, locked.median, locked.max, SettingsStore::WriteBusyMs);
    // A few milliseconds, with room for a loaded machine (a descheduled test process can add a
    // hundred); the old 2 s timeout fails both by far.
    EXPECT_LT(locked.median, 4.0 * SettingsStore::WriteBusyMs);
    EXPECT_LT(locked.max, 500.0);
    EXPECT_TRUE(store.Set("NumGamesOpened", 1));
    Values disk = OnDisk(dir.Path());
    EXPECT_EQ(disk["NumGamesPlayed"], 42);
    EXPECT_EQ(disk["key3"], 139);
    EXPECT_EQ(disk["NumGamesOpened"], 1);
}

// Another program holding the whole file (an exclusive lock) at start: nothing can be read, so
// the game runs on defaults without touching the file; once it is free, what the launch changed
// is written and what it could not read keeps its stored value.
TEST_F(Faults, AFileLockedElsewhereAtStartIsLeftAloneAndJoinedLater) {
    TempDir dir;
    Seed(dir.Path(), Progress);
    LockHolder holder(File(dir), "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT * FROM settings;");
    auto t0 = std::chrono::steady_clock::now();
    SettingsStore store(dir.Path());
    const double openMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("[ lock test ] opening against an exclusive lock: %.0f ms (once, at start)\n", openMs);
    EXPECT_TRUE(store.AsidePath().empty());
    EXPECT_EQ(store.Get("SnowFightHighScore"), 0);
    EXPECT_EQ(CountLog(LogLevel::Warning, "cannot be opened now"), 1);
    EXPECT_FALSE(store.Set("SnowFightHighScore", 12));
    EXPECT_FALSE(store.Set("SledHighScore", 30));
    holder.Release();
    std::this_thread::sleep_for(SettingsStore::RetryInterval);
    EXPECT_TRUE(store.Set("NumGamesOpened", 1));
    EXPECT_EQ(store.Get("SnowFightHighScore"), 9999) << "the stored best it never saw stays";
    Values disk = OnDisk(dir.Path());
    EXPECT_EQ(disk["SnowFightHighScore"], 9999);
    EXPECT_EQ(disk["NumGamesPlayed"], 41);
    EXPECT_EQ(disk["SledHighScore"], 30);
    EXPECT_EQ(disk["NumGamesOpened"], 1);
    EXPECT_TRUE(NothingSetAside(dir.Path()));
}

// The same through the game's loop: one second of frames (60), each changing a setting, while
// another program holds the lock. It used to take the busy timeout per frame (2 s each).
TEST_F(Faults, ASecondOfPlayUnderALockTakesAboutASecond) {
    TempDir dir;
    Seed(dir.Path(), {{"NumGamesPlayed", 41}});
    testing_support::HarnessOptions o;
    o.dataDir = dir.Path();
    o.installBackends = true;
    testing_support::Harness h(o);
    h.LoadSnippet(R"([{"name": "Nothing"}])");
    auto play = [&](int base) {
        double worst = 0;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 60; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            engine::Settings::SetInt("NumGamesPlayed", base + i);
            h.Step();
            worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        return std::pair{std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(), worst};
    };
    auto [freeTotal, freeWorst] = play(100);
    std::pair<double, double> locked;
    {
        LockHolder holder(File(dir));
        locked = play(200);
        EXPECT_EQ(engine::Settings::GetInt("NumGamesPlayed"), 259);
    }
    std::printf("[ lock test ] 60 frames with a change each: lock free %.1f ms (worst frame %.2f ms); "
                "lock held elsewhere %.1f ms (worst frame %.2f ms)\n",
                freeTotal, freeWorst, locked.first, locked.second);
    EXPECT_LT(locked.first, 60 * 4.0 * SettingsStore::WriteBusyMs + 500);
    // Free again: the retry (at most a second later) writes what the lock refused.
    ASSERT_TRUE(h.StepUntil([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // frames at a real pace
        return OnDisk(dir.Path())["NumGamesPlayed"] == 259;
    }, 10));
}

// ---- read-only folders -----------------------------------------------------------------------

// The file system refuses every writing open (a read-only mount as SQLite meets it): the store is
// read, changes are kept in memory, one warning; the disk is untouched.
TEST_F(Faults, AFolderThatRefusesWritingIsReadOnly) {
    for (int err : {EROFS, EACCES}) {
        SCOPED_TRACE(err);
        TempDir dir;
        Seed(dir.Path(), Progress);
        const std::string before = testing_support::ReadFile(File(dir));
        engine::Log::ClearCaptured();
        {
            FaultVfs::openFault = SQLITE_CANTOPEN;
            FaultVfs::openErrno = err;
            FaultVfs::openFaultWritesOnly = true;
            SettingsStore store(dir.Path());
            EXPECT_TRUE(store.ReadOnly());
            EXPECT_TRUE(store.AsidePath().empty());
            EXPECT_EQ(store.Get("SnowFightHighScore"), 9999);
            EXPECT_FALSE(store.Set("SnowFightHighScore", 10000));
            EXPECT_EQ(store.Get("SnowFightHighScore"), 10000);
            EXPECT_EQ(engine::Log::Captured().size(), 1u);
            EXPECT_EQ(CountLog(LogLevel::Warning, "are read-only"), 1);
            EXPECT_EQ(testing_support::ReadFile(File(dir)), before);
            FaultVfs::Clear();
            // Writable again: the change kept in memory reaches the disk at exit.
        }
        EXPECT_EQ(OnDisk(dir.Path())["SnowFightHighScore"], 10000);
        EXPECT_EQ(OnDisk(dir.Path())["NumGamesPlayed"], 41);
    }
}

// Runs `body` in a child process with a mount namespace of its own (so mounts vanish with it);
// returns "" or what went wrong, or "skip: ..." when mounting is not allowed here.
std::string InOwnMountNamespace(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string result;
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            result = "skip: no mount namespace here";
        else
            result = body();
        if (write(fds[1], result.data(), result.size()) < 0) _exit(3);
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += " (child status " + std::to_string(status) + ")";
    return out;
}

#define CHILD_EXPECT(cond) \
    if (!(cond)) return std::string("line ") + std::to_string(__LINE__) + ": " #cond

std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A real read-only mount of a folder holding a valid store (as root, permission bits would not
// stop anything; a read-only mount does).
TEST_F(Faults, AReadOnlyMountShowsTheStoredValues) {
    TempDir dir, view;
    Seed(dir.Path(), Progress);
    const std::string before = testing_support::ReadFile(File(dir));
    const auto files = Listing(dir.Path());
    FaultVfs::Uninstall();  // the real file system only
    std::string result = InOwnMountNamespace([&]() -> std::string {
        if (mount(dir.Path().c_str(), view.Path().c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, view.Path().c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return "skip: bind mounts not allowed here";
        engine::Log::ClearCaptured();
        SettingsStore store(view.Path());
        CHILD_EXPECT(store.ReadOnly());
        CHILD_EXPECT(store.AsidePath().empty());
        CHILD_EXPECT(store.Get("SnowFightHighScore") == 9999);
        CHILD_EXPECT(store.Get("NumGamesPlayed") == 41);
        CHILD_EXPECT(!store.Set("NumGamesPlayed", 42));
        CHILD_EXPECT(store.Get("NumGamesPlayed") == 42);
        CHILD_EXPECT(CountLog(LogLevel::Warning, "read-only") == 1);
        return "";
    });
    if (result.starts_with("skip:")) GTEST_SKIP() << result;
    EXPECT_EQ(result, "");
    EXPECT_EQ(testing_support::ReadFile(File(dir)), before);
    EXPECT_EQ(Listing(dir.Path()), files);  // no log, index or aside file made
    EXPECT_EQ(OnDisk(dir.Path())["NumGamesPlayed"], 41);
}

// A tiny real file system that fills up: at start (the store is read as it stands) and during
// play (writes stay pending); once space is freed everything reaches the disk.
TEST_F(Faults, ATinyFullDiskLosesNothing) {
    TempDir mnt;
    FaultVfs::Uninstall();
    std::string result = InOwnMountNamespace([&]() -> std::string {
        if (mount("tmpfs", mnt.Path().c_str(), "tmpfs", 0, "size=512k") != 0)
            return "skip: tmpfs mounts not allowed here";
        const std::string dir = mnt.Path() + "/data";
        const std::string filler = mnt.Path() + "/filler";
        int lastSled = 0;
        auto fill = [&] {
            int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            std::string block(4096, 'x');
            while (write(fd, block.data(), block.size()) > 0) {}
            close(fd);
        };
        {
            SettingsStore store(dir);
            CHILD_EXPECT(store.Durable());
            CHILD_EXPECT(store.Set("SnowFightHighScore", 9999));
            CHILD_EXPECT(store.Set("NumGamesPlayed", 41));
        }
        fill();
        {
            SettingsStore store(dir);  // no room for the log's index: read as it stands
            CHILD_EXPECT(store.AsidePath().empty());
            CHILD_EXPECT(store.Get("SnowFightHighScore") == 9999);
            CHILD_EXPECT(!store.Set("NumGamesPlayed", 42));
            CHILD_EXPECT(store.Get("NumGamesPlayed") == 42);
            fs::remove(filler);
            std::this_thread::sleep_for(SettingsStore::RetryInterval);
            store.RetryPending();
            CHILD_EXPECT(store.PendingCount() == 0);
            // Full again during play: the open store's writes stay pending.
            fill();
            bool refused = false;
            for (int i = 0; i < 200 && !refused; ++i) refused = !store.Set("SledHighScore", lastSled = 100 + i);
            CHILD_EXPECT(refused);
            CHILD_EXPECT(store.PendingCount() > 0);
            fs::remove(filler);
        }  // written at exit
        SettingsStore again(dir);
        CHILD_EXPECT(again.Durable());
        CHILD_EXPECT(again.AsidePath().empty());
        CHILD_EXPECT(again.Get("SnowFightHighScore") == 9999);
        CHILD_EXPECT(again.Get("NumGamesPlayed") == 42);
        CHILD_EXPECT(again.Get("SledHighScore") == lastSled);
        return "";
    });
    if (result.starts_with("skip:")) GTEST_SKIP() << result;
    EXPECT_EQ(result, "");
}

}  // namespace

namespace {

// ---- two copies on one folder ----------------------------------------------------------------

std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (auto& e : fs::directory_iterator(dir)) files[e.path().filename().string()] = testing_support::ReadFile(e.path().string());
    return files;
}

// True while some process holds the folder's launch lock.
bool LockHeld(const std::string& dir) {
    int fd = open((dir + "/snowbound.lock").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return held;
}

// A second copy of the game on the same data folder says so and stops, touching nothing; once the
// first copy is killed its lock is gone and the next start runs.
TEST(SingleInstance, ASecondCopyOnTheSameFolderStopsAndAKilledOneDoesNotBlock) {
    TempDir dir;
    const std::string data = dir.File("data");
    Seed(data, {{"SnowFightHighScore", 168}, {"NumGamesPlayed", 24}});
    const std::string exe = testing_support::SnowboundExecutable();
    pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(exe.c_str(), exe.c_str(), "--headless", "--scene", "menu", "--frame-time", "0.02", "--seconds",
              "100000", "--data-dir", data.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!LockHeld(data) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(LockHeld(data)) << "the first copy never started";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past its start-up writes

    const auto before = Snapshot(data);
    std::string out;
    int rc = testing_support::RunCommand(exe + " --headless --scene menu --seconds 1 --data-dir " + data, &out);
    EXPECT_NE(rc, 0);
    EXPECT_NE(out.find("already running with the data folder " + data), std::string::npos) << out;
    EXPECT_EQ(Snapshot(data), before) << "the second copy changed nothing";

    kill(first, SIGKILL);
    int status = 0;
    waitpid(first, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    rc = testing_support::RunCommand(exe + " --headless --scene menu --seconds 0.5 --data-dir " + data, &out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out.find("already running"), std::string::npos) << out;
    Values disk = OnDisk(data);
    EXPECT_EQ(disk["SnowFightHighScore"], 168);
    EXPECT_EQ(disk["NumGamesPlayed"], 24);
}

}  // namespace
