#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TessaryAudioProcessor;

/** The plug-in's editor window. */
class TessaryAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit TessaryAudioProcessorEditor (TessaryAudioProcessor& processor);
    ~TessaryAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    TessaryAudioProcessor& tessaryProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaryAudioProcessorEditor)
};
