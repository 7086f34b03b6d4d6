/*
 * Drives the static Device functions inside a Harness and checks links, frame rate, full screen,
 * sleep timeout, network state, vibration and quitting. Results are read from return values, from
 * the captured log and from the "device" part of the runtime's dump. Links that open are followed
 * further, to a real script that an environment variable names as the handler and that writes its
 * argument to a file. The log, the environment and the forced network state belong to the whole
 * process, so tests clear the log before the calls they check and undo the other two when done.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "engine/device.h"
#include "engine/log.h"
#include "engine/platform/device_state.h"
#include "tests/support/harness.h"

namespace {

using engine::Device;
using engine::Log;
using engine::LogLevel;
using testing_support::Harness;
using testing_support::HarnessOptions;
using testing_support::TempDir;
namespace fs = std::filesystem;

// A link handler that records its one argument, so a test sees exactly what was handed over.
class RecordingHandler {
public:
    // The script writes its first argument to its own path plus ".out". Using printf with '%s'
    // adds no newline and leaves percent signs in a link untouched, so the file can be compared
    // byte for byte.
    RecordingHandler() {
        _script = _dir.File("handler");
        testing_support::WriteFile(_script, "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.out\"\n");
        // The file is started as a program, so it needs the execute permission.
        chmod(_script.c_str(), 0755);
        setenv("SNOWBOUND_LINK_HANDLER", _script.c_str(), 1);
    }
    // The variable belongs to the process; left set, it would point later tests at a script that
    // is gone with its folder.
    ~RecordingHandler() { unsetenv("SNOWBOUND_LINK_HANDLER"); }
    // What the handler received, waiting for it to run ("" if it never ran).
    std::string Received() {
        const std::string out = _script + ".out";
        // The handler runs as a separate process, so its file may appear after OpenUrl has
        // returned. The wait is at most 200 * 10 ms = 2 s.
        for (int i = 0; i < 200 && !fs::exists(out); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The shell creates the output file before printf fills it, so the file can exist and
        // still be empty. The short pause lets the text arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::string text = fs::exists(out) ? testing_support::ReadFile(out) : "";
        // Removed so that the next call waits for a new file instead of reading the previous link
        // again.
        fs::remove(out);
        return text;
    }

private:
    TempDir _dir;
    std::string _script;
};

TEST(Device, LinksGoToTheHandlerVerbatimAndNeverThroughAShell) {
    Harness h;
    RecordingHandler handler;
    TempDir marker;
    // No code here creates this file. It would appear only if a shell ran the touch commands
    // embedded in one of the links.
    const std::string pwned = marker.File("pwned");
    struct Case {
        std::string url;
        bool opened;
    };
    // The third link carries a command in three shell forms and must still arrive unchanged, as
    // plain text. The refused rows cover other schemes, a line break and a text without a scheme;
    // the upper-case row shows that the scheme is matched regardless of case.
    const Case cases[] = {
        {"https://example.com/privacy?a=1&b=2", true},
        {"HTTP://Example.com/Upper", true},
        {"https://example.com/$(touch " + pwned + ");touch${IFS}" + pwned + "`touch " + pwned + "`", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.com", false},
        {"https://example.com/a\nb", false},
        {"no scheme at all", false},
    };
    for (const Case& c : cases) {
        Log::ClearCaptured();
        EXPECT_EQ(Device::OpenUrl(c.url), c.opened) << c.url;
        if (c.opened) {
            EXPECT_EQ(handler.Received(), c.url);
        } else {
            // Received is not asked here, as it would wait its full 2 s for a file that is not
            // expected.
            EXPECT_TRUE(Log::Contains(LogLevel::Warning, "Refused to open link")) << c.url;
        }
    }
    EXPECT_FALSE(fs::exists(pwned)) << "a shell interpreted a link";
    // Refused links are recorded too, in call order, so the dump has one entry per case.
    auto links = h.Runtime().Dump()["device"]["links"];
    ASSERT_EQ(links.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(links[i]["launched"], cases[i].opened) << i;
}

TEST(Device, MarketLinksNeedAConfiguredStorePage) {
    {
        Harness h;
        RecordingHandler handler;
        Log::ClearCaptured();
        // Without a store page there is no web address to turn the link into. It is only logged as
        // information, which is a different outcome from a refusal, and the handler is not
        // started.
        EXPECT_FALSE(Device::OpenUrl("market://details?id=com.example.snow"));
        EXPECT_TRUE(Log::Contains(LogLevel::Info, "would open market://details?id=com.example.snow"));
        EXPECT_FALSE(Log::Contains(LogLevel::Warning, "Refused"));
        EXPECT_EQ(h.Runtime().Dump()["device"]["links"][0]["launched"], false);
    }
    TempDir assets;
    // Starts from the real project file and changes one setting, so the runtime still finds the
    // rest of its configuration.
    auto project = nlohmann::json::parse(testing_support::ReadFile(SNOWBOUND_SOURCE_ASSETS "/project.json"));
    project["config"]["marketWebBase"] = "https://store.example/app?id=";
    testing_support::WriteFile(assets.File("project.json"), project.dump());
    HarnessOptions o;
    o.assetsRoot = assets.Path();
    Harness h(o);
    RecordingHandler handler;
    EXPECT_TRUE(Device::OpenUrl("market://details?id=com.example.snow"));
    // The id from the market link is appended to the configured base, which is why the base ends
    // in "id=".
    EXPECT_EQ(handler.Received(), "https://store.example/app?id=com.example.snow");
}

// The handler gets the rewritten market link: the check is on that final text, so a store page
// setting cannot smuggle another scheme or an option to the handler; control characters (C0, DEL,
// C1 such as U+0085, bidirectional overrides) are refused in either.
TEST(Device, MarketLinksAreCheckedAfterTheRewrite) {
    struct Case {
        std::string base;
        bool opened;
    };
    const Case cases[] = {
        {"https://store.example/app?id=", true},
        {"file:///etc/passwd?id=", false},
        {"javascript:alert(1)//", false},
        {"--new-window https://store.example/?id=", false},
        {"-https://store.example/?id=", false},
        {"https://store.example/\xC2\x85?id=", false},
        {"https://store.example/\xE2\x80\xAE?id=", false},
    };
    for (const Case& c : cases) {
        TempDir assets;
        auto project = nlohmann::json::parse(testing_support::ReadFile(SNOWBOUND_SOURCE_ASSETS "/project.json"));
        project["config"]["marketWebBase"] = c.base;
        testing_support::WriteFile(assets.File("project.json"), project.dump());
        HarnessOptions o;
        o.assetsRoot = assets.Path();
        // The store page comes from the project file in the assets folder, so each case needs a
        // runtime of its own. Its dump then holds just this one link, at index 0.
        Harness h(o);
        RecordingHandler handler;
        Log::ClearCaptured();
        EXPECT_EQ(Device::OpenUrl("market://details?id=com.example.snow"), c.opened) << c.base;
        if (c.opened) EXPECT_EQ(handler.Received(), c.base + "com.example.snow");
        else EXPECT_TRUE(Log::Contains(LogLevel::Warning, "Refused to open link")) << c.base;
        EXPECT_EQ(h.Runtime().Dump()["device"]["links"][0]["launched"], c.opened) << c.base;
    }
}

TEST(Device, LinksWithUnicodeControlCharactersAreRefused) {
    Harness h;
    RecordingHandler handler;
    struct Case {
        std::string url;
        bool opened;
    };
    // The bytes C0 8A decode to (0x00 << 6) | 0x0A, a newline in two bytes, which a search for the
    // plain byte 0A would miss. The CSI literal is split in two because a hex escape takes in as
    // many hex digits as follow, and "31" would become part of it.
    const Case cases[] = {
        {"https://example.com/caf\xC3\xA9", true},           // an accented letter is fine
        {"https://example.com/\xC2\x85next", false},         // NEL (C1)
        {"https://example.com/\xC2\x9B" "31m", false},      // CSI (C1)
        {"https://example.com/\x7F", false},                  // DEL
        {"https://example.com/\xE2\x80\xAEgpj.exe", false},  // right-to-left override
        {"https://example.com/\xC0\x8A", false},             // an overlong newline
        {"https://example.com/\xFF", false},                  // not UTF-8
        {"https://example.com/\xC2", false},                  // cut in the middle of a character
    };
    for (const Case& c : cases) {
        Log::ClearCaptured();
        EXPECT_EQ(Device::OpenUrl(c.url), c.opened) << c.url;
        if (c.opened) EXPECT_EQ(handler.Received(), c.url);
        else EXPECT_TRUE(Log::Contains(LogLevel::Warning, "Refused to open link")) << c.url;
    }
}

TEST(Device, HeadlessRunsLaunchNothingWithoutAHandlerGiven) {
    Harness h;
    // Clears a handler that the environment running the tests may have set.
    unsetenv("SNOWBOUND_LINK_HANDLER");
    Log::ClearCaptured();
    EXPECT_FALSE(Device::OpenUrl("https://example.com/"));
    EXPECT_TRUE(Log::Contains(LogLevel::Info, "would open link https://example.com/"));
    // The link is still recorded although nothing was started, so headless runs can check what the
    // game tried to open.
    EXPECT_EQ(h.Runtime().Dump()["device"]["links"][0]["opened"], "https://example.com/");
}

TEST(Device, RequestedStateStartsFromTheProjectForEachRuntime) {
    {
        Harness h;
        EXPECT_EQ(Device::TargetFrameRate(), h.Runtime().Project().targetFrameRate);
        EXPECT_FALSE(Device::FullScreen());
        EXPECT_EQ(Device::SleepTimeout(), Device::SystemSetting);
        Device::SetTargetFrameRate(30);
        Device::SetFullScreen(true);
        Device::SetSleepTimeout(Device::NeverSleep);
        EXPECT_EQ(Device::TargetFrameRate(), 30);
        EXPECT_TRUE(Device::FullScreen());
        EXPECT_EQ(Device::SleepTimeout(), Device::NeverSleep);
        auto d = h.Runtime().Dump()["device"];
        EXPECT_EQ(d["targetFrameRate"], 30);
        EXPECT_EQ(d["sleepTimeout"], Device::NeverSleep);
        Log::ClearCaptured();
        // The timeout was NeverSleep just before, so reading SystemSetting shows that an
        // unsupported negative value replaces the old one and is not simply ignored.
        Device::SetSleepTimeout(-7);
        EXPECT_EQ(Device::SleepTimeout(), Device::SystemSetting);
        EXPECT_TRUE(Log::Contains(LogLevel::Warning, "sleep timeout -7"));
    }
    // Built after the first runtime has ended. The frame rate and full screen set there must not
    // carry over, although Device is reached through static functions.
    Harness next;
    EXPECT_EQ(Device::TargetFrameRate(), next.Runtime().Project().targetFrameRate);
    EXPECT_FALSE(Device::FullScreen());
    EXPECT_EQ(Device::SleepTimeout(), Device::SystemSetting);
}

TEST(Device, OfflineIsNeverReachable) {
    HarnessOptions o;
    o.offline = true;
    Harness h(o);
    // Forces the platform to report a connection, so the false below can only come from the
    // offline option, which has to win.
    engine::platform::ForceNetworkReachable(true);
    EXPECT_FALSE(Device::IsNetworkReachable());
    EXPECT_EQ(h.Runtime().Dump()["device"]["networkReachable"], false);
    // Takes the forced answer away again, since it would otherwise stay in effect for later tests
    // in this process.
    engine::platform::ForceNetworkReachable(std::nullopt);
}

TEST(Device, VibrateIsADebugLineAndQuitEndsTheRun) {
    Harness h;
    Log::ClearCaptured();
    Device::Vibrate();
    EXPECT_TRUE(Log::Contains(LogLevel::Debug, "vibrate"));
    // Checked before the call as well, so that the request seen afterwards is known to come from
    // Quit.
    EXPECT_FALSE(h.Runtime().QuitRequested());
    Device::Quit();
    EXPECT_TRUE(h.Runtime().QuitRequested());
    EXPECT_EQ(h.Runtime().ExitCode(), 0);
}

}  // namespace
