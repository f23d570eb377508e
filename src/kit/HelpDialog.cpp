/*
 * Shows a help and privacy overlay: a dimmed scrim over the whole component with a centred panel
 * made of a header row of icon buttons and a close button, a scrolling body, and a footer with the
 * version. HelpDialog keeps the config and places the header controls and a viewport in resized();
 * it then calls Content::layout with the viewport's width. Content::layout rebuilds every wrapped
 * text block, places the links, toggle and cards, and sets its own height so the viewport can
 * scroll. Content::paint draws the cards and then the cached text layouts. The close button and
 * Escape both hide the dialog and call onClose; the telemetry toggle and the contact icon report
 * through the owner's callbacks.
 */
#include "kit/HelpDialog.h"

#include "export/TextClipboard.h"
#include "kit/MakerWebsite.h"
#include "services/TelemetryClient.h"

namespace halvern
{
namespace
{
const juce::Colour scrimColour        { 0xb2000000 };
const juce::Colour panelColour        { 0xff11111b };
const juce::Colour headerColour       { 0xff181926 };
const juce::Colour surfaceColour      { 0xff24273a };
const juce::Colour borderColour       { 0xff5b6078 };
const juce::Colour separatorColour    { 0x805b6078 };
const juce::Colour idleOutlineColour  { 0x995b6078 };
const juce::Colour textColour         { 0xffcad3f5 };
const juce::Colour mutedTextColour    { 0xffa5adcb };
const juce::Colour accentColour       { 0xff8bd5ca };
const juce::Colour updateAccentColour { 0xfff5bde6 };

// Pixel heights of the header and footer bands; paint draws them at the panel's top and bottom,
// and resized keeps the viewport between them.
constexpr int headerHeight = 55;
constexpr int footerHeight = 38;

// setupIcon parses these icons. Their stroke colour equals textColour, which is what lets
// replaceColour turn that stroke white for the hover and pressed images.
const char* const globeSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">
<g fill="none" stroke="#cad3f5" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round">
<circle cx="12" cy="12" r="8.5"/>
<path d="M3.5 12H20.5"/>
<path d="M12 3.5C14.4 5.8 15.6 8.6 15.6 12C15.6 15.4 14.4 18.2 12 20.5C9.6 18.2 8.4 15.4 8.4 12C8.4 8.6 9.6 5.8 12 3.5Z"/>
</g></svg>)svg";

const char* const communitySvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">
<path fill="none" stroke="#cad3f5" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"
 d="M7.4 6.4C8.9 5.8 10.4 5.5 12 5.5C13.6 5.5 15.1 5.8 16.6 6.4C18.3 8.9 19.2 11.7 19.1 15.1C17.8 16.2 16.4 16.9 14.9 17.3L14 15.7C13.3 15.8 12.7 15.9 12 15.9C11.3 15.9 10.7 15.8 10 15.7L9.1 17.3C7.6 16.9 6.2 16.2 4.9 15.1C4.8 11.7 5.7 8.9 7.4 6.4Z"/>
<circle cx="9.5" cy="12" r="1" fill="#cad3f5"/>
<circle cx="14.5" cy="12" r="1" fill="#cad3f5"/>
</svg>)svg";

const char* const envelopeSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">
<g fill="none" stroke="#cad3f5" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round">
<rect x="4" y="6" width="16" height="12" rx="2" ry="2"/>
<path d="M5 8L12 13L19 8"/>
</g></svg>)svg";

const char* const bookSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">
<g fill="none" stroke="#cad3f5" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round">
<path d="M12 6.8C10.2 5.5 7.7 4.8 4.5 4.8V17.8C7.7 17.8 10.2 18.5 12 19.8C13.8 18.5 16.3 17.8 19.5 17.8V4.8C16.3 4.8 13.8 5.5 12 6.8Z"/>
<path d="M12 6.8V19.8"/>
</g></svg>)svg";

/** The centred panel inside a dialog of the given size, with the margin and area it came from. */
struct PanelGeometry
{
    int availableWidth = 0, availableHeight = 0;
    juce::Rectangle<int> panel;
};

// The margin is a twelfth of the smaller side, capped at 40. At 1200x900 the margin is 40 and the
// area is 1120x820, so the 880x680 panel sits at (160, 110). At 100x60 the margin is 5 and the
// panel fills the 90x50 area at (5, 5). jmax keeps the area at zero or more.
PanelGeometry getPanelGeometry (int width, int height)
{
    const auto margin = juce::jmin (juce::jmin (width, height) / 12, 40);

    PanelGeometry geometry;
    geometry.availableWidth = juce::jmax (0, width - 2 * margin);
    geometry.availableHeight = juce::jmax (0, height - 2 * margin);

    const auto panelWidth = juce::jmin (880, geometry.availableWidth);
    const auto panelHeight = juce::jmin (680, geometry.availableHeight);

    geometry.panel = { margin + (geometry.availableWidth - panelWidth) / 2,
                       margin + (geometry.availableHeight - panelHeight) / 2,
                       panelWidth, panelHeight };
    return geometry;
}

juce::Font makeFont (float height, bool bold)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}

// Passing false keeps the bounds that layout gives the link rather than resizing it to fit its
// text; every link gets a hand cursor.
void configureLink (juce::HyperlinkButton& link, juce::Colour colour)
{
    link.setFont (makeFont (14.0f, true), false, juce::Justification::centredLeft);
    link.setColour (juce::HyperlinkButton::textColourId, colour);
    link.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// The same address is both opened on click and shown as the tooltip.
void setLinkAddress (juce::HyperlinkButton& link, const juce::String& text, const juce::String& address)
{
    link.setButtonText (text);
    link.setURL (juce::URL (address));
    link.setTooltip (address);
}
} // namespace

//==============================================================================
HelpDialog::LookAndFeel::LookAndFeel()
{
    // These colours apply to the dialog's buttons, its toggle and its tooltip window;
    // visibilityChanged gives the tooltip window this look too.
    setColour (juce::TextButton::buttonColourId, surfaceColour);
    setColour (juce::TextButton::textColourOffId, textColour);
    setColour (juce::TextButton::textColourOnId, textColour);
    setColour (juce::ToggleButton::textColourId, textColour);
    setColour (juce::ToggleButton::tickColourId, accentColour);
    setColour (juce::TooltipWindow::backgroundColourId, surfaceColour);
    setColour (juce::TooltipWindow::textColourId, textColour);
    setColour (juce::TooltipWindow::outlineColourId, borderColour);
}

void HelpDialog::LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                    bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Every text button of the dialog looks the same, whatever colour it asks for.
    auto colour = surfaceColour;

    if (shouldDrawButtonAsDown)
        colour = colour.brighter (0.15f);
    else if (shouldDrawButtonAsHighlighted)
        colour = colour.brighter (0.07f);

    // The rectangle is inset by half a pixel so the 1-pixel outline lands on whole pixels; jmax
    // keeps the size from going negative on an empty button.
    const juce::Rectangle<float> shape (0.5f, 0.5f,
                                        (float) juce::jmax (0, button.getWidth() - 1),
                                        (float) juce::jmax (0, button.getHeight() - 1));
    g.setColour (colour);
    g.fillRoundedRectangle (shape, 4.0f);

    // With the true argument, focus on a child also counts, so the accent outline appears whenever
    // keyboard focus is inside the button.
    g.setColour (button.hasKeyboardFocus (true) ? accentColour : idleOutlineColour);
    g.drawRoundedRectangle (shape, 4.0f, 1.0f);
}

juce::Font HelpDialog::LookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return makeFont (13.0f, false);
}

//==============================================================================
HelpDialog::Content::Content (HelpDialog& ownerToUse)
    : owner (ownerToUse)
{
    const auto& config = owner.config;

    // All five links share font, colour and cursor. The download link then gets its own colour;
    // the constructor gives it only its text.
    for (auto* link : { &downloadUpdateLink, &mcpSetupLink, &termsLink, &thirdPartyLink, &extraLink })
    {
        addAndMakeVisible (*link);
        configureLink (*link, accentColour);
    }

    downloadUpdateLink.setButtonText ("Download update");
    downloadUpdateLink.setColour (juce::HyperlinkButton::textColourId, updateAccentColour);

    setLinkAddress (mcpSetupLink, "Set up Halvern MCP", MakerWebsite::getPageUrl ("/mcp/"));
    setLinkAddress (termsLink, "Terms & Privacy", MakerWebsite::getPageUrl ("/terms/"));
    setLinkAddress (thirdPartyLink, "Third-party notices", MakerWebsite::getPageUrl ("/terms/#third-party-notices"));
    setLinkAddress (extraLink, config.extraLinkText, config.extraLinkUrl);

    telemetryToggle.setButtonText ("Help improve " + config.productName);
    telemetryToggle.setTooltip (TelemetryClient::getSummaryDisclosureText());
    // The toggle's state is not kept here; when the owner has no onTelemetryChanged, a click
    // changes only the toggle itself.
    telemetryToggle.onClick = [this]
    {
        if (owner.onTelemetryChanged)
            owner.onTelemetryChanged (telemetryToggle.getToggleState());
    };

    addAndMakeVisible (telemetryToggle);
    addAndMakeVisible (copyIdButton);

    copyIdButton.setButtonText ("Copy ID");
    copyIdButton.setTooltip ("Copy this " + config.productName + " MCP instance ID");
    copyIdButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    copyIdButton.onClick = [this] { copyInstanceId(); };

    instanceIdLabel.setFont (makeFont (13.0f, false));
    instanceIdLabel.setColour (juce::Label::textColourId, textColour);
    // A zero border makes the ID text start at the label's edge, so it lines up with the card
    // heading drawn at x = 32.
    instanceIdLabel.setBorderSize (juce::BorderSize<int> (0));
    instanceIdLabel.setTitle ("Current instance ID");
    addAndMakeVisible (instanceIdLabel);
}

HelpDialog::Content::~Content() = default;

// Lays the text out word-wrapped to the given width (at least 1) with height effectively
// unlimited. It stores the layout and its rectangle in textBlocks for paint, and returns the
// height rounded up so that callers can move y down by it.
int HelpDialog::Content::addText (const juce::String& text, int x, int y, int width, float fontHeight,
                                  juce::Colour colour, bool bold)
{
    juce::AttributedString attributed;
    attributed.append (text, makeFont (fontHeight, bold), colour);
    attributed.setLineSpacing (1.0f);
    attributed.setJustification (juce::Justification::topLeft);
    attributed.setWordWrap (juce::AttributedString::byWord);

    auto textLayout = std::make_unique<juce::TextLayout>();
    textLayout->createLayout (attributed, (float) juce::jmax (1, width), 10000000.0f);

    const auto height = (int) std::ceil (textLayout->getHeight());
    textBlocks.push_back ({ std::move (textLayout),
                            juce::Rectangle<int> (x, y, width, height).toFloat() });
    return height;
}

// Runs on every resize. It starts from an empty textBlocks, because each addText appends and
// blocks would otherwise pile up. Content uses a 20-pixel margin on each side (cw = width - 40)
// and y grows downward from 20.
void HelpDialog::Content::layout (int width)
{
    const auto& config = owner.config;
    const auto cw = juce::jmax (1, width - 40);
    auto y = 20;

    textBlocks.clear();
    downloadUpdateLink.setVisible (updateVersion.isNotEmpty());
    updateCard = {};

    // At 520 pixels or wider, the card is 64 tall with the link at the right. At width 600, cw is
    // 560, the text is 392 wide and the link sits at x = 430; y then continues at 108. When
    // narrower, the card is 90 tall and the link goes below the text at y = 78.
    if (updateVersion.isNotEmpty())
    {
        const auto wide = width >= 520;
        updateCard = { 20, 20, cw, wide ? 64 : 90 };
        const auto textWidth = wide ? cw - 168 : cw - 24;

        const auto titleHeight = addText ("Update available: v" + updateVersion, 32, 30, textWidth, 15.0f, textColour, true);
        addText ("Download the latest " + config.productName + " version.", 32, 30 + titleHeight + 4, textWidth,
                 13.0f, mutedTextColour, false);

        downloadUpdateLink.setBounds (wide ? juce::Rectangle<int> (cw - 130, 40, 138, 24)
                                           : juce::Rectangle<int> (32, 78, 138, 24));
        y = updateCard.getHeight() + 44;
    }

    // The key column is two fifths of cw, capped at 220: cw 500 gives 200, cw 800 gives 220. Key
    // text is 12 narrower than that column, and values start 20 to its right.
    const auto keyWidth = juce::jmin (220, 2 * cw / 5);

    for (const auto& section : config.sections)
    {
        if (section.title.isNotEmpty())
            y += addText (section.title, 20, y, cw, 18.0f, accentColour, true) + 8;

        if (section.text.isNotEmpty())
            y += addText (section.text, 20, y, cw, 14.0f, textColour, false) + 12;

        for (const auto& [key, value] : section.rows)
        {
            const auto keyHeight = addText (key, 20, y, keyWidth - 12, 14.0f, textColour, false);
            const auto valueHeight = addText (value, keyWidth + 20, y, cw - keyWidth, 14.0f, textColour, false);
            // Each row is as tall as its taller wrapped side, never less than 22, plus a 2-pixel
            // gap.
            y += juce::jmax (22, keyHeight, valueHeight) + 2;
        }

        y += 12;
    }

    // Without a description the three controls are hidden, and mcpCard stays empty so that paint
    // skips it.
    const auto showMcp = config.mcpDescription.isNotEmpty();
    mcpCard = {};

    for (auto* child : std::initializer_list<juce::Component*> { &mcpSetupLink, &copyIdButton, &instanceIdLabel })
        child->setVisible (showMcp);

    if (showMcp)
    {
        y += addText ("Halvern MCP", 20, y, cw, 18.0f, accentColour, true) + 8;
        y += addText (config.mcpDescription, 20, y, cw, 14.0f, textColour, false) + 12;

        // At 460 or wider, the label and the button share one 58-pixel row. When narrower, the
        // button drops below the label and the card becomes 88 tall. Either way, y moves past the
        // card and the setup link under it.
        const auto wide = width >= 460;
        const auto cardHeight = wide ? 58 : 88;
        mcpCard = { 20, y, cw, cardHeight };

        addText ("Current instance ID", 32, y + 8, cw - 24, 12.0f, mutedTextColour, true);

        if (wide)
        {
            instanceIdLabel.setBounds (32, y + 28, cw - 112, 18);
            copyIdButton.setBounds (cw - 68, y + 17, 76, 24);
        }
        else
        {
            instanceIdLabel.setBounds (32, y + 28, cw - 24, 18);
            copyIdButton.setBounds (cw - 68, y + 56, 76, 24);
        }

        mcpSetupLink.setBounds (20, y + cardHeight + 8, 190, 24);
        y += cardHeight + 8 + 48;
    }

    y += addText ("Privacy", 20, y, cw, 18.0f, accentColour, true) + 8;
    telemetryToggle.setBounds (20, y, cw, 24);
    y += 32;

    // This is the same text as the toggle's tooltip; when it is empty, no paragraph is added.
    const juce::String disclosure (TelemetryClient::getSummaryDisclosureText());

    if (disclosure.isNotEmpty())
        y += addText (disclosure, 20, y, cw, 14.0f, textColour, false) + 12;

    termsLink.setBounds (20, y, 160, 24);
    y += 48;

    y += addText ("Third-party notices", 20, y, cw, 18.0f, accentColour, true) + 8;

    const auto notice = config.thirdPartyNotice.isNotEmpty() ? "Built with JUCE. " + config.thirdPartyNotice
                                                             : juce::String ("Built with JUCE.");
    y += addText (notice, 20, y, cw, 14.0f, textColour, false) + 12;

    extraLink.setVisible (config.extraLinkUrl.isNotEmpty());

    if (extraLink.isVisible())
    {
        extraLink.setBounds (20, y, cw, 24);
        y += 32;
    }

    thirdPartyLink.setBounds (20, y, 180, 24);

    // The height comes from the final y, and the viewport scrolls vertically over it.
    setSize (width, y + 44);
    repaint();
}

void HelpDialog::Content::paint (juce::Graphics& g)
{
    // Empty rectangles are skipped; layout leaves them empty for cards that are not shown.
    const auto drawCard = [&g] (juce::Rectangle<int> card, juce::Colour outline)
    {
        if (card.getWidth() <= 0 || card.getHeight() <= 0)
            return;

        g.setColour (surfaceColour);
        g.fillRoundedRectangle (card.toFloat(), 6.0f);
        g.setColour (outline);
        g.drawRoundedRectangle ((float) card.getX() + 0.5f, (float) card.getY() + 0.5f,
                                (float) juce::jmax (0, card.getWidth() - 1), (float) juce::jmax (0, card.getHeight() - 1),
                                6.0f, 1.0f);
    };

    drawCard (updateCard, updateAccentColour);
    drawCard (mcpCard, borderColour);

    for (const auto& block : textBlocks)
        block.textLayout->draw (g, block.bounds);
}

void HelpDialog::Content::copyInstanceId()
{
    // With no ID shown, a click changes nothing, not even the button text.
    if (displayedInstanceId.isEmpty())
        return;

    // The answer comes a moment later: a failure replaces "Copied" until the restore.
    halvern::TextClipboard::copy (displayedInstanceId, [safeThis = juce::Component::SafePointer<Content> (this)] (halvern::TextClipboard::Result result)
    {
        if (safeThis != nullptr && ! result.ok())
            safeThis->copyIdButton.setButtonText ("Copy failed");
    });
    copyIdButton.setButtonText ("Copied");

    // Each click restores on its own; the restore is dropped when the dialog is gone by then.
    juce::Timer::callAfterDelay (1200, [safeThis = juce::Component::SafePointer<Content> (this)]
    {
        if (safeThis != nullptr)
            safeThis->copyIdButton.setButtonText ("Copy ID");
    });
}

//==============================================================================
HelpDialog::HelpDialog (HelpDialogConfig configToUse)
    : config (std::move (configToUse)),
      content (*this)
{
    setLookAndFeel (&lookAndFeel);
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    setTitle ("Help & Privacy");

    // false means the viewport does not own the content, so the destructor detaches it first.
    viewport.setViewedComponent (&content, false);
    // Only vertical scrolling; the horizontal scrollbar is never shown.
    viewport.setScrollBarsShown (true, false, true, false);
    viewport.setSingleStepSizes (16, 48);
    viewport.setScrollBarThickness (6);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, accentColour);

    addAndMakeVisible (viewport);
    addAndMakeVisible (closeButton);

    closeButton.onClick = [this] { hideAndNotify(); };

    setupIcon (websiteButton, globeSvg, "Open Halvern website", MakerWebsite::getPageUrl ("/"));
    setupIcon (discordButton, communitySvg, "Join Halvern on Discord", MakerWebsite::discordInviteUrl);
    setupIcon (emailButton, envelopeSvg, "Contact HALVERN support", {});
    setupIcon (documentationButton, bookSvg, "Open " + config.productName + " user guide", config.guideUrl);

    // Assigned after setupIcon, whose own onClick (with an empty URL) this replaces. Without
    // onContact, the click opens the contact page instead.
    emailButton.onClick = [this]
    {
        if (onContact)
            onContact();
        else
            WebLinkButton::openInBrowser (MakerWebsite::getPageUrl ("/contact/"));
    };

    // resized also skips this icon's slot when there is no guide URL.
    documentationButton.setVisible (config.guideUrl.isNotEmpty());
    closeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

HelpDialog::~HelpDialog()
{
    // Teardown order: detach the content, destroy the tooltip window that uses lookAndFeel, then
    // drop this component's use of lookAndFeel before that member itself is destroyed.
    viewport.setViewedComponent (nullptr, false);
    tooltipWindow.reset();
    setLookAndFeel (nullptr);
}

// The tooltip window exists only while the dialog is visible. It is created on showing, with a 700
// ms delay, and destroyed on hiding.
void HelpDialog::visibilityChanged()
{
    if (! isVisible())
    {
        tooltipWindow.reset();
        return;
    }

    if (tooltipWindow == nullptr)
    {
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 700);
        tooltipWindow->setLookAndFeel (&lookAndFeel);
    }
}

void HelpDialog::setupIcon (juce::DrawableButton& button, const char* svg, const juce::String& tooltip,
                            const juce::String& url)
{
    // If the SVG fails to parse, the button has no images but still gets its tooltip, cursor and
    // click. When it succeeds, the hover and pressed states use the white copy.
    if (auto xml = juce::parseXML (juce::String::fromUTF8 (svg)))
    {
        if (auto drawable = juce::Drawable::createFromSVG (*xml))
        {
            auto brightened = drawable->createCopy();
            brightened->replaceColour (textColour, juce::Colours::white);
            button.setImages (drawable.get(), brightened.get(), brightened.get());
        }
    }

    button.setTooltip (tooltip);
    button.setEdgeIndent (2);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The URL is captured by value; when it is empty, a click does nothing.
    button.onClick = [url]
    {
        if (url.isNotEmpty())
            WebLinkButton::openInBrowser (url);
    };

    addAndMakeVisible (button);
}

void HelpDialog::hideAndNotify()
{
    // The dialog is hidden before onClose runs, so the callback already sees it hidden.
    setVisible (false);

    if (onClose)
        onClose();
}

// Painting uses the same panel geometry as resized(), so the drawn panel and the placed controls
// agree. The title is 265 narrower than the panel to leave room for the icons and the close
// button.
void HelpDialog::paint (juce::Graphics& g)
{
    const auto panel = getPanelGeometry (getWidth(), getHeight()).panel;
    const auto px = panel.getX(), py = panel.getY(), pw = panel.getWidth(), ph = panel.getHeight();

    g.fillAll (scrimColour);

    g.setColour (panelColour);
    g.fillRoundedRectangle (panel.toFloat(), 6.0f);

    // Only the header's top corners are round.
    g.setColour (headerColour);
    g.fillRoundedRectangle (juce::Rectangle<int> (px, py, pw, headerHeight).toFloat(), 6.0f);
    // This square strip, starting 6 pixels down, covers the header's lower rounded corners.
    g.fillRect (px, py + 6, pw, headerHeight - 6);

    g.setColour (textColour);
    g.setFont (makeFont (22.0f, true));
    g.drawFittedText ("Help & Privacy", px + 25, py, juce::jmax (1, pw - 265), headerHeight,
                      juce::Justification::centredLeft, 1, 0.75f);

    const auto footerTop = py + ph - footerHeight;
    g.setColour (headerColour);
    g.fillRect (px, footerTop, pw, footerHeight);
    g.setColour (separatorColour);
    g.drawHorizontalLine (footerTop, (float) px, (float) (px + pw));

    // The version text ends 25 pixels inside the panel's right edge. At pw 880, versionRoom is 830
    // and the 90-pixel text runs from px + 765 to px + 855.
    const auto versionRoom = juce::jmax (0, pw - 50);
    const auto versionWidth = juce::jmin (90, versionRoom);
    g.setColour (mutedTextColour);
    g.setFont (makeFont (12.0f, false));
    g.drawText ("v" + config.version, px + 25 + versionRoom - versionWidth, footerTop, versionWidth, footerHeight,
                juce::Justification::centredRight, true);

    g.setColour (borderColour);
    g.drawRoundedRectangle ((float) px + 0.5f, (float) py + 0.5f,
                            (float) juce::jmax (0, pw - 1), (float) juce::jmax (0, ph - 1), 6.0f, 1.0f);
}

void HelpDialog::resized()
{
    const auto geometry = getPanelGeometry (getWidth(), getHeight());
    const auto& panel = geometry.panel;
    const auto px = panel.getX(), py = panel.getY(), pw = panel.getWidth(), ph = panel.getHeight();

    // The header is capped by the available height and the footer by whatever the header leaves,
    // so a tiny dialog never gets a negative viewport.
    const auto hh = juce::jmin (headerHeight, geometry.availableHeight);
    const auto rest = ph - hh;
    const auto fh = juce::jmin (footerHeight, rest);

    // For pw 880 the close button starts at px + 787 and ends at px + 855, the same right edge as
    // the version text.
    closeButton.setBounds (px + juce::jmax (0, pw - 50) - 43, py + 15, 68, 24);

    const auto hasGuide = config.guideUrl.isNotEmpty();
    // The four icons are 30 apart, starting 132 left of the close button, which leaves an 18-pixel
    // gap before it. Without a guide, the start moves 30 right so the three remaining icons keep
    // that gap.
    auto x = closeButton.getX() - 132 + (hasGuide ? 0 : 30);

    for (auto* icon : { &websiteButton, &discordButton, &emailButton, &documentationButton })
    {
        if (icon == &documentationButton && ! hasGuide)
            continue;

        icon->setBounds (x, closeButton.getY(), 24, 24);
        x += 30;
    }

    // The viewport sits 10 pixels inside the panel, below the header and above the footer. For ph
    // 680 that is 680 - 55 - 38 - 20 = 567 tall.
    viewport.setBounds (px + 10, py + hh + 10, juce::jmax (0, pw - 20), juce::jmax (0, rest - fh - 20));
    // Content is 12 narrower than the viewport, so the 6-pixel scrollbar never covers it.
    content.layout (juce::jmax (1, viewport.getWidth() - 12));
    repaint();
}

bool HelpDialog::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();

    // Escape closes only without Shift, Ctrl or Alt; every other key goes to the viewport, which
    // can scroll with it.
    if (key.getKeyCode() == juce::KeyPress::escapeKey
        && ! modifiers.isShiftDown() && ! modifiers.isCtrlDown() && ! modifiers.isAltDown())
    {
        hideAndNotify();
        return true;
    }

    return viewport.keyPressed (key);
}

} // namespace halvern
