/*
 * Tests the project reader by building objects from the small fixture, editing a deep copy at a
 * slash-separated path and comparing ProjectCodec::fromVar's error message, or "ok", with the
 * exact expected text. Error messages name the failing value with a "$"-rooted path such as
 * "$.sections[0].notes[0]". objectAtVersion reshapes the version 7 object so that older format
 * versions can be read and migrated. Other tests check that a failed read leaves its target as it
 * was, that write, parse, read and write again gives identical bytes, and that stored regression
 * inputs pass through feedCodecInput with an empty error message.
 */
#include "CodecInputPath.h"
#include "ProjectCodecFixtures.h"

#include "core/PerformanceLibrary.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Tessary;
using namespace TessaryTest;

namespace
{

/** The small project's object as the given format version wrote it. */
juce::var objectAtVersion (int version)
{
    // Starts from what the writer emits for the small project, then edits only the keys that
    // differ by version, so every older object still has valid sections and patterns.
    auto object = ProjectCodec::toVar (makeSmallProject());
    auto* root = object.getDynamicObject();
    root->setProperty ("version", version);

    // Versions up to 5 carry role and instrument inside identity; the identity tests expect them
    // to be missing at 5 and unknown at 7.
    if (version <= 5)
    {
        root->getProperty ("identity").getDynamicObject()->setProperty ("role", "Lead");
        root->getProperty ("identity").getDynamicObject()->setProperty ("instrument", "Piano");
    }

    // Only version 4 has notePlaybackMode; at 7 the key is rejected as unknown.
    if (version == 4)
        root->setProperty ("notePlaybackMode", "polyphonic");

    // Versions 1 and 2 have no sectionPlaybackMode, and the migration test expects loopSection for
    // them.
    if (version <= 2)
        root->removeProperty ("sectionPlaybackMode");

    // Version 1 has no pitchSource and migrates to chordInput.
    if (version == 1)
        root->removeProperty ("pitchSource");

    return object;
}

// An empty path yields the root itself, which the tests written with "" rely on. A var holding an
// object or array refers to it rather than copying it, so the value returned still points inside
// the tree it came from.
juce::var objectAt (juce::var root, const juce::StringArray& path)
{
    for (const auto& step : path)
        root = step.containsOnly ("0123456789") ? root[step.getIntValue()] : root[juce::Identifier (step)];

    return root;
}

/** Applies a change to the object found along a path ("sections", "0", ...) of a deep copy. */
juce::var changed (const juce::var& source, const juce::String& path, std::function<void (juce::DynamicObject&)> change)
{
    // The copy lets cases share one base object such as v7 without seeing each other's edits.
    auto copy = source.clone();
    // The path must end at an object, because getDynamicObject is dereferenced without a check.
    change (*objectAt (copy, juce::StringArray::fromTokens (path, "/", "")).getDynamicObject());
    return copy;
}

juce::String messageOf (const juce::var& object)
{
    // A fresh default Project for each call, so no state carries between cases.
    Project target;
    const auto result = ProjectCodec::fromVar (object, target);
    // "ok" stands for success, so one string comparison covers both outcomes.
    return result.wasOk() ? juce::String ("ok") : result.getErrorMessage();
}

juce::String messageOfText (const juce::String& text)
{
    juce::var object;
    // Reading through JsonInputGuard with the project limits matches real input, and the "parse: "
    // prefix keeps parser failures apart from reader failures.
    const auto parsed = JsonInputGuard::parse (text, object, JsonInputGuard::projectLimits());
    return parsed.wasOk() ? messageOf (object) : "parse: " + parsed.getErrorMessage();
}

const juce::String firstPattern = "sections/0/sequence/0";
const juce::String firstNote = firstPattern + "/notes/0";

} // namespace

TEST (ProjectCodecReader, rootAndVersion)
{
    const auto v7 = objectAtVersion (7);

    // "[1, 2]" parses but is not an object. "{}" shows that a missing version is reported as
    // "expected a number", not as a missing property.
    EXPECT_EQ (messageOfText ("[1, 2]"), "$: expected an object");
    EXPECT_EQ (messageOfText ("{}"), "$.version: expected a number");
    EXPECT_EQ (messageOf (juce::var ("text")), "$: expected an object");
    EXPECT_EQ (messageOf (juce::var()), "$: expected an object");

    struct Case { juce::var version; const char* message; };
    // Version values of each JSON type: a string and a bool fail the number check, 7.0 passes as
    // an integer, and 8, 0 and -1 are integers outside the allowed range.
    const Case cases[] {
        { "7", "$.version: expected a number" },
        { true, "$.version: expected a number" },
        { 7.0, "ok" },
        { 7.5, "$.version: expected an integer" },
        { (juce::int64) 4294967303LL, "$.version: expected an integer" },   // 7 modulo 2^32 must not pass as 7
        { 8, "$.version: must be 1, 2, 3, 4, 5, 6, or 7" },
        { 0, "$.version: must be 1, 2, 3, 4, 5, 6, or 7" },
        { -1, "$.version: must be 1, 2, 3, 4, 5, 6, or 7" },
    };

    // Path "" edits the root, and the streamed version names the case when it fails.
    for (const auto& c : cases)
        EXPECT_EQ (messageOf (changed (v7, "", [&] (auto& o) { o.setProperty ("version", c.version); })), c.message)
            << c.version.toString();
}

TEST (ProjectCodecReader, topLevelKeysDependOnTheVersion)
{
    struct Case { int version; std::function<void (juce::DynamicObject&)> change; const char* message; };
    // Each case starts from objectAtVersion at its own version. Removing scale while adding extra
    // reports extra, so unknown keys are reported before missing ones; removing both scale and
    // identity reports identity first.
    const Case cases[] {
        { 7, [] (auto& o) { o.setProperty ("notePlaybackMode", "polyphonic"); }, "$.notePlaybackMode: unknown property" },
        { 4, [] (auto& o) { o.removeProperty ("notePlaybackMode"); }, "$.notePlaybackMode: missing property" },
        { 4, [] (auto& o) { o.setProperty ("notePlaybackMode", "Polyphonic"); }, "$.notePlaybackMode: unknown note playback mode" },
        { 4, [] (auto& o) { o.setProperty ("notePlaybackMode", 1); }, "$.notePlaybackMode: expected a string" },
        { 4, [] (auto& o) { o.setProperty ("notePlaybackMode", "arpeggiator"); }, "ok" },
        { 3, [] (auto& o) { o.setProperty ("MidiChannel", 1); }, "$.MidiChannel: unknown property" },
        { 7, [] (auto& o) { o.removeProperty ("scale"); o.setProperty ("extra", 1); }, "$.extra: unknown property" },
        { 7, [] (auto& o) { o.removeProperty ("scale"); o.removeProperty ("identity"); }, "$.identity: missing property" },
        { 2, [] (auto& o) { o.setProperty ("sectionPlaybackMode", "loopSection"); }, "$.sectionPlaybackMode: unknown property" },
        { 1, [] (auto& o) { o.setProperty ("pitchSource", "scale"); }, "$.pitchSource: unknown property" },
        { 6, [] (auto& o) { o.setProperty ("pitchSource", "Scale"); }, "$.pitchSource: unknown pitch source" },
        { 3, [] (auto& o) { o.setProperty ("sectionPlaybackMode", "loop"); }, "$.sectionPlaybackMode: unknown section playback mode" },
        { 7, [] (auto& o) { o.setProperty ("sections", juce::var()); }, "$.sections: expected an array" },
        { 7, [] (auto& o) { o.setProperty ("scale", juce::Array<juce::var>()); }, "$.scale: expected an object" },
        { 7, [] (auto& o) { o.setProperty ("midiChannel", "1"); }, "$.midiChannel: expected a number" },
        { 7, [] (auto& o) { o.setProperty ("previewChord", juce::var()); }, "$.previewChord: expected a string" },
        { 7, [] (auto& o) { o.setProperty ("activeSectionIndex", 0.5); }, "$.activeSectionIndex: expected an integer" },
    };

    // The expected message is streamed as the label, so a failure names the case that broke.
    for (const auto& c : cases)
        EXPECT_EQ (messageOf (changed (objectAtVersion (c.version), "", c.change)), c.message) << c.message;
}

TEST (ProjectCodecReader, identityKeysDependOnTheVersion)
{
    struct Case { int version; std::function<void (juce::DynamicObject&)> change; const char* message; };
    // Identity keys follow the same rules as the root: role and instrument are required up to
    // version 5 and unknown at 7.
    const Case cases[] {
        { 5, [] (auto& o) { o.removeProperty ("instrument"); }, "$.identity.instrument: missing property" },
        { 7, [] (auto& o) { o.setProperty ("role", "Lead"); }, "$.identity.role: unknown property" },
        { 1, [] (auto& o) { o.setProperty ("role", 3); }, "$.identity.role: expected a string" },
        { 2, [] (auto& o) { o.setProperty ("instrument", juce::var()); }, "$.identity.instrument: expected a string" },
        { 6, [] (auto& o) { o.setProperty ("name", 1); }, "$.identity.name: expected a string" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (messageOf (changed (objectAtVersion (c.version), "identity", c.change)), c.message) << c.message;

    // A non-object identity is caught at the parent path before any of its keys are read.
    EXPECT_EQ (messageOf (changed (objectAtVersion (7), "", [] (auto& o) { o.setProperty ("identity", "Main"); })),
               "$.identity: expected an object");
}

TEST (ProjectCodecReader, olderVersionsMigrateToSeven)
{
    for (int version = 1; version <= 7; ++version)
    {
        auto object = objectAtVersion (version);

        // From version 3 on, advanceSections is written explicitly, so a read value can be told
        // apart from the loopSection that migration supplies.
        if (version >= 3)
            object.getDynamicObject()->setProperty ("sectionPlaybackMode", "advanceSections");

        Project project;
        // Checking the message first shows the reader's error if a version fails; the second read
        // then fills project.
        ASSERT_EQ (messageOf (object), "ok") << version;
        ASSERT_TRUE (ProjectCodec::fromVar (object, project).wasOk());

        EXPECT_EQ (project.version, 7);
        // Only version 1 lacks pitchSource, so only it takes chordInput; the rest keep the scale
        // the fixture set.
        EXPECT_EQ (project.pitchSource, version == 1 ? PitchSourceMode::chordInput : PitchSourceMode::scale) << version;
        EXPECT_EQ (project.sectionPlaybackMode, version <= 2 ? SectionPlaybackMode::loopSection
                                                             : SectionPlaybackMode::advanceSections) << version;

        // Written again it is a version 7 object without the dropped keys.
        const auto written = ProjectCodec::toVar (project);
        // Writing the migrated project must give a version 7 object, without the keys that were
        // dropped, that reads back cleanly.
        EXPECT_EQ ((int) written["version"], 7);
        EXPECT_FALSE (written.getDynamicObject()->hasProperty ("notePlaybackMode"));
        EXPECT_FALSE (written["identity"].getDynamicObject()->hasProperty ("role"));
        EXPECT_EQ (messageOf (written), "ok");
    }
}

TEST (ProjectCodecReader, nestedObjects)
{
    const auto v7 = objectAtVersion (7);
    // Prefix of every message that concerns the first pattern.
    const auto p = juce::String ("$.sections[0].sequence[0]");

    struct Case { juce::String path; std::function<void (juce::DynamicObject&)> change; juce::String message; };
    // Numbers must be integer-valued where integers are expected: 3000000000.0 fails as
    // fixedMidiNote even though it is whole. variationSeed accepts 2147483647 but rejects
    // 3000000000, and -1 gets its own sign message. NaN and infinity are rejected as not finite.
    const Case cases[] {
        { "scale", [] (auto& o) { o.removeProperty ("name"); }, "$.scale.name: missing property" },
        { "scale", [] (auto& o) { o.setProperty ("root", 1.5); }, "$.scale.root: expected an integer" },
        { "sections/0", [] (auto& o) { o.setProperty ("repeatCount", 0); }, "$.sections[0].repeatCount: must be between 1 and 8" },
        { "sections/0", [] (auto& o) { o.setProperty ("repeatCount", "2"); }, "$.sections[0].repeatCount: expected a number" },
        { "sections/0", [] (auto& o) { o.setProperty ("sequence", juce::var (new juce::DynamicObject())); }, "$.sections[0].sequence: expected an array" },
        { "sections/0", [] (auto& o) { o.setProperty ("sequence", juce::Array<juce::var>()); }, "$.sections[0].sequence: must contain 1 to 16 patterns" },
        { "sections/0", [] (auto& o) { o.removeProperty ("name"); }, "$.sections[0].name: missing property" },
        { firstPattern, [] (auto& o) { o.setProperty ("name", juce::var()); }, p + ".name: expected a string" },
        { firstPattern, [] (auto& o) { o.setProperty ("repeatCount", 2); }, "ok" },
        { firstPattern, [] (auto& o) { o.setProperty ("lengthBeats", 4); }, "ok" },
        { firstPattern, [] (auto& o) { o.setProperty ("lengthBeats", false); }, p + ".lengthBeats: expected a number" },
        { firstPattern, [] (auto& o) { o.setProperty ("quantization", "1/3"); }, p + ".quantization: unknown quantization" },
        { firstPattern, [] (auto& o) { o.setProperty ("voices", "none"); }, p + ".voices: expected an array" },
        { firstPattern, [] (auto& o) { o.setProperty ("pedal", juce::var()); }, p + ".pedal: expected an array" },
        { firstPattern, [] (auto& o) { o.setProperty ("modifiers", juce::Array<juce::var>()); }, p + ".modifiers: expected an object" },
        { firstPattern + "/voices/0", [] (auto& o) { o.setProperty ("id", 0.25); }, p + ".voices[0].id: expected an integer" },
        { firstPattern + "/voices/0", [] (auto& o) { o.setProperty ("colour", 1); }, p + ".voices[0].colour: unknown property" },
        { firstNote, [] (auto& o) { o.setProperty ("velocity", 96.5); }, p + ".notes[0].velocity: expected an integer" },
        { firstNote, [] (auto& o) { o.setProperty ("velocity", 500); }, p + ".notes[0].velocity: must be between 1 and 127" },
        { firstNote, [] (auto& o) { o.setProperty ("chance", "1"); }, p + ".notes[0].chance: expected a number" },
        { firstNote, [] (auto& o) { o.setProperty ("chance", std::numeric_limits<double>::infinity()); }, p + ".notes[0].chance: must be finite" },
        { firstNote, [] (auto& o) { o.setProperty ("id", juce::var()); }, p + ".notes[0].id: expected a string" },
        { firstNote, [] (auto& o) { o.removeProperty ("target"); }, p + ".notes[0].target: missing property" },
        { firstNote, [] (auto& o) { o.setProperty ("target", 3); }, p + ".notes[0].target: expected an object" },
        { firstNote + "/target", [] (auto& o) { o.setProperty ("basis", "Chord"); }, p + ".notes[0].target.basis: unknown target basis" },
        { firstNote + "/target", [] (auto& o) { o.setProperty ("fixedMidiNote", 3000000000.0); }, p + ".notes[0].target.fixedMidiNote: expected an integer" },
        { firstPattern + "/modifiers", [] (auto& o) { o.setProperty ("variationSeed", -1); }, p + ".modifiers.variationSeed: must be zero or positive" },
        { firstPattern + "/modifiers", [] (auto& o) { o.setProperty ("variationSeed", (juce::int64) 3000000000LL); }, p + ".modifiers.variationSeed: expected an integer" },
        { firstPattern + "/modifiers", [] (auto& o) { o.setProperty ("variationSeed", 2147483647); }, "ok" },
        { firstPattern + "/modifiers", [] (auto& o) { o.setProperty ("swing", std::nan ("")); }, p + ".modifiers.swing: must be finite" },
    };

    // Every case edits a fresh deep copy of v7 along its own path.
    for (const auto& c : cases)
        EXPECT_EQ (messageOf (changed (v7, c.path, c.change)), c.message) << c.message;

    // Pedal events, read in the same way.
    auto withPedal = v7.clone();
    // The pedal starts with no value, so the first read must report the missing value key.
    juce::var pedal (new juce::DynamicObject());
    pedal.getDynamicObject()->setProperty ("id", "p");
    pedal.getDynamicObject()->setProperty ("startBeat", 0);
    pedal.getDynamicObject()->setProperty ("durationBeats", 1.0);
    // The array reached through objectAt belongs to withPedal, so adding to it changes withPedal
    // without reassigning anything.
    objectAt (withPedal, juce::StringArray::fromTokens (firstPattern, "/", ""))["pedal"].getArray()->add (pedal);
    EXPECT_EQ (messageOf (withPedal), p + ".pedal[0].value: missing property");
    // pedal still refers to the object inside the array, so setting value here is seen by the next
    // read.
    pedal.getDynamicObject()->setProperty ("value", 64.0);
    EXPECT_EQ (messageOf (withPedal), "ok");
}

TEST (ProjectCodecReader, repeatCountsMayBeAbsent)
{
    auto object = ProjectCodec::toVar (makeFullProject());
    Project project;
    ASSERT_TRUE (ProjectCodec::fromVar (object, project).wasOk());
    // Counts set in the fixture come back as written; the section and pattern built by makePattern
    // never set one and read back as 1.
    EXPECT_EQ (project.sections[0].repeatCount, 3);
    EXPECT_EQ (project.sections[1].repeatCount, 1);
    EXPECT_EQ (project.sections[0].sequence[1].repeatCount, 2);
    EXPECT_EQ (project.sections[1].sequence[0].repeatCount, 1);
}

TEST (ProjectCodecReader, failureLeavesTheTargetUntouched)
{
    const auto original = makeFullProject();
    const auto originalText = ProjectCodec::toJson (original);

    const juce::var failing[] {
        // Three ways to fail: an empty sequence, a value of the wrong type, and a whole project
        // one byte over maxJsonBytes.
        changed (ProjectCodec::toVar (makeSmallProject()), "sections/0", [] (auto& o) { o.setProperty ("sequence", juce::Array<juce::var>()); }),
        changed (ProjectCodec::toVar (makeSmallProject()), firstNote, [] (auto& o) { o.setProperty ("octave", "high"); }),
        ProjectCodec::toVar (makeProjectOfSize (ProjectCodec::maxJsonBytes + 1)),
    };

    const juce::String messages[] {
        "$.sections[0].sequence: must contain 1 to 16 patterns",
        "$.sections[0].sequence[0].notes[0].octave: expected a number",
        "Project JSON exceeds the 4 MB limit",
    };

    for (int i = 0; i < 3; ++i)
    {
        // A fresh copy of the full project each time, so one failed read cannot hide changes from
        // another.
        auto target = original;
        const auto result = ProjectCodec::fromVar (failing[i], target);
        EXPECT_EQ (result.getErrorMessage(), messages[i]);
        // Comparing the written text checks every field at once, since matching bytes mean
        // matching contents.
        EXPECT_EQ (ProjectCodec::toJson (target), originalText);
    }
}

TEST (ProjectCodecReader, writeParseReadWriteGivesIdenticalBytes)
{
    // The initial project, the small fixture and the full fixture cover default, minimal and
    // awkward contents.
    for (const auto& project : { PerformanceLibrary::makeInitialProject(), makeSmallProject(), makeFullProject() })
    {
        const auto text = ProjectCodec::toJson (project);
        juce::var parsed;
        ASSERT_TRUE (JsonInputGuard::parse (text, parsed, JsonInputGuard::projectLimits()).wasOk());

        Project reread;
        // Success is checked through the empty error message, so a failure prints the reader's
        // message.
        ASSERT_EQ (ProjectCodec::fromVar (parsed, reread).getErrorMessage(), "");
        // The second write must match the first byte for byte.
        EXPECT_EQ (ProjectCodec::toJson (reread), text);

        // The shared input road checks the same for both layouts.
        EXPECT_EQ (feedCodecInput (text.toRawUTF8(), text.getNumBytesAsUTF8()).getErrorMessage(), "");
    }

    // The value just below the Pattern's length is still below it after the trip.
    const auto full = makeFullProject();
    // The second argument set to false selects the single-line layout, which is read back through
    // plain juce::JSON::parse.
    const auto single = ProjectCodec::toJson (full, false);
    Project reread;
    ASSERT_TRUE (ProjectCodec::fromVar (parseJson (single), reread).wasOk());
    // The start set with std::nextafter just below the Pattern's length must come back exactly, so
    // the written digits must be enough to restore the same double.
    EXPECT_EQ (reread.sections[0].sequence[0].notes[0].startBeat, full.sections[0].sequence[0].notes[0].startBeat);
    // 4.9e-324 is the smallest positive subnormal double, and it must survive being written and
    // read.
    EXPECT_EQ (reread.sections[0].sequence[0].notes[1].durationBeats, 4.9e-324);
    // The name holds text outside ASCII, quotes and backslashes, which must pass through escaping
    // unchanged.
    EXPECT_EQ (reread.identityName, full.identityName);
}

TEST (ProjectCodecReader, replaysTheFuzzerFinds)
{
    // The folder comes from a build-time definition; asserting that it exists keeps a wrong path
    // from passing with zero files.
    const juce::File folder (TESSARY_CODEC_REGRESSION_DIR);
    ASSERT_TRUE (folder.isDirectory()) << folder.getFullPathName();

    // Only the folder's own files are replayed, not those in subfolders.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        // Each stored input must give an empty error message, and the file name labels any
        // failure.
        EXPECT_EQ (feedCodecInput (bytes.getData(), bytes.getSize()).getErrorMessage(), "") << file.getFileName();
    }
}
