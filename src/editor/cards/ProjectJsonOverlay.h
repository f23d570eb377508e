#pragma once

#include "editor/cards/OffThreadTask.h"
#include "editor/widgets/JsonTextField.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The "Edit Project JSON" card: the whole project as editable JSON, Paste from the clipboard,
    Apply through the function objects the editor sets, and Close. Megabytes of text are
    converted, parsed and checked on a worker thread, so the card never holds up the message
    thread for long; closing the card drops a paste or an apply still under way. */
class ProjectJsonOverlay : public juce::Component
{
public:
    ProjectJsonOverlay();

    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    /** The largest text the field takes from the clipboard or the keyboard, in UTF-8 bytes as
        given (line ends are counted as they come): the project limit. */
    static constexpr size_t maxTextBytes = 4194304;
    static constexpr const char* tooLargeMessage = "Edited JSON exceeds the 4 MB project limit.";

    /** Validates and applies the edited text; a failure carries the text to show. */
    std::function<juce::Result (const juce::String& jsonText)> onApplyJson;

    /** The same apply in two steps, used by Apply when set: the slow part (parsing, checks) on
        a worker thread, which returns the step that applies on the message thread, or nothing
        once shouldStop holds. */
    using ApplyStep = std::function<juce::Result()>;
    std::function<ApplyStep (const juce::String& jsonText, const std::function<bool()>& shouldStop)> onPrepareJson;

    /** Opens the card on the text made by makeText, which runs on the worker (the JSON of a
        large project takes longer than a frame to write and convert): the card shows the text,
        with no refusal and the plain outline, once it is ready. Drops a paste or an apply under
        way; opening again before the text is ready opens on the later text. */
    void open (std::function<juce::String()> makeText);

    /** Opening, a paste or an apply is under way: Paste and Apply wait for it. */
    bool isWorking() const noexcept { return worker.isBusy(); }

    Tessary::EditorWidgets::JsonTextField jsonEditor;
    juce::TextButton pasteButton { "Paste" };
    juce::TextButton applyButton { "Apply" };
    juce::TextButton closeButton { "Close" };
    juce::Label statusLabel;

private:
    void paste();
    void apply();
    void showRefusal (const juce::String& text);
    void finishApply (const juce::Result& result);
    void showWorking (bool working);

    // Last member: destroyed first, so no outcome arrives while the children go.
    Tessary::OffThreadTask worker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectJsonOverlay)
};
