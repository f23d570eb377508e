/*
 * Drives the editor's inspector through its Performance, Pattern Feel and Selected Note pages on
 * top of PatternEditorFixture, which puts a known Pattern into the processor and opens the editor
 * on it. Tests click the timeline through CanvasMouse and change controls with synchronous
 * notifications. They call settle so queued updates reach the view, then read back both the
 * processor's held Pattern and the canvas copy. Cases cover page switching on selection, the
 * controls each pitch source shows, slider value texts, how the target menu and the register knob
 * map note targets, undo grouping, a refused edit, and screenshots of each page.
 */
#include "PatternEditorFixture.h"
#include "support/PixelChecks.h"

using TessaryTest::makeNote;

#include <functional>

using Editor = TessaryAudioProcessorEditor;
using Mods = juce::ModifierKeys;
using Tessary::PitchSourceMode;
using Tessary::TargetBasis;

namespace
{
class InspectorPagesTest : public TessaryTest::PatternEditorFixture
{
protected:
    /** Which of the three pages' controls are visible: "P" performance, "F" feel, "N" note. */
    juce::String visiblePages() const
    {
        juce::String pages;

        // A letter is added only when all of that page's listed controls are visible. A half-shown
        // page therefore adds nothing, and two letters would mean two pages are drawn at once.
        if (editor->instanceNameEditor.isVisible() && editor->performanceCaptions[0].isVisible())
            pages << "P";
        if (editor->densitySlider.isVisible() && editor->octaveSlider.isVisible() && editor->feelCaptions[3].isVisible())
            pages << "F";
        if (editor->targetBox.isVisible() && editor->importanceSlider.isVisible() && editor->noteCaptions[0].isVisible()
            && editor->duplicateNoteButton.isVisible())
            pages << "N";

        return pages;
    }

    // Clicks the canvas at the given beat and lane; on an existing note the click selects it.
    // settle lets the selection reach the inspector before the caller reads it.
    void selectNoteAt (double beat, int lane = 0)
    {
        auto m = mouse();
        m.click (m.at (beat, lane));
        settle();
    }

    // Builds a one-beat note at beat 1 in lane 0, so selectNoteAt (1.5) lands on it. Basis, index,
    // octave and fixed note are set per case so the target menu's mapping can be checked.
    static Tessary::NoteEvent targetedNote (TargetBasis basis, int index, int octave, int fixedNote = 60)
    {
        auto note = makeNote ("t", 1.0, 1.0, 0);
        note.target.basis = basis;
        note.target.index = index;
        note.target.fixedMidiNote = fixedNote;
        note.octave = octave;
        return note;
    }

    /** Chooses a target menu item the way a click in the menu does. */
    void chooseTarget (int itemId)
    {
        // sendNotificationSync runs the combo box's change handler before returning, so the edit
        // has already reached the processor when settle runs.
        editor->targetBox.setSelectedId (itemId, juce::sendNotificationSync);
        settle();
    }

    // Reads the first note of the Pattern the processor holds, not the canvas copy. at throws if
    // that Pattern has no notes.
    Tessary::NoteEvent heldNote() const { return heldPattern().notes.at (0); }
};
} // namespace

TEST_F (InspectorPagesTest, SelectingANoteOpensItsPageAndClearingReturns)
{
    auto& e = openOn (makePattern ({ makeNote ("a", 1.0, 1.0, 0) }));
    auto m = mouse();

    // The Pattern has a note but none is selected, so the editor starts on Pattern Feel with the
    // Selected Note tab disabled.
    EXPECT_EQ (e.inspectorMode, Editor::patternFeelPage);
    EXPECT_EQ (visiblePages(), "F");
    EXPECT_FALSE (e.selectedNoteTab.isEnabled());

    // The disabled tab does nothing.
    e.selectedNoteTab.onClick();
    // Calling onClick directly bypasses the button's enabled state, so this shows that the handler
    // itself keeps the page when nothing is selected.
    EXPECT_EQ (e.inspectorMode, Editor::patternFeelPage);

    // Beat 1.5 in lane 0 falls inside note a, which spans beats 1 to 2.
    selectNoteAt (1.5);
    EXPECT_EQ (e.inspectorMode, Editor::selectedNotePage);
    EXPECT_EQ (visiblePages(), "N");
    EXPECT_TRUE (e.selectedNoteTab.getToggleState());
    EXPECT_TRUE (e.selectedNoteTab.isEnabled());

    m.click ({ 5.0f, 5.0f });   // outside the lanes: the selection goes
    settle();
    EXPECT_EQ (e.inspectorMode, Editor::patternFeelPage);
    EXPECT_EQ (visiblePages(), "F");
    EXPECT_FALSE (e.selectedNoteTab.isEnabled());

    // The Performance page stays open while notes are cleared, but a selection shows the note.
    e.performanceTab.onClick();
    EXPECT_EQ (visiblePages(), "P");
    // Clearing the selection while on Performance leaves the mode as performancePage; it does not
    // switch to Pattern Feel.
    m.click ({ 5.0f, 5.0f });
    settle();
    EXPECT_EQ (e.inspectorMode, Editor::performancePage);
    selectNoteAt (1.5);
    EXPECT_EQ (e.inspectorMode, Editor::selectedNotePage);

    // Undo of the note's creation takes the selection away: back to Pattern Feel.
    m.click (m.at (3.0, 1));
    // The click at beat 3 in lane 1 hits empty space, so it creates a note and selects it. That is
    // why the page stays on Selected Note.
    settle();
    EXPECT_EQ (e.inspectorMode, Editor::selectedNotePage);
    e.undoButton.triggerClick();
    settle();
    // -1 is the canvas's no-selection value. Once Undo removes the created note, it must no longer
    // be selected.
    EXPECT_EQ (canvas().selectedNoteIndex, -1);
    EXPECT_EQ (e.inspectorMode, Editor::patternFeelPage);
}

TEST_F (InspectorPagesTest, PerformancePageShowsThePitchSourcesOwnControls)
{
    for (const auto pitchSource : { PitchSourceMode::chordInput, PitchSourceMode::scale })
    {
        // Each pass opens a fresh editor on an empty Pattern, so the Performance page is reached
        // through its tab rather than through a selection.
        auto& e = openOn (makePattern ({}), pitchSource);
        e.performanceTab.onClick();

        const auto scale = pitchSource == PitchSourceMode::scale;
        // Both source buttons and the second caption show in either mode. Only the chord label, or
        // the root and scale boxes with their captions, change with the mode, and feel controls
        // stay hidden.
        EXPECT_TRUE (e.midiChordsButton.isVisible() && e.scaleButton.isVisible() && e.performanceCaptions[1].isVisible());
        EXPECT_EQ (e.chordLabel.isVisible(), ! scale);
        EXPECT_EQ (e.rootBox.isVisible(), scale);
        EXPECT_EQ (e.scaleBox.isVisible(), scale);
        EXPECT_EQ (e.performanceCaptions[2].isVisible(), scale);
        EXPECT_EQ (e.performanceCaptions[3].isVisible(), scale);
        EXPECT_FALSE (e.densitySlider.isVisible());
    }
}

TEST_F (InspectorPagesTest, ValueTextsOfTheControls)
{
    auto& e = openOn (makePattern ({}));

    struct Case
    {
        juce::Slider& slider;
        double value;
        const char* expected;
    };

    // The boundaries are the point of these cases. 0.125 and 0.375 give 12% and 38%, velocity
    // names change between 31 and 32 and between 111 and 112, and the register text uses the
    // singular only for one octave either way.
    const Case cases[] = {
        { e.densitySlider, 0.42, "42%" }, { e.swingSlider, 0.125, "12%" }, { e.humanizeSlider, 0.375, "38%" },
        { e.chanceSlider, 1.0, "100%" }, { e.importanceSlider, 0.0, "0%" },
        { e.octaveSlider, 0.0, "Original" }, { e.octaveSlider, 2.0, "\xe2\x86\x91" "2" }, { e.octaveSlider, -3.0, "\xe2\x86\x93" "3" },
        { e.registerSlider, 0.0, "Original" }, { e.registerSlider, 1.0, "+1 octave" }, { e.registerSlider, -1.0, "-1 octave" },
        { e.registerSlider, 4.0, "+4 octaves" }, { e.registerSlider, -2.0, "-2 octaves" },
        { e.velocitySlider, 1.0, "pp  1" }, { e.velocitySlider, 31.0, "pp  31" }, { e.velocitySlider, 32.0, "p  32" },
        { e.velocitySlider, 71.0, "mp  71" }, { e.velocitySlider, 91.0, "mf  91" }, { e.velocitySlider, 111.0, "f  111" },
        { e.velocitySlider, 112.0, "ff  112" },
    };

    // The expected bytes are read as UTF-8 so escaped characters compare equal to the slider's
    // text. The slider name and value are streamed to tell failing cases apart.
    for (const auto& c : cases)
        EXPECT_EQ (c.slider.getTextFromValue (c.value), juce::String (juce::CharPointer_UTF8 (c.expected))) << c.slider.getName() << " " << c.value;

    // Only the first 30 characters of the tooltip are compared.
    EXPECT_EQ (e.octaveSlider.getTooltip().substring (0, 30), "Shift the whole performance in");
    EXPECT_EQ (e.velocitySlider.getProperties()["visualKind"].toString(), "velocity");
    // The register knob spans four octaves each way, the same range the refused-edit test reads in
    // the processor's message.
    EXPECT_EQ (e.registerSlider.getRange(), juce::Range<double> (-4.0, 4.0));
}

TEST_F (InspectorPagesTest, TheTargetMenuAndTheRegisterKnobFollowThePitchSource)
{
    struct Case
    {
        const char* name;
        PitchSourceMode pitchSource;
        Tessary::NoteEvent note;
        int shownId;
        int shownRegister;
        std::function<void()> edit;
        TargetBasis basis;
        int index;
        int octave;
        int fixedNote;
    };

    // Each helper returns a deferred action. A case can then hold either a menu choice or a knob
    // turn and run it only after its note is selected.
    const auto choose = [this] (int id) { return [this, id] { chooseTarget (id); }; };
    const auto turnKnob = [this] (int value)
    {
        return [this, value]
        {
            editor->registerSlider.setValue (value, juce::sendNotificationSync);
            settle();
        };
    };

    const auto chordInput = PitchSourceMode::chordInput;
    const auto scale = PitchSourceMode::scale;

    // Shown ids read as 33 plus a chord position, 289 plus a scale degree and 769 plus a MIDI
    // note. In scale mode, sevens in the index move into the register: scale index 9 at octave 0
    // shows 289 + 2 = 291 with register 1, and choosing 293 stores index 4 at octave 1.
    const Case cases[] = {
        { "chord note: a scale degree keeps the octave", chordInput, targetedNote (TargetBasis::chord, 9, 1), 42, 1,
          choose (291), TargetBasis::scale, 2, 1, 60 },
        { "chord note: another chord position", chordInput, targetedNote (TargetBasis::chord, 9, 1), 42, 1,
          choose (33 + 4), TargetBasis::chord, 4, 1, 60 },
        { "chord mode scale note: its register counts sevens", chordInput, targetedNote (TargetBasis::scale, 9, 0), 291, 1,
          choose (33 - 2), TargetBasis::chord, -2, 0, 60 },
        { "scale note: a degree carries the register", scale, targetedNote (TargetBasis::scale, 9, 0), 291, 1,
          choose (293), TargetBasis::scale, 4, 1, 60 },
        { "scale note: the knob carries the register", scale, targetedNote (TargetBasis::scale, 9, 0), 291, 1,
          turnKnob (2), TargetBasis::scale, 2, 2, 60 },
        { "scale mode chord note keeps its basis", scale, targetedNote (TargetBasis::chord, 3, 0), 292, 0,
          choose (294), TargetBasis::chord, 5, 0, 60 },
        { "scale mode input note below the root", scale, targetedNote (TargetBasis::input, -1, 1), 295, 0,
          choose (290), TargetBasis::input, 1, 0, 60 },
        { "a fixed note changes only its note", chordInput, targetedNote (TargetBasis::chord, 2, 1), 35, 1,
          choose (769 + 64), TargetBasis::fixed, 2, 1, 64 },
        { "a fixed note's register is its octave", scale, targetedNote (TargetBasis::fixed, 5, -1, 50), 769 + 50, -1,
          turnKnob (1), TargetBasis::fixed, 5, 1, 50 },
        { "an id that names no target", chordInput, targetedNote (TargetBasis::chord, 2, 1), 35, 1,
          choose (66), TargetBasis::chord, 2, 1, 60 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& e = openOn (makePattern ({ c.note }), c.pitchSource);
        selectNoteAt (1.5);
        ASSERT_EQ (e.inspectorMode, Editor::selectedNotePage);

        // For the scale-mode input note at index -1, octave 1, the shown degree is -1 + 7 = 6,
        // giving 295 with register 0.
        EXPECT_EQ (e.targetBox.getSelectedId(), c.shownId);
        EXPECT_EQ ((int) e.registerSlider.getValue(), c.shownRegister);

        // The edit runs only after the initial display has been checked against the case.
        c.edit();

        const auto note = heldNote();
        EXPECT_EQ (note.target.basis, c.basis);
        EXPECT_EQ (note.target.index, c.index);
        EXPECT_EQ (note.octave, c.octave);
        EXPECT_EQ (note.target.fixedMidiNote, c.fixedNote);
        // No case may leave a chromatic offset on the note, whichever basis it ends with.
        EXPECT_EQ (note.target.chromaticOffset, 0);
    }
}

TEST_F (InspectorPagesTest, NoteSlidersEditTheSelectedNoteAndSlideMovesShareOneUndoStep)
{
    // The fifth argument gives note a a velocity of 96. Note b is the one edited, so the check on
    // note a shows it is left alone.
    auto& e = openOn (makePattern ({ makeNote ("a", 1.0, 1.0, 0, 96), makeNote ("b", 2.0, 1.0, 1) }));
    // Beat 2.5 in lane 1 falls inside note b, which spans beats 2 to 3.
    selectNoteAt (2.5, 1);

    e.velocitySlider.setValue (40.0, juce::sendNotificationSync);
    e.chanceSlider.setValue (0.25, juce::sendNotificationSync);
    e.importanceSlider.setValue (0.9, juce::sendNotificationSync);
    settle();

    const auto edited = heldPattern().notes[1];
    EXPECT_EQ (edited.velocity, 40);
    EXPECT_DOUBLE_EQ (edited.chance, 0.25);
    EXPECT_DOUBLE_EQ (edited.importance, 0.9);
    EXPECT_EQ (heldPattern().notes[0].velocity, 96);

    // Slider moves join the step that is open (here the selection click began none): one Undo
    // takes back all three.
    EXPECT_EQ (undoSteps(), 1);
    e.undoButton.triggerClick();
    settle();
    // After Undo, note b's velocity is 96 again, its value before the slider moves, and its chance
    // is back to 1.
    EXPECT_EQ (heldPattern().notes[1].velocity, 96);
    EXPECT_DOUBLE_EQ (heldPattern().notes[1].chance, 1.0);

    // The note buttons duplicate and delete, each its own step.
    selectNoteAt (1.5);
    // Duplicate acts on note a, selected just above. The copy is appended as the third note and
    // starts 0.5 beats after the original's beat 1.
    e.duplicateNoteButton.triggerClick();
    settle();
    ASSERT_EQ (heldPattern().notes.size(), 3u);
    EXPECT_DOUBLE_EQ (heldPattern().notes[2].startBeat, 1.5);

    // Delete removes the selected note. With nothing selected afterwards, the inspector falls back
    // to Pattern Feel.
    e.deleteNoteButton.triggerClick();
    settle();
    EXPECT_EQ (heldPattern().notes.size(), 2u);
    EXPECT_EQ (e.inspectorMode, Editor::patternFeelPage);
}

TEST_F (InspectorPagesTest, FeelControlsWriteAllFourValuesAtOnce)
{
    auto& e = openOn (makePattern ({ makeNote ("a", 1.0, 1.0, 0) }));

    // Values set quietly are written with the next move of any feel control.
    e.swingSlider.setValue (0.3, juce::dontSendNotification);
    e.octaveSlider.setValue (-2.0, juce::dontSendNotification);
    // Only this change notifies, and it writes density, swing, humanize and register together from
    // the sliders' current values.
    e.densitySlider.setValue (0.6, juce::sendNotificationSync);
    settle();

    auto pattern = heldPattern();
    EXPECT_DOUBLE_EQ (pattern.density, 0.6);
    EXPECT_DOUBLE_EQ (pattern.swing, 0.3);
    // Humanize was never touched, so its slider's value of 0 is written along with the others.
    EXPECT_DOUBLE_EQ (pattern.humanize, 0.0);
    EXPECT_EQ (pattern.registerOffset, -2);

    e.octaveSlider.setValue (3.0, juce::sendNotificationSync);
    settle();
    EXPECT_EQ (heldPattern().registerOffset, 3);
    // Both the processor's Pattern and the canvas copy must carry the new register.
    EXPECT_EQ (canvas().performance.registerOffset, 3);
    EXPECT_EQ (e.octaveSlider.getTextFromValue (e.octaveSlider.getValue()), juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x91" "3")));
}

TEST_F (InspectorPagesTest, ARefusedEditShowsTheProcessorsMessageAndPutsTheControlsBack)
{
    // In scale mode a chord note high up the chord (index 32, octave 4) lies in register 8:
    // choosing a degree would give it octave 8, which the project does not allow.
    auto& e = openOn (makePattern ({ targetedNote (TargetBasis::chord, 32, 4) }), PitchSourceMode::scale);
    selectNoteAt (1.5);
    EXPECT_EQ ((int) e.registerSlider.getValue(), 4);   // the knob stops at its end

    // 290 is a scale-degree id. With the note's register of 8, the processor would receive octave
    // 8, and it refuses that.
    chooseTarget (290);

    // statusLine settles before reading, so the refusal message is on the label by then.
    const auto status = statusLine();
    EXPECT_TRUE (status.startsWith ("ERROR - ")) << status;
    EXPECT_TRUE (status.contains ("octave") && status.contains ("must be between -4 and 4")) << status;
    // A refusal is drawn in the theme's red.
    EXPECT_EQ (e.statusLabel.findColour (juce::Label::textColourId), TessaryTheme::Mocha::red);

    const auto held = heldNote();
    // The processor's note, the canvas copy and the menu all keep the original target, and the
    // menu shows 289 + 32 % 7 = 293. No undo step is left behind.
    EXPECT_EQ (held.target.index, 32);
    EXPECT_EQ (held.octave, 4);
    ASSERT_EQ (canvas().selectedNoteIndex, 0);
    EXPECT_EQ (canvas().performance.notes[0].target.index, 32);
    EXPECT_EQ (canvas().performance.notes[0].octave, 4);
    EXPECT_EQ (e.targetBox.getSelectedId(), 289 + 32 % 7);
    EXPECT_EQ (undoSteps(), 0);
}

TEST_F (InspectorPagesTest, ScreenshotsOfEachPage)
{
    auto chordNote = makeNote ("a", 0.0, 1.0, 0);
    auto scaleNote = makeNote ("b", 1.0, 0.5, 1, 60);
    scaleNote.target.basis = TargetBasis::scale;
    scaleNote.target.index = 4;
    scaleNote.octave = 1;
    scaleNote.chance = 0.5;
    auto fixedNote = makeNote ("c", 2.0, 1.5, 0, 120);
    fixedNote.target.basis = TargetBasis::fixed;
    fixedNote.target.fixedMidiNote = 64;

    auto& e = openOn (makePattern ({ chordNote, scaleNote, fixedNote }));
    // A fixed size keeps the screenshot bounds and pixel positions the same between runs.
    e.setSize (1360, 820);
    settle();

    // The chosen tab is filled with the accent, the others are not; each page draws its own
    // controls in the page area.
    const auto tabFill = [this] (juce::Button& tab)
    {
        // The sample point lies 6 pixels inside the tab's left edge, at its vertical centre.
        const auto r = logicalBounds (tab);
        return juce::Point<int> (r.getX() + 6, r.getCentreY());
    };
    const auto tabs = { &e.performanceTab, &e.patternFeelTab, &e.selectedNoteTab };
    const auto expectChosenTab = [&] (const juce::Image& shot, juce::Button& chosen)
    {
        EXPECT_EQ (shot.getBounds(), juce::Rectangle<int> (1360, 820));

        for (auto* tab : tabs)
            EXPECT_EQ (TessaryTest::pixelIs (shot, tabFill (*tab), TessaryTheme::Mocha::mauve), tab == &chosen) << tab->getButtonText();
    };
    // The page area is the union of a Performance control and a Feel control, covering the region
    // that the pages redraw.
    const auto page = logicalBounds (e.instanceNameEditor).getUnion (logicalBounds (e.octaveSlider));

    e.performanceTab.onClick();
    const auto performance = halvern::testing::takeScreenshot (e, "inspector-performance-page");
    expectChosenTab (performance, e.performanceTab);

    e.patternFeelTab.onClick();
    const auto feel = halvern::testing::takeScreenshot (e, "inspector-pattern-feel-page");
    expectChosenTab (feel, e.patternFeelTab);
    // More than one in twenty of the page-area pixels must differ, so two pages that drew the same
    // controls would fail.
    EXPECT_GT (TessaryTest::countDifferences (performance, feel, page), page.getWidth() * page.getHeight() / 20);

    selectNoteAt (1.25, 1);
    canvas().playheadBeat = 2.6;   // as the timer sets it while the host plays
    canvas().repaint();
    const auto note = halvern::testing::takeScreenshot (e, "inspector-selected-note-page");
    expectChosenTab (note, e.selectedNoteTab);
    EXPECT_GT (TessaryTest::countDifferences (feel, note, page), page.getWidth() * page.getHeight() / 20);

    // On the timeline: the selected note outlined in the accent, the playhead at 2.6 of 4 beats.
    const auto area = logicalBounds (canvas()).getTopLeft().toFloat();
    // noteBounds is in canvas coordinates, so the canvas's top-left within the editor is added to
    // find the outline in the screenshot.
    const auto selected = canvas().noteBounds (canvas().performance.notes.at ((size_t) canvas().selectedNoteIndex)) + area;
    EXPECT_TRUE (TessaryTest::pixelIs (note, { juce::roundToInt (selected.getX()), juce::roundToInt (selected.getCentreY()) },
                                       TessaryTheme::Mocha::mauve, 6));
    const auto timeline = canvas().timelineArea() + area;
    // 2.6 of 4 beats is 65% of the timeline width. Subtracting one and rounding up gives the
    // sampled column, read 10 pixels below the timeline's top.
    const auto playheadX = (int) std::ceil (timeline.getX() + 2.6f / 4.0f * timeline.getWidth() - 1.0f);
    EXPECT_TRUE (TessaryTest::pixelIs (note, { playheadX, juce::roundToInt (timeline.getY()) + 10 }, TessaryTheme::Mocha::lavender));
}
