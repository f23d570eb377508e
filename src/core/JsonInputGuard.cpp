#include "JsonInputGuard.h"

#include "ProjectCodec.h"
#include "Utf8.h"

#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace Tessary
{
namespace
{

bool isDigit (char c) noexcept          { return c >= '0' && c <= '9'; }
bool isExponentMark (char c) noexcept   { return c == 'e' || c == 'E'; }
bool isAsciiBlank (char c) noexcept     { return c == ' ' || (c >= 9 && c <= 13); }

/** Whether the digits [first, end) are at most the given decimal bound, leading zeros ignored. */
bool digitsAtMost (const char* first, const char* end, const char* bound) noexcept
{
    while (first < end - 1 && *first == '0')
        ++first;

    const auto numDigits = (size_t) (end - first);
    const auto boundDigits = std::strlen (bound);

    if (numDigits != boundDigits)
        return numDigits < boundDigits;

    return std::memcmp (first, bound, numDigits) <= 0;
}

/** What the check must look at in a byte between strings; plain bytes (blanks, separators, the
    letters of literals, a point or an exponent's sign) are passed over in runs. */
enum class ByteKind : unsigned char { plain, high, quote, opening, closing, minus, digit };

struct ByteKinds
{
    ByteKind outside[256] {};
    bool stopsInString[256] {};

    constexpr ByteKinds()
    {
        for (int c = 0x80; c < 256; ++c)
            outside[c] = ByteKind::high;

        for (int c = '0'; c <= '9'; ++c)
            outside[c] = ByteKind::digit;

        outside[(int) '"'] = outside[(int) '\''] = ByteKind::quote;
        outside[(int) '['] = outside[(int) '{'] = ByteKind::opening;
        outside[(int) ']'] = outside[(int) '}'] = ByteKind::closing;
        outside[(int) '-'] = ByteKind::minus;

        // Inside a string: either quote (one of them may close it), a backslash, and anything
        // outside ASCII, which must be checked as UTF-8.
        for (int c = 0x80; c < 256; ++c)
            stopsInString[c] = true;

        stopsInString[(int) '"'] = stopsInString[(int) '\''] = stopsInString[(int) '\\'] = true;
    }
};

constexpr ByteKinds byteKinds;

/** Property names already counted, by a cheap slot of their bytes: most keys of a project repeat
    over and over, and a name found here needs no hashing. */
class RecentNames
{
public:
    bool contains (std::string_view name) const noexcept   { return slots[slotOf (name)] == name; }
    void remember (std::string_view name) noexcept         { slots[slotOf (name)] = name; }

private:
    static size_t slotOf (std::string_view name) noexcept
    {
        size_t hash = name.size();

        for (const auto c : name)
            hash = hash * 31 + (unsigned char) c;

        return (hash ^ (hash >> 7)) % numSlots;
    }

    static constexpr size_t numSlots = 128;
    std::string_view slots[numSlots];
};

constexpr size_t projectTextBytes = 2 * ProjectCodec::maxJsonBytes;
constexpr size_t envelopeTextBytes = 65536;

// The parser adds the integer digits of a number into a signed 64-bit value before it looks for a
// point or an exponent, and an exponent into an int; both would overflow past these.
constexpr const char* largestIntegerPart = "9223372036854775807";
constexpr const char* largestExponent = "99999999";

} // namespace

JsonInputGuard::Limits JsonInputGuard::projectLimits() noexcept
{
    return { projectTextBytes, ProjectCodec::maxNestingDepth };
}

JsonInputGuard::Limits JsonInputGuard::projectLimits (int envelopeDepth, int projectsInside) noexcept
{
    return { (size_t) juce::jmax (1, projectsInside) * projectTextBytes + envelopeTextBytes,
             ProjectCodec::maxNestingDepth + juce::jmax (0, envelopeDepth) };
}

juce::Result JsonInputGuard::check (const char* text, size_t numBytes, const Limits& limits)
{
    size_t rootEnd = 0;
    return scan (text, numBytes, limits, rootEnd);
}

juce::Result JsonInputGuard::scan (const char* text, size_t numBytes, const Limits& limits, size_t& rootEnd)
{
    rootEnd = numBytes;

    if (numBytes > limits.maxBytes)
        return juce::Result::fail (tooLargeMessage);

    const auto* const end = text + numBytes;
    int depth = 0;

    // A zero byte ends the text for most of the parser, but not where it reads a character
    // unconditionally (after a minus); text from outside has no business containing one.
    if (std::memchr (text, 0, numBytes) != nullptr)
        return juce::Result::fail (nullCharacterMessage);

    // The parser looks every property name up among the names its object already has, and every
    // new name in a global sorted table it inserts into: both grow with the square of their count.
    // Names are counted as written (two spellings of one name count twice), and only keys: a
    // string followed by a colon.
    std::vector<int> membersAtDepth ((size_t) limits.maxDepth + 1, -1);
    std::unordered_set<std::string_view> names;

    RecentNames recentNames;

    for (auto* p = text; p < end;)
    {
        while (p < end && byteKinds.outside[(unsigned char) *p] == ByteKind::plain)
            ++p;

        if (p == end)
            break;

        const auto c = *p;
        const auto kind = byteKinds.outside[(unsigned char) c];

        if (kind == ByteKind::high)
        {
            const auto length = Utf8::sequenceLength (p, end);

            if (length == 0)
                return juce::Result::fail (notUtf8Message);

            p += length;
            continue;
        }

        if (kind == ByteKind::quote)
        {
            // Inside a string only its closing quote matters.
            const auto* contentStart = p + 1;

            for (++p; p < end;)
            {
                while (p < end && ! byteKinds.stopsInString[(unsigned char) *p])
                    ++p;

                if (p == end)
                    break;

                if ((unsigned char) *p >= 0x80)
                {
                    const auto length = Utf8::sequenceLength (p, end);

                    if (length == 0)
                        return juce::Result::fail (notUtf8Message);

                    p += length;
                    continue;
                }

                if (*p == '\\')
                {
                    // A backslash hides the next character, which may be a multi-byte one.
                    if (++p == end)
                        break;

                    const auto length = Utf8::sequenceLength (p, end);

                    if (length == 0)
                        return juce::Result::fail (notUtf8Message);

                    p += length;
                    continue;
                }

                if (*p == c)
                    break;

                ++p;
            }

            const auto* contentEnd = p;

            if (p < end && *p == c)
                ++p;

            auto* next = p;

            while (next < end && isAsciiBlank (*next))
                ++next;

            if (next < end && *next == ':' && depth > 0 && membersAtDepth[(size_t) depth] >= 0)
            {
                if (++membersAtDepth[(size_t) depth] > maxObjectMembers)
                    return juce::Result::fail (tooManyMembersMessage);

                const std::string_view name (contentStart, (size_t) (contentEnd - contentStart));

                if (! recentNames.contains (name))
                {
                    // Looked up before inserting: emplace would make a node for every name it is given.
                    if (names.find (name) == names.end())
                        names.insert (name);

                    recentNames.remember (name);

                    if (names.size() > (size_t) maxPropertyNames)
                        return juce::Result::fail (tooManyNamesMessage);
                }
            }

            continue;
        }

        if (kind == ByteKind::opening)
        {
            if (++depth > limits.maxDepth)
                return juce::Result::fail (tooDeepMessage);

            membersAtDepth[(size_t) depth] = c == '{' ? 0 : -1;
        }
        else if (kind == ByteKind::closing)
        {
            if (depth == 1 && rootEnd == numBytes)
                rootEnd = (size_t) (p + 1 - text);

            depth = juce::jmax (0, depth - 1);
        }
        else if (kind == ByteKind::minus && ! (p > text && isExponentMark (p[-1])))
        {
            // A minus starts a number; the parser takes the next character after blanks as its first
            // digit whatever it is (even the terminator, reading on past it).
            auto* next = p + 1;

            while (next < end && isAsciiBlank (*next))
                ++next;

            if (next == end || ! isDigit (*next))
                return juce::Result::fail (numberMessage);
        }
        else if (kind == ByteKind::digit)
        {
            auto* digitsEnd = p;

            while (digitsEnd < end && isDigit (*digitsEnd))
                ++digitsEnd;

            const auto previous = p > text ? p[-1] : 0;
            const auto isExponent = isExponentMark (previous) || previous == '+'
                                    || (previous == '-' && p - text >= 2 && isExponentMark (p[-2]));

            if (isExponent)
            {
                if (! digitsAtMost (p, digitsEnd, largestExponent))
                    return juce::Result::fail (numberMessage);
            }
            else if (previous != '.' && ! digitsAtMost (p, digitsEnd, largestIntegerPart))
            {
                return juce::Result::fail (numberMessage);
            }

            p = digitsEnd;
            continue;
        }

        ++p;
    }

    return juce::Result::ok();
}

juce::Result JsonInputGuard::parse (const juce::String& text, juce::var& result, const Limits& limits)
{
    result = juce::var();
    // The raw bytes up to the terminator: the parser walks these, broken sequences included, while
    // getNumBytesAsUTF8 would stop counting at the first one.
    const auto checked = check (text.toRawUTF8(), text.getCharPointer().sizeInBytes() - 1, limits);

    if (checked.failed())
        return checked;

    return juce::JSON::parse (text, result);
}

juce::Result JsonInputGuard::parse (const void* utf8, size_t numBytes, juce::var& result, const Limits& limits)
{
    result = juce::var();

    // Checked as the bytes they are, before anything is copied or decoded.
    if (numBytes > (size_t) std::numeric_limits<int>::max())
        return juce::Result::fail (tooLargeMessage);

    const auto* bytes = static_cast<const char*> (utf8);

    if (const auto checked = check (bytes, numBytes, limits); checked.failed())
        return checked;

    // Strict UTF-8 without a null character: the string holds exactly these bytes.
    return juce::JSON::parse (numBytes == 0 ? juce::String() : juce::String::fromUTF8 (bytes, (int) numBytes), result);
}

juce::Result JsonInputGuard::parseWholeText (const juce::String& text, juce::var& result, const Limits& limits)
{
    result = juce::var();
    const auto* const bytes = text.toRawUTF8();
    const auto numBytes = text.getCharPointer().sizeInBytes() - 1;
    size_t rootEnd = 0;

    if (const auto checked = scan (bytes, numBytes, limits, rootEnd); checked.failed())
        return checked;

    if (const auto parsed = juce::JSON::parse (text, result); parsed.failed())
        return parsed;

    // Text the parser took whole has its brackets where the pass saw them (it reads strings as the
    // parser does), so the root value ends at rootEnd.
    auto rest = rootEnd;

    while (rest < numBytes && isAsciiBlank (bytes[rest]))
        ++rest;

    if (rest == numBytes)
        return juce::Result::ok();

    result = juce::var();

    // Counted as the parser counts for its own messages: lines from 1, characters from 1 in each.
    int line = 1, column = 1;

    for (size_t i = 0; i < rest; ++i)
    {
        if (bytes[i] == '\n')
        {
            ++line;
            column = 1;
        }
        else if (((unsigned char) bytes[i] & 0xc0) != 0x80)
        {
            ++column;
        }
    }

    return juce::Result::fail (juce::String (line) + ":" + juce::String (column) + ": error: " + textAfterValueMessage);
}

} // namespace Tessary
