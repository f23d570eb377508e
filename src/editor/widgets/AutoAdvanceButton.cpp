/*
 * Draws a toggle button as a rounded body with an outline, an indicator dot at the left and a bold
 * label. Each part takes its colour from the theme according to the toggle state, the pressed or
 * hovered state and whether the button is enabled. The constructor makes each click flip the
 * toggle state, and paintButton reads that state on every repaint.
 */
#include "editor/widgets/AutoAdvanceButton.h"

#include "editor/theme/TessaryTheme.h"

namespace Tessary::EditorWidgets
{

AutoAdvanceButton::AutoAdvanceButton()
    : juce::TextButton ("Auto-Advance")
{
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void AutoAdvanceButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    using namespace TessaryTheme;

    const auto on = getToggleState();
    const auto enabled = isEnabled();
    // Inset by half a pixel so that the one-pixel outline falls on pixel centres; jmax keeps a
    // zero-sized button from giving a negative size.
    const juce::Rectangle<float> area (0.5f, 0.5f,
                                       juce::jmax (0.0f, (float) getWidth() - 1.0f),
                                       juce::jmax (0.0f, (float) getHeight() - 1.0f));
    const auto centreY = area.getCentreY();

    auto body = on ? Mocha::surface0.interpolatedWith (Mocha::surface2, 0.28f)
                   : Mocha::surface0.interpolatedWith (Mocha::teal, 0.06f);

    // Only the off state changes colour on hover; when on, pressing only darkens the body a
    // little.
    if (on && shouldDrawButtonAsDown)
        body = body.darker (0.08f);
    else if (! on && shouldDrawButtonAsDown)
        body = Mocha::surface2;
    else if (! on && shouldDrawButtonAsHighlighted)
        body = Mocha::surface1.interpolatedWith (Mocha::teal, 0.10f);

    if (! enabled)
        body = body.withMultipliedAlpha (0.48f);

    g.setColour (body);
    g.fillRoundedRectangle (area, 6.0f);

    if (on)
    {
        g.setColour (Mocha::teal.withAlpha (0.74f));
        g.drawRoundedRectangle (area, 6.0f, 1.1f);
    }
    else
    {
        g.setColour (Mocha::surface2.withAlpha (0.7f));
        g.drawRoundedRectangle (area, 6.0f, 1.0f);
    }

    // The dot is 8 pixels square, 10 pixels from the left edge and centred vertically on the body.
    const juce::Rectangle<float> indicator (10.0f, centreY - 4.0f, 8.0f, 8.0f);

    if (on)
    {
        g.setColour (Mocha::teal);
        g.fillEllipse (indicator);
    }
    else
    {
        g.setColour (Mocha::subtext0.withAlpha (0.6f));
        g.drawEllipse (indicator, 1.0f);
    }

    auto label = on ? Mocha::teal.interpolatedWith (Mocha::text, 0.52f)
                    : Mocha::subtext0.interpolatedWith (Mocha::teal, 0.40f);

    if (! enabled)
        label = label.withMultipliedAlpha (0.45f);

    // The label starts after the 8-pixel margin plus up to 14 pixels for the dot, so it never
    // overlaps the dot; if nothing is left, no text is drawn.
    auto textArea = getLocalBounds().reduced (8, 0);
    textArea.removeFromLeft (juce::jmin (14, textArea.getWidth()));

    if (textArea.isEmpty())
        return;

    g.setColour (label);
    // The font height is 58% of the button's height, capped at 14: a 20-pixel button gets 11.6.
    g.setFont (juce::Font (juce::jmin (0.58f * (float) getHeight(), 14.0f), juce::Font::bold));
    g.drawFittedText (getButtonText(), textArea, juce::Justification::centred, 1);
}

} // namespace Tessary::EditorWidgets
