#pragma once

#include "CollectedMidiEvent.h"
#include "HostPlayHead.h"
#include "Lv2BundleInfo.h"
#include "PluginIdentity.h"
#include "TempoMark.h"
#include "Vst3FactoryInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <optional>
#include <vector>

namespace TessaryHost
{

/** An offline host for one plug-in instance: loads a VST3 bundle or an LV2 by URI through the
    framework's hosting classes, drives it block by block against its own transport, feeds it MIDI
    and records what comes out. Everything runs on the calling (message) thread. */
class PluginHarness
{
public:
    PluginHarness();
    ~PluginHarness();

    /** Loading replaces any loaded instance and resets the transport (120 bpm, 4/4, beat 0, stopped). */
    juce::Result loadVst3 (const juce::File& bundle);
    /** Loads an LV2 by URI; the folders in lv2Path (each holding bundles) are searched besides the
        framework's defaults. */
    juce::Result loadLv2 (const juce::String& uri, const juce::FileSearchPath& lv2Path);
    void unload();

    bool isLoaded() const noexcept              { return instance != nullptr; }
    bool isPrepared() const noexcept            { return prepared; }
    juce::AudioPluginInstance* getInstance() const noexcept { return instance.get(); }

    /** Read from the live instance each time, so it follows parameter and state changes.
        isMidiEffect is what the host concludes: for an LV2, the class lv2:MIDIPlugin; for a VST3,
        what the framework's VST3 host reports (the format has no such class, so always false). */
    PluginIdentity describe() const;
    /** Set after loadVst3: the module's factory as the VST3 SDK shows it. */
    const std::optional<Vst3FactoryInfo>& getVst3FactoryInfo() const noexcept { return vst3FactoryInfo; }
    /** Set after loadLv2: the plug-in's description files as lilv reads them. */
    const std::optional<Lv2BundleInfo>& getLv2BundleInfo() const noexcept { return lv2BundleInfo; }

    /** (Re)starts processing: the sample clock, block count, output and tempo history restart at 0,
        the transport keeps its settings. */
    juce::Result prepare (double sampleRate, int maxBlockSize);
    double getSampleRate() const noexcept       { return sampleRate; }
    int getMaxBlockSize() const noexcept        { return maxBlockSize; }

    // Transport. Changes take effect from the next block.
    juce::Result setTempo (double bpm);
    juce::Result setTimeSignature (int numerator, int denominator);
    void setPositionInBeats (double beats);
    void setPositionInSamples (juce::int64 samples);
    void setPlaying (bool shouldPlay);
    const HostPlayHead& getPlayHead() const noexcept { return playHead; }

    /** Queues an input event for the block with the given number (counted from 0 since prepare). */
    juce::Result addInputEvent (juce::int64 block, int offset, const juce::MidiMessage& message);
    /** Queues an input event for the next block to run. */
    juce::Result addInputEventToNextBlock (int offset, const juce::MidiMessage& message);

    /** Processes blocks of the given size (0: the prepared maximum). */
    juce::Result run (int numBlocks, int blockSize = 0);

    juce::int64 getBlocksProcessed() const noexcept  { return blocksProcessed; }
    juce::int64 getSamplesProcessed() const noexcept { return samplesProcessed; }
    const std::vector<CollectedMidiEvent>& getOutputEvents() const noexcept { return outputEvents; }
    /** The largest absolute sample value on any output channel since prepare or clearOutput. */
    float getOutputPeak() const noexcept        { return outputPeak; }
    void clearOutput();
    const std::vector<TempoMark>& getTempoMarks() const noexcept { return tempoMarks; }

    /** Output buffers are filled with this before every block, so a plug-in that leaves its output
        untouched shows up as non-silent (real hosts hand over buffers with old content). */
    void setOutputPrefill (float value) noexcept { outputPrefill = value; }

    juce::MemoryBlock getState() const;
    void setState (const juce::MemoryBlock& state);
    juce::Result saveState (const juce::File& file) const;
    /** The plug-in's own getStateInformation bytes, unwrapped from the state the host keeps. */
    juce::Result getPluginState (juce::MemoryBlock& pluginState) const;
    juce::Result loadState (const juce::File& file);
    /** Gives the plug-in these getStateInformation bytes of its own, wrapped in the host's state
        as the format keeps it (the reverse of getPluginState). */
    juce::Result setPluginState (const juce::MemoryBlock& pluginState);
    juce::Result loadPluginState (const juce::File& file);

    /** Finds a parameter by the ID the plug-in gave it, whichever way the format encodes it
        (VST3: a hash of the ID; LV2: a URI ending in it), or by its name. */
    juce::AudioProcessorParameter* findParameter (const juce::String& idOrName) const;
    juce::Result setParameter (const juce::String& idOrName, float normalisedValue);
    juce::Result setParameterText (const juce::String& idOrName, const juce::String& text);

    /** Opens the plug-in's editor in a window of its own at the top left of the screen, runs the
        message loop for the given time and takes what the screen shows of the window; then closes
        the editor. Needs an X display. With realTime, blocks of the prepared size keep being
        processed meanwhile on a thread of their own, paced by the clock as a host's audio thread
        does. */
    juce::Result captureEditor (int milliseconds, juce::Image& picture, bool realTime = false);

    /** The framework's LV2 host sizes the window it embeds the plug-in's window in from the
        plug-in's size reports; one that arrives before it listens leaves that window 1 x 1 and
        the plug-in unseen. This grows the host's editor window from the given size by one pixel
        and back, running the message loop meanwhile, which lays the embedding out again. */
    static void layOutTheLv2EmbeddingAgain (juce::Component& editor, juce::Rectangle<int> size);

    /** Runs the message loop for the given time without an editor, with blocks kept running as
        captureEditor does when realTime is set: what a host costs without the plug-in's window. */
    juce::Result runMessageLoop (int milliseconds, bool realTime);

    juce::Result writeText (const juce::File& file) const;
    juce::Result writeMidiFile (const juce::File& file) const;

private:
    void runDispatchLoop (int milliseconds, bool realTime);
    juce::Result instantiate (juce::AudioPluginFormat& format, const juce::PluginDescription& description);
    void markTempo();
    juce::Result requireLoaded() const;

    std::unique_ptr<juce::VST3PluginFormat> vst3Format;
    std::unique_ptr<juce::LV2PluginFormat> lv2Format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::optional<Vst3FactoryInfo> vst3FactoryInfo;
    std::optional<Lv2BundleInfo> lv2BundleInfo;

    HostPlayHead playHead;
    double sampleRate = 48000.0;
    int maxBlockSize = 512;
    bool prepared = false;
    float outputPrefill = 0.0f;

    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::multimap<juce::int64, std::pair<int, juce::MidiMessage>> pendingInput;

    juce::int64 blocksProcessed = 0;
    juce::int64 samplesProcessed = 0;
    std::vector<CollectedMidiEvent> outputEvents;
    float outputPeak = 0.0f;
    std::vector<TempoMark> tempoMarks;

    JUCE_DECLARE_NON_COPYABLE (PluginHarness)
};

} // namespace TessaryHost
