/*
 * Tests the project writer in ProjectCodec and the JsonFormatter beneath it. The project tests pin
 * the exact multi-line layout, key order, left-out repeat counts, number types and string
 * escaping. They also check that toJson's text equals the toVar tree formatted by JsonFormatter
 * and, where the framework's writer is exact, by juce::JSON. The JsonFormatter tests compare
 * numbers, strings and layouts with ReferenceJsonText and with the framework, using fixed edge
 * cases and seeded random input, so a change in any shortcut of the formatter shows up as a byte
 * difference. Every random generator has a fixed seed, so a failure repeats on every run.
 */
#include "ProjectCodecFixtures.h"

#include "support/ReferenceJsonText.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace Tessary;
using namespace TessaryTest;

namespace
{

// Joins with CRLF, the line ending the multi-line layout uses, so the expected text below can be
// written one line per string.
juce::String joinLines (std::initializer_list<const char*> lines)
{
    juce::StringArray array;

    for (const auto* line : lines)
        array.add (line);

    return array.joinIntoString ("\r\n");
}

// Lists property names in their stored order, which is the order the writer added them. The
// argument must hold a DynamicObject, because the pointer is used without a check.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray names;

    for (const auto& property : object.getDynamicObject()->getProperties())
        names.add (property.name.toString());

    return names;
}

Project projectWithOneNote()
{
    auto project = makeSmallProject();
    // Shrinking to one note keeps notes[0] and keeps the byte-for-byte expectation short.
    project.sections[0].sequence[0].notes.resize (1);
    return project;
}

} // namespace

TEST (ProjectCodecWriter, writesTheMultiLineLayoutByteForByte)
{
    // Two-space indentation, a space after each colon, whole doubles written with a trailing .0,
    // an empty array written inline as [], and no repeatCount keys, because both counts in this
    // project are one.
    const auto expected = joinLines ({
        "{",
        "  \"version\": 7,",
        "  \"identity\": {",
        "    \"name\": \"Main\"",
        "  },",
        "  \"midiChannel\": 1,",
        "  \"pitchSource\": \"scale\",",
        "  \"scale\": {",
        "    \"root\": 0,",
        "    \"name\": \"Major\"",
        "  },",
        "  \"previewChord\": \"Cmaj7\",",
        "  \"sectionPlaybackMode\": \"loopSection\",",
        "  \"activeSectionIndex\": 0,",
        "  \"sections\": [",
        "    {",
        "      \"name\": \"Section 1\",",
        "      \"sequence\": [",
        "        {",
        "          \"name\": \"Lantern Ostinato\",",
        "          \"category\": \"Ostinato\",",
        "          \"lengthBeats\": 4.0,",
        "          \"quantization\": \"1/16\",",
        "          \"voices\": [",
        "            {",
        "              \"id\": 0,",
        "              \"name\": \"Lead\"",
        "            }",
        "          ],",
        "          \"notes\": [",
        "            {",
        "              \"id\": \"n1\",",
        "              \"startBeat\": 0.0,",
        "              \"durationBeats\": 0.5,",
        "              \"voiceId\": 0,",
        "              \"velocity\": 96,",
        "              \"chance\": 1.0,",
        "              \"importance\": 0.5,",
        "              \"octave\": 0,",
        "              \"target\": {",
        "                \"basis\": \"chord\",",
        "                \"index\": 0,",
        "                \"fixedMidiNote\": 60,",
        "                \"chromaticOffset\": 0",
        "              }",
        "            }",
        "          ],",
        "          \"pedal\": [],",
        "          \"modifiers\": {",
        "            \"swing\": 0.0,",
        "            \"density\": 1.0,",
        "            \"registerOffset\": 0,",
        "            \"spread\": 0.0,",
        "            \"humanize\": 0.0,",
        "            \"variationSeed\": 1",
        "          }",
        "        }",
        "      ]",
        "    }",
        "  ]",
        "}",
    });

    // Compares the whole string, so any change of spacing, key order, number form or line ending
    // fails here.
    EXPECT_EQ (ProjectCodec::toJson (projectWithOneNote()), expected);
}

TEST (ProjectCodecWriter, matchesTheFrameworkWriterWhereThatIsExact)
{
    // For ASCII text and numbers it writes exactly, the framework's own writer gives the same bytes
    // in both layouts; that pins indentation, separators and the number form to the framework's.
    auto project = makeFullProject();
    // Replaces text and numbers with ones the framework writes exactly: plain ASCII names and
    // values such as 3.5, 0.125 and 1.0e-7 whose short forms read back unchanged.
    project.identityName = "Plain name";
    project.sections[0].sequence[0].notes[0].id = "plain";

    for (auto& section : project.sections)
    {
        for (auto& pattern : section.sequence)
        {
            pattern.category = "Plain";
            pattern.lengthBeats = 3.5;
            pattern.density = 0.75;
            pattern.humanize = 1.0e-7;

            for (auto& note : pattern.notes)
                note.importance = 0.25, note.durationBeats = 1.5, note.startBeat = 0.125;

            // Durations far beyond what validation accepts; the writer formats them all the same.
            for (auto& pedal : pattern.pedal)
                pedal.durationBeats = 1234567.0;
        }
    }

    const auto tree = ProjectCodec::toVar (project);
    // toJson's default is the multi-line layout, which the framework writes when allOnOneLine is
    // false; passing false to toJson gives the single-line layout.
    EXPECT_EQ (ProjectCodec::toJson (project), juce::JSON::toString (tree, false));
    EXPECT_EQ (ProjectCodec::toJson (project, false), juce::JSON::toString (tree, true));
}

TEST (ProjectCodecWriter, streamedTextEqualsTheWrittenObject)
{
    // Includes a default Project, which fails validation, to show that writing does not depend on
    // a valid project.
    for (const auto& project : { makeSmallProject(), makeFullProject(), Project() })
    {
        const auto tree = ProjectCodec::toVar (project);
        // toJson's streamed text must match the tree formatted by JsonFormatter, in both spacings.
        EXPECT_EQ (ProjectCodec::toJson (project), JsonFormatter::toString (tree, JsonFormatter::Spacing::multiLine));
        EXPECT_EQ (ProjectCodec::toJson (project, false), JsonFormatter::toString (tree, JsonFormatter::Spacing::singleLine));
    }
}

TEST (ProjectCodecWriter, keysFollowTheModelOrderAndRepeatCountsOfOneAreLeftOut)
{
    auto project = makeSmallProject();
    auto tree = ProjectCodec::toVar (project);

    // Keys come out in a fixed order, the one listed here, not sorted by name.
    EXPECT_EQ (keysOf (tree).joinIntoString (","),
               "version,identity,midiChannel,pitchSource,scale,previewChord,sectionPlaybackMode,activeSectionIndex,sections");
    EXPECT_EQ (keysOf (tree["sections"][0]).joinIntoString (","), "name,sequence");
    EXPECT_EQ (keysOf (tree["sections"][0]["sequence"][0]).joinIntoString (","),
               "name,category,lengthBeats,quantization,voices,notes,pedal,modifiers");

    // Counts above one make repeatCount appear, after name in a section and after lengthBeats in a
    // pattern. The added pedal event gives pedal[0] a key list to check.
    project.sections[0].repeatCount = 2;
    project.sections[0].sequence[0].repeatCount = 2;
    project.sections[0].sequence[0].pedal.push_back ({ "p", 0.0, 1.0, 127 });
    tree = ProjectCodec::toVar (project);

    EXPECT_EQ (keysOf (tree["sections"][0]).joinIntoString (","), "name,repeatCount,sequence");
    const auto pattern = tree["sections"][0]["sequence"][0];
    EXPECT_EQ (keysOf (pattern).joinIntoString (","),
               "name,category,lengthBeats,repeatCount,quantization,voices,notes,pedal,modifiers");
    EXPECT_EQ (keysOf (pattern["notes"][0]).joinIntoString (","),
               "id,startBeat,durationBeats,voiceId,velocity,chance,importance,octave,target");
    EXPECT_EQ (keysOf (pattern["notes"][0]["target"]).joinIntoString (","), "basis,index,fixedMidiNote,chromaticOffset");
    EXPECT_EQ (keysOf (pattern["pedal"][0]).joinIntoString (","), "id,startBeat,durationBeats,value");
    EXPECT_EQ (keysOf (pattern["modifiers"]).joinIntoString (","),
               "swing,density,registerOffset,spread,humanize,variationSeed");
    EXPECT_EQ (keysOf (pattern["voices"][0]).joinIntoString (","), "id,name");
}

TEST (ProjectCodecWriter, numbersKeepTheirModelTypes)
{
    auto project = makeSmallProject();
    project.sections[0].sequence[0].variationSeed = 4000000000u;   // does not validate, but is written as it is
    const auto tree = ProjectCodec::toVar (project);
    const auto pattern = tree["sections"][0]["sequence"][0];

    // Integers stay int and doubles stay double even when whole. The seed is stored as int64, so
    // values beyond the int range keep their value.
    EXPECT_TRUE (tree["midiChannel"].isInt());
    EXPECT_TRUE (pattern["lengthBeats"].isDouble());
    EXPECT_TRUE (pattern["notes"][0]["chance"].isDouble());
    EXPECT_TRUE (pattern["modifiers"]["variationSeed"].isInt64());
    EXPECT_EQ ((juce::int64) pattern["modifiers"]["variationSeed"], 4000000000LL);

    // After a trip through text, whole doubles such as lengthBeats 4.0 and density 1.0 still parse
    // as doubles because they are written with a decimal point.
    const auto reread = parseJson (ProjectCodec::toJson (project));
    const auto rereadPattern = reread["sections"][0]["sequence"][0];
    EXPECT_TRUE (reread["midiChannel"].isInt());
    EXPECT_TRUE (rereadPattern["lengthBeats"].isDouble());
    EXPECT_TRUE (rereadPattern["modifiers"]["density"].isDouble());
    EXPECT_EQ ((juce::int64) rereadPattern["modifiers"]["variationSeed"], 4000000000LL);
}

TEST (ProjectCodecWriter, invalidEnumerationsAreWrittenAsEmptyText)
{
    auto project = makeSmallProject();
    project.pitchSource = static_cast<PitchSourceMode> (5);
    project.sectionPlaybackMode = static_cast<SectionPlaybackMode> (-1);
    project.sections[0].sequence[0].quantization = static_cast<Quantization> (9);
    project.sections[0].sequence[0].notes[0].target.basis = static_cast<TargetBasis> (4);
    // Enumerator values out of range turn into empty strings in the tree instead of stopping the
    // write.
    const auto tree = ProjectCodec::toVar (project);

    EXPECT_EQ (tree["pitchSource"].toString(), "");
    EXPECT_EQ (tree["sectionPlaybackMode"].toString(), "");
    EXPECT_EQ (tree["sections"][0]["sequence"][0]["quantization"].toString(), "");
    EXPECT_EQ (tree["sections"][0]["sequence"][0]["notes"][0]["target"]["basis"].toString(), "");
}

TEST (ProjectCodecWriter, equalProjectsGiveEqualTextAndAnyChangeShows)
{
    const auto project = makeFullProject();
    const auto copy = project;
    EXPECT_EQ (ProjectCodec::toJson (project), ProjectCodec::toJson (copy));
    // Writing is deterministic: a copy and a second write of the same project give identical text.
    EXPECT_EQ (ProjectCodec::toJson (project), ProjectCodec::toJson (project));

    auto changed = project;
    changed.activeSectionIndex = 1;
    // The active index is written, so changing it changes the text.
    EXPECT_NE (ProjectCodec::toJson (changed), ProjectCodec::toJson (project));

    changed = project;
    // A change of a single step in one double still shows, because numbers are written in a form
    // that reads back exactly.
    changed.sections[0].sequence[0].notes[2].startBeat = std::nextafter (changed.sections[0].sequence[0].notes[2].startBeat, 1.0);
    EXPECT_NE (ProjectCodec::toJson (changed), ProjectCodec::toJson (project));
}

TEST (ProjectCodecWriter, textOutsideAsciiIsUtf8AndControlCharactersAreEscaped)
{
    auto project = makeSmallProject();
    // A name with multi-byte UTF-8 characters, which must appear in the output as the same raw
    // bytes.
    project.identityName = juce::String::fromUTF8 ("Caf\xc3\xa9 \xf0\x9f\x8e\xb9");
    project.sections[0].name = juce::String::fromUTF8 ("a\"b\\c/d\te\nf\rg\bh\fi\x07j\x01k\x1f" "l\x7f");
    const auto text = ProjectCodec::toJson (project);
    // Converted to std::string so find searches the raw UTF-8 bytes.
    const auto bytes = std::string (text.toRawUTF8());

    EXPECT_NE (bytes.find ("\"name\": \"Caf\xc3\xa9 \xf0\x9f\x8e\xb9\""), std::string::npos);
    EXPECT_EQ (bytes.find ("\\u00e9"), std::string::npos);
    EXPECT_NE (bytes.find ("\"name\": \"a\\\"b\\\\c/d\\te\\nf\\rg\\bh\\fi\\u0007j\\u0001k\\u001fl\x7f\""), std::string::npos);

    // Every byte count is that of the UTF-8 text, and the text reads back to the same names.
    EXPECT_EQ ((size_t) text.getNumBytesAsUTF8(), bytes.size());
    // Reading the text back must give the original names, so escaping loses nothing.
    const auto reread = parseJson (text);
    EXPECT_EQ (reread["identity"]["name"].toString(), project.identityName);
    EXPECT_EQ (reread["sections"][0]["name"].toString(), project.sections[0].name);
}

TEST (JsonFormatterNumbers, frameworkFormWhereItIsExact)
{
    struct Case { double value; const char* text; };
    // Whole values keep .0, negative zero keeps its sign, and very large or small magnitudes
    // switch to the framework's exponent form, such as 1.0e7 or 1.2345678901e10, while 999999.5
    // stays plain.
    const Case cases[] {
        { 0.0, "0.0" },           { -0.0, "-0.0" },       { 4.0, "4.0" },           { 364.0, "364.0" },
        { -3.0, "-3.0" },         { 0.5, "0.5" },         { 0.25, "0.25" },         { 0.1, "0.1" },
        { 1.5, "1.5" },           { 1.0e7, "1.0e7" },     { 1.0e-7, "1.0e-7" },     { 123456.0 / 1000.0, "123.456" },
        { 0.1 + 0.2, "0.30000000000000004" },              // 15 places would read back as 0.3
        { 1.0e-5, "1.0e-5" },     { 999999.5, "999999.5" }, { 12345678901.0, "1.2345678901e10" },
        { 2.2250738585072014e-308, "2.2250738585072014e-308" },
        { 4.9e-324, "0.00000000000000049e-308" },          // the reader takes exponents below -308 as zero
    };

    // The case's text is streamed on failure to identify it.
    for (const auto& c : cases)
        EXPECT_EQ (JsonFormatter::formatDouble (c.value), juce::String (c.text)) << c.text;

    // NaN and infinities have no JSON number form and are written as null.
    EXPECT_EQ (JsonFormatter::formatDouble (std::nan ("")), "null");
    EXPECT_EQ (JsonFormatter::formatDouble (HUGE_VAL), "null");
}

TEST (JsonFormatterNumbers, everyDoubleReadsBackExactly)
{
    // A start just below the Pattern's length must stay below it: 15 places would round it onto the
    // length and turn a valid project invalid.
    EXPECT_EQ (JsonFormatter::formatDouble (std::nextafter (4.0, 0.0)), "3.9999999999999996");
    EXPECT_EQ (JsonFormatter::formatDouble (std::nextafter (1.0, 0.0)), "0.9999999999999999");

    // Fixed seed, so the same 20000 values are drawn on every run.
    std::mt19937_64 random (7);
    std::uniform_int_distribution<std::uint64_t> bits;
    std::uniform_real_distribution<double> beats (0.0, 256.0);

    const auto readBack = [] (double value)
    {
        const auto tree = parseJson ("[" + JsonFormatter::formatDouble (value) + "]");
        return (double) tree[0];
    };

    for (int i = 0; i < 20000; ++i)
    {
        // Even steps draw from the 0 to 256 beat range a Pattern uses. Odd steps turn a random
        // 64-bit pattern into a double, which reaches subnormals, huge exponents and both signs.
        auto value = i % 2 == 0 ? beats (random) : 0.0;

        if (i % 2 == 1)
        {
            const auto pattern = bits (random);
            std::memcpy (&value, &pattern, sizeof (value));
        }


        // Random bit patterns include NaNs and infinities, which have no exact read-back and are
        // skipped.
        if (! std::isfinite (value))
            continue;

        const auto text = JsonFormatter::formatDouble (value);
        // ASSERT stops at the first value that fails to read back and streams its text.
        ASSERT_EQ (readBack (value), value) << text;

        // Where the framework's own form reads back exactly and 15 places do not cut it, ours is that form.
        const auto framework = juce::JSON::toString (value);
        const auto magnitude = std::abs (value);

        // The framework's form is required only outside the band between 1e-5 and 1, and only
        // where that form itself reads back exactly.
        if ((magnitude >= 1.0 || magnitude <= 1.0e-5) && (double) parseJson ("[" + framework + "]")[0] == value)
        {
            ASSERT_EQ (text, framework) << value;
        }
    }
}

TEST (JsonFormatterNumbers, sameTextAsTheFormFoundByTrialReads)
{
    // The writer skips trial reads where it can prove their outcome; every text must still be the
    // one the trials give. Edges of the shortcuts: the scientific range's bounds, powers of two
    // and ten (where a double's spacing passes a decimal place), whole numbers, both signs.
    std::vector<double> values { 1.0e-5, 1.0e6, 999999.5, 999999.9999999999, 1.0000000000000002e-5, 0.1, 0.2, 0.3,
                                 1.0 / 3.0, 2.0 / 3.0, 100.0 / 7.0, 8.1, 9.1, 64.1, 99.7, 512.3, 8192.7, 65536.1,
                                 524288.9, 2147483647.0, 2147483648.5, -2147483649.0 };

    // For each decade value from 1e-6 up to 1e7, the edges are the value itself and the largest
    // power of two not above it; 1000 gives 2 to the 9th, 512. Each edge, its two neighbouring
    // doubles and a few multiples are added.
    for (double decade = 1.0e-6; decade <= 1.0e7; decade *= 10.0)
        for (const auto edge : { decade, std::ldexp (1.0, std::ilogb (decade)) })
            for (const auto value : { edge, std::nextafter (edge, 0.0), std::nextafter (edge, 1.0e300),
                                      edge * 0.8, edge * 0.9, edge * 1.1, edge * 9.9 })
                values.push_back (value);

    // Fixed seed; the five kinds of value below take turns, 8000 of each.
    std::mt19937_64 random (11);
    std::uniform_int_distribution<int> exponents (-20, 21), digits (0, 999999), places (1, 12);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::uniform_int_distribution<std::uint64_t> bits;

    for (int i = 0; i < 40000; ++i)
    {
        switch (i % 5)
        {
            // With digits 3 and places 2, case 0 gives 3 / 4 = 0.75.
            case 0:  values.push_back (std::ldexp ((double) digits (random), -places (random))); break;        // binary fractions
            case 1:  values.push_back ((double) digits (random) / std::pow (10.0, places (random))); break;    // decimal fractions
            case 2:  values.push_back ((double) digits (random) * 0.1 / 3.0); break;                          // arithmetic leftovers
            case 3:  values.push_back (unit (random) * std::ldexp (1.0, exponents (random))); break;          // any digits
            default:
            {
                const auto pattern = bits (random);
                double value;
                std::memcpy (&value, &pattern, sizeof (value));
                values.push_back (value);
                break;
            }
        }
    }

    for (const auto value : values)
    {
        // Every value is checked with both signs, so negative formatting has to match as well.
        for (const auto signedValue : { value, -value })
        {
            const auto expected = ReferenceJsonText::formatDouble (signedValue);
            // Compared as std::string so a failure prints the expected text.
            ASSERT_EQ (JsonFormatter::formatDouble (signedValue).toStdString(), expected) << expected;
        }
    }
}

// The groups below sort code points by how they are written: plain ASCII with 0x7f, the two
// characters escaped with a backslash, the five named control escapes, other control characters,
// code points needing two, three and four UTF-8 bytes, surrogate code points, and one value past
// the Unicode range. For every group the test only asks for the reference's bytes.
TEST (JsonFormatterStrings, sameBytesAsCharacterByCharacterEscaping)
{
    // Strings that mix every kind of character, in runs short and longer than the writer's block,
    // as values and as keys.
    const std::vector<std::vector<juce::juce_wchar>> kinds {
        { 'a', 'Z', ' ', '/', '~', 0x7f }, { '"', '\\' }, { '\b', '\f', '\t', '\r', '\n' }, { 1, 7, 0x1f },
        { 0xe9, 0x7ff }, { 0x800, 0x266b, 0xfffd }, { 0x1f3b9, 0x10ffff }, { 0xd800, 0xdbff, 0xdc00, 0xdfff }, { 0x110000 },
    };

    // Fixed seed, so the same 300 strings are built on every run.
    std::mt19937 random (5);
    std::uniform_int_distribution<size_t> kindOf (0, kinds.size() - 1);
    std::uniform_int_distribution<int> runLength (1, 40), longRun (8000, 20000);

    for (int i = 0; i < 300; ++i)
    {
        juce::String text;

        // Text grows by whole runs until it holds at least i * 60 bytes, so i = 0 tests the empty
        // string and later strings grow to about 18000 bytes.
        while (text.getNumBytesAsUTF8() < (size_t) (i * 60))
        {
            const auto& kind = kinds[kindOf (random)];
            // For every 50th string, runs from the first group last 8000 to 20000 characters;
            // since i = 0 gives an empty string, this applies from i = 50.
            const auto count = i % 50 == 0 && kind == kinds.front() ? longRun (random) : runLength (random);

            // A run cycles through the members of its group.
            for (int j = 0; j < count; ++j)
                text += juce::String::charToString (kind[(size_t) j % kind.size()]);
        }

        const auto quoted = ReferenceJsonText::quote (text);
        ASSERT_EQ (JsonFormatter::toString (text, JsonFormatter::Spacing::singleLine).toStdString(), quoted);

        // The same text as an object key must be quoted the same way; the var takes ownership of
        // the new DynamicObject.
        auto* object = new juce::DynamicObject();
        object->setProperty (text, 1);
        ASSERT_EQ (JsonFormatter::toString (juce::var (object), JsonFormatter::Spacing::singleLine).toStdString(),
                   "{" + quoted + ": 1}");
    }
}

TEST (JsonFormatterLayout, anyTreeLaysOutLikeTheFrameworkWriter)
{
    // Mixes empty and nested containers, null, booleans, a negative integer, a double in exponent
    // form and an integer above 2^53, which no double holds exactly.
    const auto tree = parseJson ("{\"a\": [], \"b\": {}, \"c\": [[1, [true, false]], {\"d\": null, \"e\": {\"f\": []}}],"
                                 " \"g\": -12, \"h\": 2.5e-9, \"i\": [{}], \"j\": 9007199254740993}");
    ASSERT_TRUE (tree.isObject());

    EXPECT_EQ (JsonFormatter::toString (tree, JsonFormatter::Spacing::multiLine), juce::JSON::toString (tree, false));
    EXPECT_EQ (JsonFormatter::toString (tree, JsonFormatter::Spacing::singleLine), juce::JSON::toString (tree, true));
    // measure must give the UTF-8 byte count of the multi-line text it would write.
    EXPECT_EQ (JsonFormatter::measure (tree, JsonFormatter::Spacing::multiLine),
               (size_t) juce::JSON::toString (tree, false).getNumBytesAsUTF8());

    const juce::var array (juce::Array<juce::var> { 1, "x" });
    // A non-empty array puts each element on its own line indented two spaces, while an empty
    // object still breaks its braces across two lines, unlike an empty array's inline [].
    EXPECT_EQ (JsonFormatter::toString (array, JsonFormatter::Spacing::multiLine), "[\r\n  1,\r\n  \"x\"\r\n]");
    EXPECT_EQ (JsonFormatter::toString (juce::var (new juce::DynamicObject()), JsonFormatter::Spacing::multiLine), "{\r\n}");
}
