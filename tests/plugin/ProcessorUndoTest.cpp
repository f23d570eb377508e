#include "ProcessorTestSupport.h"

#include "plugin/ProjectChangeAction.h"
#include "support/MessageLoop.h"

#include <thread>

using namespace ProcessorTestSupport;
using Tessary::Project;

namespace
{

using ProcessorUndo = ProcessorFixture;

Project withSwing (Project project, double swing)
{
    project.sections[0].sequence[0].swing = swing;
    return project;
}

double swingOf (const TessaryAudioProcessor& processor)
{
    return processor.getProjectCopy().sections[0].sequence[0].swing;
}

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

    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_DOUBLE_EQ (swingOf (processor), 0.3);
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_DOUBLE_EQ (swingOf (processor), 0.2);
    EXPECT_FALSE (processor.hasUnwrittenProjectChanges());   // back at what was written
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_DOUBLE_EQ (swingOf (processor), 0.0);
    EXPECT_FALSE (processor.undoManager.canUndo());

    ASSERT_TRUE (processor.undoManager.redo());
    EXPECT_DOUBLE_EQ (swingOf (processor), 0.2);

    // A new edit after a redo is a step of its own, and drops what could still be redone.
    edit (0.6);
    EXPECT_FALSE (processor.undoManager.canRedo());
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
    forgetNotifications();

    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (currentJson (processor), original);
    EXPECT_EQ (processor.getProjectSectionCount(), 2);
    EXPECT_FLOAT_EQ (parameter().getValue(), 0.5f);
    EXPECT_EQ (host.parameterInfoChanges, 1);
    EXPECT_TRUE (processor.releaseNotesRequested.load());
    EXPECT_EQ (deliveredChangeMessages(), 1);
    EXPECT_FALSE (processor.undoManager.canUndo());

    forgetNotifications();
    ASSERT_TRUE (processor.undoManager.redo());
    EXPECT_EQ (currentJson (processor), jsonOf (grown));
    EXPECT_FLOAT_EQ (parameter().getValue(), 0.75f);
    EXPECT_EQ (host.parameterInfoChanges, 1);
    EXPECT_FALSE (processor.undoManager.canRedo());
    EXPECT_EQ (processor.undoManager.getNumActionsInCurrentTransaction(), 0);
}

TEST_F (ProcessorUndo, measuresAStepByTheLengthOfBothProjectTexts)
{
    const std::pair<size_t, int> lengths[] { { 0, 1 }, { 400, 1 }, { 511, 1 }, { 512, 2 },
                                             { 600, 2 }, { 767, 2 }, { 768, 3 }, { 25600, 100 } };

    for (const auto& [characters, units] : lengths)
        EXPECT_EQ (Tessary::ProjectChangeAction::sizeInUnitsForLength (characters), units) << characters;

    // Counted on the multi-line texts of both projects.
    const auto before = makeProject ({ "Intro" });
    const auto after = makeProject ({ "Intro", "Verse", "Outro" });
    Tessary::ProjectChangeAction action ([] (const Project&) { return juce::Result::ok(); }, before, after);
    const auto characters = (size_t) (jsonOf (before).length() + jsonOf (after).length());
    ASSERT_GT (characters, 511u);
    EXPECT_EQ (action.getSizeInUnits(), (int) (characters / 256));
}

TEST (ProjectChangeAction, performsAndUndoesThroughItsApplyFunctionOnly)
{
    const auto before = makeProject ({ "Before" });
    const auto after = makeProject ({ "After" });
    std::vector<juce::String> applied;
    auto result = juce::Result::ok();

    Tessary::ProjectChangeAction action ([&] (const Project& p) { applied.push_back (p.sections[0].name); return result; },
                                         before, after);
    EXPECT_TRUE (action.perform());
    EXPECT_TRUE (action.undo());
    EXPECT_EQ (applied, (std::vector<juce::String> { "After", "Before" }));

    result = juce::Result::fail ("no");
    EXPECT_FALSE (action.perform());
    EXPECT_FALSE (action.undo());

    Tessary::ProjectChangeAction empty ({}, before, after);
    EXPECT_FALSE (empty.perform());
    EXPECT_FALSE (empty.undo());
}

TEST_F (ProcessorUndo, restoringHostStateClearsTheHistory)
{
    startFrom (makeProject ({ "Intro" }));
    const auto saved = stateOf (processor);
    ASSERT_TRUE (processor.replaceProject (withSwing (processor.getProjectCopy(), 0.3), true).wasOk());
    ASSERT_TRUE (processor.undoManager.canUndo());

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
    EXPECT_TRUE (processor.undoManager.canUndo());

    TessaryTest::runMessagesUntil ([&] { return ! processor.undoManager.canUndo(); });

    EXPECT_FALSE (processor.undoManager.canUndo());
}

} // namespace
