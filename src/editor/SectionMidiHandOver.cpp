/*
 * Sets up the button the active Section's MIDI is dragged from, and its right-click menu, which
 * copies the file or saves it through the save controller. Every route starts from
 * createSectionMidiFile, which writes a new file; when it returns an empty file it has already
 * shown the error, so each caller just stops on an empty path. The async callbacks hold a
 * SafePointer and do nothing once the editor is gone.
 */
#include "TessaryAudioProcessorEditor.h"

#include "export/FileClipboard.h"

namespace
{
using SaveResult = halvern::MidiFileSaveController::Result;

/** A download mark, an arrow onto a short base line, in the given colour. */
std::unique_ptr<juce::Drawable> makeDownloadMark (juce::Colour colour)
{
    // The colour goes in as six hex digits without alpha after "#", as the fill attribute expects.
    const auto svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">"
                     "<path fill=\"#" + colour.toDisplayString (false) + "\" "
                     "d=\"M10.6 3h2.8v9.2l3.3-3.3 2 2L12 17.6 5.3 10.9l2-2 3.3 3.3zM4.5 19h15v2.6h-15z\"/></svg>";

    if (const auto xml = juce::XmlDocument::parse (svg))
        return juce::Drawable::createFromSVG (*xml);

    // An empty pointer when the markup does not parse; the caller then leaves the button without
    // images.
    return {};
}

halvern::MidiFileSaveController::Presentation makeSavePresentation (const juce::File& file)
{
    namespace Mocha = TessaryTheme::Mocha;

    halvern::MidiFileSaveController::Presentation presentation;
    // The title uses the file's base name, e.g. "Tessary / Verse / Active section" for Verse.mid.
    presentation.title = "Tessary / " + file.getFileNameWithoutExtension() + " / Active section";
    presentation.windowColour = Mocha::base;
    presentation.headerColour = Mocha::mantle;
    presentation.surfaceColour = Mocha::surface0;
    presentation.textColour = Mocha::text;
    presentation.secondaryTextColour = Mocha::subtext0;
    presentation.outlineColour = Mocha::surface2;
    presentation.accentColour = Mocha::lavender;
    presentation.errorColour = Mocha::red;
    presentation.fieldColour = Mocha::crust;
    presentation.primaryButtonColour = Mocha::mauve;
    presentation.primaryTextColour = Mocha::base;
    return presentation;
}
} // namespace

void TessaryAudioProcessorEditor::configureMidiDragButton()
{
    if (auto mark = makeDownloadMark (TessaryTheme::Mocha::lavender))
        midiDragButton.setImages (mark.get());

    midiDragButton.setEdgeIndent (2);
    midiDragButton.setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    midiDragButton.setTooltip ("Drag active Section MIDI | Right-click: copy or save");
    // Called at each drag, so every drag renders the Section as it is then and reads the held
    // chord anew.
    midiDragButton.fileProvider = [this] { return createSectionMidiFile(); };
    midiDragButton.onStatusMessage = [this] (const juce::String& text) { showStatus (text); };
    midiDragButton.onRightClick = [this] { showMidiExportMenu(); };
    addAndMakeVisible (midiDragButton);
}

void TessaryAudioProcessorEditor::showMidiExportMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&themeLookAndFeel);
    // The callback below tells these two items apart by the ids 1 and 2; a dismissed menu gives 0
    // and does nothing.
    menu.addItem (1, "Copy");
    menu.addItem (2, "Save to Disk");

    const auto options = halvern::PopupMenuPlacement::placeWithinEditor (juce::PopupMenu::Options().withTargetComponent (&midiDragButton));

    menu.showMenuAsync (options, [editor = juce::Component::SafePointer<TessaryAudioProcessorEditor> (this)] (int result)
    {
        // The menu answers after this call has returned, and by then the editor may have been
        // deleted.
        if (editor == nullptr)
            return;

        if (result == 1)
            editor->copySectionMidi();
        else if (result == 2)
            editor->chooseMidiExportFile();
    });
}

void TessaryAudioProcessorEditor::copySectionMidi()
{
    const auto file = createSectionMidiFile();

    if (file.getFullPathName().isEmpty())
        return;

    // The copy reports later; the message of its result names the content "Section".
    halvern::FileClipboard::copyFile (file, this, [editor = juce::Component::SafePointer<TessaryAudioProcessorEditor> (this)] (halvern::FileClipboard::Result result)
    {
        if (editor == nullptr)
            return;

        const auto text = result.message ("Section");

        if (result.copied)
            editor->showStatus (text);
        else
            editor->showError (text);
    });
}

void TessaryAudioProcessorEditor::chooseMidiExportFile()
{
    const auto file = createSectionMidiFile();

    if (file.getFullPathName().isEmpty())
        return;

    juce::MemoryBlock data;

    // The save controller takes the bytes, not the file, so they are read in full here first.
    if (! file.loadFileAsData (data))
    {
        showError ("Could not prepare Section MIDI for saving");
        return;
    }

    saveController.save (*this, std::move (data), "Tessary-" + file.getFileName(), "Section", makeSavePresentation (file),
                         [editor = juce::Component::SafePointer<TessaryAudioProcessorEditor> (this)] (SaveResult result)
    {
        // A cancelled save shows neither a status nor an error.
        if (editor == nullptr || result.status == SaveResult::Cancelled)
            return;

        const auto text = result.message ("Section");

        if (result.status == SaveResult::Saved)
            editor->showStatus (text);
        else
            editor->showError (text);
    });
}
