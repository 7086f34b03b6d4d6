// The generated sprites are kept in the user's cache folder ($XDG_CACHE_HOME/snowbound, else
// ~/.cache/snowbound), one file a shape. What draws them is code, so the key is the shape's name and
// size and the build id of the running program: a new build draws them anew once. A file is used
// only when its header matches the key and the size and its pixels match the checksum stored with
// them; anything else (short, long, damaged, another build's or another shape's) is drawn anew and
// rewritten through a temporary file, so a reader never sees half of one. A program without a
// build id, or a cache that cannot be written, only costs the next start its time.
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/assets.h"
#include "engine/ui/ui_internal.h"

namespace engine::ui::detail {

namespace {

constexpr std::uint32_t kMagic = 0x53505231;  // "SPR1"
constexpr std::uint32_t kVersion = 1;

struct Hash {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    void Add(const void* data, std::size_t n) {
        auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    }
};

// The GNU build id note of the executable itself (empty if it was linked without one).
std::string ProgramBuildId() {
    std::string id;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) -> int {
            // The first object is the program.
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_NOTE) continue;
                const char* at = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
                const char* end = at + ph.p_memsz;
                while (at + sizeof(ElfW(Nhdr)) <= end) {
                    const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
                    const char* name = at + sizeof(ElfW(Nhdr));
                    const char* desc = name + ((note->n_namesz + 3) & ~3u);
                    if (desc + note->n_descsz > end) break;
                    if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                        static_cast<std::string*>(out)->assign(desc, note->n_descsz);
                        return 1;
                    }
                    at = desc + ((note->n_descsz + 3) & ~3u);
                }
            }
            return 1;
        },
        &id);
    return id;
}

const std::string& BuildId() {
    static const std::string id = ProgramBuildId();
    return id;
}

struct Header {
    std::uint32_t magic, version;
    std::uint64_t key;
    std::int32_t width, height;
    std::uint64_t checksum;  // of the pixels
};

std::uint64_t Checksum(const std::vector<std::uint8_t>& rgba) {
    Hash h;
    h.Add(rgba.data(), rgba.size());
    return h.h;
}

}  // namespace

SpriteCacheKey SpriteCacheFor(std::string_view name, int size) {
    SpriteCacheKey at;
    if (BuildId().empty()) return at;
    const std::string dir = Assets::CacheFolder();
    if (dir.empty()) return at;
    Hash h;
    h.Add(&kVersion, sizeof kVersion);
    h.Add(name.data(), name.size());
    h.Add(&size, sizeof size);
    h.Add(BuildId().data(), BuildId().size());
    at.key = h.h;
    // The names are the generated shapes' own (letters only), never a file's or a player's.
    at.path = (std::filesystem::path(dir) / ("sprite-" + std::string(name) + ".rgba")).string();
    return at;
}

bool LoadCachedSprite(const SpriteCacheKey& at, int width, int height, std::vector<std::uint8_t>& rgba) {
    if (at.path.empty()) return false;
    std::ifstream in(at.path, std::ios::binary);
    if (!in) return false;
    Header h{};
    if (!in.read(reinterpret_cast<char*>(&h), sizeof h)) return false;
    if (h.magic != kMagic || h.version != kVersion || h.key != at.key || h.width != width || h.height != height)
        return false;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    if (!in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()))) return false;
    if (in.peek() != std::char_traits<char>::eof()) return false;  // not the file we wrote
    if (Checksum(pixels) != h.checksum) return false;
    rgba = std::move(pixels);
    return true;
}

void StoreCachedSprite(const SpriteCacheKey& at, int width, int height, const std::vector<std::uint8_t>& rgba) {
    if (at.path.empty() || rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) return;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(at.path).parent_path(), ec);
    // Per process and per thread: two shapes, or two copies of the game, never share a temporary.
    static std::atomic<unsigned> serial{0};
    const std::string temp = at.path + ".tmp" + std::to_string(static_cast<long long>(::getpid())) + "-" +
                             std::to_string(serial.fetch_add(1));
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return;
        Header h{kMagic, kVersion, at.key, width, height, Checksum(rgba)};
        out.write(reinterpret_cast<const char*>(&h), sizeof h);
        out.write(reinterpret_cast<const char*>(rgba.data()), static_cast<std::streamsize>(rgba.size()));
        if (!out) {
            out.close();
            std::filesystem::remove(temp, ec);
            return;
        }
    }
    std::filesystem::rename(temp, at.path, ec);
    if (ec) std::filesystem::remove(temp, ec);
}

}  // namespace engine::ui::detail
