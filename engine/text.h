// Number texts: plain decimal, and the grouped forms of the current locale ("N0", "{0:n0}").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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
};

}  // namespace engine
