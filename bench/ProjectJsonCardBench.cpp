// The Project JSON card with a 4 MB project on one line, as outside tools write it: opening the
// card on a project near the limit, Paste from the clipboard into the card, one full paint of the
// card, one typed character, and Apply.
//
// Opening, Paste and Apply are pressed as a user would, from the message loop, and the loop then
// runs until the card shows the outcome (total_ms). A probe thread posts to the message thread
// every millisecond and keeps the longest time a post waited: the longest stretch the message
// thread spent without getting back to its queue (longest_slice_ms; a frame is 16.7 ms). On a
// busy machine part of that is time the thread was not running at all, so the message thread's
// own CPU time within that stretch is kept too (longest_slice_cpu_ms).
//
// Figures on the development machine (Release, taskset -c 2-7, load average 10-17 on 8 cores
// from other builds), worst of 5 presses, over several runs:
//   before (the field took the text, and the whole apply ran, on the message thread):
//     open   longest slice 88 ms (CPU 81 ms), total 90 ms
//     paste  longest slice 86-159 ms (CPU 85-158 ms), total 89-162 ms
//     apply  longest slice 233-318 ms (CPU 233-314 ms), total 286-323 ms
//   after (writing and converting the text, parsing, checks, validation and compiling on the
//   card's worker thread; the message thread reads the text and publishes the result):
//     open   longest slice 4-5 ms (CPU 3.4 ms), total 112-131 ms
//     paste  longest slice 6-23 ms (CPU 1.8-3.5 ms), total 82-163 ms
//     apply  longest slice 5-38 ms (CPU 4-17 ms, in two runs of twelve 31-35 ms), total 136-323 ms

#include "IsolatedServices.h"

#include "../tests/core/ProjectCodecFixtures.h"

#include "editor/TessaryAudioProcessorEditor.h"
#include "editor/cards/ProjectJsonOverlay.h"
#include "plugin/TessaryAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

#include <pthread.h>
#include <time.h>

namespace
{

/** A processor with its editor open and the JSON card shown, and a one-line project of exactly
    4194304 bytes (a project just under the limit, padded with blanks) on the clipboard. */
struct OpenJsonCard
{
    OpenJsonCard()
    {
        processor.telemetryClient.acknowledgeWelcome();
        editor.reset (dynamic_cast<TessaryAudioProcessorEditor*> (processor.createEditor()));
        editor->stopTimer();
        openCard();

        const auto project = TessaryTest::makeProjectOfSize (Tessary::ProjectCodec::maxJsonBytes - 4096);
        text = juce::JSON::toString (Tessary::ProjectCodec::toVar (project), true);
        text += juce::String::repeatedString (" ", (int) ProjectJsonOverlay::maxTextBytes - (int) text.getNumBytesAsUTF8());
        juce::SystemClipboard::copyTextToClipboard (text);
    }

    ~OpenJsonCard() { editor.reset(); }

    /** Opens the card and waits until it shows the project's text. */
    void openCard()
    {
        editor->openProjectJson();

        while (! (card().isVisible() && ! card().isWorking()))
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    ProjectJsonOverlay& card() { return *editor->jsonOverlay; }

    TessaryAudioProcessor processor;
    std::unique_ptr<TessaryAudioProcessorEditor> editor;
    juce::String text;
};

/** A thread that posts a stamped message to the message thread every millisecond; each keeps
    how long it waited in the queue. The longest wait is the longest the message thread spent
    on anything else without getting back to its queue. On a busy machine part of a wait is
    time the thread was not even running, so each wait's share of the message thread's own CPU
    time is kept too: that is the work that held the queue up. */
class SliceProbe : private juce::Thread
{
public:
    SliceProbe() : juce::Thread ("slice probe")
    {
        pthread_getcpuclockid (pthread_self(), &messageThreadClock);
        startThread();
    }

    ~SliceProbe() override { stopThread (10000); }

    double longestMs() const { return state->longest; }
    double longestCpuMs() const { return state->longestCpu; }
    void reset() { state->longest = state->longestCpu = 0.0; }

private:
    struct State
    {
        // Read and written on the message thread only.
        double longest = 0.0, longestCpu = 0.0;
    };

    static double cpuMs (clockid_t clock)
    {
        timespec t {};
        clock_gettime (clock, &t);
        return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            const auto posted = juce::Time::getMillisecondCounterHiRes();
            const auto postedCpu = cpuMs (messageThreadClock);

            juce::MessageManager::callAsync ([s = state, posted, postedCpu]
            {
                s->longest = juce::jmax (s->longest, juce::Time::getMillisecondCounterHiRes() - posted);
                s->longestCpu = juce::jmax (s->longestCpu, cpuMs (CLOCK_THREAD_CPUTIME_ID) - postedCpu);
            });
            wait (1);
        }
    }

    clockid_t messageThreadClock {};
    std::shared_ptr<State> state = std::make_shared<State>();
};

struct Figures
{
    double longest = 0.0, longestCpu = 0.0, total = 0.0;

    void report (benchmark::State& state) const
    {
        state.counters["longest_slice_ms"] = longest;
        state.counters["longest_slice_cpu_ms"] = longestCpu;
        state.counters["total_ms"] = total;
    }
};

template <typename Condition>
void pressAndMeasure (benchmark::State& state, juce::Button& button, Condition done, Figures& figures)
{
    state.PauseTiming();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    SliceProbe probe;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    probe.reset();
    juce::Component::SafePointer<juce::Button> target (&button);
    state.ResumeTiming();

    juce::MessageManager::callAsync ([target] { if (target != nullptr) target->onClick(); });
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto deadline = start + 60000.0;

    while (! done() && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    const auto took = juce::Time::getMillisecondCounterHiRes() - start;

    // Whatever the outcome started (change messages, refreshes) counts for the slices too.
    state.PauseTiming();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    figures.longest = juce::jmax (figures.longest, probe.longestMs());
    figures.longestCpu = juce::jmax (figures.longestCpu, probe.longestCpuMs());
    figures.total = juce::jmax (figures.total, took);
    state.ResumeTiming();
}

void jsonCardPaste (benchmark::State& state)
{
    TessaryBench::isolateServices();
    const juce::ScopedJuceInitialiser_GUI framework;
    OpenJsonCard open;
    Figures figures;

    for (auto _ : state)
    {
        // Each paste replaces the project's own text, as after opening the card.
        state.PauseTiming();
        open.openCard();
        state.ResumeTiming();

        pressAndMeasure (state, open.card().pasteButton,
                         [&open] { return open.card().jsonEditor.getNumBytesAsUTF8() == ProjectJsonOverlay::maxTextBytes; },
                         figures);
    }

    if (open.card().jsonEditor.getNumBytesAsUTF8() != ProjectJsonOverlay::maxTextBytes)
        state.SkipWithError ("the pasted text did not arrive whole");

    figures.report (state);
    state.SetLabel (std::to_string (open.text.getNumBytesAsUTF8()) + " bytes on one line");
}

void jsonCardPaint (benchmark::State& state)
{
    TessaryBench::isolateServices();
    const juce::ScopedJuceInitialiser_GUI framework;
    OpenJsonCard open;
    open.card().jsonEditor.setText (open.text);
    auto& card = open.card();
    juce::Image image (juce::Image::ARGB, card.getWidth(), card.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        card.paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }

    state.SetLabel (std::to_string (card.getWidth()) + " x " + std::to_string (card.getHeight()) + " pixels, "
                    + std::to_string (card.jsonEditor.getNumRows()) + " rows");
}

void jsonCardTypeOneCharacter (benchmark::State& state)
{
    TessaryBench::isolateServices();
    const juce::ScopedJuceInitialiser_GUI framework;
    OpenJsonCard open;
    auto& field = open.card().jsonEditor;
    field.setText (open.text);
    field.setCaretPosition (field.getTotalNumChars() / 2);
    auto typed = 0;

    // A blank typed and taken back in turn keeps the text at the limit.
    for (auto _ : state)
    {
        const auto key = typed++ % 2 == 0 ? juce::KeyPress (juce::KeyPress::backspaceKey) : juce::KeyPress (' ', {}, ' ');
        field.keyPressed (key);
    }
}

void jsonCardApply (benchmark::State& state)
{
    TessaryBench::isolateServices();
    const juce::ScopedJuceInitialiser_GUI framework;
    OpenJsonCard open;
    Figures figures;

    for (auto _ : state)
    {
        state.PauseTiming();
        open.openCard();
        open.card().jsonEditor.setText (open.text);
        state.ResumeTiming();

        pressAndMeasure (state, open.card().applyButton,
                         [&open] { return ! open.card().isVisible() || open.card().statusLabel.getText().isNotEmpty(); },
                         figures);

        if (open.card().isVisible())
        {
            state.SkipWithError (open.card().statusLabel.getText().toRawUTF8());
            return;
        }
    }

    figures.report (state);
}

/** Opening the card on a project near the limit: the whole project shown as multi-line JSON. */
void jsonCardOpenLargeProject (benchmark::State& state)
{
    TessaryBench::isolateServices();
    const juce::ScopedJuceInitialiser_GUI framework;
    OpenJsonCard open;
    const auto project = TessaryTest::makeProjectOfSize (Tessary::ProjectCodec::maxJsonBytes - 4096);

    if (open.processor.replaceProject (project, false).failed())
    {
        state.SkipWithError ("the large project was refused");
        return;
    }

    Figures figures;

    for (auto _ : state)
    {
        state.PauseTiming();
        open.card().setVisible (false);
        state.ResumeTiming();

        pressAndMeasure (state, open.editor->jsonButton,
                         [&open] { return open.card().isVisible() && open.card().jsonEditor.getNumBytesAsUTF8() > 1000000; },
                         figures);
    }

    figures.report (state);
    state.SetLabel (std::to_string (open.card().jsonEditor.getNumBytesAsUTF8()) + " bytes shown");
}

} // namespace

BENCHMARK (jsonCardOpenLargeProject)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (jsonCardPaste)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (jsonCardPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (jsonCardTypeOneCharacter)->Unit (benchmark::kMillisecond);
BENCHMARK (jsonCardApply)->Unit (benchmark::kMillisecond)->Iterations (5);
