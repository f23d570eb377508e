/*
 * Turns model values (note targets, ordinals, bar lengths, MIDI note names) into the short strings
 * the editor displays, and applies shared setups to labels, sliders and the fixed-pitch menu. The
 * private helpers floorMod, choiceSeparator and positionText feed the public text functions, and
 * twoDecimalText does the number formatting for barCountText. The only state is function-local
 * statics built on first use, so the functions can be called in any order.
 */
#include "EditorTexts.h"

#include "editor/theme/TessaryTheme.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>

namespace Tessary::EditorTexts
{
namespace
{
// Wraps negative remainders into 0..divisor-1, for example -1 with 7 gives 6; divisor must be
// positive, which every caller here ensures.
int floorMod (int value, int divisor)
{
    const auto remainder = value % divisor;
    return remainder < 0 ? remainder + divisor : remainder;
}

// Built once and returned by reference, so each menu item reuses the same string instead of
// decoding the UTF-8 bytes again.
const juce::String& choiceSeparator()
{
    static const juce::String separator (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    return separator;
}

// Zero gives zeroText, positive values count from the second note (1 gives "2nd note"), and
// negatives read as steps, for example "Step -2".
juce::String positionText (int value, const juce::String& zeroText, const juce::String& stepWord)
{
    if (value == 0)
        return zeroText;

    if (value > 0)
        return ordinalText (value + 1) + " note";

    return stepWord + " " + juce::String (value);
}
} // namespace

juce::String ordinalText (int n)
{
    // Taken in 64 bits so the magnitude of the most negative int does not overflow; the suffix
    // comes from the magnitude while the printed number keeps its sign, so -2 gives "-2nd".
    const auto magnitude = std::abs ((juce::int64) n);
    const auto lastTwo = magnitude % 100;
    const char* suffix = "th";

    // Endings 11 to 13 keep "th" whatever the last digit: 112 gives "112th", while 22 gives
    // "22nd".
    if (lastTwo < 11 || lastTwo > 13)
    {
        switch (magnitude % 10)
        {
            case 1: suffix = "st"; break;
            case 2: suffix = "nd"; break;
            case 3: suffix = "rd"; break;
            default: break;
        }
    }

    return juce::String (n) + suffix;
}

const juce::String* scaleRootNames()
{
    // The array outlives every caller; only indices 0 to 11 are valid through the returned
    // pointer.
    static const std::array<juce::String, 12> names { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names.data();
}

juce::String midiNoteName (int note)
{
    return juce::MidiMessage::getMidiNoteName (note, true, true, 3);
}

juce::String targetFunctionText (const Tessary::NoteEvent& note, Tessary::PitchSourceMode mode, int scaleDegreeCount)
{
    const auto& target = note.target;

    if (target.basis == Tessary::TargetBasis::fixed)
    {
        // Summed in 64 bits and clamped to the MIDI range, for example fixed 60, octave 1 and
        // offset 2 give 74, while any overshoot names note 127 or 0.
        const auto midiNote = (juce::int64) target.fixedMidiNote + 12 * (juce::int64) note.octave + target.chromaticOffset;
        return midiNoteName ((int) juce::jlimit<juce::int64> (0, 127, midiNote));
    }

    // In scale mode every non-fixed target is read as a degree of the current scale, for example
    // index 8 over 7 degrees gives "Scale 2"; a count of 0 is raised to 1 so the modulo never
    // divides by zero.
    if (mode == Tessary::PitchSourceMode::scale)
        return "Scale " + juce::String (floorMod (target.index, juce::jmax (1, scaleDegreeCount)) + 1);

    switch (target.basis)
    {
        case Tessary::TargetBasis::scale:
            // Outside scale mode, a scale target wraps over seven degrees.
            return "Scale " + juce::String (floorMod (target.index, 7) + 1);

        case Tessary::TargetBasis::chord:
            if (target.index == 0)
                return "Root";
            // Index 2 gives "3rd chord note" and -1 gives "Chord step -1".
            return target.index > 0 ? ordinalText (target.index + 1) + " chord note"
                                    : "Chord step " + juce::String (target.index);

        case Tessary::TargetBasis::input:
            if (target.index == 0)
                return "Lowest input";
            return target.index > 0 ? ordinalText (target.index + 1) + " input note"
                                    : "Input step " + juce::String (target.index);

        case Tessary::TargetBasis::fixed:
        default:
            return {};
    }
}

juce::String pitchTargetChoiceText (Tessary::TargetBasis basis, int value)
{
    switch (basis)
    {
        case Tessary::TargetBasis::chord:
            return "Chord" + choiceSeparator() + positionText (value, "Root", "Step");

        case Tessary::TargetBasis::input:
            return "Input" + choiceSeparator() + positionText (value, "Lowest note", "Step");

        case Tessary::TargetBasis::scale:
            // Unlike targetFunctionText, the degree here is not wrapped: value 9 shows "Degree
            // 10".
            return "Scale" + choiceSeparator() + "Degree " + juce::String (value + 1);

        case Tessary::TargetBasis::fixed:
        default:
            return {};
    }
}

juce::String twoDecimalText (double value)
{
    // Two decimals first, then without trailing zeros and a trailing point: 1.50 -> 1.5, 4.00 -> 4.
    auto text = juce::String (value, 2);

    // Trailing zeros are trimmed only when a point is present, so the zeros of a whole number like
    // 100 are never cut.
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    return text;
}

juce::String barCountText (double beats)
{
    const auto bars = beats * 0.25;
    // Four beats make a bar, so 6 beats give "1.5 bars"; the tolerance lets a value like
    // 3.9999999999 beats still read "1 bar".
    return twoDecimalText (bars) + (std::abs (bars - 1.0) < 1.0e-9 ? " bar" : " bars");
}

void setLabel (juce::Label& label, const juce::String& text, float fontHeight, juce::Colour colour,
               juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (fontHeight, juce::Font::plain));
    label.setColour (juce::Label::textColourId, colour);

    // The justification is set only when it changes, which skips a needless update on repeated
    // calls.
    if (label.getJustificationType() != justification)
        label.setJustificationType (justification);
}

void configureExpressiveSlider (juce::Slider& slider, double minimum, double maximum, double interval,
                                const juce::String& semanticStart, const juce::String& semanticEnd,
                                const juce::String& visualKind)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setRange (minimum, maximum, interval);
    slider.setScrollWheelEnabled (false);
    slider.setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);

    auto& properties = slider.getProperties();
    // These keys are stored on the slider for drawing code to read later; calling again overwrites
    // them.
    properties.set ("semanticStart", semanticStart);
    properties.set ("semanticEnd", semanticEnd);
    properties.set ("visualKind", visualKind);
}

void configureDiscreteOctaveKnob (juce::Slider& slider, double minimum, double maximum)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (minimum, maximum, 1.0);
    slider.setNumDecimalPlacesToDisplay (0);
    slider.setScrollWheelEnabled (true);
    // Both the double click and the framework's Alt-click return the knob to its middle.
    slider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    slider.setWantsKeyboardFocus (true);
    slider.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    slider.setColour (juce::Slider::rotarySliderFillColourId, TessaryTheme::Mocha::mauve);
    slider.setColour (juce::Slider::thumbColourId, TessaryTheme::Mocha::mauve);
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, TessaryTheme::Mocha::surface1);
    // This flag marks the knob for code that reads the slider's properties.
    slider.getProperties().set ("discreteKnob", true);
}

juce::PopupMenu makeFixedPitchMenu()
{
    juce::PopupMenu menu;

    // Octaves start at 0, 12 and so on up to 120; the last one is cut at 127, which gives 11
    // submenus.
    for (int low = 0; low <= 127; low += 12)
    {
        const auto high = juce::jmin (low + 11, 127);
        juce::PopupMenu octave;

        for (int note = low; note <= high; ++note)
            octave.addItem (769 + note, "Fixed" + choiceSeparator() + midiNoteName (note) + "  MIDI " + juce::String (note),
                            true, false);

        menu.addSubMenu (midiNoteName (low) + " - " + midiNoteName (high), octave, true);
    }

    return menu;
}

} // namespace Tessary::EditorTexts
