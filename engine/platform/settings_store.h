// The SQLite store behind engine::Settings (private to the platform backend and its tests).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine::platform {

class SettingsStore {
public:
    static constexpr const char* FileName = "settings.sqlite";
    // How long a write waits for another program's lock before it stays pending (a frame must not
    // stall), and how long the last attempt at exit waits.
    static constexpr int WriteBusyMs = 4;
    static constexpr int ExitBusyMs = 1000;
    // How long opening waits for a lock (once, at start).
    static constexpr int OpenBusyMs = 200;
    // Pending changes are tried again at most this often when nothing else writes.
    static constexpr std::chrono::milliseconds RetryInterval{1000};

    // Opens or creates the store in `directory` (made if missing). Never throws. Only a store that
    // SQLite reports as corrupt or not a database is renamed aside with a timestamp (a warning
    // says so) and an empty one takes its place. Any other failure leaves the file untouched: the
    // values are read if they can be (read-only), changes are kept in memory and pending, and the
    // store tries again later.
    explicit SettingsStore(std::string directory);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    std::int32_t Get(std::string_view key, std::int32_t missing = 0) const;
    bool Has(std::string_view key) const;
    // Commits one transaction holding this change and every change still pending; false when the
    // disk refused it (the change is kept for this launch and stays pending).
    bool Set(std::string_view key, std::int32_t value);
    bool Delete(std::string_view key);
    // Writes the pending changes now, waiting up to `busyMs` for a lock; true when none is left.
    bool Flush(int busyMs);
    // Once a frame: tries the pending changes again when the last attempt is RetryInterval old.
    void RetryPending();
    void Checkpoint();
    std::vector<std::pair<std::string, std::int32_t>> All() const;

    // Byte strings (a recorded ride) in a table of their own beside the integers, written through
    // the same transactions. nullptr when missing.
    const std::vector<std::uint8_t>* GetBlob(std::string_view key) const;
    bool SetBlob(std::string_view key, const std::uint8_t* data, std::size_t size);
    bool DeleteBlob(std::string_view key);
    std::vector<std::pair<std::string, std::size_t>> BlobSizes() const;

    // Changes made between BeginBatch and the matching EndBatch pend and are committed together
    // in one transaction at EndBatch (nesting counts).
    void BeginBatch() { ++_batchDepth; }
    bool EndBatch();

    const std::string& Path() const { return _path; }  // "" when in memory only
    // The file a damaged store was moved to at this opening ("" when none).
    const std::string& AsidePath() const { return _asidePath; }
    bool Durable() const { return _db != nullptr && !_readOnly && !_path.empty(); }
    // Opened for reading only (a read-only folder or file, or a disk that refused the opening).
    bool ReadOnly() const { return _db != nullptr && _readOnly; }
    std::size_t PendingCount() const { return _pending.size() + _pendingBlobs.size(); }

    // The store engine::Settings uses; the settings backend installs its own for each runtime.
    static SettingsStore* Current();
    static void SetCurrent(SettingsStore* store);

private:
    enum class Outcome { Ok, Busy, Damaged, Failed };
    using Values = std::map<std::string, std::int32_t, std::less<>>;
    using Blobs = std::map<std::string, std::vector<std::uint8_t>, std::less<>>;
    bool ReadBlobs(Blobs& blobs, std::string& problem);
    bool PrepareBlobStatements();
    // What a failed step of Connect saw: the message and the SQLite code it got.
    struct Fault {
        std::string why;
        int code = 0;
    };
    Outcome Connect(const std::string& path, bool readOnly, Values& values, std::string& problem);
    Outcome Fail(const Fault& fault, Values& values, std::string& problem);
    bool OpenFile(const std::string& path, bool readOnly, Fault& fault);
    bool UseWriteAheadLog(Fault& fault);
    bool CheckIntegrity(const std::string& path, Fault& fault);
    bool OpenImmutable(const std::string& path, Fault& fault);
    bool CreateSettingsTable(Fault& fault);
    bool ReadRows(Values& values, bool& noTable, Fault& fault);
    bool PrepareStatements(Fault& fault);
    void Close();
    void MoveAside(const std::string& problem);
    bool Reconnect();
    bool WritePending(int busyMs);
    bool Write();
    void ReportFault(const std::string& what);

    std::string _directory;
    std::string _filePath;
    std::string _path;
    std::string _asidePath;
    sqlite3* _db = nullptr;
    bool _readOnly = false;
    bool _unread = false;  // nothing could be read at start: the launch runs on defaults
    bool _faultReported = false;
    bool _refusedWriting = false;  // the last failed opening was a refusal to write (EROFS, EACCES)
    sqlite3_stmt* _upsert = nullptr;
    sqlite3_stmt* _delete = nullptr;
    sqlite3_stmt* _begin = nullptr;
    sqlite3_stmt* _commit = nullptr;
    sqlite3_stmt* _rollback = nullptr;
    sqlite3_stmt* _upsertBlob = nullptr;  // nullptr when the blob table cannot be used
    sqlite3_stmt* _deleteBlob = nullptr;
    int _batchDepth = 0;
    Values _values;
    Blobs _blobs;
    Blobs _readBlobs;  // what the last Connect read
    std::map<std::string, std::optional<std::vector<std::uint8_t>>, std::less<>> _pendingBlobs;
    // Changes not on disk yet: the value, or nullopt for a deletion.
    std::map<std::string, std::optional<std::int32_t>, std::less<>> _pending;
    std::chrono::steady_clock::time_point _lastAttempt{};
};

// SDL's per-user preference directory for this game.
std::string DefaultDataDirectory();

}  // namespace engine::platform
