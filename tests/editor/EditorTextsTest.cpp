/*
 * Checks the editor's text helpers and widget set-up functions without opening a window: ordinal
 * and bar-count wording, the names of pitch targets, the nested fixed-pitch popup menu, the label
 * and slider configurators, and how the stepped knob handles the wheel. Small helpers build
 * NoteEvents and wheel events by hand. Most cases are rows in a table, checked in a loop that
 * streams the row's value into the failure message.
 */
#include "editor/widgets/DiscreteStepSlider.h"
#include "editor/EditorTexts.h"
#include "editor/theme/TessaryTheme.h"

#include <gtest/gtest.h>

using namespace Tessary::EditorTexts;

namespace
{
// The separator the menu texts put between a basis and its choice. It is given as UTF-8 bytes
// through CharPointer_UTF8 so juce::String reads them as UTF-8.
const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));

// Builds a note aimed at the given basis and index. fixedNote and offset only matter for the fixed
// basis, and octave adds twelve semitones per step, as the fixed cases below show: 60 + 12 + 2 =
// 74 reads D4.
Tessary::NoteEvent noteOn (Tessary::TargetBasis basis, int index, int octave = 0, int fixedNote = 60, int offset = 0)
{
    Tessary::NoteEvent note;
    note.target.basis = basis;
    note.target.index = index;
    note.target.fixedMidiNote = fixedNote;
    note.target.chromaticOffset = offset;
    note.octave = octave;
    return note;
}

void turnWheel (juce::Slider& slider, float deltaX, float deltaY, bool reversed = false)
{
    // The fields in order are deltaX, deltaY, isReversed, isSmooth and isInertial, so these events
    // are neither smooth nor inertial.
    const juce::MouseWheelDetails wheel { deltaX, deltaY, reversed, false, false };
    const auto now = juce::Time::getCurrentTime();
    // The slider is both the event component and the originator, at position zero, so
    // mouseWheelMove is called straight on it with no window or desktop peer.
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &slider, &slider, now, {}, now, 0, false);
    slider.mouseWheelMove (event, wheel);
}
} // namespace

TEST (EditorTexts, OrdinalsAndBarCounts)
{
    // 11 to 13, 111 and 112 take th whatever their last digit. Negatives keep their sign and take
    // the suffix of their magnitude, and 0 takes th.
    const std::pair<int, const char*> ordinals[] = {
        { 1, "1st" }, { 2, "2nd" }, { 3, "3rd" }, { 4, "4th" }, { 11, "11th" }, { 12, "12th" }, { 13, "13th" },
        { 21, "21st" }, { 22, "22nd" }, { 111, "111th" }, { 112, "112th" }, { -2, "-2nd" }, { 0, "0th" },
    };

    for (const auto& [n, text] : ordinals)
        EXPECT_EQ (ordinalText (n), text) << n;

    // Beats are divided by four: 6 beats gives 1.5 bars, and 0.5 gives 0.125, shown as 0.12 at two
    // decimals. A value a hair over 4 still reads as the singular 1 bar.
    const std::pair<double, const char*> bars[] = {
        { 4.0, "1 bar" }, { 6.0, "1.5 bars" }, { 16.0, "4 bars" }, { 1.0, "0.25 bars" }, { 0.5, "0.12 bars" },
        { 4.000000001, "1 bar" }, { 40.0, "10 bars" }, { 0.0, "0 bars" },
    };

    for (const auto& [beats, text] : bars)
        EXPECT_EQ (barCountText (beats), text) << beats;

    EXPECT_EQ (scaleRootNames()[0], "C");
    EXPECT_EQ (scaleRootNames()[1], "C#");
    EXPECT_EQ (scaleRootNames()[11], "B");
}

TEST (EditorTexts, NoteFunctions)
{
    using Tessary::PitchSourceMode;
    using Tessary::TargetBasis;

    struct Case
    {
        Tessary::NoteEvent note;
        PitchSourceMode mode;
        int degrees;
        const char* text;
    };

    // Chord and input indices are zero-based (1 is the 2nd note), and negative ones read as steps.
    // In scale mode a chord or input index becomes a scale degree: 7 with 5 degrees gives Scale 3,
    // and 0 degrees falls to Scale 1. Fixed targets add twelve per octave and stay within MIDI
    // 0..127, so 120 + 48 reads G8 and 10 - 48 reads C-2. A basis outside the enum gives an empty
    // text.
    const Case cases[] = {
        { noteOn (TargetBasis::chord, 0), PitchSourceMode::chordInput, 7, "Root" },
        { noteOn (TargetBasis::chord, 1), PitchSourceMode::chordInput, 7, "2nd chord note" },
        { noteOn (TargetBasis::chord, -3), PitchSourceMode::chordInput, 7, "Chord step -3" },
        { noteOn (TargetBasis::input, 0), PitchSourceMode::chordInput, 7, "Lowest input" },
        { noteOn (TargetBasis::input, 2), PitchSourceMode::chordInput, 7, "3rd input note" },
        { noteOn (TargetBasis::input, -1), PitchSourceMode::chordInput, 7, "Input step -1" },
        { noteOn (TargetBasis::scale, -1), PitchSourceMode::chordInput, 5, "Scale 7" },
        { noteOn (TargetBasis::chord, 7), PitchSourceMode::scale, 5, "Scale 3" },
        { noteOn (TargetBasis::input, 4), PitchSourceMode::scale, 0, "Scale 1" },
        { noteOn (TargetBasis::fixed, 0, 1, 60, 2), PitchSourceMode::chordInput, 7, "D4" },
        { noteOn (TargetBasis::fixed, 0, 4, 120), PitchSourceMode::scale, 7, "G8" },
        { noteOn (TargetBasis::fixed, 0, -4, 10), PitchSourceMode::chordInput, 7, "C-2" },
        { noteOn ((TargetBasis) 7, 1), PitchSourceMode::chordInput, 7, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (targetFunctionText (c.note, c.mode, c.degrees), c.text) << c.text;
}

TEST (EditorTexts, TargetMenuItems)
{
    using Tessary::TargetBasis;

    // Index 32 names the 33rd note. A scale index reads as index + 1, so -2 gives Degree -1.
    const std::tuple<TargetBasis, int, juce::String> cases[] = {
        { TargetBasis::chord, 0, "Chord" + dot + "Root" },
        { TargetBasis::chord, 32, "Chord" + dot + "33rd note" },
        { TargetBasis::chord, -5, "Chord" + dot + "Step -5" },
        { TargetBasis::input, 0, "Input" + dot + "Lowest note" },
        { TargetBasis::input, 1, "Input" + dot + "2nd note" },
        { TargetBasis::input, -32, "Input" + dot + "Step -32" },
        { TargetBasis::scale, 0, "Scale" + dot + "Degree 1" },
        { TargetBasis::scale, -2, "Scale" + dot + "Degree -1" },
    };

    for (const auto& [basis, value, text] : cases)
        EXPECT_EQ (pitchTargetChoiceText (basis, value), text) << text;

    const auto menu = makeFixedPitchMenu();
    std::vector<juce::String> octaveTitles;
    std::vector<int> ids;
    juce::String firstItem;

    // Each top item is an octave holding a submenu of notes. ids is cleared for every octave, so
    // after the loop it holds only the last octave's ids, while firstItem keeps the very first
    // note.
    for (juce::PopupMenu::MenuItemIterator octaves (menu); octaves.next();)
    {
        const auto& octave = octaves.getItem();
        ASSERT_NE (octave.subMenu, nullptr);
        EXPECT_TRUE (octave.isEnabled);
        octaveTitles.push_back (octave.text);
        ids.clear();

        for (juce::PopupMenu::MenuItemIterator notes (*octave.subMenu); notes.next();)
        {
            const auto& item = notes.getItem();
            EXPECT_TRUE (item.isEnabled);
            EXPECT_FALSE (item.isTicked);
            ids.push_back (item.itemID);

            if (firstItem.isEmpty())
                firstItem = item.text;
        }
    }

    // Eleven octaves cover MIDI 0..127. The last one, C8 to G8, has only eight notes, and their
    // ids are 769 plus the MIDI note, 120 to 127.
    ASSERT_EQ (octaveTitles.size(), 11u);
    EXPECT_EQ (octaveTitles.front(), "C-2 - B-2");
    EXPECT_EQ (octaveTitles.back(), "C8 - G8");
    EXPECT_EQ (firstItem, "Fixed" + dot + "C-2  MIDI 0");
    ASSERT_EQ (ids.size(), 8u);
    EXPECT_EQ (ids.front(), 769 + 120);
    EXPECT_EQ (ids.back(), 769 + 127);
}

TEST (EditorTexts, LabelAndSliderSetUps)
{
    juce::Label label;
    setLabel (label, "Density", 13.0f, TessaryTheme::Mocha::subtext0, juce::Justification::centredLeft);
    EXPECT_EQ (label.getText(), "Density");
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 13.0f);
    EXPECT_FALSE (label.getFont().isBold());
    EXPECT_EQ (label.findColour (juce::Label::textColourId), TessaryTheme::Mocha::subtext0);
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centredLeft);

    juce::Slider feel;
    // The arguments after the range and interval are the start word, the end word and the visual
    // kind. They are stored as component properties, since the slider has no text box.
    configureExpressiveSlider (feel, 1.0, 127.0, 1.0, "pp", "ff", "velocity");
    EXPECT_EQ (feel.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (feel.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (feel.getRange(), juce::Range<double> (1.0, 127.0));
    EXPECT_DOUBLE_EQ (feel.getInterval(), 1.0);
    EXPECT_FALSE (feel.isScrollWheelEnabled());
    EXPECT_EQ (feel.getProperties()["visualKind"].toString(), "velocity");
    EXPECT_EQ (feel.getProperties()["semanticStart"].toString(), "pp");
    EXPECT_EQ (feel.getProperties()["semanticEnd"].toString(), "ff");

    Tessary::EditorWidgets::DiscreteStepSlider knob;
    // A double-click returns the knob to 0 within the -3..3 range, and getTextFromValue shows
    // whole numbers with no decimals.
    configureDiscreteOctaveKnob (knob, -3.0, 3.0);
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_TRUE (knob.isScrollWheelEnabled());
    EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (knob.getDoubleClickReturnValue(), 0.0);
    EXPECT_TRUE ((bool) knob.getProperties()["discreteKnob"]);
    EXPECT_EQ (knob.findColour (juce::Slider::thumbColourId), TessaryTheme::Mocha::mauve);
    EXPECT_EQ (knob.getTextFromValue (2.0), "2");
}

TEST (EditorTexts, SteppedKnobMovesOneStepPerWheelEvent)
{
    Tessary::EditorWidgets::DiscreteStepSlider knob;
    configureDiscreteOctaveKnob (knob, -3.0, 3.0);
    auto changes = 0;
    // Counts notifications, so the test can check that each of the first two wheel events sends
    // exactly one change.
    knob.onValueChange = [&changes] { ++changes; };

    turnWheel (knob, 0.0f, 0.9f);   // a fast turn still moves one step
    EXPECT_DOUBLE_EQ (knob.getValue(), 1.0);
    turnWheel (knob, 0.0f, 0.01f);   // and so does a tiny smoothed one
    EXPECT_DOUBLE_EQ (knob.getValue(), 2.0);
    EXPECT_EQ (changes, 2);

    turnWheel (knob, 0.5f, 0.1f);   // sideways to the right lowers the value
    EXPECT_DOUBLE_EQ (knob.getValue(), 1.0);
    turnWheel (knob, 0.0f, 0.3f, true);   // a reversed wheel turns the other way
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.0);
    // A wheel event with no movement leaves the value at 0.
    turnWheel (knob, 0.0f, 0.0f);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.0);

    // Set quietly to the top of the range, so the clamp is tested without a notification.
    knob.setValue (3.0, juce::dontSendNotification);
    turnWheel (knob, 0.0f, 1.0f);   // stays at its maximum
    EXPECT_DOUBLE_EQ (knob.getValue(), 3.0);

    // A disabled knob, and below it one with wheel handling switched off, both ignore the event,
    // even though mouseWheelMove is called on them directly.
    knob.setEnabled (false);
    turnWheel (knob, 0.0f, -1.0f);
    EXPECT_DOUBLE_EQ (knob.getValue(), 3.0);

    knob.setEnabled (true);
    knob.setScrollWheelEnabled (false);
    turnWheel (knob, 0.0f, -1.0f);
    EXPECT_DOUBLE_EQ (knob.getValue(), 3.0);
}
