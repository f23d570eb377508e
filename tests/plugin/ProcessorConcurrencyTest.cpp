#include "ProcessorTestSupport.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <mutex>
#include <thread>

using namespace ProcessorTestSupport;

namespace
{

/** A transport that plays on from beat 0 at 120 bpm, advanced by the block loop. */
class RunningPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (samples);
        info.setPpqPosition ((double) samples / sampleRate * 2.0);
        return info;
    }

    void advance (int numSamples) noexcept { samples += numSamples; }

    double sampleRate = 48000.0;
    juce::int64 samples = 0;
};

/** Runs blocks on its own thread against a playing transport until stopped. */
class AudioThread
{
public:
    explicit AudioThread (TessaryAudioProcessor& p) : processor (p)
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (playHead.sampleRate, 256);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        done = true;

        if (thread.joinable())
            thread.join();

        processor.setPlayHead (nullptr);
    }

    /** Returns once the audio thread has run a few more blocks. */
    void waitForBlocks (int count) const
    {
        const auto target = blocks.load() + count;

        while (blocks.load() < target)
            std::this_thread::yield();
    }

    std::atomic<int> blocks { 0 };
    std::atomic<int> eventsOut { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (0, 256);
        juce::MidiBuffer midi;
        midi.ensureSize (8192);

        while (! done.load())
        {
            midi.clear();
            processor.processBlock (buffer, midi);
            playHead.advance (256);
            eventsOut += midi.getNumEvents();
            ++blocks;
        }
    }

    TessaryAudioProcessor& processor;
    RunningPlayHead playHead;
    std::atomic<bool> done { false };
    std::thread thread;
};

/** Two projects that differ musically and in their Sections, both playing from the scale. */
std::pair<Tessary::Project, Tessary::Project> twoProjects()
{
    auto first = makeProject ({ "Intro", "Verse" });
    first.pitchSource = Tessary::PitchSourceMode::scale;
    auto second = withLouderFirstNote (first);
    second.sections.push_back (second.sections.front());
    second.sections.back().name = "Outro";
    second.sections[0].sequence[0].swing = 0.2;
    second.activeSectionIndex = 2;
    return { first, second };
}

// One thread replaces the project over and over, as the editor and the bridge do, while another runs
// blocks on a playing transport. Run under ThreadSanitizer by scripts/tsan-processor.sh.
// (The processors live on the heap: ThreadSanitizer's shadow memory does not cope with one this
// large on the main thread's stack.)
TEST (ProcessorConcurrency, replacesTheProjectWhileBlocksRun)
{
    auto owner = std::make_unique<TessaryAudioProcessor>();
    auto& processor = *owner;
    const auto [first, second] = twoProjects();
    AudioThread audio (processor);

    constexpr int replacements = 400;

    for (int i = 0; i < replacements; ++i)
    {
        ASSERT_TRUE (processor.replaceProject (i % 2 == 0 ? second : first, false).wasOk());

        // The parameter and the host's readers work beside the audio thread as well.
        processor.sectionParameter->setValue (i % 7 == 0 ? 1.0f : 0.0f);
        juce::ignoreUnused (processor.sectionParameter->getText (0.5f, 100), stateOf (processor));

        // Give the audio thread a few blocks against each project.
        audio.waitForBlocks (2);
    }

    audio.stop();
    processor.dispatchPendingMessages();

    EXPECT_GE (audio.blocks.load(), 2 * replacements);
    EXPECT_GT (audio.eventsOut.load(), 0);
    EXPECT_EQ (currentJson (processor), jsonOf (first));   // the last of an even number of replacements
}

// The host restores state on a thread of its own while the editor edits and blocks run: the writers
// take turns, and each published project is one of the two whole projects.
TEST (ProcessorConcurrency, restoresHostStateOnItsOwnThreadBesideEditsAndBlocks)
{
    auto owner = std::make_unique<TessaryAudioProcessor>();
    auto& processor = *owner;
    const auto [first, second] = twoProjects();
    const auto firstState = stateTextFor (first);
    const auto secondState = stateTextFor (second, &first);
    AudioThread audio (processor);

    std::thread hostThread ([&]
    {
        for (int i = 0; i < 150; ++i)
            restore (processor, i % 2 == 0 ? secondState : firstState);
    });

    for (int i = 0; i < 150; ++i)
    {
        EXPECT_TRUE (processor.replaceProject (i % 2 == 0 ? first : second, true).wasOk());
        const auto current = currentJson (processor);
        EXPECT_TRUE (current == jsonOf (first) || current == jsonOf (second));
        audio.waitForBlocks (1);
    }

    hostThread.join();
    audio.stop();
    TessaryTest::runMessagesUntil ([&] { return ! processor.undoManager.canUndo(); });

    EXPECT_GT (audio.eventsOut.load(), 0);
    const auto current = currentJson (processor);
    EXPECT_TRUE (current == jsonOf (first) || current == jsonOf (second));
    EXPECT_FALSE (processor.undoManager.canUndo());   // the last restore cleared the history
}

// The JSON card prepares projects (decoding, validation, compiling) on a worker thread while the
// message thread applies the ones prepared before and blocks run: preparing reads only the
// published project, and a prepared project is published whole.
TEST (ProcessorConcurrency, preparesProjectsOnAWorkerWhileOthersAreAppliedAndPlayed)
{
    auto owner = std::make_unique<TessaryAudioProcessor>();
    auto& processor = *owner;
    const auto [first, second] = twoProjects();
    const auto firstObject = Tessary::ProjectCodec::toVar (first);
    const auto secondObject = Tessary::ProjectCodec::toVar (second);
    AudioThread audio (processor);

    constexpr int count = 100;
    std::mutex lock;
    std::vector<TessaryAudioProcessor::PreparedProject> ready;
    std::atomic<int> failures { 0 };

    std::thread worker ([&]
    {
        for (int i = 0; i < count; ++i)
        {
            TessaryAudioProcessor::PreparedProject prepared;

            if (processor.preparePortableProject (i % 2 == 0 ? secondObject : firstObject, prepared).failed())
                ++failures;

            const std::lock_guard<std::mutex> guard (lock);
            ready.push_back (std::move (prepared));
        }
    });

    for (int applied = 0; applied < count;)
    {
        std::vector<TessaryAudioProcessor::PreparedProject> taken;

        {
            const std::lock_guard<std::mutex> guard (lock);
            taken.swap (ready);
        }

        for (auto& prepared : taken)
        {
            EXPECT_TRUE (processor.applyPreparedProject (std::move (prepared), applied % 3 == 0).wasOk());
            ++applied;
            audio.waitForBlocks (1);
        }

        std::this_thread::yield();
    }

    worker.join();
    audio.stop();
    processor.dispatchPendingMessages();

    EXPECT_EQ (failures.load(), 0);
    EXPECT_GT (audio.eventsOut.load(), 0);
    EXPECT_EQ (currentJson (processor), jsonOf (first));   // the last of an even number
}

} // namespace
