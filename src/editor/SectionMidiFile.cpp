#include "export/SectionMidiRender.h"
#include "editor/TessaryAudioProcessorEditor.h"
#include "export/ExportFileNames.h"
#include "export/FileClipboard.h"
#include "plugin/TessaryAudioProcessor.h"

juce::File TessaryAudioProcessorEditor::createSectionMidiFile()
{
    const auto project = processorRef.getProjectCopy();

    // Read once: a chord change while the file is made does not reach it.
    const Tessary::SectionMidiRender::HeldChord held { processorRef.heldPitchClassMask.load(),
                                                       processorRef.lowestHeldPitchClass.load() };

    const auto folder = halvern::FileClipboard::createExportDirectory ("Tessary");

    if (folder == juce::File())
    {
        showError ("Could not create temporary MIDI directory");
        return {};
    }

    const auto render = Tessary::SectionMidiRender::render (project, held);

    if (render.failed())
    {
        showError (render.error);
        return {};
    }

    // Built literally: the framework would read a name starting with "~" as a home path.
    const auto file = halvern::ExportFileNames::childOf (folder, render.fileName);

    if (const auto written = render.writeTo (file); written.failed())
    {
        showError (written.getErrorMessage());
        return {};
    }

    showStatus (render.statusMessage);
    return file;
}
