// JSON asset files and their errors, "file: /json/pointer: message": parsing, and pointer tokens
// for keys taken from the file (which may hold '~' or '/'). Header only: the loaders of every
// engine backend use it without linking one another.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "engine/assets.h"

namespace engine::json_asset {

// "a/b~c" -> "a~1b~0c".
inline std::string Escape(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    for (char c : key) {
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out += c;
    }
    return out;
}

// `pointer` followed by the token for `key`.
inline std::string Child(std::string_view pointer, std::string_view key) {
    std::string out(pointer);
    out += '/';
    out += Escape(key);
    return out;
}

// The parsed text, or an AssetError "file: /: not valid JSON: <where and why>".
inline nlohmann::json Parse(const std::string& file, std::string_view text) {
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // Syntax errors and numbers out of range alike; nlohmann's "[json.exception...] " dropped.
        std::string what = e.what();
        if (auto close = what.find("] "); close != std::string::npos) what = what.substr(close + 2);
        throw AssetError(file + ": /: not valid JSON: " + what);
    }
}

}  // namespace engine::json_asset
