/*
 * Tests WelcomeDialog against a real TelemetryClient and a SettingsStore inside a temporary home
 * folder. They check the texts built from the product name, the card bounds derived from the
 * wrapped heights of the message and disclosure, and the layout of the children, including how it
 * is cut in small areas. Further tests cover the show, Continue and onComplete path, which stores
 * consent and the welcome version in the "telemetry" section, as well as settings that cannot be
 * written, Escape, the terms link and a screenshot. The fixture declares home first, so the store
 * and the client are created under the temporary folder and are gone before it is removed.
 */
#include "kit/WelcomeDialog.h"
#include "services/SettingsStore.h"
#include "services/TelemetryClient.h"

#include "DesktopOpenerStandIn.h"
#include "KitTestSupport.h"
#include "services/ScopedTemporaryHome.h"

#include <gtest/gtest.h>

using halvern::SettingsStore;
using halvern::TelemetryClient;
using halvern::TelemetryConfig;
using halvern::WelcomeDialog;
using halvern::testing::click;
using halvern::testing::DesktopOpenerStandIn;
using halvern::testing::findButton;
using halvern::testing::findChild;
using halvern::testing::ScopedTemporaryHome;

namespace
{
// The dialog receives this text padded with spaces and a newline, while the expected heights are
// computed from this bare string, so the tests require the dialog to lay out the trimmed text.
const juce::String welcomeMessage ("Tessary adapts authored performances. MIDI only. Place it before an instrument. Use ? for details.");

// Leaving out an endpoint means consent and the welcome can be stored while no heartbeat is ever
// attempted.
TelemetryConfig makeTelemetryConfig (const juce::String& productName = "Tessary")
{
    // No endpoint: consent and welcome work, no heartbeat is ever attempted.
    TelemetryConfig config;
    config.productSlug = "tessary";
    config.productName = productName;
    config.version = "1.3.6";
    config.settingsFolder = "HALVERN/Tessary";
    config.format = "vst3";
    // These two versions are what Continue writes to the section and what the tests read back.
    config.consentVersion = "2026-07-10";
    config.welcomeVersion = "2026-08-26";
    return config;
}

WelcomeDialog::Config makeDialogConfig()
{
    return { "  " + welcomeMessage + "\n", "https://halvern.com/terms" };
}

/** The height the dialog gives a wrapped text: its layout at font 13.5 with line spacing 2. */
int wrappedHeight (const juce::String& text, int width)
{
    juce::AttributedString attributed;
    attributed.append (text, juce::Font (13.5f), juce::Colours::white);
    attributed.setJustification (juce::Justification::topLeft);
    attributed.setLineSpacing (2.0f);
    juce::TextLayout layout;
    // The width is at least 1, and the height is rounded up and is at least 1: a layout 37.2 high
    // gives 38.
    layout.createLayout (attributed, (float) juce::jmax (width, 1));
    return juce::jmax (1, (int) (layout.getHeight() + 0.999f));
}

class WelcomeDialogTest : public ::testing::Test
{
protected:
    // These dereference the find result, so each expects the dialog to have that child.
    juce::ToggleButton& toggleOf (WelcomeDialog& dialog)      { return *findChild<juce::ToggleButton> (dialog); }
    juce::Button& continueOf (WelcomeDialog& dialog)          { return *findButton (dialog, "Continue"); }
    juce::HyperlinkButton& termsOf (WelcomeDialog& dialog)    { return *findChild<juce::HyperlinkButton> (dialog); }

    juce::var section() const                                  { return store.getSection ("telemetry"); }

    ScopedTemporaryHome home;
    SettingsStore store { "HALVERN/Tessary" };
    TelemetryClient telemetry { makeTelemetryConfig() };
};
} // namespace

//==============================================================================
TEST_F (WelcomeDialogTest, BuildsAHiddenCardWithTheProductsTexts)
{
    WelcomeDialog dialog (telemetry, makeDialogConfig());

    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (dialog.getName(), "Welcome to Tessary");
    EXPECT_EQ (toggleOf (dialog).getButtonText(), "Help improve Tessary");
    EXPECT_TRUE (toggleOf (dialog).getToggleState());
    EXPECT_EQ (toggleOf (dialog).getTooltip(), TelemetryClient::getSummaryDisclosureText());
    EXPECT_EQ (termsOf (dialog).getButtonText(), "Terms & Privacy");
    EXPECT_EQ (termsOf (dialog).getURL().toString (true), "https://halvern.com/terms");
    // The primary look is requested through a component property rather than a button type.
    EXPECT_TRUE ((bool) continueOf (dialog).getProperties()["isPrimary"]);
}

TEST_F (WelcomeDialogTest, EmptyProductNameBecomesProduct)
{
    // The product name is trimmed, and an empty or blank name shows as "Product".
    for (auto [configured, shown] : { std::pair { "", "Product" }, std::pair { "   ", "Product" }, std::pair { "  Tessary ", "Tessary" } })
    {
        TelemetryClient client (makeTelemetryConfig (configured));
        WelcomeDialog dialog (client, makeDialogConfig());

        EXPECT_EQ (dialog.getName(), juce::String ("Welcome to ") + shown);
        EXPECT_EQ (toggleOf (dialog).getButtonText(), juce::String ("Help improve ") + shown);
    }
}

TEST_F (WelcomeDialogTest, CardIsCentredAndAsHighAsItsTexts)
{
    WelcomeDialog dialog (telemetry, makeDialogConfig());
    const auto disclosure = juce::String (TelemetryClient::getSummaryDisclosureText());

    // The editor's area: 540 wide, text 504 wide.
    const auto card = dialog.getDialogBounds ({ 0, 0, 1360, 820 });
    // 151 pixels of fixed parts plus the message, at least 18, plus the disclosure. The card is
    // 540 wide and centred, so x = (1360 - 540) / 2 = 410, and it is centred vertically in the 812
    // pixels left by the 4-pixel margins.
    const auto height = 151 + juce::jmax (18, wrappedHeight (welcomeMessage, 504)) + wrappedHeight (disclosure, 504);
    EXPECT_EQ (card, juce::Rectangle<int> (410, 4 + (812 - height) / 2, 540, height));

    // A narrow area: 276 wide at x 12; the texts wrap to more lines.
    const auto narrow = dialog.getDialogBounds ({ 0, 0, 300, 820 });
    EXPECT_EQ (narrow.getX(), 12);
    EXPECT_EQ (narrow.getWidth(), 276);
    EXPECT_EQ (narrow.getHeight(), 151 + juce::jmax (18, wrappedHeight (welcomeMessage, 240)) + wrappedHeight (disclosure, 240));
    EXPECT_GT (narrow.getHeight(), card.getHeight());

    // The area's own position counts.
    EXPECT_EQ (dialog.getDialogBounds ({ 100, 50, 1360, 820 }), card.translated (100, 50));

    // An area too small for the card: it shrinks to the area less the margins.
    EXPECT_EQ (dialog.getDialogBounds ({ 0, 0, 100, 60 }), juce::Rectangle<int> (12, 4, 76, 52));
    EXPECT_EQ (dialog.getDialogBounds ({ 0, 0, 10, 5 }), juce::Rectangle<int> (12, 4, 0, 0));
}

TEST_F (WelcomeDialogTest, ChildrenSitInTheFooterAndContent)
{
    WelcomeDialog dialog (telemetry, makeDialogConfig());
    dialog.setBounds (0, 0, 1360, 820);
    const auto card = dialog.getDialogBounds (dialog.getLocalBounds());
    const auto footerTop = card.getBottom() - 40;

    // The text column starts at 410 + 18 = 428, and Continue is right-aligned in it: 428 + 504 -
    // 88 = 844.
    EXPECT_EQ (continueOf (dialog).getBounds(), juce::Rectangle<int> (428 + 504 - 88, footerTop + 6, 88, 28));
    EXPECT_EQ (termsOf (dialog).getBounds(), juce::Rectangle<int> (428, footerTop + 6, 144, 28));

    const auto messageHeight = juce::jmax (18, wrappedHeight (welcomeMessage, 504));
    // Card top, plus the 45-pixel header, 10 of content padding, the message, a 6-pixel gap and
    // the 18-pixel heading.
    EXPECT_EQ (toggleOf (dialog).getBounds(), juce::Rectangle<int> (428, card.getY() + 45 + 10 + messageHeight + 6 + 18, 504, 22));
}

TEST_F (WelcomeDialogTest, SmallAreasCutTheContentAndNeverGoNegative)
{
    WelcomeDialog dialog (telemetry, makeDialogConfig());

    // Inner width below 88: Continue takes all of it, the link gets nothing.
    dialog.setBounds (0, 0, 100, 400);
    // The card is 76 wide, so the inner width is 76 - 36 = 40.
    EXPECT_EQ (continueOf (dialog).getWidth(), 40);
    EXPECT_EQ (termsOf (dialog).getWidth(), 0);

    for (auto [width, height] : { std::pair { 0, 0 }, std::pair { 30, 20 }, std::pair { 200, 90 }, std::pair { 600, 140 } })
    {
        dialog.setBounds (0, 0, width, height);
        const auto card = dialog.getDialogBounds (dialog.getLocalBounds());

        // A child with zero height is exempt from the bottom check, because cut children may sit
        // past the card.
        for (auto* child : dialog.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);

            if (child->getHeight() > 0)
            {
                EXPECT_LE (child->getBottom(), card.getBottom());
            }
        }
    }

    // The content is cut in layout order: with room for the message, the gap, the heading and
    // 10 more pixels (margins 8, header 45, footer 40 and 20 around the content), the toggle
    // keeps 10 of its 22 pixels.
    const auto messageHeight = juce::jmax (18, wrappedHeight (welcomeMessage, 504));
    // Exactly enough height for the toggle to keep 10 pixels; with the area filled, the card's top
    // is the 4-pixel margin.
    dialog.setBounds (0, 0, 1360, 8 + 45 + 40 + 20 + messageHeight + 6 + 18 + 10);
    EXPECT_EQ (toggleOf (dialog).getHeight(), 10);
    EXPECT_EQ (toggleOf (dialog).getY(), 4 + 45 + 10 + messageHeight + 6 + 18);
}

TEST_F (WelcomeDialogTest, ShowsOnlyUntilTheWelcomeIsAcknowledged)
{
    WelcomeDialog dialog (telemetry, makeDialogConfig());
    std::vector<bool> reported;
    dialog.onComplete = [&reported] (bool consent) { reported.push_back (consent); };

    // A cleared toggle is ticked again each time the card shows.
    toggleOf (dialog).setToggleState (false, juce::dontSendNotification);
    // showIfNeeded both makes the card visible and ticks the toggle again.
    EXPECT_TRUE (dialog.showIfNeeded());
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_TRUE (toggleOf (dialog).getToggleState());

    click (continueOf (dialog));

    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (reported, std::vector<bool> { true });
    EXPECT_TRUE ((bool) section()["telemetry_enabled"]);
    EXPECT_EQ (section()["consent_version"].toString(), "2026-07-10");
    EXPECT_EQ (section()["welcome_version"].toString(), "2026-08-26");
    EXPECT_TRUE (telemetry.isTelemetryEnabled());

    // Once the welcome version is stored, neither this dialog nor a new one shows again.
    EXPECT_FALSE (dialog.showIfNeeded());
    EXPECT_FALSE (dialog.isVisible());

    WelcomeDialog another (telemetry, makeDialogConfig());
    EXPECT_FALSE (another.showIfNeeded());
}

TEST_F (WelcomeDialogTest, ClearedToggleStoresConsentOffAndKeepsTheInstallId)
{
    // Enabling telemetry creates the install id, which clearing the toggle must leave in place.
    telemetry.setTelemetryEnabled (true);
    const auto installId = section()["install_id"].toString();
    ASSERT_TRUE (installId.isNotEmpty());

    WelcomeDialog dialog (telemetry, makeDialogConfig());
    std::vector<bool> reported;
    dialog.onComplete = [&reported] (bool consent) { reported.push_back (consent); };

    ASSERT_TRUE (dialog.showIfNeeded());
    click (toggleOf (dialog));
    EXPECT_FALSE (toggleOf (dialog).getToggleState());
    click (continueOf (dialog));

    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (reported, std::vector<bool> { false });
    EXPECT_FALSE ((bool) section()["telemetry_enabled"]);
    EXPECT_EQ (section()["install_id"].toString(), installId);
    EXPECT_EQ (section()["welcome_version"].toString(), "2026-08-26");
    EXPECT_FALSE (telemetry.isTelemetryEnabled());
}

TEST_F (WelcomeDialogTest, NeverShowsWithoutSettingsFolderOrWelcomeVersion)
{
    // Pointers to members clear each field in turn, each time on a fresh config.
    for (auto clear : { &TelemetryConfig::settingsFolder, &TelemetryConfig::welcomeVersion })
    {
        auto config = makeTelemetryConfig();
        config.*clear = {};
        TelemetryClient client (config);
        WelcomeDialog dialog (client, makeDialogConfig());

        EXPECT_FALSE (dialog.showIfNeeded());
        EXPECT_FALSE (dialog.isVisible());
    }
}

TEST_F (WelcomeDialogTest, UnwritableSettingsStillCloseTheCardAndShowItAgainLater)
{
    // A file where the maker's settings folder belongs: nothing can be read or written there.
    const auto makerFolder = home.getConfigFolder().getChildFile ("HALVERN");
    ASSERT_TRUE (makerFolder.getParentDirectory().createDirectory());
    // A plain file named HALVERN blocks the settings folder, so the store can neither read nor
    // write.
    ASSERT_TRUE (makerFolder.replaceWithText ("in the way"));

    WelcomeDialog dialog (telemetry, makeDialogConfig());
    std::vector<bool> reported;
    dialog.onComplete = [&reported] (bool consent) { reported.push_back (consent); };

    ASSERT_TRUE (dialog.showIfNeeded());
    click (continueOf (dialog));

    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (reported, std::vector<bool> { true });
    // Continue still closes the card and reports consent, but nothing is stored, so telemetry
    // stays off and the next dialog shows again.
    EXPECT_FALSE (telemetry.isTelemetryEnabled());

    WelcomeDialog next (telemetry, makeDialogConfig());
    EXPECT_TRUE (next.showIfNeeded());
    EXPECT_TRUE (makerFolder.existsAsFile());
}

TEST_F (WelcomeDialogTest, EscapeAndScrimClicksDoNotClose)
{
    juce::Component editor;
    juce::TextButton beneath ("Beneath");
    editor.setBounds (0, 0, 1360, 820);
    editor.addAndMakeVisible (beneath);
    beneath.setBounds (0, 0, 300, 60);
    editor.setVisible (true);

    WelcomeDialog dialog (telemetry, makeDialogConfig());
    // The dialog is added hidden, and showIfNeeded is what makes it visible.
    editor.addChildComponent (dialog);
    dialog.setBounds (editor.getLocalBounds());
    ASSERT_TRUE (dialog.showIfNeeded());

    // The point lies over the button beneath, yet the dialog is hit, so clicks there never reach
    // the editor.
    EXPECT_EQ (editor.getComponentAt (10, 10), &dialog);
    // Escape is not consumed, and the card stays open.
    EXPECT_FALSE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (dialog.isVisible());
}

TEST_F (WelcomeDialogTest, TermsLinkOpensThroughTheDesktopOpener)
{
    DesktopOpenerStandIn opener;
    WelcomeDialog dialog (telemetry, makeDialogConfig());
    dialog.setBounds (0, 0, 1360, 820);

    click (termsOf (dialog));

    EXPECT_EQ (opener.waitForOpened (1), juce::StringArray ("https://halvern.com/terms"));
    EXPECT_TRUE (section().isVoid());   // the link stores nothing
}

TEST_F (WelcomeDialogTest, ScreenshotSavedAtOneHundredPercent)
{
    WelcomeDialog dialog (telemetry, makeDialogConfig());
    dialog.setBounds (0, 0, 1360, 820);
    ASSERT_TRUE (dialog.showIfNeeded());

    const auto file = halvern::testing::saveScreenshot (dialog, "welcome-dialog-100");
    EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
}
