#include "JsonFormatter.h"

#include "CountingOutputStream.h"

#include <algorithm>
#include <charconv>
#include <cmath>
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

bool readsBackAs (const NumberText& number, double value)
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

/** The framework's double form with at most 15 decimal places. Where that does not read back as
    the same double, more digits in the same form (the framework's own 16 significant digits, then
    17); where the reader cannot take those either (it keeps 18 digits, leading zeros of a fraction
    included), 17 significant digits in scientific form, and below its exponent range a mantissa of
    1e-308. A project value must never change, let alone into an invalid one, on its way through text. */
NumberText formatFiniteDouble (double value)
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

/** Bytes of a string's JSON form are gathered here and handed to the stream in blocks. */
class StringWriter
{
public:
    explicit StringWriter (juce::OutputStream& output) : out (output) {}
    ~StringWriter() { flush(); }

    void add (const char* bytes, size_t count)
    {
        if (used + count > sizeof (buffer))
            flush();

        std::memcpy (buffer + used, bytes, count);
        used += count;
    }

    void add (char byte) { add (&byte, 1); }

    void flush()
    {
        if (used > 0)
            out.write (buffer, used);

        used = 0;
    }

private:
    juce::OutputStream& out;
    char buffer[256];
    size_t used = 0;
};

void addEscapedUnit (StringWriter& writer, juce::juce_wchar unit)
{
    static constexpr char hex[] = "0123456789abcdef";
    const char escaped[] { '\\', 'u', hex[(unit >> 12) & 15], hex[(unit >> 8) & 15], hex[(unit >> 4) & 15], hex[unit & 15] };
    writer.add (escaped, sizeof (escaped));
}

void addUtf8 (StringWriter& writer, juce::juce_wchar c)
{
    char bytes[4];
    size_t count;

    if (c < 0x800)
    {
        bytes[0] = (char) (0xc0 | (c >> 6));
        bytes[1] = (char) (0x80 | (c & 0x3f));
        count = 2;
    }
    else if (c < 0x10000)
    {
        bytes[0] = (char) (0xe0 | (c >> 12));
        bytes[1] = (char) (0x80 | ((c >> 6) & 0x3f));
        bytes[2] = (char) (0x80 | (c & 0x3f));
        count = 3;
    }
    else
    {
        bytes[0] = (char) (0xf0 | (c >> 18));
        bytes[1] = (char) (0x80 | ((c >> 12) & 0x3f));
        bytes[2] = (char) (0x80 | ((c >> 6) & 0x3f));
        bytes[3] = (char) (0x80 | (c & 0x3f));
        count = 4;
    }

    writer.add (bytes, count);
}

} // namespace

JsonFormatter::JsonFormatter (juce::OutputStream& output, Spacing spacingToUse)
    : out (output), spacing (spacingToUse)
{
    levels.reserve (16);
}

void JsonFormatter::writeRaw (const char* text, size_t numBytes)
{
    out.write (text, numBytes);
}

void JsonFormatter::newLine (int depth)
{
    writeRaw ("\r\n", 2);
    out.writeRepeatedByte (' ', (size_t) (depth * indentSize));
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

void JsonFormatter::key (const juce::String& name)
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

        out.writeRepeatedByte (' ', levels.size() * (size_t) indentSize);
    }

    ++level.count;
    writeQuoted (name);
    writeRaw (": ", 2);
    keyWritten = true;
}

void JsonFormatter::beginContainer (bool isObject, char opening)
{
    beginValue();
    writeRaw (&opening, 1);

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

            out.writeRepeatedByte (' ', levels.size() * (size_t) indentSize);
        }
        else if (count > 0)
        {
            newLine ((int) levels.size());
        }
    }

    writeRaw (&closing, 1);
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
    writeQuoted (text);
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

void JsonFormatter::writeQuoted (const juce::String& text)
{
    StringWriter writer (out);
    writer.add ('"');

    for (auto p = text.getCharPointer();;)
    {
        const auto c = p.getAndAdvance();

        switch (c)
        {
            case 0:     writer.add ('"'); return;
            case '"':   writer.add ("\\\"", 2); break;
            case '\\':  writer.add ("\\\\", 2); break;
            case '\b':  writer.add ("\\b", 2); break;
            case '\f':  writer.add ("\\f", 2); break;
            case '\t':  writer.add ("\\t", 2); break;
            case '\r':  writer.add ("\\r", 2); break;
            case '\n':  writer.add ("\\n", 2); break;

            default:
                if (c < 0x20)
                    addEscapedUnit (writer, c);   // other control characters, BEL included, as \u00XX: valid JSON
                else if (c < 0x80)
                    writer.add ((char) c);
                else if (c >= 0xd800 && c <= 0xdfff)
                    addEscapedUnit (writer, c);   // a lone surrogate has no UTF-8 form; escaped it reads back the same
                else if (c > 0x10ffff)
                    addUtf8 (writer, 0xfffd);     // beyond Unicode: no JSON form exists
                else
                    addUtf8 (writer, c);

                break;
        }
    }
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
    CountingOutputStream counter;
    writeToStream (counter, value, spacing);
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
