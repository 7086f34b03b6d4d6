#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "engine/log.h"
#include "engine/platform/settings_store.h"
#include "engine/settings.h"
#include "tests/support/harness.h"

namespace {

using engine::Settings;
using engine::platform::SettingsStore;
using testing_support::Harness;
using testing_support::HarnessOptions;
using testing_support::TempDir;
namespace fs = std::filesystem;

// Two harnesses given the same directory open the same stored settings, which is how these tests
// stand in for a restart.
HarnessOptions InDir(const std::string& dir) {
    HarnessOptions o;
    o.dataDir = dir;
    return o;
}

// Looks only at the top level of the directory and skips names ending in "-wal", so a database
// moved aside together with its log counts once.
std::vector<fs::path> AsideFiles(const std::string& dir) {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".damaged-") != std::string::npos &&
            !e.path().string().ends_with("-wal"))
            out.push_back(e.path());
    return out;
}

// The first harness lives in an inner block so that it is destroyed before the second opens the
// same directory; the checks after the block therefore read stored values.
TEST(Settings, ValuesSurviveARestartAndShowInTheDump) {
    TempDir dir;
    {
        Harness h(InDir(dir.Path()));
        // A missing key reads as 0, or as the default passed in. The HasKey check comes after this
        // read to show that asking for a value does not create the key.
        EXPECT_EQ(Settings::GetInt("SledHighScore"), 0);
        EXPECT_FALSE(Settings::HasKey("SledHighScore"));
        EXPECT_EQ(Settings::GetInt("SledHighScore", 7), 7);
        Settings::SetInt("SledHighScore", 42);
        Settings::SetInt("NumGamesOpened", 1);
        Settings::SetInt("NumGamesOpened", 2);  // overwrite, not a second row
        // The two ends of the 32-bit range must come back unchanged after the restart.
        Settings::SetInt("Low", INT_MIN);
        Settings::SetInt("High", INT_MAX);
        Settings::SetInt("Gone", 5);
        Settings::DeleteKey("Gone");
        EXPECT_EQ(Settings::GetInt("SledHighScore"), 42);
        EXPECT_EQ(fs::path(Settings::StorePath()).parent_path(), fs::path(dir.Path()));
        auto dump = h.Runtime().Dump();
        EXPECT_EQ(dump["settings"]["NumGamesOpened"], 2);
        EXPECT_FALSE(dump["settings"].contains("Gone"));
    }
    Harness h(InDir(dir.Path()));
    EXPECT_EQ(Settings::GetInt("SledHighScore"), 42);
    EXPECT_EQ(Settings::GetInt("NumGamesOpened"), 2);
    EXPECT_EQ(Settings::GetInt("Low"), INT_MIN);
    EXPECT_EQ(Settings::GetInt("High"), INT_MAX);
    EXPECT_FALSE(Settings::HasKey("Gone"));
    auto all = Settings::All();
    // Six names were never stored: of the five keys set, "Gone" was deleted, which leaves High,
    // Low, NumGamesOpened and SledHighScore. It is an ASSERT because front() on an empty list
    // would be undefined.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all.front().first, "High");  // key order
    EXPECT_TRUE(AsideFiles(dir.Path()).empty());
}

TEST(Settings, EachWriteIsOnDiskBeforeItReturns) {
    // A second connection sees the value at once: it was committed, not buffered.
    TempDir dir;
    SettingsStore writer(dir.Path());
    writer.Set("FinishedAskingRateApp", 1);
    // The writer is still open here, so the value cannot have reached the file merely through the
    // writer's closing.
    SettingsStore reader(dir.Path());
    EXPECT_EQ(reader.Get("FinishedAskingRateApp"), 1);
    EXPECT_TRUE(reader.AsidePath().empty());
}

// The reliability test: a child writes in a loop and reports each write that returned through a
// pipe; it is killed with SIGKILL at random moments. After each kill the store must open cleanly
// and hold every reported value (the one write in flight may or may not have landed).
TEST(Settings, KilledWriterNeverLosesAReportedWrite) {
    TempDir dir;
    // Write number c stores the value c under key c % 16, so a value tells which write made it:
    // write 35 goes to key3 and replaces the 19 that write 19 put there.
    constexpr int Keys = 16;
    constexpr int Kills = 250;
    auto keyOf = [](long long c) { return "key" + std::to_string(c % Keys); };
    std::vector<long long> expected(Keys, -1);  // -1: never reported
    // A fixed seed repeats the same delays on each run, though the point where a kill lands still
    // depends on scheduling.
    std::mt19937 rng(20261223);
    long long next = 0, reportedWrites = 0, inFlightLanded = 0;
    int killsMidWrite = 0;
    for (int round = 0; round < Kills; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const long long start = next;
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child leaves only through _exit or the kill, so it never runs the parent's test code
        // or destructors. Its exit codes tell what failed: 3 the opening, 4 a Set, 5 the pipe.
        if (pid == 0) {
            close(fds[0]);
            SettingsStore store(dir.Path());
            if (!store.Durable() || !store.AsidePath().empty()) _exit(3);
            // Write numbers start at 0, so -1 can travel through the same pipe as the "store is
            // open" marker without being taken for a write.
            const long long opened = -1;
            if (write(fds[1], &opened, sizeof opened) != static_cast<ssize_t>(sizeof opened)) _exit(5);
            for (long long c = start;; ++c) {
                // The report must follow a successful Set: a number in the pipe then stands for a
                // write that had returned. A kill between the two calls leaves one write stored
                // but unreported.
                if (!store.Set(keyOf(c), static_cast<std::int32_t>(c))) _exit(4);
                if (write(fds[1], &c, sizeof c) != static_cast<ssize_t>(sizeof c)) _exit(5);
            }
        }
        // The parent has to drop its own copy of the write end, or the draining loop below would
        // never see end of file and would block once the child is dead.
        close(fds[1]);
        // Kill at a random moment: one round in ten while the child opens the store, the others
        // once it writes, after up to a few dozen writes.
        long long c = 0;
        bool openedReported = false;
        long long firstReported = -2;  // a write report read before the kill, if any
        // Rounds 0, 10, 20 and so on skip the waiting and kill straight after the fork, which
        // makes 25 of the 250 rounds.
        if (round % 10 != 0) {
            openedReported = read(fds[0], &c, sizeof c) == static_cast<ssize_t>(sizeof c);
            ASSERT_TRUE(openedReported && c == -1);
            // Wait for the first write to return, so the kill lands in the write loop however
            // slowly a loaded machine runs the child; then a random moment after it.
            ASSERT_EQ(read(fds[0], &firstReported, sizeof firstReported), static_cast<ssize_t>(sizeof firstReported));
            // The delay is in microseconds, so at most 6 ms.
            std::uniform_int_distribution<int> delay(0, 6000);
            usleep(static_cast<useconds_t>(delay(rng)));
        }
        kill(pid, SIGKILL);
        int status = 0;
        // Waiting comes before draining and reopening: the child is gone by then, its pipe end and
        // database handles are closed, and what it had already put in the pipe can still be read.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child that left through one of its _exit codes was not ended by a signal, so a failed
        // open or Set shows up here.
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself, status " << status;
        // Until a report is seen, last sits one before start, which makes start itself the write
        // that may have been in flight.
        long long last = start - 1;
        if (firstReported >= 0) {
            ASSERT_EQ(firstReported, start);
            expected[static_cast<std::size_t>(firstReported % Keys)] = firstReported;
            last = firstReported;
            ++reportedWrites;
        }
        while (read(fds[0], &c, sizeof c) == static_cast<ssize_t>(sizeof c)) {
            // In the rounds that did not wait, the opening marker is still in the pipe and is
            // passed over once; a second -1 would fail the sequence check below.
            if (c == -1 && !openedReported) {
                openedReported = true;
                continue;
            }
            // Reports must be consecutive, because the in-flight number is worked out from the
            // last one.
            ASSERT_EQ(c, last + 1);
            expected[static_cast<std::size_t>(c % Keys)] = c;
            last = c;
            ++reportedWrites;
        }
        close(fds[0]);
        if (last >= start) ++killsMidWrite;
        // With start 100 and reports up to 130, write 131 is the one in doubt, and it can only
        // have touched key3, since 131 % 16 is 3.
        const long long inFlight = last + 1;

        engine::Log::ClearCaptured();
        // This connection closes at the end of the round, before the next fork; an open SQLite
        // connection must not be carried into a child process.
        SettingsStore store(dir.Path());
        ASSERT_TRUE(store.Durable());
        ASSERT_TRUE(store.AsidePath().empty()) << "store set aside after kill " << round;
        for (int k = 0; k < Keys; ++k) {
            const std::string key = "key" + std::to_string(k);
            const long long want = expected[static_cast<std::size_t>(k)];
            // A key with no reported write may be absent. If it is present, it must pass the
            // in-flight check below.
            if (want < 0 && !store.Has(key)) continue;
            const long long got = store.Get(key);
            if (got == want) continue;
            // A difference is accepted only on the in-flight write's key and only if the key holds
            // exactly that write's value. An older value there would mean a reported write was
            // lost.
            ASSERT_TRUE(k == inFlight % Keys && got == inFlight)
                << "kill " << round << ": " << key << " holds " << got << ", reported " << want;
            // The landed value becomes the one later rounds must find, since it is now committed
            // even though it was never reported.
            expected[static_cast<std::size_t>(k)] = got;
            ++inFlightLanded;
        }
        // The in-flight number is skipped whether or not it landed, so no number is written twice
        // and a value found later points to a single write.
        next = inFlight + 1;
    }
    std::printf("[ kill test ] %d kills (%d after at least one write), %lld reported writes, "
                "%lld unreported in-flight writes found committed\n",
                Kills, killsMidWrite, reportedWrites, inFlightLanded);
    // The 225 waiting rounds each see a first report before the kill, so the 125 required here
    // leaves a wide margin.
    EXPECT_GE(killsMidWrite, Kills / 2);  // most kills hit the write loop
}

// One way to spoil a closed store file. The name becomes part of the test's name, so it may hold
// only letters, digits and underscores.
struct Damage {
    const char* name;
    void (*apply)(const std::string& file);
};

// Keeps the file's size and replaces its whole content; the fixed seed gives the same bytes each
// time.
void RandomBytes(const std::string& file) {
    auto size = fs::file_size(file);
    std::mt19937 rng(7);
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    testing_support::WriteFile(file, bytes);
}
// The extra 100 bytes put the cut inside a page: a file of 40960 bytes becomes 20580, which is
// five pages of 4096 and a fragment.
void Truncated(const std::string& file) { fs::resize_file(file, fs::file_size(file) / 2 + 100); }
// Opening for both input and output keeps the rest of the file. The 40 bytes are the 39 characters
// and their closing null, enough to cover the 16-byte signature a SQLite file begins with.
void HeaderScribbled(const std::string& file) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(0);
    f.write("this is not what a database starts with", 40);
}
void InteriorPageZeroed(const std::string& file) {
    // Keeps a valid header; a b-tree page in the middle is wiped.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    std::string zeros(4096, '\0');
    // Bytes 8192 to 12287, the third page of 4096. The test's size check before the damage
    // guarantees that the file reaches past them.
    f.seekp(4096 * 2);
    f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
}
void TextFile(const std::string& file) { testing_support::WriteFile(file, "SledHighScore=12\n"); }

class DamagedStore : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedStore, IsMovedAsideAndTheGameStartsEmpty) {
    TempDir dir;
    const std::string file = dir.File(SettingsStore::FileName);
    {
        SettingsStore store(dir.Path());
        // Enough rows to spread the table over several pages, so that there is an interior page to
        // wipe and something to truncate.
        for (int i = 0; i < 2000; ++i) store.Set("filler" + std::to_string(i), i);
    }  // the last connection folds the log into the file
    // With a log left behind, part of the data would live outside the file about to be damaged,
    // and SQLite could bring it back over the damage.
    ASSERT_FALSE(fs::exists(file + "-wal"));
    ASSERT_GT(fs::file_size(file), 4u * 4096);
    GetParam().apply(file);
    // Taken after the damage and before the store opens the file, so the comparison below shows
    // that moving it aside changed no byte.
    const std::string damaged = testing_support::ReadFile(file);

    engine::Log::ClearCaptured();
    {
        Harness h(InDir(dir.Path()));
        EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Warning, "moved aside"));
        EXPECT_TRUE(Settings::All().empty());
        Settings::SetInt("SledHighScore", 9);
        // Only the value just set is there: none of the 2000 filler rows were carried over.
        EXPECT_EQ(h.Runtime().Dump()["settings"].size(), 1u);
    }
    auto aside = AsideFiles(dir.Path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(testing_support::ReadFile(aside[0].string()), damaged);  // kept as it was

    engine::Log::ClearCaptured();
    // The second start must find the replacement file in order: it holds the 9 written after the
    // move, and nothing is moved again.
    Harness again(InDir(dir.Path()));
    EXPECT_EQ(Settings::GetInt("SledHighScore"), 9);
    EXPECT_FALSE(engine::Log::Contains(engine::LogLevel::Warning, "moved aside"));
}

INSTANTIATE_TEST_SUITE_P(Settings, DamagedStore,
                         ::testing::Values(Damage{"RandomBytes", RandomBytes},
                                           Damage{"Truncated", Truncated},
                                           Damage{"HeaderScribbled", HeaderScribbled},
                                           Damage{"InteriorPageZeroed", InteriorPageZeroed},
                                           Damage{"TextFile", TextFile}),
                         [](const auto& info) { return std::string(info.param.name); });

// A row another program wrote with the wrong type costs only its own key: the store is kept, the
// key reads as missing (with a warning naming it) and the next change of it replaces the row.
TEST(Settings, AWrongTypedRowIsSkippedAndReplacedByTheNextChange) {
    struct Case {
        const char* name;
        const char* insert;  // the bad row; the table below accepts any type
        const char* warning;
    };
    // The number cases lie outside 32 bits: 1099511627776 is 2^40, whose low 32 bits are all zero,
    // and -2147483649 is one below INT_MIN. In the key cases x'426164' holds the bytes of "Bad" as
    // a blob, and 42ff64 puts the byte ff, which UTF-8 never uses, between B and d.
    const Case cases[] = {
        {"Text", "INSERT INTO settings VALUES('Bad', 'x')", "\"Bad\" is text"},
        {"Real", "INSERT INTO settings VALUES('Bad', 1.5)", "\"Bad\" is a real number"},
        {"Blob", "INSERT INTO settings VALUES('Bad', x'0102')", "\"Bad\" is a blob"},
        {"Null", "INSERT INTO settings VALUES('Bad', NULL)", "\"Bad\" is NULL"},
        {"Over32Bits", "INSERT INTO settings VALUES('Bad', 1099511627776)", "\"Bad\" (1099511627776)"},
        {"Under32Bits", "INSERT INTO settings VALUES('Bad', -2147483649)", "\"Bad\" (-2147483649)"},
        {"BlobKey", "INSERT INTO settings VALUES(x'426164', 4)", "key \"Bad\" is a blob"},
        {"NotUtf8Key", "INSERT INTO settings VALUES(CAST(x'42ff64' AS TEXT), 4)", "key \"B\\xffd\" is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.File(SettingsStore::FileName);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        // As another program (or an older version) might have made it: no types enforced.
        ASSERT_EQ(sqlite3_exec(db,
                               "PRAGMA journal_mode=WAL; CREATE TABLE settings (key PRIMARY KEY, value) WITHOUT ROWID;"
                               "INSERT INTO settings VALUES('SnowFightHighScore', 9999), ('NumGamesPlayed', 41);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, c.insert, nullptr, nullptr, nullptr), SQLITE_OK);
        // Closed before the harness starts, so the store meets a finished file with no other
        // connection on it.
        sqlite3_close(db);

        engine::Log::ClearCaptured();
        {
            Harness h(InDir(dir.Path()));
            EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Warning, c.warning));
            EXPECT_EQ(Settings::GetInt("SnowFightHighScore"), 9999);
            EXPECT_EQ(Settings::GetInt("NumGamesPlayed"), 41);
            EXPECT_FALSE(Settings::HasKey("Bad"));
            // The two good rows alone are counted; the bad one is left out whether its key or its
            // value is at fault.
            EXPECT_EQ(Settings::All().size(), 2u);
            auto dump = h.Runtime().Dump().dump();  // every key shown is valid text
            EXPECT_NE(dump.find("9999"), std::string::npos);
            Settings::SetInt("Bad", 7);
        }
        EXPECT_TRUE(AsideFiles(dir.Path()).empty());
        // Read through plain SQLite so that the check sees the type really stored, not the store's
        // own reading of it.
        ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* q = nullptr;
        // In SQLite a text never equals a blob, so in the BlobKey case this query finds only the
        // row the SetInt made under the text key.
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT typeof(value), value FROM settings WHERE key = 'Bad'", -1, &q, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)), "integer");
        EXPECT_EQ(sqlite3_column_int(q, 1), 7);
        sqlite3_finalize(q);
        sqlite3_close(db);
        engine::Log::ClearCaptured();
        SettingsStore again(dir.Path());
        EXPECT_EQ(again.Get("Bad"), 7);
        EXPECT_EQ(again.Get("SnowFightHighScore"), 9999);
    }
}

TEST(Settings, UnusableDirectoryKeepsValuesForTheLaunch) {
    TempDir dir;
    const std::string notADir = dir.File("file");
    testing_support::WriteFile(notADir, "x");
    engine::Log::ClearCaptured();
    // The path runs through a regular file, so no directory can be made there, even for a user
    // whom permissions would not stop.
    Harness h(InDir(notADir + "/settings"));
    EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Warning, "kept in memory"));
    Settings::SetInt("SledHighScore", 3);
    EXPECT_EQ(Settings::GetInt("SledHighScore"), 3);
    EXPECT_EQ(Settings::StorePath(), "");
}

// Runs one statement on the file through a connection of its own; "" or the first column of
// the first row.
std::string Sql(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    // EXPECT instead of ASSERT, because ASSERT returns without a value and this function must
    // return a string.
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    std::string out;
    // Prepare compiles only the first statement of the text; anything after its semicolon would be
    // ignored. Several statements need sqlite3_exec, as the foreign table test uses.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        // The null check covers a NULL column, which therefore gives the same "" as no row at all.
        if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
            out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        // The statement goes first, since sqlite3_close refuses a connection that still has one
        // open.
        sqlite3_finalize(stmt);
    } else {
        // The message is returned as the result, so a comparison with an expected value fails and
        // shows the reason.
        out = std::string("error: ") + sqlite3_errmsg(db);
    }
    sqlite3_close(db);
    return out;
}

TEST(Settings, ABatchLandsInOneTransactionWhenItsOutermostEnds) {
    TempDir dir;
    SettingsStore writer(dir.Path());
    const std::string file = dir.File(SettingsStore::FileName);
    writer.Set("SledHighScore", 5);
    writer.BeginBatch();
    writer.Set("SledHighScore", 9);
    // Batches nest: ending this inner one succeeds but writes nothing, and only the matching outer
    // EndBatch commits both integers and the blob.
    writer.BeginBatch();
    writer.Set("SledHighScore.2", 5);
    const std::uint8_t ride[] = {1, 2, 3};
    writer.SetBlob("Ride", ride, sizeof ride);
    EXPECT_TRUE(writer.EndBatch());
    // Nothing of it is on disk yet, while this launch reads its own values.
    EXPECT_EQ(Sql(file, "SELECT value FROM settings WHERE key = 'SledHighScore'"), "5");
    EXPECT_EQ(Sql(file, "SELECT count(*) FROM settings WHERE key = 'SledHighScore.2'"), "0");
    EXPECT_EQ(writer.Get("SledHighScore.2"), 5);
    EXPECT_TRUE(writer.EndBatch());
    EXPECT_EQ(Sql(file, "SELECT value FROM settings WHERE key = 'SledHighScore'"), "9");
    EXPECT_EQ(Sql(file, "SELECT value FROM settings WHERE key = 'SledHighScore.2'"), "5");
    EXPECT_EQ(Sql(file, "SELECT length(value) FROM blobs WHERE key = 'Ride'"), "3");
    EXPECT_EQ(writer.PendingCount(), 0u);
}

TEST(Settings, RecordingsLiveInATableBesideTheSettingsAndSurviveARestart) {
    TempDir dir;
    std::vector<std::uint8_t> ride(4800);
    // The values wrap at 256, so i = 37 gives 259 - 256 = 3. As 7 is odd, all 256 byte values
    // occur, zero included, and a copy that stopped at a zero byte would be noticed.
    for (std::size_t i = 0; i < ride.size(); ++i) ride[i] = static_cast<std::uint8_t>(i * 7);
    {
        Harness h(InDir(dir.Path()));
        Settings::SetInt("SledHighScore", 3);
        Settings::SetBlob("DailySledGhost", ride);
        Settings::SetBlob("Gone", ride);
        Settings::DeleteBlob("Gone");
        auto dump = h.Runtime().Dump();
        // The dump shows a recording's length in bytes, not its content.
        EXPECT_EQ(dump["settingsBlobs"]["DailySledGhost"], 4800);
        EXPECT_FALSE(dump["settings"].contains("DailySledGhost"));  // not an integer setting
    }
    const std::string file = dir.File(SettingsStore::FileName);
    // The integers' table is as it always was.
    EXPECT_EQ(Sql(file, "SELECT sql FROM sqlite_master WHERE name = 'settings'"),
              "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID");
    Harness h(InDir(dir.Path()));
    // ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(Settings::GetBlob("DailySledGhost"), nullptr);
    EXPECT_EQ(*Settings::GetBlob("DailySledGhost"), ride);
    EXPECT_EQ(Settings::GetBlob("Gone"), nullptr);
    EXPECT_EQ(Settings::GetInt("SledHighScore"), 3);
}

TEST(Settings, AForeignRecordingsTableCostsOnlyTheRecordings) {
    struct Case {
        const char* what;
        const char* sql;
    };
    // The first table lacks the expected columns. The second has the right shape but a wrong row:
    // a BLOB column converts nothing, so the string stays text.
    const Case cases[] = {
        {"a table of another shape", "CREATE TABLE blobs (x INTEGER)"},
        {"a row of text", "CREATE TABLE blobs (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL);"
                          "INSERT INTO blobs VALUES ('DailySledGhost', 'not bytes')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        {
            SettingsStore first(dir.Path());
            first.Set("SledHighScore", 12);
        }
        const std::string file = dir.File(SettingsStore::FileName);
        // The first store's own table has to go, or the CREATE TABLE in each case would fail on
        // the existing name.
        Sql(file, "DROP TABLE blobs");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);

        engine::Log::ClearCaptured();
        SettingsStore store(dir.Path());
        EXPECT_EQ(store.Get("SledHighScore"), 12);
        EXPECT_EQ(store.GetBlob("DailySledGhost"), nullptr);
        EXPECT_TRUE(store.Durable());
        int warnings = 0;
        // Each comparison adds 1 or 0, so this counts the warnings; exactly one is expected per
        // opening.
        for (const auto& line : engine::Log::Captured()) warnings += line.level == engine::LogLevel::Warning;
        EXPECT_EQ(warnings, 1);
        // The integers go on being written; a recording is kept for the launch at least.
        const std::uint8_t ride[] = {9};
        // The result is not checked, as the table may not accept the row; only reading it back
        // within this launch is required below.
        store.SetBlob("DailySledGhost", ride, 1);
        EXPECT_TRUE(store.Set("SledHighScore", 13));
        EXPECT_EQ(Sql(file, "SELECT value FROM settings WHERE key = 'SledHighScore'"), "13");
        ASSERT_NE(store.GetBlob("DailySledGhost"), nullptr);
    }
}

}  // namespace
