/*
 * Paints the save window's controls from one Presentation that the theme holds for its whole
 * lifetime. The constructor maps its colours onto the framework's colour IDs, so stock components
 * that look up colours pick them up, while the draw overrides read the Presentation fields
 * directly. Buttons, editors, popup menus and the prompt label share one rounded shape with a
 * 6-pixel corner. Their thin outline turns to the accent colour and 2 pixels wide when the control
 * or one of its children holds keyboard focus. A button is drawn primary when its "primary"
 * component property is true, and a label gets the custom box only when its component ID is
 * "prompt".
 */
#include "export/ExportTheme.h"

namespace halvern
{
namespace
{
constexpr float cornerSize = 6.0f;

// Shrinks the area by one pixel on every side so a stroked outline is not clipped at the
// component's edge; width and height are clamped at zero, so a 1×1 component gives {1, 1, 0, 0}
// rather than a negative rectangle.
juce::Rectangle<float> insetArea (float width, float height)
{
    return { 1.0f, 1.0f, juce::jmax (0.0f, width - 2.0f), juce::jmax (0.0f, height - 2.0f) };
}

// True when the component or any of its children holds keyboard focus, so an editor whose inner
// child has the focus still draws the focused outline.
bool hasKeyboardFocusWithin (const juce::Component& component)
{
    return component.hasKeyboardFocus (true);
}
} // namespace

ExportTheme::ExportTheme (MidiFileSaveController::Presentation p)
    : presentation (std::move (p))
{
    const auto& c = presentation;

    // The overrides below read these colours back through findColour or use the Presentation
    // directly; parts still drawn by the base look-and-feel, such as list boxes, scroll bars and
    // menu text, take them as set here.
    setColour (juce::Label::textColourId, c.textColour);
    setColour (juce::TextEditor::backgroundColourId, c.fieldColour);
    setColour (juce::TextEditor::textColourId, c.textColour);
    setColour (juce::TextEditor::outlineColourId, c.outlineColour);
    setColour (juce::TextEditor::focusedOutlineColourId, c.accentColour);
    setColour (juce::TextEditor::highlightColourId, c.accentColour.withAlpha (0.25f));
    setColour (juce::TextEditor::highlightedTextColourId, c.textColour);
    setColour (juce::CaretComponent::caretColourId, c.accentColour);
    setColour (juce::ListBox::backgroundColourId, c.fieldColour);
    setColour (juce::ListBox::textColourId, c.textColour);
    setColour (juce::ListBox::outlineColourId, c.outlineColour);
    setColour (juce::DirectoryContentsDisplayComponent::textColourId, c.textColour);
    setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, c.accentColour.withAlpha (0.22f));
    setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, c.textColour);
    setColour (juce::ScrollBar::thumbColourId, c.outlineColour);
    // The menu's visible fill comes from drawPopupMenuBackground, which paints surfaceColour and
    // does not use this ID.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::PopupMenu::textColourId, c.textColour);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, c.accentColour.withAlpha (0.22f));
    setColour (juce::PopupMenu::highlightedTextColourId, c.textColour);
}

ExportTheme::~ExportTheme() = default;

bool ExportTheme::isPrimary (const juce::Component& component)
{
    // A component without the property counts as not primary; the stored var is converted to bool,
    // so any true value set under "primary" is enough.
    return (bool) component.getProperties().getWithDefault ("primary", false);
}

void ExportTheme::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool highlighted, bool down)
{
    const auto area = button.getLocalBounds().toFloat().reduced (1.0f);
    const auto primary = isPrimary (button);
    const auto base = primary ? presentation.primaryButtonColour : presentation.surfaceColour;
    // The colour the button passes in is ignored and the fill comes only from the Presentation;
    // pressed brightens the base by 0.12 and hover by 0.06, and pressed wins when both hold.
    const auto fill = down ? base.brighter (0.12f) : (highlighted ? base.brighter (0.06f) : base);

    g.setColour (fill);
    g.fillRoundedRectangle (area, cornerSize);

    const auto focused = hasKeyboardFocusWithin (button);
    // A primary button always gets an accent outline, so focus changes only its width from 1 to 2
    // pixels, while a plain button changes both colour and width.
    g.setColour (focused || primary ? presentation.accentColour : presentation.outlineColour);
    g.drawRoundedRectangle (area, cornerSize, focused ? 2.0f : 1.0f);
}

void ExportTheme::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    auto colour = isPrimary (button) ? presentation.primaryTextColour : presentation.textColour;

    // Disabled text keeps its hue and has its alpha scaled by 0.45, so opaque text drops to alpha
    // 0.45.
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.45f);

    g.setColour (colour);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    // The text is inset 8 px horizontally and 2 px vertically and fitted onto a single line, so a
    // long label is squeezed or cut rather than wrapped.
    g.drawFittedText (button.getButtonText(), button.getLocalBounds().reduced (8, 2), juce::Justification::centred, 1);
}

void ExportTheme::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Reads the colour from the editor itself, so an editor that overrides backgroundColourId
    // keeps its own value over the one the constructor set.
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (insetArea ((float) width, (float) height), cornerSize);
}

void ExportTheme::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    const auto focused = hasKeyboardFocusWithin (editor);
    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (insetArea ((float) width, (float) height), cornerSize, focused ? 2.0f : 1.0f);
}

void ExportTheme::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&, const juce::String& filename,
                                      juce::Image* icon, const juce::String&, const juce::String&,
                                      bool isDirectory, bool isItemSelected, int, juce::DirectoryContentsDisplayComponent&)
{
    if (isItemSelected)
    {
        g.setColour (presentation.accentColour.withAlpha (0.22f));
        // The selection is a rounded fill inset 2 px on each side, clamped at zero size for rows
        // under 4 px; it is painted first so the icon and text sit on top of it.
        g.fillRoundedRectangle ({ 2.0f, 2.0f, juce::jmax (0.0f, (float) width - 4.0f), juce::jmax (0.0f, (float) height - 4.0f) }, cornerSize);
    }

    if (icon != nullptr && icon->isValid())
    {
        // The icon is drawn 18 px square at x 6 and centred vertically; for a 24 px row its top is
        // (24 - 18) / 2 = 3.
        g.drawImageWithin (*icon, 6, (height - 18) / 2, 18, 18, juce::RectanglePlacement::centred, false);
    }
    else if (auto* picture = isDirectory ? juce::LookAndFeel_V2::getDefaultFolderImage()
                                         : juce::LookAndFeel_V2::getDefaultDocumentFileImage())
    {
        // Without a valid icon, the base look-and-feel's folder or document drawable is drawn
        // instead, chosen by isDirectory.
        picture->drawWithin (g, { 6.0f, ((float) height - 18.0f) * 0.5f, 18.0f, 18.0f }, juce::RectanglePlacement::centred, 1.0f);
    }

    g.setColour (presentation.textColour);
    g.setFont (juce::Font (13.0f));
    // The filename starts at x 32, clear of the icon, and leaves 8 px free at the right; the final
    // true adds an ellipsis when the name does not fit.
    g.drawText (filename, juce::Rectangle<int> (32, 0, juce::jmax (0, width - 40), height), juce::Justification::centredLeft, true);
}

void ExportTheme::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto area = insetArea ((float) width, (float) height);
    g.setColour (presentation.surfaceColour);
    g.fillRoundedRectangle (area, cornerSize);
    g.setColour (presentation.outlineColour);
    g.drawRoundedRectangle (area, cornerSize, 1.0f);
}

void ExportTheme::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Only a label whose component ID is "prompt" is drawn here, and it gets only a rounded
    // surface box with an outline and no text; every other label goes to the V2 drawing.
    if (label.getComponentID() != "prompt")
    {
        juce::LookAndFeel_V2::drawLabel (g, label);
        return;
    }

    const auto area = label.getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (presentation.surfaceColour);
    g.fillRoundedRectangle (area, cornerSize);
    g.setColour (presentation.outlineColour);
    g.drawRoundedRectangle (area, cornerSize, 1.0f);
}

// Draws nothing, so no resize frame border is painted around resizable windows that use this
// theme.
void ExportTheme::drawResizableFrame (juce::Graphics&, int, int, const juce::BorderSize<int>&)
{
}

} // namespace halvern
