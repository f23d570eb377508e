#include "PatternSplit.h"

#include <cmath>

namespace Tessary
{
namespace
{

// A Section holds at most this many Patterns, repetitions included.
constexpr int maxChainLength = 16;
constexpr int maxRepeatCount = 8;
constexpr size_t maxNameBytes = 256;

/** The name without the characters that would push it and its suffix past the byte limit, with
    whitespace left at its new end removed. Whole characters are dropped, never single bytes, so the
    name stays valid UTF-8. Found in one pass: dropping characters one by one until it fits gives
    the same text. */
juce::String shortenedToFit (const juce::String& name, size_t maxBytes)
{
    if (name.getNumBytesAsUTF8() <= maxBytes)
        return name;

    size_t bytes = 0;
    int characters = 0;

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto width = juce::CharPointer_UTF8::getBytesRequiredFor (*p);

        if (bytes + width > maxBytes)
            break;

        bytes += width;
        ++characters;
    }

    return name.substring (0, characters).trimEnd();
}

/** Index of the fragment an event starting at startBeat belongs to. Computed in double and clamped
    before conversion, so a start far outside (or not a number) lands in the first or last. */
int fragmentIndexOf (double startBeat, double fragmentBeats, int fragmentCount)
{
    const auto index = std::floor (startBeat / fragmentBeats);

    if (! (index > 0.0))
        return 0;

    return index >= (double) (fragmentCount - 1) ? fragmentCount - 1 : (int) index;
}

} // namespace

juce::Result splitPattern (const Performance& source, double fragmentBeats, std::vector<Performance>& out)
{
    const auto cannotDivide = juce::Result::fail ("Pattern could not be divided into fragments");

    if (! (fragmentBeats > 0.0) || ! std::isfinite (fragmentBeats))
        return juce::Result::fail ("Pattern fragment length must be positive and finite");

    const auto length = source.lengthBeats;

    if (! (length > 0.0) || ! std::isfinite (length))
        return juce::Result::fail ("Pattern length must be positive and finite");

    const auto repeats = source.repeatCount;

    if (repeats < 1 || repeats > maxRepeatCount)
        return cannotDivide;

    // Moved one step towards zero first, so a whole multiple of the fragment gives that multiple.
    // The count is compared while still a double: a tiny fragment gives a count far beyond any int
    // (or infinity), which must fail here rather than wrap in the conversion.
    const auto count = std::ceil (std::nextafter (length, 0.0) / fragmentBeats);

    if (count > (double) (maxChainLength / repeats))
        return cannotDivide;

    const auto fragmentCount = count > 1.0 ? (int) count : 1;

    std::vector<Performance> chain;
    chain.reserve ((size_t) (fragmentCount * repeats));

    for (int i = 0; i < fragmentCount; ++i)
    {
        Performance fragment (source);
        fragment.repeatCount = 1;
        fragment.notes.clear();
        fragment.pedal.clear();

        const auto suffix = juce::String (" ") + juce::String::charToString ((juce::juce_wchar) ('A' + i));
        fragment.name = shortenedToFit (source.name, maxNameBytes - (size_t) suffix.getNumBytesAsUTF8()) + suffix;
        fragment.lengthBeats = juce::jmin (length - i * fragmentBeats, fragmentBeats);
        chain.push_back (std::move (fragment));
    }

    for (const auto& note : source.notes)
    {
        const auto k = fragmentIndexOf (note.startBeat, fragmentBeats, fragmentCount);
        auto placed = note;
        placed.startBeat -= k * fragmentBeats;
        chain[(size_t) k].notes.push_back (placed);
    }

    for (const auto& event : source.pedal)
    {
        const auto k = fragmentIndexOf (event.startBeat, fragmentBeats, fragmentCount);
        auto placed = event;
        placed.startBeat -= k * fragmentBeats;
        chain[(size_t) k].pedal.push_back (placed);
    }

    // A B C A B C, never A A B B C C: the chain repeats as the source did.
    for (int pass = 1; pass < repeats; ++pass)
        for (int i = 0; i < fragmentCount; ++i)
            chain.push_back (chain[(size_t) i]);

    out = std::move (chain);
    return juce::Result::ok();
}

} // namespace Tessary
