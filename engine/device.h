// Device and application services: frame rate, full screen, screen sleep, vibration, network
// reachability, links, quitting. The window backend reads the requested values each frame.
#pragma once

#include <string_view>

namespace engine {

class Device {
public:
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;

    static void SetTargetFrameRate(int framesPerSecond);
    static int TargetFrameRate();
    static void SetFullScreen(bool fullScreen);
    // The player's own choice (a settings control, like F11): it wins over a window size given
    // on the command line, which an ordinary request does not.
    static void ChooseFullScreen(bool fullScreen);
    static bool FullScreenChosen();
    static bool FullScreen();
    // NeverSleep keeps the display on; SystemSetting gives it back to the system.
    static void SetSleepTimeout(int timeout);
    static int SleepTimeout();
    // No vibrator on a desktop: writes a debug line.
    static void Vibrate();
    // A non-loopback interface is up with an address (and --offline was not given).
    static bool IsNetworkReachable();
    // Opens http, https or market links with the system's link handler, spawned directly (never
    // through a shell). Other schemes are refused with a warning; returns whether it was opened.
    static bool OpenUrl(std::string_view url);
    // Asks the main loop to end after this frame.
    static void Quit();
};

}  // namespace engine
