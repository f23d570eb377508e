/*
 * Tests the help dialog from the outside. Each test builds the dialog from a config, lays it out
 * at fixed sizes, then checks child bounds, texts, key handling, callbacks, clipboard timing and
 * link opening. Every test builds its dialog through makeConfig and makeShownDialog and finds
 * children by name, type or button text with the shared kit helpers, so the expected pixel
 * rectangles follow from the sizes passed there. Timed behaviour is checked by pumping the message
 * loop with dispatchFor or runMessagesUntil. Tests whose timing a slow machine cannot guarantee
 * skip instead of failing. Link tests use a fixture opener that records each opened address,
 * optionally prefixed by a label.
 */
#include "kit/HelpDialog.h"
#include "services/TelemetryClient.h"
#include "support/TextClipboardWait.h"

#include "DesktopOpenerStandIn.h"
#include "KitTestSupport.h"

#include <gtest/gtest.h>

using halvern::HelpDialog;
using halvern::HelpDialogConfig;
using halvern::HelpSection;
using halvern::testing::DesktopOpenerStandIn;
using halvern::testing::click;
using halvern::testing::dispatchFor;
using halvern::testing::findButton;
using halvern::testing::findChild;

namespace
{
// Builds the base config with two sections, one with only body text and one with only key/value
// rows. It also sets a non-empty MCP description so the instance-ID block is shown; tests copy
// this config and alter it.
HelpDialogConfig makeConfig()
{
    HelpDialogConfig config;
    config.productName = "Tessary";
    config.version = "1.3.6";
    config.guideUrl = "https://halvern.com/tessary/guide/";
    config.sections = {
        { "Quick start", "Route the MIDI output to an instrument, then start the transport.", {} },
        { "Shortcuts", {}, { { "Cmd/Ctrl + Z", "Undo" }, { "Cmd/Ctrl + Shift + Z", "Redo" } } },
    };
    config.mcpDescription = "Connect an AI client. Use this instance ID to select the right plugin.";
    return config;
}

/** A dialog laid out at the given size, as an owner shows it. */
std::unique_ptr<HelpDialog> makeShownDialog (HelpDialogConfig config, int width, int height)
{
    auto dialog = std::make_unique<HelpDialog> (std::move (config));
    dialog->setBounds (0, 0, width, height);
    dialog->setVisible (true);
    // resized() is called directly because setting unchanged bounds, such as 0 x 0 on a fresh
    // dialog, does not trigger it, and every test reads child bounds straight after.
    dialog->resized();
    return dialog;
}

// Returns a -1 rectangle when no button has that name, so a missing child shows up as a failed
// comparison instead of a null dereference.
juce::Rectangle<int> boundsOf (HelpDialog& dialog, const juce::String& name)
{
    auto* button = findButton (dialog, name);
    return button != nullptr ? button->getBounds() : juce::Rectangle<int> { -1, -1, -1, -1 };
}

// Assumes the dialog has a viewport child; the result is dereferenced without a check.
juce::Viewport& viewportOf (HelpDialog& dialog)
{
    return *findChild<juce::Viewport> (dialog);
}

// Searches only the scrollable content for a hyperlink whose text matches exactly, so an empty
// string finds a link with no text; a match is assumed to exist.
juce::HyperlinkButton& linkOf (HelpDialog& dialog, const juce::String& text)
{
    return *findChild<juce::HyperlinkButton> (dialog.content, [&text] (juce::HyperlinkButton& link) { return link.getButtonText() == text; });
}
} // namespace

//==============================================================================
TEST (HelpDialog, StartsHiddenWithoutSizeAndTitledForAccessibility)
{
    HelpDialog dialog (makeConfig());
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_TRUE (dialog.getBounds().isEmpty());
    EXPECT_EQ (dialog.getTitle(), "Help & Privacy");
    EXPECT_TRUE (dialog.getWantsKeyboardFocus());
}

TEST (HelpDialog, PanelChildrenFollowTheDialogSize)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> close, viewport;
        int firstIconX, contentWidth;
    };

    // Worked for 1360 x 820: Close sits 15 below the panel top and ends 25 before its right edge
    // (1027 + 68 = 1095 = 1120 - 25). The viewport is inset 10 at the sides, starts 65 down and
    // ends 48 above the panel bottom (135 + 567 = 702 = 750 - 48). The content is 12 narrower than
    // the viewport (860 - 12 = 848).
    const Case cases[] = {
        { 1360, 820, { 1027, 85, 68, 24 }, { 250, 135, 860, 567 }, 895, 848 },   // margin 40, panel (240, 70, 880, 680)
        { 1160, 700, { 927, 55, 68, 24 }, { 150, 105, 860, 507 }, 795, 848 },    // panel (140, 40, 880, 620)
        { 600, 400, { 474, 48, 68, 24 }, { 43, 98, 514, 221 }, 342, 502 },       // margin 33, panel fills (33, 33, 534, 334)
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        auto dialog = makeShownDialog (makeConfig(), c.width, c.height);

        EXPECT_EQ (boundsOf (*dialog, "Close"), c.close);
        EXPECT_EQ (viewportOf (*dialog).getBounds(), c.viewport);
        EXPECT_EQ (dialog->content.getWidth(), c.contentWidth);

        // Icons are 24 wide on a 30 step, so 895, 925, 955, 985; the last ends at 1009, and 1009 +
        // 18 = 1027, the Close x. At 600 x 400 the same gives 342 + 90 + 24 + 18 = 474.
        int x = c.firstIconX;

        for (auto name : { "Website", "Discord", "Email", "Documentation" })
        {
            EXPECT_EQ (boundsOf (*dialog, name), juce::Rectangle<int> (x, c.close.getY(), 24, 24)) << name;
            x += 30;
        }

        // The last icon ends 18 pixels before Close.
        EXPECT_EQ (x - 6 + 18, c.close.getX());
    }
}

TEST (HelpDialog, TinyDialogKeepsEverySizeNonNegative)
{
    // 0 x 0 is smaller than any margin or fixed child size, so the layout must clamp every derived
    // width and height at zero and keep the content at least 1 wide.
    for (auto [width, height] : { std::pair { 0, 0 }, std::pair { 40, 30 }, std::pair { 130, 60 } })
    {
        auto dialog = makeShownDialog (makeConfig(), width, height);

        for (auto* child : dialog->getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }

        // The snapshot below asks for at least 1 x 1 pixels, so even the 0 x 0 case runs the paint
        // code over the clamped layout.
        EXPECT_GE (dialog->content.getWidth(), 1);
        (void) dialog->createComponentSnapshot (dialog->getLocalBounds().withSize (juce::jmax (1, width), juce::jmax (1, height)));
    }
}

TEST (HelpDialog, WithoutGuideTheRemainingIconsMoveRight)
{
    auto config = makeConfig();
    // With an empty guide address the Documentation icon is hidden. The other three keep their 30
    // step but shift right by one step so Email still ends 18 before Close: 925, 955, then 985 +
    // 24 = 1009 = 1027 - 18.
    config.guideUrl = {};
    auto dialog = makeShownDialog (config, 1360, 820);

    EXPECT_FALSE (findButton (*dialog, "Documentation")->isVisible());
    EXPECT_EQ (boundsOf (*dialog, "Website").getX(), 925);
    EXPECT_EQ (boundsOf (*dialog, "Discord").getX(), 955);
    EXPECT_EQ (boundsOf (*dialog, "Email").getRight(), 1027 - 18);
}

TEST (HelpDialog, IconsCarryTheirTooltipsAndImages)
{
    auto dialog = makeShownDialog (makeConfig(), 1360, 820);

    const std::pair<const char*, const char*> expected[] = {
        { "Website", "Open Halvern website" },
        { "Discord", "Join Halvern on Discord" },
        { "Email", "Contact HALVERN support" },
        { "Documentation", "Open Tessary user guide" },
    };

    for (auto [name, tooltip] : expected)
    {
        // Icons are matched by component name; both the normal and the over image must exist, so
        // each icon has a drawing for its rest and hover states.
        auto* icon = findChild<juce::DrawableButton> (*dialog, [name = juce::String (name)] (juce::DrawableButton& b) { return b.getName() == name; });
        ASSERT_NE (icon, nullptr) << name;
        EXPECT_EQ (icon->getTooltip(), tooltip);
        EXPECT_NE (icon->getNormalImage(), nullptr) << name << ": the drawing did not parse";
        EXPECT_NE (icon->getOverImage(), nullptr) << name;
        EXPECT_EQ (icon->getStyle(), juce::DrawableButton::ImageFitted);
    }
}

TEST (HelpDialog, EscapeWithoutModifiersHidesAndNotifies)
{
    struct Case
    {
        juce::ModifierKeys modifiers;
        bool closes;
    };

    // Only a bare Escape closes. With Shift, Ctrl or Alt held the dialog stays visible and onClose
    // is not called, and the consumed result is checked only for the closing case.
    const Case cases[] = {
        { {}, true },
        { juce::ModifierKeys::shiftModifier, false },
        { juce::ModifierKeys::ctrlModifier, false },
        { juce::ModifierKeys::altModifier, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.modifiers.getRawFlags());
        auto dialog = makeShownDialog (makeConfig(), 1360, 820);
        int closed = 0;
        // Counts calls rather than setting a flag, so a second notification for one key press
        // would fail the test.
        dialog->onClose = [&closed] { ++closed; };

        const auto consumed = dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, c.modifiers, 0));

        EXPECT_EQ (dialog->isVisible(), ! c.closes);
        EXPECT_EQ (closed, c.closes ? 1 : 0);

        if (c.closes)
        {
            EXPECT_TRUE (consumed);
        }
    }

    // Without a callback Escape still hides.
    auto dialog = makeShownDialog (makeConfig(), 1360, 820);
    EXPECT_TRUE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (dialog->isVisible());
}

TEST (HelpDialog, OtherKeysScrollTheBody)
{
    // At 600 x 400 the viewport is only 221 high, so the base config's content overflows and Page
    // Down has room to scroll; the assertion guards that precondition.
    auto dialog = makeShownDialog (makeConfig(), 600, 400);
    auto& viewport = viewportOf (*dialog);
    ASSERT_GT (dialog->content.getHeight(), viewport.getHeight());

    EXPECT_TRUE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::pageDownKey)));
    dispatchFor (50);   // the scroll bar tells the viewport asynchronously
    EXPECT_GT (viewport.getViewPositionY(), 0);
    EXPECT_TRUE (dialog->isVisible());
}

TEST (HelpDialog, CloseButtonHidesAndNotifies)
{
    auto dialog = makeShownDialog (makeConfig(), 1360, 820);
    int closed = 0;
    dialog->onClose = [&closed] { ++closed; };

    // The button is found by its component name; hiding and the single onClose call match the bare
    // Escape path.
    click (*findButton (*dialog, "Close"));

    EXPECT_FALSE (dialog->isVisible());
    EXPECT_EQ (closed, 1);
}

TEST (HelpDialog, ClicksOnTheScrimStayInTheDialog)
{
    // The owner has an ordinary button under the dialog's top-left corner, outside the 880 x 680
    // panel that starts at (240, 70).
    juce::Component owner;
    juce::TextButton beneath ("Beneath");
    owner.setBounds (0, 0, 1360, 820);
    owner.addAndMakeVisible (beneath);
    beneath.setBounds (0, 0, 200, 40);

    owner.setVisible (true);

    HelpDialog dialog (makeConfig());
    owner.addChildComponent (dialog);
    dialog.setBounds (owner.getLocalBounds());
    dialog.setVisible (true);
    dialog.resized();

    // Hit testing at (10, 10) returns the dialog, not the button beneath, so the scrim around the
    // panel takes clicks instead of passing them through.
    EXPECT_EQ (owner.getComponentAt (10, 10), &dialog);
}

//==============================================================================
TEST (HelpDialogContent, UpdateCardSwitchesToStackedBelow520)
{
    auto dialog = makeShownDialog (makeConfig(), 1360, 820);
    auto& content = dialog->content;
    // With no update version the download link is hidden.
    EXPECT_FALSE (content.downloadUpdateLink.isVisible());

    content.updateVersion = "1.4.0";

    struct Case
    {
        int width;
        juce::Rectangle<int> link;
    };

    // The link is 138 wide and ends 32 before the content's right edge: 848 - 32 - 138 = 678, and
    // 520 - 32 - 138 = 350. At 519 the card stacks, moving the link to the left inset x 32 and 38
    // pixels lower, to y 78.
    const Case cases[] = {
        { 848, { 678, 40, 138, 24 } },   // the editor's case: cw 808
        { 520, { 350, 40, 138, 24 } },
        { 519, { 32, 78, 138, 24 } },
    };

    // After the loop this holds the toggle y from the 519 case, the stacked layout, for the
    // comparison below.
    int previousToggleY = 0;

    for (const auto& c : cases)
    {
        // layout is called directly with a content width, without resizing the dialog.
        content.layout (c.width);
        EXPECT_TRUE (content.downloadUpdateLink.isVisible());
        EXPECT_EQ (content.downloadUpdateLink.getBounds(), c.link) << c.width;
        previousToggleY = content.telemetryToggle.getY();
    }

    // The stacked card is 26 pixels higher, and everything below moves with it.
    content.layout (520);
    EXPECT_EQ (previousToggleY - content.telemetryToggle.getY(), 26);

    // Clearing the version hides the link again on the next layout.
    content.updateVersion = {};
    content.layout (848);
    EXPECT_FALSE (content.downloadUpdateLink.isVisible());
}

TEST (HelpDialogContent, InstanceIdCardSwitchesToStackedBelow460)
{
    auto dialog = makeShownDialog (makeConfig(), 1360, 820);
    auto& content = dialog->content;

    // At 848 the label runs from 32 to 728 and the 76-wide button sits 12 to its right, ending at
    // 816 = 848 - 32. The button top is 11 above the label top (17 - 28).
    content.layout (848);
    EXPECT_EQ (content.instanceIdLabel.getX(), 32);
    EXPECT_EQ (content.instanceIdLabel.getWidth(), 696);
    EXPECT_EQ (content.copyIdButton.getX(), 740);
    EXPECT_EQ (content.copyIdButton.getY() - content.instanceIdLabel.getY(), 17 - 28);

    // At 460 the card is still side by side: 460 - 32 - 76 - 12 - 32 = 308 for the label, and the
    // button x is 460 - 32 - 76 = 352.
    content.layout (460);
    EXPECT_EQ (content.instanceIdLabel.getWidth(), 420 - 112);
    EXPECT_EQ (content.copyIdButton.getBounds(), juce::Rectangle<int> (352, content.instanceIdLabel.getY() - 28 + 17, 76, 24));
    const auto wideLinkGap = findChild<juce::HyperlinkButton> (content, [] (auto& l) { return l.getButtonText() == "Set up Halvern MCP"; })->getY()
                           - content.instanceIdLabel.getY();

    // At 459 the card stacks: the label takes the full inner width, 459 - 64 = 395, and the button
    // stays right-aligned at 351 but moves 28 below the label top (-28 + 56).
    content.layout (459);
    EXPECT_EQ (content.instanceIdLabel.getWidth(), 419 - 24);
    EXPECT_EQ (content.copyIdButton.getBounds(), juce::Rectangle<int> (351, content.instanceIdLabel.getY() - 28 + 56, 76, 24));
    const auto narrowLinkGap = findChild<juce::HyperlinkButton> (content, [] (auto& l) { return l.getButtonText() == "Set up Halvern MCP"; })->getY()
                             - content.instanceIdLabel.getY();

    // 88 instead of 58 pixels of card before the set-up link.
    EXPECT_EQ (narrowLinkGap - wideLinkGap, 30);
}

TEST (HelpDialogContent, SectionsAdvanceByTheirParts)
{
    // Builds a fresh dialog for each section list and reads the telemetry toggle y, so any
    // difference from the no-section baseline is the height those sections add above it.
    const auto toggleYFor = [] (std::vector<HelpSection> sections)
    {
        auto config = makeConfig();
        config.sections = std::move (sections);
        auto dialog = makeShownDialog (config, 1360, 820);
        return dialog->content.telemetryToggle.getY();
    };

    const auto none = toggleYFor ({});

    // An empty section still advances by 12; a one-line row by 22 + 2.
    EXPECT_EQ (toggleYFor ({ HelpSection {} }) - none, 12);
    EXPECT_EQ (toggleYFor ({ HelpSection { {}, {}, { { "Delete", "Delete selected note" } } } }) - none, 12 + 24);
    EXPECT_EQ (toggleYFor ({ HelpSection { {}, {}, { { "A", "a" }, { "B", "b" } } } }) - none, 12 + 48);

    // A value too long for one line takes more than the minimum row.
    const auto longValue = juce::String::repeatedString ("word ", 300);
    // Only greater-than is checked, since the wrapped height depends on font metrics.
    EXPECT_GT (toggleYFor ({ HelpSection { {}, {}, { { "Key", longValue } } } }) - none, 12 + 24);
}

TEST (HelpDialogContent, EmptyMcpDescriptionLeavesNoTraceOfTheBlock)
{
    auto withMcp = makeConfig();
    // Sections are cleared so the MCP block comes first and the toggle position depends only on
    // that block.
    withMcp.sections = {};
    // Copied after the sections are cleared, so the two configs differ only in the MCP
    // description.
    auto withoutMcp = withMcp;
    withoutMcp.mcpDescription = {};

    auto shown = makeShownDialog (withMcp, 1360, 820);
    auto hidden = makeShownDialog (withoutMcp, 1360, 820);

    // The set-up link, copy button and instance-ID label all still exist in the hidden case but
    // are not visible.
    auto& setupLink = linkOf (*hidden, "Set up Halvern MCP");
    EXPECT_FALSE (setupLink.isVisible());
    EXPECT_FALSE (hidden->content.copyIdButton.isVisible());
    EXPECT_FALSE (hidden->content.instanceIdLabel.isVisible());
    EXPECT_TRUE (shown->content.copyIdButton.isVisible());

    // The privacy block then starts at y = 20, as it starts 48 below the set-up link otherwise.
    const auto shownLinkY = linkOf (*shown, "Set up Halvern MCP").getY();
    // Subtracting the link y and the 48 gap from the shown toggle y leaves the toggle's offset
    // within the privacy block; the hidden case must place the toggle that far below 20.
    EXPECT_EQ (hidden->content.telemetryToggle.getY(), shown->content.telemetryToggle.getY() - shownLinkY - 48 + 20);
}

TEST (HelpDialogContent, ExtraLinkAppearsOnlyWithAnAddress)
{
    auto config = makeConfig();
    // makeShownDialog takes the config by value, so this dialog keeps no extra link even though
    // config changes afterwards.
    auto plain = makeShownDialog (config, 1360, 820);

    config.extraLinkText = "Changelog";
    config.extraLinkUrl = "https://halvern.com/tessary/changes/";
    auto extra = makeShownDialog (config, 1360, 820);

    // With no extra text or address, a link with empty text still exists but stays hidden.
    EXPECT_FALSE (linkOf (*plain, "").isVisible());

    auto& extraLink = linkOf (*extra, "Changelog");
    EXPECT_TRUE (extraLink.isVisible());
    // The extra link is as wide as 848 - 40. It adds one 32-pixel row that pushes Third-party
    // notices and the content height down by the same 32.
    EXPECT_EQ (extraLink.getWidth(), 808);
    EXPECT_EQ (linkOf (*extra, "Third-party notices").getY(), extraLink.getY() + 32);
    EXPECT_EQ (linkOf (*extra, "Third-party notices").getY() - linkOf (*plain, "Third-party notices").getY(), 32);
    EXPECT_EQ (extra->content.getHeight() - plain->content.getHeight(), 32);
}

TEST (HelpDialogContent, ChildrenCarryTheirTextsAndTooltips)
{
    auto dialog = makeShownDialog (makeConfig(), 1360, 820);
    auto& content = dialog->content;

    EXPECT_EQ (content.telemetryToggle.getButtonText(), "Help improve Tessary");
    // The tooltip is compared with the telemetry client's disclosure text, so a change to that
    // text shows up in the tooltip with no edit here.
    EXPECT_EQ (content.telemetryToggle.getTooltip(), halvern::TelemetryClient::getSummaryDisclosureText());
    EXPECT_EQ (content.copyIdButton.getButtonText(), "Copy ID");
    EXPECT_EQ (content.copyIdButton.getTooltip(), "Copy this Tessary MCP instance ID");
    EXPECT_EQ (content.downloadUpdateLink.getButtonText(), "Download update");
    EXPECT_EQ (content.instanceIdLabel.getTitle(), "Current instance ID");

    // Each of these links shows its target address as its tooltip.
    for (auto [text, address] : { std::pair { "Set up Halvern MCP", "https://halvern.com/mcp/" },
                                  std::pair { "Terms & Privacy", "https://halvern.com/terms/" },
                                  std::pair { "Third-party notices", "https://halvern.com/terms/#third-party-notices" } })
    {
        EXPECT_EQ (linkOf (*dialog, text).getTooltip(), address);
    }
}

TEST (HelpDialogContent, ConsentToggleReportsItsNewState)
{
    auto dialog = makeShownDialog (makeConfig(), 1360, 820);
    auto& toggle = dialog->content.telemetryToggle;

    // Without a callback only the toggle changes.
    click (toggle);
    // The first click turns the toggle on from its default off, with no callback installed.
    EXPECT_TRUE (toggle.getToggleState());

    std::vector<bool> reported;
    dialog->onTelemetryChanged = [&reported] (bool enabled) { reported.push_back (enabled); };

    click (toggle);
    click (toggle);
    // The next two clicks each report the new state: off, then on.
    EXPECT_EQ (reported, (std::vector<bool> { false, true }));

    // The owner sets the state without notification.
    toggle.setToggleState (false, juce::dontSendNotification);
    // A programmatic change with dontSendNotification leaves the report list at two entries.
    EXPECT_EQ (reported.size(), 2u);
}

//==============================================================================
TEST (HelpDialogContent, CopyIdPutsTheIdOnTheClipboardAndRestoresAfter1200Ms)
{
    auto dialog = makeShownDialog (makeConfig(), 1360, 820);
    auto& content = dialog->content;
    // The button is enabled explicitly so the empty-ID click below reaches its handler; unchanged
    // text and clipboard then show that the handler itself ignores an empty ID.
    content.copyIdButton.setEnabled (true);

    // Without an id nothing happens.
    ASSERT_TRUE (TessaryTest::copyTextAndWait ("untouched").ok());
    // The clipboard was seeded with a known text just before, so an unwanted copy would be
    // visible.
    click (content.copyIdButton);
    EXPECT_EQ (content.copyIdButton.getButtonText(), "Copy ID");
    EXPECT_EQ (TessaryTest::readTextAndWait().text, "untouched");

    content.displayedInstanceId = "3f2a9c1e-6b7d-4e21-9a0c-5d8e7f6a1b2c";
    const auto start = juce::Time::getMillisecondCounter();
    click (content.copyIdButton);

    EXPECT_EQ (content.copyIdButton.getButtonText(), "Copied");
    // The clipboard is polled through the message loop rather than read once.
    EXPECT_TRUE (TessaryTest::runMessagesUntil ([&content] { return TessaryTest::readTextAndWait().text == content.displayedInstanceId; }));

    // A second click does not postpone the first click's restore: 1500 ms after the first click
    // the text is back, although the second click's own restore is not yet due.
    dispatchFor (600);
    // Timing: the first click at 0 restores at 1200; this second click at about 600 would restore
    // at about 1800. Checking at 1500 separates the two.
    click (content.copyIdButton);
    EXPECT_EQ (content.copyIdButton.getButtonText(), "Copied");

    // Waits only the part of 1500 ms not already spent on clicks and clipboard polling.
    const auto untilCheck = 1500 - (int) (juce::Time::getMillisecondCounter() - start);

    if (untilCheck > 0)
        dispatchFor (untilCheck);

    const auto elapsed = juce::Time::getMillisecondCounter() - start;
    // At or after 1800 both restores may have run, and "Copy ID" would prove nothing, so the
    // strict check runs only before then.
    const auto checkedBeforeTheSecondRestore = elapsed < 1800;

    if (checkedBeforeTheSecondRestore)
    {
        EXPECT_EQ (content.copyIdButton.getButtonText(), "Copy ID") << elapsed << " ms after the first click";
    }

    // In every case the text must end as Copy ID, so the later restore also fires.
    EXPECT_TRUE (TessaryTest::runMessagesUntil ([&content] { return content.copyIdButton.getButtonText() == "Copy ID"; }));

    // The skip comes after the final check, so a slow run still verifies the eventual restore.
    if (! checkedBeforeTheSecondRestore)
        GTEST_SKIP() << "too slow to see the first restore alone: checked " << elapsed << " ms after the first click";
}

TEST (HelpDialogContent, CopyIdStaysUntilItsRestoreIsDue)
{
    auto dialog = makeShownDialog (makeConfig(), 1360, 820);
    auto& content = dialog->content;
    content.displayedInstanceId = "id";

    const auto start = juce::Time::getMillisecondCounter();
    click (content.copyIdButton);
    // 900 ms is below the 1200 ms restore delay; elapsed time is measured because the dispatch can
    // overrun.
    dispatchFor (900);

    const auto elapsed = juce::Time::getMillisecondCounter() - start;

    // At or past 1200 ms the restore may already be due, so Copied can no longer be expected.
    if (elapsed >= 1200)
        GTEST_SKIP() << "too slow to look before the restore: checked " << elapsed << " ms after the click";

    EXPECT_EQ (content.copyIdButton.getButtonText(), "Copied");
}

TEST (HelpDialogContent, RestoreAfterTheDialogIsGoneDoesNothing)
{
    // A dialog clicked just after the one that goes shows when the restores have run. A restore
    // that touched the freed dialog is left to AddressSanitizer (scripts/sanitize-unit-tests.sh).
    auto gone = makeShownDialog (makeConfig(), 1360, 820);
    auto kept = makeShownDialog (makeConfig(), 1360, 820);
    gone->content.displayedInstanceId = "gone";
    kept->content.displayedInstanceId = "kept";

    click (gone->content.copyIdButton);
    click (kept->content.copyIdButton);
    ASSERT_EQ (gone->content.copyIdButton.getButtonText(), "Copied");
    ASSERT_EQ (kept->content.copyIdButton.getButtonText(), "Copied");

    // The dialog is freed while its 1200 ms restore is still pending, which is the case under
    // test.
    gone.reset();
    EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return kept->content.copyIdButton.getButtonText() == "Copy ID"; }));
}

//==============================================================================
class HelpDialogLinks : public ::testing::Test
{
protected:
    // gtest constructs the fixture anew for each test, so each test gets its own opener and
    // folder.
    DesktopOpenerStandIn opener;
};

TEST_F (HelpDialogLinks, EveryLinkOpensItsAddressThroughTheDesktopOpener)
{
    auto config = makeConfig();
    config.extraLinkText = "Changelog";
    config.extraLinkUrl = "https://halvern.com/tessary/changes/";
    auto dialog = makeShownDialog (config, 1360, 820);
    // Setting the version and URL, then calling resized, lays the download link out as visible so
    // it can be clicked.
    dialog->content.updateVersion = "1.4.0";
    dialog->content.downloadUpdateLink.setURL (juce::URL ("https://halvern.com/tessary/download/"));
    dialog->resized();

    // Buttons and expected addresses are paired by index, and index i becomes the label of the
    // open that click i causes.
    juce::Button* const buttons[] = {
        findButton (*dialog, "Website"), findButton (*dialog, "Discord"), findButton (*dialog, "Email"),
        findButton (*dialog, "Documentation"), &linkOf (*dialog, "Set up Halvern MCP"), &linkOf (*dialog, "Terms & Privacy"),
        &linkOf (*dialog, "Third-party notices"), &linkOf (*dialog, "Changelog"), &dialog->content.downloadUpdateLink,
    };

    const juce::StringArray expected {
        "https://halvern.com/", "https://discord.gg/halvern", "https://halvern.com/contact/",
        "https://halvern.com/tessary/guide/", "https://halvern.com/mcp/", "https://halvern.com/terms/",
        "https://halvern.com/terms/#third-party-notices", "https://halvern.com/tessary/changes/",
        "https://halvern.com/tessary/download/",
    };

    // All clicks first, then one wait: each opener may be held up by the scheduler on its own,
    // so the lines can arrive in any order; the label says which click each one came from.
    for (int i = 0; i < (int) std::size (buttons); ++i)
    {
        ASSERT_NE (buttons[i], nullptr) << i;
        opener.labelNextOpens (juce::String (i));
        click (*buttons[i]);
    }

    // Waits for exactly as many opens as there are buttons; a short list prints what did arrive.
    const auto opened = opener.waitForOpened (expected.size());
    ASSERT_EQ (opened.size(), expected.size()) << opened.joinIntoString ("\n");
    juce::StringArray openedInClickOrder;

    for (int i = 0; i < expected.size(); ++i)
        openedInClickOrder.add ({});

    for (const auto& line : opened)
    {
        // Each line is the label, a space, then the address. The label must be a click index not
        // yet seen, so a garbled, out-of-range or repeated open fails.
        const auto click = line.upToFirstOccurrenceOf (" ", false, false).getIntValue();
        ASSERT_TRUE (juce::isPositiveAndBelow (click, expected.size())) << line;
        EXPECT_TRUE (openedInClickOrder[click].isEmpty()) << line;
        openedInClickOrder.set (click, line.fromFirstOccurrenceOf (" ", false, false));
    }

    // The comparison runs only after reordering by label, so arrival order does not matter but
    // each address must come from its own button.
    EXPECT_EQ (openedInClickOrder, expected);
}

TEST_F (HelpDialogLinks, ContactCallbackReplacesTheContactPage)
{
    auto dialog = makeShownDialog (makeConfig(), 1360, 820);
    int contacted = 0;
    // With onContact set, the Email icon calls it instead of opening any page.
    dialog->onContact = [&contacted] { ++contacted; };

    click (*findButton (*dialog, "Email"));
    // 300 ms of dispatch gives any asynchronous open time to arrive before asserting that none
    // happened.
    dispatchFor (300);

    EXPECT_EQ (contacted, 1);
    EXPECT_TRUE (opener.getOpened().isEmpty());
}

TEST_F (HelpDialogLinks, AnAddressFromOutsideReachesTheOpenerUnread)
{
    // A download address comes from the update feed; the shell must never interpret it.
    const auto marker = opener.getFolder().getChildFile ("ran");
    // The address embeds three shell command forms, and each would create the marker file if any
    // shell expanded the address.
    const auto address = "https://halvern.com/x/$(touch${IFS}" + marker.getFullPathName() + ")`touch${IFS}"
                       + marker.getFullPathName() + "`;touch${IFS}" + marker.getFullPathName();

    auto dialog = makeShownDialog (makeConfig(), 1360, 820);
    dialog->content.updateVersion = "1.4.0";
    dialog->content.downloadUpdateLink.setURL (juce::URL (address));
    dialog->resized();

    click (dialog->content.downloadUpdateLink);

    // The opener must receive the address exactly as given, and the marker must not exist
    // afterwards.
    EXPECT_EQ (opener.waitForOpened (1), juce::StringArray (address));
    EXPECT_FALSE (marker.exists());
}

TEST_F (HelpDialogLinks, OnlyWebAddressesAreOpened)
{
    // openInBrowser returns false for an empty address, a file URL, an option-like argument and a
    // javascript URL.
    for (auto address : { "", "file:///etc/passwd", "--help", "javascript:alert(1)" })
        EXPECT_FALSE (halvern::WebLinkButton::openInBrowser (address)) << address;

    // Waits before checking, so a rejected address still handed on asynchronously would show up.
    dispatchFor (200);
    EXPECT_TRUE (opener.getOpened().isEmpty());
}

//==============================================================================
TEST (HelpDialogScreenshot, SavedAtOneHundredPercent)
{
    auto config = makeConfig();
    // A third, body-only section is inserted between the first two, so the screenshot shows both
    // section kinds.
    config.sections.insert (config.sections.begin() + 1,
                            HelpSection { "Patterns", "Click or drag to draw. Drag notes to move; drag the right edge to resize.", {} });
    auto dialog = makeShownDialog (config, 1360, 820);
    dialog->content.updateVersion = "1.4.0";
    dialog->content.displayedInstanceId = "3f2a9c1e-6b7d-4e21-9a0c-5d8e7f6a1b2c";
    // The label is given the same ID so the picture shows it; resized then reflows with the update
    // card and the toggle on.
    dialog->content.instanceIdLabel.setText (dialog->content.displayedInstanceId, juce::dontSendNotification);
    dialog->content.telemetryToggle.setToggleState (true, juce::dontSendNotification);
    dialog->resized();

    // Only the file's existence is checked; its pixels are not compared.
    const auto file = halvern::testing::saveScreenshot (*dialog, "help-dialog-100");
    EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
}
