// One launch of the game per data folder. Two copies on one folder would each keep what they
// read at start and overwrite each other's progress, so the second one stops before it opens
// anything. The lock is an flock on a file in the folder: the system drops it when the process
// ends, however it ends, so a killed copy never blocks the next start.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "engine/log.h"
#include "engine/platform/settings_store.h"
#include "engine/runtime.h"

namespace engine {

namespace {

class InstanceLock final : public Subsystem {
public:
    static constexpr const char* FileName = "snowbound.lock";

    explicit InstanceLock(Runtime& runtime) {
        const std::string dir = runtime.Options().dataDir.empty() ? platform::DefaultDataDirectory()
                                                                  : runtime.Options().dataDir;
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        const std::string path = (std::filesystem::path(dir) / FileName).string();
        _fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (_fd < 0) _fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);  // a read-only folder
        if (_fd < 0) {
            // Nothing to lock with (a read-only folder without the file): the store there is
            // read-only too, so a second copy cannot overwrite anything.
            Log::Warning("Cannot lock " + path + " (" + std::strerror(errno) +
                         "); not checking for another copy of the game");
            return;
        }
        if (flock(_fd, LOCK_EX | LOCK_NB) == 0) return;
        const int error = errno;
        close(_fd);
        _fd = -1;
        if (error == EWOULDBLOCK) {
            Log::Error("Snowbound is already running with the data folder " + dir +
                       "; close that copy first (this one changed nothing)");
            runtime.RequestQuit(3);
        } else {
            Log::Warning("Cannot lock " + path + " (" + std::strerror(error) +
                         "); not checking for another copy of the game");
        }
    }
    ~InstanceLock() override {
        if (_fd >= 0) close(_fd);  // closing drops the lock
    }
    const char* SubsystemName() const override { return "InstanceLock"; }

private:
    int _fd = -1;
};

}  // namespace

}  // namespace engine

SNOWBOUND_BACKEND(InstanceLock, engine::BackendOrder::InstanceLock,
                  [](engine::Runtime& r) -> std::unique_ptr<engine::Subsystem> {
                      if (!r.Options().singleInstance) return nullptr;
                      return std::make_unique<engine::InstanceLock>(r);
                  });
