#include "TessaryAudioProcessorEditor.h"

int TessaryAudioProcessorEditor::getNumRows()
{
    return (int) visibleFactoryIndices.size();
}

void TessaryAudioProcessorEditor::paintListBoxItem (int, juce::Graphics&, int, int, bool)
{
}
