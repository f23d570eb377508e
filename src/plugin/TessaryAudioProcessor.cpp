#include "TessaryAudioProcessor.h"

#include "editor/TessaryAudioProcessorEditor.h"

namespace
{

bool isLoadedWithAudioOutput()
{
    const auto type = juce::PluginHostType::getPluginLoadedAs();
    return type == juce::AudioProcessor::wrapperType_VST3
        || type == juce::AudioProcessor::wrapperType_Standalone;
}

} // namespace

// VST3 hosts expect an instrument to have an audio output; everywhere else the plug-in is MIDI only.
juce::AudioProcessor::BusesProperties TessaryAudioProcessor::makeBusesProperties()
{
    BusesProperties buses;

    if (isLoadedWithAudioOutput())
        buses = buses.withOutput ("Output", juce::AudioChannelSet::stereo(), true);

    return buses;
}

TessaryAudioProcessor::TessaryAudioProcessor()
    : juce::AudioProcessor (makeBusesProperties())
{
}

TessaryAudioProcessor::~TessaryAudioProcessor() = default;

const juce::String TessaryAudioProcessor::getName() const { return "Tessary"; }

void TessaryAudioProcessor::prepareToPlay (double, int) {}
void TessaryAudioProcessor::releaseResources() {}

void TessaryAudioProcessor::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    audio.clear();
    // Incoming events are chord input: they are consumed, never passed through.
    midi.clear();
}

double TessaryAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool TessaryAudioProcessor::acceptsMidi() const           { return true; }
bool TessaryAudioProcessor::producesMidi() const          { return true; }
bool TessaryAudioProcessor::isMidiEffect() const          { return ! isLoadedWithAudioOutput(); }

juce::AudioProcessorEditor* TessaryAudioProcessor::createEditor()
{
    return new TessaryAudioProcessorEditor (*this);
}

bool TessaryAudioProcessor::hasEditor() const { return true; }

int TessaryAudioProcessor::getNumPrograms()                                 { return 1; }
int TessaryAudioProcessor::getCurrentProgram()                              { return 0; }
void TessaryAudioProcessor::setCurrentProgram (int)                         {}
const juce::String TessaryAudioProcessor::getProgramName (int)              { return {}; }
void TessaryAudioProcessor::changeProgramName (int, const juce::String&)    {}

void TessaryAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void TessaryAudioProcessor::setStateInformation (const void*, int) {}

bool TessaryAudioProcessor::isBusesLayoutSupported (const BusesLayout&) const { return true; }

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TessaryAudioProcessor();
}
