#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look the project cards share: the dimmed editor, a centred card with a header band and its
    title, and the same styling of their buttons and text fields. */
namespace Tessary::ProjectCard
{

/** Dims the whole area with crust at dimAlpha and draws the card at card with its title. */
void paint (juce::Graphics& g, juce::Rectangle<int> area, juce::Rectangle<int> card, juce::uint8 dimAlpha,
            const juce::String& title);

/** Covers the parent, shows the card in front, lays it out and gives focusTarget (when given and
    on screen) the keyboard focus. */
void show (juce::Component& card, juce::Component* focusTarget);

/** Text (set only when it changes), the "primary" look or not, and the pointing hand. */
void setupButton (juce::TextButton& button, const juce::String& text, bool primary);

/** A name or description field: word wrap, Return inserts a line only when multi-line, the card
    colours and indents. */
void setupTextEditor (juce::TextEditor& editor, bool multiLine);

} // namespace Tessary::ProjectCard
