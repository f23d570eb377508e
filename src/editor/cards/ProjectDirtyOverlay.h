#pragma once

#include "kit/ClipboardTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The "Unsaved Project" card: before another project is loaded over unsaved changes it offers
    Save, Save As, Discard and Cancel; Save As turns it into a small name form. It decides nothing
    itself: it runs the function objects its owner set for this one decision, shows their refusals
    and drops them all when it closes, so a later decision never runs an earlier continuation. */
class ProjectDirtyOverlay : public juce::Component,
                            public halvern::ClipboardTextEditor::ProblemDisplay
{
public:
    ProjectDirtyOverlay();

    /** Hides the card and drops the three continuations. */
    void close();
    /** Submits the name form. */
    void saveAs();

    static void setupEditor (juce::TextEditor& editor, bool multiLine);
    static void setupButton (juce::TextButton& button, const juce::String& text, bool primary);

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    /** Shown with the card's own refusals. */
    void showClipboardProblem (const juce::String& message) override;

    juce::Label messageLabel;
    juce::Label nameLabel;
    halvern::ClipboardTextEditor nameEditor;
    juce::Label descriptionLabel;
    halvern::ClipboardTextEditor descriptionEditor;
    juce::Label errorLabel;
    juce::TextButton saveButton;
    juce::TextButton saveAsButton;
    juce::TextButton saveAsLoadButton;
    juce::TextButton discardButton;
    juce::TextButton cancelButton;
    bool canSaveCurrent = false;
    int mode = 0;
    juce::String suggestedName;
    juce::String suggestedDescription;
    /** Saves the current project over its file and continues; a refusal text, empty on success. */
    std::function<juce::String()> onSaveCurrent;
    /** Saves as a new project and continues; a refusal text, empty on success. */
    std::function<juce::String (const juce::String& name, const juce::String& description)> onSaveAsNew;
    /** Continues without saving. */
    std::function<void()> onProceed;

private:
    juce::Rectangle<int> getCardBounds() const;
    void saveCurrent();
    void openNameForm();
    void discard();
    void showError (const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectDirtyOverlay)
};
