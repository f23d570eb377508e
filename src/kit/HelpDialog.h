#pragma once

#include "kit/WebLinkButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace halvern
{

/** One help section: a heading, a paragraph and two-column rows (e.g. shortcuts). */
struct HelpSection
{
    juce::String title;
    juce::String text;
    std::vector<std::pair<juce::String, juce::String>> rows;
};

/** Everything product-specific the help dialog shows, given once at construction. */
struct HelpDialogConfig
{
    juce::String productName;
    juce::String version;
    juce::String guideUrl;              // empty hides the guide icon
    std::vector<HelpSection> sections;
    juce::String mcpDescription;        // empty hides the whole MCP block
    juce::String thirdPartyNotice;
    juce::String extraLinkText;
    juce::String extraLinkUrl;          // empty hides the extra link
};

/** The maker's "Help & Privacy" panel: a scrim over the whole owner and, centred in it, a panel
    with a header (title, icon links, Close), the scrollable Content and a footer with the version.

    The owner writes the Content's public fields (announced version, instance ID, consent state)
    and then calls resized(), which lays everything out again.
*/
class HelpDialog : public juce::Component
{
public:
    class LookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        LookAndFeel();

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    };

    /** The dialog's scrollable body. Texts are shaped once per layout and only drawn by paint. */
    class Content : public juce::Component
    {
    public:
        explicit Content (HelpDialog& owner);
        ~Content() override;

        void paint (juce::Graphics&) override;

        /** Lays out every text and child for the given width and sets the Content's size. */
        void layout (int width);

        juce::String updateVersion;             // empty: no update card
        juce::String displayedInstanceId;       // what Copy ID copies
        WebLinkButton downloadUpdateLink;
        juce::ToggleButton telemetryToggle;
        juce::TextButton copyIdButton;
        juce::Label instanceIdLabel;

    private:
        struct TextBlock
        {
            std::unique_ptr<juce::TextLayout> textLayout;
            juce::Rectangle<float> bounds;
        };

        int addText (const juce::String& text, int x, int y, int width, float fontHeight, juce::Colour colour, bool bold);
        void copyInstanceId();

        HelpDialog& owner;
        std::vector<TextBlock> textBlocks;
        juce::Rectangle<int> updateCard, mcpCard;
        WebLinkButton mcpSetupLink, termsLink, thirdPartyLink, extraLink;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
    };

    explicit HelpDialog (HelpDialogConfig config);
    ~HelpDialog() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void visibilityChanged() override;

    std::function<void()> onClose;                  // after Close or Escape hid the dialog
    std::function<void()> onContact;                // replaces the e-mail icon's default action
    std::function<void (bool enabled)> onTelemetryChanged;

private:
    void setupIcon (juce::DrawableButton& button, const char* svg, const juce::String& tooltip, const juce::String& url);
    void hideAndNotify();

    LookAndFeel lookAndFeel;
    HelpDialogConfig config;

public:
    Content content;

private:
    juce::Viewport viewport;
    juce::TextButton closeButton { "Close" };
    juce::DrawableButton websiteButton { "Website", juce::DrawableButton::ImageFitted };
    juce::DrawableButton discordButton { "Discord", juce::DrawableButton::ImageFitted };
    juce::DrawableButton emailButton { "Email", juce::DrawableButton::ImageFitted };
    juce::DrawableButton documentationButton { "Documentation", juce::DrawableButton::ImageFitted };
    // Only while the dialog shows: a tip window asks the window system for the pointer several
    // times a second, and its tips are for the dialog's own icons.
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpDialog)
};

} // namespace halvern
