// Scene files as JSON values in tests: the object at a path of names and a component entry on it,
// for fixtures that patch a scene before loading it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace testing_support {

// The object at `path` ("Canvas/Clock") of a scene's array of objects; throws when there is none.
inline nlohmann::json& Object(nlohmann::json& objects, std::string_view path) {
    nlohmann::json* list = &objects;
    nlohmann::json* object = nullptr;
    std::string rest(path);
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string name = rest.substr(0, slash);
        rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
        object = nullptr;
        for (nlohmann::json& o : *list)
            if (o["name"] == name) object = &o;
        if (!object) throw std::runtime_error("no object " + std::string(path));
        if (!object->contains("children")) (*object)["children"] = nlohmann::json::array();
        list = &(*object)["children"];
    }
    return *object;
}

// The component entry of `type` on the object at `path`; added when missing.
inline nlohmann::json& Entry(nlohmann::json& objects, std::string_view path, std::string_view type) {
    nlohmann::json& object = Object(objects, path);
    if (!object.contains("components")) object["components"] = nlohmann::json::array();
    for (nlohmann::json& c : object["components"])
        if (c["type"] == type) return c;
    object["components"].push_back({{"type", std::string(type)}});
    return object["components"].back();
}

}  // namespace testing_support
