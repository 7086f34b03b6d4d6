// Looking things up in a --dump file: an object by its path, a component of an object by its type.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace e2e {

inline const nlohmann::json* FindObject(const nlohmann::json& dump, const std::string& path) {
    for (const nlohmann::json& o : dump["objects"])
        if (o["path"] == path) return &o;
    return nullptr;
}

inline const nlohmann::json* FindComponent(const nlohmann::json& object, const std::string& type) {
    for (const nlohmann::json& c : object["components"])
        if (c["type"] == type) return &c;
    return nullptr;
}

}  // namespace e2e
