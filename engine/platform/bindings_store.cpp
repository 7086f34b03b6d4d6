// The player's key bindings in the stored settings. The store holds integers under text keys, so a
// binding is the row "snowbound.controls.ACTION.KEY" (KEY in SDL's name, "snowbound.controls.
// confirm.Return") with the value 1: the file reads as it is, and only bindings that differ from
// the defaults have a row.
#include <array>
#include <string>

#include "engine/input.h"
#include "engine/log.h"
#include "engine/settings.h"

namespace engine {

namespace {

constexpr std::string_view kPrefix = "snowbound.controls.";
constexpr std::size_t kActions = static_cast<std::size_t>(Action::Count);
using KeyTable = std::array<Key, kActions>;

std::string RowKey(Action action, Key key) {
    return std::string(kPrefix) + std::string(ActionName(action)) + "." + std::string(KeyName(key));
}

KeyTable Current() {
    KeyTable keys{};
    for (std::size_t i = 0; i < kActions; ++i) keys[i] = Bindings::Get(static_cast<Action>(i));
    return keys;
}

// Rows for what differs from the defaults; every other binding row goes.
void Store(const KeyTable& keys) {
    for (auto& [row, value] : Settings::All()) {
        if (!row.starts_with(kPrefix)) continue;
        bool wanted = value == 1;
        for (std::size_t i = 0; i < kActions && wanted; ++i) {
            const auto a = static_cast<Action>(i);
            if (row == RowKey(a, keys[i])) wanted = keys[i] != Bindings::Default(a);
        }
        bool matches = false;
        for (std::size_t i = 0; i < kActions; ++i) matches = matches || row == RowKey(static_cast<Action>(i), keys[i]);
        if (!matches || !wanted) Settings::DeleteKey(row);
    }
    for (std::size_t i = 0; i < kActions; ++i) {
        const auto a = static_cast<Action>(i);
        if (keys[i] != Bindings::Default(a) && Settings::GetInt(RowKey(a, keys[i])) != 1)
            Settings::SetInt(RowKey(a, keys[i]), 1);
    }
}

}  // namespace

void Bindings::Rebind(Action action, Key key) {
    KeyTable keys = Current();
    const auto i = static_cast<std::size_t>(action);
    for (Key& k : keys)
        if (k == key) k = keys[i];  // the action that had the key takes this one's old key
    keys[i] = key;
    SetAll(keys);
    Store(keys);
}

void Bindings::ResetDefaults() {
    KeyTable keys{};
    for (std::size_t i = 0; i < kActions; ++i) keys[i] = Default(static_cast<Action>(i));
    SetAll(keys);
    Store(keys);
}

void Bindings::Load() {
    KeyTable keys{};
    for (std::size_t i = 0; i < kActions; ++i) keys[i] = Default(static_cast<Action>(i));
    std::array<int, kActions> rows{};
    std::string bad;
    for (auto& [row, value] : Settings::All()) {
        if (!row.starts_with(kPrefix)) continue;
        std::string_view rest = std::string_view(row).substr(kPrefix.size());
        const std::size_t dot = rest.find('.');
        bool known = false;
        Key key{};
        if (dot != std::string_view::npos && value == 1 && KeyFromName(rest.substr(dot + 1), key)) {
            for (std::size_t i = 0; i < kActions; ++i)
                if (rest.substr(0, dot) == ActionName(static_cast<Action>(i))) {
                    keys[i] = key;
                    ++rows[i];
                    known = true;
                }
        }
        if (!known) bad += (bad.empty() ? "" : ", ") + row;
    }
    // Two rows for one action: that action keeps its default.
    for (std::size_t i = 0; i < kActions; ++i)
        if (rows[i] > 1) {
            keys[i] = Default(static_cast<Action>(i));
            bad += (bad.empty() ? "" : ", ") + std::string(ActionName(static_cast<Action>(i))) + " (bound twice)";
        }
    // One key for two actions cannot be played: every binding goes back to its default.
    bool clash = false;
    for (std::size_t i = 0; i < kActions; ++i)
        for (std::size_t j = i + 1; j < kActions; ++j) clash = clash || keys[i] == keys[j];
    if (clash) {
        for (std::size_t i = 0; i < kActions; ++i) keys[i] = Default(static_cast<Action>(i));
        bad += (bad.empty() ? "" : ", ") + std::string("one key bound to two actions");
    }
    if (!bad.empty())
        Log::Warning("Stored key bindings: " + bad + " cannot be used; the default keys are used instead");
    SetAll(keys);
}

}  // namespace engine
