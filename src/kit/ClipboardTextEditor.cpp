/*
 * Sends a text editor's cut, copy and paste, from keys and from its popup menu, through
 * TextClipboard, whose calls complete later through a callback. Each callback holds a SafePointer,
 * so a field deleted in the meantime is skipped, and failures go to the nearest ProblemDisplay
 * ancestor through showProblem. Cut removes its text only after the copy succeeded and the field
 * is unchanged.
 */
#include "kit/ClipboardTextEditor.h"

#include "export/TextClipboard.h"

namespace halvern
{

namespace
{

// Nothing is shown when no ancestor is a ProblemDisplay.
void showProblem (juce::TextEditor& editor, const juce::String& message)
{
    if (auto* display = editor.findParentComponentOfClass<ClipboardTextEditor::ProblemDisplay>())
        display->showClipboardProblem (message);
}

} // namespace

bool ClipboardTextEditor::keyPressed (const juce::KeyPress& key)
{
    if (handleClipboardKey (key))
    {
        // Starts a new undo transaction so later typing is not merged with this key's edit.
        newTransaction();
        return true;
    }

    return juce::TextEditor::keyPressed (key);
}

void ClipboardTextEditor::performPopupMenuAction (int menuItemID)
{
    switch (menuItemID)
    {
        // The popup menu uses the standard command IDs; every other item goes to the base editor.
        case juce::StandardApplicationCommandIDs::cut:   cutSelection(); break;
        case juce::StandardApplicationCommandIDs::copy:  copySelection(); break;
        case juce::StandardApplicationCommandIDs::paste: pasteAtCaret(); break;
        default:                                         juce::TextEditor::performPopupMenuAction (menuItemID); break;
    }
}

bool ClipboardTextEditor::handleClipboardKey (const juce::KeyPress& key)
{
    // The keys the framework's text editor takes for its clipboard.
    const auto command = juce::ModifierKeys::commandModifier;
    const auto isCopy = key == juce::KeyPress ('c', command, 0) || key == juce::KeyPress (juce::KeyPress::insertKey, juce::ModifierKeys::ctrlModifier, 0);
    const auto isCut = key == juce::KeyPress ('x', command, 0) || key == juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::shiftModifier, 0);
    const auto isPaste = key == juce::KeyPress ('v', command, 0) || key == juce::KeyPress (juce::KeyPress::insertKey, juce::ModifierKeys::shiftModifier, 0);

    // Copy works on read-only fields; on those, cut and paste keys return false and fall through
    // to the base editor.
    if (isCopy)
        copySelection();
    else if (isCut && ! isReadOnly())
        cutSelection();
    else if (isPaste && ! isReadOnly())
        pasteAtCaret();
    else
        return false;

    return true;
}

void ClipboardTextEditor::copySelection()
{
    const auto selected = getHighlightedText();

    // Password fields never copy, so a masked value does not reach the clipboard.
    if (getPasswordCharacter() != 0 || selected.isEmpty())
        return;

    TextClipboard::copy (selected, [safeEditor = juce::Component::SafePointer<juce::TextEditor> (this)] (TextClipboard::Result result)
    {
        if (auto* field = safeEditor.getComponent(); field != nullptr && ! result.ok())
            showProblem (*field, result.message);
    });
}

void ClipboardTextEditor::cutSelection()
{
    const auto region = getHighlightedRegion();

    if (getPasswordCharacter() != 0 || isReadOnly() || region.isEmpty())
        return;

    // The text goes only once it is on the clipboard, and only when nothing changed meanwhile.
    TextClipboard::copy (getHighlightedText(),
                         [safeEditor = juce::Component::SafePointer<juce::TextEditor> (this), region,
                          before = getText()] (TextClipboard::Result result)
    {
        auto* field = safeEditor.getComponent();

        if (field == nullptr)
            return;

        if (! result.ok())
        {
            showProblem (*field, result.message);
            return;
        }

        // If the text changed while the copy ran, the saved region may no longer cover the copied
        // text, so nothing is removed; the copy stays on the clipboard.
        if (field->getText() == before)
        {
            field->setHighlightedRegion (region);
            // Restoring the region and inserting an empty string deletes exactly the copied span.
            field->insertTextAtCaret ({});
        }
    });
}

void ClipboardTextEditor::pasteAtCaret()
{
    if (isReadOnly())
        return;

    TextClipboard::read (TextClipboard::maximumReadBytes,
                         [safeEditor = juce::Component::SafePointer<juce::TextEditor> (this)] (TextClipboard::Result result)
    {
        auto* field = safeEditor.getComponent();

        // An empty clipboard pastes nothing, as in any text field.
        if (field == nullptr || field->isReadOnly() || result.outcome == TextClipboard::Outcome::noText)
            return;

        // Any outcome other than success or noText is shown as a problem and inserts nothing.
        if (result.ok())
            field->insertTextAtCaret (result.text);
        else
            showProblem (*field, result.message);
    });
}

} // namespace halvern
