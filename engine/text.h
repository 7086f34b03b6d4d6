// Number texts: plain decimal, and the grouped forms of the current locale ("N0", "{0:n0}");
// and the list of fixed texts the code shows (engine::Shown).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Text {
public:
    // Plain decimal digits with a leading minus when negative: "1234", "-5".
    static std::string Decimal(long long value);
    // Rounded to a whole number (half away from zero) and grouped in thousands with the locale's
    // separator: 1234.6 -> "1,235". This is the "N0" / "{0:n0}" form.
    static std::string Grouped(double value);
    // Writes into a caller-given buffer without allocating; returns the length (truncated to fit).
    static std::size_t Decimal(long long value, char* out, std::size_t capacity);
    static std::size_t Grouped(double value, char* out, std::size_t capacity);

    // The thousands separator of the current locale (from LC_NUMERIC; "," for C and en locales).
    static std::string_view ThousandsSeparator();
    // Overrides the separator (tests, or a locale given on the command line).
    static void SetThousandsSeparator(std::string_view separator);

    // Every fixed text written in the code as engine::Shown<"...">(), listed at start-up so that
    // --check-assets can ask the fonts for them before any is shown.
    static const std::vector<std::string_view>& CodeTexts();
};

// A string literal usable as a template argument.
template <std::size_t N>
struct TextLiteral {
    char chars[N]{};
    constexpr TextLiteral(const char (&text)[N]) {
        for (std::size_t i = 0; i < N; ++i) chars[i] = text[i];
    }
    constexpr std::string_view View() const { return {chars, N - 1}; }
};

namespace detail {
void ListCodeText(std::string_view text);
template <TextLiteral T>
struct CodeTextEntry {
    CodeTextEntry() { ListCodeText(T.View()); }
};
// One per distinct text; made (and listed) while the program starts.
template <TextLiteral T>
inline const CodeTextEntry<T> codeTextEntry{};
}  // namespace detail

// A fixed text the code shows: engine::Shown<"Sound: on">() is "Sound: on", known to the checks.
template <TextLiteral T>
std::string_view Shown() {
    (void)&detail::codeTextEntry<T>;
    return T.View();
}

}  // namespace engine
