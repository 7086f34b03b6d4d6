// Sound recipes: layers of oscillators or noise, each with an envelope, an optional pitch sweep,
// vibrato and filter, mixed and filtered again, rendered once at load (and kept in the user's cache
// folder for the next launch). Music is the same thing written as notes: named instruments (a
// layer without timing) and tracks of notes on a beat grid; a looping recipe wraps every tail that
// runs past its end onto its start, so the join is as smooth as any other moment of it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/shared/bake_cache.h"
#include "engine/shared/json_asset.h"

namespace engine {

namespace {

using Json = nlohmann::json;

// This limit covers the "layers" array alone. Notes also end up in the same vector of layers, but
// they are counted against kMaxNotes, so a piece of music may carry both.
constexpr std::size_t kMaxLayers = 32;
constexpr std::size_t kMaxHarmonics = 8;
constexpr std::size_t kMaxNotes = 4096;
constexpr float kMaxSeconds = 10;       // one sound effect
constexpr float kMaxMusicSeconds = 120; // one piece of music
constexpr std::uint32_t kSoundCacheMagic = 0x534e4431;  // "SND1"
// Goes into the hashed key as well as to Read and Write, so raising it changes the key of every
// recipe. Raise it when the stored samples change meaning.
constexpr std::uint32_t kSoundCacheVersion = 1;

// Reads one JSON object, remembering every problem with its pointer; unknown keys are problems
// too (a misspelt "frequncy" must not give a silent default).
class RecipeReader {
public:
    // The label stands in front of each message, so an error names the recipe it came from.
    explicit RecipeReader(std::string label) : _label(std::move(label)) {}

    // Problems pile up, one per line, instead of stopping at the first, so an author can mend a
    // recipe in one go. With the label "beep" a line reads "beep: /layers/0/gain: expected a
    // number"; an empty pointer, the recipe itself, is shown as "/".
    void Fail(const std::string& pointer, const std::string& message) {
        if (!_errors.empty()) _errors += '\n';
        _errors += _label + ": " + (pointer.empty() ? "/" : pointer) + ": " + message;
    }
    bool Failed() const { return !_errors.empty(); }
    const std::string& Errors() const { return _errors; }

    // False means that j is no object and its keys must not be looked up. Unknown keys are
    // recorded but still give true, so the caller goes on and finds the other problems too.
    bool Object(const Json& j, const std::string& pointer,
                std::initializer_list<std::string_view> allowed) {
        if (!j.is_object()) {
            Fail(pointer, "expected an object");
            return false;
        }
        for (auto& [key, value] : j.items()) {
            (void)value;
            if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
                Fail(json_asset::Child(pointer, key), "unknown key");
        }
        return true;
    }

    // On a problem this records it and returns the fallback, so reading can go on with a usable
    // value; FromRecipe throws before such a value is rendered. The fallback itself is not checked
    // against lo and hi, so a caller that computes one must know that it fits.
    float Number(const Json& j, const std::string& pointer, std::string_view key, float fallback,
                 float lo, float hi, bool required = false) {
        auto it = j.find(key);
        const std::string p = pointer + "/" + std::string(key);
        if (it == j.end()) {
            if (required) Fail(p, "is required");
            return fallback;
        }
        if (!it->is_number()) {
            Fail(p, "expected a number");
            return fallback;
        }
        double v = it->get<double>();
        // Compared as double, before the value is narrowed to float. Infinity and NaN are refused
        // here, so later arithmetic starts from finite numbers.
        if (!std::isfinite(v) || v < lo || v > hi) {
            Fail(p, "must be between " + Short(lo) + " and " + Short(hi) + " (is " + Short(v) + ")");
            return fallback;
        }
        return static_cast<float>(v);
    }

    // Falls back to the first choice, which also makes the list's order matter: for an optional
    // key the first entry is its default. After a failure it lets the caller map the result to an
    // enum without a special case.
    std::string Choice(const Json& j, const std::string& pointer, std::string_view key,
                       std::initializer_list<std::string_view> choices, bool required) {
        auto it = j.find(key);
        const std::string p = pointer + "/" + std::string(key);
        if (it == j.end()) {
            if (required) Fail(p, "is required");
            return std::string(*choices.begin());
        }
        if (it->is_string()) {
            const std::string s = it->get<std::string>();
            if (std::find(choices.begin(), choices.end(), s) != choices.end()) return s;
        }
        std::string list;
        for (auto c : choices) list += (list.empty() ? "" : ", ") + std::string(c);
        Fail(p, "expected one of " + list);
        return std::string(*choices.begin());
    }

private:
    // "%g" keeps six significant digits, so a float limit such as 0.7071f reads as 0.7071 in a
    // message and not as the longer decimal it becomes as a double.
    static std::string Short(double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return text;
    }
    std::string _label;
    std::string _errors;
};

enum class Wave { Sine, Square, Saw, Triangle, Noise };
enum class FilterType { None, Lowpass, Highpass, Bandpass };

// A cutoffEnd equal to cutoff means no sweep. A q of 0.7071, about 1 / sqrt(2), gives a low-pass
// or high-pass without a resonant peak at the cutoff.
struct FilterSpec {
    FilterType type = FilterType::None;
    float cutoff = 1000, cutoffEnd = 1000, q = 0.7071f;
};

// One struct plays three parts: a layer of a sound effect, an instrument (frequency, start and
// duration still at their defaults) and a note, which is a copy of its instrument with those
// filled in. Times are in seconds and frequencies in Hz; frequencyEnd equal to frequency means no
// sweep.
struct Layer {
    Wave wave = Wave::Sine;
    float frequency = 440, frequencyEnd = 440;
    float gain = 1, start = 0, duration = 0, duty = 0.5f;
    float attack = 0.005f, decay = 0, sustain = 1, release = 0.01f;
    float vibratoRate = 0, vibratoDepth = 0;
    std::uint32_t seed = 1;
    FilterSpec filter;
    // Sine only: gains of the partials 1, 2, 3, ... (a bell or an organ); empty: a plain sine.
    std::vector<float> harmonics;
    float legato = 0.9f;  // instruments: the part of a note's time it is held before its release
};

// RBJ biquad, direct form I.
struct Biquad {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    // Changes the coefficients only and leaves the history in x1 to y2 alone, so a sweep can call
    // it in mid-sound without restarting the filter. With None it returns before touching
    // anything, and the initial coefficients pass the input through unchanged.
    void Set(FilterType type, float cutoff, float q, float rate) {
        // Recipes may ask for a cutoff of exactly half the rate. There w would be pi and alpha
        // would be zero, leaving the filter without damping, so the cutoff is held to 0.49 of the
        // rate: 21609 Hz at 44100.
        const float w = 2 * math::Pi * std::min(cutoff, rate * 0.49f) / rate;
        const float cw = std::cos(w), alpha = std::sin(w) / (2 * q);
        float n0, n1, n2;
        switch (type) {
        case FilterType::Lowpass: n0 = (1 - cw) / 2; n1 = 1 - cw; n2 = (1 - cw) / 2; break;
        case FilterType::Highpass: n0 = (1 + cw) / 2; n1 = -(1 + cw); n2 = (1 + cw) / 2; break;
        case FilterType::Bandpass: n0 = alpha; n1 = 0; n2 = -alpha; break;
        default: return;
        }
        // The standard formulas have a leading a0 of 1 + alpha. Dividing the other coefficients by
        // it here spares Run a division per sample.
        const float d0 = 1 + alpha;
        b0 = n0 / d0; b1 = n1 / d0; b2 = n2 / d0;
        a1 = -2 * cw / d0; a2 = (1 - alpha) / d0;
    }
    float Run(float x) {
        float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return y;
    }
};

// `loop`: the filter first runs once over the whole sound unheard, so it starts the heard pass in
// the state the end leaves it in and the join carries no step of its own.
void ApplyFilter(const FilterSpec& f, float* samples, int count, float rate, bool loop = false) {
    // The early return for None also skips the unheard pass, which would cost as much as the heard
    // one.
    if (f.type == FilterType::None || count == 0) return;
    Biquad bq;
    // Pass 0 only builds up the filter's history and pass 1 writes. The samples must stay
    // untouched in pass 0, since pass 1 reads the same input again.
    for (int pass = loop ? 0 : 1; pass < 2; ++pass)
        for (int i = 0; i < count; ++i) {
            // New coefficients cost a pow, a cos and a sin, so they are worked out once per 32
            // samples, about 0.7 ms at 44100 Hz. A sweep from 4000 to 1000 Hz is at 4000 *
            // 0.25^0.5 = 2000 Hz halfway through.
            if (i % 32 == 0) {
                const float t = static_cast<float>(i) / static_cast<float>(count);
                // Sweeps are exponential: equal steps per octave sound even.
                const float cutoff = f.cutoff * std::pow(f.cutoffEnd / f.cutoff, t);
                bq.Set(f.type, cutoff, f.q, rate);
            }
            const float y = bq.Run(samples[i]);
            if (pass == 1) samples[i] = y;
        }
}

// Serves layers, instruments and the master filter. Both cutoffs are at least 10 Hz, which
// ApplyFilter relies on when it divides one by the other.
FilterSpec ReadFilter(RecipeReader& r, const Json& j, const std::string& p, float rate) {
    FilterSpec f;
    if (!r.Object(j, p, {"type", "cutoff", "cutoffEnd", "q"})) return f;
    const std::string type = r.Choice(j, p, "type", {"lowpass", "highpass", "bandpass"}, true);
    f.type = type == "lowpass" ? FilterType::Lowpass
             : type == "highpass" ? FilterType::Highpass : FilterType::Bandpass;
    const float nyquist = rate / 2;
    f.cutoff = r.Number(j, p, "cutoff", 1000, 10, nyquist, true);
    // Falls back to the cutoff just read, so that one must be read first; a filter without
    // "cutoffEnd" then stays still.
    f.cutoffEnd = r.Number(j, p, "cutoffEnd", f.cutoff, 10, nyquist);
    f.q = r.Number(j, p, "q", 0.7071f, 0.1f, 30);
    return f;
}

// The voice of a layer or an instrument: wave, gain, envelope, vibrato, filter, partials.
void ReadVoice(RecipeReader& r, const Json& j, const std::string& p, float rate, Layer& l) {
    const std::string wave = r.Choice(j, p, "wave", {"sine", "square", "saw", "triangle", "noise"}, true);
    l.wave = wave == "sine" ? Wave::Sine : wave == "square" ? Wave::Square
             : wave == "saw" ? Wave::Saw : wave == "triangle" ? Wave::Triangle : Wave::Noise;
    l.gain = r.Number(j, p, "gain", 1, 0, 4);
    l.duty = r.Number(j, p, "duty", 0.5f, 0.01f, 0.99f);
    l.seed = static_cast<std::uint32_t>(r.Number(j, p, "seed", 1, 0, 1e9f));
    // An envelope that names some of its parts keeps the defaults for the rest. The short default
    // attack and release thus still soften the ends unless the recipe sets them to 0.
    if (auto e = j.find("envelope"); e != j.end()) {
        const std::string ep = p + "/envelope";
        if (r.Object(*e, ep, {"attack", "decay", "sustain", "release"})) {
            l.attack = r.Number(*e, ep, "attack", l.attack, 0, 10);
            l.decay = r.Number(*e, ep, "decay", 0, 0, 10);
            l.sustain = r.Number(*e, ep, "sustain", 1, 0, 1);
            l.release = r.Number(*e, ep, "release", l.release, 0, 10);
        }
    }
    if (auto v = j.find("vibrato"); v != j.end()) {
        const std::string vp = p + "/vibrato";
        if (r.Object(*v, vp, {"rate", "depth"})) {
            l.vibratoRate = r.Number(*v, vp, "rate", 0, 0, 100, true);
            l.vibratoDepth = r.Number(*v, vp, "depth", 0, 0, 1, true);
        }
    }
    if (auto f = j.find("filter"); f != j.end()) l.filter = ReadFilter(r, *f, p + "/filter", rate);
    if (auto h = j.find("harmonics"); h != j.end()) {
        const std::string hp = p + "/harmonics";
        // Needs l.wave, so the wave has to be read before this point. RenderLayer looks at the
        // gains in its sine case alone, so on another wave they would be ignored without a word.
        if (l.wave != Wave::Sine) r.Fail(hp, "only a sine has harmonics");
        else if (!h->is_array() || h->empty() || h->size() > kMaxHarmonics)
            r.Fail(hp, "expected an array of 1 to " + std::to_string(kMaxHarmonics) + " gains");
        else
            for (std::size_t i = 0; i < h->size(); ++i) {
                const Json& g = (*h)[i];
                // The type is tested first because get<double> throws on a value that is not a
                // number, which would bypass the collected messages.
                if (!g.is_number() || g.get<double>() < 0 || g.get<double>() > 4)
                    r.Fail(hp + "/" + std::to_string(i), "expected a gain between 0 and 4");
                else
                    l.harmonics.push_back(g.get<float>());
            }
    }
}

// total is the length of the whole sound in seconds. For a recipe that also has tracks it is the
// length of the piece, so extra layers can be laid over music.
Layer ReadLayer(RecipeReader& r, const Json& j, const std::string& p, float rate, float total) {
    Layer l;
    if (!r.Object(j, p, {"wave", "frequency", "frequencyEnd", "gain", "start", "duration", "duty",
                         "envelope", "vibrato", "filter", "seed", "harmonics"}))
        return l;
    ReadVoice(r, j, p, rate, l);
    const float nyquist = rate / 2;
    // Noise makes no use of its frequency, so it may leave it out. The fallback of 440 still
    // matters: RenderLayer divides by the frequency for the sweep ratio, which must not be zero.
    l.frequency = r.Number(j, p, "frequency", 440, 1, nyquist, l.wave != Wave::Noise);
    l.frequencyEnd = r.Number(j, p, "frequencyEnd", l.frequency, 1, nyquist);
    l.start = r.Number(j, p, "start", 0, 0, total);
    // Left out, the duration runs from the start to the end of the sound: a start of 0.2 in a
    // sound of 0.5 s gives 0.3 s. The start must therefore be read first.
    l.duration = r.Number(j, p, "duration", total - l.start, 0.001f, total);
    if (l.start + l.duration > total + 1e-4f)
        r.Fail(p + "/duration", "the layer ends after the sound's duration");
    // Checked only for an envelope the recipe wrote itself. The default one may be longer than a
    // very short layer, where the release simply multiplies the attack and the layer peaks lower.
    if (j.contains("envelope") && l.attack + l.decay + l.release > l.duration + 1e-4f)
        r.Fail(p + "/envelope", "attack + decay + release is longer than the layer");
    return l;
}

// sin(2 pi phase) for a phase in [0, 1), from a table: music renders millions of partials at load,
// and the table's error (below 1e-6) is far under the 16-bit samples' step.
float SineOfPhase(float phase) {
    constexpr int kSize = 4096;
    // Built on the first call and kept. The extra entry at the end repeats the start of the cycle,
    // so interpolation in the last step has a right-hand neighbour.
    static const std::vector<float> table = [] {
        std::vector<float> t(kSize + 1);
        for (int i = 0; i <= kSize; ++i) t[static_cast<std::size_t>(i)] = std::sin(2 * math::Pi * static_cast<float>(i) / kSize);
        return t;
    }();
    const float at = phase * kSize;
    // A double phase just below 1 can round to 1.0f on its way here. That gives at = 4096; the cap
    // makes it entry 4095 with a fraction of 1, which reads the last entry and stays inside the
    // table.
    const int i = std::min(static_cast<int>(at), kSize - 1);
    const float frac = at - static_cast<float>(i);
    return table[static_cast<std::size_t>(i)] + frac * (table[static_cast<std::size_t>(i) + 1] - table[static_cast<std::size_t>(i)]);
}

// Gives the level at t seconds into the layer, with the release counted back from its end. With
// attack 0.1, decay 0.2, sustain 0.5, release 0.3 and duration 1, the level is 0.5 at t = 0.05,
// 0.75 at 0.2 and 0.25 at 0.85. An attack or decay of 0 fails its own test on t and so is never
// divided by.
float Envelope(const Layer& l, float t) {
    const float releaseStart = l.duration - l.release;
    float level;
    if (t < l.attack) level = t / l.attack;
    else if (t < l.attack + l.decay) level = 1 - (1 - l.sustain) * (t - l.attack) / l.decay;
    else level = l.sustain;
    // Scales whatever level the earlier stages gave, so a release that overlaps the attack or
    // decay causes no jump. The max keeps the level from going below zero if t passes the
    // duration.
    if (t >= releaseStart && l.release > 0) level *= std::max(0.0f, (l.duration - t) / l.release);
    return level;
}

// `wrap`: a layer running past the end goes on from the start (looping music).
void RenderLayer(const Layer& l, float rate, std::vector<float>& mix, std::vector<float>& scratch,
                 bool wrap = false) {
    const int size = static_cast<int>(mix.size());
    // The start is brought into the mix by the remainder; the max keeps an empty mix from dividing
    // by zero.
    const int first = static_cast<int>(std::lround(l.start * rate)) % std::max(1, size);
    const int length = static_cast<int>(std::lround(l.duration * rate));
    // Without wrap, whatever runs past the end is cut off. With wrap, a layer longer than the
    // whole loop is cut to one length of it, so the write position below wraps at most once and no
    // sample gets the same layer twice.
    const int count = wrap ? std::min(length, size) : std::min(length, size - first);
    if (count <= 0) return;
    // The layer is rendered apart from the mix because its filter must act on it alone. The caller
    // lends the buffer so its memory is reused from layer to layer.
    scratch.assign(static_cast<std::size_t>(count), 0.0f);
    double phase = 0;
    // Starts from the seed on every call, so a recipe renders the same each time and equal hits of
    // one noise instrument sound alike. The added constant keeps a seed of 0 from starting at 0;
    // overflow wraps, as unsigned arithmetic does.
    std::uint32_t noise = l.seed * 2654435761u + 12345u;
    const float ratio = l.frequencyEnd / l.frequency;
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / rate;
        float f = l.frequency;
        // The sweep is exponential: from 440 to 880 Hz it passes 622 Hz halfway, an equal musical
        // interval from both ends.
        if (ratio != 1) f *= std::pow(ratio, static_cast<float>(i) / static_cast<float>(count));
        if (l.vibratoRate > 0) f *= 1 + l.vibratoDepth * std::sin(2 * math::Pi * l.vibratoRate * t);
        float s = 0;
        const float ph = static_cast<float>(phase);
        switch (l.wave) {
        case Wave::Sine:
            if (l.harmonics.empty()) {
                s = SineOfPhase(ph);
            } else {
                for (std::size_t k = 0; k < l.harmonics.size(); ++k) {
                    // Partial k + 1 runs that many cycles per cycle of the fundamental, so it can
                    // be derived from the same phase: at 0.4 the third partial is at 1.2, which is
                    // 0.2 of its own cycle. Whole cycles dropped from the phase are whole cycles
                    // for each partial too, so there is no jump.
                    const float pk = ph * static_cast<float>(k + 1);
                    s += l.harmonics[k] * SineOfPhase(pk - std::floor(pk));
                }
            }
            break;
        case Wave::Square: s = ph < l.duty ? 1.0f : -1.0f; break;
        case Wave::Saw: s = 2 * ph - 1; break;
        case Wave::Triangle: s = ph < 0.5f ? 4 * ph - 1 : 3 - 4 * ph; break;
        case Wave::Noise:
            // In a generator that wraps at a power of two the lowest bits repeat soonest, so the
            // low 8 are dropped. The other 24 are scaled to the range from -1 up to just below 1.
            noise = noise * 1664525u + 1013904223u;
            s = static_cast<float>(noise >> 8) / static_cast<float>(1u << 23) - 1.0f;
            break;
        }
        // The phase is summed step by step instead of being computed from the time, so the wave
        // stays continuous while sweep and vibrato change f. It is a double, so rounding does not
        // add up to an audible drift over a long note.
        phase += f / rate;
        phase -= std::floor(phase);
        scratch[static_cast<std::size_t>(i)] = s * l.gain * Envelope(l, t);
    }
    // Runs without the loop's extra pass: a layer begins from silence, so its filter has to start
    // at rest. Only the master filter is given the whole loop.
    ApplyFilter(l.filter, scratch.data(), count, rate);
    for (int i = 0, at = first; i < count; ++i, ++at) {
        // Reached before the end only with wrap. In a loop of 88200 samples, a layer of 22050
        // starting at 77175 puts 11025 samples at the end and the other 11025 at the start.
        if (at == size) at = 0;
        mix[static_cast<std::size_t>(at)] += scratch[static_cast<std::size_t>(i)];
    }
}

// ---- music: instruments and tracks of notes --------------------------------------------------

// "C4" (middle C), "F#5", "Bb3" as a frequency in Hz (equal temperament, A4 = 440), or 0.
float NoteFrequency(std::string_view name, int transpose) {
    if (name.size() < 2) return 0;
    static constexpr int kSteps[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    const char letter = name[0];
    if (letter < 'A' || letter > 'G') return 0;
    int semitone = kSteps[letter - 'A'];
    std::size_t at = 1;
    if (name[at] == '#') semitone += 1, ++at;
    else if (name[at] == 'b') semitone -= 1, ++at;
    // Exactly one character, the octave digit, must be left. The length is tested first, so a name
    // such as "F#" ends here before the digit is looked at.
    if (at + 1 != name.size() || name[at] < '0' || name[at] > '8') return 0;
    const int midi = 12 * (name[at] - '0' + 1) + semitone + transpose;
    return 440.0f * std::pow(2.0f, static_cast<float>(midi - 69) / 12.0f);
}

// Shared by all tracks of a piece: beats and secondsPerBeat are set before any notes are read, and
// noteSeconds grows from track to track, so the limit on it holds for the whole piece.
struct Music {
    bool present = false;
    float beats = 0, secondsPerBeat = 0.5f;
    float noteSeconds = 0;  // every note's sounding time, summed: what the render costs
};

// A piece's notes sound for at most this many times its length in all (the shipped pieces: under
// 7), so no file can make the load render for minutes.
constexpr float kMaxVoicesOnAverage = 12;

// Tokens "PITCH/BEATS", chords "C4+E4+G4/2", rests "r/1", a hit of an unpitched instrument
// "x/0.5"; "|" marks a bar and is skipped. Every note becomes a layer of its instrument.
void ReadNotes(RecipeReader& r, const std::string& text, const std::string& p, const Layer& instrument,
               int transpose, float trackGain, Music& music, float rate, std::vector<Layer>& layers) {
    float beat = 0;
    std::size_t index = 0, at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '|')) ++at;
        if (at == text.size()) break;
        std::size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\n' && text[end] != '|') ++end;
        const std::string token = text.substr(at, end - at);
        at = end;
        const std::string what = "note " + std::to_string(index++) + " \"" + token + "\"";
        const std::size_t slash = token.find('/');
        char* stop = nullptr;
        const float beats = slash == std::string::npos ? 0 : std::strtof(token.c_str() + slash + 1, &stop);
        // strtof leaves stop at the first character it did not use, so "C4/1x" fails on the rest
        // and "C4/" on its value of 0. Writing !(beats > 0) also refuses NaN, which beats <= 0
        // would let through.
        if (slash == std::string::npos || !stop || *stop || !(beats > 0) || beats > 64) {
            r.Fail(p, what + ": expected PITCH/BEATS with 0 < BEATS <= 64");
            return;
        }
        const std::string pitches = token.substr(0, slash);
        if (pitches != "r") {
            // At tempo 120 a one-beat note with legato 0.9 is held for 1 * 0.5 * 0.9 = 0.45 s.
            const float held = beats * music.secondsPerBeat * instrument.legato;
            // The <= lets an empty last name through to be refused: in "C4+" the second round
            // starts at from = 3, the size, and the empty pitch is an error. After a complete
            // chord from is one past the size and the loop ends.
            for (std::size_t from = 0; from <= pitches.size();) {
                std::size_t plus = pitches.find('+', from);
                if (plus == std::string::npos) plus = pitches.size();
                const std::string name = pitches.substr(from, plus - from);
                from = plus + 1;
                Layer note = instrument;
                if (name == "x") {
                    if (instrument.wave != Wave::Noise) {
                        r.Fail(p, what + ": \"x\" is a hit of a noise instrument");
                        return;
                    }
                } else {
                    note.frequency = NoteFrequency(name, transpose);
                    if (note.frequency <= 0 || note.frequency >= rate / 2) {
                        r.Fail(p, what + ": a pitch is a letter A-G, # or b, and an octave 0-8 (C4 is middle C)");
                        return;
                    }
                }
                // Copied after the pitch is known; the instrument's own 440 would otherwise turn
                // the note into a sweep.
                note.frequencyEnd = note.frequency;
                note.gain *= trackGain;
                note.start = beat * music.secondsPerBeat;
                // A short note keeps the instrument's shape, squeezed into the time it has.
                const float shape = note.attack + note.decay;
                // With attack 0.03, decay 0.07 and 0.05 s held, both are halved to 0.015 and
                // 0.035. The note then reaches its sustain level just as the release begins, so
                // the release starts without a step.
                if (shape > held && shape > 0) {
                    note.attack *= held / shape;
                    note.decay *= held / shape;
                }
                // The release comes on top of the held time, and Envelope counts it back from the
                // end, so it starts when the held time is over. It may overlap the next note or
                // run past the end of the piece.
                note.duration = std::max(held, 0.002f) + note.release;
                music.noteSeconds += note.duration;
                if (layers.size() >= kMaxNotes) {
                    r.Fail(p, "more than " + std::to_string(kMaxNotes) + " notes in the recipe");
                    return;
                }
                // Tested before the note is stored, with the sum of all tracks so far: a piece of
                // 8 s may have 96 s of notes. Together with the count above it bounds both the
                // memory and the time of the render.
                if (music.noteSeconds > kMaxVoicesOnAverage * music.beats * music.secondsPerBeat) {
                    r.Fail(p, "the notes sound for more than " + std::to_string(static_cast<int>(kMaxVoicesOnAverage)) +
                                  " times the piece's length in all");
                    return;
                }
                layers.push_back(std::move(note));
            }
        }
        // Moves on by the written beats, not by the held time, and after the whole chord, so its
        // notes start together. Rests do nothing but this.
        beat += beats;
    }
    // A shorter track is allowed and is simply silent to the end. The small tolerance is for sums
    // of beats such as 0.333 that do not come out exact.
    if (beat > music.beats + 1e-3f)
        r.Fail(p, "the notes last " + std::to_string(beat) + " beats, longer than the piece's " +
                      std::to_string(music.beats));
}

// The caller must have seen a "tracks" key. The beats and tempo are read before the first early
// return, so FromRecipe can work out a duration even if the rest fails.
void ReadMusic(RecipeReader& r, const Json& recipe, float rate, Music& music, std::vector<Layer>& layers) {
    music.present = true;
    const float tempo = r.Number(recipe, "", "tempo", 120, 20, 400, true);
    music.beats = r.Number(recipe, "", "beats", 16, 1, 1024, true);
    music.secondsPerBeat = 60 / tempo;
    if (music.beats * music.secondsPerBeat > kMaxMusicSeconds)
        r.Fail("/beats", "the piece lasts longer than " + std::to_string(static_cast<int>(kMaxMusicSeconds)) + " s");
    std::map<std::string, Layer, std::less<>> instruments;
    auto ins = recipe.find("instruments");
    if (ins == recipe.end() || !ins->is_object() || ins->empty()) {
        r.Fail("/instruments", "expected an object of named instruments");
        return;
    }
    // The instruments are read completely before the first track, since tracks look them up by
    // name and copy them into their notes. One that is no object is left out, so a track naming it
    // reports an error as well.
    for (auto& [name, j] : ins->items()) {
        const std::string p = json_asset::Child("/instruments", name);
        Layer l;
        if (!r.Object(j, p, {"wave", "gain", "duty", "envelope", "vibrato", "filter", "seed", "harmonics", "legato"}))
            continue;
        ReadVoice(r, j, p, rate, l);
        l.legato = r.Number(j, p, "legato", 0.9f, 0.05f, 1);
        instruments.emplace(name, std::move(l));
    }
    auto tracks = recipe.find("tracks");
    if (!tracks->is_array() || tracks->empty()) {
        r.Fail("/tracks", "expected a non-empty array of tracks");
        return;
    }
    for (std::size_t i = 0; i < tracks->size(); ++i) {
        const Json& t = (*tracks)[i];
        const std::string p = "/tracks/" + std::to_string(i);
        if (!r.Object(t, p, {"instrument", "notes", "gain", "transpose"})) continue;
        auto name = t.find("instrument");
        auto instrument = name != t.end() && name->is_string() ? instruments.find(name->get<std::string>())
                                                              : instruments.end();
        if (instrument == instruments.end()) {
            r.Fail(p + "/instrument", "expected the name of one of /instruments");
            continue;
        }
        const float gain = r.Number(t, p, "gain", 1, 0, 4);
        // The transposition is in semitones, rounded to whole ones: 12 is an octave up. ReadNotes
        // checks the pitch after it is applied, so the limits hold for what is rendered.
        const int transpose = static_cast<int>(std::lround(r.Number(t, p, "transpose", 0, -48, 48)));
        auto notes = t.find("notes");
        if (notes == t.end() || !notes->is_string()) {
            r.Fail(p + "/notes", "expected a string of notes");
            continue;
        }
        ReadNotes(r, notes->get<std::string>(), p + "/notes", instrument->second, transpose, gain, music, rate,
                  layers);
    }
}

}  // namespace

// Works in three stages: the whole recipe is read and checked, then the cache is tried, and only
// on a miss are the layers mixed, filtered, scaled and stored. A recipe with errors therefore
// throws AssetError even if samples for it are cached.
std::unique_ptr<AudioClip> AudioClip::FromRecipe(std::string_view fileLabel, const Json& recipe) {
    RecipeReader r{std::string(fileLabel)};
    if (!r.Object(recipe, "", {"sampleRate", "duration", "gain", "layers", "filter", "loop", "tempo", "beats",
                               "instruments", "tracks"}))
        throw AssetError(r.Errors());
    // Rounded because the clip keeps the rate as an int; rendering with a fraction would put the
    // pitch slightly off from what is played.
    const float rate = std::round(r.Number(recipe, "", "sampleRate", 44100, 8000, 96000));
    const float gain = r.Number(recipe, "", "gain", 1, 0, 4);
    bool loop = false;
    if (auto l = recipe.find("loop"); l != recipe.end()) {
        if (l->is_boolean()) loop = l->get<bool>();
        else r.Fail("/loop", "expected true or false");
    }
    // Music's length is its beats; a sound effect says its duration.
    Music music;
    std::vector<Layer> layers;
    // Must come before the duration, which for music follows from the beats and tempo read here:
    // 16 beats at tempo 120 last 8 s.
    if (recipe.contains("tracks")) ReadMusic(r, recipe, rate, music, layers);
    const float duration = music.present ? music.beats * music.secondsPerBeat
                                         : r.Number(recipe, "", "duration", 0.5f, 0.005f, kMaxSeconds, true);
    if (music.present && recipe.contains("duration")) r.Fail("/duration", "music lasts its beats: leave it out");
    auto it = recipe.find("layers");
    if (it == recipe.end()) {
        if (!music.present) r.Fail("/layers", "is required");
    } else if (!it->is_array() || it->empty()) r.Fail("/layers", "expected a non-empty array of layers");
    // Every layer is rendered sample by sample at load: a few make any sound the game needs.
    else if (it->size() > kMaxLayers) r.Fail("/layers", "at most " + std::to_string(kMaxLayers) + " layers");
    else
        for (std::size_t i = 0; i < it->size(); ++i)
            layers.push_back(ReadLayer(r, (*it)[i], "/layers/" + std::to_string(i), rate, duration));
    FilterSpec master;
    if (auto f = recipe.find("filter"); f != recipe.end()) master = ReadFilter(r, *f, "/filter", rate);
    // The one exit for what was collected since the top-level check. Past this point the values
    // come from accepted input or from defaults, and the render code makes no range checks of its
    // own.
    if (r.Failed()) throw AssetError(r.Errors());

    // A recipe this build rendered before is read back from the cache folder: the key is the
    // recipe itself and the build of the code that renders it (only a sound that rendered, never
    // silence, is ever stored).
    const std::size_t count = static_cast<std::size_t>(std::lround(duration * rate));
    std::string cachePath;
    std::uint64_t cacheKey = 0;
    if (!bake_cache::BuildId().empty()) {
        if (const std::string dir = Assets::CacheFolder(); !dir.empty()) {
            bake_cache::Hash key, name;
            key.Add(&kSoundCacheVersion, sizeof kSoundCacheVersion);
            key.Add(recipe.dump());
            key.Add(bake_cache::BuildId());
            cacheKey = key.h;
            // The name comes from the label and the key from the contents, so an edited recipe
            // maps to the same file with another key instead of leaving a new file behind for each
            // edit.
            name.Add(std::string(fileLabel));  // a file name made of hex digits, whatever the label
            char file[64];
            std::snprintf(file, sizeof file, "/sound-%016llx.pcm", static_cast<unsigned long long>(name.h));
            cachePath = dir + file;
        }
    }
    std::vector<std::uint8_t> cached;
    if (bake_cache::Read(cachePath, kSoundCacheMagic, kSoundCacheVersion, cacheKey, count * sizeof(std::int16_t),
                         cached) &&
        cached.size() == count * sizeof(std::int16_t)) {
        // Copied byte for byte as the 16-bit samples Write was given. The size test above keeps
        // the copy within the count samples made here.
        auto clip = std::make_unique<AudioClip>();
        clip->_sampleRate = static_cast<int>(rate);
        clip->_samples.resize(count);
        std::memcpy(clip->_samples.data(), cached.data(), cached.size());
        return clip;
    }

    std::vector<float> mix(count, 0.0f);
    std::vector<float> scratch;
    // Layers add up as floats, so a sum beyond 1 is kept intact until the peak is known.
    for (const Layer& l : layers) RenderLayer(l, rate, mix, scratch, loop);
    ApplyFilter(master, mix.data(), static_cast<int>(mix.size()), rate, loop);
    float peak = 0;
    for (float& s : mix) {
        s *= gain;
        peak = std::max(peak, std::abs(s));
    }
    // Checked before the division by the peak and before Write, so a silent result is reported on
    // each load.
    if (peak == 0) throw AssetError(std::string(fileLabel) + ": /: the recipe renders silence");
    // Loud mixes are scaled down rather than clipped.
    if (peak > 0.98f)
        for (float& s : mix) s *= 0.98f / peak;
    // The mix is moved away here; what is written to the cache is the finished 16-bit clip, so a
    // later load gives the same samples as this one.
    auto clip = FromSamples(std::move(mix), static_cast<int>(rate));
    bake_cache::Write(cachePath, kSoundCacheMagic, kSoundCacheVersion, cacheKey, clip->_samples.data(),
                      clip->_samples.size() * sizeof(std::int16_t));
    return clip;
}

// Takes samples in the range -1 to 1 and clamps what lies outside, since a larger value would not
// fit 16 bits. The scale of 32767 is the same for both signs, so -1 becomes -32767; the recipes'
// peak of 0.98 becomes 32112.
std::unique_ptr<AudioClip> AudioClip::FromSamples(std::vector<float> samples, int sampleRate) {
    auto clip = std::make_unique<AudioClip>();
    clip->_sampleRate = sampleRate;
    clip->_samples.resize(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        clip->_samples[i] = static_cast<std::int16_t>(std::lround(math::Clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    return clip;
}

}  // namespace engine
