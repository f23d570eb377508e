/*
 * Tests the processor's editing operations on a fixture processor with a counting host listener:
 * replacing whole projects, applying portable JSON, choosing Sections, replacing a Pattern or
 * splitting it into a chain, and writing changes. Each test builds a project with makeProject and
 * changes it through one operation. It then checks the published JSON, the undo history, the
 * unwritten flag, the host's notification counts, and the atomic requests read by the audio
 * thread. Failed operations must return the exact error text and leave the project, the history
 * and the counts untouched.
 */
#include "ProcessorTestSupport.h"

#include <functional>

using namespace ProcessorTestSupport;
using Tessary::Project;

namespace
{

using ProcessorOperations = ProcessorFixture;

// The refusal returns the same message that ProjectCodec::validate gives for this project, whether
// or not the edit is undoable.
TEST_F (ProcessorOperations, refusesAnInvalidProjectWithTheValidationMessageAndChangesNothing)
{
    startFrom (makeProject ({ "Intro", "Verse" }));
    const auto before = currentJson (processor);

    auto invalid = processor.getProjectCopy();
    invalid.midiChannel = 17;
    const auto expected = Tessary::ProjectCodec::validate (invalid).getErrorMessage();
    ASSERT_TRUE (expected.startsWith ("$.midiChannel: ")) << expected;

    for (const auto undoable : { false, true })
    {
        const auto result = processor.replaceProject (invalid, undoable);
        EXPECT_EQ (result.getErrorMessage(), expected);
    }

    EXPECT_EQ (currentJson (processor), before);
    EXPECT_FALSE (processor.undoManager.canUndo());
    EXPECT_EQ (deliveredChangeMessages(), 0);
    EXPECT_EQ (host.parameterInfoChanges, 0);
    EXPECT_FALSE (processor.releaseNotesRequested.load());
}

// A project that validates but cannot be compiled is refused. A direct replace returns the
// compiler's own message, while the undoable path reports only a general edit failure. Neither
// path leaves history, unwritten changes or a change message.
TEST_F (ProcessorOperations, reportsACompileFailureDirectlyOrAsAFailedEdit)
{
    startFrom (makeProject ({ "Intro", "Verse" }));
    const auto before = currentJson (processor);
    // The assertion below confirms this project validates, so the refusal can only come from its
    // repeated Section going past 32768 events.
    const auto oversized = withOversizedSection (processor.getProjectCopy());
    ASSERT_TRUE (Tessary::ProjectCodec::validate (oversized).wasOk());

    EXPECT_EQ (processor.replaceProject (oversized, false).getErrorMessage(),
               "Repeated section exceeds 32768 events; reduce its repeat counts or notes");
    EXPECT_EQ (processor.replaceProject (oversized, true).getErrorMessage(), "Could not apply project edit");

    EXPECT_EQ (currentJson (processor), before);
    EXPECT_FALSE (processor.undoManager.canUndo());
    EXPECT_FALSE (processor.hasUnwrittenProjectChanges());
    EXPECT_EQ (deliveredChangeMessages(), 0);
}

// What each kind of change tells the host and the audio thread.
TEST_F (ProcessorOperations, tellsHostAndAudioThreadWhatKindOfChangeWasApplied)
{
    struct Case
    {
        const char* what;
        std::function<void (Project&)> change;
        bool parameterInfoChanged;
        bool releasesNotes;
    };

    // Section names feed the host's parameter info, so renaming, adding or removing a Section
    // raises parameterInfoChanges. Anything that changes what plays, including the MIDI channel
    // and the playback mode, asks the audio thread to release notes and resync. Renaming the
    // instance or choosing a Section does neither.
    const Case cases[] {
        { "rename a Section", [] (Project& p) { p.sections[1].name = "Chorus"; }, true, false },
        { "rename the instance", [] (Project& p) { p.identityName = "Night Owl"; }, false, false },
        { "choose another Section", [] (Project& p) { p.activeSectionIndex = 2; }, false, false },
        { "change a note", [] (Project& p) { p = withLouderFirstNote (p, 1); }, false, true },
        { "add a Section", [] (Project& p) { p.sections.push_back (p.sections[0]); }, true, true },
        { "remove a Section", [] (Project& p) { p.sections.pop_back(); }, true, true },
        { "switch to Auto-Advance", [] (Project& p) { p.sectionPlaybackMode = Tessary::SectionPlaybackMode::advanceSections; }, false, true },
        { "change the MIDI channel", [] (Project& p) { p.midiChannel = 2; }, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startFrom (makeProject ({ "Intro", "Verse", "Outro" }));

        auto changed = processor.getProjectCopy();
        c.change (changed);
        ASSERT_TRUE (processor.replaceProject (changed, true).wasOk());

        EXPECT_EQ (currentJson (processor), jsonOf (changed));
        EXPECT_EQ (host.parameterInfoChanges, c.parameterInfoChanged ? 1 : 0);
        EXPECT_EQ (host.nonParameterStateChanges, 0);
        EXPECT_EQ (processor.releaseNotesRequested.load(), c.releasesNotes);
        EXPECT_EQ (processor.resyncRequested.load(), c.releasesNotes);
        // Every accepted replace delivers exactly one change message, whatever kind of change it
        // was.
        EXPECT_EQ (deliveredChangeMessages(), 1);
    }
}

// While advanceModeRequest holds a value, a note edit requests neither a release nor a resync, and
// the stored 1 is left for the audio thread.
TEST_F (ProcessorOperations, leavesSoundingNotesAloneWhileAnAutoAdvanceRequestIsPending)
{
    startFrom (makeProject ({ "Intro", "Verse" }));
    processor.advanceModeRequest.store (1);

    ASSERT_TRUE (processor.replaceProject (withLouderFirstNote (processor.getProjectCopy()), true).wasOk());

    EXPECT_FALSE (processor.releaseNotesRequested.load());
    EXPECT_FALSE (processor.resyncRequested.load());
    EXPECT_EQ (processor.advanceModeRequest.load(), 1);
}

TEST_F (ProcessorOperations, keepsTheParameterOnTheActiveSectionOrOnAutoAdvance)
{
    startFrom (makeProject ({ "Intro", "Verse", "Bridge", "Outro" }, 2));
    // With four Sections, index 2 sits at 2/4 on the parameter, so it reads 0.5 before any change.
    EXPECT_FLOAT_EQ (parameter().getValue(), 0.5f);

    auto advancing = processor.getProjectCopy();
    advancing.sectionPlaybackMode = Tessary::SectionPlaybackMode::advanceSections;
    ASSERT_TRUE (processor.replaceProject (advancing, false).wasOk());
    // Switching the project to advance moves the parameter to 1.0, the Auto-Advance end.
    EXPECT_EQ (parameter().getValue(), 1.0f);
    EXPECT_TRUE (processor.isAutoAdvanceParameterSelected());

    // Applied values are plain sets: the host hears of none of them.
    EXPECT_EQ (host.valueChanges, 0);

    // The host moves the parameter; the next applied project puts it back.
    parameter().setValue (0.0f);
    // The host has moved the parameter to 0.0. Dropping to three Sections and looping puts index 2
    // at 2/3, which replaces the host's value.
    auto looping = processor.getProjectCopy();
    looping.sectionPlaybackMode = Tessary::SectionPlaybackMode::loopSection;
    looping.sections.pop_back();
    ASSERT_TRUE (processor.replaceProject (looping, false).wasOk());
    EXPECT_FLOAT_EQ (parameter().getValue(), 2.0f / 3.0f);
    EXPECT_FALSE (processor.isAutoAdvanceParameterSelected());
}

// A portable project counts as state the host must hear of, and its new Section names change the
// parameter info. The second call shows that the undoable flag alone decides whether history is
// kept.
TEST_F (ProcessorOperations, appliesAPortableProjectAndTellsTheHostItsStateChanged)
{
    startFrom (makeProject ({ "Intro", "Verse" }));
    auto incoming = makeProject ({ "A", "B", "C" }, 1);
    incoming.identityName = "Rose Finch";

    ASSERT_TRUE (processor.applyPortableProject (Tessary::ProjectCodec::toVar (incoming), true).wasOk());
    EXPECT_EQ (currentJson (processor), jsonOf (incoming));
    EXPECT_EQ (host.nonParameterStateChanges, 1);
    EXPECT_EQ (host.parameterInfoChanges, 1);
    EXPECT_TRUE (processor.undoManager.canUndo());

    processor.undoManager.clearUndoHistory();
    ASSERT_TRUE (processor.applyPortableProject (Tessary::ProjectCodec::toVar (makeProject ({ "X" })), false).wasOk());
    EXPECT_FALSE (processor.undoManager.canUndo());
}

// The error text comes unchanged from ProjectCodec::fromVar, checked both for an object with an
// extra property and for a plain string.
TEST_F (ProcessorOperations, refusesAPortableProjectThatDoesNotReadWithTheReadersMessage)
{
    startFrom (makeProject ({ "Intro", "Verse" }));
    const auto before = currentJson (processor);

    auto json = Tessary::ProjectCodec::toVar (processor.getProjectCopy());
    json.getDynamicObject()->setProperty ("colour", "blue");

    Project scratch;
    const auto expected = Tessary::ProjectCodec::fromVar (json, scratch).getErrorMessage();
    ASSERT_TRUE (expected.isNotEmpty());

    EXPECT_EQ (processor.applyPortableProject (json, true).getErrorMessage(), expected);
    EXPECT_EQ (processor.applyPortableProject (juce::var ("not a project"), true).getErrorMessage(),
               Tessary::ProjectCodec::fromVar (juce::var ("not a project"), scratch).getErrorMessage());
    EXPECT_EQ (currentJson (processor), before);
    EXPECT_EQ (host.nonParameterStateChanges, 0);
    EXPECT_FALSE (processor.undoManager.canUndo());
}

// Choosing Section 2 of three sets the project's index, queues it in requestedSectionIndex for the
// audio thread, and moves the parameter to 2/3. It leaves no undo entry, no unwritten change, no
// note release and no host value change.
TEST_F (ProcessorOperations, choosesASectionWithoutUndoAndQueuesItForTheAudioThread)
{
    startFrom (makeProject ({ "Intro", "Verse", "Outro" }));

    ASSERT_TRUE (processor.setActiveSectionIndex (2, false).wasOk());
    EXPECT_EQ (processor.getProjectCopy().activeSectionIndex, 2);
    EXPECT_EQ (processor.requestedSectionIndex.load(), 2);
    EXPECT_FLOAT_EQ (parameter().getValue(), 2.0f / 3.0f);
    EXPECT_FALSE (processor.undoManager.canUndo());
    EXPECT_FALSE (processor.hasUnwrittenProjectChanges());
    EXPECT_FALSE (processor.releaseNotesRequested.load());
    EXPECT_EQ (host.valueChanges, 0);
    EXPECT_EQ (deliveredChangeMessages(), 1);

    // With host notification: one gesture carrying the new value.
    ASSERT_TRUE (processor.setActiveSectionIndex (1, true).wasOk());
    EXPECT_EQ (host.gestureBegins, 1);
    EXPECT_EQ (host.gestureEnds, 1);
    EXPECT_EQ (host.valueChanges, 1);
    // Section 1 of three reaches the host as 1/3.
    EXPECT_FLOAT_EQ (host.lastValue, 1.0f / 3.0f);
}

// With three Sections, index 3 is one past the end, so only 0 to 2 are accepted. Nothing is
// queued, and requestedSectionIndex stays at -1.
TEST_F (ProcessorOperations, refusesASectionIndexOutOfRange)
{
    startFrom (makeProject ({ "Intro", "Verse", "Outro" }, 1));
    const auto before = currentJson (processor);

    for (const auto index : { 5, 3, -1 })
    {
        EXPECT_EQ (processor.setActiveSectionIndex (index, true).getErrorMessage(), "Section index is out of range") << index;
        EXPECT_EQ (processor.requestedSectionIndex.load(), -1);
    }

    EXPECT_EQ (currentJson (processor), before);
    EXPECT_EQ (host.valueChanges, 0);
    EXPECT_EQ (deliveredChangeMessages(), 0);
}

// With the parameter at 1.0, the host has chosen Auto-Advance. From there,
// notifyActiveSectionToHost sends nothing, and choosing a Section changes only the project's
// index.
TEST_F (ProcessorOperations, doesNotQueueASectionWhileTheHostHasChosenAutoAdvance)
{
    startFrom (makeProject ({ "Intro", "Verse", "Outro" }));
    parameter().setValue (1.0f);
    ASSERT_TRUE (processor.isAutoAdvanceParameterSelected());

    // The host's Auto-Advance stays untold: notifyActiveSectionToHost does nothing there.
    processor.notifyActiveSectionToHost();
    EXPECT_EQ (host.valueChanges, 0);

    ASSERT_TRUE (processor.setActiveSectionIndex (1, false).wasOk());
    EXPECT_EQ (processor.requestedSectionIndex.load(), -1);
    EXPECT_EQ (processor.getProjectCopy().activeSectionIndex, 1);

    // The Section only becomes the one shown: the parameter stays on the host's Auto-Advance.
    EXPECT_TRUE (processor.isAutoAdvanceParameterSelected());
    EXPECT_EQ (host.valueChanges, 0);
}

TEST_F (ProcessorOperations, replacesOnePatternUndoablyAfterCheckingBothIndices)
{
    startFrom (makeProject ({ "Intro", "Verse" }));
    const auto before = currentJson (processor);
    auto pattern = processor.getProjectCopy().sections[1].sequence[0];
    pattern.swing = 0.25;

    // Section 2 does not exist in a two-Section project, and each Section here holds one Pattern,
    // so Pattern 1 is also out of range.
    EXPECT_EQ (processor.replacePattern (pattern, 2, 0, true).getErrorMessage(), "Section index is out of range");
    EXPECT_EQ (processor.replacePattern (pattern, -1, 0, true).getErrorMessage(), "Section index is out of range");
    EXPECT_EQ (processor.replacePattern (pattern, 1, 1, true).getErrorMessage(), "Pattern index is out of range");
    EXPECT_EQ (currentJson (processor), before);

    ASSERT_TRUE (processor.replacePattern (pattern, 1, 0, true).wasOk());
    EXPECT_EQ (processor.getProjectCopy().sections[1].sequence[0].swing, 0.25);
    // Only the targeted Pattern changes; the same Pattern in the other Section keeps its swing.
    EXPECT_EQ (processor.getProjectCopy().sections[0].sequence[0].swing, 0.0);
    EXPECT_TRUE (processor.undoManager.canUndo());
}

TEST_F (ProcessorOperations, splitsAPatternIntoAChainUpToSixteenPatterns)
{
    auto project = makeProject ({ "Intro" });
    auto& sequence = project.sections[0].sequence;
    sequence.push_back (sequence[0]);
    sequence.push_back (sequence[0]);
    sequence[0].name = "First";
    sequence[1].name = "Second";
    sequence[2].name = "Third";
    startFrom (project);
    const auto before = currentJson (processor);

    // Builds a chain of copies of the second Pattern, named Split 1 up to Split n.
    const auto chainOf = [&] (int size)
    {
        std::vector<Tessary::Performance> chain ((size_t) size, sequence[1]);

        for (int i = 0; i < size; ++i)
            chain[(size_t) i].name = "Split " + juce::String (i + 1);

        return chain;
    };

    EXPECT_EQ (processor.replacePatternChain (chainOf (2), 1, 0, true).getErrorMessage(), "Section index is out of range");
    EXPECT_EQ (processor.replacePatternChain (chainOf (2), 0, 3, true).getErrorMessage(), "Pattern index is out of range");
    // An empty chain with a bad Section index still reports the Section, so the indices are
    // checked before the chain is.
    EXPECT_EQ (processor.replacePatternChain ({}, 1, 0, true).getErrorMessage(), "Section index is out of range");
    EXPECT_EQ (processor.replacePatternChain ({}, 0, 1, true).getErrorMessage(), "Pattern chain must contain at least one Pattern");
    // The limit counts the Section after the split: 3 Patterns, minus the one replaced, plus 15
    // gives 17, above 16. A chain of 14 gives exactly 16 and is accepted.
    EXPECT_EQ (processor.replacePatternChain (chainOf (15), 0, 1, true).getErrorMessage(),
               "Cannot split Pattern: the Section would contain 17 Patterns, above the limit of 16");
    EXPECT_EQ (currentJson (processor), before);
    EXPECT_FALSE (processor.undoManager.canUndo());

    ASSERT_TRUE (processor.replacePatternChain (chainOf (14), 0, 1, true).wasOk());
    const auto after = processor.getProjectCopy();
    const auto& result = after.sections[0].sequence;
    ASSERT_EQ (result.size(), 16u);
    // The replaced Pattern's neighbours keep their places on both sides of the chain.
    EXPECT_EQ (result.front().name, "First");
    EXPECT_EQ (result[1].name, "Split 1");
    EXPECT_EQ (result[14].name, "Split 14");
    EXPECT_EQ (result.back().name, "Third");
    EXPECT_TRUE (processor.undoManager.canUndo());
}

// Only a change to the project counts as unwritten; choosing a Section never does. Writing makes
// the published snapshot the baseline and tells the host once.
TEST_F (ProcessorOperations, writesChangesAndNeverCountsTheActiveSectionAsUnwritten)
{
    startFrom (makeProject ({ "Intro", "Verse" }));

    ASSERT_TRUE (processor.setActiveSectionIndex (1, false).wasOk());
    EXPECT_FALSE (processor.hasUnwrittenProjectChanges());

    const auto written = processor.getEditBaseline();
    ASSERT_TRUE (processor.replaceProject (withLouderFirstNote (processor.getProjectCopy()), true).wasOk());
    EXPECT_TRUE (processor.hasUnwrittenProjectChanges());
    // The baseline stays the last written snapshot until writeProjectChanges is called.
    EXPECT_EQ (processor.getEditBaseline(), written);
    forgetNotifications();

    ASSERT_TRUE (processor.writeProjectChanges().wasOk());
    EXPECT_FALSE (processor.hasUnwrittenProjectChanges());
    EXPECT_EQ (processor.getEditBaseline(), processor.getProjectSnapshot());
    EXPECT_EQ (host.nonParameterStateChanges, 1);
    EXPECT_EQ (deliveredChangeMessages(), 1);

    // A rename is a change to write, though not a musical one.
    auto renamed = processor.getProjectCopy();
    renamed.identityName = "Cedar Owl";
    ASSERT_TRUE (processor.replaceProject (renamed, true).wasOk());
    EXPECT_TRUE (processor.hasUnwrittenProjectChanges());
}

TEST_F (ProcessorOperations, pushesTheActiveSectionToTheHostAsOneGesture)
{
    // Four Sections with index 3 give 3/4. The parameter is first set to 0.0, so the push visibly
    // moves it back.
    startFrom (makeProject ({ "Intro", "Verse", "Bridge", "Outro" }, 3));
    parameter().setValue (0.0f);

    processor.notifyActiveSectionToHost();
    EXPECT_EQ (host.gestureBegins, 1);
    EXPECT_EQ (host.gestureEnds, 1);
    EXPECT_EQ (host.valueChanges, 1);
    EXPECT_FLOAT_EQ (host.lastValue, 0.75f);
    EXPECT_FLOAT_EQ (parameter().getValue(), 0.75f);
}

} // namespace
