// engine::Device: requested frame rate, full screen and screen sleep (the window backend reads
// them each frame), vibration, network reachability, links and quitting.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <memory>

#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/device.h"
#include "engine/log.h"
#include "engine/platform/device_state.h"
#include "engine/project.h"
#include "engine/runtime.h"
#include "engine/scene_memory.h"
#include "engine/web.h"

// POSIX leaves this declaration to the program. Spawn passes it on so that the link handler
// inherits the environment.
extern char** environ;

namespace engine {

namespace {

struct DeviceState {
    int targetFrameRate = -1;  // -1: the project's value
    int fullScreen = -1;       // -1: what the command line asked
    bool fullScreenChosen = false;  // by the player
    int sleepTimeout = Device::SystemSetting;
    // Empty means that the network interfaces decide.
    std::optional<bool> forcedReachable;
    std::chrono::steady_clock::time_point reachableCheckedAt{};
    bool reachableCached = false;
    // False forces a fresh look at the interfaces, whatever the time of the last one.
    bool reachableValid = false;
    std::vector<platform::LinkRecord> links;
    // Handlers started but not yet reaped.
    std::vector<pid_t> children;
};

// A local static is built on first use, so it is ready even for a caller that runs during static
// initialisation.
DeviceState& State() {
    static DeviceState state;
    return state;
}

// True when at least one interface other than loopback is up with an IPv4 or IPv6 address. It
// sends nothing, so it cannot tell whether a remote host answers.
bool InterfaceUp() {
#ifdef __EMSCRIPTEN__
    return web::Online();  // the browser's own idea of it
#else
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool up = false;
    for (ifaddrs* i = list; i && !up; i = i->ifa_next) {
        // An interface without an address is listed with a null pointer here.
        if (!i->ifa_addr) continue;
        const int family = i->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
        up = true;
    }
    freeifaddrs(list);
    return up;
#endif
}

// Returns the scheme in lower case, or an empty string when the text does not begin with a
// well-formed one. "HTTPS:x" gives "https"; ":x", "1a:x" and "a b:x" give nothing. OpenUrl refuses
// the empty result like any other scheme it does not accept.
std::string LowerScheme(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) return {};
    std::string scheme;
    for (char c : url.substr(0, colon)) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

// Whether the text holds a control character: C0, DEL and C1 (category Cc, U+0085 included),
// the bidirectional controls that make a link read differently from what it opens, or bytes that
// are not UTF-8 at all.
bool HasControlCharacters(std::string_view s) {
    // Each pass takes one whole code point, so that characters of several bytes are judged by
    // value and not byte by byte.
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7f) return true;
            ++i;
            continue;
        }
        // Counts the continuation bytes announced by the lead byte; -1 marks a byte that cannot
        // begin a character.
        const int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // The last continuation byte must lie inside the text, or the sequence is cut short.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) return true;
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three further
        // bytes. C2 85 gives 2, then 2 * 64 + 5 = 0x85, which the C1 test refuses.
        std::uint32_t cp = c & (0x3Fu >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto n = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((n & 0xC0) != 0x80) return true;
            cp = (cp << 6) | (n & 0x3Fu);
        }
        // The lowest code point that needs each length, indexed by the number of continuation
        // bytes. C0 AF decodes to 0x2F, below 0x80, so it is refused as overlong.
        const std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return true;  // overlong, surrogate
        if (cp >= 0x80 && cp <= 0x9F) return true;                                                   // C1
        if (cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
            (cp >= 0x2066 && cp <= 0x2069))
            return true;  // bidirectional controls
        i += static_cast<std::size_t>(extra) + 1;
    }
    return false;
}

// True means that the handler started or the tab opened, not that the page loaded. No shell is
// involved: the argument reaches the program as a single string, so spaces and quotes in it have
// no special meaning.
bool Spawn(const std::string& program, const std::string& argument) {
#ifdef __EMSCRIPTEN__
    // In the browser the link handler is a new tab (the checks above are the same).
    (void)program;
    if (web::OpenInNewTab(argument)) return true;
    Log::Warning("The browser refused to open a new tab for " + argument);
    return false;
#else
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()),
                            nullptr};
    pid_t pid = 0;
    // The error number is the return value and is not left in errno, hence strerror(rc). The
    // program is looked up on PATH.
    int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        Log::Warning("Could not start the link handler '" + program + "': " + std::strerror(rc));
        return false;
    }
    // Kept for ReapLinkHandlers; a finished child stays in the process table until it is waited
    // for.
    State().children.push_back(pid);
    return true;
#endif
}

}  // namespace

// ---- platform hooks ----------------------------------------------------------------------------

namespace platform {

const std::vector<LinkRecord>& OpenedLinks() { return State().links; }

// Dropping the cached answer means that an empty value, which hands the decision back to the
// interfaces, takes effect with a fresh look.
void ForceNetworkReachable(std::optional<bool> reachable) {
    State().forcedReachable = reachable;
    State().reachableValid = false;
}

std::string LinkHandler() {
    if (const char* h = std::getenv("SNOWBOUND_LINK_HANDLER"); h && *h) return h;
    return "xdg-open";
}

// Never blocks: 0 means the child is still running and its pid stays. Its own pid means it has
// ended, and an error leaves nothing to wait for, so both are removed.
void ReapLinkHandlers() {
    auto& children = State().children;
    std::erase_if(children, [](pid_t pid) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || r < 0;
    });
}

// Leaves the child pids, which still need reaping, and any forced reachability.
void ResetDeviceState() {
    DeviceState& s = State();
    s.targetFrameRate = -1;
    s.fullScreen = -1;
    s.fullScreenChosen = false;
    s.sleepTimeout = Device::SystemSetting;
    s.links.clear();
    s.reachableValid = false;
}

}  // namespace platform

// ---- Device ------------------------------------------------------------------------------------

void Device::SetTargetFrameRate(int framesPerSecond) { State().targetFrameRate = framesPerSecond; }

int Device::TargetFrameRate() {
    // Setting -1 therefore returns to the project's rate.
    if (State().targetFrameRate != -1) return State().targetFrameRate;
    if (Runtime* r = Runtime::CurrentOrNull()) return r->Project().targetFrameRate;
    return 60;
}

void Device::SetFullScreen(bool fullScreen) { State().fullScreen = fullScreen ? 1 : 0; }
// Unlike SetFullScreen, this also records that the player made the choice.
void Device::ChooseFullScreen(bool fullScreen) {
    State().fullScreen = fullScreen ? 1 : 0;
    State().fullScreenChosen = true;
}
bool Device::FullScreenChosen() { return State().fullScreenChosen; }

bool Device::FullScreen() {
    if (State().fullScreen != -1) return State().fullScreen == 1;
    Runtime* r = Runtime::CurrentOrNull();
    return r && r->Options().fullscreen;
}

void Device::SetSleepTimeout(int timeout) {
    // Zero and above are seconds; of the negative values only the two named ones pass.
    if (timeout < 0 && timeout != NeverSleep && timeout != SystemSetting) {
        Log::Warning("Device: sleep timeout " + std::to_string(timeout) +
                     " is neither seconds, NeverSleep nor SystemSetting; using SystemSetting");
        timeout = SystemSetting;
    }
    State().sleepTimeout = timeout;
}

int Device::SleepTimeout() { return State().sleepTimeout; }

void Device::Vibrate() { Log::Debug("Device: vibrate (no vibrator on this device)"); }

bool Device::IsNetworkReachable() {
    Runtime* r = Runtime::CurrentOrNull();
    // The offline option wins over a forced answer, and a forced answer wins over the cached look
    // at the interfaces.
    if (r && r->Options().offline) return false;
    DeviceState& s = State();
    if (s.forcedReachable) return *s.forcedReachable;
    // Asked at every tap and advert poll: look at the interfaces at most once a second.
    auto now = std::chrono::steady_clock::now();
    if (!s.reachableValid || now - s.reachableCheckedAt > std::chrono::seconds(1)) {
        ScopedSceneMemory sceneMemory;  // getifaddrs allocates its list; the blocks are recycled
        s.reachableCached = InterfaceUp();
        s.reachableCheckedAt = now;
        s.reachableValid = true;
    }
    return s.reachableCached;
}

// Every path adds one record to the list, refused links included, and true is returned only when
// Spawn succeeded. The address in the record's opened field is filled only once the link has
// passed all checks.
bool Device::OpenUrl(std::string_view url) {
    platform::ReapLinkHandlers();
    DeviceState& s = State();
    platform::LinkRecord record{std::string(url), {}, false};
    const std::string scheme = LowerScheme(url);
    if ((scheme != "http" && scheme != "https" && scheme != "market") || HasControlCharacters(url)) {
        Log::Warning("Refused to open link '" + std::string(url) +
                     "': only http, https and market links are opened");
        s.links.push_back(std::move(record));
        return false;
    }
    std::string target(url);
    if (scheme == "market") {
        // No store application on a desktop: a configured web page of the store can stand in.
        constexpr std::string_view details = "market://details?id=";
        const std::string base = Project::ConfigString("marketWebBase");
        const bool isDetails = url.size() > details.size() &&
                               url.substr(6, details.size() - 6) == details.substr(6);
        if (base.empty() || !isDetails) {
            Log::Info("No handler for market links on this device; would open " + target);
            s.links.push_back(std::move(record));
            return false;
        }
        target = base + std::string(url.substr(details.size()));
        // The handler gets the rewritten text: check that, not the market link it came from (a
        // base of "file:", "javascript:" or "--new-window" must not reach it).
        const std::string targetScheme = LowerScheme(target);
        if ((targetScheme != "http" && targetScheme != "https") || HasControlCharacters(target)) {
            Log::Warning("Refused to open link '" + target + "' (config.marketWebBase + the store id): only http and "
                         "https pages stand in for the store");
            s.links.push_back(std::move(record));
            return false;
        }
    }
    Runtime* r = Runtime::CurrentOrNull();
    // Having no runtime counts as headless.
    const bool headless = !r || r->Headless();
    if (headless && !std::getenv("SNOWBOUND_LINK_HANDLER")) {
        Log::Info("Headless: would open link " + target);
        // The record still shows where the link would have gone, though nothing was launched.
        record.opened = target;
        s.links.push_back(std::move(record));
        return false;
    }
    Log::Info("Opening link " + target);
    record.opened = target;
    record.launched = Spawn(platform::LinkHandler(), target);
    // Read before the record is moved into the list.
    const bool launched = record.launched;
    s.links.push_back(std::move(record));
    return launched;
}

void Device::Quit() {
    if (Runtime* r = Runtime::CurrentOrNull()) r->RequestQuit(0);
    else Log::Warning("Device::Quit: no runtime is running");
}

}  // namespace engine
