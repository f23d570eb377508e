/*
 * Each drawing and layout method here passes its arguments unchanged to LookAndFeel_V4, so the
 * theme's button, text field and combo box hooks draw exactly as the framework does. The combo box
 * popup is the one exception. Its options start from LookAndFeel_V2's version and pass through the
 * editor placement helper before the menu opens.
 */
#include "TessaryTheme.h"

namespace TessaryTheme
{

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Passing the highlight and pressed flags through unchanged keeps the framework's hover and
    // click feedback.
    juce::LookAndFeel_V4::drawButtonBackground (g, button, backgroundColour, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                  bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    juce::LookAndFeel_V4::drawButtonText (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    juce::LookAndFeel_V4::drawTextEditorOutline (g, width, height, editor);
}

void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    juce::LookAndFeel_V4::drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
}

void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The framework decides where the box's label sits inside the box.
    juce::LookAndFeel_V4::positionComboBoxText (box, label);
}

juce::PopupMenu::Options LookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // The framework's options for the box, placed inside the editor; box-specific settings go on top.
    return halvern::PopupMenuPlacement::placeWithinEditor (juce::LookAndFeel_V2::getOptionsForComboBoxPopupMenu (box, label));
}

} // namespace TessaryTheme
