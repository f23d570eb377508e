#pragma once

// The JSON writer's number and string forms as they were written one character and one trial
// read at a time, before the faster way. Kept as the reference the writer must match byte for
// byte. Not used by the product.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace TessaryTest::ReferenceJsonText
{

constexpr size_t numberBufferSize = 64;

struct NumberText
{
    char text[numberBufferSize];
    size_t length = 0;
};

/** Shortens a fixed or scientific number text the way the framework does: trailing zeros of the
    fraction go (one stays after the point), a "+" and leading zeros of the exponent go, and an
    exponent of zero goes entirely. "4.000" becomes "4.0", "1.500e+07" becomes "1.5e7". */
inline void reduceLength (NumberText& number)
{
    const auto* s = number.text;
    const size_t start = 0;
    const size_t end = number.length;
    auto trimStart = end;
    auto trimEnd = trimStart;
    auto exponentTrimStart = end;
    auto exponentTrimEnd = exponentTrimStart;
    char currentChar = '\0';

    for (auto c = end - 1; c > start; --c)
    {
        currentChar = s[c];

        if (currentChar == '0' && c + 1 == trimStart)
        {
            --trimStart;
        }
        else if (currentChar == '.')
        {
            if (trimStart == c + 1 && trimStart != end && s[trimStart] == '0')
                ++trimStart;

            break;
        }
        else if (currentChar == 'e' || currentChar == 'E')
        {
            auto next = c + 1;

            if (next != end)
            {
                if (s[next] == '-')
                    ++next;

                exponentTrimStart = next;

                if (next != end && s[next] == '+')
                    ++next;

                exponentTrimEnd = next;
            }

            while (next != end && s[next++] == '0')
                exponentTrimEnd = next;

            if (exponentTrimEnd == end)
                exponentTrimStart = c;

            trimStart = c;
            trimEnd = trimStart;
        }
    }

    if (! ((trimStart != trimEnd && currentChar == '.') || exponentTrimStart != exponentTrimEnd))
        return;

    // Keep [start, trimStart), [trimEnd, exponentTrimStart) and [exponentTrimEnd, end), whichever
    // of the two cuts are present.
    char reduced[numberBufferSize];
    size_t length = 0;
    const auto append = [&] (size_t from, size_t to)
    {
        std::memcpy (reduced + length, s + from, to - from);
        length += to - from;
    };

    if (trimStart == trimEnd)
    {
        append (start, exponentTrimStart);
        append (exponentTrimEnd, end);
    }
    else if (exponentTrimStart == exponentTrimEnd)
    {
        append (start, trimStart);
        append (trimEnd, end);
    }
    else if (trimEnd == exponentTrimStart)
    {
        append (start, trimStart);
        append (exponentTrimEnd, end);
    }
    else
    {
        append (start, trimStart);
        append (trimEnd, exponentTrimStart);
        append (exponentTrimEnd, end);
    }

    std::memcpy (number.text, reduced, length);
    number.length = length;
}

inline NumberText printNumber (double value, std::chars_format format, int precision)
{
    NumberText number;
    const auto result = std::to_chars (number.text, number.text + numberBufferSize - 1, value, format, precision);
    number.length = (size_t) (result.ptr - number.text);
    return number;
}

/** Decimal places the framework gives a double outside the scientific range, by magnitude: enough
    for 16 significant digits. */
inline int frameworkDecimalPlaces (double magnitude)
{
    if (magnitude < 1.0)
    {
        if (magnitude >= 1.0e-3)
        {
            if (magnitude >= 1.0e-1) return 16;
            if (magnitude >= 1.0e-2) return 17;
            return 18;
        }

        if (magnitude >= 1.0e-4) return 19;
        return 20;
    }

    if (magnitude < 1.0e3)
    {
        if (magnitude < 1.0e1) return 15;
        if (magnitude < 1.0e2) return 14;
        return 13;
    }

    if (magnitude < 1.0e4) return 12;
    if (magnitude < 1.0e5) return 11;
    return 10;
}

inline bool readsBackAs (const NumberText& number, double value)
{
    char terminated[numberBufferSize + 1];
    std::memcpy (terminated, number.text, number.length);
    terminated[number.length] = 0;

    // The same reader the framework's JSON parser uses for numbers with a point or an exponent.
    juce::CharPointer_ASCII text (terminated);
    const auto parsed = juce::CharacterFunctions::readDoubleValue (text);
    return parsed == value && std::signbit (parsed) == std::signbit (value);
}

/** The framework's reader takes any written exponent below -308 as zero, which would turn the
    smallest (subnormal) doubles into 0. Written as a mantissa times 1e-308 with 17 decimal places
    they read back exactly: their spacing is far coarser than the last place. */
inline NumberText formatBelowReaderRange (double value)
{
    constexpr int exponent = 308;
    constexpr int fractionDigits = 17;
    char digits[exponent + fractionDigits + 16];
    const auto result = std::to_chars (digits, digits + sizeof (digits), std::abs (value),
                                       std::chars_format::fixed, exponent + fractionDigits);
    const auto* point = std::find (digits, result.ptr, '.');

    NumberText number;
    auto* out = number.text;

    if (std::signbit (value))
        *out++ = '-';

    // The digit in the 308th place becomes the mantissa's whole part (the value is below 1e-307).
    *out++ = point[exponent];
    *out++ = '.';
    out = std::copy (point + exponent + 1, point + exponent + 1 + fractionDigits, out);
    out = std::copy_n ("e-308", 5, out);
    number.length = (size_t) (out - number.text);
    return number;
}

constexpr int maxDecimalPlaces = 15;

/** The framework's double form with at most 15 decimal places. Where that does not read back as
    the same double, more digits in the same form (the framework's own 16 significant digits, then
    17); where the reader cannot take those either (it keeps 18 digits, leading zeros of a fraction
    included), 17 significant digits in scientific form, and below its exponent range a mantissa of
    1e-308. A project value must never change, let alone into an invalid one, on its way through text. */
inline NumberText formatFiniteDouble (double value)
{
    const auto magnitude = std::abs (value);
    const auto scientific = magnitude >= 1.0e6 || magnitude <= 1.0e-5;

    if (! scientific && (double) (int) value == value)
        return printNumber (value, std::chars_format::fixed, 1);

    const auto tryForm = [value] (std::chars_format format, int precision, NumberText& number)
    {
        number = printNumber (value, format, precision);
        reduceLength (number);
        return readsBackAs (number, value);
    };

    NumberText number;

    if (scientific)
    {
        if (tryForm (std::chars_format::scientific, 15, number) || tryForm (std::chars_format::scientific, 16, number))
            return number;

        return formatBelowReaderRange (value);
    }

    const auto places = frameworkDecimalPlaces (magnitude);

    if (tryForm (std::chars_format::fixed, juce::jmin (places, maxDecimalPlaces), number)
        || (places > maxDecimalPlaces && tryForm (std::chars_format::fixed, places, number))
        || tryForm (std::chars_format::fixed, places + 1, number)
        || tryForm (std::chars_format::scientific, 16, number))
        return number;

    jassertfalse; // 17 significant digits always read back
    return number;
}

/** The text of one double, "null" when not finite. */
inline std::string formatDouble (double value)
{
    if (! std::isfinite (value))
        return "null";

    const auto number = formatFiniteDouble (value);
    return std::string (number.text, number.length);
}

inline void addEscapedUnit (std::string& out, juce::juce_wchar unit)
{
    static constexpr char hex[] = "0123456789abcdef";
    const char escaped[] { '\\', 'u', hex[(unit >> 12) & 15], hex[(unit >> 8) & 15], hex[(unit >> 4) & 15], hex[unit & 15] };
    out.append (escaped, sizeof (escaped));
}

inline void addUtf8 (std::string& out, juce::juce_wchar c)
{
    if (c < 0x800)
    {
        out += (char) (0xc0 | (c >> 6));
        out += (char) (0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        out += (char) (0xe0 | (c >> 12));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (c >> 18));
        out += (char) (0x80 | ((c >> 12) & 0x3f));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
}

/** The quoted, escaped form of a string. */
inline std::string quote (const juce::String& text)
{
    std::string out = "\"";

    for (auto p = text.getCharPointer();;)
    {
        const auto c = p.getAndAdvance();

        switch (c)
        {
            case 0:     out += '"'; return out;
            case '"':   out += "\\\""; break;
            case '\\':  out += "\\\\"; break;
            case '\b':  out += "\\b"; break;
            case '\f':  out += "\\f"; break;
            case '\t':  out += "\\t"; break;
            case '\r':  out += "\\r"; break;
            case '\n':  out += "\\n"; break;

            default:
                if (c < 0x20)
                    addEscapedUnit (out, c);
                else if (c < 0x80)
                    out += (char) c;
                else if (c >= 0xd800 && c <= 0xdfff)
                    addEscapedUnit (out, c);
                else if (c > 0x10ffff)
                    addUtf8 (out, 0xfffd);
                else
                    addUtf8 (out, c);

                break;
        }
    }
}

} // namespace TessaryTest::ReferenceJsonText
