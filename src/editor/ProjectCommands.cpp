#include "TessaryAudioProcessorEditor.h"

void TessaryAudioProcessorEditor::configureProjectTools()
{
    // The project overlays come with the project library; until then the pointers stay empty.
}
