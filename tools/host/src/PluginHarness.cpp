/*
 * Hosts one VST3 or LV2 plug-in instance offline. Both loaders go through instantiate, which keeps
 * the instance and its description and points it at the harness's own play head; unload resets
 * everything that belongs to one instance. prepare must come before run. run drains the input
 * events queued for each block number, calls processBlock on the shared buffers, and collects
 * output MIDI with sample, block and beat positions while tracking the output peak. The collected
 * events and the tempo marks later feed the text and MIDI file writers.
 */
#include "PluginHarness.h"

#include "HarnessOutput.h"
#include "HostStateDecoder.h"
#include "X11ScreenCapture.h"

#include <cmath>
#include <functional>
#include <limits>

namespace TessaryHost
{
namespace
{

// The framework's VST3 wrapper turns a parameter ID into a VST3 ParamID by hashing it and clearing
// the sign bit (hosts that dislike negative IDs); its VST3 host shows that number as the ID.
juce::String vst3ParamIdFor (const juce::String& id)
{
    // hashCode gives a signed int; casting to uint32 and masking clears bit 31. For example, a
    // hash of -5 (0xfffffffb) becomes 0x7ffffffb = 2147483643. The decimal string is then compared
    // with the hosted parameter's ID.
    return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
}

// One NaN or infinity makes the result infinite. That value then dominates the jmax in run, so it
// stays in getOutputPeak until clearOutput.
float peakOf (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    float peak = 0.0f;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);

        for (int i = 0; i < numSamples; ++i)
        {
            if (! std::isfinite (samples[i]))
                return std::numeric_limits<float>::infinity();

            peak = juce::jmax (peak, std::abs (samples[i]));
        }
    }

    return peak;
}

bool isPowerOfTwo (int value)
{
    // A power of two has a single set bit, so value & (value - 1) clears it to 0: 8 & 7 = 0 but 6
    // & 5 = 4. The value > 0 test rules out 0 and negatives.
    return value > 0 && (value & (value - 1)) == 0;
}

} // namespace

PluginHarness::PluginHarness()
{
    // Before a plug-in's own copy of the framework opens its display connection.
    X11ScreenCapture::provideWindowManagerAtoms();
}

PluginHarness::~PluginHarness()
{
    // Goes through unload so that a prepared instance gets releaseResources before it is
    // destroyed.
    unload();
}

juce::Result PluginHarness::loadVst3 (const juce::File& bundle)
{
    // The previous instance goes first, even if this load then fails, which leaves the harness
    // empty.
    unload();

    if (! bundle.isDirectory())
        return juce::Result::fail ("No VST3 bundle at " + bundle.getFullPathName());

    Vst3FactoryInfo factoryInfo;

    // A factory that cannot be read stops the load before any instance is created.
    if (auto result = Vst3FactoryInfo::read (bundle, factoryInfo); result.failed())
        return result;

    // The format object is created on first use and reused for later loads.
    if (vst3Format == nullptr)
        vst3Format = std::make_unique<juce::VST3PluginFormat>();

    juce::OwnedArray<juce::PluginDescription> types;
    vst3Format->findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
        return juce::Result::fail ("No plug-in class in " + bundle.getFullPathName());

    // Only the first plug-in class the bundle lists is instantiated.
    auto result = instantiate (*vst3Format, *types.getFirst());

    // Factory info is kept only on success. Its presence later tells getPluginState and
    // setPluginState to use the VST3 decoding.
    if (result.wasOk())
        vst3FactoryInfo = std::move (factoryInfo);

    return result;
}

juce::Result PluginHarness::loadLv2 (const juce::String& uri, const juce::FileSearchPath& lv2Path)
{
    unload();

    if (lv2Format == nullptr)
        lv2Format = std::make_unique<juce::LV2PluginFormat>();

    // The caller's folders are given to the format before the URI is looked up.
    if (lv2Path.getNumPaths() > 0)
        lv2Format->searchPathsForPlugins (lv2Path, true);

    juce::OwnedArray<juce::PluginDescription> types;
    lv2Format->findAllTypesForFile (types, uri);

    // The error text and the lilv lookup use the caller's folders followed by the framework's
    // default locations.
    auto fullPath = lv2Path;
    fullPath.addPath (lv2Format->getDefaultLocationsToSearch());

    if (types.isEmpty())
        return juce::Result::fail ("No LV2 plug-in " + uri + " in " + fullPath.toString());

    Lv2BundleInfo bundleInfo;

    if (auto result = Lv2BundleInfo::read (uri, fullPath, bundleInfo); result.failed())
        return result;

    auto found = *types.getFirst();

    // The revision from the description files is used only when the framework gave no version. It
    // is set on the copy before instantiate, so description carries it.
    if (found.version.isEmpty())
        found.version = bundleInfo.revision;

    auto result = instantiate (*lv2Format, found);

    if (result.wasOk())
        lv2BundleInfo = std::move (bundleInfo);

    return result;
}

// Creates the instance at the current sampleRate and maxBlockSize. These are 48000 and 512 until a
// prepare, and unload leaves them unchanged. On failure instance stays null, since both callers
// unloaded first.
juce::Result PluginHarness::instantiate (juce::AudioPluginFormat& format, const juce::PluginDescription& found)
{
    juce::String error;
    auto created = format.createInstanceFromDescription (found, sampleRate, maxBlockSize, error);

    if (created == nullptr)
        return juce::Result::fail ("Cannot create " + found.name + " (" + found.fileOrIdentifier + "): " + error);

    instance = std::move (created);
    description = found;
    // playHead is a member, and unload destroys the instance before the harness's own members go,
    // so this pointer never outlives the play head.
    instance->setPlayHead (&playHead);
    return juce::Result::ok();
}

void PluginHarness::unload()
{
    // releaseResources is called only to pair with an earlier prepareToPlay.
    if (instance != nullptr && prepared)
        instance->releaseResources();

    instance.reset();
    prepared = false;
    description = {};
    vst3FactoryInfo.reset();
    lv2BundleInfo.reset();
    pendingInput.clear();
    clearOutput();
    tempoMarks.clear();
    blocksProcessed = 0;
    samplesProcessed = 0;
    // A new instance starts on a fresh transport, as in a new host session.
    playHead = HostPlayHead {};
}

namespace
{
/** Runs the harness's blocks while the message thread shows the editor, one block per block
    length of the clock. */
class RealTimeBlocks : public juce::Thread
{
public:
    RealTimeBlocks (std::function<void()> runOneBlock, double blockMilliseconds)
        : juce::Thread ("Real-time blocks"), runBlock (std::move (runOneBlock)), blockMs (blockMilliseconds)
    {
    }

    // A negative timeout waits without limit, so the block callback never outlives this object.
    ~RealTimeBlocks() override { stopThread (-1); }

    void run() override
    {
        // Deadlines accumulate from the start instead of from each block's end, so time spent in
        // runBlock does not drift the rate. For example, 512 samples at 48000 Hz gives 10.67 ms
        // per block. A late block gives a negative remaining, and the next block starts at once to
        // catch up.
        auto due = juce::Time::getMillisecondCounterHiRes();

        while (! threadShouldExit())
        {
            runBlock();
            due += blockMs;
            const auto remaining = due - juce::Time::getMillisecondCounterHiRes();

            if (remaining > 0.0)
                wait ((int) std::ceil (remaining));
        }
    }

private:
    std::function<void()> runBlock;
    double blockMs;
};
} // namespace

void PluginHarness::runDispatchLoop (int milliseconds, bool realTime)
{
    // The thread object is destroyed when this function returns, which stops the blocks as soon as
    // the dispatch loop ends.
    std::unique_ptr<RealTimeBlocks> blocks;

    if (realTime)
    {
        // The block period in milliseconds is 1000 × maxBlockSize / sampleRate; every block uses
        // the prepared maximum size.
        blocks = std::make_unique<RealTimeBlocks> ([this] { run (1); }, 1000.0 * maxBlockSize / sampleRate);
        blocks->startThread();
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::Result PluginHarness::runMessageLoop (int milliseconds, bool realTime)
{
    if (auto loaded = requireLoaded(); loaded.failed())
        return loaded;

    if (milliseconds < 0)
        return juce::Result::fail ("The time must not be negative");

    // The real-time thread calls run, which fails when not prepared, and nobody reads that result,
    // so the check is made here.
    if (realTime && ! prepared)
        return juce::Result::fail ("The plug-in is not prepared");

    runDispatchLoop (milliseconds, realTime);
    return juce::Result::ok();
}

juce::Result PluginHarness::captureEditor (int milliseconds, juce::Image& picture, bool realTime)
{
    if (auto loaded = requireLoaded(); loaded.failed())
        return loaded;

    if (milliseconds < 0)
        return juce::Result::fail ("The time must not be negative");

    if (! instance->hasEditor())
        return juce::Result::fail ("The plug-in has no editor");

    if (realTime && ! prepared)
        return juce::Result::fail ("The plug-in is not prepared");

    const X11ScreenCapture screen;

    if (! screen.isAvailable())
        return juce::Result::fail ("No X display to show the editor on (DISPLAY is not set or cannot be opened)");

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());

    if (editor == nullptr)
        return juce::Result::fail ("The plug-in did not create its editor");

    // A desktop window with no style flags, placed at the screen's top left.
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);

    // An LV2's embedding is laid out again soon after the window shows, for whoever looks at it
    // meanwhile (from timers: the loop is running then), and before the picture.
    const auto isLv2 = description.pluginFormatName == "LV2";
    const auto size = editor->getBounds();
    // A SafePointer turns null when the editor is deleted, so the delayed resizes below do nothing
    // if it is gone first.
    const juce::Component::SafePointer<juce::Component> shown (editor.get());

    if (isLv2)
    {
        // The same one-pixel grow and shrink as layOutTheLv2EmbeddingAgain, scheduled at 500 and
        // 550 ms. They fire only if the dispatch loop below runs that long.
        juce::Timer::callAfterDelay (500, [shown, size] { if (shown != nullptr) shown->setSize (size.getWidth(), size.getHeight() + 1); });
        juce::Timer::callAfterDelay (550, [shown, size] { if (shown != nullptr) shown->setSize (size.getWidth(), size.getHeight()); });
    }

    runDispatchLoop (milliseconds, realTime);

    if (isLv2)
        layOutTheLv2EmbeddingAgain (*editor, size);

    const auto* peer = editor->getPeer();
    // The peer's bounds are logical, so scaling by the platform factor and rounding outward gives
    // screen pixels: 400×300 at 1.5 becomes 600×450. With no peer the area is empty.
    const auto area = peer != nullptr ? (peer->getBounds().toFloat() * (float) peer->getPlatformScaleFactor()).getSmallestIntegerContainer()
                                      : juce::Rectangle<int>();
    picture = screen.capture (area);

    // The plug-in's view is detached before the host's window goes: its X window lives inside ours.
    editor.reset();
    // Lets the plug-in finish what closing its editor started.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    // Checked only after the editor has been closed, so the window is torn down whether or not the
    // capture worked.
    if (! picture.isValid())
        return juce::Result::fail ("Could not read the editor's pixels from the screen");

    return juce::Result::ok();
}

void PluginHarness::layOutTheLv2EmbeddingAgain (juce::Component& editor, juce::Rectangle<int> size)
{
    // Each setSize is followed by a spell of the message loop, so the embedded window can react
    // before the next step.
    editor.setSize (size.getWidth(), size.getHeight() + 1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    editor.setSize (size.getWidth(), size.getHeight());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
}

juce::Result PluginHarness::requireLoaded() const
{
    return instance != nullptr ? juce::Result::ok() : juce::Result::fail ("No plug-in is loaded");
}

PluginIdentity PluginHarness::describe() const
{
    if (instance == nullptr)
        return {};

    // PluginIdentity is read from the live instance on every call, with the stored description
    // alongside.
    auto identity = PluginIdentity::read (*instance, description);

    // The framework's LV2 host leaves isMidiEffect at the base class's false; LV2 says it by class.
    if (lv2BundleInfo.has_value())
        identity.isMidiEffect = lv2BundleInfo->classes.contains ("http://lv2plug.in/ns/lv2core#MIDIPlugin");

    return identity;
}

juce::Result PluginHarness::prepare (double newSampleRate, int newMaxBlockSize)
{
    if (auto loaded = requireLoaded(); loaded.failed())
        return loaded;

    // The negated comparison also refuses NaN, which fails both bounds.
    if (! (newSampleRate >= 1000.0 && newSampleRate <= 1.0e6))
        return juce::Result::fail ("The sample rate must be between 1000 and 1000000");

    // 1 << 16 is 65536, the largest block size allowed.
    if (newMaxBlockSize < 1 || newMaxBlockSize > 1 << 16)
        return juce::Result::fail ("The block size must be between 1 and 65536");

    // A second prepare releases the first, keeping prepareToPlay and releaseResources paired.
    if (prepared)
        instance->releaseResources();

    sampleRate = newSampleRate;
    maxBlockSize = newMaxBlockSize;
    playHead.setSampleRate (sampleRate);

    instance->setRateAndBufferSizeDetails (sampleRate, maxBlockSize);
    instance->prepareToPlay (sampleRate, maxBlockSize);
    prepared = true;

    // One buffer serves both directions: processBlock reads the input channels from it and writes
    // the output channels back into it. Its width is therefore the larger of the two channel
    // counts.
    const auto numChannels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    buffer.setSize (numChannels, maxBlockSize);
    // Reserves room for the MIDI events up front.
    midi.ensureSize (8192);

    pendingInput.clear();
    clearOutput();
    blocksProcessed = 0;
    samplesProcessed = 0;
    tempoMarks.clear();
    // The mark at sample 0 records the transport settings at the start of processing.
    markTempo();
    return juce::Result::ok();
}

void PluginHarness::markTempo()
{
    const TempoMark mark { samplesProcessed, playHead.getTempo(), playHead.getNumerator(), playHead.getDenominator() };

    // A second change at the same sample overwrites the last mark. Setting tempo and then time
    // signature between two blocks therefore leaves one mark holding both.
    if (! tempoMarks.empty() && tempoMarks.back().sample == mark.sample)
        tempoMarks.back() = mark;
    else
        tempoMarks.push_back (mark);
}

juce::Result PluginHarness::setTempo (double bpm)
{
    // The negated form refuses NaN as well.
    if (! (bpm > 0.0 && bpm <= 1000.0))
        return juce::Result::fail ("The tempo must be above 0 and at most 1000 beats per minute");

    playHead.setTempo (bpm);
    markTempo();
    return juce::Result::ok();
}

juce::Result PluginHarness::setTimeSignature (int numerator, int denominator)
{
    // 7/8 passes; 3/6 fails because 6 is not a power of two, and 4/128 fails on the cap of 64.
    if (numerator < 1 || numerator > 64 || ! isPowerOfTwo (denominator) || denominator > 64)
        return juce::Result::fail ("The time signature needs a numerator from 1 to 64 and a denominator that is a power of two up to 64");

    playHead.setTimeSignature (numerator, denominator);
    markTempo();
    return juce::Result::ok();
}

void PluginHarness::setPositionInBeats (double beats)     { playHead.setPositionInBeats (beats); }
void PluginHarness::setPositionInSamples (juce::int64 s)  { playHead.setPositionInSamples (s); }
void PluginHarness::setPlaying (bool shouldPlay)          { playHead.setPlaying (shouldPlay); }

juce::Result PluginHarness::addInputEvent (juce::int64 block, int offset, const juce::MidiMessage& message)
{
    // run takes events only for the current block number, so an event for an earlier block would
    // never be delivered; any later block number is accepted.
    if (block < blocksProcessed)
        return juce::Result::fail ("Block " + juce::String (block) + " has already been processed");

    // Checked against the prepared maximum here; run checks again against the block size it
    // actually uses.
    if (offset < 0 || offset >= maxBlockSize)
        return juce::Result::fail ("The offset must be inside the block (0 to " + juce::String (maxBlockSize - 1) + ")");

    // For equal block numbers the multimap keeps events in the order they were added.
    pendingInput.emplace (block, std::make_pair (offset, message));
    return juce::Result::ok();
}

juce::Result PluginHarness::addInputEventToNextBlock (int offset, const juce::MidiMessage& message)
{
    return addInputEvent (blocksProcessed, offset, message);
}

juce::Result PluginHarness::run (int numBlocks, int blockSize)
{
    if (auto loaded = requireLoaded(); loaded.failed())
        return loaded;

    if (! prepared)
        return juce::Result::fail ("The plug-in is not prepared");

    // 0 means the prepared maximum; any other size must fit within it.
    if (blockSize == 0)
        blockSize = maxBlockSize;

    if (blockSize < 1 || blockSize > maxBlockSize)
        return juce::Result::fail ("The block size must be from 1 to the prepared " + juce::String (maxBlockSize));

    if (numBlocks < 0)
        return juce::Result::fail ("The number of blocks must not be negative");

    const auto numOutputs = instance->getTotalNumOutputChannels();

    for (int i = 0; i < numBlocks; ++i)
    {
        midi.clear();
        const auto range = pendingInput.equal_range (blocksProcessed);

        for (auto it = range.first; it != range.second; ++it)
        {
            // Returning here leaves the earlier blocks of this call processed and counted. This
            // block's events stay queued, because the erase below has not run yet.
            if (it->second.first >= blockSize)
                return juce::Result::fail ("An input event at offset " + juce::String (it->second.first)
                                           + " does not fit block " + juce::String (blocksProcessed)
                                           + " of " + juce::String (blockSize) + " samples");

            midi.addEvent (it->second.second, it->second.first);
        }

        pendingInput.erase (range.first, range.second);

        // keepExistingContent false, clearExtraSpace false, avoidReallocating true: shrinking to
        // blockSize reuses the memory that prepare allocated.
        buffer.setSize (buffer.getNumChannels(), blockSize, false, false, true);

        // Every channel gets the prefill, input channels included.
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), outputPrefill, blockSize);

        instance->processBlock (buffer, midi);

        // Only the output channels count toward the peak, across this block's samples.
        outputPeak = juce::jmax (outputPeak, peakOf (buffer, numOutputs, blockSize));

        // After processBlock, midi holds what the plug-in handed back for this block.
        for (const auto metadata : midi)
        {
            CollectedMidiEvent event;
            event.sample = samplesProcessed + metadata.samplePosition;
            event.block = blocksProcessed;
            event.offset = metadata.samplePosition;
            // The play head has not advanced yet, so the beat is measured from this block's start.
            event.beat = playHead.beatsAfter (metadata.samplePosition);
            event.message = metadata.getMessage();
            outputEvents.push_back (event);
        }

        // The counters and transport move only after this block's events are collected, so those
        // events keep this block's positions.
        samplesProcessed += blockSize;
        ++blocksProcessed;
        playHead.advance (blockSize);
    }

    return juce::Result::ok();
}

void PluginHarness::clearOutput()
{
    outputEvents.clear();
    outputPeak = 0.0f;
}

juce::MemoryBlock PluginHarness::getState() const
{
    juce::MemoryBlock state;

    if (instance != nullptr)
        instance->getStateInformation (state);

    return state;
}

void PluginHarness::setState (const juce::MemoryBlock& state)
{
    if (instance != nullptr)
        instance->setStateInformation (state.getData(), (int) state.getSize());
}

juce::Result PluginHarness::saveState (const juce::File& file) const
{
    if (auto loaded = requireLoaded(); loaded.failed())
        return loaded;

    const auto state = getState();

    if (! file.replaceWithData (state.getData(), state.getSize()))
        return juce::Result::fail ("Cannot write " + file.getFullPathName());

    return juce::Result::ok();
}

juce::Result PluginHarness::getPluginState (juce::MemoryBlock& pluginState) const
{
    if (auto loaded = requireLoaded(); loaded.failed())
        return loaded;

    // The host-side state is unwrapped according to the loaded format: VST3 when factory info is
    // present, LV2 otherwise.
    return vst3FactoryInfo.has_value() ? HostStateDecoder::decodeVst3 (getState(), pluginState)
                                       : HostStateDecoder::decodeLv2 (getState(), pluginState);
}

juce::Result PluginHarness::setPluginState (const juce::MemoryBlock& pluginState)
{
    if (auto loaded = requireLoaded(); loaded.failed())
        return loaded;

    juce::MemoryBlock replaced;
    const auto result = vst3FactoryInfo.has_value() ? HostStateDecoder::replaceVst3 (getState(), pluginState, replaced)
                                                    : HostStateDecoder::replaceLv2 (getState(), pluginState, replaced);

    // The instance is touched only when the rewrapping succeeded.
    if (result.wasOk())
        setState (replaced);

    return result;
}

juce::Result PluginHarness::loadPluginState (const juce::File& file)
{
    juce::MemoryBlock state;

    if (! file.existsAsFile() || ! file.loadFileAsData (state))
        return juce::Result::fail ("Cannot read " + file.getFullPathName());

    // The loaded check happens in setPluginState, after the file has been read.
    return setPluginState (state);
}

juce::Result PluginHarness::loadState (const juce::File& file)
{
    if (auto loaded = requireLoaded(); loaded.failed())
        return loaded;

    juce::MemoryBlock state;

    if (! file.existsAsFile() || ! file.loadFileAsData (state))
        return juce::Result::fail ("Cannot read " + file.getFullPathName());

    setState (state);
    return juce::Result::ok();
}

juce::AudioProcessorParameter* PluginHarness::findParameter (const juce::String& idOrName) const
{
    if (instance == nullptr || idOrName.isEmpty())
        return nullptr;

    const auto& parameters = instance->getParameters();
    // An LV2 hosted parameter's ID matches when it ends in ':' followed by the URL-escaped
    // idOrName, so "gain" matches an ID ending ":gain".
    const auto lv2Suffix = ":" + juce::URL::addEscapeChars (idOrName, true);
    const auto vst3Id = vst3ParamIdFor (idOrName);

    // Matching by ID is done first over all parameters, and names are tried only if no ID matched;
    // in both passes the first match in parameter order wins.
    for (auto* parameter : parameters)
    {
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
        {
            const auto id = hosted->getParameterID();

            if (id == idOrName
                || (description.pluginFormatName == "VST3" && id == vst3Id)
                || (description.pluginFormatName == "LV2" && id.endsWith (lv2Suffix)))
                return parameter;
        }
    }

    for (auto* parameter : parameters)
        if (parameter->getName (1024) == idOrName)
            return parameter;

    return nullptr;
}

juce::Result PluginHarness::setParameter (const juce::String& idOrName, float normalisedValue)
{
    if (auto loaded = requireLoaded(); loaded.failed())
        return loaded;

    auto* parameter = findParameter (idOrName);

    if (parameter == nullptr)
        return juce::Result::fail ("No parameter \"" + idOrName + "\"");

    // The negated form refuses NaN too.
    if (! (normalisedValue >= 0.0f && normalisedValue <= 1.0f))
        return juce::Result::fail ("A normalised value must be from 0 to 1");

    parameter->setValue (normalisedValue);
    return juce::Result::ok();
}

juce::Result PluginHarness::setParameterText (const juce::String& idOrName, const juce::String& text)
{
    if (auto loaded = requireLoaded(); loaded.failed())
        return loaded;

    auto* parameter = findParameter (idOrName);

    if (parameter == nullptr)
        return juce::Result::fail ("No parameter \"" + idOrName + "\"");

    // The value is turned back into text and must equal the given text, ignoring case and
    // surrounding spaces. Only step counts from 2 to 1024 are checked, so parameters reporting
    // more steps than that, continuous ones included, accept whatever value getValueForText gives.
    const auto value = parameter->getValueForText (text);
    const auto steps = parameter->getNumSteps();

    // A stepped parameter maps unknown texts to some step; refuse rather than set a value nobody asked for.
    if (steps >= 2 && steps <= 1024 && parameter->getText (value, 1024).trim().compareIgnoreCase (text.trim()) != 0)
        return juce::Result::fail ("Parameter \"" + idOrName + "\" has no value \"" + text + "\"");

    parameter->setValue (value);
    return juce::Result::ok();
}

juce::Result PluginHarness::writeText (const juce::File& file) const
{
    // Written as 8-bit text without header bytes, each line ending in "\n".
    if (! file.replaceWithText (HarnessOutput::formatAsText (outputEvents), false, false, "\n"))
        return juce::Result::fail ("Cannot write " + file.getFullPathName());

    return juce::Result::ok();
}

juce::Result PluginHarness::writeMidiFile (const juce::File& file) const
{
    // The writer receives the tempo marks and the sample rate along with the collected events.
    const auto midiFile = HarnessOutput::makeMidiFile (outputEvents, tempoMarks, sampleRate);
    juce::MemoryOutputStream bytes;

    // The MIDI file is written as type 1, into memory first, and then to the file in one replace.
    if (! midiFile.writeTo (bytes, 1) || ! file.replaceWithData (bytes.getData(), bytes.getDataSize()))
        return juce::Result::fail ("Cannot write " + file.getFullPathName());

    return juce::Result::ok();
}

} // namespace TessaryHost
