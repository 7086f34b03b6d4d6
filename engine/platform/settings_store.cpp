#include "engine/platform/settings_store.h"

#include <ctime>
#include <filesystem>
#include <limits>
#include <system_error>

#include <SDL.h>
#include <sqlite3.h>

#include "engine/log.h"

namespace engine::platform {

namespace fs = std::filesystem;

namespace {

SettingsStore* g_current = nullptr;

std::string SqliteMessage(sqlite3* db, int rc) {
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return text + " (code " + std::to_string(rc) + ")";
}

bool Exec(sqlite3* db, const char* sql, std::string& problem) {
    char* message = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return true;
    problem = std::string(sql) + ": " + (message ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    return false;
}

// The first column of the first row of a one-row pragma, or "" with `problem` set.
bool QueryText(sqlite3* db, const char* sql, std::string& out, std::string& problem) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        problem = std::string(sql) + ": " + SqliteMessage(db, rc);
        return false;
    }
    out.clear();
    bool first = true;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        if (!first) out += "; ";
        out += text ? reinterpret_cast<const char*>(text) : "";
        first = false;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        problem = std::string(sql) + ": " + SqliteMessage(db, rc);
        return false;
    }
    return true;
}

bool IsBusy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

std::string Timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

}  // namespace

SettingsStore* SettingsStore::Current() { return g_current; }
void SettingsStore::SetCurrent(SettingsStore* store) { g_current = store; }

SettingsStore::SettingsStore(std::string directory) : _directory(std::move(directory)) {
    std::error_code ec;
    fs::create_directories(_directory, ec);
    const std::string path = (fs::path(_directory) / FileName).string();
    std::string problem;
    if (OpenAt(path, problem)) return;
    if (problem.starts_with("busy:")) {
        Log::Warning("Stored settings at " + path + " are in use by another program (" +
                     problem.substr(5) + "); settings are kept in memory for this launch");
        OpenInMemory();
        return;
    }
    if (fs::exists(path, ec)) MoveAside(problem);
    std::string second;
    if (OpenAt(path, second)) return;
    Log::Warning("Stored settings cannot be created at " + path + " (" + second +
                 "); settings are kept in memory for this launch");
    OpenInMemory();
}

SettingsStore::~SettingsStore() {
    if (g_current == this) g_current = nullptr;
    Close();
}

bool SettingsStore::OpenAt(const std::string& path, std::string& problem) {
    Close();
    _values.clear();
    int rc = sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        problem = "cannot open: " + SqliteMessage(_db, rc);
        Close();
        return false;
    }
    sqlite3_extended_result_codes(_db, 1);
    sqlite3_busy_timeout(_db, 2000);
    std::string mode;
    auto fail = [&](std::string why) {
        int code = sqlite3_extended_errcode(_db);
        problem = IsBusy(code) ? "busy:" + why : why;
        Close();
        _values.clear();
        return false;
    };
    // WAL keeps a committed write safe through a kill; synchronous must be set on every connection.
    if (!QueryText(_db, "PRAGMA journal_mode=WAL", mode, problem)) return fail(problem);
    if (mode != "wal") return fail("journal mode is '" + mode + "', not 'wal'");
    if (!Exec(_db, "PRAGMA synchronous=FULL", problem)) return fail(problem);
    std::string check;
    if (!QueryText(_db, "PRAGMA integrity_check", check, problem)) return fail(problem);
    if (check != "ok") return fail("integrity check: " + check);
    if (!Exec(_db,
              "CREATE TABLE IF NOT EXISTS settings ("
              "key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID",
              problem))
        return fail(problem);

    sqlite3_stmt* select = nullptr;
    rc = sqlite3_prepare_v2(_db, "SELECT key, value FROM settings", -1, &select, nullptr);
    if (rc != SQLITE_OK) return fail("reading: " + SqliteMessage(_db, rc));
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        if (sqlite3_column_type(select, 0) != SQLITE_TEXT ||
            sqlite3_column_type(select, 1) != SQLITE_INTEGER) {
            sqlite3_finalize(select);
            return fail("a row that is not a text key with an integer value");
        }
        sqlite3_int64 value = sqlite3_column_int64(select, 1);
        if (value < std::numeric_limits<std::int32_t>::min() ||
            value > std::numeric_limits<std::int32_t>::max()) {
            sqlite3_finalize(select);
            return fail("a value outside the 32-bit range");
        }
        const char* key = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        _values.emplace(std::string(key, static_cast<std::size_t>(sqlite3_column_bytes(select, 0))),
                        static_cast<std::int32_t>(value));
    }
    sqlite3_finalize(select);
    if (rc != SQLITE_DONE) return fail("reading: " + SqliteMessage(_db, rc));

    rc = sqlite3_prepare_v3(_db,
                            "INSERT INTO settings(key, value) VALUES(?1, ?2) "
                            "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                            -1, SQLITE_PREPARE_PERSISTENT, &_upsert, nullptr);
    if (rc != SQLITE_OK) return fail("preparing: " + SqliteMessage(_db, rc));
    rc = sqlite3_prepare_v3(_db, "DELETE FROM settings WHERE key = ?1", -1,
                            SQLITE_PREPARE_PERSISTENT, &_delete, nullptr);
    if (rc != SQLITE_OK) return fail("preparing: " + SqliteMessage(_db, rc));
    _path = path;
    return true;
}

void SettingsStore::Close() {
    if (_upsert) sqlite3_finalize(_upsert);
    if (_delete) sqlite3_finalize(_delete);
    _upsert = _delete = nullptr;
    if (_db) sqlite3_close_v2(_db);
    _db = nullptr;
}

void SettingsStore::MoveAside(const std::string& problem) {
    const std::string path = (fs::path(_directory) / FileName).string();
    std::string aside = path + ".damaged-" + Timestamp();
    std::error_code ec;
    for (int n = 2; fs::exists(aside, ec); ++n)
        aside = path + ".damaged-" + Timestamp() + "-" + std::to_string(n);
    fs::rename(path, aside, ec);
    if (ec) {
        Log::Warning("Stored settings at " + path + " are damaged (" + problem +
                     ") and could not be moved aside (" + ec.message() + ")");
        return;
    }
    // The log and index belong to the damaged file: keep the log beside it, drop the index.
    std::error_code ignored;
    if (fs::exists(path + "-wal", ignored)) fs::rename(path + "-wal", aside + "-wal", ignored);
    fs::remove(path + "-shm", ignored);
    _asidePath = aside;
    Log::Warning("Stored settings at " + path + " are damaged (" + problem + "); moved aside to " +
                 aside + "; starting with empty settings");
}

void SettingsStore::OpenInMemory() {
    Close();
    _values.clear();
    _path.clear();
}

std::int32_t SettingsStore::Get(std::string_view key, std::int32_t missing) const {
    auto it = _values.find(key);
    return it == _values.end() ? missing : it->second;
}

bool SettingsStore::Has(std::string_view key) const { return _values.find(key) != _values.end(); }

bool SettingsStore::Set(std::string_view key, std::int32_t value) {
    auto it = _values.find(key);
    if (it == _values.end()) it = _values.emplace(std::string(key), value).first;
    else it->second = value;
    if (!_db) return false;
    sqlite3_bind_text(_upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(_upsert, 2, value);
    int rc = sqlite3_step(_upsert);
    sqlite3_reset(_upsert);
    sqlite3_clear_bindings(_upsert);
    if (rc != SQLITE_DONE) {
        Log::Error("Stored settings: could not save " + std::string(key) + ": " +
                   SqliteMessage(_db, rc));
        return false;
    }
    return true;
}

bool SettingsStore::Delete(std::string_view key) {
    auto it = _values.find(key);
    if (it != _values.end()) _values.erase(it);
    if (!_db) return false;
    sqlite3_bind_text(_delete, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    int rc = sqlite3_step(_delete);
    sqlite3_reset(_delete);
    sqlite3_clear_bindings(_delete);
    if (rc != SQLITE_DONE) {
        Log::Error("Stored settings: could not delete " + std::string(key) + ": " +
                   SqliteMessage(_db, rc));
        return false;
    }
    return true;
}

void SettingsStore::Checkpoint() {
    if (!_db) return;
    int rc = sqlite3_wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (rc != SQLITE_OK && !IsBusy(rc))
        Log::Warning("Stored settings: checkpoint failed: " + SqliteMessage(_db, rc));
}

std::vector<std::pair<std::string, std::int32_t>> SettingsStore::All() const {
    return {_values.begin(), _values.end()};
}

std::string DefaultDataDirectory() {
    if (char* pref = SDL_GetPrefPath("", "snowbound")) {
        std::string dir = pref;
        SDL_free(pref);
        return dir;
    }
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/snowbound";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/snowbound";
    return ".";
}

}  // namespace engine::platform
