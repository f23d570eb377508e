/*
 * Checks that the Pattern editor's timeline canvas writes its edits through the processor. Each
 * mouse or key gesture becomes exactly one undo step. At the event limit an edit is refused with a
 * status message. The view sizes and scrolls as the Pattern's length asks. An edit racing a change
 * committed from outside is refused rather than overwriting it. Each test opens the editor on a
 * Pattern, drives it with a CanvasMouse or keys, then compares the processor's held Pattern with
 * the canvas's copy as describe texts.
 */
#include "PatternEditorFixture.h"

#include "core/ProjectCodec.h"

using TessaryTest::makeNote;

#include <functional>

using TessaryTest::CanvasMouse;
using Mods = juce::ModifierKeys;

namespace
{
class TimelineWiringTest : public TessaryTest::PatternEditorFixture
{
protected:
    /** Notes as "start/duration/voice/velocity" texts, in list order. */
    static juce::StringArray describe (const Tessary::Performance& pattern)
    {
        // Velocity is part of each text so that a ctrl click, which changes only velocity, shows
        // as a difference. The expected texts below show whole beats as "1", not "1.0".
        juce::StringArray texts;

        for (const auto& note : pattern.notes)
            texts.add (juce::String (note.startBeat) + "/" + juce::String (note.durationBeats) + "/" + juce::String (note.voiceId) + "/"
                       + juce::String (note.velocity));

        return texts;
    }

    /** Opens the editor on "Verse" (active) and "Chorus", each with a Pattern of its own. */
    void openOnVerseAndChorus()
    {
        auto project = processor->getProjectCopy();
        auto verse = project.sections[0];
        verse.name = "Verse";
        verse.sequence = { makePattern ({ makeNote ("v", 0.0, 1.0, 0) }) };
        auto chorus = verse;
        chorus.name = "Chorus";
        chorus.sequence = { makePattern ({ makeNote ("c", 2.0, 1.0, 1) }) };
        chorus.sequence[0].name = "Chorus Pattern";
        project.sections = { verse, chorus };
        project.activeSectionIndex = 0;
        ASSERT_TRUE (processor->replaceProject (project, false).wasOk());
        // Clearing the history makes undo counts in each test start at zero.
        processor->undoManager.clearUndoHistory();
        openEditor();
        settle();
    }

    /** What the bridge's apply does, without letting the change broadcast run. */
    void applyFromOutside (const std::function<void (Tessary::Project&)>& change)
    {
        auto project = processor->getProjectCopy();
        change (project);
        // This commits straight into the processor, but the broadcast is not let run, so the
        // editor still holds the copy it read before. The race tests depend on exactly that gap.
        ASSERT_TRUE (processor->applyPortableProject (Tessary::ProjectCodec::toVar (project), true).wasOk());
    }

    // This is the status text the editor shows when its commit meets a project that changed after
    // it read its Pattern.
    static constexpr const char* changedMeanwhile = "ERROR - Project changed meanwhile; edit not applied";
};
} // namespace

TEST_F (TimelineWiringTest, EachCanvasGestureIsOneUndoStepOfTheProcessor)
{
    struct Case
    {
        const char* name;
        std::function<void (CanvasMouse&)> gesture;
        int expectedSteps;
    };

    const auto ctrl = Mods (Mods::ctrlModifier);

    // The cases that change the Pattern expect one step and the rest expect none. For example, "b"
    // starts at velocity 70, so a ctrl click on it leaves it as it was.
    const Case cases[] = {
        { "click draws a note", [] (auto& m) { m.click (m.at (2.6)); }, 1 },
        { "draw drag", [] (auto& m) { m.gesture ({ m.at (2.0, 1), m.at (2.3, 1), m.at (2.8, 1), m.at (3.2, 1) }); }, 1 },
        { "move drag in many steps", [] (auto& m) { m.gesture ({ m.at (0.25), m.at (0.6), m.at (1.1, 1), m.at (1.6, 1), m.at (2.25, 1) }); }, 1 },
        { "resize", [this] (auto& m)
          {
              // The press starts one pixel inside the note's right edge, so the drag grabs the
              // edge and resizes rather than moves.
              const auto edge = canvas().noteBounds (canvas().performance.notes[0]).getRight() - 1.0f;
              m.gesture ({ { edge, m.at (0.0).y }, m.at (1.5), m.at (3.0) });
          }, 1 },
        { "ctrl click softens", [ctrl] (auto& m) { m.click (m.at (0.25), ctrl); }, 1 },
        { "duplicate key", [this] (auto& m)
          {
              m.click (m.at (0.25));
              editor->keyPressed (juce::KeyPress ('d', Mods::ctrlModifier, 0));
          }, 1 },
        { "delete key", [this] (auto& m)
          {
              m.click (m.at (1.25, 1));
              editor->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
          }, 1 },
        { "duplicate button", [this] (auto& m)
          {
              m.click (m.at (1.25, 1));
              editor->duplicateNoteButton.triggerClick();
              settle (30);
          }, 1 },
        { "plain click on a note", [] (auto& m) { m.click (m.at (0.25)); }, 0 },
        { "click on a note and drag it nowhere", [] (auto& m) { m.gesture ({ m.at (0.25), m.at (0.26), m.at (0.25) }); }, 0 },
        { "ctrl click on an already soft note", [ctrl] (auto& m) { m.click (m.at (1.25, 1), ctrl); }, 0 },
    };

    const auto start = makePattern ({ makeNote ("a", 0.0, 1.0, 0), makeNote ("b", 1.0, 1.0, 1, 70) });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case reopens on the same start Pattern, so step counts and comparisons belong to
        // that case alone.
        openOn (start);
        auto m = mouse();

        c.gesture (m);
        settle();

        const auto after = heldPattern();
        EXPECT_EQ (undoSteps(), c.expectedSteps);
        // After settling, the canvas must show exactly what the processor holds.
        EXPECT_EQ (describe (canvas().performance), describe (after));

        // A gesture with no undo step must also leave the Pattern untouched, not change it
        // silently.
        if (c.expectedSteps == 0)
        {
            EXPECT_EQ (describe (after), describe (start));
            continue;
        }

        EXPECT_NE (describe (after), describe (start));

        // One Undo takes back the whole gesture, one Redo brings it back.
        editor->undoButton.triggerClick();
        settle();
        EXPECT_EQ (describe (heldPattern()), describe (start));
        EXPECT_EQ (describe (canvas().performance), describe (start));

        editor->redoButton.triggerClick();
        settle();
        EXPECT_EQ (describe (heldPattern()), describe (after));
    }
}

TEST_F (TimelineWiringTest, GesturesInARowAreUndoneOneByOne)
{
    openOn (makePattern ({ makeNote ("a", 0.0, 1.0, 0) }));
    auto m = mouse();

    m.click (m.at (2.0));                                  // a new note at 2
    settle();
    m.gesture ({ m.at (0.25), m.at (1.0), m.at (1.25) });  // "a" moved to 1
    settle();
    m.click (m.at (3.2, 1));                               // another note at 3
    settle();

    ASSERT_EQ (undoSteps(), 3);
    // Notes stay in list order, not time order: the moved "a" comes first, then the drawn notes as
    // drawn. The click at 3.2 lands on beat 3 with a half-beat length.
    EXPECT_EQ (describe (heldPattern()), juce::StringArray ({ "1/1/0/96", "2/0.5/0/96", "3/0.5/1/96" }));

    // Ctrl+Z undoes like the Undo button, taking back the last gesture first: here the note at 3.
    editor->keyPressed (juce::KeyPress ('z', Mods::ctrlModifier, 0));
    settle();
    EXPECT_EQ (describe (heldPattern()), juce::StringArray ({ "1/1/0/96", "2/0.5/0/96" }));

    editor->undoButton.triggerClick();
    settle();
    // The second undo takes back the move, so "a" is again at beat 0.
    EXPECT_EQ (describe (heldPattern()), juce::StringArray ({ "0/1/0/96", "2/0.5/0/96" }));

    // The buttons follow what the history can do at the next tick.
    editor->undoButton.triggerClick();
    settle();
    EXPECT_EQ (describe (heldPattern()), juce::StringArray ({ "0/1/0/96" }));
    EXPECT_FALSE (editor->undoButton.isEnabled());
    EXPECT_TRUE (editor->redoButton.isEnabled());
}

TEST_F (TimelineWiringTest, AtTheEventLimitTheCanvasRefusesAndTheStatusLineSaysWhy)
{
    std::vector<Tessary::NoteEvent> notes;

    // These 2047 notes, together with the one pedal event added below, put the Pattern at its
    // limit. At that size both a drawn note and a duplicate are refused.
    for (int i = 0; i < 2047; ++i)
        notes.push_back (makeNote ("n" + juce::String (i), (double) (i % 16) * 0.25, 0.125, 1));

    auto pattern = makePattern (notes);
    pattern.pedal.push_back ({ "p1", 0.0, 4.0, 127 });
    openOn (pattern);
    // A selection gives the duplicate key a target; finding it unchanged afterwards shows the
    // refusal left the canvas as it was.
    canvas().selectedNoteIndex = 3;
    auto m = mouse();

    m.click (m.at (2.0));
    EXPECT_EQ (statusLine(), "ERROR - This Pattern has reached its event limit");

    editor->keyPressed (juce::KeyPress ('d', Mods::ctrlModifier, 0));
    settle();

    EXPECT_EQ (undoSteps(), 0);
    EXPECT_EQ (heldPattern().notes.size(), 2047u);
    EXPECT_EQ (canvas().performance.notes.size(), 2047u);
    EXPECT_EQ (canvas().selectedNoteIndex, 3);
}

TEST_F (TimelineWiringTest, TitleFactsAndScrolling)
{
    auto& opened = openOn (makePattern ({ makeNote ("a", 0.0, 1.0, 0) }, 16.0));

    EXPECT_EQ (opened.patternTitleLabel.getText(), "PATTERN 1  /  Test Pattern");
    EXPECT_TRUE (opened.patternDetailLabel.getText().startsWith ("Tests  -  1 notes  -  2 lines  -  4 bars"));

    // Sixteen beats fit the view; a longer Pattern scrolls sideways only, the canvas 10 px lower.
    const auto viewHeight = opened.timelineViewport.getHeight();
    EXPECT_EQ (canvas().getWidth(), opened.timelineViewport.getWidth());
    EXPECT_FALSE (opened.timelineViewport.getHorizontalScrollBar().isVisible());

    auto project = processor->getProjectCopy();
    project.getActiveSection()->sequence[0].lengthBeats = 64.0;
    ASSERT_TRUE (processor->replaceProject (project, true).wasOk());
    settle();

    // The width is the larger of the viewport plus 112 and 28 px per beat plus 48. For 64 beats
    // that is 28 * 64 + 48 = 1840.
    EXPECT_EQ (canvas().getWidth(), juce::jmax (opened.timelineViewport.getWidth() + 112, 28 * 64 + 48));
    EXPECT_EQ (canvas().getHeight(), viewHeight - 10);
    EXPECT_TRUE (opened.timelineViewport.getHorizontalScrollBar().isVisible());
    EXPECT_FALSE (opened.timelineViewport.getVerticalScrollBar().isVisible());

    // Dragging on the canvas edits; it never scrolls the view.
    EXPECT_EQ (opened.timelineViewport.getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::never);
    auto m = mouse();
    // A drag from beat 10 to 50 draws one note instead of scrolling, so the count goes from 1 to
    // 2.
    m.gesture ({ m.at (10.0), m.at (30.0), m.at (50.0) });
    settle();
    EXPECT_EQ (heldPattern().notes.size(), 2u);
}

// A change from outside published after the editor read its Pattern, and committed before the
// broadcast arrives, must not be overwritten by the editor's older copy.
TEST_F (TimelineWiringTest, ANoteDragNeverLandsInTheSectionTheBridgeMadeActive)
{
    openOnVerseAndChorus();
    const auto verseBefore = describe (processor->getProjectCopy().sections[0].sequence[0]);
    const auto chorusBefore = describe (processor->getProjectCopy().sections[1].sequence[0]);
    auto m = mouse();

    // The press picks Verse's note; the bridge then makes Chorus active, and the release commits
    // against a project that changed in between.
    m.down (m.at (0.25));
    applyFromOutside ([] (Tessary::Project& p) { p.activeSectionIndex = 1; });
    m.drag (m.at (1.25));
    m.up (m.at (2.25));

    const auto project = processor->getProjectCopy();
    EXPECT_EQ (project.activeSectionIndex, 1);
    // Chorus keeps its notes and its name, so the editor's Verse copy was not written over the now
    // active Section.
    EXPECT_EQ (describe (project.sections[1].sequence[0]), chorusBefore);
    EXPECT_EQ (project.sections[1].sequence[0].name, "Chorus Pattern");
    EXPECT_EQ (describe (project.sections[0].sequence[0]), verseBefore);
    EXPECT_EQ (statusLine(), changedMeanwhile);

    // The editor shows the Chorus now, and edits it.
    EXPECT_EQ (describe (canvas().performance), chorusBefore);
    m.gesture ({ m.at (2.25, 1), m.at (3.25, 1) });
    settle();
    EXPECT_EQ (describe (processor->getProjectCopy().sections[1].sequence[0]), juce::StringArray ("3/1/1/96"));
    EXPECT_EQ (describe (processor->getProjectCopy().sections[0].sequence[0]), verseBefore);
}

TEST_F (TimelineWiringTest, AFeelStepNeverDropsANoteTheBridgeJustAdded)
{
    openOnVerseAndChorus();
    const auto density = editor->densitySlider.getValue();

    // The note added here is missing from the editor's copy, so the density step that follows
    // would drop it if it were committed.
    applyFromOutside ([] (Tessary::Project& p) { p.sections[0].sequence[0].notes.push_back (makeNote ("bridge", 3.0, 0.5, 1)); });
    editor->densitySlider.setValue (0.25, juce::sendNotificationSync);

    auto held = heldPattern();
    EXPECT_EQ (describe (held), juce::StringArray ({ "0/1/0/96", "3/0.5/1/96" }));
    EXPECT_DOUBLE_EQ (held.density, density);
    EXPECT_EQ (statusLine(), changedMeanwhile);
    // The slider is set back to the held density rather than showing a value that never landed.
    EXPECT_DOUBLE_EQ (editor->densitySlider.getValue(), density);

    // Back in step, consecutive steps of one drag each land, before any broadcast runs.
    editor->densitySlider.setValue (0.25, juce::sendNotificationSync);
    editor->densitySlider.setValue (0.5, juce::sendNotificationSync);
    held = heldPattern();
    EXPECT_DOUBLE_EQ (held.density, 0.5);
    EXPECT_EQ (held.notes.size(), 2u);
}
