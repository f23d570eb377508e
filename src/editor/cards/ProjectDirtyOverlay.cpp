/*
 * A card asks what to do with unsaved changes. Its owner sets canSaveCurrent, the suggested name
 * and description, and the three continuations. Mode 0 offers Save, Save As, Discard and Cancel;
 * mode 1, entered from Save As, is the name form. resized shows and places the children for the
 * current mode, so a change of mode must be followed by a layout. A refusal text keeps the card
 * open and shows the text in red. Success, Discard, Cancel and Escape all close the card and drop
 * the continuations.
 */
#include "editor/cards/ProjectDirtyOverlay.h"

#include "editor/EditorTexts.h"
#include "editor/cards/ProjectCard.h"
#include "editor/theme/TessaryTheme.h"

ProjectDirtyOverlay::ProjectDirtyOverlay()
{
    using Tessary::EditorTexts::setLabel;

    setLabel (messageLabel, {}, 14.0f, TessaryTheme::Mocha::text, juce::Justification::centredLeft);
    messageLabel.setMinimumHorizontalScale (0.7f);
    setLabel (nameLabel, "Name", 12.0f, TessaryTheme::Mocha::subtext0, juce::Justification::centredLeft);
    setLabel (descriptionLabel, "Description", 12.0f, TessaryTheme::Mocha::subtext0, juce::Justification::centredLeft);

    setupEditor (nameEditor, false);
    setupEditor (descriptionEditor, true);
    // Return in the name field submits the form, the same as the Save As & Load button.
    nameEditor.onReturnKey = [this] { saveAs(); };

    // Escape in either field closes the card, like Cancel.
    for (auto* field : { &nameEditor, &descriptionEditor })
        field->onEscapeKey = [this] { close(); };

    setLabel (errorLabel, {}, 12.0f, TessaryTheme::Mocha::red, juce::Justification::centredLeft);
    errorLabel.setMinimumHorizontalScale (0.65f);

    setupButton (saveButton, "Save", true);
    saveButton.onClick = [this] { saveCurrent(); };
    setupButton (saveAsButton, "Save As", false);
    saveAsButton.onClick = [this] { openNameForm(); };
    setupButton (saveAsLoadButton, "Save As & Load", true);
    saveAsLoadButton.onClick = [this] { saveAs(); };
    setupButton (discardButton, "Discard", false);
    // Marks Discard as the destructive choice through a second component property.
    discardButton.getProperties().set ("danger", true);
    discardButton.onClick = [this] { discard(); };
    setupButton (cancelButton, "Cancel", false);
    cancelButton.onClick = [this] { close(); };

    for (auto* child : std::initializer_list<juce::Component*> { &messageLabel, &nameLabel, &nameEditor, &descriptionLabel,
                                                                 &descriptionEditor, &errorLabel, &saveButton, &saveAsButton,
                                                                 &saveAsLoadButton, &discardButton, &cancelButton })
        addAndMakeVisible (child);

    setVisible (false);
    // The card takes clicks on its whole area, children included, so nothing beneath it can be
    // used while it is open.
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
}

void ProjectDirtyOverlay::setupEditor (juce::TextEditor& editor, bool multiLine)
{
    Tessary::ProjectCard::setupTextEditor (editor, multiLine);
}

void ProjectDirtyOverlay::setupButton (juce::TextButton& button, const juce::String& text, bool primary)
{
    Tessary::ProjectCard::setupButton (button, text, primary);
}

//==============================================================================
void ProjectDirtyOverlay::close()
{
    setVisible (false);
    onSaveCurrent = nullptr;
    onSaveAsNew = nullptr;
    onProceed = nullptr;
}

void ProjectDirtyOverlay::saveCurrent()
{
    if (! onSaveCurrent)
        return;

    // Held by value: the continuation may replace the card's function objects while it runs.
    const auto action = onSaveCurrent;
    const auto refusal = action();

    // An empty text means the save went through. Otherwise the card stays open on the refusal so
    // another choice can be made.
    if (refusal.isNotEmpty())
        showError (refusal);
    else
        close();
}

void ProjectDirtyOverlay::openNameForm()
{
    // Mode 1 is the name form. The resized call below hides the choice buttons and shows the
    // fields.
    mode = 1;
    nameEditor.setText (suggestedName, false);
    descriptionEditor.setText (suggestedDescription, false);
    errorLabel.setText ({}, juce::dontSendNotification);
    resized();

    // Focus is taken only while the card is on screen. Either way, the selection below lets typing
    // replace the suggested name.
    if (isShowing())
        nameEditor.grabKeyboardFocus();

    nameEditor.selectAll();
    repaint();
}

void ProjectDirtyOverlay::saveAs()
{
    // The name is trimmed, so a name of only spaces counts as empty and is refused before the
    // owner is asked.
    const auto name = nameEditor.getText().trim();

    if (name.isEmpty())
    {
        showError ("Project name required.");
        return;
    }

    if (! onSaveAsNew)
        return;

    // Copied before the call for the same reason as in saveCurrent.
    const auto action = onSaveAsNew;
    const auto refusal = action (name, descriptionEditor.getText().trim());

    if (refusal.isNotEmpty())
        showError (refusal);
    else
        close();
}

void ProjectDirtyOverlay::discard()
{
    // Taken out first because close drops onProceed, so the continuation runs only once the card
    // is already closed.
    auto proceed = std::move (onProceed);
    onProceed = nullptr;
    close();

    if (proceed)
        proceed();
}

void ProjectDirtyOverlay::showError (const juce::String& text)
{
    errorLabel.setText (text, juce::dontSendNotification);
    errorLabel.setColour (juce::Label::textColourId, TessaryTheme::Mocha::red);
}

void ProjectDirtyOverlay::showClipboardProblem (const juce::String& message)
{
    showError (message);
}

//==============================================================================
bool ProjectDirtyOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();

    // Keys with Shift, Ctrl or Alt are left to other handlers.
    if (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        return false;

    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }

    // Return submits only in the name form. In the choice view it is not handled.
    if (key.getKeyCode() == juce::KeyPress::returnKey && mode == 1)
    {
        saveAs();
        return true;
    }

    return false;
}

juce::Rectangle<int> ProjectDirtyOverlay::getCardBounds() const
{
    // The card is 120 pixels narrower than the overlay, clamped to 560..680. An 800-wide overlay
    // gives 680, a 700-wide one gives 580, and anything under 680 gives 560.
    const auto width = juce::jlimit (560, 680, getWidth() - 120);
    // The form is taller to make room for both fields.
    const auto height = mode == 1 ? 410 : 250;
    return { (getWidth() - width) / 2, (getHeight() - height) / 2, width, height };
}

void ProjectDirtyOverlay::resized()
{
    const auto form = mode == 1;

    messageLabel.setVisible (! form);

    for (auto* component : std::initializer_list<juce::Component*> { &nameLabel, &nameEditor, &descriptionLabel, &descriptionEditor })
        component->setVisible (form);

    saveButton.setVisible (! form && canSaveCurrent);
    saveAsButton.setVisible (! form);
    discardButton.setVisible (! form);
    saveAsLoadButton.setVisible (form);
    cancelButton.setVisible (true);

    const auto card = getCardBounds();
    const auto x = card.getX() + 24, y0 = card.getY();
    const auto w = card.getWidth() - 48;
    // Buttons line up right to left from the card's inner right edge with 10-pixel gaps: Cancel at
    // w-82, Discard at w-196 (ending at w-92), Save As at w-310 and Save at w-404.
    const auto rowY = y0 + (form ? 324 : 164);

    errorLabel.setBounds (x, y0 + (form ? 370 : 210), w, 22);
    cancelButton.setBounds (x + w - 82, rowY, 82, 34);

    if (! form)
    {
        discardButton.setBounds (x + w - 196, rowY, 104, 34);
        saveAsButton.setBounds (x + w - 310, rowY, 104, 34);
        // Without a current file, Save gets empty bounds as well as being hidden, and the other
        // buttons keep their positions.
        saveButton.setBounds (canSaveCurrent ? juce::Rectangle<int> (x + w - 404, rowY, 84, 34) : juce::Rectangle<int>());
        messageLabel.setBounds (x, y0 + 76, w, 60);
    }
    else
    {
        saveAsLoadButton.setBounds (x + w - 242, rowY, 150, 34);
        nameLabel.setBounds (x, y0 + 76, w, 18);
        nameEditor.setBounds (x, y0 + 98, w, 34);
        descriptionLabel.setBounds (x, y0 + 144, w, 18);
        descriptionEditor.setBounds (x, y0 + 166, w, 142);
    }
}

void ProjectDirtyOverlay::paint (juce::Graphics& g)
{
    // 0xe6 dims the editor behind to 230 of 255.
    Tessary::ProjectCard::paint (g, getLocalBounds(), getCardBounds(), 0xe6, "Unsaved Project");
}
