#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvern
{

/** A text editor whose Cut, Copy and Paste, by key and by its popup menu, go through the
    product's own clipboard (halvern::TextClipboard) instead of the framework's. The framework's
    clipboard answers other programs on the framework's display connection, where a single bad
    request (a requestor window gone before the answer) ends the host; it also cuts long text.
    Copy and Paste complete a moment later; Cut removes the text only once it has been copied.
    Problems are said by the nearest component above the field that is a ProblemDisplay.
    Message thread only. */
class ClipboardTextEditor : public juce::TextEditor
{
public:
    using juce::TextEditor::TextEditor;

    /** Says a field's clipboard problem (a refused paste, a failed copy) to the user. */
    struct ProblemDisplay
    {
        virtual ~ProblemDisplay() = default;
        virtual void showClipboardProblem (const juce::String& message) = 0;
    };

    bool keyPressed (const juce::KeyPress& key) override;
    void performPopupMenuAction (int menuItemID) override;

private:
    /** Handles the framework's clipboard keys (Ctrl+C, Ctrl+X, Ctrl+V and their Insert and Delete
        forms); false for every other key. */
    bool handleClipboardKey (const juce::KeyPress& key);
    void copySelection();
    void cutSelection();
    void pasteAtCaret();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClipboardTextEditor)
};

} // namespace halvern
