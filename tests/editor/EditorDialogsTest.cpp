/*
 * Drives the plugin editor's welcome card and help overlay through a real processor living in a
 * scratch home folder. Each test builds its own processor, opens one or more editors with
 * openEditor, and finds the dialogs among the editor's children. acknowledgeWelcome stands in for
 * a user dismissing the welcome card, and renameProject makes an undoable project change. With
 * these, the tests cover when the dialogs show, what they hold back from the editor's key
 * handling, when the telemetry client's background thread starts, and how the dialogs look in
 * screenshots.
 */
#include "editor/TessaryAudioProcessorEditor.h"
#include "plugin/TessaryAudioProcessor.h"
#include "services/ServiceHosts.h"
#include "services/SettingsStore.h"

#include "kit/KitTestSupport.h"
#include "support/PixelChecks.h"
#include "services/ScopedTemporaryHome.h"

#include <gtest/gtest.h>

using halvern::testing::click;
using halvern::testing::dispatchFor;
using halvern::testing::findButton;
using halvern::testing::findChild;
using halvern::testing::ScopedTemporaryHome;

namespace
{
// Ctrl+Z and Ctrl+Shift+Z, the undo and redo keys the editor is sent directly through keyPressed.
const juce::KeyPress undoKey ('z', juce::ModifierKeys::ctrlModifier, 0);
const juce::KeyPress redoKey ('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0);

/** A processor and its editors in a fresh home; the web services point at a closed local port. */
class EditorDialogsTest : public ::testing::Test
{
protected:
    // The origins are overridden before the processor exists, so every service call made during
    // the processor's lifetime goes to the overridden address.
    EditorDialogsTest()
    {
        halvern::ServiceHosts::overrideOrigin ("http://127.0.0.1:9", "http://127.0.0.1:9");
        processor = std::make_unique<TessaryAudioProcessor>();
    }

    // The processor is destroyed before the override is cleared, so nothing it does while shutting
    // down sees the default origins. `home` is declared first, so it outlives the processor.
    ~EditorDialogsTest() override
    {
        processor.reset();
        halvern::ServiceHosts::overrideOrigin ({}, {});
    }

    // The caller owns the returned editor; a null result means createEditor returned another type,
    // which tests check with ASSERT_NE before using it.
    std::unique_ptr<TessaryAudioProcessorEditor> openEditor()
    {
        return std::unique_ptr<TessaryAudioProcessorEditor> (
            dynamic_cast<TessaryAudioProcessorEditor*> (processor->createEditor()));
    }

    // Dereferences the search result, so the editor must contain a welcome dialog.
    static halvern::WelcomeDialog& welcomeOf (juce::Component& editor)
    {
        return *findChild<halvern::WelcomeDialog> (editor);
    }

    static TessaryAudioProcessorEditor::HelpOverlay& helpOf (juce::Component& editor)
    {
        return *findChild<TessaryAudioProcessorEditor::HelpOverlay> (editor);
    }

    // The consent toggle is set without notification, so the choice takes effect only through the
    // Continue click, as a user's would.
    static void acknowledgeWelcome (juce::Component& editor, bool consent)
    {
        auto& welcome = welcomeOf (editor);
        findChild<juce::ToggleButton> (welcome)->setToggleState (consent, juce::dontSendNotification);
        click (*findButton (welcome, "Continue"));
    }

    juce::String projectName() const    { return processor->getProjectCopy().identityName; }

    // Passes true to replaceProject, which the undo tests rely on to leave a step that undo can
    // reverse.
    void renameProject (const juce::String& name)
    {
        auto project = processor->getProjectCopy();
        project.identityName = name;
        ASSERT_TRUE (processor->replaceProject (project, true).wasOk());
    }

    ScopedTemporaryHome home;
    std::unique_ptr<TessaryAudioProcessor> processor;
};
} // namespace

//==============================================================================
TEST_F (EditorDialogsTest, WelcomeShowsOnFirstOpenAndNotOnceAcknowledged)
{
    {
        auto editor = openEditor();
        ASSERT_NE (editor, nullptr);

        auto& welcome = welcomeOf (*editor);
        EXPECT_TRUE (welcome.isVisible());
        // The welcome card fills its parent completely, not just a centred region.
        EXPECT_EQ (welcome.getBounds(), welcome.getParentComponent()->getLocalBounds());
        EXPECT_FALSE (helpOf (*editor).isVisible());

        acknowledgeWelcome (*editor, true);
        EXPECT_FALSE (welcome.isVisible());

        // The help dialog's toggle follows the choice.
        EXPECT_TRUE (helpOf (*editor).content.telemetryToggle.getToggleState());
        // Consent given on the welcome card reaches both the help dialog's toggle and the client
        // itself.
        EXPECT_TRUE (processor->telemetryClient.isTelemetryEnabled());
    }

    // The first editor is destroyed at the closing brace above; the acknowledgement must persist
    // beyond it for a second editor on the same processor to skip the card.
    auto reopened = openEditor();
    EXPECT_FALSE (welcomeOf (*reopened).isVisible());
}

TEST_F (EditorDialogsTest, WelcomeCoversTheContentAtEverySize)
{
    auto editor = openEditor();
    auto& welcome = welcomeOf (*editor);

    // After a resize the card must still match the parent's new bounds, so it follows layout and
    // does not keep its first size.
    editor->setSize (1500, 900);
    EXPECT_EQ (welcome.getBounds(), welcome.getParentComponent()->getLocalBounds());

    // Only the always-on-top menu host may lie above it.
    const auto& siblings = welcome.getParentComponent()->getChildren();
    // Every child after the card in z-order must be always-on-top; with none, the loop does
    // nothing.
    for (auto i = siblings.indexOf (&welcome) + 1; i < siblings.size(); ++i)
        EXPECT_TRUE (siblings[i]->isAlwaysOnTop());
}

TEST_F (EditorDialogsTest, KeyCommandsWaitWhileADialogIsVisible)
{
    // This rename gives the undo manager one step, so an undo that gets through shows as a changed
    // name.
    renameProject ("Renamed Heron");
    auto editor = openEditor();
    ASSERT_TRUE (welcomeOf (*editor).isVisible());

    // Consumed, but nothing is undone while the welcome card is shown.
    EXPECT_TRUE (editor->keyPressed (undoKey));
    EXPECT_EQ (projectName(), "Renamed Heron");

    acknowledgeWelcome (*editor, false);
    EXPECT_TRUE (editor->keyPressed (undoKey));
    EXPECT_NE (projectName(), "Renamed Heron");

    // With the help overlay open, redo is consumed but the name stays undone.
    editor->openHelpOverlay();
    EXPECT_TRUE (editor->keyPressed (redoKey));
    EXPECT_NE (projectName(), "Renamed Heron");

    // Keys the help dialog does not use reach the editor, which does nothing with them either.
    auto& help = helpOf (*editor);
    // Called on the overlay itself, redo returns false, meaning the overlay passes it on instead
    // of claiming it.
    EXPECT_FALSE (help.keyPressed (redoKey));

    // Escape closes the overlay; after that, redo on the editor brings back "Renamed Heron".
    EXPECT_TRUE (help.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (editor->keyPressed (redoKey));
    EXPECT_EQ (projectName(), "Renamed Heron");

    // Ctrl+Alt+Z is neither undo nor redo, and the editor reports it as unhandled.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier, 0)));
}

TEST_F (EditorDialogsTest, HelpOverlayOpensFilledAndCloses)
{
    auto editor = openEditor();
    acknowledgeWelcome (*editor, false);
    auto& help = helpOf (*editor);
    auto& content = help.content;
    EXPECT_FALSE (help.isVisible());

    // Enabled after the welcome card declined consent, so a ticked toggle later proves the overlay
    // reads the client's state on opening rather than keeping its own.
    processor->telemetryClient.setTelemetryEnabled (true);

    auto* helpButton = findButton (*editor, "Tessary Help");
    ASSERT_NE (helpButton, nullptr);
    EXPECT_EQ (helpButton->getButtonText(), "?");
    click (*helpButton);

    EXPECT_TRUE (help.isVisible());
    EXPECT_EQ (help.getBounds(), help.getParentComponent()->getLocalBounds());
    EXPECT_TRUE (content.telemetryToggle.getToggleState());   // read afresh on opening
    EXPECT_FALSE (content.downloadUpdateLink.isVisible());     // no update announced
    ASSERT_NE (processor->mcpBridge, nullptr);
    EXPECT_EQ (content.displayedInstanceId, processor->mcpBridge->getInstanceId());
    EXPECT_EQ (content.instanceIdLabel.getText(), content.displayedInstanceId);
    // The copy button is enabled exactly when there is an instance id to copy.
    EXPECT_EQ (content.copyIdButton.isEnabled(), content.displayedInstanceId.isNotEmpty());
    EXPECT_EQ (content.getWidth(), 848);

    // Both ways of closing are exercised: Escape, then the Close button after reopening with the
    // same help button.
    EXPECT_TRUE (help.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (help.isVisible());

    click (*helpButton);
    EXPECT_TRUE (help.isVisible());
    click (*findButton (help, "Close"));
    EXPECT_FALSE (help.isVisible());
}

TEST_F (EditorDialogsTest, HelpToggleStoresConsentAndAsksForAHeartbeatOnlyWhenGiven)
{
    auto editor = openEditor();
    acknowledgeWelcome (*editor, false);
    // The thread started when the editor opened is allowed to run and then stopped, so that any
    // thread seen later was started by the toggle.
    dispatchFor (400);   // let the on-open request come and go
    processor->telemetryClient.stopThread (TessaryTest::waitDeadlineMs);

    editor->openHelpOverlay();
    auto& toggle = helpOf (*editor).content.telemetryToggle;
    ASSERT_FALSE (toggle.getToggleState());

    click (toggle);
    EXPECT_TRUE (processor->telemetryClient.isTelemetryEnabled());
    // Giving consent starts the thread, and it stays running.
    EXPECT_TRUE (processor->telemetryClient.isThreadRunning());   // the daily attempt waits its delay

    // The thread is stopped again so that only the second click's effect is observed: withdrawing
    // consent starts no thread.
    processor->telemetryClient.stopThread (TessaryTest::waitDeadlineMs);
    click (toggle);
    EXPECT_FALSE (processor->telemetryClient.isTelemetryEnabled());
    EXPECT_FALSE (processor->telemetryClient.isThreadRunning());
}

TEST_F (EditorDialogsTest, OnOpenHeartbeatIsAskedForShortlyAfterOpening)
{
    const auto opened = juce::Time::getMillisecondCounter();
    auto editor = openEditor();
    auto& client = processor->telemetryClient;
    // Checked straight after createEditor returns, before any message has been dispatched.
    EXPECT_FALSE (client.isThreadRunning());   // not while the editor is being built

    // The framework's timer can fire a little early right after it was set, so the early bound
    // keeps a wide margin below 250 ms.
    dispatchFor (50);
    const auto sinceOpening = juce::Time::getMillisecondCounter() - opened;
    // The pre-heartbeat state is checked only if under 120 ms have passed; otherwise the test
    // still waits for the thread and is then reported as skipped rather than passed.
    const auto lookedEarly = sinceOpening < 120;

    if (lookedEarly)
    {
        EXPECT_FALSE (client.isThreadRunning());
    }

    // Polls the message loop every 5 ms until the thread runs or the deadline passes.
    EXPECT_TRUE (TessaryTest::runMessagesUntil ([&client] { return client.isThreadRunning(); }, TessaryTest::waitDeadlineMs, 5));

    if (! lookedEarly)
        GTEST_SKIP() << "too slow to look before the heartbeat was due: " << sinceOpening << " ms after opening";
}

TEST_F (EditorDialogsTest, ClosedEditorAsksForNoHeartbeat)
{
    // The editor is destroyed straight away, and 700 ms of messages later no heartbeat thread has
    // been started.
    openEditor().reset();

    dispatchFor (700);
    EXPECT_FALSE (processor->telemetryClient.isThreadRunning());
}

TEST_F (EditorDialogsTest, ScreenshotsOfTheProductsDialogs)
{
    auto editor = openEditor();
    editor->setSize (1360, 820);
    const auto welcome = halvern::testing::takeScreenshot (*editor, "editor-welcome-100");
    // The card rectangle is taken at 1360 × 820, the size both screenshots use.
    const auto card = welcomeOf (*editor).getDialogBounds (editor->getLocalBounds());

    acknowledgeWelcome (*editor, true);
    // The reference image has neither dialog, so differences and darkening are measured against
    // it.
    const auto plain = halvern::testing::screenshotImage (*editor);
    editor->openHelpOverlay();
    const auto help = halvern::testing::takeScreenshot (*editor, "editor-help-100");

    // Each dialog covers the middle of the window with a card of its own and dims the rest: away
    // from the card the window behind shows, darker.
    const juce::Rectangle<int> middle (580, 380, 200, 60);
    const juce::Rectangle<int> dictionary (20, 120, 200, 600);
    // These two asserts place the regions: the middle lies inside the card and the dictionary
    // strip lies entirely outside it.
    ASSERT_TRUE (card.contains (middle));
    ASSERT_FALSE (card.intersects (dictionary));

    for (const auto* shot : { &welcome, &help })
    {
        SCOPED_TRACE (shot == &welcome ? "welcome" : "help");
        EXPECT_EQ (shot->getBounds(), juce::Rectangle<int> (1360, 820));
        // More than three quarters of the 200 × 60 = 12000 middle pixels, that is over 9000, must
        // differ from the plain window.
        EXPECT_GT (TessaryTest::countDifferences (*shot, plain, middle), middle.getWidth() * middle.getHeight() * 3 / 4);
        // The dimmed strip must be below 60 % of its plain brightness yet above 1.0, so it is
        // dimmed but not blacked out.
        EXPECT_LT (TessaryTest::meanBrightness (*shot, dictionary), TessaryTest::meanBrightness (plain, dictionary) * 0.6);
        EXPECT_GT (TessaryTest::meanBrightness (*shot, dictionary), 1.0);
    }

    // The welcome card stands out against its dimmed surroundings.
    EXPECT_GT (TessaryTest::meanBrightness (welcome, card.reduced (10)), TessaryTest::meanBrightness (welcome, dictionary) + 8.0);
}
