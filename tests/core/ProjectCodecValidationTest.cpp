/*
 * Checks ProjectCodec::validate by changing one copy of a fixture project per case and comparing
 * the first error it reports with the expected text. Each error is a JSON path plus a rule, and a
 * project that passes gives "ok". runCases first requires the base project to pass, so each
 * expected message can only come from that case's own change. Several cases break two fields at
 * once, and the message they expect fixes which check runs first: the event count before voices,
 * the pitch source before the playback mode, and earlier events before later ones. Limits are
 * tested on both sides, including NaN, infinities and the UTF-8 byte length of text.
 */
#include "ProjectCodecFixtures.h"

#include "core/PerformanceLibrary.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Tessary;
using namespace TessaryTest;

namespace
{

// Turns the validation result into one comparable string: "ok" on success, otherwise the error
// message, which names the path of the first field that failed.
juce::String messageOf (const Project& project)
{
    const auto result = ProjectCodec::validate (project);
    return result.wasOk() ? juce::String ("ok") : result.getErrorMessage();
}

// One change to the base project, paired with the exact text messageOf must then return.
struct Case
{
    // Label streamed after a failed comparison, so the output says which case failed.
    const char* what;
    // Applied to a private copy of the base project, so no case can affect another.
    std::function<void (Project&)> change;
    // Expected result of messageOf, including "ok" for changes that must still pass.
    juce::String message;
};

void runCases (const Project& base, std::initializer_list<Case> cases)
{
    // ASSERT rather than EXPECT, so runCases returns at once if the fixture itself fails.
    // Otherwise every case would report the fixture's own error and the case results would mean
    // nothing.
    ASSERT_EQ (messageOf (base), "ok");

    for (const auto& c : cases)
    {
        // auto deduces Project by value, so each case starts from an unchanged base.
        auto project = base;
        c.change (project);
        // On a mismatch gtest prints both strings followed by the case label.
        EXPECT_EQ (messageOf (project), c.message) << c.what;
    }
}

// These index without bounds checks, so they need a project with at least one section, one pattern
// and one note, as the fixtures used here have.
Performance& firstPattern (Project& p) { return p.sections[0].sequence[0]; }
NoteEvent& firstNote (Project& p)      { return firstPattern (p).notes[0]; }

// Non-finite values, used to show that the float range checks below reject NaN and both infinities
// as well as finite values out of range.
const auto notANumber = std::numeric_limits<double>::quiet_NaN();
const auto inf = std::numeric_limits<double>::infinity();
// Wording shared by the project, section, pattern and category name rules, as the cases below
// show.
constexpr auto nameRule = "must be trimmed, non-empty, and at most 256 bytes";

} // namespace

TEST (ProjectValidation, acceptsTheProjectsItShould)
{
    EXPECT_EQ (messageOf (PerformanceLibrary::makeInitialProject()), "ok");
    EXPECT_EQ (messageOf (makeSmallProject()), "ok");
    EXPECT_EQ (messageOf (makeFullProject()), "ok");

    // The project-level defaults pass every check that comes before the section count, which fails
    // because a default Project has no sections.
    EXPECT_EQ (messageOf (Project()), "$.sections: must contain 1 to 64 sections");

    auto withDefaultPattern = makeSmallProject();
    // A default-constructed pattern fails at its name first, so the name is checked before any
    // other pattern field.
    firstPattern (withDefaultPattern) = Performance();
    EXPECT_EQ (messageOf (withDefaultPattern), juce::String ("$.sections[0].sequence[0].name: ") + nameRule);
}

// Byte limits on names: 256 one-byte letters pass and 257 fail. 128 two-byte characters (256
// bytes) pass and 129 (258 bytes) fail, so the limit counts UTF-8 bytes, not characters.
TEST (ProjectValidation, projectFields)
{
    // "pitch source" breaks both enumerations and expects the pitch source message, and "root 12"
    // breaks the root and the scale name and expects the root message; both fix the order of the
    // checks. Scale names are case-sensitive, yet a leading space is accepted. Exactly 64 sections
    // pass with the active index on the last one, 63. With three sections, index 3 is one past the
    // end and fails.
    runCases (makeSmallProject(), {
        { "version", [] (Project& p) { p.version = 6; }, "$.version: must be 7" },
        { "leading blank", [] (Project& p) { p.identityName = " Main"; }, "$.identity.name: must be trimmed, non-empty, and at most 256 bytes" },
        { "blank name", [] (Project& p) { p.identityName = "   "; }, "$.identity.name: must be trimmed, non-empty, and at most 256 bytes" },
        { "256 letters", [] (Project& p) { p.identityName = juce::String::repeatedString ("a", 256); }, "ok" },
        { "257 letters", [] (Project& p) { p.identityName = juce::String::repeatedString ("a", 257); }, "$.identity.name: must be trimmed, non-empty, and at most 256 bytes" },
        { "128 two-byte", [] (Project& p) { p.identityName = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 128); }, "ok" },
        { "129 two-byte", [] (Project& p) { p.identityName = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 129); }, "$.identity.name: must be trimmed, non-empty, and at most 256 bytes" },
        { "channel 0", [] (Project& p) { p.midiChannel = 0; }, "$.midiChannel: must be between 1 and 16" },
        { "channel 17", [] (Project& p) { p.midiChannel = 17; }, "$.midiChannel: must be between 1 and 16" },
        { "pitch source", [] (Project& p) { p.pitchSource = static_cast<PitchSourceMode> (2); p.sectionPlaybackMode = static_cast<SectionPlaybackMode> (2); }, "$.pitchSource: unknown pitch source" },
        { "playback mode", [] (Project& p) { p.sectionPlaybackMode = static_cast<SectionPlaybackMode> (-1); }, "$.sectionPlaybackMode: unknown section playback mode" },
        { "root -1", [] (Project& p) { p.scale.root = -1; }, "$.scale.root: must be between 0 and 11" },
        { "root 12", [] (Project& p) { p.scale.root = 12; p.scale.name = "x"; }, "$.scale.root: must be between 0 and 11" },
        { "scale case", [] (Project& p) { p.scale.name = "major"; }, "$.scale.name: unsupported scale" },
        { "scale alias", [] (Project& p) { p.scale.name = " Natural Minor"; }, "ok" },
        { "rest chord", [] (Project& p) { p.previewChord = "R:2"; }, "$.previewChord: must describe a playable chord" },
        { "empty chord", [] (Project& p) { p.previewChord = " "; }, "$.previewChord: chord symbol must not be empty" },
        { "bad quality", [] (Project& p) { p.previewChord = "CMaj7"; }, "$.previewChord: unsupported chord quality 'Maj7'" },
        { "no sections", [] (Project& p) { p.sections.clear(); }, "$.sections: must contain 1 to 64 sections" },
        { "65 sections", [] (Project& p) { p.sections.resize (65, p.sections[0]); }, "$.sections: must contain 1 to 64 sections" },
        { "64 sections", [] (Project& p) { p.sections.resize (64, p.sections[0]); p.activeSectionIndex = 63; }, "ok" },
        { "active past end", [] (Project& p) { p.sections.resize (3, p.sections[0]); p.activeSectionIndex = 3; }, "$.activeSectionIndex: must reference an existing section" },
        { "active negative", [] (Project& p) { p.activeSectionIndex = -1; }, "$.activeSectionIndex: must reference an existing section" },
    });
}

// Section and pattern counts, repeat counts, names, lengths and voices, each tried just inside and
// just outside its limit.
TEST (ProjectValidation, sectionAndPatternFields)
{
    // "section repeat 0" also blanks the name and still expects the repeatCount message. "section
    // repeat 9" appends a copy, so the path shows [1], the element that failed. The length test
    // uses the next double above 256, so the limit is inclusive at exactly 256. "9 voices" adds
    // ids 1 to 7 and then 0, which repeats voice 0, yet the count message wins over the uniqueness
    // one. Voice names only need to be non-blank: " Lead " passes, while other names must be
    // trimmed.
    runCases (makeSmallProject(), {
        { "section repeat 0", [] (Project& p) { p.sections[0].repeatCount = 0; p.sections[0].name = ""; }, "$.sections[0].repeatCount: must be between 1 and 8" },
        { "section repeat 9", [] (Project& p) { p.sections.push_back (p.sections[0]); p.sections[1].repeatCount = 9; }, "$.sections[1].repeatCount: must be between 1 and 8" },
        { "section name", [] (Project& p) { p.sections[0].name = "Intro "; }, "$.sections[0].name: must be trimmed, non-empty, and at most 256 bytes" },
        { "empty sequence", [] (Project& p) { p.sections[0].sequence.clear(); }, "$.sections[0].sequence: must contain 1 to 16 patterns" },
        { "17 patterns", [] (Project& p) { p.sections[0].sequence.resize (17, firstPattern (p)); }, "$.sections[0].sequence: must contain 1 to 16 patterns" },
        { "pattern repeat 9", [] (Project& p) { p.sections[0].sequence.resize (2, firstPattern (p)); p.sections[0].sequence[1].repeatCount = 9; }, "$.sections[0].sequence[1].repeatCount: must be between 1 and 8" },
        { "pattern name", [] (Project& p) { firstPattern (p).name = ""; }, "$.sections[0].sequence[0].name: must be trimmed, non-empty, and at most 256 bytes" },
        { "category", [] (Project& p) { firstPattern (p).category = ""; }, "$.sections[0].sequence[0].category: must be trimmed, non-empty, and at most 256 bytes" },
        { "length 0", [] (Project& p) { firstPattern (p).lengthBeats = 0.0; }, "$.sections[0].sequence[0].lengthBeats: must be in (0, 256]" },
        { "length NaN", [] (Project& p) { firstPattern (p).lengthBeats = notANumber; }, "$.sections[0].sequence[0].lengthBeats: must be in (0, 256]" },
        { "length above 256", [] (Project& p) { firstPattern (p).lengthBeats = std::nextafter (256.0, 300.0); }, "$.sections[0].sequence[0].lengthBeats: must be in (0, 256]" },
        { "length 256", [] (Project& p) { firstPattern (p).lengthBeats = 256.0; }, "ok" },
        { "no voices", [] (Project& p) { firstPattern (p).voices.clear(); }, "$.sections[0].sequence[0].voices: must contain 1 to 8 voices" },
        { "9 voices", [] (Project& p) { for (int i = 1; i < 9; ++i) firstPattern (p).voices.push_back (makeVoice (i % 8, "v")); }, "$.sections[0].sequence[0].voices: must contain 1 to 8 voices" },
        { "voice id 8", [] (Project& p) { firstPattern (p).voices.push_back (makeVoice (8, "v")); }, "$.sections[0].sequence[0].voices[1].id: must be between 0 and 7" },
        { "voice name", [] (Project& p) { firstPattern (p).voices[0].name = " \t"; }, "$.sections[0].sequence[0].voices[0].name: must not be empty" },
        { "padded voice name", [] (Project& p) { firstPattern (p).voices[0].name = " Lead "; }, "ok" },
        { "voice ids twice", [] (Project& p) { firstPattern (p).voices.push_back (makeVoice (0, "again")); }, "$.sections[0].sequence[0].voices: voice ids must be unique" },
    });
}

TEST (ProjectValidation, eventCountComesBeforeVoicesAndEvents)
{
    auto project = makeSmallProject();
    auto& pattern = firstPattern (project);
    // Starts from an empty note list so the totals below are exact: 2000 notes plus 48 pedal
    // events make 2048, the largest count that passes.
    pattern.notes.clear();

    for (int i = 0; i < 2000; ++i)
        pattern.notes.push_back (makeNote ("n" + juce::String (i), 0.0));

    for (int i = 0; i < 48; ++i)
        pattern.pedal.push_back ({ "p" + juce::String (i), 1.0, 1.0, 127 });

    EXPECT_EQ (messageOf (project), "ok");

    pattern.pedal.push_back ({ "n0", 1.0, 1.0, 127 });   // 2049 events, the last also a repeated id
    // Also breaks the voice id, so the expected message proves the event count is checked before
    // any voice or event.
    pattern.voices[0].id = 9;
    EXPECT_EQ (messageOf (project), "$.sections[0].sequence[0]: contains more than 2048 events");

    // Back to 2048 events; with the count in range, the voice id error is reported.
    pattern.pedal.pop_back();
    EXPECT_EQ (messageOf (project), "$.sections[0].sequence[0].voices[0].id: must be between 0 and 7");
}

TEST (ProjectValidation, noteFields)
{
    // Path of the small project's first note; message appends each field's rule to it.
    const auto n = "$.sections[0].sequence[0].notes[0]";
    const auto message = [n] (const char* rest) { return juce::String (n) + rest; };

    // "empty id" also zeroes the velocity and still expects the id message. The pattern is 4 beats
    // long: a start of 4.0 fails and the double just below it passes, so starts must lie in [0,
    // length). A duration of exactly 256 passes and 256.5 fails. chance fails at 1.0000001, just
    // above 1. Octave 5, index -33, fixed note 128 and offset 3 each sit one step outside their
    // ranges.
    runCases (makeSmallProject(), {
        { "empty id", [] (Project& p) { firstNote (p).id = ""; firstNote (p).velocity = 0; }, message (".id: must be non-empty and unique") },
        { "blank id", [] (Project& p) { firstNote (p).id = " \n"; }, message (".id: must be non-empty and unique") },
        { "start at length", [] (Project& p) { firstNote (p).startBeat = 4.0; }, message (".startBeat: must be inside the performance") },
        { "start just inside", [] (Project& p) { firstNote (p).startBeat = std::nextafter (4.0, 0.0); }, "ok" },
        { "start negative", [] (Project& p) { firstNote (p).startBeat = -1.0e-9; }, message (".startBeat: must be inside the performance") },
        { "start NaN", [] (Project& p) { firstNote (p).startBeat = notANumber; }, message (".startBeat: must be inside the performance") },
        { "duration 0", [] (Project& p) { firstNote (p).durationBeats = 0.0; }, message (".durationBeats: must be in (0, 256]") },
        { "duration NaN", [] (Project& p) { firstNote (p).durationBeats = notANumber; }, message (".durationBeats: must be in (0, 256]") },
        { "duration 256", [] (Project& p) { firstNote (p).durationBeats = 256.0; }, "ok" },
        { "duration past 256", [] (Project& p) { firstNote (p).durationBeats = 256.5; }, message (".durationBeats: must be in (0, 256]") },
        { "voice", [] (Project& p) { firstNote (p).voiceId = 1; }, message (".voiceId: does not reference a voice") },
        { "velocity 0", [] (Project& p) { firstNote (p).velocity = 0; }, message (".velocity: must be between 1 and 127") },
        { "velocity 128", [] (Project& p) { firstNote (p).velocity = 128; }, message (".velocity: must be between 1 and 127") },
        { "chance", [] (Project& p) { firstNote (p).chance = 1.0000001; }, message (".chance: must be between 0 and 1") },
        { "chance NaN", [] (Project& p) { firstNote (p).chance = notANumber; }, message (".chance: must be between 0 and 1") },
        { "importance", [] (Project& p) { firstNote (p).importance = -inf; }, message (".importance: must be between 0 and 1") },
        { "octave", [] (Project& p) { firstNote (p).octave = 5; }, message (".octave: must be between -4 and 4") },
        { "index", [] (Project& p) { firstNote (p).target.index = -33; }, message (".target.index: must be between -32 and 32") },
        { "fixed note", [] (Project& p) { firstNote (p).target.fixedMidiNote = 128; }, message (".target.fixedMidiNote: must be between 0 and 127") },
        { "offset", [] (Project& p) { firstNote (p).target.chromaticOffset = 3; }, message (".target.chromaticOffset: must be between -2 and 2") },
    });
}

TEST (ProjectValidation, eventIdsShareOneSpacePerPattern)
{
    // Ids are unique across notes and pedal events of one pattern, but compared exactly: "N2" and
    // " n2" pass next to "n2". A second copy of the pattern in the same section passes, so
    // uniqueness only spans a single pattern. In "later duplicate" the zero velocity at notes[2]
    // comes before the repeated "n2" appended after it, and its message wins, so events are
    // checked in order and the first failure is reported. A pedal value of 0 passes, unlike a note
    // velocity of 0.
    runCases (makeSmallProject(), {
        { "note ids twice", [] (Project& p) { firstPattern (p).notes[1].id = "n1"; }, "$.sections[0].sequence[0].notes[1].id: must be non-empty and unique" },
        { "later duplicate", [] (Project& p) { auto& notes = firstPattern (p).notes; notes.push_back (makeNote ("z", 1.0)); notes.push_back (makeNote ("n2", 1.0)); notes[2].velocity = 0; }, "$.sections[0].sequence[0].notes[2].velocity: must be between 1 and 127" },
        { "note and pedal", [] (Project& p) { firstPattern (p).pedal.push_back ({ "n2", 0.0, 1.0, 127 }); }, "$.sections[0].sequence[0].pedal[0].id: must be non-empty and unique" },
        { "letter case", [] (Project& p) { firstPattern (p).pedal.push_back ({ "N2", 0.0, 1.0, 127 }); }, "ok" },
        { "padded id", [] (Project& p) { firstPattern (p).pedal.push_back ({ " n2", 0.0, 1.0, 127 }); }, "ok" },
        { "other pattern", [] (Project& p) { p.sections[0].sequence.push_back (firstPattern (p)); }, "ok" },
        { "pedal start", [] (Project& p) { firstPattern (p).pedal.push_back ({ "p", 4.0, 1.0, 127 }); }, "$.sections[0].sequence[0].pedal[0].startBeat: must be inside the performance" },
        { "pedal duration", [] (Project& p) { firstPattern (p).pedal.push_back ({ "p", 0.0, -1.0, 127 }); }, "$.sections[0].sequence[0].pedal[0].durationBeats: must be in (0, 256]" },
        { "pedal value", [] (Project& p) { firstPattern (p).pedal.push_back ({ "p", 0.0, 1.0, 128 }); }, "$.sections[0].sequence[0].pedal[0].value: must be between 0 and 127" },
        { "pedal value 0", [] (Project& p) { firstPattern (p).pedal.push_back ({ "p", 0.0, 1.0, 0 }); }, "ok" },
        // Ids outside ASCII compare as characters: the same text twice repeats, an accent makes another id,
        // and bytes that read as the same characters name the same id (written out, they would be one).
        { "accented twice", [] (Project& p) { firstPattern (p).notes[0].id = firstPattern (p).notes[1].id = juce::String::fromUTF8 ("n\xc3\xa9"); }, "$.sections[0].sequence[0].notes[1].id: must be non-empty and unique" },
        { "accented and plain", [] (Project& p) { firstPattern (p).notes[0].id = juce::String::fromUTF8 ("n\xc3\xa9"); firstPattern (p).notes[1].id = "ne"; }, "ok" },
        { "overlong form", [] (Project& p) { firstPattern (p).pedal.push_back ({ juce::String (juce::CharPointer_UTF8 ("n\xc0\xb2")), 0.0, 1.0, 127 }); }, "$.sections[0].sequence[0].pedal[0].id: must be non-empty and unique" },
    });
}

TEST (ProjectValidation, modifiers)
{
    // Builds paths under ".modifiers.", although the tested fields live on the pattern itself.
    const auto m = [] (const char* rest) { return juce::String ("$.sections[0].sequence[0].modifiers.") + rest; };

    // Each modifier rejects NaN, an infinity or a value just out of range; registerOffset allows
    // -3 to 3 and fails at 4.
    runCases (makeSmallProject(), {
        { "swing NaN", [] (Project& p) { firstPattern (p).swing = notANumber; }, m ("swing: must be between 0 and 1") },
        { "density", [] (Project& p) { firstPattern (p).density = 1.5; }, m ("density: must be between 0 and 1") },
        { "register", [] (Project& p) { firstPattern (p).registerOffset = 4; }, m ("registerOffset: must be between -3 and 3") },
        { "spread", [] (Project& p) { firstPattern (p).spread = -0.1; }, m ("spread: must be between 0 and 1") },
        { "humanize", [] (Project& p) { firstPattern (p).humanize = inf; }, m ("humanize: must be between 0 and 1") },
        // The reader refuses seeds above this; a project that passed with one could never be read back.
        { "seed 2^31", [] (Project& p) { firstPattern (p).variationSeed = 2147483648u; }, m ("variationSeed: must be between 0 and 2147483647") },
        { "seed max", [] (Project& p) { firstPattern (p).variationSeed = 2147483647u; }, "ok" },
    });
}

TEST (ProjectValidation, sizeLimitCountsTheMultiLineText)
{
    // Pads a project so its multi-line JSON is exactly maxJsonBytes long. The assert confirms this
    // before the test relies on it.
    const auto atLimit = makeProjectOfSize (ProjectCodec::maxJsonBytes);
    ASSERT_EQ ((size_t) ProjectCodec::toJson (atLimit).getNumBytesAsUTF8(), ProjectCodec::maxJsonBytes);
    EXPECT_EQ (messageOf (atLimit), "ok");

    auto overLimit = atLimit;
    // One more one-byte character puts the multi-line text one byte over the limit.
    overLimit.sections[0].sequence[0].voices[0].name << "v";
    // The single-line text of the same project is still under the limit, so the limit applies to
    // the multi-line text.
    EXPECT_LT ((size_t) ProjectCodec::toJson (overLimit, false).getNumBytesAsUTF8(), ProjectCodec::maxJsonBytes);
    EXPECT_EQ (messageOf (overLimit), "Project JSON exceeds the 4 MB limit");

    // Bytes, not characters: a two-byte character counts twice.
    auto multiByte = atLimit;
    const auto paddedName = atLimit.sections[0].sequence[0].voices[0].name;
    // With one-byte padding, dropping two characters and adding one two-byte character keeps the
    // byte count the same (-2 + 2), so the project still passes. Dropping only one character adds
    // a byte (-1 + 2), one over the limit.
    multiByte.sections[0].sequence[0].voices[0].name = paddedName.dropLastCharacters (2) + juce::String::fromUTF8 ("\xc3\xa9");
    EXPECT_EQ (messageOf (multiByte), "ok");
    multiByte.sections[0].sequence[0].voices[0].name = paddedName.dropLastCharacters (1) + juce::String::fromUTF8 ("\xc3\xa9");
    EXPECT_EQ (messageOf (multiByte), "Project JSON exceeds the 4 MB limit");
}
