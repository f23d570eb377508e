// The Project JSON card with a 4 MB project on one line, as outside tools write it: Paste from
// the clipboard into the card, one full paint of the card, one typed character, and Apply. All of
// it runs on the message thread; paste, paint and typing should each stay within a frame or two.

#include "IsolatedServices.h"

#include "../tests/core/ProjectCodecFixtures.h"

#include "editor/TessaryAudioProcessorEditor.h"
#include "editor/cards/ProjectJsonOverlay.h"
#include "plugin/TessaryAudioProcessor.h"

#include <benchmark/benchmark.h>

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
        editor->openProjectJson();

        const auto project = TessaryTest::makeProjectOfSize (Tessary::ProjectCodec::maxJsonBytes - 4096);
        text = juce::JSON::toString (Tessary::ProjectCodec::toVar (project), true);
        text += juce::String::repeatedString (" ", (int) ProjectJsonOverlay::maxTextBytes - (int) text.getNumBytesAsUTF8());
        juce::SystemClipboard::copyTextToClipboard (text);
    }

    ~OpenJsonCard() { editor.reset(); }

    ProjectJsonOverlay& card() { return *editor->jsonOverlay; }

    TessaryAudioProcessor processor;
    std::unique_ptr<TessaryAudioProcessorEditor> editor;
    juce::String text;
};

void jsonCardPaste (benchmark::State& state)
{
    TessaryBench::isolateServices();
    const juce::ScopedJuceInitialiser_GUI framework;
    OpenJsonCard open;

    for (auto _ : state)
    {
        open.card().jsonEditor.setText ({});
        open.card().pasteButton.onClick();
        benchmark::DoNotOptimize (open.card().jsonEditor.getTotalNumChars());
    }

    if (open.card().jsonEditor.getNumBytesAsUTF8() != ProjectJsonOverlay::maxTextBytes)
        state.SkipWithError ("the pasted text did not arrive whole");

    state.SetLabel (std::to_string (open.text.getNumBytesAsUTF8()) + " bytes on one line");
}

void jsonCardPaint (benchmark::State& state)
{
    TessaryBench::isolateServices();
    const juce::ScopedJuceInitialiser_GUI framework;
    OpenJsonCard open;
    open.card().pasteButton.onClick();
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
    open.card().pasteButton.onClick();
    auto& field = open.card().jsonEditor;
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
    open.card().pasteButton.onClick();

    for (auto _ : state)
    {
        const auto result = open.editor->applyProjectJson (open.card().jsonEditor.getText());

        if (result.failed())
        {
            state.SkipWithError (result.getErrorMessage().toRawUTF8());
            return;
        }
    }
}

} // namespace

BENCHMARK (jsonCardPaste)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (jsonCardPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (jsonCardTypeOneCharacter)->Unit (benchmark::kMillisecond);
BENCHMARK (jsonCardApply)->Unit (benchmark::kMillisecond)->Iterations (3);
