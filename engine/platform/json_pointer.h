// JSON pointer tokens for error messages ("file: /json/pointer: message"): a key taken from the
// file may hold '~' or '/', which a pointer must escape. Header only: the loaders of every engine
// backend use it without linking one another.
#pragma once

#include <string>
#include <string_view>

namespace engine::json_pointer {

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

}  // namespace engine::json_pointer
