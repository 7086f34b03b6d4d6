// snowbound: the game's executable. Parses the command line and hands the launch to the host.
#include <malloc.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/host.h"

namespace {

constexpr const char* Usage = R"(usage: snowbound [options]
  --headless            no window, no GL, no audio device; frames step as fast as possible
  --scene NAME          start in this scene (default: build index 0)
  --seconds S           stop after S seconds
  --seed N              seed of the shared random generator (default 0)
  --frame-time DT       headless frame time in seconds (default 1/60)
  --window WxH          window size, also the headless screen size (default 1280x720)
  --fullscreen          start in full screen (F11 toggles)
  --screenshot PATH@S   write a PNG of the frame at S seconds (repeatable; not with --headless)
  --input FILE          replay timed input (a JSON array of events)
  --autoplay            let the built-in bot play
  --dump FILE           on exit, write the scene, time, settings and objects as JSON
  --data-dir DIR        where stored data lives
  --assets DIR          load this assets folder instead of the built-in one
  --adverts MODE        simulated | off | fail | never-ready (default simulated)
  --offline             the network counts as unreachable
  --log-level LEVEL     debug | info | warning | error | off (default warning)
  --check-assets        load every scene and template, report every problem
  --frame-stats FILE    on exit, write per-frame costs and a summary per 10 s as JSON
  --no-frame-limit      do not pace frames to the target frame rate
  --mix-audio           headless: mix sounds into a silent device instead of only timing them
  --help                this text
)";

[[noreturn]] void BadUsage(const std::string& message) {
    std::fprintf(stderr, "snowbound: %s (see --help)\n", message.c_str());
    std::exit(2);
}

template <class T>
T ParseNumber(std::string_view option, std::string_view text) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        BadUsage(std::string(option) + ": not a number: " + std::string(text));
    return value;
}

double ParseSeconds(std::string_view option, std::string_view text) {
    char* end = nullptr;
    std::string s(text);
    double v = std::strtod(s.c_str(), &end);
    if (s.empty() || *end != '\0' || !(v >= 0)) BadUsage(std::string(option) + ": expected seconds >= 0, got " + s);
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    // glibc would hand memory back to the kernel after every frame and the software renderer
    // would fault it in again: keep it.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 64 << 20);

    engine::LaunchOptions options;
    options.headless = false;
    bool headlessAsked = false;
    bool mixAudio = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto value = [&]() -> std::string_view {
            if (i + 1 >= argc) BadUsage(std::string(arg) + " needs a value");
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage, stdout);
            return 0;
        } else if (arg == "--headless") {
            options.headless = true;
            headlessAsked = true;
        } else if (arg == "--scene") {
            options.scene = value();
        } else if (arg == "--seconds") {
            options.seconds = ParseSeconds(arg, value());
        } else if (arg == "--seed") {
            options.seed = ParseNumber<std::uint64_t>(arg, value());
        } else if (arg == "--frame-time") {
            double dt = ParseSeconds(arg, value());
            if (dt <= 0 || dt > 1) BadUsage("--frame-time: expected 0 < DT <= 1");
            options.frameTime = static_cast<float>(dt);
        } else if (arg == "--window") {
            std::string_view v = value();
            auto x = v.find('x');
            if (x == std::string_view::npos) BadUsage("--window: expected WxH, e.g. 1280x720");
            options.windowSizeGiven = true;
            options.screenWidth = ParseNumber<int>(arg, v.substr(0, x));
            options.screenHeight = ParseNumber<int>(arg, v.substr(x + 1));
            if (options.screenWidth < 16 || options.screenHeight < 16 || options.screenWidth > 16384 ||
                options.screenHeight > 16384)
                BadUsage("--window: size out of range");
        } else if (arg == "--fullscreen") {
            options.fullscreen = true;
        } else if (arg == "--screenshot") {
            std::string_view v = value();
            auto at = v.rfind('@');
            if (at == std::string_view::npos || at == 0) BadUsage("--screenshot: expected PATH@SECONDS");
            options.screenshots.emplace_back(std::string(v.substr(0, at)),
                                             static_cast<float>(ParseSeconds(arg, v.substr(at + 1))));
        } else if (arg == "--input") {
            options.inputFile = value();
        } else if (arg == "--autoplay") {
            options.autoplay = true;
        } else if (arg == "--dump") {
            options.dumpFile = value();
        } else if (arg == "--frame-stats") {
            options.frameStatsFile = value();
        } else if (arg == "--no-frame-limit") {
            options.noFrameLimit = true;
        } else if (arg == "--mix-audio") {
            mixAudio = true;
        } else if (arg == "--data-dir") {
            options.dataDir = value();
        } else if (arg == "--assets") {
            options.assetsRoot = value();
        } else if (arg == "--adverts") {
            std::string_view v = value();
            if (v != "simulated" && v != "off" && v != "fail" && v != "never-ready")
                BadUsage("--adverts: expected simulated, off, fail or never-ready");
            options.advertsMode = std::string(v);
        } else if (arg == "--offline") {
            options.offline = true;
        } else if (arg == "--log-level") {
            std::string_view v = value();
            if (!engine::Log::ParseLevel(v, options.logLevel))
                BadUsage("--log-level: expected debug, info, warning, error or off");
        } else if (arg == "--check-assets") {
            options.checkAssets = true;
            options.headless = true;
        } else {
            BadUsage("unknown option " + std::string(arg));
        }
    }
    // A headless run draws nothing, so there would be no frame to write; without --headless a
    // screenshot run renders offscreen when there is no display.
    if (headlessAsked && !options.screenshots.empty())
        BadUsage("--screenshot cannot be used with --headless (drop --headless: screenshots work without a display)");
    // Nobody hears a headless run: its sounds are timed as the silent device would play them.
    options.timedAudio = options.headless && !mixAudio;
    if (!options.inputFile.empty()) {
        // Malformed input scripts are a usage error: check before anything starts.
        std::FILE* f = std::fopen(options.inputFile.c_str(), "rb");
        if (!f) BadUsage("--input: cannot read " + options.inputFile);
        std::string text;
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
        std::vector<engine::RecordedInput> events;
        std::string why;
        if (!engine::ParseRecordedInput(text, events, why)) BadUsage("--input: " + options.inputFile + ": " + why);
    }
    // One copy of the game per data folder (checking the assets plays nothing and stores nothing).
    options.singleInstance = !options.checkAssets;
    engine::Host host(std::move(options));
    return host.Run();
}
