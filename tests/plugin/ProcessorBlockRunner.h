#pragma once

#include "TestPlayHead.h"
#include "plugin/TessaryAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <vector>

/** Drives one TessaryAudioProcessor block by block the way a host does: its own transport, input
    MIDI at block offsets, output buffers handed over dirty, and every output event recorded at its
    absolute sample position. */
class ProcessorBlockRunner
{
public:
    struct Event
    {
        juce::int64 sample = 0;
        juce::MidiMessage message;
    };

    /** Builds the processor as the given wrapper would (the LV2 wrapper, for one, keeps no audio
        bus and shows its play head only in blocks with a host report). */
    explicit ProcessorBlockRunner (double rate = 48000.0,
                                   juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_Undefined)
        : sampleRate (rate), processor (makeProcessor (wrapper))
    {
        head.sampleRate = rate;
        processor->setPlayHead (&head);
        processor->prepareToPlay (rate, 4096);
        midi.ensureSize (1 << 16);
    }

    ~ProcessorBlockRunner()
    {
        processor->releaseResources();
        processor->setPlayHead (nullptr);
    }

    TessaryAudioProcessor& operator*() noexcept  { return *processor; }
    TessaryAudioProcessor* operator->() noexcept { return processor.get(); }

    /** Queues an input event for the block that starts numBlocksAhead blocks from now. */
    void input (int offset, const juce::MidiMessage& message, int numBlocksAhead = 0)
    {
        pending.emplace (blocksRun + numBlocksAhead, std::make_pair (offset, message));
    }

    void run (int numBlocks, int blockSize = 512)
    {
        for (int i = 0; i < numBlocks; ++i)
        {
            midi.clear();
            const auto range = pending.equal_range (blocksRun);

            for (auto it = range.first; it != range.second; ++it)
                midi.addEvent (it->second.second, it->second.first);

            pending.erase (range.first, range.second);

            audio.setSize (2, blockSize, false, false, true);

            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                juce::FloatVectorOperations::fill (audio.getWritePointer (channel), 0.5f, blockSize);

            if (beforeBlock)
                beforeBlock();

            processor->processBlock (audio, midi);

            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                peak = juce::jmax (peak, audio.getMagnitude (channel, 0, blockSize));

            for (const auto metadata : midi)
                output.push_back ({ samples + metadata.samplePosition, metadata.getMessage() });

            samples += blockSize;
            ++blocksRun;
            head.advance (blockSize);
        }
    }

    /** Runs one block and then forgets its output and restarts the sample clock at 0. */
    void settle (int blockSize = 512)
    {
        run (1, blockSize);
        output.clear();
        samples = 0;
    }

    /** Runs until the given absolute sample position is reached (the last block may be shorter). */
    void runUntil (juce::int64 sample, int blockSize = 512)
    {
        while (samples < sample)
            run (1, (int) juce::jmin ((juce::int64) blockSize, sample - samples));
    }

    std::vector<Event> noteOns() const  { return filtered ([] (const auto& m) { return m.isNoteOn(); }); }
    std::vector<Event> noteOffs() const { return filtered ([] (const auto& m) { return m.isNoteOff (false); }); }
    std::vector<Event> controllers (int number) const
    {
        return filtered ([number] (const auto& m) { return m.isControllerOfType (number); });
    }
    std::vector<Event> eventsFrom (juce::int64 sample) const
    {
        std::vector<Event> result;

        for (const auto& event : output)
            if (event.sample >= sample)
                result.push_back (event);

        return result;
    }

    const double sampleRate;
    TestPlayHead head;
    std::unique_ptr<TessaryAudioProcessor> processor;
    std::vector<Event> output;
    juce::int64 samples = 0;
    juce::int64 blocksRun = 0;
    float peak = 0.0f;
    std::function<void()> beforeBlock;

private:
    static std::unique_ptr<TessaryAudioProcessor> makeProcessor (juce::AudioProcessor::WrapperType wrapper)
    {
        // The wrappers announce what they are in these two places before they build the processor.
        auto& current = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
        const auto previous = current;
        current = wrapper;
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        auto made = std::make_unique<TessaryAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        current = previous;
        return made;
    }

    template <typename Predicate>
    std::vector<Event> filtered (Predicate predicate) const
    {
        std::vector<Event> result;

        for (const auto& event : output)
            if (predicate (event.message))
                result.push_back (event);

        return result;
    }

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> audio;
    std::multimap<juce::int64, std::pair<int, juce::MidiMessage>> pending;
};
