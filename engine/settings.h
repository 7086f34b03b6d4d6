// Stored settings: a persistent map from text key to 32-bit signed integer (SQLite under the
// per-user data directory, or --data-dir). Every SetInt is its own committed, durable transaction,
// so a value whose write has returned survives a crash or a kill. A store SQLite reports as
// corrupt is moved aside with a timestamp and the game starts with an empty one, saying so; any
// other fault (full or read-only disk, a lock held elsewhere, a bad row) keeps the file and the
// values read, and a change the disk refuses stays pending until it is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class Settings {
public:
    // The stored value, or 0 (or `missing`) when the key is not there.
    static std::int32_t GetInt(std::string_view key, std::int32_t missing = 0);
    // Stores and commits at once (one durable transaction, with any change still pending); when
    // the disk refuses, the value is kept and written with the next change, by the retry once a
    // second, or at exit. Never waits more than a few milliseconds for a lock.
    static void SetInt(std::string_view key, std::int32_t value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    // Every write is already durable; this folds the write-ahead log into the main file.
    static void Save();
    // Every stored key with its value, in key order (for --dump).
    static std::vector<std::pair<std::string, std::int32_t>> All();
    // Where the store lives ("" when it could only be kept in memory).
    static std::string StorePath();

    // Byte strings of a few kilobytes (a recorded ride), kept in the same file beside the
    // integers and written the same way. nullptr when missing; the pointer holds until the next
    // change of that key.
    static const std::vector<std::uint8_t>* GetBlob(std::string_view key);
    static void SetBlob(std::string_view key, std::span<const std::uint8_t> data);
    static void DeleteBlob(std::string_view key);

    // Every change made while a Batch lives is committed in one transaction when the outermost
    // Batch ends: values that belong together (a best score and its table) land together or not
    // at all.
    class Batch {
    public:
        Batch();
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
    };
};

}  // namespace engine
