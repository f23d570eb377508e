#include "Harmony.h"

#include <map>

namespace Tessary::Harmony
{
namespace
{

int pitchClassOf (int note) noexcept
{
    return ((note % 12) + 12) % 12;
}

const std::map<juce::String, std::vector<int>>& qualityTable()
{
    static const std::map<juce::String, std::vector<int>> table {
        { "m", { 0, 3, 7 } },
        { "dim", { 0, 3, 6 } },
        { "aug", { 0, 4, 8 } },
        { "+", { 0, 4, 8 } },
        { "5", { 0, 7 } },
        { "sus", { 0, 5, 7 } },
        { "sus2", { 0, 2, 7 } },
        { "sus4", { 0, 5, 7 } },
        { "add2", { 0, 2, 4, 7 } },
        { "add4", { 0, 4, 5, 7 } },
        { "add9", { 0, 4, 7, 14 } },
        { "m(add2)", { 0, 2, 3, 7 } },
        { "m(add4)", { 0, 3, 5, 7 } },
        { "m(add9)", { 0, 3, 7, 14 } },
        { "6", { 0, 4, 7, 9 } },
        { "m6", { 0, 3, 7, 9 } },
        { "6/9", { 0, 4, 7, 9, 14 } },
        { "m6/9", { 0, 3, 7, 9, 14 } },
        { "7", { 0, 4, 7, 10 } },
        { "maj7", { 0, 4, 7, 11 } },
        { "m7", { 0, 3, 7, 10 } },
        { "dim7", { 0, 3, 6, 9 } },
        { "m7b5", { 0, 3, 6, 10 } },
        { "m(maj7)", { 0, 3, 7, 11 } },
        { "7sus2", { 0, 2, 7, 10 } },
        { "7sus4", { 0, 5, 7, 10 } },
        { "maj7sus4", { 0, 5, 7, 11 } },
        { "9", { 0, 4, 7, 10, 14 } },
        { "maj9", { 0, 4, 7, 11, 14 } },
        { "m9", { 0, 3, 7, 10, 14 } },
        { "m(maj9)", { 0, 3, 7, 11, 14 } },
        { "9sus4", { 0, 5, 7, 10, 14 } },
        { "maj13", { 0, 4, 7, 11, 14, 21 } },
        { "m13add11", { 0, 3, 7, 10, 14, 17, 21 } },
        { "m(maj13)", { 0, 3, 7, 11, 14, 21 } },
        { "13sus4", { 0, 5, 7, 10, 14, 21 } },
        { "maj13sus4", { 0, 5, 7, 11, 14, 21 } },
        { "7b5", { 0, 4, 6, 10 } },
        { "7#5", { 0, 4, 8, 10 } },
        { "7b9", { 0, 4, 7, 10, 13 } },
        { "7#9", { 0, 4, 7, 10, 15 } },
        { "7b13", { 0, 4, 7, 10, 20 } },
        { "7alt", { 0, 4, 8, 10, 13, 15 } },
        { "7#11", { 0, 4, 7, 10, 18 } },
        { "9#11", { 0, 4, 7, 10, 14, 18 } },
        { "9b5", { 0, 4, 6, 10, 14 } },
        { "9#5", { 0, 4, 8, 10, 14 } },
        { "13b9", { 0, 4, 7, 10, 13, 21 } },
        { "13#9", { 0, 4, 7, 10, 15, 21 } },
        { "13#11", { 0, 4, 7, 10, 14, 18, 21 } },
        { "maj7#5", { 0, 4, 8, 11 } },
        { "maj9#5", { 0, 4, 8, 11, 14 } },
        { "maj13(#5)", { 0, 4, 8, 11, 14, 21 } },
        { "maj7(#11)", { 0, 4, 7, 11, 18 } },
        { "maj9(#11)", { 0, 4, 7, 11, 14, 18 } },
        { "maj13(#11)", { 0, 4, 7, 11, 14, 18, 21 } },
        { "m7#11", { 0, 3, 7, 10, 18 } },
        { "m9#11", { 0, 3, 7, 10, 14, 18 } },
        { "m13(#11)", { 0, 3, 7, 10, 14, 18, 21 } },
        { "maj7(#5)", { 0, 4, 8, 11 } },
        { "11", { 0, 4, 7, 10, 14, 17 } },
        { "maj11", { 0, 4, 7, 11, 14, 17 } },
        { "m11", { 0, 3, 7, 10, 14, 17 } },
        { "m(maj11)", { 0, 3, 7, 11, 14, 17 } },
        { "13", { 0, 4, 7, 10, 14, 21 } },
        { "m13", { 0, 3, 7, 10, 14, 21 } },
    };

    return table;
}

int pitchClassForName (juce::String name)
{
    name = name.trim();

    if (name.isEmpty())
        return -1;

    static constexpr int letterPitchClasses[] { 9, 11, 0, 2, 4, 5, 7 }; // A to G
    const auto letter = juce::CharacterFunctions::toUpperCase (name[0]);

    if (letter < 'A' || letter > 'G')
        return -1;

    auto pitchClass = letterPitchClasses[letter - 'A'];

    if (name.length() > 1)
    {
        if (name[1] == '#')
            ++pitchClass;
        else if (name[1] == 'b')
            --pitchClass;
    }

    return pitchClassOf (pitchClass);
}

int noteNameLength (const juce::String& text)
{
    if (text.isEmpty() || pitchClassForName (text.substring (0, 1)) < 0)
        return 0;

    return (text[1] == '#' || text[1] == 'b') ? 2 : 1;
}

std::vector<int> intervalsForQuality (juce::String quality)
{
    quality = quality.trim();

    if (quality.isEmpty())
        return { 0, 4, 7 };

    const auto& table = qualityTable();
    const auto found = table.find (quality);
    return found != table.end() ? found->second : std::vector<int> {};
}

/** True when text is one or more ASCII digits. */
bool isDigitString (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789");
}

/** Value of a digit string, saturating instead of wrapping so long strings stay out of range. */
int saturatedDigitValue (const juce::String& digits)
{
    constexpr int ceiling = 1000000;
    int value = 0;

    for (auto p = digits.getCharPointer(); ! p.isEmpty(); ++p)
        value = juce::jmin (ceiling, value * 10 + (int) (*p - '0'));

    return value;
}

// Templates tried on every candidate root, in order; ties keep the earlier reading.
constexpr std::array<std::array<int, 3>, 5> triadTemplates { {
    { 0, 4, 7 },
    { 0, 3, 7 },
    { 0, 3, 6 },
    { 0, 4, 8 },
    { 0, 5, 7 },
} };

int chooseDetectedRoot (const std::array<int, 16>& notes, int count)
{
    const auto lowest = pitchClassOf (notes[0]);
    auto best = -1;
    auto result = lowest;
    count = juce::jmin (count, (int) notes.size());

    for (int i = 0; i < count; ++i)
    {
        const auto candidate = pitchClassOf (notes[(size_t) i]);

        for (const auto& triad : triadTemplates)
        {
            auto score = 0;

            for (int j = 0; j < count; ++j)
            {
                const auto interval = pitchClassOf (notes[(size_t) j] - candidate);
                const auto inTemplate = std::find (triad.begin(), triad.end(), interval) != triad.end();
                score += inTemplate ? 3 : -1;
            }

            if (candidate == lowest)
                ++score;

            if (score > best)
            {
                best = score;
                result = candidate;
            }
        }
    }

    return result;
}

const char* const sharpNoteNames[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

const char* qualityForIntervals (std::uint16_t mask, int root)
{
    const auto has = [mask, root] (int k) { return (mask & (1u << pitchClassOf (root + k))) != 0; };

    if (has (3) && has (6) && has (9))   return "dim7";
    if (has (3) && has (6) && has (10))  return "m7b5";
    if (has (4) && has (7) && has (11))  return "maj7";
    if (has (4) && has (7) && has (10))  return "7";
    if (has (3) && has (7) && has (10))  return "m7";
    if (has (4) && has (8))              return "aug";
    if (has (3) && has (6))              return "dim";
    if (has (3) && has (7))              return "m";
    if (has (2) && has (7))              return "sus2";
    if (has (5) && has (7))              return "sus4";
    if (has (3) || has (4))              return "";
    if (has (7))                         return "5";
    return "";
}

} // namespace

juce::Result parseChordSymbol (const juce::String& input, ChordSymbol& out)
{
    auto text = input.trim();

    if (text.isEmpty())
        return juce::Result::fail ("chord symbol must not be empty");

    out = ChordSymbol {};

    if (text.containsChar (':'))
    {
        const auto suffix = text.fromLastOccurrenceOf (":", false, false).trim();

        if (! isDigitString (suffix))
            return juce::Result::fail ("bars suffix must be a positive integer");

        const auto bars = saturatedDigitValue (suffix);

        if (bars < 1 || bars > 64)
            return juce::Result::fail ("bars suffix must be between 1 and 64");

        out.bars = bars;
        text = text.upToLastOccurrenceOf (":", false, false).trim();
    }

    if (text.containsChar ('/'))
    {
        const auto bassText = text.fromLastOccurrenceOf ("/", false, false).trim();

        if (noteNameLength (bassText) == bassText.length())
        {
            out.bass = bassText.isEmpty() ? -1 : pitchClassForName (bassText);
            text = text.upToLastOccurrenceOf ("/", false, false).trim();
        }
    }

    if (text == "R")
    {
        out.rest = true;
        return juce::Result::ok();
    }

    const auto rootLength = noteNameLength (text);

    if (rootLength == 0)
        return juce::Result::fail ("invalid chord root");

    out.root = pitchClassForName (text.substring (0, rootLength));
    out.quality = text.substring (rootLength).trim();
    out.intervals = intervalsForQuality (out.quality);

    if (out.intervals.empty())
        return juce::Result::fail ("unsupported chord quality '" + out.quality + "'");

    return juce::Result::ok();
}

juce::String describePitchClasses (std::uint16_t mask, int bassNote)
{
    // Bits above pitch class 11 carry no note; without any pitch class there is nothing to name.
    mask &= 0x0fff;

    if (mask == 0)
        return {};

    const auto bass = pitchClassOf (bassNote);
    std::array<int, 16> present {};
    int count = 0;

    if ((mask & (1u << bass)) != 0)
        present[(size_t) count++] = bass;

    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        if (pitchClass != bass && (mask & (1u << pitchClass)) != 0)
            present[(size_t) count++] = pitchClass;

    const auto root = chooseDetectedRoot (present, count);
    auto name = juce::String (sharpNoteNames[root]) + qualityForIntervals (mask, root);

    if (bass != root)
        name << "/" << sharpNoteNames[bass];

    return name;
}

} // namespace Tessary::Harmony
