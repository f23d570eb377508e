/*
 * Draws the themed button, text editor and combo box looks of TessaryTheme::LookAndFeel, choosing
 * each look from boolean flags stored in the component's properties, such as "bufferAction",
 * "sourceSelector", "quiet", "danger", "primary" and "pitchSelector". drawButtonBackground tests
 * the flags in order: buffer actions get a plain rounded box, source selectors a tab-like mark,
 * and all other buttons an edge-aware shape with a fill from buttonFill and an optional outline
 * from buttonOutline. Selector combo boxes are painted entirely by drawSelectorComboBox, which
 * splits the box text with splitSelectorText. positionComboBoxText makes the selector's label
 * transparent, so the label only catches clicks. Flags are read at paint time, so each repaint
 * reflects the current properties.
 */
#include "TessaryTheme.h"

#include <cmath>
#include <optional>

namespace TessaryTheme
{
namespace
{
// A missing property reads as false. A stored var is converted with its bool conversion, so a flag
// is on only when the property exists and converts to true.
bool hasFlag (const juce::Component& component, const char* name)
{
    return (bool) component.getProperties().getWithDefault (name, false);
}

// Passing true also counts focus held by a child component, so a combo box whose label has focus
// still draws its focus ring.
bool isFocused (const juce::Component& component)
{
    return component.hasKeyboardFocus (true);
}

// The string is built once, on first use, from UTF-8 bytes and returned by reference. This keeps
// the separator that splitSelectorText searches for identical to the one it writes.
const juce::String& middleDot()
{
    static const juce::String dot (juce::CharPointer_UTF8 ("\xc2\xb7"));
    return dot;
}

/** The button's shape: inset by 1.5, reaching the component's edge on every connected side. */
juce::Rectangle<float> buttonShape (const juce::Button& button)
{
    // Example: a 100x30 button connected on the left only spans (0, 1.5) to (98.5, 28.5), so
    // neighbouring segments meet without a gap.
    auto shape = button.getLocalBounds().toFloat().reduced (1.5f);
    const auto width = (float) button.getWidth();
    const auto height = (float) button.getHeight();

    if (button.isConnectedOnLeft())
        shape.setLeft (0.0f);

    if (button.isConnectedOnRight())
        shape.setRight (width);

    if (button.isConnectedOnTop())
        shape.setTop (0.0f);

    if (button.isConnectedOnBottom())
        shape.setBottom (height);

    return shape;
}

/** A rectangle with corner 6 whose corners are rounded only where neither edge is connected. */
juce::Path buttonPath (const juce::Button& button, juce::Rectangle<float> shape)
{
    const auto left = button.isConnectedOnLeft();
    const auto right = button.isConnectedOnRight();
    const auto top = button.isConnectedOnTop();
    const auto bottom = button.isConnectedOnBottom();

    juce::Path path;
    // Each corner is rounded only when neither adjoining edge is connected. For example, a button
    // connected on top only keeps its two bottom corners round.
    path.addRoundedRectangle (shape.getX(), shape.getY(), shape.getWidth(), shape.getHeight(), 6.0f, 6.0f,
                              ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));
    return path;
}

// Source selectors get no fill. They draw a 1x16 px divider at the right edge when another segment
// follows, a 20 px mauve bar 5 px above the bottom when toggled on, and an inset lavender ring
// while focused.
void drawSourceSelectorBackground (juce::Graphics& g, juce::Button& button, juce::Rectangle<float> shape)
{
    if (button.isConnectedOnRight())
    {
        g.setColour (Workspace::border);
        g.fillRect (juce::Rectangle<float> ((float) button.getWidth() - 1.0f, shape.getCentreY() - 8.0f, 1.0f, 16.0f));
    }

    if (button.getToggleState())
    {
        g.setColour (Mocha::mauve);
        g.fillRoundedRectangle (shape.getCentreX() - 10.0f, shape.getBottom() - 5.0f, 20.0f, 2.5f, 1.25f);
    }

    if (isFocused (button))
    {
        g.setColour (Mocha::lavender);
        g.drawRoundedRectangle (shape.getX() + 1.0f, shape.getY() + 1.0f, juce::jmax (0.0f, shape.getWidth() - 2.0f),
                                juce::jmax (0.0f, shape.getHeight() - 2.0f), 6.0f, 1.5f);
    }
}

// Checks run in priority order. A disabled button returns the idle colour before any flag is read;
// then come updateAvailable, danger, and primary or toggled. Only plain buttons show the pressed
// and hovered greys. Pressed danger and primary buttons move 12% of the way towards Mocha::base.
// Mode selectors idle as transparent, so they appear only when hovered or pressed.
juce::Colour buttonFill (const juce::Button& button, bool hovered, bool pressed)
{
    const auto idle = hasFlag (button, "modeSelector") ? juce::Colours::transparentBlack : Mocha::surface0;

    if (! button.isEnabled())
        return idle;

    if (hasFlag (button, "updateAvailable"))
        return hovered || pressed ? Workspace::updateHover : Workspace::updateBackground;

    if (hasFlag (button, "danger"))
        return pressed ? Mocha::red.interpolatedWith (Mocha::base, 0.12f) : Mocha::red;

    if (hasFlag (button, "primary") || button.getToggleState())
        return pressed ? Mocha::mauve.interpolatedWith (Mocha::base, 0.12f) : Mocha::mauve;

    if (pressed)
        return Mocha::surface2;

    return hovered ? Mocha::surface1 : idle;
}

/** The outline colour, or nothing for a quiet button without focus. */
std::optional<juce::Colour> buttonOutline (const juce::Button& button, bool hovered, juce::Colour fill)
{
    // Focus wins over every flag. A quiet button gets an outline only when focused, and an
    // unhovered primary button falls through to overlay1. A disabled button keeps an outline only
    // if it would otherwise have one, and that outline becomes overlay0.
    const auto focused = isFocused (button);
    std::optional<juce::Colour> outline;

    if (hasFlag (button, "quiet"))
    {
        if (focused)
            outline = Mocha::lavender;
    }
    else if (focused)
        outline = Mocha::lavender;
    else if (hasFlag (button, "updateAvailable"))
        outline = fill;
    else if (hasFlag (button, "danger"))
        outline = Mocha::maroon;
    else if (hasFlag (button, "primary") && hovered)
        outline = Mocha::lavender;
    else
        outline = Mocha::overlay1;

    if (outline.has_value() && ! button.isEnabled())
        outline = Mocha::overlay0;

    return outline;
}

// Only width and height are clamped to zero, so a tiny component gives an empty area rather than a
// negative one; x and y pass through unchanged.
juce::Rectangle<int> nonNegative (int x, int y, int width, int height)
{
    return { x, y, juce::jmax (0, width), juce::jmax (0, height) };
}

// Draws a two-segment V that is 2 * halfWidth wide: from start down by depth to the midpoint, then
// back up to start's height.
void drawChevron (juce::Graphics& g, juce::Point<float> start, float halfWidth, float depth, juce::Colour colour)
{
    juce::Path chevron;
    chevron.startNewSubPath (start);
    chevron.lineTo (start.x + halfWidth, start.y + depth);
    chevron.lineTo (start.x + 2.0f * halfWidth, start.y);
    g.setColour (colour);
    g.strokePath (chevron, juce::PathStrokeType (1.8f));
}

bool isSelector (const juce::ComboBox& box)
{
    return hasFlag (box, "pitchSelector") || hasFlag (box, "musicalSelector");
}

void drawSelectorComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, juce::ComboBox& box)
{
    const auto pitchSelector = hasFlag (box, "pitchSelector");
    const auto [caption, main] = splitSelectorText (box.getText(), pitchSelector);

    // Text starts at x 8, and the arrow zone takes up to 20 px of what remains after 17 px of
    // padding. For example, width 120 gives available 103, textWidth 83 and arrowX 8 + 83 + 6 =
    // 97. A box 17 px wide or less gets no text width and puts the arrow at x 4.
    const auto available = width - 17;
    auto textWidth = 0;
    auto arrowX = 4;

    if (available > 0)
    {
        const auto arrowZone = juce::jmin (available, 20);
        textWidth = available - arrowZone;
        arrowX = 8 + textWidth + (arrowZone - 8) / 2;
    }

    // These defaults apply when the height is 13 or less, which puts the caption above the top
    // edge. Height 60 instead gives centre 23.5 + 6.5 = 30 and captionTop 8.
    auto centre = 6.5f;
    auto captionTop = -16;

    if (height - 13 > 0)
    {
        centre = (float) (height - 13) / 2.0f + 6.5f;
        captionTop = juce::roundToInt (centre - 22.0f);
    }

    // Pitch selectors put the main line at centre - 2, below the caption (28 for height 60); other
    // selectors put it at centre - 15 (15 for height 60). The chevron follows 12 px below the main
    // line's top.
    const auto mainTop = juce::roundToInt (centre - (pitchSelector ? 2.0f : 15.0f));
    const auto arrowY = mainTop + 12;
    const auto enabled = box.isEnabled();
    // Hovering any child counts, so the transparent label that covers the box still triggers the
    // highlight.
    const auto active = isButtonDown || box.isMouseOverOrDragging (true);

    g.setColour (enabled ? Mocha::subtext0 : Mocha::overlay0);
    g.setFont (juce::Font (12.0f, juce::Font::plain));
    g.drawFittedText (caption, nonNegative (8, captionTop, textWidth, 16), juce::Justification::centred, 1);

    const auto mainColour = ! enabled ? Mocha::overlay0 : (active ? Mocha::lavender : Mocha::mauve);
    g.setColour (mainColour);
    g.setFont (juce::Font (22.0f, juce::Font::bold));
    // The last argument lets the main text squash horizontally down to 75% before it is truncated.
    g.drawFittedText (main, nonNegative (8, mainTop, textWidth, 30), juce::Justification::centred, 1, 0.75f);

    drawChevron (g, { (float) arrowX, (float) arrowY }, 4.0f, 5.0f, mainColour);

    // While the box is active, an underline 32 px below the main line's top spans the full
    // available width.
    if (enabled && active && available > 0)
    {
        g.setColour (mainColour);
        g.drawLine (8.5f, (float) (mainTop + 32), 8.5f + (float) available, (float) (mainTop + 32), 1.0f);
    }

    if (isFocused (box))
    {
        g.setColour (Mocha::lavender);
        g.drawRoundedRectangle (2.5f, 2.5f, (float) juce::jmax (0, width - 5), (float) juce::jmax (0, height - 5), 6.0f, 1.5f);
    }
}
} // namespace

//==============================================================================
SelectorTexts splitSelectorText (const juce::String& text, bool pitchSelector)
{
    // Starts with an empty caption and the whole text as main, which is also the result for any
    // text that is not split below.
    SelectorTexts texts { {}, text };

    if (pitchSelector)
    {
        // Only pitch selectors split, at the first separator: the text before it becomes the
        // caption and the text after it the main line, both trimmed. Without a separator, the
        // whole text stays in main.
        const auto dot = text.indexOf (middleDot());

        if (dot >= 0)
        {
            texts.caption = text.substring (0, dot).trim();
            texts.main = text.substring (dot + middleDot().length()).trim();
        }
    }

    // A fixed note's MIDI number moves to the caption line.
    if (const auto midi = texts.main.indexOf ("  MIDI "); midi >= 0)
    {
        // The caption gains a space, the separator, a space and the trimmed tail from the marker
        // on. For example, caption "A" with main "C4  MIDI 60" becomes caption "A", separator,
        // "MIDI 60" and main "C4". This also runs for non-pitch selectors, whose empty caption
        // then starts with a space.
        texts.caption << " " << middleDot() << " " << texts.main.substring (midi).trim();
        // Main keeps only the text before the marker, so the marker's two leading spaces are
        // dropped.
        texts.main = texts.main.substring (0, midi);
    }

    return texts;
}

// The colour argument is ignored: every colour comes from the theme and the flags. bufferAction is
// tested before sourceSelector, so a button carrying both flags draws as a buffer action here.
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto hovered = shouldDrawButtonAsHighlighted;
    const auto pressed = shouldDrawButtonAsDown;

    if (hasFlag (button, "bufferAction"))
    {
        // Buffer actions ignore connected edges and draw a box inset by 0.5 px, with a 1 px border
        // that turns lavender on focus.
        const auto bounds = button.getLocalBounds().toFloat().reduced (0.5f);
        g.setColour (pressed ? Workspace::border : (hovered ? Mocha::surface0 : Workspace::panel));
        g.fillRoundedRectangle (bounds, 6.0f);
        g.setColour (isFocused (button) ? Mocha::lavender : Workspace::border);
        g.drawRoundedRectangle (bounds, 6.0f, 1.0f);
        return;
    }

    const auto shape = buttonShape (button);

    if (hasFlag (button, "sourceSelector"))
    {
        drawSourceSelectorBackground (g, button, shape);
        return;
    }

    // The fill is computed first because buttonOutline reuses it as the outline colour of
    // updateAvailable buttons.
    const auto path = buttonPath (button, shape);
    const auto fill = buttonFill (button, hovered, pressed);
    g.setColour (fill);
    g.fillPath (path);

    if (const auto outline = buttonOutline (button, hovered, fill))
    {
        g.setColour (*outline);
        // Focused outlines are stroked at 2 px and all others at 1 px.
        g.strokePath (path, juce::PathStrokeType (isFocused (button) ? 2.0f : 1.0f));
    }
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                  bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto width = button.getWidth();
    const auto height = button.getHeight();
    const auto enabled = button.isEnabled();
    juce::Colour colour;
    juce::Rectangle<int> area;

    if (hasFlag (button, "sourceSelector"))
    {
        // For source selectors, disabled takes priority, then hover or press (lavender), then the
        // toggle state (mauve), and otherwise subtext0.
        colour = ! enabled ? Mocha::overlay0
                           : (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown ? Mocha::lavender
                                                                                       : (button.getToggleState() ? Mocha::mauve : Mocha::subtext0));
        g.setFont (juce::Font (20.0f, juce::Font::bold));
        area = nonNegative (6, 4, width - 12, height - 8);
    }
    else if (hasFlag (button, "bufferAction"))
    {
        // Buffer actions take their text colour from the button's textColourOffId, so the colour
        // can be set per button.
        colour = button.findColour (juce::TextButton::textColourOffId);
        g.setFont (juce::Font (13.0f, juce::Font::plain));
        area = nonNegative (4, 1, width - 8, height - 2);
    }
    else
    {
        // The colours are chosen to contrast with buttonFill: Mocha::base on the mauve or red
        // fills, and the workspace background on the update fill.
        if (! enabled)
            colour = Mocha::overlay0;
        else if (hasFlag (button, "updateAvailable"))
            colour = Workspace::background;
        else if (button.getToggleState() || hasFlag (button, "danger") || hasFlag (button, "primary"))
            colour = Mocha::base;
        else
            colour = Mocha::text;

        g.setFont (juce::Font (13.0f, juce::Font::bold));
        area = nonNegative (6, 2, width - 12, height - 4);

        // A pressed standard button shifts its text down 1 px.
        if (shouldDrawButtonAsDown)
            area.translate (0, 1);
    }

    g.setColour (colour);
    g.drawFittedText (button.getButtonText(), area, juce::Justification::centred, 1);
}

void LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Only editors flagged instanceName get the underline; all others keep the LookAndFeel_V4
    // outline.
    if (! hasFlag (editor, "instanceName"))
    {
        juce::LookAndFeel_V4::drawTextEditorOutline (g, width, height, editor);
        return;
    }

    // The name reads as a title: an underline instead of a box.
    auto thickness = 1;
    auto colour = Workspace::border;

    if (isFocused (editor))
    {
        colour = Mocha::lavender;
        thickness = 2;
    }
    else if (editor.isMouseOverOrDragging (true))
    {
        colour = Mocha::overlay1;
    }

    g.setColour (colour);
    // The bar runs from x 8 to width - 8 and starts 2 px above the bottom. It is 1 px thick
    // normally and 2 px while focused.
    g.fillRect (nonNegative (8, height - 2, width - 16, thickness));
}

void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                int, int, int, int, juce::ComboBox& box)
{
    if (isSelector (box))
    {
        drawSelectorComboBox (g, width, height, isButtonDown, box);
        return;
    }

    // The four button-position arguments are unused. A standard box fills its whole area, inset by
    // half a pixel so the 1 px stroke stays sharp.
    const juce::Rectangle<float> bounds (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1));
    g.setColour (isButtonDown ? Mocha::surface2 : (box.isMouseOver (false) ? Mocha::surface1 : Mocha::surface0));
    g.fillRoundedRectangle (bounds, 6.0f);

    const auto focused = isFocused (box);
    g.setColour (focused ? Mocha::lavender : Mocha::overlay2);
    g.drawRoundedRectangle (bounds, 6.0f, focused ? 2.0f : 1.0f);

    // The chevron sits 22 px from the right edge, 10 px wide, centred around the middle of the
    // height.
    drawChevron (g, { (float) (width - 22), (float) (height / 2 - 3) }, 5.0f, 6.0f,
                 box.isEnabled() ? Mocha::subtext0 : Mocha::overlay0);
}

void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    if (isSelector (box))
    {
        // The look draws the selector's texts; the label only takes the clicks.
        label.setBounds (box.getLocalBounds());
        label.setColour (juce::Label::textColourId, juce::Colours::transparentBlack);
        label.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        return;
    }

    // The label keeps 10 px on the left and ends 24 px short of the right edge, which leaves room
    // for the chevron drawn at width - 22.
    label.setBounds (nonNegative (10, 1, box.getWidth() - 34, box.getHeight() - 2));
    label.setFont (juce::Font (13.0f, juce::Font::plain));
}

juce::PopupMenu::Options LookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // The framework's options for the box, placed inside the editor; selectors get tall items.
    auto options = halvern::PopupMenuPlacement::placeWithinEditor (juce::LookAndFeel_V2::getOptionsForComboBoxPopupMenu (box, label));

    // Selector items are made 30 px tall; all other boxes keep the item height from the
    // framework's options.
    if (isSelector (box))
        options = options.withStandardItemHeight (30);

    return options;
}

} // namespace TessaryTheme
