// Files of what loading bakes (font atlases, generated sprites, rendered sounds), kept in the user's cache folder
// (Assets::CacheFolder). One file holds one blob for one key: a header (magic, format version, key,
// size, checksum of the bytes) and the bytes. A file is used only when all of it matches; anything
// else (short, long, damaged, for another key) is to be baked anew. Writes go through a temporary
// file, so a reader never sees half of one; a cache that cannot be written only costs the next
// start its time. Header only, for any backend.
#pragma once

#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/log.h"

namespace engine::bake_cache {

struct Hash {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    void Add(const void* data, std::size_t n) {
        auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    }
    void Add(const std::string& s) { Add(s.data(), s.size()); }
    template <class T>
        requires std::is_trivially_copyable_v<T>
    void Add(const T& v) {
        Add(&v, sizeof v);
    }
};

// The GNU build id of the running program (empty if it was linked without one): what is baked by
// code is keyed by it, so a new build bakes anew once.
inline const std::string& BuildId() {
    static const std::string id = [] {
        std::string out;
        dl_iterate_phdr(
            [](dl_phdr_info* info, std::size_t, void* found) -> int {
                // The first object is the program itself.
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
                            static_cast<std::string*>(found)->assign(desc, note->n_descsz);
                            return 1;
                        }
                        at = desc + ((note->n_descsz + 3) & ~3u);
                    }
                }
                return 1;
            },
            &out);
        return out;
    }();
    return id;
}

namespace detail {
struct Header {
    std::uint32_t magic, version;
    std::uint64_t key, size, checksum;
};
inline std::uint64_t Checksum(const void* data, std::size_t n) {
    Hash h;
    h.Add(data, n);
    return h.h;
}
}  // namespace detail

namespace detail {
// Only a regular file is a cache file: a pipe in its place would block the read for good (and a
// loading worker with it), a folder cannot be read. Opened without blocking, checked, then read.
inline int OpenRegular(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        Log::Warning("cache: " + path + " is not a regular file: ignored (a new bake replaces it)");
        return -1;
    }
    return fd;
}
inline bool ReadAll(int fd, void* out, std::size_t n) {
    auto* p = static_cast<char*>(out);
    while (n > 0) {
        const ssize_t got = ::read(fd, p, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}
}  // namespace detail

// The bytes of `path` when it is whole and for this magic, version and key; `limit` bounds the size
// a damaged header could claim.
inline bool Read(const std::string& path, std::uint32_t magic, std::uint32_t version, std::uint64_t key,
                 std::size_t limit, std::vector<std::uint8_t>& bytes) {
    if (path.empty()) return false;
    const int fd = detail::OpenRegular(path);
    if (fd < 0) return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    detail::Header h{};
    if (!detail::ReadAll(fd, &h, sizeof h)) return false;
    if (h.magic != magic || h.version != version || h.key != key || h.size > limit) return false;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(h.size));
    if (!detail::ReadAll(fd, data.data(), data.size())) return false;
    char more;
    if (::read(fd, &more, 1) != 0) return false;  // not the file we wrote
    if (detail::Checksum(data.data(), data.size()) != h.checksum) return false;
    bytes = std::move(data);
    return true;
}

inline void Write(const std::string& path, std::uint32_t magic, std::uint32_t version, std::uint64_t key,
                  const void* data, std::size_t size) {
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // Per process and per call: two threads, or two copies of the game, never share a temporary.
    static std::atomic<unsigned> serial{0};
    const std::string temp = path + ".tmp" + std::to_string(static_cast<long long>(::getpid())) + "-" +
                             std::to_string(serial.fetch_add(1));
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return;
        const detail::Header h{magic, version, key, size, detail::Checksum(data, size)};
        out.write(reinterpret_cast<const char*>(&h), sizeof h);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) {
            out.close();
            std::filesystem::remove(temp, ec);
            return;
        }
    }
    // A folder or a pipe where the file belongs cannot be renamed over: it goes first.
    const auto type = std::filesystem::symlink_status(path, ec).type();
    if (type == std::filesystem::file_type::directory) std::filesystem::remove_all(path, ec);
    else if (type != std::filesystem::file_type::regular && type != std::filesystem::file_type::not_found &&
             type != std::filesystem::file_type::symlink)
        std::filesystem::remove(path, ec);
    std::filesystem::rename(temp, path, ec);
    if (ec) std::filesystem::remove(temp, ec);
}

// Temporaries a killed bake left in `folder` (NAME.tmpPID-N of a process that is gone) are
// removed; a running copy's own are left alone.
inline void RemoveStaleTemporaries(const std::string& folder) {
    if (folder.empty()) return;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::size_t at = name.rfind(".tmp");
        if (at == std::string::npos) continue;
        char* rest = nullptr;
        const long pid = std::strtol(name.c_str() + at + 4, &rest, 10);
        if (pid <= 0 || rest == name.c_str() + at + 4 || *rest != '-') continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        std::filesystem::remove_all(it->path(), ignored);
    }
}

}  // namespace engine::bake_cache
