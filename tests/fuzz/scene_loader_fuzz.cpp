// libFuzzer target for the scene-file loader: any bytes either build a scene or fail with an
// AssetError; nothing else (no crash, no other exception, no leak of half-built objects).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "engine/assets.h"
#include "engine/runtime.h"

namespace {
engine::Runtime& Shared() {
    static std::unique_ptr<engine::Runtime> runtime = [] {
        engine::RuntimeOptions o;
        o.headless = true;
        return std::make_unique<engine::Runtime>(o);
    }();
    return *runtime;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::Runtime& r = Shared();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t before = r.GetScene().Objects().size();
    try {
        r.LoadSceneFromJson("fuzz.json", text);
        r.Frame(1.0f / 60.0f);
    } catch (const engine::AssetError&) {
        // A broken file leaves the scene as it was.
        if (r.GetScene().Objects().size() != before) std::abort();
    }
    return 0;
}
