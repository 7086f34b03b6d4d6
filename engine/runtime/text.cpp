/*
 * Turns numbers into decimal text, plain or grouped in thousands, and keeps a list of registered
 * text pieces. The buffer versions cut the result to fit and terminate it; the string versions
 * wrap them with buffers large enough. The separator is shared state, looked up on first use
 * unless it was set earlier.
 */
#include "engine/text.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace engine {
namespace {
struct Separator {
    char text[8] = ",";
    bool set = false;
};
Separator& Sep() {
    static Separator s;
    return s;
}
// Built on first call, so registration works during static initialisation in whatever order files
// run.
std::vector<std::string_view>& CodeTextList() {
    static std::vector<std::string_view> list;
    return list;
}
}  // namespace

// Stores only the view; the characters must outlive the list.
void detail::ListCodeText(std::string_view text) { CodeTextList().push_back(text); }
const std::vector<std::string_view>& Text::CodeTexts() { return CodeTextList(); }

std::string_view Text::ThousandsSeparator() {
    Separator& s = Sep();
    if (!s.set) {
        s.set = true;
        // The C locale has no grouping; players' locales do. Fall back to "," as en does.
        const char* name = std::setlocale(LC_NUMERIC, nullptr);
        std::setlocale(LC_NUMERIC, "");
        const std::lconv* lc = std::localeconv();
        // A separator of eight bytes or more would not fit with its terminator, so "," stays.
        if (lc && lc->thousands_sep && lc->thousands_sep[0] != '\0' &&
            std::strlen(lc->thousands_sep) < sizeof(s.text))
            std::strcpy(s.text, lc->thousands_sep);
        if (name) std::setlocale(LC_NUMERIC, name);
    }
    return s.text;
}

// An empty separator turns grouping off.
void Text::SetThousandsSeparator(std::string_view separator) {
    Separator& s = Sep();
    s.set = true;
    std::size_t n = std::min(separator.size(), sizeof(s.text) - 1);
    std::memcpy(s.text, separator.data(), n);
    s.text[n] = '\0';
}

std::size_t Text::Decimal(long long value, char* out, std::size_t capacity) {
    if (capacity == 0) return 0;
    int n = std::snprintf(out, capacity, "%lld", value);
    // snprintf returns the length it wanted: 12345 with capacity 4 writes "123" and returns 3.
    return n < 0 ? 0 : std::min(static_cast<std::size_t>(n), capacity - 1);
}

std::string Text::Decimal(long long value) {
    char buf[32];
    return std::string(buf, Decimal(value, buf, sizeof buf));
}

std::size_t Text::Grouped(double value, char* out, std::size_t capacity) {
    if (capacity == 0) return 0;
    double rounded = std::round(value);  // half away from zero
    bool negative = rounded < 0;
    unsigned long long magnitude =
        static_cast<unsigned long long>(negative ? -rounded : rounded);
    char digits[32];
    int nd = std::snprintf(digits, sizeof digits, "%llu", magnitude);
    std::string_view sep = ThousandsSeparator();
    std::size_t len = 0;
    auto put = [&](char c) {
        if (len + 1 < capacity) out[len++] = c;
    };
    if (negative && magnitude != 0) put('-');
    for (int i = 0; i < nd; ++i) {
        put(digits[i]);
        // Digits still to come: 1234567 gets a separator after 1 (6 left) and after 4 (3 left).
        int remaining = nd - 1 - i;
        if (remaining > 0 && remaining % 3 == 0)
            for (char c : sep) put(c);
    }
    out[len] = '\0';
    return len;
}

std::string Text::Grouped(double value) {
    // Worst case fits exactly: 20 digits, 6 separators of 7 bytes, a sign and the terminator make
    // 64.
    char buf[64];
    return std::string(buf, Grouped(value, buf, sizeof buf));
}

}  // namespace engine
