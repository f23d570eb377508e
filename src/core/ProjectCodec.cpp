/*
 * Converts a Project to and from JSON and checks it against the format's limits. Writing runs one
 * templated walk, emitProject with emitPerformance, through a builder that either assembles a
 * juce::var tree, streams text into a JsonFormatter, or streams text with each Pattern replaced by
 * null. Reading goes the other way: decodeProject walks a var tree, requires exactly the keys of
 * the file's version and fills a scratch Project, which validate then checks range by range and
 * sizes. The size is summed from one share per Pattern plus the null skeleton's text, so shares of
 * Patterns equal to those of an already validated project can be reused instead of measured again.
 * fromVar assigns its target only once both decoding and validation succeed.
 */
#include "ProjectCodec.h"

#include "Harmony.h"
#include "JsonFormatter.h"
#include "ProjectEquality.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string_view>

namespace Tessary
{
namespace
{

//==============================================================================
// Keys, pooled once so that building and reading objects compares identifiers, not text.

struct Keys
{
    // One name key serves the identity, scale, Section, Pattern and voice objects, and one id key
    // serves voices, notes and pedal events alike.
    const juce::Identifier version { "version" }, identity { "identity" }, name { "name" }, role { "role" },
        instrument { "instrument" }, midiChannel { "midiChannel" }, pitchSource { "pitchSource" },
        notePlaybackMode { "notePlaybackMode" }, scale { "scale" }, root { "root" }, previewChord { "previewChord" },
        sectionPlaybackMode { "sectionPlaybackMode" }, activeSectionIndex { "activeSectionIndex" },
        sections { "sections" }, repeatCount { "repeatCount" }, sequence { "sequence" }, category { "category" },
        lengthBeats { "lengthBeats" }, quantization { "quantization" }, voices { "voices" }, notes { "notes" },
        pedal { "pedal" }, modifiers { "modifiers" }, id { "id" }, startBeat { "startBeat" },
        durationBeats { "durationBeats" }, voiceId { "voiceId" }, velocity { "velocity" }, chance { "chance" },
        importance { "importance" }, octave { "octave" }, target { "target" }, basis { "basis" }, index { "index" },
        fixedMidiNote { "fixedMidiNote" }, chromaticOffset { "chromaticOffset" }, value { "value" },
        swing { "swing" }, density { "density" }, registerOffset { "registerOffset" }, spread { "spread" },
        humanize { "humanize" }, variationSeed { "variationSeed" };
};

const Keys& keys()
{
    // Constructed on the first call; the language makes that construction happen once even when
    // several threads arrive together, and every later call returns the same Identifiers.
    static const Keys instance;
    return instance;
}

using KeyList = std::vector<const juce::Identifier*>;

/** Key lists of the reader, each in the order in which missing keys are reported. */
struct KeyLists
{
    // topLevel and identity are indexed by file version 1 to 7 and entry 0 stays empty;
    // decodeProject rejects any other version before indexing. The section and pattern lists name
    // repeatCount, which requireOnly accepts but never reports as missing.
    KeyList topLevel[8], identity[8], scale, section, pattern, voice, note, target, pedal, modifiers;

    KeyLists()
    {
        const auto& k = keys();
        // Version 1 lacks pitchSource; version 2 adds it, version 3 adds sectionPlaybackMode, and
        // version 4 also carries notePlaybackMode.
        const KeyList version1 { &k.version, &k.identity, &k.midiChannel, &k.scale, &k.previewChord,
                                 &k.activeSectionIndex, &k.sections };
        const KeyList version2 { &k.version, &k.identity, &k.midiChannel, &k.pitchSource, &k.scale, &k.previewChord,
                                 &k.activeSectionIndex, &k.sections };
        const KeyList version3 { &k.version, &k.identity, &k.midiChannel, &k.pitchSource, &k.scale, &k.previewChord,
                                 &k.sectionPlaybackMode, &k.activeSectionIndex, &k.sections };
        const KeyList version4 { &k.version, &k.identity, &k.midiChannel, &k.pitchSource, &k.notePlaybackMode,
                                 &k.scale, &k.previewChord, &k.sectionPlaybackMode, &k.activeSectionIndex,
                                 &k.sections };

        topLevel[1] = version1;
        topLevel[2] = version2;
        // Versions 5, 6 and 7 return to the version 3 key set, so a version 5 file that still
        // holds notePlaybackMode fails with unknown property.
        topLevel[3] = topLevel[5] = topLevel[6] = topLevel[7] = version3;
        topLevel[4] = version4;

        // Identity objects of versions 1 to 5 must also hold role and instrument; decodeProject
        // checks that both are strings and then drops them.
        for (int v = 1; v <= 5; ++v)
            identity[v] = { &k.name, &k.role, &k.instrument };

        // From version 6 on, identity holds name alone, the only identity key the writers produce.
        identity[6] = identity[7] = { &k.name };

        scale = { &k.root, &k.name };
        section = { &k.name, &k.sequence, &k.repeatCount };
        pattern = { &k.name, &k.category, &k.lengthBeats, &k.quantization, &k.voices, &k.notes, &k.pedal,
                    &k.modifiers, &k.repeatCount };
        voice = { &k.id, &k.name };
        note = { &k.id, &k.startBeat, &k.durationBeats, &k.voiceId, &k.velocity, &k.chance, &k.importance,
                 &k.octave, &k.target };
        target = { &k.basis, &k.index, &k.fixedMidiNote, &k.chromaticOffset };
        pedal = { &k.id, &k.startBeat, &k.durationBeats, &k.value };
        modifiers = { &k.swing, &k.density, &k.registerOffset, &k.spread, &k.humanize, &k.variationSeed };
    }
};

const KeyLists& keyLists()
{
    // Constructed on first use like keys(); its constructor calls keys(), so the Identifiers the
    // lists point to already exist and live as long as the program.
    static const KeyLists instance;
    return instance;
}

//==============================================================================
// Enumeration texts.

const char* textOf (PitchSourceMode mode)
{
    // Each enumerator maps to the exact text stored in files, which is also the text
    // parsePitchSourceMode accepts.
    switch (mode)
    {
        case PitchSourceMode::chordInput: return "chordInput";
        case PitchSourceMode::scale:      return "scale";
    }

    // Reached only for a value outside the enumerators, such as one cast from an integer; validate
    // reports such a pitch source as unknown.
    return "";
}

const char* textOf (SectionPlaybackMode mode)
{
    switch (mode)
    {
        // These two texts are the ones parseSectionPlaybackMode below accepts, character for
        // character.
        case SectionPlaybackMode::loopSection:     return "loopSection";
        case SectionPlaybackMode::advanceSections: return "advanceSections";
    }

    return "";
}

const char* textOf (Quantization quantization)
{
    switch (quantization)
    {
        case Quantization::free:         return "free";
        // Quantizations travel as note fractions, so 1/16 in a file stands for
        // Quantization::sixteenth.
        case Quantization::quarter:      return "1/4";
        case Quantization::eighth:       return "1/8";
        case Quantization::sixteenth:    return "1/16";
        case Quantization::thirtySecond: return "1/32";
    }

    return "";
}

const char* textOf (TargetBasis basis)
{
    switch (basis)
    {
        case TargetBasis::chord: return "chord";
        case TargetBasis::scale: return "scale";
        case TargetBasis::input: return "input";
        case TargetBasis::fixed: return "fixed";
    }

    return "";
}

bool parseSectionPlaybackMode (const juce::String& text, SectionPlaybackMode& out)
{
    // Exact and case-sensitive, like parsePitchSourceMode: loopsection fails, and out is written
    // only on a match.
    if (text == "loopSection")      { out = SectionPlaybackMode::loopSection; return true; }
    if (text == "advanceSections")  { out = SectionPlaybackMode::advanceSections; return true; }
    return false;
}

bool parseQuantization (const juce::String& text, Quantization& out)
{
    // Tries each enumerator's own textOf text, so writer and reader share one table; a text that
    // matches none, such as 1/3, leaves out untouched and returns false.
    for (const auto q : { Quantization::free, Quantization::quarter, Quantization::eighth,
                          Quantization::sixteenth, Quantization::thirtySecond })
    {
        if (text == textOf (q))
        {
            out = q;
            return true;
        }
    }

    return false;
}

bool parseTargetBasis (const juce::String& text, TargetBasis& out)
{
    // Same scheme as parseQuantization, over the four target bases.
    for (const auto b : { TargetBasis::chord, TargetBasis::scale, TargetBasis::input, TargetBasis::fixed })
    {
        if (text == textOf (b))
        {
            out = b;
            return true;
        }
    }

    return false;
}

//==============================================================================
// Writing. One walk over the project gives both the var tree and the text, so the two cannot
// drift apart: the key order and the optional keys live only here.

juce::var makeObject()
{
    // The var keeps the reference-counted DynamicObject alive for as long as some var refers to
    // it.
    return juce::var (new juce::DynamicObject());
}

// Declared ahead because the builders' pattern members are ordinary functions that call it before
// its definition below.
template <typename Builder>
void emitPerformance (const Performance& pattern, Builder& b);

/** Builds the juce::var tree. */
class VarBuilder
{
public:
    // Holds the outermost object once the walk has begun; the tree is complete after the matching
    // endObject.
    juce::var getResult() const { return root; }

    void beginObject() { push (makeObject()); }
    // Opening adds the empty container to its parent at once, so elements appear in the order they
    // were opened.
    void beginArray()  { push (juce::var (juce::Array<juce::var>())); }
    // Closing only pops the stack, since the container already sits inside its parent.
    void endObject()   { open.pop_back(); }
    void endArray()    { open.pop_back(); }

    // Remembers the key for the next value, so inside an object each value must follow a key call.
    // The pointer targets the pooled Keys, which outlive every builder.
    void key (const juce::Identifier& name) { pendingKey = &name; }

    void writeInt (juce::int64 value)         { add (value); }
    // Kept beside the int64 overload so plain ints become int-typed vars, while the variationSeed,
    // passed as int64, becomes an int64 var.
    void writeInt (int value)                 { add (value); }
    void writeDouble (double value)           { add (value); }
    void writeString (const juce::String& s)  { add (s); }

    void pattern (const Performance& p)       { emitPerformance (p, *this); }

private:
    // The first value of the walk becomes the root; later ones go into the innermost open
    // container, appended to an array or stored under the pending key of an object.
    void add (juce::var value)
    {
        if (open.empty())
            root = std::move (value);
        else if (auto* array = open.back().getArray())
            array->add (std::move (value));
        else
            open.back().getDynamicObject()->setProperty (*pendingKey, std::move (value));
    }

    // Adds the container to its parent, then keeps a copy open for filling. Copies of an object or
    // array var share one underlying container, so whatever is added through open.back() shows up
    // inside the parent as well.
    void push (juce::var container)
    {
        add (container);
        open.push_back (std::move (container));
    }

    juce::var root;
    // Containers still being filled, innermost last; empty only before the first and after the
    // last value.
    std::vector<juce::var> open;
    const juce::Identifier* pendingKey = nullptr;
};

/** Streams the text through the formatter without building the tree. */
class TextBuilder
{
public:
    // Nothing is buffered here: each call goes straight to the formatter, which must outlive the
    // builder.
    explicit TextBuilder (JsonFormatter& f) : formatter (f) {}

    void beginObject() { formatter.beginObject(); }
    void beginArray()  { formatter.beginArray(); }
    void endObject()   { formatter.endObject(); }
    void endArray()    { formatter.endArray(); }

    void key (const juce::Identifier& name)   { formatter.key (name); }

    void writeInt (juce::int64 value)         { formatter.writeInt (value); }
    void writeDouble (double value)           { formatter.writeDouble (value); }
    void writeString (const juce::String& s)  { formatter.writeString (s); }

    void pattern (const Performance& p)       { emitPerformance (p, *this); }

protected:
    // Protected so SkeletonBuilder can write its placeholder through the same formatter.
    JsonFormatter& formatter;
};

/** Streams the text with every Pattern written as null: the rest of the text, to which the
    Patterns' own shares add up. */
class SkeletonBuilder : public TextBuilder
{
public:
    using TextBuilder::TextBuilder;

    // Hides TextBuilder::pattern rather than overriding it; emitProject is a template calling
    // b.pattern on the builder's static type, so this version is the one that runs.
    void pattern (const Performance&)         { formatter.writeNull(); }
};

template <typename Builder>
void emitPerformance (const Performance& pattern, Builder& b)
{
    const auto& k = keys();
    // Keys follow the order of KeyLists::pattern except the optional repeatCount, which sits after
    // lengthBeats here; the reader looks keys up by name and does not depend on their order.
    b.beginObject();
    b.key (k.name);          b.writeString (pattern.name);
    b.key (k.category);      b.writeString (pattern.category);
    b.key (k.lengthBeats);   b.writeDouble (pattern.lengthBeats);

    // Omitted at 1; a reader that finds no repeatCount leaves the field at its constructed value.
    if (pattern.repeatCount != 1)
    {
        b.key (k.repeatCount);
        b.writeInt (pattern.repeatCount);
    }

    // Enumerations are stored as text, never as their integer values, so reordering enumerators
    // leaves files readable.
    b.key (k.quantization);  b.writeString (textOf (pattern.quantization));

    b.key (k.voices);
    b.beginArray();

    for (const auto& voice : pattern.voices)
    {
        b.beginObject();
        // Voice ids are written as integers, note and pedal ids as strings.
        b.key (k.id);    b.writeInt (voice.id);
        b.key (k.name);  b.writeString (voice.name);
        b.endObject();
    }

    b.endArray();

    b.key (k.notes);
    b.beginArray();

    // Notes and pedal events keep their stored order; nothing is sorted on the way out.
    for (const auto& note : pattern.notes)
    {
        b.beginObject();
        b.key (k.id);             b.writeString (note.id);
        b.key (k.startBeat);      b.writeDouble (note.startBeat);
        b.key (k.durationBeats);  b.writeDouble (note.durationBeats);
        b.key (k.voiceId);        b.writeInt (note.voiceId);
        b.key (k.velocity);       b.writeInt (note.velocity);
        b.key (k.chance);         b.writeDouble (note.chance);
        b.key (k.importance);     b.writeDouble (note.importance);
        b.key (k.octave);         b.writeInt (note.octave);
        b.key (k.target);
        // The target is a nested object whose four keys all appear whatever its basis.
        b.beginObject();
        b.key (k.basis);            b.writeString (textOf (note.target.basis));
        b.key (k.index);            b.writeInt (note.target.index);
        b.key (k.fixedMidiNote);    b.writeInt (note.target.fixedMidiNote);
        b.key (k.chromaticOffset);  b.writeInt (note.target.chromaticOffset);
        b.endObject();
        b.endObject();
    }

    b.endArray();

    b.key (k.pedal);
    b.beginArray();

    for (const auto& event : pattern.pedal)
    {
        b.beginObject();
        b.key (k.id);             b.writeString (event.id);
        b.key (k.startBeat);      b.writeDouble (event.startBeat);
        b.key (k.durationBeats);  b.writeDouble (event.durationBeats);
        b.key (k.value);          b.writeInt (event.value);
        b.endObject();
    }

    b.endArray();

    // Modifiers form their own nested object, so faults in them print as paths ending in
    // modifiers.swing and the like.
    b.key (k.modifiers);
    b.beginObject();
    b.key (k.swing);           b.writeDouble (pattern.swing);
    b.key (k.density);         b.writeDouble (pattern.density);
    b.key (k.registerOffset);  b.writeInt (pattern.registerOffset);
    b.key (k.spread);          b.writeDouble (pattern.spread);
    b.key (k.humanize);        b.writeDouble (pattern.humanize);
    b.key (k.variationSeed);   b.writeInt ((juce::int64) pattern.variationSeed);   // zero-extended, never negative
    b.endObject();

    b.endObject();
}

template <typename Builder>
void emitProject (const Project& project, Builder& b)
{
    const auto& k = keys();
    b.beginObject();
    // Written as stored; decoding always sets 7 and validate accepts only 7.
    b.key (k.version);      b.writeInt (project.version);
    b.key (k.identity);
    b.beginObject();
    // Only the identity shape of versions 6 and 7 is written: name alone.
    b.key (k.name);         b.writeString (project.identityName);
    b.endObject();
    b.key (k.midiChannel);  b.writeInt (project.midiChannel);
    b.key (k.pitchSource);  b.writeString (textOf (project.pitchSource));
    b.key (k.scale);
    b.beginObject();
    b.key (k.root);         b.writeInt (project.scale.root);
    b.key (k.name);         b.writeString (project.scale.name);
    b.endObject();
    b.key (k.previewChord);         b.writeString (project.previewChord);
    b.key (k.sectionPlaybackMode);  b.writeString (textOf (project.sectionPlaybackMode));
    // Written unclamped; getActiveSectionIndex clamps on use, while validate requires it to name
    // an existing Section.
    b.key (k.activeSectionIndex);   b.writeInt (project.activeSectionIndex);

    b.key (k.sections);
    b.beginArray();

    for (const auto& section : project.sections)
    {
        b.beginObject();
        b.key (k.name);  b.writeString (section.name);

        // Same rule as a Pattern's repeatCount: omitted at 1.
        if (section.repeatCount != 1)
        {
            b.key (k.repeatCount);
            b.writeInt (section.repeatCount);
        }

        b.key (k.sequence);
        b.beginArray();

        // Each builder decides what a Pattern becomes: a full object from VarBuilder and
        // TextBuilder, null from SkeletonBuilder.
        for (const auto& pattern : section.sequence)
            b.pattern (pattern);

        b.endArray();
        b.endObject();
    }

    b.endArray();
    b.endObject();
}

void writeProject (juce::OutputStream& output, const Project& project, JsonFormatter::Spacing spacing)
{
    // Text reaches output as the walk proceeds, through a builder that builds no tree.
    JsonFormatter formatter (output, spacing);
    TextBuilder builder (formatter);
    emitProject (project, builder);
}

//==============================================================================
// Text size, Pattern by Pattern. A Pattern's object always stands at the same depth of the
// multi-line text, so what it adds beyond a placeholder in its place (the separators before it
// are the same for both) depends on the Pattern alone.

ProjectTextSize::Share measureInPatternPlace (const Performance* pattern)
{
    const auto& k = keys();
    // This formatter gets no stream and is read only for its counts; multi-line spacing is used
    // because its indentation depends on the depth set up next.
    JsonFormatter counter (JsonFormatter::Spacing::multiLine);
    // Opens the project, sections, one Section and its sequence, so what follows stands where a
    // first Pattern stands in a real project.
    counter.beginObject();
    counter.key (k.sections);
    counter.beginArray();
    counter.beginObject();
    counter.key (k.sequence);
    counter.beginArray();

    // Counts of the opening alone, subtracted below so only the value written in this place
    // remains, in UTF-8 bytes and in characters.
    const auto bytes = counter.getNumBytesWritten();
    const auto characters = counter.getNumCharactersWritten();

    if (pattern != nullptr)
    {
        TextBuilder builder (counter);
        emitPerformance (*pattern, builder);
    }
    else
    {
        counter.writeNull();
    }

    return { counter.getNumBytesWritten() - bytes, counter.getNumCharactersWritten() - characters };
}

ProjectTextSize::Share shareOf (const Performance& pattern)
{
    // Measured once and then reused, since the placeholder's text never changes.
    static const auto placeholder = measureInPatternPlace (nullptr);
    // Example: if the Pattern measures 900 bytes in place and the placeholder 4, the share is 896;
    // the skeleton's null plus this share gives back the full 900.
    const auto written = measureInPatternPlace (&pattern);
    return { written.bytes - placeholder.bytes, written.characters - placeholder.characters };
}

/** The share of an equal Pattern of the known project at the same place or one place away (where
    adding or removing a Pattern or a Section moves the ones after it), or null. */
const ProjectTextSize::Share* findKnownShare (const Performance& pattern, size_t sectionIndex, size_t patternIndex,
                                             const Project* known, const ProjectTextSize* knownSize)
{
    // Both must be given, and knownSize must have been measured from known; without them the
    // caller measures, and validates, every Pattern afresh.
    if (known == nullptr || knownSize == nullptr)
        return nullptr;

    // Tried in order: same place, previous and next Pattern of the same Section, then the same
    // index in the previous and next Section. Inserting a Pattern at index 1 moves the old index 1
    // to 2, where the { 0, -1 } step finds it.
    constexpr std::pair<int, int> places[] { { 0, 0 }, { 0, -1 }, { 0, 1 }, { -1, 0 }, { 1, 0 } };

    for (const auto& [sectionStep, patternStep] : places)
    {
        const auto s = (std::ptrdiff_t) sectionIndex + sectionStep;
        const auto p = (std::ptrdiff_t) patternIndex + patternStep;

        // Places outside either the known project or its size table are skipped, so a size table
        // that covers fewer Sections is never read past its end.
        if (s < 0 || p < 0 || (size_t) s >= known->sections.size() || (size_t) s >= knownSize->patterns.size())
            continue;

        const auto& sequence = known->sections[(size_t) s].sequence;
        const auto& shares = knownSize->patterns[(size_t) s];

        // Whole-Pattern equality is required because any differing field could change the text;
        // the index is likewise checked against both tables.
        if ((size_t) p < sequence.size() && (size_t) p < shares.size() && sequence[(size_t) p] == pattern)
            return &shares[(size_t) p];
    }

    return nullptr;
}

/** Completes a size whose Pattern shares are filled in: the rest of the text, and the total. */
void addSkeleton (const Project& project, ProjectTextSize& size)
{
    // Always multi-line, like measureInPatternPlace, so the total is the multi-line text size
    // whatever spacing a caller writes with.
    JsonFormatter counter (JsonFormatter::Spacing::multiLine);
    SkeletonBuilder builder (counter);
    emitProject (project, builder);

    size.bytes = counter.getNumBytesWritten();
    size.characters = counter.getNumCharactersWritten();

    // Each null in the skeleton plus its Pattern's share equals that Pattern's full text, so
    // skeleton plus all shares is the whole text.
    for (const auto& shares : size.patterns)
    {
        for (const auto& share : shares)
        {
            size.bytes += share.bytes;
            size.characters += share.characters;
        }
    }
}

//==============================================================================
// Paths, built only when a failure is reported: reading and validating a large project must not
// pay for one string per value.

struct JsonPath
{
    // A null parent marks the root, printed as $.
    const JsonPath* parent = nullptr;
    const juce::Identifier* key = nullptr;
    // -1 on key steps; on array steps this is the element's position and key stays null.
    int index = -1;

    // A path refers to its parent, so a parent must outlive it: name the intermediate paths.
    JsonPath operator/ (const juce::Identifier& child) const  { return { this, &child, -1 }; }
    // A chain such as root / k.scale / k.root is fine within one expression, as the unnamed middle
    // path lives until that expression ends.
    JsonPath operator[] (int element) const                   { return { this, nullptr, element }; }

    // Recurses to the root and appends each step, so a note's velocity prints as
    // $.sections[2].sequence[0].notes[5].velocity.
    juce::String toString() const
    {
        if (parent == nullptr)
            return "$";

        auto text = parent->toString();

        if (key != nullptr)
            text << "." << key->toString();
        else
            text << "[" << index << "]";

        return text;
    }
};

juce::Result failAt (const JsonPath& path, const juce::String& message)
{
    // The only place a path becomes text, so reads and checks that succeed never build strings.
    return juce::Result::fail (path.toString() + ": " + message);
}

// Evaluates a juce::Result once and returns it from the calling function when it failed. Uses need
// no trailing semicolon, and the expansion is an if with no else.
#define TESSARY_TRY(expression) \
    if (auto tessaryResult = (expression); tessaryResult.failed()) \
        return tessaryResult;

//==============================================================================
// Reading.

juce::Result requireObject (const juce::var& value, const JsonPath& path, juce::DynamicObject*& object)
{
    // getDynamicObject gives null for any value that is not an object, so the caller's pointer is
    // null exactly when this fails.
    object = value.getDynamicObject();
    return object != nullptr ? juce::Result::ok() : failAt (path, "expected an object");
}

juce::Result requireOnly (juce::DynamicObject& object, const JsonPath& path, const KeyList& allowed)
{
    // Unknown keys are reported first, in the object's property order; missing keys only after
    // that, in the list's order. An object with both faults therefore names the unknown one.
    for (const auto& property : object.getProperties())
    {
        // Identifier equality compares pooled string pointers, so each test is cheap; no list here
        // has more than ten keys.
        const auto known = std::any_of (allowed.begin(), allowed.end(),
                                        [&] (const juce::Identifier* k) { return *k == property.name; });

        if (! known)
            return failAt (path / property.name, "unknown property");
    }

    for (const auto* k : allowed)
        if (*k != keys().repeatCount && ! object.hasProperty (*k))
            return failAt (path / *k, "missing property");

    return juce::Result::ok();
}

bool isNumber (const juce::var& value)
{
    // Booleans and strings holding digits are not numbers here; both fail with expected a number.
    return value.isInt() || value.isInt64() || value.isDouble();
}

juce::Result readString (const juce::DynamicObject& object, const juce::Identifier& key, const JsonPath& path, juce::String& out)
{
    // requireOnly has already reported absent keys, so only a value of the wrong type fails here.
    const auto& value = object.getProperty (key);

    if (! value.isString())
        return failAt (path / key, "expected a string");

    out = value.toString();
    return juce::Result::ok();
}

juce::Result readInt (const juce::DynamicObject& object, const juce::Identifier& key, const JsonPath& path, int& out)
{
    const auto& value = object.getProperty (key);

    if (! isNumber (value))
        return failAt (path / key, "expected a number");

    if (value.isInt())
    {
        out = (int) value;
        return juce::Result::ok();
    }

    // Example: 3000000000 read as int64 is beyond int and fails, while -5 as int64 passes.
    if (value.isInt64())
    {
        const auto wide = (juce::int64) value;

        if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
            return failAt (path / key, "expected an integer");

        out = (int) wide;
        return juce::Result::ok();
    }

    // Doubles pass only when finite, whole and within int: 3.0 gives 3, while 3.5, 3e9 and NaN
    // fail. The bounds are the int limits, exact as doubles.
    const auto d = (double) value;

    if (! std::isfinite (d) || d != std::floor (d) || d < -2147483648.0 || d > 2147483647.0)
        return failAt (path / key, "expected an integer");

    out = (int) d;
    return juce::Result::ok();
}

juce::Result readDouble (const juce::DynamicObject& object, const juce::Identifier& key, const JsonPath& path, double& out)
{
    const auto& value = object.getProperty (key);

    if (! isNumber (value))
        return failAt (path / key, "expected a number");

    // Whichever numeric type arrived is widened to double; int64 values beyond 2^53 round to the
    // nearest double.
    const auto d = value.isDouble() ? (double) value
                 : value.isInt64()  ? (double) (juce::int64) value
                                    : (double) (int) value;

    // Infinity and NaN are refused, so decoded values always reach validation as finite numbers.
    if (! std::isfinite (d))
        return failAt (path / key, "must be finite");

    out = d;
    return juce::Result::ok();
}

const juce::Array<juce::var>* arrayAt (const juce::DynamicObject& object, const juce::Identifier& key)
{
    // Null when the key is absent or its value is no array; callers turn null into expected an
    // array.
    return object.getProperty (key).getArray();
}

juce::Result parseNote (const juce::var& value, const JsonPath& q, NoteEvent& note)
{
    const auto& k = keys();
    juce::DynamicObject* object = nullptr;
    // Keys are checked before any value is read, so an unknown or missing key is reported ahead of
    // a bad value; then the first bad value in list order ends parsing.
    TESSARY_TRY (requireObject (value, q, object))
    TESSARY_TRY (requireOnly (*object, q, keyLists().note))
    TESSARY_TRY (readString (*object, k.id, q, note.id))
    TESSARY_TRY (readDouble (*object, k.startBeat, q, note.startBeat))
    TESSARY_TRY (readDouble (*object, k.durationBeats, q, note.durationBeats))
    TESSARY_TRY (readInt (*object, k.voiceId, q, note.voiceId))
    TESSARY_TRY (readInt (*object, k.velocity, q, note.velocity))
    TESSARY_TRY (readDouble (*object, k.chance, q, note.chance))
    TESSARY_TRY (readDouble (*object, k.importance, q, note.importance))
    TESSARY_TRY (readInt (*object, k.octave, q, note.octave))

    const auto t = q / k.target;
    juce::DynamicObject* target = nullptr;
    // A failure partway leaves the note partly filled; the caller then drops it without storing
    // it.
    TESSARY_TRY (requireObject (object->getProperty (k.target), t, target))
    TESSARY_TRY (requireOnly (*target, t, keyLists().target))

    juce::String basis;
    // The basis is read as a string first and parsed separately, so a string with an unknown value
    // fails as unknown target basis, not as expected a string.
    TESSARY_TRY (readString (*target, k.basis, t, basis))

    if (! parseTargetBasis (basis, note.target.basis))
        return failAt (t / k.basis, "unknown target basis");

    TESSARY_TRY (readInt (*target, k.index, t, note.target.index))
    TESSARY_TRY (readInt (*target, k.fixedMidiNote, t, note.target.fixedMidiNote))
    TESSARY_TRY (readInt (*target, k.chromaticOffset, t, note.target.chromaticOffset))
    return juce::Result::ok();
}

// Same scheme as parseNote for the four keys of a pedal event; out-of-range values pass here and
// are left to validation.
juce::Result parsePedal (const juce::var& value, const JsonPath& r, PedalEvent& event)
{
    const auto& k = keys();
    juce::DynamicObject* object = nullptr;
    TESSARY_TRY (requireObject (value, r, object))
    TESSARY_TRY (requireOnly (*object, r, keyLists().pedal))
    TESSARY_TRY (readString (*object, k.id, r, event.id))
    TESSARY_TRY (readDouble (*object, k.startBeat, r, event.startBeat))
    TESSARY_TRY (readDouble (*object, k.durationBeats, r, event.durationBeats))
    TESSARY_TRY (readInt (*object, k.value, r, event.value))
    return juce::Result::ok();
}

juce::Result parsePerformance (const juce::var& value, const JsonPath& p, Performance& pattern)
{
    const auto& k = keys();
    juce::DynamicObject* object = nullptr;
    // After the key check, an optional repeatCount is read first; when absent the Pattern keeps
    // its constructed value, matching the writer, which omits it at 1.
    TESSARY_TRY (requireObject (value, p, object))
    TESSARY_TRY (requireOnly (*object, p, keyLists().pattern))

    if (object->hasProperty (k.repeatCount))
        TESSARY_TRY (readInt (*object, k.repeatCount, p, pattern.repeatCount))

    TESSARY_TRY (readString (*object, k.name, p, pattern.name))
    TESSARY_TRY (readString (*object, k.category, p, pattern.category))
    TESSARY_TRY (readDouble (*object, k.lengthBeats, p, pattern.lengthBeats))

    juce::String quantization;
    TESSARY_TRY (readString (*object, k.quantization, p, quantization))

    if (! parseQuantization (quantization, pattern.quantization))
        return failAt (p / k.quantization, "unknown quantization");

    // requireOnly has already caught an absent key, so null here means the value is not an array.
    const auto* voices = arrayAt (*object, k.voices);

    if (voices == nullptr)
        return failAt (p / k.voices, "expected an array");

    // Reserving the file's element count keeps push_back from reallocating. Counts are not limited
    // here; validation enforces 1 to 8 voices and 2048 events.
    pattern.voices.reserve ((size_t) voices->size());
    // Named so the element paths built in the loop can refer to it.
    const auto voicesPath = p / k.voices;

    for (int i = 0; i < voices->size(); ++i)
    {
        const auto path = voicesPath[i];
        juce::DynamicObject* voiceObject = nullptr;
        TESSARY_TRY (requireObject (voices->getReference (i), path, voiceObject))
        TESSARY_TRY (requireOnly (*voiceObject, path, keyLists().voice))

        Voice voice;
        // Voices are parsed inline; ids and names are only type-checked, with range and uniqueness
        // left to validation.
        TESSARY_TRY (readInt (*voiceObject, k.id, path, voice.id))
        TESSARY_TRY (readString (*voiceObject, k.name, path, voice.name))
        pattern.voices.push_back (std::move (voice));
    }

    const auto* notes = arrayAt (*object, k.notes);

    if (notes == nullptr)
        return failAt (p / k.notes, "expected an array");

    pattern.notes.reserve ((size_t) notes->size());
    const auto notesPath = p / k.notes;

    for (int i = 0; i < notes->size(); ++i)
    {
        NoteEvent note;
        // Each note is parsed into a local that is moved in only on success, and a failure returns
        // at once with the note's full path.
        TESSARY_TRY (parseNote (notes->getReference (i), notesPath[i], note))
        pattern.notes.push_back (std::move (note));
    }

    const auto* pedal = arrayAt (*object, k.pedal);

    if (pedal == nullptr)
        return failAt (p / k.pedal, "expected an array");

    pattern.pedal.reserve ((size_t) pedal->size());
    const auto pedalPath = p / k.pedal;

    for (int i = 0; i < pedal->size(); ++i)
    {
        PedalEvent event;
        TESSARY_TRY (parsePedal (pedal->getReference (i), pedalPath[i], event))
        pattern.pedal.push_back (std::move (event));
    }

    const auto m = p / k.modifiers;
    juce::DynamicObject* modifiers = nullptr;
    TESSARY_TRY (requireObject (object->getProperty (k.modifiers), m, modifiers))
    TESSARY_TRY (requireOnly (*modifiers, m, keyLists().modifiers))
    TESSARY_TRY (readDouble (*modifiers, k.swing, m, pattern.swing))
    TESSARY_TRY (readDouble (*modifiers, k.density, m, pattern.density))
    TESSARY_TRY (readInt (*modifiers, k.registerOffset, m, pattern.registerOffset))
    TESSARY_TRY (readDouble (*modifiers, k.spread, m, pattern.spread))
    TESSARY_TRY (readDouble (*modifiers, k.humanize, m, pattern.humanize))

    int seed = 0;
    // Read as a signed int, so 0 to 2147483647 are the only seeds a file can hold; negatives are
    // refused below.
    TESSARY_TRY (readInt (*modifiers, k.variationSeed, m, seed))

    if (seed < 0)
        return failAt (m / k.variationSeed, "must be zero or positive");

    // With the sign checked the cast keeps the value, e.g. 42 stays 42, and the writer's int64
    // cast gives it back unchanged.
    pattern.variationSeed = (std::uint32_t) seed;
    return juce::Result::ok();
}

// Parses one Section: key check, optional repeatCount, name, then each Pattern of its sequence,
// each failure carrying the Pattern's index in its path.
juce::Result parseSection (const juce::var& value, const JsonPath& s, Section& section)
{
    const auto& k = keys();
    juce::DynamicObject* object = nullptr;
    TESSARY_TRY (requireObject (value, s, object))
    TESSARY_TRY (requireOnly (*object, s, keyLists().section))

    if (object->hasProperty (k.repeatCount))
        TESSARY_TRY (readInt (*object, k.repeatCount, s, section.repeatCount))

    TESSARY_TRY (readString (*object, k.name, s, section.name))

    const auto* sequence = arrayAt (*object, k.sequence);

    if (sequence == nullptr)
        return failAt (s / k.sequence, "expected an array");

    // No count limit here; validate requires 1 to 16 Patterns per Section.
    section.sequence.reserve ((size_t) sequence->size());
    const auto sequencePath = s / k.sequence;

    for (int i = 0; i < sequence->size(); ++i)
    {
        Performance pattern;
        TESSARY_TRY (parsePerformance (sequence->getReference (i), sequencePath[i], pattern))
        section.sequence.push_back (std::move (pattern));
    }

    return juce::Result::ok();
}

juce::Result decodeProject (const juce::var& value, Project& project)
{
    const auto& k = keys();
    // The root path: top-level faults print as $.version and the like.
    const JsonPath root;
    juce::DynamicObject* object = nullptr;
    TESSARY_TRY (requireObject (value, root, object))

    int version = 0;
    // Read before the key check because it selects the key list; a file with no version fails as
    // expected a number at $.version.
    TESSARY_TRY (readInt (*object, k.version, root, version))

    if (version < 1 || version > 7)
        return failAt (root / k.version, "must be 1, 2, 3, 4, 5, 6, or 7");

    // The range check above keeps the index within 1 to 7, the filled entries of topLevel.
    TESSARY_TRY (requireOnly (*object, root, keyLists().topLevel[version]))

    if (version >= 2)
    {
        juce::String text;
        TESSARY_TRY (readString (*object, k.pitchSource, root, text))

        if (! parsePitchSourceMode (text, project.pitchSource))
            return failAt (root / k.pitchSource, "unknown pitch source");
    }
    else
    {
        // Version 1 files carry no pitch source and load as chordInput.
        project.pitchSource = PitchSourceMode::chordInput;
    }

    // Version 4's note playback mode must be one of two texts but is not kept in the Project.
    if (version == 4)
    {
        juce::String text;
        TESSARY_TRY (readString (*object, k.notePlaybackMode, root, text))

        if (text != "polyphonic" && text != "arpeggiator")
            return failAt (root / k.notePlaybackMode, "unknown note playback mode");
    }

    if (version >= 3)
    {
        juce::String text;
        TESSARY_TRY (readString (*object, k.sectionPlaybackMode, root, text))

        if (! parseSectionPlaybackMode (text, project.sectionPlaybackMode))
            return failAt (root / k.sectionPlaybackMode, "unknown section playback mode");
    }
    else
    {
        // Files before version 3 load with the active Section looping.
        project.sectionPlaybackMode = SectionPlaybackMode::loopSection;
    }

    // Every file loads as version 7 whatever its own version, which is also the only version
    // validate accepts.
    project.version = 7;

    const auto identityPath = root / k.identity;
    juce::DynamicObject* identity = nullptr;
    TESSARY_TRY (requireObject (object->getProperty (k.identity), identityPath, identity))
    TESSARY_TRY (requireOnly (*identity, identityPath, keyLists().identity[version]))

    if (version <= 5)
    {
        juce::String dropped;
        // Old identity fields must still be strings, but both values are discarded.
        TESSARY_TRY (readString (*identity, k.role, identityPath, dropped))
        TESSARY_TRY (readString (*identity, k.instrument, identityPath, dropped))
    }

    TESSARY_TRY (readString (*identity, k.name, identityPath, project.identityName))
    TESSARY_TRY (readInt (*object, k.midiChannel, root, project.midiChannel))

    const auto scalePath = root / k.scale;
    juce::DynamicObject* scale = nullptr;
    TESSARY_TRY (requireObject (object->getProperty (k.scale), scalePath, scale))
    TESSARY_TRY (requireOnly (*scale, scalePath, keyLists().scale))
    TESSARY_TRY (readInt (*scale, k.root, scalePath, project.scale.root))
    TESSARY_TRY (readString (*scale, k.name, scalePath, project.scale.name))

    TESSARY_TRY (readString (*object, k.previewChord, root, project.previewChord))
    TESSARY_TRY (readInt (*object, k.activeSectionIndex, root, project.activeSectionIndex))

    const auto* sections = arrayAt (*object, k.sections);

    if (sections == nullptr)
        return failAt (root / k.sections, "expected an array");

    // Sections are appended in file order; the first failing Section ends decoding with its path,
    // leaving earlier ones in the Project.
    project.sections.reserve ((size_t) sections->size());
    const auto sectionsPath = root / k.sections;

    for (int i = 0; i < sections->size(); ++i)
    {
        Section section;
        TESSARY_TRY (parseSection (sections->getReference (i), sectionsPath[i], section))
        project.sections.push_back (std::move (section));
    }

    return juce::Result::ok();
}

//==============================================================================
// Validation.

constexpr const char* nameRuleMessage = "must be trimmed, non-empty, and at most 256 bytes";

// The text must equal its own trim, so ' Main' with a leading space fails while 'Main' passes. The
// 256 limit counts UTF-8 bytes, so 100 characters of three bytes each (300 bytes) fail.
bool followsNameRule (const juce::String& text)
{
    const auto trimmed = text.trim();
    return trimmed.isNotEmpty() && trimmed == text && text.getNumBytesAsUTF8() <= 256;
}

// Range checks are written so that NaN fails them.
template <typename T>
bool within (T value, T low, T high) { return value >= low && value <= high; }

/** Marks every note and pedal event whose id equals that of an earlier event of the Pattern
    (notes first, then pedal events, as validation visits them). Sorting keeps this at n log n for
    the 2048 events a Pattern may hold. */
class EventIdIndex
{
public:
    void build (const Performance& pattern)
    {
        // One index serves every Pattern that validate checks: clearing keeps the capacity, and
        // repeated is refilled for this Pattern's event count.
        entries.clear();
        const auto total = pattern.notes.size() + pattern.pedal.size();
        // Positions run over notes first and then pedal events: with 3 notes, pedal event 0 is
        // position 3.
        repeated.assign (total, false);

        auto allAscii = true;

        const auto add = [this, &allAscii] (const juce::String& id, size_t position)
        {
            // The view points into the String's own storage, so entries are valid only while the
            // Pattern stays unchanged, which holds during a validation pass.
            const std::string_view bytes (id.toRawUTF8(), id.getNumBytesAsUTF8());
            allAscii = allAscii && std::all_of (bytes.begin(), bytes.end(), [] (char c) { return (unsigned char) c < 0x80; });
            entries.push_back ({ &id, bytes, position });
        };

        for (size_t i = 0; i < pattern.notes.size(); ++i)
            add (pattern.notes[i].id, i);

        for (size_t i = 0; i < pattern.pedal.size(); ++i)
            add (pattern.pedal[i].id, pattern.notes.size() + i);

        // ASCII ids compare as their bytes do. Anything else goes by the framework's comparison of
        // characters, under which differently encoded bytes can still name the same id.
        if (allAscii)
        {
            // Ties broken by position put the earliest occurrence of each id first in its run, so
            // only later repeats are marked.
            std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b)
            {
                return a.bytes != b.bytes ? a.bytes < b.bytes : a.position < b.position;
            });

            // Example: notes a and b and a pedal event a give positions 0, 1, 2; sorted as a@0,
            // a@2, b@1, only position 2 is marked, so validation reports the pedal event.
            for (size_t i = 1; i < entries.size(); ++i)
                if (entries[i].bytes == entries[i - 1].bytes)
                    repeated[entries[i].position] = true;

            return;
        }

        std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b)
        {
            // juce::String::compare orders by characters; the same position tie-break keeps the
            // earliest occurrence unmarked.
            const auto order = a.id->compare (*b.id);
            return order != 0 ? order < 0 : a.position < b.position;
        });

        for (size_t i = 1; i < entries.size(); ++i)
            if (*entries[i].id == *entries[i - 1].id)
                repeated[entries[i].position] = true;
    }

    // Meaningful only after build for the same Pattern, with positions numbered as build numbers
    // them.
    bool repeatsAnEarlierId (size_t position) const { return repeated[position]; }

private:
    struct Entry
    {
        const juce::String* id;
        std::string_view bytes;
        size_t position;
    };

    std::vector<Entry> entries;
    std::vector<bool> repeated;
};

juce::Result validatePerformance (const Performance& pattern, const JsonPath& p, EventIdIndex& ids)
{
    const auto& k = keys();

    // Checks stop at the first fault, so their order decides which path and message a caller sees.
    if (! within (pattern.repeatCount, 1, 8))
        return failAt (p / k.repeatCount, "must be between 1 and 8");

    if (! followsNameRule (pattern.name))
        return failAt (p / k.name, nameRuleMessage);

    if (! followsNameRule (pattern.category))
        return failAt (p / k.category, nameRuleMessage);

    // Written as a negated conjunction so NaN fails too.
    if (! (pattern.lengthBeats > 0.0 && pattern.lengthBeats <= 256.0))
        return failAt (p / k.lengthBeats, "must be in (0, 256]");

    if (pattern.voices.empty() || pattern.voices.size() > 8)
        return failAt (p / k.voices, "must contain 1 to 8 voices");

    // Checked before ids.build, so the index never sorts more than 2048 entries.
    if (pattern.notes.size() + pattern.pedal.size() > 2048)
        return failAt (p, "contains more than 2048 events");

    const auto voicesPath = p / k.voices;

    for (size_t i = 0; i < pattern.voices.size(); ++i)
    {
        const auto& voice = pattern.voices[i];
        const auto path = voicesPath[(int) i];

        if (! within (voice.id, 0, 7))
            return failAt (path / k.id, "must be between 0 and 7");

        if (! voice.name.containsNonWhitespaceChars())
            return failAt (path / k.name, "must not be empty");

        // Pairwise over at most 8 voices; a duplicate is reported on the voices array, not on the
        // element.
        for (size_t j = 0; j < i; ++j)
            if (pattern.voices[j].id == voice.id)
                return failAt (voicesPath, "voice ids must be unique");
    }

    // Looks a note's voiceId up among the declared voice ids: voiceId 5 fails unless some voice
    // has id 5.
    const auto hasVoice = [&pattern] (int id)
    {
        return std::any_of (pattern.voices.begin(), pattern.voices.end(), [id] (const Voice& v) { return v.id == id; });
    };

    // A start must lie in [0, lengthBeats): with lengthBeats 4, 3.99 passes and 4.0 fails.
    // Durations may reach past the Pattern's end.
    const auto isInside = [&pattern] (double start) { return start >= 0.0 && start < pattern.lengthBeats; };
    const auto isDuration = [] (double duration) { return duration > 0.0 && duration <= 256.0; };

    // Built once per Pattern, before either loop consults it.
    ids.build (pattern);
    const auto notesPath = p / k.notes;

    for (size_t i = 0; i < pattern.notes.size(); ++i)
    {
        const auto& note = pattern.notes[i];
        const auto q = notesPath[(int) i];

        // Ids need only one non-whitespace character; unlike names, they may keep surrounding
        // spaces, and ' a' differs from 'a'.
        if (! note.id.containsNonWhitespaceChars() || ids.repeatsAnEarlierId (i))
            return failAt (q / k.id, "must be non-empty and unique");

        if (! isInside (note.startBeat))
            return failAt (q / k.startBeat, "must be inside the performance");

        if (! isDuration (note.durationBeats))
            return failAt (q / k.durationBeats, "must be in (0, 256]");

        if (! hasVoice (note.voiceId))
            return failAt (q / k.voiceId, "does not reference a voice");

        if (! within (note.velocity, 1, 127))
            return failAt (q / k.velocity, "must be between 1 and 127");

        if (! within (note.chance, 0.0, 1.0))
            return failAt (q / k.chance, "must be between 0 and 1");

        if (! within (note.importance, 0.0, 1.0))
            return failAt (q / k.importance, "must be between 0 and 1");

        if (! within (note.octave, -4, 4))
            return failAt (q / k.octave, "must be between -4 and 4");

        const auto t = q / k.target;

        // Every target field is range-checked whatever the basis, so a chord-based note still
        // needs a fixedMidiNote within 0 to 127.
        if (! within (note.target.index, -32, 32))
            return failAt (t / k.index, "must be between -32 and 32");

        if (! within (note.target.fixedMidiNote, 0, 127))
            return failAt (t / k.fixedMidiNote, "must be between 0 and 127");

        if (! within (note.target.chromaticOffset, -2, 2))
            return failAt (t / k.chromaticOffset, "must be between -2 and 2");
    }

    const auto pedalPath = p / k.pedal;

    for (size_t i = 0; i < pattern.pedal.size(); ++i)
    {
        const auto& event = pattern.pedal[i];
        const auto r = pedalPath[(int) i];

        // Pedal events look up their ids after all note positions, matching the numbering build
        // used.
        if (! event.id.containsNonWhitespaceChars() || ids.repeatsAnEarlierId (pattern.notes.size() + i))
            return failAt (r / k.id, "must be non-empty and unique");

        if (! isInside (event.startBeat))
            return failAt (r / k.startBeat, "must be inside the performance");

        if (! isDuration (event.durationBeats))
            return failAt (r / k.durationBeats, "must be in (0, 256]");

        if (! within (event.value, 0, 127))
            return failAt (r / k.value, "must be between 0 and 127");
    }

    const auto m = p / k.modifiers;

    // Modifier checks run only after every note and pedal event has passed.
    if (! within (pattern.swing, 0.0, 1.0))
        return failAt (m / k.swing, "must be between 0 and 1");

    if (! within (pattern.density, 0.0, 1.0))
        return failAt (m / k.density, "must be between 0 and 1");

    if (! within (pattern.registerOffset, -3, 3))
        return failAt (m / k.registerOffset, "must be between -3 and 3");

    if (! within (pattern.spread, 0.0, 1.0))
        return failAt (m / k.spread, "must be between 0 and 1");

    if (! within (pattern.humanize, 0.0, 1.0))
        return failAt (m / k.humanize, "must be between 0 and 1");

    // The reader accepts no seed above this, so a project that passed here with a larger seed would
    // be written to host state and files that can never be read back.
    if (pattern.variationSeed > 2147483647u)
        return failAt (m / k.variationSeed, "must be between 0 and 2147483647");

    return juce::Result::ok();
}

} // namespace

//==============================================================================
juce::var ProjectCodec::toVar (const Project& project)
{
    // One walk yields the whole tree, and getResult returns its root object.
    VarBuilder builder;
    emitProject (project, builder);
    return builder.getResult();
}

// Writes into the caller's formatter, so the caller chooses stream and spacing.
void ProjectCodec::writeJson (JsonFormatter& formatter, const Project& project)
{
    TextBuilder builder (formatter);
    emitProject (project, builder);
}

juce::String ProjectCodec::toJson (const Project& project, bool multiLine)
{
    // 65536 is only the stream's initial capacity; it grows for larger projects.
    juce::MemoryOutputStream text (65536);
    writeProject (text, project, multiLine ? JsonFormatter::Spacing::multiLine : JsonFormatter::Spacing::singleLine);
    return text.toUTF8();
}

// Runs every check with nothing reused and discards the measured size.
juce::Result ProjectCodec::validate (const Project& project)
{
    ProjectTextSize size;
    return validate (project, nullptr, nullptr, size);
}

// Sizes the multi-line text without validating, reusing shares from known wherever an equal
// Pattern sits at or near the same place.
ProjectTextSize ProjectCodec::measureText (const Project& project, const Project* known, const ProjectTextSize* knownSize)
{
    ProjectTextSize size;
    size.patterns.resize (project.sections.size());

    for (size_t i = 0; i < project.sections.size(); ++i)
    {
        const auto& sequence = project.sections[i].sequence;
        auto& shares = size.patterns[i];
        shares.reserve (sequence.size());

        for (size_t j = 0; j < sequence.size(); ++j)
        {
            const auto* knownShare = findKnownShare (sequence[j], i, j, known, knownSize);
            shares.push_back (knownShare != nullptr ? *knownShare : shareOf (sequence[j]));
        }
    }

    addSkeleton (project, size);
    return size;
}

juce::Result ProjectCodec::validate (const Project& project, const Project* known, const ProjectTextSize* knownSize,
                                     ProjectTextSize& size)
{
    const auto& k = keys();
    const JsonPath root;

    // Decoding always sets 7, so only an in-memory project carrying another version fails here.
    if (project.version != 7)
        return failAt (root / k.version, "must be 7");

    if (! followsNameRule (project.identityName))
        return failAt (root / k.identity / k.name, nameRuleMessage);

    if (! within (project.midiChannel, 1, 16))
        return failAt (root / k.midiChannel, "must be between 1 and 16");

    // Catches values outside the enumerators, such as ones cast from integers.
    if (project.pitchSource != PitchSourceMode::chordInput && project.pitchSource != PitchSourceMode::scale)
        return failAt (root / k.pitchSource, "unknown pitch source");

    if (project.sectionPlaybackMode != SectionPlaybackMode::loopSection
        && project.sectionPlaybackMode != SectionPlaybackMode::advanceSections)
        return failAt (root / k.sectionPlaybackMode, "unknown section playback mode");

    if (! within (project.scale.root, 0, 11))
        return failAt (root / k.scale / k.root, "must be between 0 and 11");

    // An empty interval list from the harmony module marks the scale name as unsupported.
    if (Harmony::scaleIntervals (project.scale.name).empty())
        return failAt (root / k.scale / k.name, "unsupported scale");

    Harmony::ChordSymbol chord;

    // The chord parser's own message is passed on under the previewChord path.
    if (const auto parsed = Harmony::parseChordSymbol (project.previewChord, chord); parsed.failed())
        return failAt (root / k.previewChord, parsed.getErrorMessage());

    // A chord that parses as a rest still fails here.
    if (chord.rest)
        return failAt (root / k.previewChord, "must describe a playable chord");

    if (project.sections.empty() || project.sections.size() > 64)
        return failAt (root / k.sections, "must contain 1 to 64 sections");

    // Stricter than getActiveSectionIndex, which clamps: with three Sections an index of 3 fails
    // here.
    if (project.activeSectionIndex < 0 || (size_t) project.activeSectionIndex >= project.sections.size())
        return failAt (root / k.activeSectionIndex, "must reference an existing section");

    // One index reused across all Patterns, so its vectors keep their capacity between them.
    EventIdIndex ids;
    const auto sectionsPath = root / k.sections;
    // Filled locally and moved into size only on success, so a failing call leaves the caller's
    // size as it was.
    ProjectTextSize measured;
    measured.patterns.resize (project.sections.size());

    for (size_t i = 0; i < project.sections.size(); ++i)
    {
        const auto& section = project.sections[i];
        const auto s = sectionsPath[(int) i];

        if (! within (section.repeatCount, 1, 8))
            return failAt (s / k.repeatCount, "must be between 1 and 8");

        if (! followsNameRule (section.name))
            return failAt (s / k.name, nameRuleMessage);

        if (section.sequence.empty() || section.sequence.size() > 16)
            return failAt (s / k.sequence, "must contain 1 to 16 patterns");

        const auto sequencePath = s / k.sequence;
        auto& shares = measured.patterns[i];
        shares.reserve (section.sequence.size());

        for (size_t j = 0; j < section.sequence.size(); ++j)
        {
            const auto& pattern = section.sequence[j];

            // A Pattern equal to one of a project that passed has passed these checks too.
            if (const auto* knownShare = findKnownShare (pattern, i, j, known, knownSize))
            {
                // Reusing the share also skips validating this Pattern, which holds only if known
                // passed validate and knownSize was measured from it.
                shares.push_back (*knownShare);
                continue;
            }

            // The first failing Pattern ends validation with its path; Patterns that pass are
            // measured.
            TESSARY_TRY (validatePerformance (pattern, sequencePath[(int) j], ids))
            shares.push_back (shareOf (pattern));
        }
    }

    // Counted on the very bytes toJson gives, without keeping them.
    addSkeleton (project, measured);

    // The limit applies to the multi-line size and is checked only after every Pattern passed.
    if (measured.bytes > maxJsonBytes)
        return juce::Result::fail ("Project JSON exceeds the 4 MB limit");

    size = std::move (measured);
    return juce::Result::ok();
}

juce::Result ProjectCodec::fromVar (const juce::var& object, Project& target)
{
    // Decoding fills a scratch Project, so target stays as it was if decoding or validation fails.
    Project scratch;
    TESSARY_TRY (decodeProject (object, scratch))
    TESSARY_TRY (validate (scratch))
    target = std::move (scratch);
    return juce::Result::ok();
}

#undef TESSARY_TRY

} // namespace Tessary
