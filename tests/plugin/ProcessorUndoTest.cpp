/*
 * Tests the processor's undo history. Recorded replaceProject calls are grouped into undo steps;
 * undo and redo reapply stored projects with the host notifications but record nothing; a step's
 * size is measured from both project texts; and restoring host state clears the history, on the
 * message thread when restored from another thread. ProjectChangeAction is also tested on its own
 * with an apply function that records what it receives. Each fixture test begins with startFrom,
 * so history and notification counts start empty.
 */
#include "ProcessorTestSupport.h"

#include "plugin/ProjectChangeAction.h"
#include "support/MessageLoop.h"

#include <thread>

using namespace ProcessorTestSupport;
using Tessary::Project;

namespace
{

using ProcessorUndo = ProcessorFixture;

// Sets swing on the first Sequence entry of the first Section, the one value the grouping test
// varies; swingOf reads it back from a copy of the current project.
Project withSwing (Project project, double swing)
{
    project.sections[0].sequence[0].swing = swing;
    return project;
}

double swingOf (const TessaryAudioProcessor& processor)
{
    return processor.getProjectCopy().sections[0].sequence[0].swing;
}

// Expected steps, traced: 0.1 and 0.2 share one step (0.0 to 0.2); Write closes it; 0.3 is alone
// (0.2 to 0.3); beginNewTransaction opens a step holding 0.4 and 0.5 (0.3 to 0.5, two actions).
// That gives three undos from 0.5 back to 0.0.
TEST_F (ProcessorUndo, groupsEditsIntoStepsAtWriteAtTheEditorsTransactionsAndAfterEachUndoOrRedo)
{
    startFrom (makeProject ({ "Intro", "Verse" }));
    const auto edit = [this] (double swing)
    {
        ASSERT_TRUE (processor.replaceProject (withSwing (processor.getProjectCopy(), swing), true).wasOk());
    };

    edit (0.1);
    edit (0.2);                                   // joins the first step
    ASSERT_TRUE (processor.writeProjectChanges().wasOk());
    edit (0.3);                                   // a step of its own after Write
    processor.undoManager.beginNewTransaction();  // as the editor does before a note gesture
    edit (0.4);
    edit (0.5);

    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Edit Tessary project");
    EXPECT_EQ (processor.undoManager.getNumActionsInCurrentTransaction(), 2);

    // One undo reverts both 0.4 and 0.5 together, which shows they were a single step.
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_DOUBLE_EQ (swingOf (processor), 0.3);
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_DOUBLE_EQ (swingOf (processor), 0.2);
    EXPECT_FALSE (processor.hasUnwrittenProjectChanges());   // back at what was written
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_DOUBLE_EQ (swingOf (processor), 0.0);
    EXPECT_FALSE (processor.undoManager.canUndo());

    // Redo reapplies the whole first step at once, so swing goes straight from 0.0 to 0.2 and
    // never shows 0.1.
    ASSERT_TRUE (processor.undoManager.redo());
    EXPECT_DOUBLE_EQ (swingOf (processor), 0.2);

    // A new edit after a redo is a step of its own, and drops what could still be redone.
    edit (0.6);
    EXPECT_FALSE (processor.undoManager.canRedo());
    // Two undos take 0.6 back to 0.2 and then to 0.0, so 0.6 was recorded as its own step after
    // the redone step.
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_DOUBLE_EQ (swingOf (processor), 0.2);
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_DOUBLE_EQ (swingOf (processor), 0.0);
}

TEST_F (ProcessorUndo, undoAndRedoReapplyTheProjectWithItsNotificationsButRecordNothing)
{
    startFrom (makeProject ({ "Intro", "Verse" }, 1));
    const auto original = currentJson (processor);

    auto grown = makeProject ({ "Intro", "Verse", "Bridge", "Outro" }, 3);
    ASSERT_TRUE (processor.replaceProject (grown, true).wasOk());
    // Forgetting here means the counts below measure only what the undo itself sends, not the
    // recorded replace.
    forgetNotifications();

    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (currentJson (processor), original);
    EXPECT_EQ (processor.getProjectSectionCount(), 2);
    // 0.5 and 0.75 are the expected normalised parameter values for active Section 1 of 2 and
    // Section 3 of 4.
    EXPECT_FLOAT_EQ (parameter().getValue(), 0.5f);
    // The Section count changes from 4 to 2, so the host is told once that parameter info changed.
    EXPECT_EQ (host.parameterInfoChanges, 1);
    EXPECT_TRUE (processor.releaseNotesRequested.load());
    EXPECT_EQ (deliveredChangeMessages(), 1);
    // Only the one recorded step existed, and the undo added none of its own.
    EXPECT_FALSE (processor.undoManager.canUndo());

    forgetNotifications();
    ASSERT_TRUE (processor.undoManager.redo());
    EXPECT_EQ (currentJson (processor), jsonOf (grown));
    EXPECT_FLOAT_EQ (parameter().getValue(), 0.75f);
    EXPECT_EQ (host.parameterInfoChanges, 1);
    EXPECT_FALSE (processor.undoManager.canRedo());
    // Redo applies the stored step without opening a new action in the current transaction.
    EXPECT_EQ (processor.undoManager.getNumActionsInCurrentTransaction(), 0);
}

TEST_F (ProcessorUndo, measuresAStepByTheLengthOfBothProjectTexts)
{
    // Units are length / 256 with a minimum of 1: 0 and 511 give 1, 512 and 767 give 2, 768 gives
    // 3, and 25600 gives 100.
    const std::pair<size_t, int> lengths[] { { 0, 1 }, { 400, 1 }, { 511, 1 }, { 512, 2 },
                                             { 600, 2 }, { 767, 2 }, { 768, 3 }, { 25600, 100 } };

    for (const auto& [characters, units] : lengths)
        EXPECT_EQ (Tessary::ProjectChangeAction::sizeInUnitsForLength (characters), units) << characters;

    // Counted in characters of the multi-line texts of both projects, as validation measured them
    // (names outside ASCII take more bytes than characters).
    auto before = makeProject ({ "Intro" });
    // Non-ASCII identity and Section names make the UTF-8 byte count larger than the character
    // count, so the check at the end can tell which of the two is measured.
    before.identityName = juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe2\x99\xab"));
    auto after = makeProject ({ "Intro", juce::String (juce::CharPointer_UTF8 ("V\xc3\xa9rse")), "Outro" });
    after.identityName = before.identityName;
    startFrom (before);
    processor.undoManager.clearUndoHistory();
    ASSERT_TRUE (processor.replaceProject (after, true).wasOk());

    const auto characters = (size_t) (jsonOf (before).length() + jsonOf (after).length());
    ASSERT_GT (characters, 511u);
    ASSERT_LT (characters, (size_t) (jsonOf (before).getNumBytesAsUTF8() + jsonOf (after).getNumBytesAsUTF8()));
    // With more than 511 characters the minimum of one unit no longer applies, so the units are
    // exactly characters / 256.
    EXPECT_EQ (processor.undoManager.getNumberOfUnitsTakenUpByStoredCommands(), (int) (characters / 256));
}

// Compares snapshot pointers, not contents: undo must republish the very object recorded as
// before, and redo the very object recorded as after.
TEST_F (ProcessorUndo, undoAndRedoPublishTheRecordedSnapshotsThemselves)
{
    startFrom (makeProject ({ "Intro" }));
    const auto first = processor.getProjectSnapshot();
    ASSERT_TRUE (processor.replaceProject (withSwing (processor.getProjectCopy(), 0.5), true).wasOk());
    const auto second = processor.getProjectSnapshot();
    ASSERT_NE (second, first);

    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (processor.getProjectSnapshot(), first);
    ASSERT_TRUE (processor.undoManager.redo());
    EXPECT_EQ (processor.getProjectSnapshot(), second);
}

// Perform hands the after snapshot to the apply function and undo hands the before snapshot. Each
// returns whether the function's Result was ok.
TEST (ProjectChangeAction, performsAndUndoesThroughItsApplyFunctionOnly)
{
    const auto before = std::make_shared<const Project> (makeProject ({ "Before" }));
    const auto after = std::make_shared<const Project> (makeProject ({ "After" }));
    std::vector<const Project*> applied;
    auto result = juce::Result::ok();

    // The snapshots themselves reach the apply step: nothing is copied.
    Tessary::ProjectChangeAction action ([&] (const auto& p) { applied.push_back (p.get()); return result; },
                                         before, after, 1000);
    EXPECT_TRUE (action.perform());
    EXPECT_TRUE (action.undo());
    EXPECT_EQ (applied, (std::vector<const Project*> { after.get(), before.get() }));
    // The size given as 1000 characters is 1000 / 256, which is 3 units.
    EXPECT_EQ (action.getSizeInUnits(), 3);

    result = juce::Result::fail ("no");
    EXPECT_FALSE (action.perform());
    EXPECT_FALSE (action.undo());

    // With an empty apply function, perform and undo both report failure.
    Tessary::ProjectChangeAction empty ({}, before, after, 0);
    EXPECT_FALSE (empty.perform());
    EXPECT_FALSE (empty.undo());
}

TEST_F (ProcessorUndo, restoringHostStateClearsTheHistory)
{
    startFrom (makeProject ({ "Intro" }));
    const auto saved = stateOf (processor);
    ASSERT_TRUE (processor.replaceProject (withSwing (processor.getProjectCopy(), 0.3), true).wasOk());
    ASSERT_TRUE (processor.undoManager.canUndo());

    // The saved state predates the swing edit, so restoring it both reverts swing and drops the
    // step that recorded the edit.
    restore (processor, saved);
    EXPECT_FALSE (processor.undoManager.canUndo());
    EXPECT_DOUBLE_EQ (swingOf (processor), 0.0);
}

TEST_F (ProcessorUndo, restoringHostStateOffTheMessageThreadClearsTheHistoryThere)
{
    startFrom (makeProject ({ "Intro" }));
    const auto saved = stateOf (processor);
    ASSERT_TRUE (processor.replaceProject (withSwing (processor.getProjectCopy(), 0.3), true).wasOk());

    std::thread hostThread ([&] { restore (processor, saved); });
    hostThread.join();

    // Restored at once; the history, which belongs to the message thread, is cleared there.
    EXPECT_DOUBLE_EQ (swingOf (processor), 0.0);
    // The host thread applies the project itself but leaves the history alone, so the step can
    // still be undone until the message loop runs.
    EXPECT_TRUE (processor.undoManager.canUndo());

    // Pumps messages until the clearing has been delivered on the message thread.
    TessaryTest::runMessagesUntil ([&] { return ! processor.undoManager.canUndo(); });

    EXPECT_FALSE (processor.undoManager.canUndo());
}

} // namespace
