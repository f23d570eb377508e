/*
 * Turns chord symbols, scale names and held notes into a RuntimeHarmony, whose chord, scale and
 * input note lists mapTarget indexes to turn a note target into a MIDI note. Chord text goes
 * through parseChordSymbol into a ChordSymbol, and resolveProjectChord expands that into the three
 * lists. resolvePitchSource picks one source in a fixed order: scale mode, then held notes, then
 * the armed audition chord. chooseDetectedRoot scores triad readings of a note set, both for held
 * notes and for describePitchClasses, which names a pitch-class mask. Scale lookups compare
 * against constant tables without copying the name.
 */
#include "Harmony.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace Tessary::Harmony
{
namespace
{

int pitchClassOf (int note) noexcept
{
    // Folds negative notes into 0..11 as well, e.g. -1 gives ((-1 % 12) + 12) % 12 = 11.
    return ((note % 12) + 12) % 12;
}

const std::map<juce::String, std::vector<int>>& qualityTable()
{
    // Built once on first use and keyed by the exact quality text after the root. Intervals above
    // 11 (14, 17, 21) place ninths, elevenths and thirteenths in the octave above.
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

    // Indexed by letter - 'A', so 'C' maps to index 2 and pitch class 0.
    static constexpr int letterPitchClasses[] { 9, 11, 0, 2, 4, 5, 7 }; // A to G
    const auto letter = juce::CharacterFunctions::toUpperCase (name[0]);

    if (letter < 'A' || letter > 'G')
        return -1;

    auto pitchClass = letterPitchClasses[letter - 'A'];

    // Only the second character is read, and only '#' or lowercase 'b' alters the letter; "Cb"
    // gives -1, which pitchClassOf wraps to 11.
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

    // For a one-character string, text[1] is the terminating null, so the length is 1.
    return (text[1] == '#' || text[1] == 'b') ? 2 : 1;
}

std::vector<int> intervalsForQuality (juce::String quality)
{
    quality = quality.trim();

    // An empty quality means a plain major triad, e.g. "C" gives { 0, 4, 7 }.
    if (quality.isEmpty())
        return { 0, 4, 7 };

    const auto& table = qualityTable();
    const auto found = table.find (quality);
    // An empty vector marks an unknown quality; parseChordSymbol turns that into a failure.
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

// Templates tried on every candidate root, in order; ties keep the earlier reading. No template
// names an interval twice, so each pitch class counts once in a reading's score.
constexpr std::array<std::array<int, 3>, 5> triadTemplates { {
    { 0, 4, 7 },
    { 0, 3, 7 },
    { 0, 3, 6 },
    { 0, 4, 8 },
    { 0, 5, 7 },
} };

int chooseDetectedRoot (const std::array<int, 16>& notes, int count) noexcept
{
    const auto lowest = pitchClassOf (notes[0]);
    auto best = -1;
    auto result = lowest;
    // The cap keeps the loops inside the 16-slot array.
    count = juce::jmin (count, (int) notes.size());

    // A note scores +3 when its pitch class lies on the template and -1 otherwise, so a reading's
    // score follows from how many notes each pitch class has: counted once, not per candidate.
    std::array<int, 12> notesPerPitchClass {};

    for (int i = 0; i < count; ++i)
        ++notesPerPitchClass[(size_t) pitchClassOf (notes[(size_t) i])];

    // Bit c is set once pitch class c has been scored as a root; 12 bits fit in 16.
    std::uint16_t triedCandidates = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto candidate = pitchClassOf (notes[(size_t) i]);

        // A pitch class met again scores as it did the first time: at best a tie, which the
        // earlier reading keeps.
        if ((triedCandidates & (1u << candidate)) != 0)
            continue;

        triedCandidates = (std::uint16_t) (triedCandidates | (1u << candidate));

        for (const auto& triad : triadTemplates)
        {
            auto onTemplate = 0;

            for (const auto interval : triad)
                onTemplate += notesPerPitchClass[(size_t) pitchClassOf (candidate + interval)];

            // Worked example: C E G with candidate C and template { 0, 4, 7 } gives 3 on the
            // template and 0 off, so 9, and +1 because C is the first note, so 10. Candidate E
            // scores at most 6 (E G B as a minor triad), so C wins.
            auto score = 3 * onTemplate - (count - onTemplate);

            if (candidate == lowest)
                ++score;

            // Strictly greater, so on equal scores the earlier candidate and template are kept.
            if (score > best)
            {
                best = score;
                result = candidate;
            }
        }
    }

    // With no notes the loops never run, and the first note's pitch class is returned.
    return result;
}

// The scale table as constant data, so looking a scale up never allocates (the audio thread does it
// for every sub-block). scaleDefinitions() presents the same rows as the public value type.
struct ScaleRow
{
    const char* name;
    // Only the first count entries are meaningful; shorter scales leave the rest zero.
    std::array<int, 7> intervals;
    int count;
};

constexpr ScaleRow scaleRows[] {
    { "Major",          { 0, 2, 4, 5, 7, 9, 11 }, 7 },
    { "Minor",          { 0, 2, 3, 5, 7, 8, 10 }, 7 },
    { "Dorian",         { 0, 2, 3, 5, 7, 9, 10 }, 7 },
    { "Mixolydian",     { 0, 2, 4, 5, 7, 9, 10 }, 7 },
    { "Lydian",         { 0, 2, 4, 6, 7, 9, 11 }, 7 },
    { "Phrygian",       { 0, 1, 3, 5, 7, 8, 10 }, 7 },
    { "Hirajoshi",      { 0, 2, 3, 7, 8 },        5 },
    { "Pent. Minor",    { 0, 3, 5, 7, 10 },       5 },
    { "Pent. Major",    { 0, 2, 4, 7, 9 },        5 },
    { "Blues",          { 0, 3, 5, 6, 7, 10 },    6 },
    { "Egyptian",       { 0, 2, 5, 7, 10 },       5 },
    { "Lydian Ext.",    { 0, 2, 4, 6, 7, 9, 11 }, 7 },
    { "Dorian Ext.",    { 0, 2, 3, 5, 7, 9, 10 }, 7 },
    { "Ionian Sus",     { 0, 2, 4, 5, 7, 9, 11 }, 7 },
    { "Harm. Minor",    { 0, 2, 3, 5, 7, 8, 11 }, 7 },
    { "Melodic Min.",   { 0, 2, 3, 5, 7, 9, 11 }, 7 },
    { "Lydian Dom.",    { 0, 2, 4, 6, 7, 9, 10 }, 7 },
    { "Locrian",        { 0, 1, 3, 5, 6, 8, 10 }, 7 },
    { "Whole Tone",     { 0, 2, 4, 6, 8, 10 },    6 },
    { "Hungarian Min.", { 0, 2, 3, 6, 7, 8, 11 }, 7 },
};

struct ScaleAlias
{
    const char* alias;
    const char* name;
};

constexpr ScaleAlias scaleAliases[] {
    { "Natural Minor",    "Minor" },
    { "Harmonic Minor",   "Harm. Minor" },
    { "Pentatonic Minor", "Pent. Minor" },
    { "Pentatonic Major", "Pent. Major" },
    { "Melodic Minor",    "Melodic Min." },
    { "Lydian Dominant",  "Lydian Dom." },
    { "Hungarian Minor",  "Hungarian Min." },
};

/** The text between the bounds that juce::String::trim would keep, without copying it. */
struct TrimmedText
{
    // Points into the String's own UTF-8 storage, so it is valid only while that String is alive
    // and unchanged.
    const char* start;
    size_t numBytes;

    bool operator== (const char* ascii) const noexcept
    {
        // Compares bytes, so a match must be exact, case included.
        return std::strlen (ascii) == numBytes && std::memcmp (start, ascii, numBytes) == 0;
    }
};

TrimmedText trimmedText (const juce::String& text) noexcept
{
    const auto start = text.getCharPointer().findEndOfWhitespace();
    auto end = start.findTerminatingNull();

    // Same walk as the framework's trim, so a name matches here exactly when its trimmed copy would.
    while (end > start)
    {
        if (! (--end).isWhitespace())
        {
            ++end;
            break;
        }
    }

    return { start.getAddress(), (size_t) (end.getAddress() - start.getAddress()) };
}

const char* normalisedScaleName (const TrimmedText& name) noexcept
{
    for (const auto& alias : scaleAliases)
        if (name == alias.alias)
            return alias.name;

    return nullptr;
}

const ScaleRow* findScale (const juce::String& name) noexcept
{
    const auto trimmed = trimmedText (name);
    const auto* aliased = normalisedScaleName (trimmed);

    for (const auto& row : scaleRows)
        if (aliased != nullptr ? std::strcmp (aliased, row.name) == 0 : trimmed == row.name)
            return &row;

    return nullptr;
}

void fillScaleFromRoot (RuntimeHarmony& harmony, int startNote, const ScaleSpec& scale, bool sixteenTones) noexcept
{
    const auto* row = findScale (scale.name);

    if (row == nullptr)
        return;

    const auto k = row->count;
    // With sixteenTones the scale repeats upward to fill all 16 slots; otherwise it holds one
    // octave of k notes.
    const auto n = sixteenTones ? 16 : juce::jmin (k, 16);
    auto note = startNote - 1;

    for (int j = 0; j < n; ++j)
    {
        const auto pitchClass = pitchClassOf (scale.root + row->intervals[(size_t) (j % k)]);
        ++note;
        // Moves note up to the next number at or above note + 1 with the wanted pitch class, so
        // the notes rise strictly. Example: C Major from 48: j = 0 gives 48, j = 1 starts at 49
        // and adds pitchClassOf(2 - 49) = 1, giving 50; at j = 7 the interval wraps to 0 and gives
        // 60.
        note += pitchClassOf (pitchClass - note);
        harmony.scaleNotes[j] = note;
    }

    harmony.scaleCount = n;
}

void copyNotes (const int (&source)[16], int count, int (&destination)[16], int& destinationCount) noexcept
{
    std::copy (source, source + count, destination);
    destinationCount = count;
}

const char* const sharpNoteNames[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

const char* qualityForIntervals (std::uint16_t mask, int root)
{
    // Tests pitch classes relative to root, with wrap-around, e.g. root 9 and k = 3 test bit 0.
    const auto has = [mask, root] (int k) { return (mask & (1u << pitchClassOf (root + k))) != 0; };

    // Richer chords are tested first: a dim7 mask also contains the m7b5 third and fifth and the
    // dim triad, so the order decides the name.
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
    // A third with no recognised fifth or seventh reads as the bare root name.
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

    // Cleared first, so fields from an earlier parse never remain; on failure, out may still hold
    // fields that earlier steps set.
    out = ChordSymbol {};

    // The bars suffix is split off first, so the bass and root steps never see it. Example
    // "Am7/G:4": bars 4, then bass G = 7, root A = 9, quality "m7".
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

        // A right side that is not a whole note name stays in the quality: in "C6/9", "9" has name
        // length 0 but text length 1, so the quality is "6/9". An empty right side, as in "C/",
        // clears the bass to -1.
        if (noteNameLength (bassText) == bassText.length())
        {
            out.bass = bassText.isEmpty() ? -1 : pitchClassForName (bassText);
            text = text.upToLastOccurrenceOf ("/", false, false).trim();
        }
    }

    // A rest is recognised only after the bars and bass steps have been removed from the text.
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

    // The bass goes first so that chooseDetectedRoot gives it the first-note bonus. Example: C, E
    // and G with bass E make [4, 0, 7]; C still scores 9 against E's 6, so the name is "C/E".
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

const std::vector<ScaleDefinition>& scaleDefinitions()
{
    // Filled once on first call from scaleRows, in the same order, each row trimmed to its count
    // intervals.
    static const std::vector<ScaleDefinition> definitions = []
    {
        std::vector<ScaleDefinition> result;

        for (const auto& row : scaleRows)
            result.push_back ({ row.name, std::vector<int> (row.intervals.begin(), row.intervals.begin() + row.count) });

        return result;
    }();

    return definitions;
}

juce::String normaliseScaleName (const juce::String& name)
{
    if (const auto* aliased = normalisedScaleName (trimmedText (name)))
        return aliased;

    // Names that are not aliases, unknown ones included, come back only trimmed.
    return name.trim();
}

std::vector<int> scaleIntervals (const juce::String& name)
{
    if (const auto* row = findScale (name))
        return std::vector<int> (row->intervals.begin(), row->intervals.begin() + row->count);

    return {};
}

RuntimeHarmony resolveScaleHarmony (const ScaleSpec& scale) noexcept
{
    RuntimeHarmony harmony;
    // Octave 48 holds the root; chord and input notes copy the same scale notes, so chord, scale
    // and input targets pick the same notes.
    harmony.rootNote = scale.root + 48;
    fillScaleFromRoot (harmony, harmony.rootNote, scale, false);
    copyNotes (harmony.scaleNotes, harmony.scaleCount, harmony.chordNotes, harmony.chordCount);
    copyNotes (harmony.scaleNotes, harmony.scaleCount, harmony.inputNotes, harmony.inputCount);
    return harmony;
}

RuntimeHarmony resolveProjectChord (const ChordSymbol& chord, const ScaleSpec& scale) noexcept
{
    RuntimeHarmony harmony;

    if (chord.rest)
        return harmony;

    harmony.rootNote = chord.root + 48;

    // A slash bass other than the root is put an octave below the chord root (36 instead of 48),
    // ahead of the chord notes in the input list.
    if (chord.bass != -1 && chord.bass != chord.root)
        harmony.inputNotes[harmony.inputCount++] = chord.bass + 36;

    for (const auto interval : chord.intervals)
    {
        if (harmony.chordCount == 16)
            break;

        harmony.chordNotes[harmony.chordCount++] = chord.root + 48 + interval;
    }

    for (int i = 0; i < harmony.chordCount && harmony.inputCount < 16; ++i)
        harmony.inputNotes[harmony.inputCount++] = harmony.chordNotes[i];

    // The scale is filled from the chord root rather than the scale root. Example: chord D (50)
    // over C Major first moves from 50 by pitchClassOf(0 - 50) = 10, so the scale starts at 60.
    fillScaleFromRoot (harmony, harmony.rootNote, scale, true);
    return harmony;
}

RuntimeHarmony resolvePreviewChord (const Project& project)
{
    ChordSymbol chord;

    if (parseChordSymbol (project.previewChord, chord).failed())
        return {};

    return resolveProjectChord (chord, project.scale);
}

RuntimeHarmony resolvePitchSource (const Project& project,
                                   const std::array<int, 16>& heldNotes,
                                   int heldCount,
                                   bool auditionArmed)
{
    // Only the audition branch reads the preview chord; parse it only when that branch is taken.
    const auto needsPreview = project.pitchSource != PitchSourceMode::scale && heldCount <= 0 && auditionArmed;
    // The preview harmony is only built when the five-argument overload would return it; otherwise
    // a default harmony is passed and ignored.
    return resolvePitchSource (project, heldNotes, heldCount, auditionArmed,
                               needsPreview ? resolvePreviewChord (project) : RuntimeHarmony {});
}

RuntimeHarmony resolvePitchSource (const Project& project,
                                   const std::array<int, 16>& heldNotes,
                                   int heldCount,
                                   bool auditionArmed,
                                   const RuntimeHarmony& previewHarmony) noexcept
{
    if (project.pitchSource == PitchSourceMode::scale)
        return resolveScaleHarmony (project.scale);

    if (heldCount > 0)
    {
        RuntimeHarmony harmony;
        const auto n = juce::jmin (heldCount, 16);
        std::copy (heldNotes.begin(), heldNotes.begin() + n, harmony.inputNotes);
        harmony.inputCount = n;

        // heldNotes[0] is treated as the lowest note, both for the root bonus and as the anchor
        // for rootNote.
        const auto root = chooseDetectedRoot (heldNotes, n);
        const auto lowest = heldNotes[0];
        auto offset = pitchClassOf (root - pitchClassOf (lowest));

        // The root is placed within -5..+6 semitones of heldNotes[0]. Example: held 52, 55, 60
        // detect root C; pitchClassOf(0 - 4) = 8 becomes -4, so rootNote is 48.
        if (offset > 6)
            offset -= 12;

        harmony.rootNote = lowest + offset;

        // A second pass adds every note an octave higher, so chord indexes reach past the held
        // notes before wrapping octaves; the sort then interleaves both passes.
        for (const auto passOffset : { 0, 12 })
        {
            for (int i = 0; i < n && harmony.chordCount < 16; ++i)
            {
                auto note = heldNotes[(size_t) i];

                // Notes below the root are raised by the fewest octaves that reach it, e.g. 45
                // under root 48 becomes 57.
                if (note < harmony.rootNote)
                    note += 12 * ((harmony.rootNote - note + 11) / 12);

                harmony.chordNotes[harmony.chordCount++] = note + passOffset;
            }
        }

        std::sort (harmony.chordNotes, harmony.chordNotes + harmony.chordCount);
        fillScaleFromRoot (harmony, harmony.rootNote, project.scale, true);
        return harmony;
    }

    if (auditionArmed)
        return previewHarmony;

    return {};
}

int mapTarget (const NoteTarget& target, int octave, const RuntimeHarmony& harmony) noexcept
{
    // 64-bit arithmetic: the terms come from unvalidated fields and must not overflow before clamping.
    const auto clampToMidi = [] (juce::int64 note) { return (int) juce::jlimit<juce::int64> (0, 127, note); };

    const int* notes = nullptr;
    int count = 0;

    switch (target.basis)
    {
        case TargetBasis::fixed:
            return clampToMidi ((juce::int64) target.fixedMidiNote + 12 * (juce::int64) octave + target.chromaticOffset);

        case TargetBasis::chord:  notes = harmony.chordNotes; count = harmony.chordCount; break;
        case TargetBasis::scale:  notes = harmony.scaleNotes; count = harmony.scaleCount; break;
        case TargetBasis::input:  notes = harmony.inputNotes; count = harmony.inputCount; break;
        default:                  return -1;
    }

    // -1 means no note, both for an empty list and for an unknown basis.
    if (count < 1)
        return -1;

    count = juce::jmin (count, 16);
    const auto index = (juce::int64) target.index;
    // Floor division: index -1 over chord { 48, 52, 55 } gives octaves -1 and position 2, so 55 -
    // 12 = 43; index 4 gives 52 + 12 = 64.
    auto octaves = index / count;

    if (index % count != 0 && index < 0)
        --octaves;

    const auto position = index - octaves * count;
    return clampToMidi (notes[position] + 12 * (octaves + octave) + target.chromaticOffset);
}

} // namespace Tessary::Harmony
