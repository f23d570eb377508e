/*
 * Gives every project card the same look through free functions. paint dims the whole overlay and
 * draws a rounded card with a header band, title and border. show stretches the card over its
 * parent and brings it forward with focus. The two setup helpers style buttons and text fields
 * alike. show relies on the card's own resized for its layout.
 */
#include "editor/cards/ProjectCard.h"

#include "editor/theme/TessaryTheme.h"

namespace Tessary::ProjectCard
{

void paint (juce::Graphics& g, juce::Rectangle<int> area, juce::Rectangle<int> card, juce::uint8 dimAlpha,
            const juce::String& title)
{
    g.setColour (TessaryTheme::Mocha::crust.withAlpha (dimAlpha));
    g.fillRect (area);

    const auto cardF = card.toFloat();
    g.setColour (TessaryTheme::Mocha::base);
    g.fillRoundedRectangle (cardF, 8.0f);

    // Only the header's top corners are rounded: a square band covers the lower ones.
    g.setColour (TessaryTheme::Mocha::mantle);
    g.fillRoundedRectangle (juce::Rectangle<float> (cardF.getX(), cardF.getY(), cardF.getWidth(), 58.0f), 8.0f);
    g.fillRect (juce::Rectangle<float> (cardF.getX(), cardF.getY() + 8.0f, cardF.getWidth(), 50.0f));

    g.setColour (TessaryTheme::Mocha::text);
    g.setFont (juce::Font (23.0f));
    // The title sits 24 pixels in from each side of the 58-pixel header. The width is clamped at
    // zero, so a card narrower than 48 pixels still yields a valid rectangle.
    g.drawText (title, juce::Rectangle<int> (card.getX() + 24, card.getY(), juce::jmax (0, card.getWidth() - 48), 58),
                juce::Justification::centredLeft, true);

    g.setColour (TessaryTheme::Mocha::surface2);
    // The 1.5-pixel border is inset by one pixel so its stroke stays within the card.
    g.drawRoundedRectangle (juce::Rectangle<float> (cardF.getX() + 1.0f, cardF.getY() + 1.0f,
                                                    juce::jmax (0.0f, cardF.getWidth() - 2.0f),
                                                    juce::jmax (0.0f, cardF.getHeight() - 2.0f)),
                            8.0f, 1.5f);
}

void show (juce::Component& card, juce::Component* focusTarget)
{
    if (auto* parent = card.getParentComponent())
        card.setBounds (parent->getLocalBounds());

    card.setVisible (true);
    card.toFront (true);
    // Called directly because setBounds lays out only when the size changes, and the card must lay
    // out even when its bounds are unchanged.
    card.resized();

    if (focusTarget != nullptr && focusTarget->isShowing())
        focusTarget->grabKeyboardFocus();

    card.repaint();
}

void setupButton (juce::TextButton& button, const juce::String& text, bool primary)
{
    if (button.getButtonText() != text)
        button.setButtonText (text);

    button.getProperties().set ("primary", primary);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void setupTextEditor (juce::TextEditor& editor, bool multiLine)
{
    editor.setMultiLine (multiLine, true);
    // Return starts a new line only in multi-line fields, which leaves single-line fields free to
    // submit on Return.
    editor.setReturnKeyStartsNewLine (multiLine);
    editor.setColour (juce::TextEditor::backgroundColourId, TessaryTheme::Mocha::crust);
    editor.setColour (juce::TextEditor::textColourId, TessaryTheme::Mocha::text);
    editor.setColour (juce::TextEditor::outlineColourId, TessaryTheme::Mocha::surface2);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, TessaryTheme::Mocha::lavender);
    editor.setIndents (10, 6);
}

} // namespace Tessary::ProjectCard
