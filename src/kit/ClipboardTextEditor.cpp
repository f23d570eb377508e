#include "kit/ClipboardTextEditor.h"

#include "export/TextClipboard.h"

namespace halvern
{

namespace
{

void showProblem (juce::TextEditor& editor, const juce::String& message)
{
    if (auto* display = editor.findParentComponentOfClass<ClipboardTextEditor::ProblemDisplay>())
        display->showClipboardProblem (message);
}

/** Sends the clipboard keys of text editors of the framework's own class this way. */
struct ClipboardKeys final : public juce::KeyListener
{
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override
    {
        auto* editor = dynamic_cast<juce::TextEditor*> (origin);
        return editor != nullptr && ClipboardTextEditor::handleClipboardKey (*editor, key);
    }
};

} // namespace

bool ClipboardTextEditor::keyPressed (const juce::KeyPress& key)
{
    if (handleClipboardKey (*this, key))
    {
        newTransaction();
        return true;
    }

    return juce::TextEditor::keyPressed (key);
}

void ClipboardTextEditor::performPopupMenuAction (int menuItemID)
{
    switch (menuItemID)
    {
        case juce::StandardApplicationCommandIDs::cut:   cutSelection (*this); break;
        case juce::StandardApplicationCommandIDs::copy:  copySelection (*this); break;
        case juce::StandardApplicationCommandIDs::paste: pasteAtCaret (*this); break;
        default:                                         juce::TextEditor::performPopupMenuAction (menuItemID); break;
    }
}

void ClipboardTextEditor::takeOverClipboardOf (juce::TextEditor& editor)
{
    if (dynamic_cast<ClipboardTextEditor*> (&editor) != nullptr)
        return;

    static ClipboardKeys keys;
    editor.removeKeyListener (&keys);
    editor.addKeyListener (&keys);
    editor.setPopupMenuEnabled (false);
}

bool ClipboardTextEditor::handleClipboardKey (juce::TextEditor& editor, const juce::KeyPress& key)
{
    // The keys the framework's text editor takes for its clipboard.
    const auto command = juce::ModifierKeys::commandModifier;
    const auto isCopy = key == juce::KeyPress ('c', command, 0) || key == juce::KeyPress (juce::KeyPress::insertKey, juce::ModifierKeys::ctrlModifier, 0);
    const auto isCut = key == juce::KeyPress ('x', command, 0) || key == juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::shiftModifier, 0);
    const auto isPaste = key == juce::KeyPress ('v', command, 0) || key == juce::KeyPress (juce::KeyPress::insertKey, juce::ModifierKeys::shiftModifier, 0);

    if (isCopy)
        copySelection (editor);
    else if (isCut && ! editor.isReadOnly())
        cutSelection (editor);
    else if (isPaste && ! editor.isReadOnly())
        pasteAtCaret (editor);
    else
        return false;

    return true;
}

void ClipboardTextEditor::copySelection (juce::TextEditor& editor)
{
    const auto selected = editor.getHighlightedText();

    if (editor.getPasswordCharacter() != 0 || selected.isEmpty())
        return;

    TextClipboard::copy (selected, [safeEditor = juce::Component::SafePointer<juce::TextEditor> (&editor)] (TextClipboard::Result result)
    {
        if (auto* field = safeEditor.getComponent(); field != nullptr && ! result.ok())
            showProblem (*field, result.message);
    });
}

void ClipboardTextEditor::cutSelection (juce::TextEditor& editor)
{
    const auto selection = editor.getHighlightedRegion();

    if (editor.getPasswordCharacter() != 0 || editor.isReadOnly() || selection.isEmpty())
        return;

    // The text goes only once it is on the clipboard, and only when nothing changed meanwhile.
    TextClipboard::copy (editor.getHighlightedText(),
                         [safeEditor = juce::Component::SafePointer<juce::TextEditor> (&editor), selection,
                          before = editor.getText()] (TextClipboard::Result result)
    {
        auto* field = safeEditor.getComponent();

        if (field == nullptr)
            return;

        if (! result.ok())
        {
            showProblem (*field, result.message);
            return;
        }

        if (field->getText() == before)
        {
            field->setHighlightedRegion (selection);
            field->insertTextAtCaret ({});
        }
    });
}

void ClipboardTextEditor::pasteAtCaret (juce::TextEditor& editor)
{
    if (editor.isReadOnly())
        return;

    TextClipboard::read (TextClipboard::maximumReadBytes,
                         [safeEditor = juce::Component::SafePointer<juce::TextEditor> (&editor)] (TextClipboard::Result result)
    {
        auto* field = safeEditor.getComponent();

        // An empty clipboard pastes nothing, as in any text field.
        if (field == nullptr || field->isReadOnly() || result.outcome == TextClipboard::Outcome::noText)
            return;

        if (result.ok())
            field->insertTextAtCaret (result.text);
        else
            showProblem (*field, result.message);
    });
}

} // namespace halvern
