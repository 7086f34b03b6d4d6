/*
 * Turns a ride into a compact byte string and back, and gives the rider's pose at any moment
 * between samples. Encoding writes a fixed header holding the first sample, then one fixed-size
 * step for each later sample, and last a checksum over all bytes before it. Decoding tests size,
 * signature, version, ranges, exact length and checksum before it rebuilds the samples by adding
 * up the steps. Both directions must visit the fields in the same order, since nothing in the
 * bytes marks where a field begins.
 */
#include "sled/ghost_recording.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace game {

namespace {

constexpr std::array<std::uint8_t, 4> Magic{'S', 'B', 'G', 'H'};
// The decoder refuses any other number, so a change to the byte layout needs a new value here.
constexpr std::uint8_t Version = 1;
// magic, version, rate, 2 spare, date, score, count, first position, first heading
constexpr std::size_t HeaderBytes = 4 + 1 + 1 + 2 + 4 + 4 + 4 + 12 + 2;
// Three 16-bit position offsets and one 16-bit heading.
constexpr std::size_t StepBytes = 8;
constexpr std::size_t ChecksumBytes = 4;

// Table-driven CRC-32, one lookup per byte; the table is built once, on the first call.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

// Appends to the caller's vector, which must outlive the writer. Values go out low byte first
// whatever the machine's own order: 0x1234 becomes 34 12.
class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : _out(out) {}
    void U8(std::uint8_t v) { _out.push_back(v); }
    void U16(std::uint16_t v) { U8(static_cast<std::uint8_t>(v)), U8(static_cast<std::uint8_t>(v >> 8)); }
    void U32(std::uint32_t v) { U16(static_cast<std::uint16_t>(v)), U16(static_cast<std::uint16_t>(v >> 16)); }
    void F32(float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        U32(bits);
    }

private:
    std::vector<std::uint8_t>& _out;
};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> in) : _in(in) {}
    // Does not test for the end, so the caller must have checked the length before reading.
    std::uint8_t U8() { return _in[_at++]; }
    std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | (U8() << 8)); }
    std::uint32_t U32() { return U16() | (static_cast<std::uint32_t>(U16()) << 16); }
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
    float F32() {
        const std::uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }

private:
    std::span<const std::uint8_t> _in;
    std::size_t _at = 0;
};

// Millimetres and hundredths of a degree, held to what 16 bits carry.
std::int16_t Quantize(float value, float scale) {
    return static_cast<std::int16_t>(std::clamp(std::lround(value * scale), -32767l, 32767l));
}
// Brings an angle into -180 up to but not including 180: 190 becomes -170, and 180 becomes -180.
// In hundredths that is at most 18000 either way, which fits 16 bits.
float WrapDegrees(float d) { return d - 360.0f * std::floor((d + 180.0f) / 360.0f); }

}  // namespace

GhostSample GhostRecording::At(float seconds) const {
    if (samples.empty()) return {};
    // Time in sample units: at 10 samples a second, 0.25 s gives 2.5, halfway between samples 2
    // and 3.
    const float at = std::max(seconds, 0.0f) * static_cast<float>(rate);
    const std::size_t i = std::min(static_cast<std::size_t>(at), samples.size() - 1);
    if (i + 1 >= samples.size()) return samples.back();
    const float f = at - static_cast<float>(i);
    const GhostSample& a = samples[i];
    const GhostSample& b = samples[i + 1];
    // The heading turns the short way round: from 170 to -170 the difference of -340 wraps to 20,
    // so halfway is 180. The result is not wrapped again and can pass 180.
    return {a.position + (b.position - a.position) * f, a.heading + WrapDegrees(b.heading - a.heading) * f};
}

std::vector<std::uint8_t> EncodeGhost(const GhostRecording& recording) {
    std::vector<std::uint8_t> out;
    // A longer ride loses its end, not its start.
    const std::size_t count = std::min(recording.samples.size(), GhostRecording::MaxSamples);
    // An empty ride gives no bytes at all, which the decoder rejects as too short.
    if (count == 0) return out;
    out.reserve(HeaderBytes + (count - 1) * StepBytes + ChecksumBytes);
    Writer w(out);
    for (std::uint8_t m : Magic) w.U8(m);
    w.U8(Version);
    // Held to the range the decoder accepts.
    w.U8(static_cast<std::uint8_t>(std::clamp(recording.rate, 1, GhostRecording::MaxRate)));
    w.U16(0);
    w.U32(static_cast<std::uint32_t>(recording.date));
    w.U32(static_cast<std::uint32_t>(recording.score));
    w.U32(static_cast<std::uint32_t>(count));
    const GhostSample& first = recording.samples[0];
    w.F32(first.position.x), w.F32(first.position.y), w.F32(first.position.z);
    w.U16(static_cast<std::uint16_t>(Quantize(WrapDegrees(first.heading), 100)));
    // Steps are taken from where the decoder will be, so rounding never adds up along the ride.
    engine::Vector3 at = first.position;
    for (std::size_t i = 1; i < count; ++i) {
        const GhostSample& s = recording.samples[i];
        const engine::Vector3 d = s.position - at;
        const std::int16_t q[3] = {Quantize(d.x, 1000), Quantize(d.y, 1000), Quantize(d.z, 1000)};
        for (std::int16_t v : q) w.U16(static_cast<std::uint16_t>(v));
        // Advances by the stored step, not the true one. A 40 m jump is stored as 32.767 m, and
        // the 7.233 m left over goes into the next step.
        at += engine::Vector3(q[0], q[1], q[2]) * 0.001f;
        // Headings are stored whole, not as differences, so each stands alone.
        w.U16(static_cast<std::uint16_t>(Quantize(WrapDegrees(s.heading), 100)));
    }
    w.U32(Crc32(out.data(), out.size()));
    return out;
}

std::optional<GhostRecording> DecodeGhost(std::span<const std::uint8_t> bytes, std::string& why) {
    if (bytes.size() < HeaderBytes + ChecksumBytes) {
        why = "too short (" + std::to_string(bytes.size()) + " bytes)";
        return std::nullopt;
    }
    if (!std::equal(Magic.begin(), Magic.end(), bytes.begin())) {
        why = "not a ride recording";
        return std::nullopt;
    }
    Reader r(bytes.subspan(4));
    if (const std::uint8_t version = r.U8(); version != Version) {
        why = "recording version " + std::to_string(version) + " is not known";
        return std::nullopt;
    }
    GhostRecording rec;
    rec.rate = r.U8();
    r.U16();
    rec.date = static_cast<std::int32_t>(r.U32());
    rec.score = static_cast<std::int32_t>(r.U32());
    const std::uint32_t count = r.U32();
    // Must come before the length sum below, where a count of 0 would wrap around in count - 1.
    if (rec.rate < 1 || rec.rate > GhostRecording::MaxRate || count == 0 || count > GhostRecording::MaxSamples) {
        why = "rate " + std::to_string(rec.rate) + " or sample count " + std::to_string(count) + " out of range";
        return std::nullopt;
    }
    // Three samples take 34 + 2 * 8 + 4 = 54 bytes. The exact match keeps the step loop within the
    // data.
    const std::size_t expected = HeaderBytes + (count - 1) * StepBytes + ChecksumBytes;
    if (bytes.size() != expected) {
        why = std::to_string(bytes.size()) + " bytes where " + std::to_string(count) + " samples take " +
              std::to_string(expected);
        return std::nullopt;
    }
    Reader tail(bytes.subspan(bytes.size() - ChecksumBytes));
    if (tail.U32() != Crc32(bytes.data(), bytes.size() - ChecksumBytes)) {
        why = "checksum does not match";
        return std::nullopt;
    }
    GhostSample s;
    s.position.x = r.F32(), s.position.y = r.F32(), s.position.z = r.F32();
    s.heading = static_cast<float>(r.I16()) * 0.01f;
    // A matching checksum only shows the bytes are unchanged, not that the numbers are usable. NaN
    // needs the finite test because it compares false with any limit.
    if (!std::isfinite(s.position.x) || !std::isfinite(s.position.y) || !std::isfinite(s.position.z) ||
        std::abs(s.position.x) > 1e6f || std::abs(s.position.y) > 1e6f || std::abs(s.position.z) > 1e6f) {
        why = "start position out of range";
        return std::nullopt;
    }
    rec.samples.reserve(count);
    rec.samples.push_back(s);
    for (std::uint32_t i = 1; i < count; ++i) {
        const float dx = r.I16() * 0.001f, dy = r.I16() * 0.001f, dz = r.I16() * 0.001f;
        // Adds to the previous position, while the heading below replaces the old one.
        s.position += engine::Vector3(dx, dy, dz);
        s.heading = static_cast<float>(r.I16()) * 0.01f;
        rec.samples.push_back(s);
    }
    return rec;
}

}  // namespace game
