/*
 * Checks how the editor's periodic refresh and its syncFromProject reflect processor state. That
 * covers the project stored on the processor and the playback atomics the audio side publishes.
 * Most tests stop the editor's timer and call timerCallback themselves, so each tick happens at a
 * known moment after the test has set atomics with play or stop or changed the project with edit.
 * Helpers build small projects from trimmed copies of the initial project's first Pattern, which
 * keeps lengths, counts and labels predictable. The checks cover Auto-Advance following,
 * playheads, the chord and summary labels, control syncing without handler notifications, the
 * Section and Pattern strips, the target menu, canvas selection and scroll, a half-typed name, and
 * the update indicator.
 */
#include "EditorTestFixture.h"

#include "core/PerformanceLibrary.h"
#include "services/SettingsStore.h"
#include "kit/ScalableTestEditor.h"

using TessaryTest::EditorFixture;

namespace
{
/** Counts what the host hears of the Section parameter. */
struct HostListener : public juce::AudioProcessorParameter::Listener
{
    // Each callback only counts, so a test can assert that the host heard no value change and no
    // gesture.
    void parameterValueChanged (int, float) override         { ++valueChanges; }
    void parameterGestureChanged (int, bool) override        { ++gestures; }

    int valueChanges = 0;
    int gestures = 0;
};

// Starts from the first Pattern of the initial project and keeps only the notes that end by
// `beats`. With beats 2.0, a note starting at 1.5 that lasts 1.0 ends at 2.5 and is removed.
Tessary::Performance patternOf (double beats, int repeats = 1, const juce::String& name = "Steps")
{
    auto pattern = Tessary::PerformanceLibrary::makeInitialProject().sections[0].sequence[0];
    pattern.name = name;
    pattern.lengthBeats = beats;
    pattern.repeatCount = repeats;
    pattern.notes.erase (std::remove_if (pattern.notes.begin(), pattern.notes.end(),
                                         [beats] (const Tessary::NoteEvent& note) { return note.startBeat + note.durationBeats > beats; }),
                         pattern.notes.end());
    return pattern;
}

class EditorRefreshTest : public EditorFixture
{
protected:
    /** Two Sections: "Intro" with one Pattern, "Verse" with two. */
    void useTwoSections (Tessary::SectionPlaybackMode mode = Tessary::SectionPlaybackMode::loopSection)
    {
        auto project = processor->getProjectCopy();
        project.sections.clear();
        project.sections.push_back ({ "Intro", { patternOf (4.0, 1, "Intro A") }, 1 });
        project.sections.push_back ({ "Verse", { patternOf (4.0, 1, "Verse A"), patternOf (4.0, 1, "Verse B") }, 1 });
        project.sectionPlaybackMode = mode;
        project.activeSectionIndex = 0;
        // false is passed here, unlike edit below, and writeProjectChanges follows so the
        // two-Section layout is the written starting point.
        ASSERT_TRUE (processor->replaceProject (project, false).wasOk());
        processor->writeProjectChanges();
    }

    // Applies a change through replaceProject with true, then settles so the editor has received
    // it before the test checks anything.
    void edit (const std::function<void (Tessary::Project&)>& change)
    {
        auto project = processor->getProjectCopy();
        change (project);
        ASSERT_TRUE (processor->replaceProject (project, true).wasOk());
        settle();
    }

    // Stores the playback atomics the editor reads on each tick; both progress values are fixed at
    // 0.25 and 0.5 so tests can compare them exactly.
    void play (int section, int pattern, double beat = 1.5)
    {
        processor->playbackActive.store (true);
        processor->playingSectionIndex.store (section);
        processor->playingPatternIndex.store (pattern);
        processor->playingSectionProgress.store (0.25f);
        processor->playingPatternProgress.store (0.5f);
        processor->playingPatternBeat.store (beat);
    }

    // Indices of -1 mean nothing is playing; progress and beat are left as they were.
    void stop()
    {
        processor->playbackActive.store (false);
        processor->playingSectionIndex.store (-1);
        processor->playingPatternIndex.store (-1);
    }

    void hostChoosesAutoAdvance()
    {
        // A normalised value of 1.0 is what selects Auto-Advance, which the assert confirms before
        // the test depends on it.
        processor->sectionParameter->setValue (1.0f);
        ASSERT_TRUE (processor->isAutoAdvanceParameterSelected());
    }
};
} // namespace

TEST_F (EditorRefreshTest, AutoAdvanceFollowerShowsThePlayingSectionAndPatternWithoutTellingTheHost)
{
    useTwoSections();
    openEditor();
    settle();
    // From here on, ticks run only when the test calls timerCallback.
    editor->stopTimer();
    hostChoosesAutoAdvance();

    HostListener host;
    // Attached after the host's own setValue, so only changes made by the editor's following are
    // counted.
    processor->sectionParameter->addListener (&host);

    play (1, 1);
    editor->timerCallback();
    EXPECT_EQ (processor->getProjectCopy().activeSectionIndex, 1);
    EXPECT_EQ (editor->selectedPatternIndex, 1);
    EXPECT_EQ (editor->patternTitleLabel.getText(), "PATTERN 2  /  Verse B");
    EXPECT_EQ (editor->sectionStrip.selectedIndex, 1);
    EXPECT_EQ (editor->patternStrip.selectedIndex, 1);
    EXPECT_TRUE (editor->autoAdvanceButton.getToggleState());
    EXPECT_TRUE (processor->isAutoAdvanceParameterSelected());
    // The active Section moved to 1 with zero value changes and zero gestures: following updates
    // the project without going through the host parameter.
    EXPECT_EQ (host.valueChanges, 0);
    EXPECT_EQ (host.gestures, 0);

    // The user looks at another Pattern; the same playing position is not followed again...
    editor->selectedPatternIndex = 0;
    editor->syncFromProject();
    editor->timerCallback();
    EXPECT_EQ (editor->selectedPatternIndex, 0);

    // ...until playback stops and starts again there.
    stop();
    editor->timerCallback();
    // Stopping resets the followed index to -1, which lets the same position be followed again
    // when playback restarts.
    EXPECT_EQ (editor->followedSectionIndex, -1);
    play (1, 1);
    editor->timerCallback();
    EXPECT_EQ (editor->selectedPatternIndex, 1);

    // Off Auto-Advance the editor follows nothing.
    processor->sectionParameter->setValue (0.0f);
    play (0, 0);
    editor->timerCallback();
    EXPECT_EQ (processor->getProjectCopy().activeSectionIndex, 1);
    EXPECT_FALSE (editor->autoAdvanceButton.getToggleState());
    EXPECT_EQ (editor->followedSectionIndex, -1);

    processor->sectionParameter->removeListener (&host);
}

TEST_F (EditorRefreshTest, PlayheadsFollowThePlayingPositionAndStopWithTheTransport)
{
    useTwoSections();
    openEditor();
    settle();
    editor->stopTimer();

    play (0, 0, 2.5);
    editor->timerCallback();
    EXPECT_EQ (editor->sectionStrip.playingIndex, 0);
    EXPECT_FLOAT_EQ (editor->sectionStrip.playingProgress, 0.25f);
    EXPECT_EQ (editor->patternStrip.playingIndex, 0);
    EXPECT_FLOAT_EQ (editor->patternStrip.playingProgress, 0.5f);
    EXPECT_DOUBLE_EQ (editor->timelineCanvas.playheadBeat, 2.5);

    // Another Section plays: its tile is marked, the shown Pattern has no playhead.
    play (1, 0);
    editor->timerCallback();
    EXPECT_EQ (editor->sectionStrip.playingIndex, 1);
    EXPECT_EQ (editor->patternStrip.playingIndex, -1);
    EXPECT_DOUBLE_EQ (editor->timelineCanvas.playheadBeat, -1.0);

    // Progress out of range is clamped.
    play (0, 0);
    // 1.7 is outside 0 to 1 and is clamped to 1.0.
    processor->playingSectionProgress.store (1.7f);
    editor->timerCallback();
    EXPECT_FLOAT_EQ (editor->sectionStrip.playingProgress, 1.0f);

    stop();
    // With playbackActive false, a leftover index is ignored and every playhead is cleared.
    processor->playingSectionIndex.store (0);   // a stale index without playback shows nothing
    editor->timerCallback();
    EXPECT_EQ (editor->sectionStrip.playingIndex, -1);
    EXPECT_EQ (editor->patternStrip.playingIndex, -1);
    EXPECT_FLOAT_EQ (editor->sectionStrip.playingProgress, 0.0f);
    EXPECT_DOUBLE_EQ (editor->timelineCanvas.playheadBeat, -1.0);
}

TEST_F (EditorRefreshTest, ChordLabelSummaryAndUndoStateFollowWithinOneTick)
{
    openEditor();
    settle();
    editor->stopTimer();
    edit ([] (Tessary::Project& p) { p.pitchSource = Tessary::PitchSourceMode::chordInput; p.identityName = "Pale Heron"; });
    const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));

    editor->timerCallback();
    EXPECT_EQ (editor->chordLabel.getText(), "Waiting for MIDI");
    // A dimmer text colour while waiting, green once a chord is recognised.
    EXPECT_EQ (editor->chordLabel.findColour (juce::Label::textColourId), TessaryTheme::Mocha::subtext1);
    EXPECT_EQ (editor->summaryLabel.getText(), "Pale Heron" + dot + "MIDI Chords" + dot + "Waiting for MIDI");
    EXPECT_TRUE (editor->undoButton.isEnabled());
    EXPECT_FALSE (editor->redoButton.isEnabled());

    // Pitch classes 0, 4 and 7 with 4 lowest are labelled "C/E".
    processor->heldPitchClassMask.store ((1 << 0) | (1 << 4) | (1 << 7));
    processor->lowestHeldPitchClass.store (4);
    editor->timerCallback();
    EXPECT_EQ (editor->chordLabel.getText(), "C/E");
    EXPECT_EQ (editor->chordLabel.findColour (juce::Label::textColourId), TessaryTheme::Mocha::green);
    EXPECT_EQ (editor->summaryLabel.getText(), "Pale Heron" + dot + "MIDI Chords" + dot + "C/E");

    // Undoing the edit leaves something to redo, and the redo button is enabled on the next tick.
    processor->undoManager.undo();
    editor->timerCallback();
    EXPECT_TRUE (editor->redoButton.isEnabled());

    // In scale mode the summary names the stored scale and the chord label is left alone.
    edit ([] (Tessary::Project& p) { p.pitchSource = Tessary::PitchSourceMode::scale; p.scale = { 9, "Natural Minor" }; });
    editor->timerCallback();
    // Only the end of the summary is compared; the scale part reads root 9 as "A" followed by the
    // stored scale name.
    EXPECT_TRUE (editor->summaryLabel.getText().endsWith ("Scale" + dot + "A Natural Minor"));
    EXPECT_EQ (editor->scaleBox.getText(), "Minor");
    EXPECT_EQ (editor->rootBox.getText(), "A");
}

TEST_F (EditorRefreshTest, SyncWritesTheControlsWithoutNotifyingTheirHandlers)
{
    openEditor();
    settle();

    auto notifications = 0;
    // Every control gets a counting handler, so any notification that syncing causes would show in
    // the count.
    for (auto* slider : { &editor->densitySlider, &editor->swingSlider, &editor->humanizeSlider,
                          static_cast<juce::Slider*> (&editor->octaveSlider) })
        slider->onValueChange = [&notifications] { ++notifications; };
    editor->rootBox.onChange = [&notifications] { ++notifications; };

    auto pattern = processor->getProjectCopy().sections[0].sequence[0];
    pattern.density = 0.4;
    pattern.swing = 0.3;
    pattern.humanize = 0.2;
    pattern.registerOffset = -2;
    // A replacePattern followed by an edit, both with true, gives two synced changes to check.
    ASSERT_TRUE (processor->replacePattern (pattern, 0, 0, true).wasOk());
    edit ([] (Tessary::Project& p) { p.scale.root = 5; });

    EXPECT_DOUBLE_EQ (editor->densitySlider.getValue(), 0.4);
    EXPECT_DOUBLE_EQ (editor->swingSlider.getValue(), 0.3);
    EXPECT_DOUBLE_EQ (editor->humanizeSlider.getValue(), 0.2);
    EXPECT_DOUBLE_EQ (editor->octaveSlider.getValue(), -2.0);
    // Root 5 is shown as id 6, the same one-off mapping the header test uses.
    EXPECT_EQ (editor->rootBox.getSelectedId(), 6);
    EXPECT_EQ (notifications, 0);
    // The syncing flag is cleared once syncing finishes.
    EXPECT_FALSE (editor->isSyncing);

    // Write and Revert show whether there is anything unwritten.
    for (auto* button : { &editor->writeButton, &editor->revertButton })
    {
        EXPECT_TRUE (button->isEnabled());
        EXPECT_FLOAT_EQ (button->getAlpha(), 1.0f);
    }
}

TEST_F (EditorRefreshTest, StripsShowTheSectionsAndPatternsWithTheirLengths)
{
    openEditor();
    edit ([] (Tessary::Project& p)
    {
        p.sections.clear();
        // With four beats to a bar, "Once" is 4 beats, one bar. "Thrice" is 6 beats × 3 repeats =
        // 18 beats, 4.5 bars. "Chain" is 4 × 2 + 2 = 10 beats, 2.5 bars.
        p.sections.push_back ({ "Once", { patternOf (4.0) }, 1 });
        p.sections.push_back ({ "Thrice", { patternOf (6.0, 1, "Six") }, 3 });
        p.sections.push_back ({ "Chain", { patternOf (4.0, 2, "Twice"), patternOf (2.0, 1, "Half") }, 1 });
        p.activeSectionIndex = 2;
    });

    const auto& sections = editor->sectionStrip.getEntries();
    ASSERT_EQ (sections.size(), 3u);
    EXPECT_EQ (sections[0].badge, "1");
    EXPECT_EQ (sections[0].detail, "1 bar - 1 Pattern");
    EXPECT_EQ (sections[1].badge, "4.5");
    EXPECT_EQ (sections[1].detail, "4.5 bars - 1 Pattern");
    EXPECT_EQ (sections[1].repeatCount, 3);
    EXPECT_EQ (sections[2].badge, "2.5");
    EXPECT_EQ (sections[2].detail, "2.5 bars - 2 Patterns");
    EXPECT_EQ (editor->sectionStrip.selectedIndex, 2);
    EXPECT_TRUE (editor->sectionStrip.canAdd);

    const auto& patterns = editor->patternStrip.getEntries();
    ASSERT_EQ (patterns.size(), 2u);
    EXPECT_EQ (patterns[0].name, "Twice");
    EXPECT_EQ (patterns[0].detail, "2 bars");
    EXPECT_EQ (patterns[0].repeatCount, 2);
    // Pattern tiles carry no badge; their detail is the Pattern's own length times its repeats, so
    // "Twice" is 8 beats, 2 bars.
    EXPECT_EQ (patterns[0].badge, "");
    EXPECT_EQ (patterns[1].detail, "0.5 bars");
    EXPECT_TRUE (editor->patternStrip.canAdd);
    // The strip is 128 per tile plus 36, here 2 × 128 + 36 = 292, unless the viewport is wider.
    EXPECT_EQ (editor->patternStrip.getWidth(), juce::jmax (editor->patternViewport.getWidth(), 2 * 128 + 36));

    // At the limits there is nothing to add.
    edit ([] (Tessary::Project& p)
    {
        // 64 Sections and 16 Patterns are the counts at which canAdd turns false for each strip.
        p.sections.resize (64, p.sections[0]);
        p.sections[2].sequence.resize (16, p.sections[2].sequence[1]);
    });
    EXPECT_FALSE (editor->sectionStrip.canAdd);
    EXPECT_FALSE (editor->patternStrip.canAdd);
    // 64 tiles give 64 × 128 + 36 = 8228, wider than the viewport.
    EXPECT_EQ (editor->sectionStrip.getWidth(), 64 * 128 + 36);
}

TEST_F (EditorRefreshTest, TargetMenuIsRebuiltOnlyWhenThePitchSourceOrScaleSizeChanges)
{
    openEditor();
    edit ([] (Tessary::Project& p) { p.pitchSource = Tessary::PitchSourceMode::chordInput; });

    // Lists the top-level entries of the root menu, which are the submenu titles.
    const auto submenuTitles = [this]
    {
        juce::StringArray titles;
        for (juce::PopupMenu::MenuItemIterator items (*editor->targetBox.getRootMenu()); items.next();)
            titles.add (items.getItem().text);
        return titles;
    };

    EXPECT_EQ (submenuTitles(), juce::StringArray ({ "Chord positions", "Scale degrees", "Input positions", "Fixed MIDI notes" }));
    EXPECT_EQ (editor->targetBox.getTooltip(), "Choose the note's chord position, scale degree, input position, or fixed MIDI note.");
    EXPECT_EQ (editor->targetBox.getItemText (editor->targetBox.indexOfItemId (42)), juce::String (juce::CharPointer_UTF8 ("Chord \xc2\xb7 10th note")));
    EXPECT_EQ (editor->targetBox.getItemText (editor->targetBox.indexOfItemId (545 - 32)),
               juce::String (juce::CharPointer_UTF8 ("Input \xc2\xb7 Step -32")));

    // A change that keeps the pitch source and the scale size leaves the menu as it is.
    editor->targetBox.changeItemText (33, "marker");
    // A rename changes neither the pitch source nor the scale size, so the marker survives.
    edit ([] (Tessary::Project& p) { p.identityName = "Kept Menu"; });
    EXPECT_EQ (editor->targetBox.getItemText (editor->targetBox.indexOfItemId (33)), "marker");

    // Scale mode: one degree per tone of the scale, and the fixed notes.
    edit ([] (Tessary::Project& p) { p.pitchSource = Tessary::PitchSourceMode::scale; p.scale.name = "Pent. Major"; });
    EXPECT_EQ (submenuTitles(), juce::StringArray ({ "Scale degrees", "Fixed MIDI notes" }));
    EXPECT_EQ (editor->targetMenuDegreeCount, 5);
    EXPECT_EQ (editor->timelineCanvas.scaleDegreeCount, 5);
    EXPECT_EQ (editor->timelineCanvas.pitchSourceMode, 1);
    // Degree ids start from 289; the test expects five degree entries, so 289 + 4 exists and 289 +
    // 5 does not.
    EXPECT_GE (editor->targetBox.indexOfItemId (289 + 4), 0);
    EXPECT_LT (editor->targetBox.indexOfItemId (289 + 5), 0);
    EXPECT_EQ (editor->targetBox.getTooltip(), "Choose a scale degree or a fixed MIDI note. Existing adaptive source data is preserved.");
}

TEST_F (EditorRefreshTest, ChangingPatternResetsTheCanvasSelectionAndScrollButAnEditKeepsThem)
{
    useTwoSections();
    openEditor();
    settle();
    editor->stopTimer();
    // Pattern 0 of Verse is made 64 beats long, which gives the timeline room to scroll to x =
    // 300.
    edit ([] (Tessary::Project& p) { p.activeSectionIndex = 1; p.sections[1].sequence[0].lengthBeats = 64.0; });
    editor->timerCallback();   // another Section became active: its first Pattern shows
    ASSERT_EQ (editor->lastSyncedSectionIndex, 1);

    editor->timelineCanvas.selectedNoteIndex = 2;
    editor->timelineViewport.setViewPosition (300, 0);
    // An edit to the Pattern already shown keeps both the selected note and the scroll position.
    edit ([] (Tessary::Project& p) { p.sections[1].sequence[0].swing = 0.5; });
    EXPECT_EQ (editor->timelineCanvas.selectedNoteIndex, 2);
    EXPECT_EQ (editor->timelineViewport.getViewPositionX(), 300);

    // Switching to another Pattern and syncing resets the selection to -1 and the scroll to 0.
    editor->selectedPatternIndex = 1;
    editor->syncFromProject();
    EXPECT_EQ (editor->timelineCanvas.selectedNoteIndex, -1);
    EXPECT_EQ (editor->timelineViewport.getViewPositionX(), 0);
    EXPECT_EQ (editor->patternTitleLabel.getText(), "PATTERN 2  /  Verse B");

    // An index beyond the chain is clamped to its last Pattern.
    editor->selectedPatternIndex = 7;
    editor->syncFromProject();
    EXPECT_EQ (editor->selectedPatternIndex, 1);
}

TEST_F (EditorRefreshTest, ATypedNameSurvivesIncomingChanges)
{
    openEditor();
    halvern::testing::ScopedOnDesktop shown (*editor, { 0, 0 });

    // The window has the keyboard before the field takes it, as after a click into the window:
    // the framework gives a window's first keyboard focus to the editor itself.
    editor->grabKeyboardFocus();
    // Waits until the window's peer exists and has focus, so the later focus change is a real
    // focus loss.
    ASSERT_TRUE (TessaryTest::runMessagesUntil ([this] { return editor->getPeer() != nullptr && editor->getPeer()->isFocused(); }));
    settle();

    editor->instanceNameEditor.setVisible (true);
    editor->instanceNameEditor.grabKeyboardFocus();
    editor->instanceNameEditor.setText ("Half typ", false);

    // A change arriving while the field has focus leaves the half-typed text alone.
    edit ([] (Tessary::Project& p) { p.identityName = "Stored Name"; });
    EXPECT_EQ (editor->instanceNameEditor.getText(), "Half typ");

    // Leaving the field commits what was typed; afterwards incoming names are shown again.
    editor->grabKeyboardFocus();
    settle();
    EXPECT_EQ (processor->getProjectCopy().identityName, "Half typ");

    // With focus gone, an incoming name replaces the field text again.
    edit ([] (Tessary::Project& p) { p.identityName = "Stored Name"; });
    EXPECT_EQ (editor->instanceNameEditor.getText(), "Stored Name");
}

TEST_F (EditorRefreshTest, AKnownUpdateShowsOnTheHelpButtonAtOnce)
{
    // Restarts the processor with a cached update entry, so the editor sees it as soon as it is
    // built.
    ASSERT_NO_FATAL_FAILURE (restartWithKnownUpdate ("https://example.com/tessary"));

    openEditor();
    EXPECT_EQ (editor->helpButton.getButtonText(), "!");
    EXPECT_EQ (editor->helpButton.getTooltip(), "Update available - show details");
    // The flag is also stored as a component property, along with the changed text and tooltip.
    EXPECT_TRUE ((bool) editor->helpButton.getProperties()["updateAvailable"]);
    EXPECT_EQ (editor->helpOverlay->content.updateVersion, "9.0.0");
    EXPECT_EQ (editor->helpOverlay->content.downloadUpdateLink.getURL().toString (false), "https://example.com/tessary");

    settle();
    halvern::testing::saveScreenshot (*editor, "editor-update-available");
}
