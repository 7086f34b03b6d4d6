// snowbound: the game's executable. Parses the command line and hands the launch to the host.
#include <malloc.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/calendar.h"
#include "engine/host.h"
#include "engine/random.h"
#include "engine/web.h"
#include "snowbound_version.h"

namespace {

// Printed by main for --help. The parser never reads this text, so an option added to kOptions, or
// a changed default or limit, has to be written here by hand as well.
constexpr const char* Usage = R"(usage: snowbound [options]
  --headless            no window, no GL, no audio device; frames step as fast as possible
  --scene NAME          start in this scene (default: build index 0)
  --daily               start today's slope (the sled run seeded by the date)
  --date YYYY-MM-DD     take this as today's date (the daily slope, the dates of best scores)
  --seconds S           stop after S seconds
  --seed N              seed of the shared random generator (default: a fresh one from the
                        system's entropy, shown in the --dump and the debug log)
  --frame-time DT       frame time in seconds: headless (default 1/60), or windowed instead of
                        the clock (repeatable frames for comparing pictures)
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
  --bake-fonts DIR      bake every font's atlas into DIR and stop (the build does it into its baked/)
  --frame-stats FILE    on exit, write per-frame costs and a summary per 10 s as JSON
  --no-frame-limit      do not pace frames to the target frame rate
  --render-scale S      draw the 3D view at S (0.5 to 1) of the window's size, or auto (default:
                        lower while frames run long, back up when they are short again)
  --mix-audio           headless: mix sounds into a silent device instead of only timing them
  --version             print the version and exit
  --help                this text
Every option also takes the form --name=value (a switch: =1, or =0 to leave it off).
)";

// Ends the process with status 2. Callers count on it not returning: they go on to use a position,
// pointer or file handle that their check has just rejected, with no return or else of their own.
[[noreturn]] void BadUsage(const std::string& message) {
    std::fprintf(stderr, "snowbound: %s (see --help)\n", message.c_str());
#ifdef __EMSCRIPTEN__
    engine::web::TellPageEnded(2);  // the page says the game stopped
#endif
    std::exit(2);
}

// Reads a number strictly: the whole text must be used up, so "1280p" is refused because reading
// stops at the 'p'. Empty text and a value too large for T come back as an error in ec and get the
// same message. std::from_chars skips no leading spaces and takes no plus sign, and for an
// unsigned T such as the seed it refuses a minus sign.
template <class T>
T ParseNumber(std::string_view option, std::string_view text) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        BadUsage(std::string(option) + ": not a number: " + std::string(text));
    return value;
}

// Reads a decimal such as "2.5" or "1e1". The text is copied first because strtod needs a
// terminated string, which a string_view does not promise.
double ParseSeconds(std::string_view option, std::string_view text) {
    char* end = nullptr;
    std::string s(text);
    double v = std::strtod(s.c_str(), &end);
    // Empty text needs its own test, since strtod then stops at the terminator and would look
    // finished. The comparison is written as !(v >= 0) so that "nan" fails along with the negative
    // numbers.
    if (s.empty() || *end != '\0' || !(v >= 0)) BadUsage(std::string(option) + ": expected seconds >= 0, got " + s);
    return v;
}

// What the command line asks for, beside the launch options.
struct CommandLine {
    engine::LaunchOptions options;
    // Set by --headless alone, while options.headless is also switched on by --check-assets and
    // --bake-fonts. main refuses --screenshot on this flag, not on the other.
    bool headlessAsked = false;
    // Has an effect only in a headless run, where it keeps main from switching on timedAudio.
    bool mixAudio = false;
    // Keeps --seed 0 apart from no seed at all; without it no seed value could stand for "not
    // given".
    bool seedGiven = false;
    // Only the path is kept while parsing. main reads the file once every option has been
    // accepted.
    std::string inputFile;  // --input
};

// One option: its name, whether a value follows it, and what it sets.
struct Option {
    const char* name;
    bool takesValue;
    // A plain function pointer, so the lambdas in kOptions must not capture anything and pass
    // their results on through c. The option name is handed in for error messages; the value is a
    // view into argv.
    void (*apply)(CommandLine& c, std::string_view option, std::string_view value);
};

// Splits at the first 'x': for "1280x720" that is position 4, giving "1280" and "720". In
// "1280x720x2" the second part is "720x2", which ParseNumber refuses. Each side may be 16 to
// 16384, both ends included.
void ParseWindow(CommandLine& c, std::string_view option, std::string_view v) {
    auto x = v.find('x');
    if (x == std::string_view::npos) BadUsage("--window: expected WxH, e.g. 1280x720");
    engine::LaunchOptions& o = c.options;
    // Records that a size was asked for, which the numbers alone cannot tell: --window 1280x720
    // equals the default.
    o.windowSizeGiven = true;
    o.screenWidth = ParseNumber<int>(option, v.substr(0, x));
    o.screenHeight = ParseNumber<int>(option, v.substr(x + 1));
    if (o.screenWidth < 16 || o.screenHeight < 16 || o.screenWidth > 16384 || o.screenHeight > 16384)
        BadUsage("--window: size out of range");
}

void ParseScreenshot(CommandLine& c, std::string_view option, std::string_view v) {
    auto at = v.rfind('@');
    if (at == std::string_view::npos || at == 0) BadUsage("--screenshot: expected PATH@SECONDS");
    c.options.screenshots.emplace_back(std::string(v.substr(0, at)),
                                       static_cast<float>(ParseSeconds(option, v.substr(at + 1))));
}

// The table ParseOptions searches by exact name. When an option is repeated the later value
// replaces the earlier one, except for --screenshot, which collects. --scene and --daily write the
// same field, so the last of them wins. --help and --version are absent because ParseOptions
// handles them before it looks here.
constexpr Option kOptions[] = {
    {"--headless", false, [](CommandLine& c, std::string_view, std::string_view) {
         c.options.headless = true;
         c.headlessAsked = true;
     }},
    {"--scene", true, [](CommandLine& c, std::string_view, std::string_view v) { c.options.scene = v; }},
    // Today's slope is the sled scene under the name "daily" (assets/scenes/daily.json).
    {"--daily", false, [](CommandLine& c, std::string_view, std::string_view) { c.options.scene = "daily"; }},
    {"--date", true, [](CommandLine&, std::string_view, std::string_view v) {
         auto date = engine::Calendar::Parse(v);
         if (!date) BadUsage("--date: expected a calendar date YYYY-MM-DD, got " + std::string(v));
         // Takes effect during parsing and does not pass through c, so the date is already fixed
         // when the host is built.
         engine::Calendar::FixToday(*date);
     }},
    {"--seconds", true,
     [](CommandLine& c, std::string_view o, std::string_view v) { c.options.seconds = ParseSeconds(o, v); }},
    {"--seed", true,
     [](CommandLine& c, std::string_view o, std::string_view v) {
         c.options.seed = ParseNumber<std::uint64_t>(o, v);
         c.seedGiven = true;
     }},
    {"--frame-time", true, [](CommandLine& c, std::string_view o, std::string_view v) {
         double dt = ParseSeconds(o, v);
         // ParseSeconds lets 0 through, but a frame must take some time, so it is refused here.
         if (dt <= 0 || dt > 1) BadUsage("--frame-time: expected 0 < DT <= 1");
         c.options.frameTime = static_cast<float>(dt);
         c.options.fixedFrameTime = true;
     }},
    {"--window", true, ParseWindow},
    {"--fullscreen", false, [](CommandLine& c, std::string_view, std::string_view) { c.options.fullscreen = true; }},
    {"--screenshot", true, ParseScreenshot},
    {"--input", true, [](CommandLine& c, std::string_view, std::string_view v) { c.inputFile = v; }},
    {"--autoplay", false, [](CommandLine& c, std::string_view, std::string_view) { c.options.autoplay = true; }},
    {"--dump", true, [](CommandLine& c, std::string_view, std::string_view v) { c.options.dumpFile = v; }},
    {"--frame-stats", true, [](CommandLine& c, std::string_view, std::string_view v) { c.options.frameStatsFile = v; }},
    {"--no-frame-limit", false,
     [](CommandLine& c, std::string_view, std::string_view) { c.options.noFrameLimit = true; }},
    {"--render-scale", true, [](CommandLine& c, std::string_view o, std::string_view v) {
         if (v == "auto") {
             // 0 stands for auto. It cannot clash with a scale the player gives, because those
             // start at 0.5.
             c.options.renderScale = 0;
             return;
         }
         char* end = nullptr;
         const std::string text(v);
         const double scale = std::strtod(text.c_str(), &end);
         // The accepted range is spelled out and then negated, so "nan", which strtod reads
         // without complaint, is refused too.
         if (text.empty() || *end != '\0' || !(scale >= 0.5 && scale <= 1))
             BadUsage(std::string(o) + ": expected auto or 0.5 to 1, got " + text);
         c.options.renderScale = static_cast<float>(scale);
     }},
    {"--mix-audio", false, [](CommandLine& c, std::string_view, std::string_view) { c.mixAudio = true; }},
    {"--data-dir", true, [](CommandLine& c, std::string_view, std::string_view v) { c.options.dataDir = v; }},
    {"--assets", true, [](CommandLine& c, std::string_view, std::string_view v) { c.options.assetsRoot = v; }},
    {"--adverts", true, [](CommandLine& c, std::string_view, std::string_view v) {
         if (v != "simulated" && v != "off" && v != "fail" && v != "never-ready")
             BadUsage("--adverts: expected simulated, off, fail or never-ready");
         c.options.advertsMode = std::string(v);
     }},
    {"--offline", false, [](CommandLine& c, std::string_view, std::string_view) { c.options.offline = true; }},
    {"--log-level", true, [](CommandLine& c, std::string_view, std::string_view v) {
         if (!engine::Log::ParseLevel(v, c.options.logLevel))
             BadUsage("--log-level: expected debug, info, warning, error or off");
     }},
    {"--check-assets", false, [](CommandLine& c, std::string_view, std::string_view) {
         c.options.checkAssets = true;
         c.options.headless = true;
     }},
    {"--bake-fonts", true, [](CommandLine& c, std::string_view, std::string_view v) {
         // A non-empty directory also makes main leave singleInstance off.
         c.options.bakeFontsDir = v;
         c.options.headless = true;
     }},
};

// The options in order; false when --help (or -h) came first of anything wrong.
bool ParseOptions(int argc, char** argv, CommandLine& c) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") return false;
        if (arg == "--version") {
            std::puts("snowbound " SNOWBOUND_VERSION);
            std::exit(0);
        }
        // --name=value is the same as --name value; a switch takes =1 (on) or =0 (left off).
        // The page passes its query options this way (?seed=3&autoplay=1: --seed=3 --autoplay=1).
        std::optional<std::string_view> attached;
        // Only the first '=' splits, so a value may hold more of them: "--dump=a=b.json" gives
        // "--dump" and "a=b.json". The value has to be taken before arg is cut down to the name.
        if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            attached = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        const Option* option = nullptr;
        for (const Option& o : kOptions)
            if (arg == o.name) option = &o;
        if (!option) BadUsage("unknown option " + std::string(arg));
        std::string_view value;
        if (option->takesValue) {
            // An attached but empty value, as in "--scene=", still counts as given and does not
            // swallow the next argument.
            if (attached) {
                value = *attached;
            } else {
                if (i + 1 >= argc) BadUsage(std::string(arg) + " needs a value");
                // The next argument is taken whatever it looks like: "--scene --help" asks for a
                // scene named "--help" and prints no help.
                value = argv[++i];
            }
        } else if (attached) {
            // Skips the switch without undoing it: after "--headless --headless=0" the run is
            // still headless.
            if (*attached == "0") continue;
            if (*attached != "1" && !attached->empty()) BadUsage(std::string(arg) + " takes no value (or =1, =0)");
        }
        option->apply(c, arg, value);
    }
    return true;
}

// Malformed input scripts are a usage error: read and checked before anything starts.
std::vector<engine::RecordedInput> ReadInputFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) BadUsage("--input: cannot read " + path);
    std::string text;
    // buf is never terminated, so each chunk is appended with the count fread returned; the last
    // one is usually shorter than 4096 bytes.
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    std::vector<engine::RecordedInput> events;
    std::string why;
    if (!engine::ParseRecordedInput(text, events, why)) BadUsage("--input: " + path + ": " + why);
    return events;
}

}  // namespace

// Settings that depend on several options are worked out only after the whole command line is
// read, so the order of the switches does not matter to them.
int main(int argc, char** argv) {
#ifndef __EMSCRIPTEN__
    // glibc would hand memory back to the kernel after every frame and the software renderer
    // would fault it in again: keep it.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // Each time the heap grows it takes 64 MiB more than was needed, so growth reaches the kernel
    // less often.
    mallopt(M_TOP_PAD, 64 << 20);
#endif

    CommandLine c;
    c.options.headless = false;
    if (!ParseOptions(argc, argv, c)) {
        std::fputs(Usage, stdout);
        return 0;
    }
    engine::LaunchOptions& options = c.options;
    // Each ordinary launch plays a different game; --seed (shown in the dump) replays one.
    if (!c.seedGiven) options.seed = engine::Random::EntropySeed();
    // A headless run draws nothing, so there would be no frame to write; without --headless a
    // screenshot run renders offscreen when there is no display.
    if (c.headlessAsked && !options.screenshots.empty())
        BadUsage("--screenshot cannot be used with --headless (drop --headless: screenshots work without a display)");
    // Nobody hears a headless run: its sounds are timed as the silent device would play them.
    options.timedAudio = options.headless && !c.mixAudio;
    // Nor does anyone see its particles (the test harness steps them, to check them).
    options.skipParticles = options.headless;
    if (!c.inputFile.empty()) options.input = ReadInputFile(c.inputFile);
    // One copy of the game per data folder (checking the assets plays nothing and stores nothing).
    options.singleInstance = !options.checkAssets && options.bakeFontsDir.empty();
#ifdef __EMSCRIPTEN__
    // The page's frames go on after main returns: the host outlives it.
    auto* host = new engine::Host(std::move(options));
    return host->Run();
#else
    // The options are moved into the host, so every field must be set before this point and none
    // read from c afterwards.
    engine::Host host(std::move(options));
    return host.Run();
#endif
}
