#pragma once

#include "editor/widgets/JsonTextField.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The "Edit Project JSON" card: the whole project as editable JSON, Paste from the clipboard,
    Apply through the one function object the editor sets, and Close. */
class ProjectJsonOverlay : public juce::Component
{
public:
    ProjectJsonOverlay();

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    /** The largest text the field takes from the clipboard or the keyboard, in UTF-8 bytes as
        given (line ends are counted as they come): the project limit. */
    static constexpr size_t maxTextBytes = 4194304;
    static constexpr const char* tooLargeMessage = "Edited JSON exceeds the 4 MB project limit.";

    /** Validates and applies the edited text; a failure carries the text to show. */
    std::function<juce::Result (const juce::String& jsonText)> onApplyJson;

    Tessary::EditorWidgets::JsonTextField jsonEditor;
    juce::TextButton pasteButton { "Paste" };
    juce::TextButton applyButton { "Apply" };
    juce::TextButton closeButton { "Close" };
    juce::Label statusLabel;

private:
    void paste();
    void apply();
    void showRefusal (const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectJsonOverlay)
};
