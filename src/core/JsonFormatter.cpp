#include "JsonFormatter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Tessary
{
namespace
{

constexpr int indentSize = 2;
constexpr size_t numberBufferSize = 64;

struct NumberText
{
    char text[numberBufferSize];
    size_t length = 0;
};

/** Shortens a fixed or scientific number text the way the framework does: trailing zeros of the
    fraction go (one stays after the point), a "+" and leading zeros of the exponent go, and an
    exponent of zero goes entirely. "4.000" becomes "4.0", "1.500e+07" becomes "1.5e7". */
void reduceLength (NumberText& number)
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

NumberText printNumber (double value, std::chars_format format, int precision)
{
    NumberText number;
    const auto result = std::to_chars (number.text, number.text + numberBufferSize - 1, value, format, precision);
    number.length = (size_t) (result.ptr - number.text);
    return number;
}

/** Decimal places the framework gives a double outside the scientific range, by magnitude: enough
    for 16 significant digits. */
int frameworkDecimalPlaces (double magnitude)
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

/** True when the framework's reader hands this text unchanged to the C library's correctly
    rounded conversion: at most the 18 digits it keeps (a fraction's leading zeros count, the whole
    part's do not) and an exponent it does not turn into zero or infinity itself. */
bool readerTakesAsWritten (const NumberText& number)
{
    const auto* p = number.text;
    const auto* const end = p + number.length;
    int digits = 0;

    if (p < end && *p == '-')
        ++p;

    while (p < end && *p == '0')
        ++p;

    for (; p < end && *p != 'e'; ++p)
        if (*p != '.')
            ++digits;

    if (digits > 18)
        return false;

    if (p == end)
        return true;

    int exponent = 0;
    const auto result = std::from_chars (p + 1, end, exponent);
    return result.ec == std::errc() && result.ptr == end && exponent >= -308 && exponent <= 308;
}

bool readsBackAs (const NumberText& number, double value)
{
    double parsed = 0.0;
    const auto* const end = number.text + number.length;

    // The same correctly rounded reading, without the reader's copy and locale.
    if (const auto result = std::from_chars (number.text, end, parsed);
        ! readerTakesAsWritten (number) || result.ec != std::errc() || result.ptr != end)
    {
        char terminated[numberBufferSize + 1];
        std::memcpy (terminated, number.text, number.length);
        terminated[number.length] = 0;

        // The same reader the framework's JSON parser uses for numbers with a point or an exponent.
        juce::CharPointer_ASCII text (terminated);
        parsed = juce::CharacterFunctions::readDoubleValue (text);
    }

    return parsed == value && std::signbit (parsed) == std::signbit (value);
}

/** The framework's reader takes any written exponent below -308 as zero, which would turn the
    smallest (subnormal) doubles into 0. Written as a mantissa times 1e-308 with 17 decimal places
    they read back exactly: their spacing is far coarser than the last place. */
NumberText formatBelowReaderRange (double value)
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

bool sameText (const NumberText& a, const NumberText& b) noexcept
{
    return a.length == b.length && std::memcmp (a.text, b.text, a.length) == 0;
}

/** A decimal of at most maxPlaces places that reads back as value: the fewest places whose scaled
    value, rounded to a whole number m, gives value again as m / 10^places. Both are exact doubles,
    so that division is the correctly rounded reading of the decimal. */
bool findShortDecimal (double value, int maxPlaces, NumberText& number)
{
    static constexpr double powersOfTen[] { 1.0e0, 1.0e1, 1.0e2, 1.0e3, 1.0e4, 1.0e5, 1.0e6, 1.0e7, 1.0e8,
                                            1.0e9, 1.0e10, 1.0e11, 1.0e12, 1.0e13, 1.0e14, 1.0e15 };

    for (int places = 1; places <= maxPlaces; ++places)
    {
        const auto scaled = std::nearbyint (value * powersOfTen[places]);

        if (std::abs (scaled) >= 0x1p53)
            return false;

        if (scaled / powersOfTen[places] != value)
            continue;

        char digits[24];
        const auto digitsEnd = std::to_chars (digits, digits + sizeof (digits), (std::int64_t) std::abs (scaled)).ptr;
        const auto numDigits = (int) (digitsEnd - digits);
        auto* out = number.text;

        if (value < 0.0)
            *out++ = '-';

        if (numDigits <= places)
        {
            *out++ = '0';
            *out++ = '.';
            out = std::fill_n (out, places - numDigits, '0');
            out = std::copy (digits, digitsEnd, out);
        }
        else
        {
            out = std::copy (digits, digitsEnd - places, out);
            *out++ = '.';
            out = std::copy (digitsEnd - places, digitsEnd, out);
        }

        // A value that is not whole keeps a digit other than zero after the point.
        while (out[-1] == '0')
            --out;

        number.length = (size_t) (out - number.text);
        return true;
    }

    return false;
}

/** The framework's fixed form of a value that is not whole, outside the scientific range, found
    without a trial read where that is provably the same text. A decimal that reads back as the
    value (which the reader takes exactly, having at most 16 digits) is the text the first trial
    gives whenever it has no more places than that trial and either the double's spacing is finer
    than the last place (so no other number of those places is nearer) or printing with those
    places gives it anyway. False leaves the value to the trials. */
bool formatShortFixed (double value, double magnitude, NumberText& number)
{
    static constexpr double placeSpacing[] { 1.0e0, 1.0e-1, 1.0e-2, 1.0e-3, 1.0e-4, 1.0e-5, 1.0e-6, 1.0e-7, 1.0e-8,
                                             1.0e-9, 1.0e-10, 1.0e-11, 1.0e-12, 1.0e-13, 1.0e-14, 1.0e-15 };

    const auto places = juce::jmin (frameworkDecimalPlaces (magnitude), maxDecimalPlaces);

    if (! findShortDecimal (value, places, number))
    {
        // The shortest text that reads back.
        const auto result = std::to_chars (number.text, number.text + numberBufferSize - 1, value, std::chars_format::fixed);

        if (result.ec != std::errc())
            return false;

        number.length = (size_t) (result.ptr - number.text);
        const auto* point = std::find (number.text, result.ptr, '.');

        if (point == result.ptr || result.ptr - point - 1 > places)
            return false;
    }

    int exponent = 0;
    std::frexp (magnitude, &exponent);

    // A margin far above the rounding of the spacing's own double keeps the comparison strict.
    if (std::ldexp (1.0, exponent - 53) < placeSpacing[places] * (1.0 - 0x1p-40))
        return true;

    auto rounded = printNumber (value, std::chars_format::fixed, places);
    reduceLength (rounded);
    return sameText (rounded, number);
}

/** The framework's double form with at most 15 decimal places. Where that does not read back as
    the same double, more digits in the same form (the framework's own 16 significant digits, then
    17); where the reader cannot take those either (it keeps 18 digits, leading zeros of a fraction
    included), 17 significant digits in scientific form, and below its exponent range a mantissa of
    1e-308. A project value must never change, let alone into an invalid one, on its way through text. */
NumberText formatByTrials (double value)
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

/** formatByTrials' text, taking the shortcuts for the forms projects are made of: whole numbers,
    zeros and short fixed fractions. */
NumberText formatFiniteDouble (double value)
{
    const auto magnitude = std::abs (value);

    if (magnitude == 0.0)
    {
        static const auto positiveZero = formatByTrials (0.0);
        static const auto negativeZero = formatByTrials (-0.0);
        return std::signbit (value) ? negativeZero : positiveZero;
    }

    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
        return formatByTrials (value);

    NumberText number;

    if (const auto whole = (int) value; (double) whole == value)
    {
        // The "%.1f" form of a whole number.
        auto* end = std::to_chars (number.text, number.text + numberBufferSize - 3, whole).ptr;
        *end++ = '.';
        *end++ = '0';
        number.length = (size_t) (end - number.text);
        return number;
    }

    if (formatShortFixed (value, magnitude, number))
        return number;

    return formatByTrials (value);
}

/** Bytes that stand for themselves inside a JSON string: printable ASCII (DEL included) except the
    quote and the backslash. */
struct PlainBytes
{
    bool table[256] {};

    constexpr PlainBytes()
    {
        for (int c = 0x20; c < 0x80; ++c)
            table[c] = c != '"' && c != '\\';
    }
};

constexpr PlainBytes plainBytes;

/** The escape of one character, or its UTF-8 bytes; at most 6 bytes. */
size_t encodeCharacter (juce::juce_wchar c, char* out)
{
    static constexpr char hex[] = "0123456789abcdef";

    const auto escapeUnit = [out] (juce::juce_wchar unit)
    {
        const char escaped[] { '\\', 'u', hex[(unit >> 12) & 15], hex[(unit >> 8) & 15], hex[(unit >> 4) & 15], hex[unit & 15] };
        std::memcpy (out, escaped, sizeof (escaped));
        return sizeof (escaped);
    };

    const auto pair = [out] (char second)
    {
        out[0] = '\\';
        out[1] = second;
        return (size_t) 2;
    };

    switch (c)
    {
        case '"':   return pair ('"');
        case '\\':  return pair ('\\');
        case '\b':  return pair ('b');
        case '\f':  return pair ('f');
        case '\t':  return pair ('t');
        case '\r':  return pair ('r');
        case '\n':  return pair ('n');
        default:    break;
    }

    if (c < 0x20)
        return escapeUnit (c);    // other control characters, BEL included, as \u00XX: valid JSON

    if (c < 0x80)
    {
        out[0] = (char) c;
        return 1;
    }

    if (c >= 0xd800 && c <= 0xdfff)
        return escapeUnit (c);    // a lone surrogate has no UTF-8 form; escaped it reads back the same

    if (c > 0x10ffff)
        c = 0xfffd;               // beyond Unicode: no JSON form exists

    if (c < 0x800)
    {
        out[0] = (char) (0xc0 | (c >> 6));
        out[1] = (char) (0x80 | (c & 0x3f));
        return 2;
    }

    if (c < 0x10000)
    {
        out[0] = (char) (0xe0 | (c >> 12));
        out[1] = (char) (0x80 | ((c >> 6) & 0x3f));
        out[2] = (char) (0x80 | (c & 0x3f));
        return 3;
    }

    out[0] = (char) (0xf0 | (c >> 18));
    out[1] = (char) (0x80 | ((c >> 12) & 0x3f));
    out[2] = (char) (0x80 | ((c >> 6) & 0x3f));
    out[3] = (char) (0x80 | (c & 0x3f));
    return 4;
}

} // namespace

JsonFormatter::JsonFormatter (juce::OutputStream& output, Spacing spacingToUse)
    : out (&output), spacing (spacingToUse)
{
    levels.reserve (16);
}

JsonFormatter::JsonFormatter (Spacing spacingToUse)
    : out (nullptr), spacing (spacingToUse)
{
    levels.reserve (16);
}

JsonFormatter::~JsonFormatter()
{
    flush();
}

void JsonFormatter::flush()
{
    if (used > 0 && out != nullptr)
        out->write (buffer, used);

    used = 0;
}

// Everything but the characters writeQuoted encodes one by one is ASCII: only those can add
// continuation bytes to a count. The common case, room in the buffer, stays inline.
inline void JsonFormatter::writeRaw (const char* text, size_t count)
{
    if (out != nullptr && count <= bufferSize - used)
    {
        std::memcpy (buffer + used, text, count);
        used += count;
        return;
    }

    writeRawSlowly (text, count);
}

void JsonFormatter::writeRawSlowly (const char* text, size_t count)
{
    if (out == nullptr)
    {
        numBytes += count;
        return;
    }

    flush();

    if (count > bufferSize)
        out->write (text, count);
    else
        writeRaw (text, count);
}

inline void JsonFormatter::writeByte (char byte)
{
    if (out != nullptr && used < bufferSize)
        buffer[used++] = byte;
    else
        writeRawSlowly (&byte, 1);
}

void JsonFormatter::writeIndent (size_t numSpaces)
{
    if (out == nullptr)
    {
        numBytes += numSpaces;
        return;
    }

    while (numSpaces > 0)
    {
        if (used == bufferSize)
            flush();

        const auto count = juce::jmin (numSpaces, bufferSize - used);
        std::memset (buffer + used, ' ', count);
        used += count;
        numSpaces -= count;
    }
}

void JsonFormatter::newLine (int depth)
{
    writeRaw ("\r\n", 2);
    writeIndent ((size_t) (depth * indentSize));
}

void JsonFormatter::beginValue()
{
    if (levels.empty() || levels.back().isObject)
    {
        // At the root, or after key() inside an object, which wrote the separators already.
        jassert (levels.empty() || keyWritten);
        keyWritten = false;
        return;
    }

    auto& level = levels.back();

    if (level.count > 0)
        writeRaw (",", 1);

    if (spacing == Spacing::multiLine)
        newLine ((int) levels.size());
    else if (level.count > 0)
        writeRaw (" ", 1);

    ++level.count;
}

void JsonFormatter::key (const juce::String& name)       { writeKey (name.getCharPointer()); }
void JsonFormatter::key (const juce::Identifier& name)   { writeKey (name.getCharPointer()); }
void JsonFormatter::key (const char* utf8Name)           { writeKey (juce::CharPointer_UTF8 (utf8Name)); }

void JsonFormatter::writeKey (juce::CharPointer_UTF8 name)
{
    jassert (! levels.empty() && levels.back().isObject && ! keyWritten);
    auto& level = levels.back();

    if (level.count > 0)
        writeRaw (spacing == Spacing::multiLine ? "," : ", ", spacing == Spacing::multiLine ? 1 : 2);

    // The opening brace of a multi-line object already ended its line.
    if (spacing == Spacing::multiLine)
    {
        if (level.count > 0)
            writeRaw ("\r\n", 2);

        writeIndent (levels.size() * (size_t) indentSize);
    }

    ++level.count;
    writeQuoted (name);
    writeRaw (": ", 2);
    keyWritten = true;
}

void JsonFormatter::beginContainer (bool isObject, char opening)
{
    beginValue();
    writeByte (opening);

    if (isObject && spacing == Spacing::multiLine)
        writeRaw ("\r\n", 2);

    levels.push_back ({ isObject, 0 });
}

void JsonFormatter::endContainer (bool isObject, char closing)
{
    jassert (! levels.empty() && levels.back().isObject == isObject && ! keyWritten);
    const auto count = levels.back().count;
    levels.pop_back();

    if (spacing == Spacing::multiLine)
    {
        // The framework ends even an empty object on a line of its own; an empty array stays "[]".
        if (isObject)
        {
            if (count > 0)
                writeRaw ("\r\n", 2);

            writeIndent (levels.size() * (size_t) indentSize);
        }
        else if (count > 0)
        {
            newLine ((int) levels.size());
        }
    }

    writeByte (closing);
}

void JsonFormatter::beginObject() { beginContainer (true, '{'); }
void JsonFormatter::endObject()   { endContainer (true, '}'); }
void JsonFormatter::beginArray()  { beginContainer (false, '['); }
void JsonFormatter::endArray()    { endContainer (false, ']'); }

void JsonFormatter::writeInt (juce::int64 value)
{
    beginValue();
    char text[24];
    const auto result = std::to_chars (text, text + sizeof (text), value);
    writeRaw (text, (size_t) (result.ptr - text));
}

void JsonFormatter::writeDouble (double value)
{
    beginValue();

    if (! std::isfinite (value))
    {
        writeRaw ("null", 4);
        return;
    }

    const auto number = formatFiniteDouble (value);
    writeRaw (number.text, number.length);
}

void JsonFormatter::writeString (const juce::String& text)
{
    beginValue();
    writeQuoted (text.getCharPointer());
}

void JsonFormatter::writeBool (bool value)
{
    beginValue();
    writeRaw (value ? "true" : "false", value ? 4 : 5);
}

void JsonFormatter::writeNull()
{
    beginValue();
    writeRaw ("null", 4);
}

void JsonFormatter::writeQuoted (juce::CharPointer_UTF8 text)
{
    writeByte ('"');
    const auto* p = reinterpret_cast<const unsigned char*> (text.getAddress());

    for (;;)
    {
        // Runs of plain bytes are copied as they stand; everything else one character at a time.
        const auto* run = p;

        while (plainBytes.table[*p])
            ++p;

        if (p > run)
            writeRaw (reinterpret_cast<const char*> (run), (size_t) (p - run));

        if (*p == 0)
            break;

        // The character pointer's own reading, as the text is a juce::String's: a broken sequence
        // reads as it always has, and a stray continuation byte ends the text.
        juce::CharPointer_UTF8 character (reinterpret_cast<const char*> (p));
        const auto c = character.getAndAdvance();
        p = reinterpret_cast<const unsigned char*> (character.getAddress());

        if (c == 0)
            break;

        char encoded[8];
        const auto length = encodeCharacter (c, encoded);
        writeRaw (encoded, length);

        for (size_t i = 1; i < length; ++i)
            numContinuationBytes += (encoded[i] & 0xc0) == 0x80 ? 1 : 0;
    }

    writeByte ('"');
}

void JsonFormatter::write (const juce::var& value)
{
    if (value.isString())
    {
        writeString (value.toString());
    }
    else if (value.isInt() || value.isInt64())
    {
        writeInt ((juce::int64) value);
    }
    else if (value.isDouble())
    {
        writeDouble ((double) value);
    }
    else if (value.isBool())
    {
        writeBool ((bool) value);
    }
    else if (const auto* array = value.getArray())
    {
        beginArray();

        for (const auto& element : *array)
            write (element);

        endArray();
    }
    else if (auto* object = value.getDynamicObject())
    {
        beginObject();

        for (const auto& property : object->getProperties())
        {
            key (property.name.toString());
            write (property.value);
        }

        endObject();
    }
    else
    {
        writeNull();
    }
}

void JsonFormatter::writeToStream (juce::OutputStream& output, const juce::var& value, Spacing spacing)
{
    JsonFormatter formatter (output, spacing);
    formatter.write (value);
}

juce::String JsonFormatter::toString (const juce::var& value, Spacing spacing)
{
    juce::MemoryOutputStream text (1024);
    writeToStream (text, value, spacing);
    return text.toUTF8();
}

size_t JsonFormatter::measure (const juce::var& value, Spacing spacing)
{
    JsonFormatter counter (spacing);
    counter.write (value);
    return counter.getNumBytesWritten();
}

juce::String JsonFormatter::formatDouble (double value)
{
    if (! std::isfinite (value))
        return "null";

    const auto number = formatFiniteDouble (value);
    return juce::String (number.text, number.length);
}

} // namespace Tessary
