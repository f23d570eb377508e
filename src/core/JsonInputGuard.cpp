#include "JsonInputGuard.h"

#include "ProjectCodec.h"

#include <cstring>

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
    if (numBytes > limits.maxBytes)
        return juce::Result::fail (tooLargeMessage);

    const auto* const end = text + numBytes;
    int depth = 0;

    for (auto* p = text; p < end && *p != 0;)
    {
        const auto c = *p;

        if (c == '"' || c == '\'')
        {
            // Inside a string only its closing quote matters; a backslash hides the next character.
            for (++p; p < end && *p != 0; ++p)
            {
                if (*p == '\\')
                {
                    if (++p == end || *p == 0)
                        break;
                }
                else if (*p == c)
                {
                    break;
                }
            }

            if (p < end && *p == c)
                ++p;

            continue;
        }

        if (c == '[' || c == '{')
        {
            if (++depth > limits.maxDepth)
                return juce::Result::fail (tooDeepMessage);
        }
        else if (c == ']' || c == '}')
        {
            depth = juce::jmax (0, depth - 1);
        }
        else if (c == '-' && ! (p > text && isExponentMark (p[-1])))
        {
            // A minus starts a number; the parser takes the next character after blanks as its first
            // digit whatever it is (even the terminator, reading on past it).
            auto* next = p + 1;

            while (next < end && isAsciiBlank (*next))
                ++next;

            if (next == end || ! isDigit (*next))
                return juce::Result::fail (numberMessage);
        }
        else if (isDigit (c))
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
    const auto checked = check (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits);

    if (checked.failed())
        return checked;

    return juce::JSON::parse (text, result);
}

juce::Result JsonInputGuard::parse (const void* utf8, size_t numBytes, juce::var& result, const Limits& limits)
{
    result = juce::var();

    // Refuse before decoding: an oversized input is never copied.
    if (numBytes > limits.maxBytes)
        return juce::Result::fail (tooLargeMessage);

    if (numBytes == 0)
        return juce::JSON::parse (juce::String(), result);

    return parse (juce::String::fromUTF8 (static_cast<const char*> (utf8), (int) numBytes), result, limits);
}

} // namespace Tessary
