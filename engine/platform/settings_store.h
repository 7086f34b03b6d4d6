// The SQLite store behind engine::Settings (private to the platform backend and its tests).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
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

    // Opens or creates the store in `directory` (made if missing). Never throws: a store that
    // cannot be opened or fails its integrity check is renamed aside with a timestamp (a warning
    // says so) and an empty one takes its place; if even that fails, values live in memory only.
    explicit SettingsStore(std::string directory);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    std::int32_t Get(std::string_view key, std::int32_t missing = 0) const;
    bool Has(std::string_view key) const;
    // Commits one transaction; false (with an error line) when the disk refused it. The value is
    // kept for this launch either way.
    bool Set(std::string_view key, std::int32_t value);
    bool Delete(std::string_view key);
    void Checkpoint();
    std::vector<std::pair<std::string, std::int32_t>> All() const;

    const std::string& Path() const { return _path; }  // "" when in memory only
    // The file a damaged store was moved to at this opening ("" when none).
    const std::string& AsidePath() const { return _asidePath; }
    bool Durable() const { return _db != nullptr && !_path.empty(); }

    // The store engine::Settings uses; the settings backend installs its own for each runtime.
    static SettingsStore* Current();
    static void SetCurrent(SettingsStore* store);

private:
    bool OpenAt(const std::string& path, std::string& problem);
    void Close();
    void MoveAside(const std::string& problem);
    void OpenInMemory();

    std::string _directory;
    std::string _path;
    std::string _asidePath;
    sqlite3* _db = nullptr;
    sqlite3_stmt* _upsert = nullptr;
    sqlite3_stmt* _delete = nullptr;
    std::map<std::string, std::int32_t, std::less<>> _values;
};

// SDL's per-user preference directory for this game.
std::string DefaultDataDirectory();

}  // namespace engine::platform
