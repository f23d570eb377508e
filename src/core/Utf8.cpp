/*
 * Checks bytes against strict UTF-8. sequenceLength reads the lead byte to get a length and a
 * narrowed range for the second byte, then checks that every later byte is a continuation byte.
 * isStrict walks a buffer one sequence at a time and stops at the first one it rejects.
 */
#include "Utf8.h"

namespace Tessary::Utf8
{

size_t sequenceLength (const char* p, const char* end) noexcept
{
    const auto byte = [p] (size_t i) { return (unsigned char) p[i]; };
    const auto lead = byte (0);

    size_t length = 0;
    unsigned char secondLow = 0x80, secondHigh = 0xbf;

    if (lead < 0x80)                       return 1;
    if (lead >= 0xc2 && lead <= 0xdf)      length = 2;
    else if (lead == 0xe0)                 length = 3, secondLow = 0xa0;   // no overlong forms
    else if (lead == 0xed)                 length = 3, secondHigh = 0x9f;  // no surrogates
    else if (lead >= 0xe1 && lead <= 0xef) length = 3;
    else if (lead == 0xf0)                 length = 4, secondLow = 0x90;   // no overlong forms
    else if (lead >= 0xf1 && lead <= 0xf3) length = 4;
    else if (lead == 0xf4)                 length = 4, secondHigh = 0x8f;  // nothing above U+10FFFF
    else                                   return 0;

    // The length test runs before byte (1) is read, and || stops at the first true test, so a
    // sequence cut short by end is rejected without reading past end.
    if ((size_t) (end - p) < length || byte (1) < secondLow || byte (1) > secondHigh)
        return 0;

    for (size_t i = 2; i < length; ++i)
        if ((byte (i) & 0xc0) != 0x80)
            return 0;

    return length;
}

bool isStrict (const char* bytes, size_t numBytes) noexcept
{
    const auto* end = bytes + numBytes;

    // An empty buffer never enters the loop and counts as strict.
    for (auto* p = bytes; p < end;)
    {
        const auto length = sequenceLength (p, end);

        if (length == 0)
            return false;

        p += length;
    }

    return true;
}

} // namespace Tessary::Utf8
