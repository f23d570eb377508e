#pragma once

#include "export/MidiFileSaveController.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvern
{

/** The save window's look: flat rounded controls in the colours the caller of the save hands
    over, thin outlines, the accent colour for focus and selection, and a filled "primary" style
    for buttons whose "primary" property is true. */
class ExportTheme : public juce::LookAndFeel_V4
{
public:
    explicit ExportTheme (MidiFileSaveController::Presentation);
    ~ExportTheme() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File& file, const juce::String& filename,
                             juce::Image* icon, const juce::String& fileSizeDescription, const juce::String& fileTimeDescription,
                             bool isDirectory, bool isItemSelected, int itemIndex, juce::DirectoryContentsDisplayComponent&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawResizableFrame (juce::Graphics&, int width, int height, const juce::BorderSize<int>&) override;

    static bool isPrimary (const juce::Component&);

    const MidiFileSaveController::Presentation presentation;
};

} // namespace halvern
