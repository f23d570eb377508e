#pragma once

#include "core/NoteEvent.h"
#include "core/Project.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The short texts the editor shows for model values, and the label, slider and menu set-ups its
    pages share. */
namespace Tessary::EditorTexts
{

/** 1st, 2nd, 3rd, 4th, 11th, 21st, -2nd. */
juce::String ordinalText (int n);

/** The twelve root names, C to B, indexed by pitch class. */
const juce::String* scaleRootNames();

/** A MIDI note's sharp name with octave, middle C (60) being C3. */
juce::String midiNoteName (int note);

/** A note's function in the harmony, for the timeline's labels and tooltips. */
juce::String targetFunctionText (const Tessary::NoteEvent& note, Tessary::PitchSourceMode mode, int scaleDegreeCount);

/** An item of the note target menu for a chord, scale or input target. */
juce::String pitchTargetChoiceText (Tessary::TargetBasis basis, int value);

/** A number with at most two decimals and no trailing zeros: 4, 2.5, 0.25. */
juce::String twoDecimalText (double value);

/** A length in bars of four beats: "1 bar", "1.5 bars", "0.12 bars". */
juce::String barCountText (double beats);

/** Text (without notification), plain font of the given height, text colour and justification. */
void setLabel (juce::Label& label, const juce::String& text, float fontHeight, juce::Colour colour,
               juce::Justification justification);

/** A horizontal feel slider without text box or wheel, drawn by the theme from its properties. */
void configureExpressiveSlider (juce::Slider& slider, double minimum, double maximum, double interval,
                                const juce::String& semanticStart, const juce::String& semanticEnd,
                                const juce::String& visualKind);

/** A rotary knob in whole steps that returns to 0 on a double click; 0 must lie in the range. */
void configureDiscreteOctaveKnob (juce::Slider& slider, double minimum, double maximum);

/** The "Fixed MIDI notes" submenu of the note target menu: one submenu per octave, item ids
    769 + the MIDI note. */
juce::PopupMenu makeFixedPitchMenu();

} // namespace Tessary::EditorTexts
