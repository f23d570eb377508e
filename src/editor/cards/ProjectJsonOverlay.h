#pragma once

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

    /** Validates and applies the edited text; a failure carries the text to show. */
    std::function<juce::Result (const juce::String& jsonText)> onApplyJson;

    juce::TextEditor jsonEditor;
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
