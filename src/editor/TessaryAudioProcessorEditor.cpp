#include "TessaryAudioProcessorEditor.h"

#include "plugin/TessaryAudioProcessor.h"

TessaryAudioProcessorEditor::TessaryAudioProcessorEditor (TessaryAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor), tessaryProcessor (processor)
{
    setSize (1160, 700);
}

TessaryAudioProcessorEditor::~TessaryAudioProcessorEditor() = default;

void TessaryAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1d1f24));
    g.setColour (juce::Colours::white);
    g.setFont (20.0f);
    g.drawText (tessaryProcessor.getName(), getLocalBounds(), juce::Justification::centred);
}
