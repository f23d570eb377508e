/*
 * Builds the editor's look-and-feel on the framework's V4 scheme: the constructor maps the Mocha
 * palette onto the colour IDs of labels, text editors, the caret, combo boxes, pop-up menus, list
 * boxes, scrollbars and sliders, and every scrollbar gets a fixed width. Because components look
 * up colours they have not set themselves through their look-and-feel, these values reach every
 * child without per-widget setup.
 */
#include "TessaryTheme.h"

namespace TessaryTheme
{

LookAndFeel::LookAndFeel()
{
    // The framework's dark scheme stays underneath; these are the only colours the theme sets.
    setColour (juce::Label::textColourId, Mocha::text);
    setColour (juce::TextEditor::backgroundColourId, Mocha::surface0);
    setColour (juce::TextEditor::textColourId, Mocha::text);
    // Selected text keeps its normal colour over a translucent highlight: an alpha of 0x40 is 64
    // out of 255, about 25% opacity.
    setColour (juce::TextEditor::highlightColourId, Mocha::overlay2.withAlpha ((juce::uint8) 0x40));
    setColour (juce::TextEditor::highlightedTextColourId, Mocha::text);
    setColour (juce::TextEditor::outlineColourId, Mocha::overlay1);
    // Focus changes only the outline colour, from overlay1 to lavender.
    setColour (juce::TextEditor::focusedOutlineColourId, Mocha::lavender);
    setColour (juce::CaretComponent::caretColourId, Mocha::rosewater);
    setColour (juce::ComboBox::backgroundColourId, Mocha::surface0);
    setColour (juce::ComboBox::textColourId, Mocha::text);
    setColour (juce::ComboBox::outlineColourId, Mocha::overlay2);
    setColour (juce::ComboBox::arrowColourId, Mocha::subtext0);
    setColour (juce::PopupMenu::backgroundColourId, Mocha::mantle);
    setColour (juce::PopupMenu::textColourId, Mocha::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Mocha::surface1);
    setColour (juce::PopupMenu::highlightedTextColourId, Mocha::text);
    setColour (juce::ListBox::backgroundColourId, Mocha::mantle);
    setColour (juce::ListBox::outlineColourId, Mocha::overlay1);
    setColour (juce::ScrollBar::thumbColourId, Mocha::surface2);
    setColour (juce::Slider::backgroundColourId, Mocha::surface1);
    setColour (juce::Slider::trackColourId, Mocha::mauve);
    setColour (juce::Slider::thumbColourId, Mocha::lavender);
    setColour (juce::Slider::textBoxTextColourId, Mocha::text);
    setColour (juce::Slider::textBoxBackgroundColourId, Mocha::surface0);
    setColour (juce::Slider::textBoxOutlineColourId, Mocha::overlay1);
}

LookAndFeel::~LookAndFeel() = default;

int LookAndFeel::getDefaultScrollbarWidth()
{
    // Scrollbars that ask the look-and-feel get 10 px, including the project list's viewport.
    return 10;
}

} // namespace TessaryTheme
