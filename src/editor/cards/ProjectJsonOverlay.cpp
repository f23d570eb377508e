/*
 * A card lets the user view, paste and edit the project as JSON text and then apply it. Slow steps
 * run on one OffThreadTask. open builds and prepares the text on the worker, and paste reads the
 * clipboard there. apply either prepares on the worker through onPrepareJson and finishes on the
 * message thread, or, without that, calls onApplyJson directly. showWorking disables Paste and
 * Apply while a job is under way. Refusals appear in the status line with a red outline on the
 * field, and hiding the card cancels any job still running.
 */
#include "editor/cards/ProjectJsonOverlay.h"

#include "editor/EditorTexts.h"
#include "editor/cards/ProjectCard.h"
#include "editor/theme/TessaryTheme.h"
#include "export/TextClipboard.h"

namespace
{

/** Why the clipboard's text did not come into the card. */
juce::String pasteRefusal (const halvern::TextClipboard::Result& read)
{
    using Outcome = halvern::TextClipboard::Outcome;

    // Oversized text gets the card's own message, the same one the field shows when input goes
    // past the limit.
    if (read.outcome == Outcome::tooLarge)
        return ProjectJsonOverlay::tooLargeMessage;

    // A successful read reaches this only when its text is blank, since paste calls this for
    // failed reads and whitespace-only text alike.
    if (read.outcome == Outcome::done || read.outcome == Outcome::noText)
        return "The clipboard does not contain JSON text.";

    // Any other failure carries its own message.
    return read.message;
}

} // namespace

ProjectJsonOverlay::ProjectJsonOverlay()
{
    // Multi-line, wrapped, Return starts a new line, scroll bar and caret shown: the field's own ways.
    jsonEditor.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 13.5f, juce::Font::plain));
    jsonEditor.setColour (juce::TextEditor::backgroundColourId, TessaryTheme::Mocha::crust);
    jsonEditor.setColour (juce::TextEditor::textColourId, TessaryTheme::Mocha::teal);
    jsonEditor.setColour (juce::TextEditor::outlineColourId, TessaryTheme::Mocha::surface2);
    jsonEditor.setColour (juce::TextEditor::focusedOutlineColourId, TessaryTheme::Mocha::lavender);
    jsonEditor.onEscapeKey = [this] { setVisible (false); };
    // Typed or pasted text is capped at maxTextBytes, the same limit the clipboard read uses.
    jsonEditor.setMaximumBytes (maxTextBytes);
    jsonEditor.onTooLarge = [this] { showRefusal (tooLargeMessage); };
    jsonEditor.onClipboardProblem = [this] (const juce::String& message) { showRefusal (message); };

    pasteButton.setTooltip ("Paste JSON from the clipboard");
    pasteButton.onClick = [this] { paste(); };
    applyButton.getProperties().set ("primary", true);
    applyButton.setTooltip ("Validate the complete Tessary project and apply this edit");
    applyButton.onClick = [this] { apply(); };
    closeButton.onClick = [this] { setVisible (false); };

    for (auto* button : { &pasteButton, &applyButton, &closeButton })
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);

    Tessary::EditorTexts::setLabel (statusLabel, {}, 12.5f, TessaryTheme::Mocha::red, juce::Justification::centredLeft);
    statusLabel.setMinimumHorizontalScale (0.55f);

    for (auto* child : std::initializer_list<juce::Component*> { &jsonEditor, &pasteButton, &applyButton, &closeButton, &statusLabel })
        addAndMakeVisible (child);

    // Hidden until open has the text ready.
    setVisible (false);
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
}

void ProjectJsonOverlay::open (std::function<juce::String()> makeText)
{
    showWorking (true);
    // The text is built on the worker. This job never checks shouldStop, so a dropped open still
    // runs to its end, but its outcome is not delivered.
    worker.start ([this, makeText = std::move (makeText)] (const std::function<bool()>&) -> Tessary::OffThreadTask::Finish
    {
        // Held through a shared pointer so the copyable std::function can carry the prepared text
        // and move it out once.
        auto prepared = std::make_shared<Tessary::EditorWidgets::JsonTextField::PreparedText> (
            Tessary::EditorWidgets::JsonTextField::prepareText (makeText()));

        return [this, prepared]
        {
            showWorking (false);
            jsonEditor.setPreparedText (std::move (*prepared));
            statusLabel.setText ({}, juce::dontSendNotification);
            jsonEditor.setColour (juce::TextEditor::outlineColourId, TessaryTheme::Mocha::surface2);
            // The card appears only once the text is in place, so nothing shows while a slow build
            // runs.
            Tessary::ProjectCard::show (*this, &jsonEditor);
        };
    });
}

void ProjectJsonOverlay::paste()
{
    if (isWorking())
        return;

    // Megabytes arrive in pieces and take longer than a frame to convert: read and converted on
    // the worker, taken over here. Too large for any project is refused before the field takes
    // it; everything else is checked only on Apply, as the text may still be edited first.
    showWorking (true);
    worker.start ([this] (const std::function<bool()>& shouldStop) -> Tessary::OffThreadTask::Finish
    {
        const auto read = halvern::TextClipboard::readAndWait (maxTextBytes, shouldStop);

        // A failed read, or one with only whitespace, keeps the field's current text and shows
        // why.
        if (! read.ok() || ! read.text.containsNonWhitespaceChars())
        {
            return [this, refusal = pasteRefusal (read)]
            {
                showWorking (false);
                showRefusal (refusal);
            };
        }

        auto prepared = std::make_shared<Tessary::EditorWidgets::JsonTextField::PreparedText> (
            Tessary::EditorWidgets::JsonTextField::prepareText (read.text));

        return [this, prepared]
        {
            showWorking (false);
            // The status and outline are reset to match a freshly opened card.
            jsonEditor.replaceWholeText (std::move (*prepared));
            statusLabel.setText ({}, juce::dontSendNotification);
            jsonEditor.setColour (juce::TextEditor::outlineColourId, TessaryTheme::Mocha::surface2);

            if (isShowing())
                jsonEditor.grabKeyboardFocus();
        };
    });
}

void ProjectJsonOverlay::apply()
{
    if (isWorking())
        return;

    if (onPrepareJson != nullptr)
    {
        // One apply at a time, finished or dropped before the next can start.
        showWorking (true);
        // The text is copied at the click, so edits made while the job runs are not part of this
        // apply.
        worker.start ([this, prepare = onPrepareJson, text = jsonEditor.getText()] (const std::function<bool()>& shouldStop)
                          -> Tessary::OffThreadTask::Finish
        {
            // prepare gets shouldStop so it can give up when the card closes or another job
            // starts. The step it returns runs later on the message thread.
            auto step = prepare (text, shouldStop);

            if (step == nullptr)
                return {};

            return [this, step] { finishApply (step()); };
        });
        return;
    }

    // Without onPrepareJson, the whole apply runs here on the message thread.
    if (! onApplyJson)
    {
        showRefusal ("JSON application is unavailable.");
        return;
    }

    finishApply (onApplyJson (jsonEditor.getText()));
}

void ProjectJsonOverlay::finishApply (const juce::Result& result)
{
    showWorking (false);

    // A failure keeps the card open with the error, and success closes it.
    if (result.failed())
        showRefusal (result.getErrorMessage());
    else
        setVisible (false);
}

void ProjectJsonOverlay::showWorking (bool working)
{
    pasteButton.setEnabled (! working);
    applyButton.setEnabled (! working);
}

void ProjectJsonOverlay::visibilityChanged()
{
    // Closing drops the edited text, and with it a paste or an apply not finished yet.
    if (! isVisible() && isWorking())
    {
        // Cancelling keeps a late outcome from reopening or changing a hidden card.
        worker.cancel();
        showWorking (false);
    }
}

void ProjectJsonOverlay::showRefusal (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
    // The red outline stays until open or a successful paste sets it back.
    jsonEditor.setColour (juce::TextEditor::outlineColourId, TessaryTheme::Mocha::red);
    repaint();
}

bool ProjectJsonOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();

    // Only a bare Escape closes the card; Escape with a modifier is left to others.
    if (key.getKeyCode() == juce::KeyPress::escapeKey
        && ! (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown()))
    {
        setVisible (false);
        return true;
    }

    return false;
}

void ProjectJsonOverlay::resized()
{
    // With a 1000 by 700 overlay, the card is 920 by 620 at 40,40 and the content sits 24 further
    // in. w is 872, the header 58, the body 530, and the buttons 30 high at y 54.
    const auto cardHeight = juce::jmax (0, getHeight() - 80);
    const auto w = juce::jmax (0, getWidth() - 128);
    const auto headerHeight = juce::jmin (cardHeight, 58);
    const auto body = juce::jmax (0, cardHeight - headerHeight - 32);

    // Close keeps its width first, then Apply, then Paste.
    const auto buttonHeight = juce::jmax (0, headerHeight - 28);
    auto right = 64 + w;
    auto left = w;

    // left is the width still free, so on a narrow card the gaps and buttons shrink to zero rather
    // than pass the left inset. In the example, Close lands at x 864, Apply at 782 and Paste at
    // 702.
    const auto place = [&right, &left, buttonHeight] (juce::Button& button, int gap, int width)
    {
        const auto g = juce::jmin (gap, left);
        left -= g;
        right -= g;
        const auto taken = juce::jmin (width, left);
        left -= taken;
        right -= taken;
        button.setBounds (right, 54, taken, buttonHeight);
    };

    place (closeButton, 0, 72);
    place (applyButton, 8, 74);
    place (pasteButton, 8, 72);

    const auto bodyTop = headerHeight + 56;
    const auto statusHeight = juce::jmin (body, 30);
    // The status line takes the body's last 30 pixels, at y 614 in the example. The field fills
    // the rest less an 8-pixel gap, giving 492 pixels of height.
    statusLabel.setBounds (64, bodyTop + body - statusHeight, w, statusHeight);

    const auto rest = body - statusHeight;
    jsonEditor.setBounds (64, bodyTop, w, juce::jmax (0, rest - juce::jmin (8, rest)));
}

void ProjectJsonOverlay::paint (juce::Graphics& g)
{
    // The card is inset 40 on every side, 24 outside the content that resized places at 64.
    const auto card = juce::Rectangle<int> (40, 40, juce::jmax (0, getWidth() - 80), juce::jmax (0, getHeight() - 80));
    Tessary::ProjectCard::paint (g, getLocalBounds(), card, 0xe0, "Edit Project JSON");
}
