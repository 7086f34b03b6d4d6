#include "engine/platform/settings_store.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <system_error>

#include <unistd.h>

#include <SDL.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "engine/log.h"
#include "engine/scene_memory.h"
#include "engine/web.h"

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
bool IsDamage(int rc) { return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB; }

// The folder lets us create files and the file (if there) lets us write. As root this only says
// no on a read-only mount; a refusal that shows only when writing is handled like a full disk.
bool Writable(const std::string& directory, const std::string& file) {
    if (access(directory.c_str(), W_OK | X_OK) != 0) return false;
    return access(file.c_str(), F_OK) != 0 || access(file.c_str(), W_OK) == 0;
}

// Keys are shown in the dump as JSON text: they must be valid UTF-8.
bool ValidUtf8(const unsigned char* s, int n) {
    try {
        (void)nlohmann::json(std::string(reinterpret_cast<const char*>(s), static_cast<std::size_t>(n))).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

// A key as a warning can show it: printable ASCII kept, anything else as \xNN.
std::string Printable(const unsigned char* s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        if (s[i] >= 0x20 && s[i] < 0x7f && s[i] != '"') {
            out += static_cast<char>(s[i]);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", s[i]);
            out += hex;
        }
    }
    return out;
}

const char* TypeName(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "an integer";
        case SQLITE_FLOAT: return "a real number";
        case SQLITE_TEXT: return "text";
        case SQLITE_BLOB: return "a blob";
        default: return "NULL";
    }
}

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
    _filePath = (fs::path(_directory) / FileName).string();
    const std::string& path = _filePath;
    // Only a regular file can be a store: opening a pipe in its place would wait for a writer
    // for good, and a folder cannot be opened. Either is set aside like a damaged store.
    if (std::error_code st; fs::exists(fs::symlink_status(path, st)) && !fs::is_regular_file(fs::status(path, st)))
        MoveAside("not a regular file");
    std::string problem;
    Values read;
    if (Writable(_directory, path)) {
        Outcome outcome = Connect(path, false, read, problem);
        if (outcome == Outcome::Damaged) {
            MoveAside(problem);
            if (!_asidePath.empty()) outcome = Connect(path, false, read, problem);
        }
        if (outcome == Outcome::Ok) {
            _values = std::move(read);
            _blobs = std::move(_readBlobs);
            _path = path;
            return;
        }
        // Busy, a full disk, an I/O error, a refusal: the file stays as it is. Read what can be
        // read and try writing again later.
        std::string reading;
        const bool refused = _refusedWriting;
        if (Connect(path, true, read, reading) == Outcome::Ok) {
            _values = std::move(read);
            _blobs = std::move(_readBlobs);
            _path = path;
            if (refused)  // a read-only mount or a file we may not write
                Log::Warning("Stored settings at " + path + " are read-only (" + problem +
                             "); changes are kept in memory for this launch");
            else
                Log::Warning("Stored settings at " + path + " cannot be written now (" + problem +
                             "); the stored values are used, changes are kept and saved as soon "
                             "as the disk allows");
        } else {
            _unread = true;
            Log::Warning("Stored settings at " + path + " cannot be opened now (" + problem +
                         "); the file is left as it is, defaults are used and it is tried again "
                         "later");
        }
        _faultReported = true;
        return;
    }
    // A read-only folder or file: show what is stored, keep changes for this launch.
    if (Connect(path, true, read, problem) == Outcome::Ok) {
        _values = std::move(read);
        _blobs = std::move(_readBlobs);
        _path = path;
        Log::Warning("Stored settings at " + path +
                     " are read-only; changes are kept in memory for this launch");
    } else {
        _unread = true;
        Log::Warning("Stored settings cannot be created at " + path + " (" +
                     (problem.empty() ? std::string("the folder is read-only") : problem) +
                     "); settings are kept in memory for this launch");
    }
    _faultReported = true;
}

SettingsStore::~SettingsStore() {
    if (g_current == this) g_current = nullptr;
    if (PendingCount() != 0 && !Flush(ExitBusyMs))
        Log::Error("Stored settings: " + std::to_string(PendingCount()) +
                   " change(s) could not be saved before exit");
    Close();
}

// Each step of a connection either succeeds or leaves what went wrong in `fault`; Fail turns
// that into the outcome the callers act on.
SettingsStore::Outcome SettingsStore::Connect(const std::string& path, bool readOnly, Values& values,
                                              std::string& problem) {
    Close();
    values.clear();
    _readBlobs.clear();
    problem.clear();
    _readOnly = readOnly;
    Fault fault;
    if (!OpenFile(path, readOnly, fault) || (!readOnly && !UseWriteAheadLog(fault)) ||
        !CheckIntegrity(path, fault) || (!readOnly && !CreateSettingsTable(fault)))
        return Fail(fault, values, problem);
    bool noTable = false;
    if (!ReadRows(values, noTable, fault)) return Fail(fault, values, problem);
    // A read-only store made by no one yet has no table: nothing stored.
    if (noTable) return Outcome::Ok;
    // The recorded rides live beside the integers; a blob table that cannot be used costs only
    // the rides, never the settings.
    std::string blobProblem;
    if (!ReadBlobs(_readBlobs, blobProblem))
        Log::Warning("Stored settings: recordings are not kept (" + blobProblem + ")");
    if (readOnly) return Outcome::Ok;
    if (!PrepareStatements(fault)) return Fail(fault, values, problem);
    if (blobProblem.empty()) PrepareBlobStatements();
    return Outcome::Ok;
}

SettingsStore::Outcome SettingsStore::Fail(const Fault& fault, Values& values, std::string& problem) {
    int code = fault.code;
    if (_db) code = sqlite3_extended_errcode(_db) ? sqlite3_extended_errcode(_db) : code;
    const int err = _db ? sqlite3_system_errno(_db) : 0;
    _refusedWriting = (code & 0xff) == SQLITE_READONLY || (code & 0xff) == SQLITE_PERM ||
                      err == EROFS || err == EACCES || err == EPERM;
    problem = fault.why;
    Close();
    values.clear();
    if (IsBusy(code)) return Outcome::Busy;
    if (IsDamage(code)) return Outcome::Damaged;
    return Outcome::Failed;
}

bool SettingsStore::OpenFile(const std::string& path, bool readOnly, Fault& fault) {
    const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(path.c_str(), &_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        fault = {"cannot open: " + SqliteMessage(_db, rc), rc};
        return false;
    }
    sqlite3_extended_result_codes(_db, 1);
    sqlite3_busy_timeout(_db, OpenBusyMs);
    return true;
}

// WAL keeps a committed write safe through a kill; synchronous is set on every connection.
bool SettingsStore::UseWriteAheadLog(Fault& fault) {
    std::string text;
    fault.code = SQLITE_ERROR;
    if (!QueryText(_db, "PRAGMA journal_mode=WAL", text, fault.why)) return false;
    if (text != "wal") {
        fault.why = "journal mode is '" + text + "', not 'wal'";
        return false;
    }
    return Exec(_db, "PRAGMA synchronous=FULL", fault.why);
}

bool SettingsStore::CheckIntegrity(const std::string& path, Fault& fault) {
    std::string text;
    fault.code = SQLITE_ERROR;
    if (!QueryText(_db, "PRAGMA integrity_check", text, fault.why)) {
        const int code = sqlite3_extended_errcode(_db);
        if (!_readOnly || IsBusy(code) || IsDamage(code)) return false;
        if (!OpenImmutable(path, fault)) return false;
        fault.code = SQLITE_ERROR;
        if (!QueryText(_db, "PRAGMA integrity_check", text, fault.why)) return false;
    }
    if (text != "ok") {
        fault = {"integrity check: " + text, SQLITE_CORRUPT};
        return false;
    }
    return true;
}

// A read-only folder cannot hold the log's index (nor can a full disk): the file is then read
// as it stands.
bool SettingsStore::OpenImmutable(const std::string& path, Fault& fault) {
    Close();
    const std::string name = "file:" + path + "?immutable=1";
    const int rc = sqlite3_open_v2(name.c_str(), &_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        fault = {"cannot open: " + SqliteMessage(_db, rc), rc};
        return false;
    }
    sqlite3_extended_result_codes(_db, 1);
    return true;
}

bool SettingsStore::CreateSettingsTable(Fault& fault) {
    fault.code = SQLITE_ERROR;
    return Exec(_db,
                "CREATE TABLE IF NOT EXISTS settings ("
                "key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID",
                fault.why);
}

// One bad row costs only its own key: the others are kept, and the next change of that key
// replaces the row.
bool SettingsStore::ReadRows(Values& values, bool& noTable, Fault& fault) {
    sqlite3_stmt* select = nullptr;
    int rc = sqlite3_prepare_v2(_db, "SELECT key, value FROM settings", -1, &select, nullptr);
    if (rc != SQLITE_OK) {
        noTable = _readOnly && std::strstr(sqlite3_errmsg(_db), "no such table");
        fault = {"reading: " + SqliteMessage(_db, rc), rc};
        return noTable;
    }
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        // Types first: reading a column as text converts it.
        const int keyType = sqlite3_column_type(select, 0);
        const int valueType = sqlite3_column_type(select, 1);
        const auto* key = sqlite3_column_text(select, 0);
        const int keyBytes = sqlite3_column_bytes(select, 0);
        const std::string shown = key ? Printable(key, keyBytes) : "";
        if (keyType != SQLITE_TEXT || !ValidUtf8(key, keyBytes)) {
            Log::Warning("Stored settings: skipped a row whose key \"" + shown + "\" is " +
                         (keyType == SQLITE_TEXT ? "not valid UTF-8 text" : TypeName(keyType)));
            continue;
        }
        if (valueType != SQLITE_INTEGER) {
            Log::Warning("Stored settings: the value of \"" + shown + "\" is " + TypeName(valueType) +
                         ", not an integer; skipped (the next change of it replaces it)");
            continue;
        }
        sqlite3_int64 value = sqlite3_column_int64(select, 1);
        if (value < std::numeric_limits<std::int32_t>::min() ||
            value > std::numeric_limits<std::int32_t>::max()) {
            Log::Warning("Stored settings: the value of \"" + shown + "\" (" + std::to_string(value) +
                         ") is outside the 32-bit range; skipped (the next change of it replaces it)");
            continue;
        }
        values.emplace(std::string(reinterpret_cast<const char*>(key), static_cast<std::size_t>(keyBytes)),
                       static_cast<std::int32_t>(value));
    }
    sqlite3_finalize(select);
    if (rc != SQLITE_DONE) {
        fault = {"reading: " + SqliteMessage(_db, rc), rc};
        return false;
    }
    return true;
}

bool SettingsStore::PrepareStatements(Fault& fault) {
    struct {
        sqlite3_stmt** stmt;
        const char* sql;
    } statements[] = {
        {&_upsert, "INSERT INTO settings(key, value) VALUES(?1, ?2) "
                   "ON CONFLICT(key) DO UPDATE SET value = excluded.value"},
        {&_delete, "DELETE FROM settings WHERE key = ?1"},
        {&_begin, "BEGIN IMMEDIATE"},
        {&_commit, "COMMIT"},
        {&_rollback, "ROLLBACK"},
    };
    for (auto& s : statements) {
        const int rc = sqlite3_prepare_v3(_db, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.stmt, nullptr);
        if (rc != SQLITE_OK) {
            fault = {"preparing: " + SqliteMessage(_db, rc), rc};
            return false;
        }
    }
    return true;
}

// The blob table is made when missing (never changed when it is there). A table of another shape
// or a row of the wrong kind is reported; the settings are read all the same.
bool SettingsStore::ReadBlobs(Blobs& blobs, std::string& problem) {
    if (!_readOnly &&
        !Exec(_db,
              "CREATE TABLE IF NOT EXISTS blobs (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL)",
              problem))
        return false;
    sqlite3_stmt* select = nullptr;
    int rc = sqlite3_prepare_v2(_db, "SELECT key, value FROM blobs", -1, &select, nullptr);
    if (rc != SQLITE_OK) {
        if (_readOnly && std::strstr(sqlite3_errmsg(_db), "no such table")) return true;
        problem = "reading recordings: " + SqliteMessage(_db, rc);
        return false;
    }
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        const int keyType = sqlite3_column_type(select, 0);
        const int valueType = sqlite3_column_type(select, 1);
        const auto* key = sqlite3_column_text(select, 0);
        const int keyBytes = sqlite3_column_bytes(select, 0);
        if (keyType != SQLITE_TEXT || !ValidUtf8(key, keyBytes) || valueType != SQLITE_BLOB) {
            Log::Warning("Stored settings: skipped a recording row \"" +
                         (key ? Printable(key, keyBytes) : std::string()) + "\" of the wrong kind");
            continue;
        }
        const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(select, 1));
        const int size = sqlite3_column_bytes(select, 1);
        blobs[std::string(reinterpret_cast<const char*>(key), static_cast<std::size_t>(keyBytes))] =
            std::vector<std::uint8_t>(data, data + size);
    }
    sqlite3_finalize(select);
    if (rc != SQLITE_DONE) {
        blobs.clear();
        problem = "reading recordings: " + SqliteMessage(_db, rc);
        return false;
    }
    return true;
}

bool SettingsStore::PrepareBlobStatements() {
    const int a = sqlite3_prepare_v3(_db,
                                     "INSERT INTO blobs(key, value) VALUES(?1, ?2) "
                                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                                     -1, SQLITE_PREPARE_PERSISTENT, &_upsertBlob, nullptr);
    const int b = sqlite3_prepare_v3(_db, "DELETE FROM blobs WHERE key = ?1", -1,
                                     SQLITE_PREPARE_PERSISTENT, &_deleteBlob, nullptr);
    if (a == SQLITE_OK && b == SQLITE_OK) return true;
    Log::Warning("Stored settings: recordings are not kept (" + SqliteMessage(_db, a != SQLITE_OK ? a : b) + ")");
    for (sqlite3_stmt** st : {&_upsertBlob, &_deleteBlob}) {
        if (*st) sqlite3_finalize(*st);
        *st = nullptr;
    }
    return false;
}

void SettingsStore::Close() {
    for (sqlite3_stmt** s : {&_upsert, &_delete, &_begin, &_commit, &_rollback, &_upsertBlob, &_deleteBlob}) {
        if (*s) sqlite3_finalize(*s);
        *s = nullptr;
    }
    if (_db) sqlite3_close_v2(_db);
    _db = nullptr;
}

void SettingsStore::MoveAside(const std::string& problem) {
    const std::string& path = _filePath;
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

void SettingsStore::ReportFault(const std::string& what) {
    if (_faultReported) return;  // once per spell of trouble, not once per write
    _faultReported = true;
    Log::Warning("Stored settings: " + what + "; the change is kept and saved as soon as the disk allows");
}

// Opens the file for writing again after a failed or read-only start, and merges: values this
// launch read or changed are its own; a value it could not read never overwrites the stored one.
bool SettingsStore::Reconnect() {
    if (!Writable(_directory, _filePath)) return false;
    Values disk;
    std::string problem;
    Outcome outcome = Connect(_filePath, false, disk, problem);
    if (outcome != Outcome::Ok) {
        ReportFault("the store cannot be opened for writing (" + problem + ")");
        // Go on reading with what we had: the values in memory stay as they are.
        Values ignored;
        std::string reading;
        if (!_unread) Connect(_filePath, true, ignored, reading);
        return false;
    }
    _path = _filePath;
    if (_unread) {
        for (auto& [key, data] : _readBlobs)
            if (_pendingBlobs.find(key) == _pendingBlobs.end()) _blobs[key] = std::move(data);
        std::string kept;
        for (auto& [key, value] : disk) {
            auto p = _pending.find(key);
            if (p != _pending.end()) {
                if (p->second && *p->second == value) {
                    _pending.erase(p);
                } else {
                    kept += (kept.empty() ? "" : ", ") + key;
                    _pending.erase(p);
                }
            }
            _values[key] = value;
        }
        if (!kept.empty())
            Log::Warning("Stored settings: kept the stored values of " + kept +
                         ", which this launch could not read before changing them");
        _unread = false;
    }
    return true;
}

bool SettingsStore::WritePending(int busyMs) {
    if (!_db || _readOnly) return false;
    sqlite3_busy_timeout(_db, busyMs);
    auto stepDone = [&](sqlite3_stmt* s, std::string_view what) {
        int rc = sqlite3_step(s);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        if (rc == SQLITE_DONE) return true;
        if (!_faultReported) ReportFault("could not save " + std::string(what) + ": " + SqliteMessage(_db, rc));
        return false;
    };
    bool ok = stepDone(_begin, "(no write lock)");
    if (!ok) return false;
    for (auto& [key, value] : _pending) {
        sqlite3_stmt* s = value ? _upsert : _delete;
        sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (value) sqlite3_bind_int(s, 2, *value);
        if (!(ok = stepDone(s, key))) break;
    }
    if (ok && !_pendingBlobs.empty() && !(_upsertBlob && _deleteBlob)) {
        // The blob table cannot be used in this file: the recordings stay in memory.
        _pendingBlobs.clear();
    }
    for (auto& [key, data] : _pendingBlobs) {
        if (!ok) break;
        sqlite3_stmt* s = data ? _upsertBlob : _deleteBlob;
        sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (data) sqlite3_bind_blob(s, 2, data->data(), static_cast<int>(data->size()), SQLITE_STATIC);
        ok = stepDone(s, key);
    }
    if (ok) ok = stepDone(_commit, "the changes");
    if (!ok) {
        if (!sqlite3_get_autocommit(_db)) {
            sqlite3_step(_rollback);
            sqlite3_reset(_rollback);
        }
        return false;
    }
    _pending.clear();
    _pendingBlobs.clear();
    // In the browser the file lives in memory until the page copies it to persistent storage.
#ifdef __EMSCRIPTEN__
    web::SyncStorage();
#endif
    if (_faultReported) {
        _faultReported = false;
        Log::Info("Stored settings: the pending changes are saved");
    }
    return true;
}

bool SettingsStore::Flush(int busyMs) {
    if (PendingCount() == 0) return true;
    _lastAttempt = std::chrono::steady_clock::now();
    if ((!_db || _readOnly) && !Reconnect()) return false;
    return WritePending(busyMs);
}

void SettingsStore::RetryPending() {
    if (PendingCount() == 0 || _batchDepth > 0) return;
    if (std::chrono::steady_clock::now() - _lastAttempt < RetryInterval) return;
    Flush(WriteBusyMs);
}

std::int32_t SettingsStore::Get(std::string_view key, std::int32_t missing) const {
    auto it = _values.find(key);
    return it == _values.end() ? missing : it->second;
}

bool SettingsStore::Has(std::string_view key) const { return _values.find(key) != _values.end(); }

bool SettingsStore::Set(std::string_view key, std::int32_t value) {
    // A write made during play (a high score at the end of a game) takes its blocks, SQLite's
    // included, from scene memory: recycled, not heap allocations.
    ScopedSceneMemory sceneMemory;
    auto it = _values.find(key);
    if (it == _values.end()) it = _values.emplace(std::string(key), value).first;
    else it->second = value;
    auto p = _pending.find(key);
    if (p == _pending.end()) _pending.emplace(std::string(key), value);
    else p->second = value;
    return Write();
}

bool SettingsStore::Delete(std::string_view key) {
    ScopedSceneMemory sceneMemory;
    auto it = _values.find(key);
    if (it != _values.end()) _values.erase(it);
    auto p = _pending.find(key);
    if (p == _pending.end()) _pending.emplace(std::string(key), std::nullopt);
    else p->second = std::nullopt;
    return Write();
}

// A change is written at once with everything still pending; without a writable connection it
// waits for the retry (at most once per RetryInterval, so a broken disk costs no frame time).
bool SettingsStore::Write() {
    if (_batchDepth > 0) return true;  // committed with the rest of the batch
    if (_db && !_readOnly) {
        _lastAttempt = std::chrono::steady_clock::now();
        return WritePending(WriteBusyMs);
    }
    if (std::chrono::steady_clock::now() - _lastAttempt < RetryInterval) return false;
    return Flush(WriteBusyMs);
}

void SettingsStore::Checkpoint() {
    ScopedSceneMemory sceneMemory;  // as a write
    if (!_db || _readOnly) return;
    int rc = sqlite3_wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (rc != SQLITE_OK && !IsBusy(rc))
        Log::Warning("Stored settings: checkpoint failed: " + SqliteMessage(_db, rc));
}

std::vector<std::pair<std::string, std::int32_t>> SettingsStore::All() const {
    return {_values.begin(), _values.end()};
}

const std::vector<std::uint8_t>* SettingsStore::GetBlob(std::string_view key) const {
    auto it = _blobs.find(key);
    return it == _blobs.end() ? nullptr : &it->second;
}

bool SettingsStore::SetBlob(std::string_view key, const std::uint8_t* data, std::size_t size) {
    ScopedSceneMemory sceneMemory;
    std::vector<std::uint8_t> bytes(data, data + size);
    _blobs[std::string(key)] = bytes;
    _pendingBlobs[std::string(key)] = std::move(bytes);
    return Write();
}

bool SettingsStore::DeleteBlob(std::string_view key) {
    ScopedSceneMemory sceneMemory;
    auto it = _blobs.find(key);
    if (it != _blobs.end()) _blobs.erase(it);
    _pendingBlobs[std::string(key)] = std::nullopt;
    return Write();
}

std::vector<std::pair<std::string, std::size_t>> SettingsStore::BlobSizes() const {
    std::vector<std::pair<std::string, std::size_t>> out;
    for (auto& [key, data] : _blobs) out.emplace_back(key, data.size());
    return out;
}

bool SettingsStore::EndBatch() {
    if (_batchDepth == 0 || --_batchDepth > 0) return true;
    if (PendingCount() == 0) return true;  // nothing changed: no transaction
    ScopedSceneMemory sceneMemory;
    return Write();
}

std::string DefaultDataDirectory() {
#ifdef __EMSCRIPTEN__
    return web::PersistentFolder();
#endif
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
