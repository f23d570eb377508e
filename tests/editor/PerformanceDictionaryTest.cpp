/*
 * Checks how a long factory performance is planned as one Pattern or as a chain of shorter pieces,
 * and what the dictionary list promises and does when a row is clicked. The first three tests call
 * DictionaryLoad directly on performances built by performanceOf and compare against texts built
 * by arrowText. The fixture tests open the editor on a Section of numbered Patterns, pick a row
 * through a synthetic mouse click, and then inspect the active sequence, status line, audition
 * flag and undo history. openOnSection (or openEditor) must run before rowOf and clickRow, since
 * both read the editor's dictionary list.
 */
#include "ProjectEditorFixture.h"

#include "core/PerformanceLibrary.h"
#include "editor/DictionaryLoad.h"
#include "editor/EditorTexts.h"
#include "kit/ScalableTestEditor.h"

using TessaryTest::ProjectEditorFixture;
namespace DictionaryLoad = Tessary::DictionaryLoad;

namespace
{
// Builds a performance of the given length with two voices and one 1-beat note every 2 beats. For
// 17 beats the notes start at 0, 2, ..., 16, nine in all. The category is fixed to "Piano", which
// the whole-load row summary below expects to see.
Tessary::Performance performanceOf (double beats, int repeats = 1, const juce::String& name = "Long Line")
{
    Tessary::Performance performance;
    performance.name = name;
    performance.category = "Piano";
    performance.lengthBeats = beats;
    performance.repeatCount = repeats;
    performance.voices = { { 0, "Voice 1" }, { 1, "Voice 2" } };

    // The loop runs while start is strictly below beats, so 16.0000000005 beats still gets a note
    // at beat 16 while 16.0 does not.
    for (double start = 0.0; start < beats; start += 2.0)
    {
        Tessary::NoteEvent note;
        // Each start beat gives a different id, so no two notes share one.
        note.id = "n" + juce::String (start);
        note.startBeat = start;
        note.durationBeats = 1.0;
        performance.notes.push_back (note);
    }

    return performance;
}

juce::String arrowText (const juce::String& bars, int count)
{
    // Expected summary for a chained load: the bar text, an escaped UTF-8 character, the piece
    // count and "patterns". For example arrowText ("16 bars", 8) ends in "8 patterns".
    return bars + " " + juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x92")) + " " + juce::String (count) + " patterns";
}
} // namespace

//==============================================================================
TEST (DictionaryLoadPlan, ChainsForLengthRepeatsAndRoom)
{
    // sectionPatterns is how many Patterns the Section already holds; the chain takes the place of
    // one of them.
    struct Case
    {
        double beats;
        int repeats;
        int sectionPatterns;
        std::vector<double> pieceLengths;   // one repetition
    };

    // Every row here fits room = 17 - sectionPatterns, so 16 Patterns leave 1 slot and 12 leave 5.
    // For example, 24 beats repeated twice into 11 gives 6 slots: 2-bar (8-beat) pieces make 3 per
    // repetition, 6 in all, and fit. Into 12 only 5 slots remain, so 4-bar pieces are used, 16 + 8
    // per repetition, which makes 4.
    const Case cases[] = {
        { 4.0, 1, 1, { 4.0 } },
        { 16.0, 1, 16, { 16.0 } },                   // whole, even into a full Section
        { 16.0000000005, 1, 16, { 16.0000000005 } }, // inside the margin: whole too
        { 17.0, 1, 1, { 8.0, 8.0, 1.0 } },
        { 64.0, 1, 1, std::vector<double> (8, 8.0) },
        { 64.0, 1, 12, { 16.0, 16.0, 16.0, 16.0 } }, // 5 slots: 2-bar pieces need 8
        { 128.0, 1, 1, std::vector<double> (16, 8.0) },
        { 128.0, 1, 2, std::vector<double> (8, 16.0) },
        { 24.0, 2, 11, { 8.0, 8.0, 8.0 } },          // six Patterns with six slots
        { 24.0, 2, 12, { 16.0, 8.0 } },              // five slots: 4-bar pieces, four Patterns
    };

    for (const auto& c : cases)
    {
        const auto source = performanceOf (c.beats, c.repeats);
        std::vector<Tessary::Performance> chain;
        // planChain fills chain and returns a result; on success the chain holds every piece in
        // play order.
        const auto result = DictionaryLoad::planChain (source, c.sectionPatterns, chain);
        const auto label = juce::String (c.beats, 10) + " beats x" + juce::String (c.repeats) + " into " + juce::String (c.sectionPatterns);

        ASSERT_TRUE (result.wasOk()) << label << ": " << result.getErrorMessage();
        // A whole load is one piece whatever the repeat count, because repeatCount is kept on it.
        // A split is laid out once per repetition: 24 beats x2 into 11 expects 3 * 2 = 6 pieces.
        ASSERT_EQ (chain.size(), c.pieceLengths.size() * (size_t) (c.pieceLengths.size() == 1 ? 1 : c.repeats)) << label;

        // The modulo walks pieceLengths again for each repetition, so piece 4 of that case is
        // compared with pieceLengths[1].
        for (size_t i = 0; i < chain.size(); ++i)
            EXPECT_DOUBLE_EQ (chain[i].lengthBeats, c.pieceLengths[i % c.pieceLengths.size()]) << label << " piece " << i;

        // A whole load keeps the performance as it is, name and repeat count included.
        if (c.pieceLengths.size() == 1)
        {
            EXPECT_EQ (chain[0].name, source.name) << label;
            EXPECT_EQ (chain[0].repeatCount, c.repeats) << label;
        }
        else
        {
            // Split pieces carry a suffix after the name, and the first gets " A".
            EXPECT_EQ (chain[0].name, source.name + " A") << label;
        }
    }
}

TEST (DictionaryLoadPlan, RefusalNamesWhatIsNeededAndTheRoomLeft)
{
    // Each message names the pieces needed with 4-bar fragments and the slots left. For 300 beats,
    // 300 / 16 = 18.75, which rounds up to 19 against the 16 slots of a one-Pattern Section.
    struct Case
    {
        double beats;
        int repeats;
        int sectionPatterns;
        const char* message;
    };

    const Case cases[] = {
        { 64.0, 1, 16, "Cannot load 'Long Line': it needs 4 Patterns even with 4-bar fragments, but this Section has room for only 1" },
        { 128.0, 1, 10, "Cannot load 'Long Line': it needs 8 Patterns even with 4-bar fragments, but this Section has room for only 7" },
        { 24.0, 2, 14, "Cannot load 'Long Line': it needs 4 Patterns even with 4-bar fragments, but this Section has room for only 3" },
        { 300.0, 1, 1, "Cannot load 'Long Line': it needs 19 Patterns even with 4-bar fragments, but this Section has room for only 16" },
    };

    for (const auto& c : cases)
    {
        // The chain starts with a marker performance so the test can show that a refusal leaves
        // the output vector exactly as it was.
        std::vector<Tessary::Performance> chain { performanceOf (4.0, 1, "untouched") };
        const auto result = DictionaryLoad::planChain (performanceOf (c.beats, c.repeats), c.sectionPatterns, chain);
        EXPECT_EQ (result.getErrorMessage(), c.message);
        ASSERT_EQ (chain.size(), 1u);
        EXPECT_EQ (chain[0].name, "untouched");
    }
}

// rowSummaryText must agree with what planChain would do in a one-Pattern Section (16 slots). A
// whole load shows category, lines and bars; a chain shows the piece count.
TEST (DictionaryLoadPlan, RowSummaryPromisesWhatALoadDoes)
{
    // Lengths around the whole-load margin and the 2-bar/4-bar switch.
    for (const auto beats : { 4.0, 16.0, 16.0000000005, 16.000000001, 16.0000001, 17.0, 24.0, 64.0, 128.0, 128.5, 200.0 })
    {
        const auto performance = performanceOf (beats);
        std::vector<Tessary::Performance> chain;
        const auto result = DictionaryLoad::planChain (performance, 1, chain);
        const auto summary = DictionaryLoad::rowSummaryText (performance);
        const auto label = juce::String (beats, 10);

        // Three outcomes per length: whole, chained and fitting, or refused. The expected summary
        // differs for each.
        if (DictionaryLoad::loadsWhole (beats))
        {
            ASSERT_TRUE (result.wasOk()) << label;
            EXPECT_EQ (chain.size(), 1u) << label;
            EXPECT_EQ (summary, "Piano  -  2 lines  -  " + Tessary::EditorTexts::barCountText (beats)) << label;
        }
        else if (result.wasOk())
        {
            EXPECT_EQ (summary, arrowText (Tessary::EditorTexts::barCountText (beats), (int) chain.size())) << label;
        }
        else
        {
            // Too long for any Section: the row still says what 4-bar pieces would make.
            EXPECT_EQ (summary, arrowText (Tessary::EditorTexts::barCountText (beats), (int) DictionaryLoad::pieceCount (beats, 16.0))) << label;
        }
    }

    // The whole-load margin sits between these two: 16.0000000005 beats still counts as 16, while
    // 16.0000001 is already too long.
    EXPECT_TRUE (DictionaryLoad::loadsWhole (16.0000000005));
    EXPECT_FALSE (DictionaryLoad::loadsWhole (16.0000001));
    // 64 beats are 16 bars, and 2-bar pieces make 8, which fits in 16 slots.
    EXPECT_EQ (DictionaryLoad::rowSummaryText (performanceOf (64.0)), arrowText ("16 bars", 8));
    EXPECT_EQ (DictionaryLoad::rowSummaryText (performanceOf (128.0)), arrowText ("32 bars", 16));
    // 136 beats are 34 bars. 2-bar pieces would make 17, one more than 16 slots, so 4-bar pieces
    // are counted instead: 136 / 16 = 8.5, which rounds up to 9.
    EXPECT_EQ (DictionaryLoad::rowSummaryText (performanceOf (136.0)), arrowText ("34 bars", 9));
}

//==============================================================================
namespace
{
// Adds to the editor fixture the steps for shaping the active Section and for clicking dictionary
// rows the way a user would.
class PerformanceDictionaryTest : public ProjectEditorFixture
{
protected:
    /** The active Section becomes count 4-beat Patterns "Slot 1" ..., the edited one at the given
        index; the history starts empty. */
    TessaryAudioProcessorEditor& openOnSection (int count, int editedIndex = 0)
    {
        // Rebuilds Section 0's sequence from copies of its first Pattern, renamed "Slot 1", "Slot
        // 2", and so on, and opens with editedIndex as the edited Pattern.
        return openOnProject ([count] (Tessary::Project& project)
        {
            auto& sequence = project.sections[0].sequence;
            // The first Pattern is copied by value before clear(); a reference would dangle once
            // the vector is emptied.
            const auto first = sequence[0];
            sequence.clear();

            for (int i = 0; i < count; ++i)
            {
                sequence.push_back (first);
                sequence.back().name = "Slot " + juce::String (i + 1);
            }
        }, editedIndex);
    }

    std::vector<Tessary::Performance> sequence() const
    {
        return activeSequence();
    }

    // Maps a factory name to its visible row through visibleFactoryIndices, so the answer follows
    // the current category filter. An unlisted name records a test failure and returns -1.
    int rowOf (const juce::String& name) const
    {
        const auto& factory = Tessary::PerformanceLibrary::factoryPerformances();

        for (size_t row = 0; row < editor->visibleFactoryIndices.size(); ++row)
            if (factory[(size_t) editor->visibleFactoryIndices[row]].name == name)
                return (int) row;

        ADD_FAILURE() << name.toStdString() << " is not listed";
        return -1;
    }

    /** A left click on the row's component, as the list receives it from the mouse. */
    void clickRow (int row)
    {
        // The row is scrolled into view first, because only visible rows have a component that
        // getComponentAt can find.
        auto& list = editor->dictionaryList;
        list.scrollToEnsureRowIsOnscreen (row);
        const auto centre = list.getRowPosition (row, true).getCentre();
        auto* rowComponent = list.getComponentAt (centre);
        // The hit must be a row component and not the list itself. Otherwise the click would go to
        // the wrong receiver.
        ASSERT_NE (rowComponent, nullptr) << row;
        ASSERT_NE (rowComponent, &list) << row;

        // The list's point is turned into the row component's own coordinates, which is where the
        // event's position must lie.
        const auto position = rowComponent->getLocalPoint (&list, centre).toFloat();
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), position,
                                      juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                      juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                      juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                      juce::MouseInputSource::defaultTiltY, rowComponent, rowComponent, now, position, now, 1, false);
        // The row's handlers are called directly with a left-button event, without routing through
        // the desktop. Both the down and the up are sent so the list sees a complete click.
        rowComponent->mouseDown (event);
        rowComponent->mouseUp (event.withNewPosition (position));
    }

    void clickRow (const juce::String& name)
    {
        clickRow (rowOf (name));
    }

    // sendNotificationSync makes the list refilter before the call returns. A category that is not
    // listed leaves the box unchanged.
    void chooseCategory (const juce::String& category)
    {
        auto& box = editor->categoryBox;

        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == category)
                box.setSelectedItemIndex (i, juce::sendNotificationSync);
    }
};
} // namespace

TEST_F (PerformanceDictionaryTest, CategoriesAndRowsFollowTheFilter)
{
    // With the default project, one factory Pattern is loaded and its row is expected to be
    // selected.
    auto& view = openEditor();
    const auto& factory = Tessary::PerformanceLibrary::factoryPerformances();

    juce::StringArray items;

    for (int i = 0; i < view.categoryBox.getNumItems(); ++i)
        items.add (view.categoryBox.getItemText (i) + "=" + juce::String (view.categoryBox.getItemId (i)));

    // The item ids run from 1 in the filter's order, with "All performances" first.
    EXPECT_EQ (items.joinIntoString (","),
               "All performances=1,Chord Rhythms=2,Piano=3,Ostinatos=4,Arpeggiators=5,Basslines=6,"
               "Melodies & Hooks=7,Metal Guitar=8,Pads & Textures=9,Game Atmospheres=10");

    // All 47, grouped by category in the filter's order, library order inside a category.
    ASSERT_EQ (view.getNumRows(), 47);
    EXPECT_EQ (factory[(size_t) view.visibleFactoryIndices[0]].name, "Held Corners");
    EXPECT_EQ (factory[(size_t) view.visibleFactoryIndices[46]].category, "Game Atmospheres");

    // Within a category, rows keep ascending library indices. Rows where the category changes are
    // not compared.
    for (int row = 1; row < view.getNumRows(); ++row)
    {
        const auto& previous = factory[(size_t) view.visibleFactoryIndices[(size_t) row - 1]];
        const auto& current = factory[(size_t) view.visibleFactoryIndices[(size_t) row]];

        if (previous.category == current.category)
        {
            EXPECT_LT (view.visibleFactoryIndices[(size_t) row - 1], view.visibleFactoryIndices[(size_t) row]);
        }
    }

    // The factory project holds "Lantern Ostinato": its row is selected.
    EXPECT_EQ (view.dictionaryList.getSelectedRow(), rowOf ("Lantern Ostinato"));

    // The project text is kept so the test can show that filtering never writes to the project.
    const auto before = projectJson();
    chooseCategory ("Metal Guitar");
    ASSERT_EQ (view.getNumRows(), 3);
    EXPECT_EQ (factory[(size_t) view.visibleFactoryIndices[0]].name, "Five-Step Chug");
    // The loaded performance is not in the Metal Guitar rows, so no row is selected.
    EXPECT_EQ (view.dictionaryList.getSelectedRow(), -1);

    chooseCategory ("All performances");
    EXPECT_EQ (view.dictionaryList.getSelectedRow(), rowOf ("Lantern Ostinato"));

    // Filtering loads nothing.
    settle();
    EXPECT_EQ (projectJson(), before);
    EXPECT_FALSE (processor->undoManager.canUndo());
}

TEST_F (PerformanceDictionaryTest, LoadsWholeOrAsAChainInPlaceOfTheEditedPattern)
{
    struct Case
    {
        const char* performance;
        int sectionPatterns;
        int editedIndex;
        int chainLength;
        double pieceBeats;
        const char* status;
    };

    // Worked cases. "Rainlit Home" into one Pattern has 16 slots and becomes eight 8-beat pieces.
    // Into 13 Patterns only 4 slots remain, so it becomes four 16-beat pieces. "Turning Seasons"
    // into 2 Patterns has 15 slots, too few for sixteen 2-bar pieces, so it becomes eight 4-bar
    // ones.
    const Case cases[] = {
        { "Held Corners", 3, 1, 1, 4.0, "Loaded 'Held Corners' as 1 Pattern; audition follows the DAW transport" },
        { "Rainlit Home", 1, 0, 8, 8.0, "Loaded 'Rainlit Home' as 8 Patterns; audition follows the DAW transport" },
        { "Turning Seasons", 2, 1, 8, 16.0, "Loaded 'Turning Seasons' as 8 Patterns; audition follows the DAW transport" },
        { "Rainlit Home", 13, 12, 4, 16.0, "Loaded 'Rainlit Home' as 4 Patterns; audition follows the DAW transport" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.performance + juce::String (" into ") + juce::String (c.sectionPatterns));
        auto& view = openOnSection (c.sectionPatterns, c.editedIndex);
        const auto before = sequence();
        const auto beforeJson = projectJson();

        clickRow (c.performance);

        const auto after = sequence();
        // The chain replaces the edited Pattern, so the sequence grows by chainLength - 1. Rainlit
        // Home into 13 ends with 13 - 1 + 4 = 16 Patterns.
        ASSERT_EQ ((int) after.size(), c.sectionPatterns - 1 + c.chainLength);

        // The slots before and after the edited one are untouched; the chain stands in its place.
        for (int i = 0; i < c.editedIndex; ++i)
            EXPECT_EQ (after[(size_t) i].name, before[(size_t) i].name);

        // Slots after the edited one move right by chainLength - 1 places.
        for (int i = c.editedIndex + 1; i < c.sectionPatterns; ++i)
            EXPECT_EQ (after[(size_t) (i - 1 + c.chainLength)].name, before[(size_t) i].name);

        for (int i = 0; i < c.chainLength; ++i)
        {
            const auto& piece = after[(size_t) (c.editedIndex + i)];
            EXPECT_TRUE (piece.name.startsWith (c.performance)) << piece.name;
            EXPECT_DOUBLE_EQ (piece.lengthBeats, c.pieceBeats);
        }

        // The first piece is what the editor shows next.
        EXPECT_EQ (view.selectedPatternIndex, c.editedIndex);
        EXPECT_EQ (view.timelineCanvas.performance.name, after[(size_t) c.editedIndex].name);
        EXPECT_EQ (view.statusMessage, c.status);
        EXPECT_FALSE (view.statusIsError);
        // A successful load arms audition.
        EXPECT_TRUE (processor->auditionArmed.load());

        // One Undo takes the whole load back.
        processor->undoManager.undo();
        EXPECT_EQ (projectJson(), beforeJson);
        // Deselecting lets the next case's click on the same row count as a change. A click on the
        // already selected row loads nothing.
        view.dictionaryList.deselectAllRows();
    }
}

TEST_F (PerformanceDictionaryTest, RefusedLoadShowsWhyAndChangesNothing)
{
    // Sixteen Patterns with the last one edited leave 1 slot.
    auto& view = openOnSection (16, 15);
    const auto before = projectJson();
    // Cleared first, so the later check shows that a refused load does not request a note release.
    processor->releaseNotesRequested.store (false);

    clickRow ("Turning Seasons");

    EXPECT_EQ (view.statusMessage, "ERROR - Cannot load 'Turning Seasons': it needs 8 Patterns even with 4-bar fragments, but this Section has room for only 1");
    EXPECT_TRUE (view.statusIsError);
    EXPECT_EQ (projectJson(), before);
    EXPECT_FALSE (processor->undoManager.canUndo());
    EXPECT_FALSE (processor->auditionArmed.load());
    EXPECT_FALSE (processor->releaseNotesRequested.load());

    // The list shows the edited Pattern again, which is no dictionary row.
    EXPECT_EQ (view.dictionaryList.getSelectedRow(), -1);

    // A short one still fits the full Section.
    clickRow ("Held Corners");
    // A one-piece load still fits the single slot and replaces Slot 16, which keeps the count at
    // 16.
    EXPECT_EQ (sequence()[15].name, "Held Corners");
    EXPECT_EQ (sequence().size(), 16u);
}

TEST_F (PerformanceDictionaryTest, AuditionStaysArmedAndTheSelectedRowDoesNotLoadAgain)
{
    auto& view = openOnSection (2);
    EXPECT_FALSE (processor->auditionArmed.load());

    clickRow ("Held Corners");
    EXPECT_TRUE (processor->auditionArmed.load());
    EXPECT_EQ (view.dictionaryList.getSelectedRow(), rowOf ("Held Corners"));

    // The list reports no change for the selected row: nothing is loaded again.
    processor->undoManager.beginNewTransaction();
    clickRow ("Held Corners");
    EXPECT_EQ (processor->undoManager.getNumActionsInCurrentTransaction(), 0);

    // A different row loads into the edited index 0 in place of the earlier load, and Slot 2 is
    // left as it was.
    clickRow ("Offbeat Windows");
    EXPECT_EQ (sequence()[0].name, "Offbeat Windows");
    EXPECT_EQ (sequence()[1].name, "Slot 2");
    EXPECT_TRUE (processor->auditionArmed.load());
}

TEST_F (PerformanceDictionaryTest, ALoadJoinsTheCurrentUndoStep)
{
    auto& view = openOnSection (1);
    const auto original = projectJson();

    // The rename is made as an undoable replace inside one open transaction. The dictionary load
    // joins that transaction, so the single undo() below reverts both.
    processor->undoManager.beginNewTransaction();
    auto project = processor->getProjectCopy();
    project.identityName = "Renamed first";
    ASSERT_TRUE (processor->replaceProject (project, true).wasOk());

    clickRow ("Held Corners");
    ASSERT_EQ (sequence()[0].name, "Held Corners");

    processor->undoManager.undo();
    EXPECT_EQ (projectJson(), original);
    settle();
    // After settling, the timeline again shows the Pattern that was there before the load.
    EXPECT_EQ (view.timelineCanvas.performance.name, "Slot 1");
}

TEST_F (PerformanceDictionaryTest, Screenshot)
{
    auto& view = openOnSection (1);
    // The editor is put on the desktop at the origin so that it paints for the screenshot.
    halvern::testing::ScopedOnDesktop shown (view, { 0, 0 });
    chooseCategory ("Piano");
    clickRow ("Cascading Thirds");
    // Runs messages so the load and repaint are done before the capture.
    settle (200);

    // Piano rows: short ones with their category, long ones with the Patterns they make.
    const auto file = halvern::testing::saveScreenshot (view, "editor-dictionary");
    EXPECT_TRUE (file.existsAsFile());

    // A narrow list leaves no room for texts; painting still keeps inside the row.
    juce::Image narrow (juce::Image::ARGB, 87, 20, true);
    juce::Graphics g (narrow);
    for (int row = 0; row < view.getNumRows(); ++row)
        view.paintListBoxItem (row, g, 87, 20, row == 0);
    // An index equal to getNumRows() is painted as well; the test has no expectation beyond the
    // call returning.
    view.paintListBoxItem (view.getNumRows(), g, 87, 20, false);
}
