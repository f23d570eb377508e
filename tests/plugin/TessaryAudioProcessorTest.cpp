/*
 * Checks TessaryAudioProcessor as a host meets it. It covers the project a new instance starts
 * with, under a generated two-word identity name, and its answers on programs, MIDI and buses. It
 * also covers the editor it creates and two static helpers, one naming an identifier and one
 * dropping a four-digit hash suffix from stored names. isGeneratedName checks a name against the
 * two word tables below.
 */
#include "ProcessorTestSupport.h"

#include "editor/TessaryAudioProcessorEditor.h"

#include <set>

using namespace ProcessorTestSupport;

namespace
{

// Sixteen descriptors and sixteen animals give the 256 possible names the variety test counts on.
const juce::StringArray descriptors { "Amber", "Blue", "Cedar", "Cloud", "Copper", "Golden", "Ivory", "Lunar",
                                      "Moss", "Night", "Quiet", "Rose", "Silver", "Velvet", "Wild", "Winter" };
const juce::StringArray animals { "Badger", "Finch", "Fox", "Hare", "Heron", "Koi", "Lynx", "Moth",
                                  "Otter", "Owl", "Raven", "Stag", "Swan", "Tern", "Wolf", "Wren" };

bool isGeneratedName (const juce::String& name)
{
    // A name passes only as exactly two space-separated tokens, a descriptor then an animal, which
    // rebuild the whole string with one space.
    const auto words = juce::StringArray::fromTokens (name, " ", "");
    return words.size() == 2 && descriptors.contains (words[0]) && animals.contains (words[1])
        && name == words[0] + " " + words[1];
}

TEST (TessaryAudioProcessor, startsFromTheInitialProjectUnderAGeneratedNameWithNothingUnwritten)
{
    TessaryAudioProcessor processor;

    // A fresh processor should hold the initial project with only the identity name differing, no
    // undo history and nothing unwritten.
    auto project = processor.getProjectCopy();
    EXPECT_TRUE (isGeneratedName (project.identityName)) << project.identityName;

    auto expected = Tessary::PerformanceLibrary::makeInitialProject();
    // The generated name is copied into the expected project, so the JSON comparison checks
    // everything else.
    expected.identityName = project.identityName;
    EXPECT_EQ (jsonOf (project), jsonOf (expected));

    EXPECT_EQ (processor.getProjectSectionCount(), 1);
    EXPECT_FALSE (processor.hasUnwrittenProjectChanges());
    EXPECT_FALSE (processor.undoManager.canUndo());
    ASSERT_NE (processor.sectionParameter, nullptr);
    // The section parameter is the processor's only parameter, and it starts on the first step.
    EXPECT_EQ (processor.getParameters().size(), 1);
    EXPECT_EQ (processor.sectionParameter->getValue(), 0.0f);
    EXPECT_FALSE (processor.isAutoAdvanceParameterSelected());

    // The values shared through atomics start idle, with -1 marking no playing section, no playing
    // pattern and no pending request; resyncRequested alone starts set.
    EXPECT_EQ (processor.heldPitchClassMask.load(), 0);
    EXPECT_EQ (processor.lowestHeldPitchClass.load(), 0);
    EXPECT_FALSE (processor.playbackActive.load());
    EXPECT_EQ (processor.playingSectionIndex.load(), -1);
    EXPECT_EQ (processor.playingSectionProgress.load(), 0.0f);
    EXPECT_EQ (processor.playingPatternIndex.load(), -1);
    EXPECT_EQ (processor.playingPatternBeat.load(), 0.0);
    EXPECT_EQ (processor.playingPatternProgress.load(), 0.0f);
    EXPECT_FALSE (processor.releaseNotesRequested.load());
    EXPECT_FALSE (processor.panicRequested.load());
    EXPECT_FALSE (processor.auditionArmed.load());
    EXPECT_EQ (processor.requestedSectionIndex.load(), -1);
    EXPECT_EQ (processor.advanceModeRequest.load(), -1);
    EXPECT_TRUE (processor.resyncRequested.load());
}

TEST (TessaryAudioProcessor, answersTheHostAsAMidiPlugInWithOneEmptyProgram)
{
    TessaryAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Tessary");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    // Program calls are ignored: there stays one nameless program at index 0 whatever the host
    // asks.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");

    // Outside the VST3 and standalone wrappers: no audio bus, and a MIDI effect.
    EXPECT_EQ (processor.getBusCount (true), 0);
    // With no buses at all the processor reports itself a MIDI effect, yet it still accepts both a
    // stereo output layout and an empty one.
    EXPECT_EQ (processor.getBusCount (false), 0);
    EXPECT_TRUE (processor.isMidiEffect());

    juce::AudioProcessor::BusesLayout stereoOut;
    stereoOut.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.isBusesLayoutSupported (stereoOut));
    EXPECT_TRUE (processor.isBusesLayoutSupported ({}));
}

TEST (TessaryAudioProcessor, createsItsOwnEditorWindow)
{
    TessaryAudioProcessor processor;

    // The test owns the editor; destroying it must leave the processor with no active editor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_NE (dynamic_cast<TessaryAudioProcessorEditor*> (editor.get()), nullptr);
    EXPECT_EQ (processor.getActiveEditor(), editor.get());
    EXPECT_GT (editor->getWidth(), 0);
    EXPECT_GT (editor->getHeight(), 0);

    editor.reset();
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}

TEST (TessaryAudioProcessor, namesAnIdentifierByItsHashThroughBothWordLists)
{
    // Expected names worked out by hand from h = h * 31 + c over the 32 characters.
    const std::pair<const char*, const char*> cases[] {
        { "00000000000000000000000000000000", "Amber Badger" },
        { "00000000000001111111111111111111", "Blue Wolf" },
        { "00000000000006666666666666666666", "Ivory Heron" },
        { "0000000000000AAAAAAAAAAAAAAAAAAA", "Blue Wren" },
        { "3F2A9C0D1E4B5A6978C0D1E2F3A4B5C6", "Winter Tern" },
    };

    // The helper is called without an instance, so each expected name depends on the identifier
    // string alone.
    for (const auto& [identifier, name] : cases)
        EXPECT_EQ (TessaryAudioProcessor::friendlyNameForIdentifier (identifier), name) << identifier;
}

TEST (TessaryAudioProcessor, givesNewInstancesGeneratedNamesThatVary)
{
    std::set<juce::String> names;

    // Each loop makes and drops a processor, so every name comes from a separate construction.
    for (int i = 0; i < 6; ++i)
    {
        TessaryAudioProcessor processor;
        const auto name = processor.getProjectCopy().identityName;
        EXPECT_TRUE (isGeneratedName (name)) << name;
        names.insert (name);
    }

    // Six equal names out of 256 would take a broken generator (or odds of 1 in 2^40).
    EXPECT_GT (names.size(), 1u);
}

// A suffix is removed only when it is one space and exactly four upper-case hexadecimal digits
// after a descriptor and an animal in that order. Any other shape, case or spacing leaves the
// stored name as it is, and empty text stays empty.
TEST (TessaryAudioProcessor, dropsOnlyTheExactLegacyHashSuffixFromNames)
{
    const std::pair<const char*, const char*> cases[] {
        { "Moss Otter 3F2A", "Moss Otter" },
        { "Golden Koi 0A1B", "Golden Koi" },
        { "Winter Wren FFFF", "Winter Wren" },
        { "Moss Otter 3f2a", "Moss Otter 3f2a" },       // lower-case digits
        { "moss Otter 3F2A", "moss Otter 3F2A" },       // descriptor is case-sensitive
        { "Moss otter 3F2A", "Moss otter 3F2A" },       // so is the animal
        { "Moss Big Otter 3F2A", "Moss Big Otter 3F2A" },
        { "Golden Koi 0A1B2", "Golden Koi 0A1B2" },     // five digits
        { "Golden Koi 0A1", "Golden Koi 0A1" },         // three digits
        { "Golden Koi 0A1G", "Golden Koi 0A1G" },       // not hexadecimal
        { "Moss Otter", "Moss Otter" },
        { " Moss Otter 3F2A", " Moss Otter 3F2A" },     // a leading space is not a word break
        { "Moss Otter  3F2A", "Moss Otter  3F2A" },     // the middle part would be "Otter "
        { "Moss Otter 3F2A ", "Moss Otter 3F2A " },
        { "Fox Moss 3F2A", "Fox Moss 3F2A" },           // words in the wrong tables
        { "", "" },
    };

    // The helper is static and takes the stored name only, so each row is checked on its own.
    for (const auto& [stored, loaded] : cases)
        EXPECT_EQ (TessaryAudioProcessor::withoutLegacyFriendlyNameHash (stored), loaded) << '"' << stored << '"';
}

} // namespace
