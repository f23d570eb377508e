/*
 * Draws the first-run consent card over the whole component: a translucent scrim, then a centred
 * card holding a message, a privacy heading, the consent toggle, the disclosure text and a footer
 * with the terms link and Continue. getDialogBounds sizes the card from measured text heights,
 * resized cuts the same heights into stored text areas and child bounds, and paint recomputes the
 * card and draws into those areas, so all three must measure with the same width and font.
 * Continue runs complete, which stores the choice through the telemetry client, hides the card and
 * then calls onComplete.
 */
#include "kit/WelcomeDialog.h"

namespace halvern
{
namespace
{
const juce::Colour kScrimColour       { 0xd8070911 };
const juce::Colour kDialogColour      { 0xff181926 };
const juce::Colour kHeaderColour      { 0xff1e2030 };
const juce::Colour kFooterColour      { 0xff24273a };
const juce::Colour kRaisedColour      { 0xff2b3042 };
const juce::Colour kHoverColour       { 0xff30364a };
const juce::Colour kBorderColour      { 0xff5b6078 };
const juce::Colour kTextColour        { 0xffcad3f5 };
const juce::Colour kAccentColour      { 0xff8bd5ca };
const juce::Colour kAccentHoverColour { 0xff39c5cf };

// One text height is shared by measuring and drawing, so the heights reserved in layout match what
// paint lays out.
constexpr float textFontHeight = 13.5f;
constexpr int headerHeight = 45;
// Both bands are clamped in layout when the card is shorter than they are, so these are the most
// they get, not a guaranteed size.
constexpr int footerHeight = 40;

// Header, the margins above and below the content, the gap, the heading, the toggle and the footer.
constexpr int fixedCardHeight = headerHeight + 10 + 10 + 6 + 18 + 22 + footerHeight;

// The same bold face serves the buttons, the toggle, the link and the headings; only the height
// varies.
juce::Font boldFont (float height)
{
    return juce::Font (height, juce::Font::bold);
}

// Builds the single-run text used for both measuring and drawing, so the extra line spacing counts
// in the measured height too.
juce::AttributedString makeWrappedText (const juce::String& text, float fontHeight, juce::Colour colour)
{
    juce::AttributedString attributed;
    attributed.append (text, juce::Font (fontHeight), colour);
    attributed.setJustification (juce::Justification::topLeft);
    attributed.setLineSpacing (2.0f);
    return attributed;
}

// The text wraps at the area's width and is clipped to its height, so a squeezed area loses lines
// at the bottom.
void drawWrappedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float fontHeight,
                      juce::Colour colour)
{
    juce::TextLayout layout;
    layout.createLayout (makeWrappedText (text, fontHeight, colour), (float) area.getWidth(), (float) area.getHeight());
    layout.draw (g, area.toFloat());
}

// Rounds the layout height up, so 35.2 pixels becomes 36 and the last line is never cut by a
// pixel. The width is at least 1 and the result is at least 1, so an empty area or empty text
// still measures.
int getWrappedTextHeight (const juce::String& text, int width, float fontHeight)
{
    juce::TextLayout layout;
    layout.createLayout (makeWrappedText (text, fontHeight, kTextColour), (float) juce::jmax (width, 1));
    return juce::jmax (1, (int) (layout.getHeight() + 0.999f));
}

// The same disclosure text appears in the toggle's tooltip and in the card, and is measured in
// both getDialogBounds and resized.
juce::String getDisclosureText()
{
    return TelemetryClient::getSummaryDisclosureText();
}

// The rectangle inside the component, shrunk by inset on every side and never negative; 0.5 keeps
// a 1-pixel stroke inside the bounds.
juce::Rectangle<float> getOutlineShape (const juce::Component& component, float inset)
{
    return { inset, inset,
             juce::jmax (0.0f, (float) component.getWidth() - 2.0f * inset),
             juce::jmax (0.0f, (float) component.getHeight() - 2.0f * inset) };
}
} // namespace

//==============================================================================
void WelcomeDialog::DialogButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                   const juce::Colour& backgroundColour,
                                                                   bool shouldDrawButtonAsHighlighted,
                                                                   bool shouldDrawButtonAsDown)
{
    // Both blends apply when a button is hovered and pressed: first 14% towards the accent, then
    // 24% more.
    const auto shape = getOutlineShape (button, 0.5f);
    auto colour = backgroundColour;

    if (shouldDrawButtonAsHighlighted)
        colour = colour.interpolatedWith (kAccentColour, 0.14f);

    if (shouldDrawButtonAsDown)
        colour = colour.interpolatedWith (kAccentColour, 0.24f);

    g.setColour (colour);
    g.fillRoundedRectangle (shape, 6.0f);

    // Only Continue sets this property in the constructor, so it alone gets an accent border;
    // other buttons get the plain border.
    const auto isPrimary = (bool) button.getProperties().getWithDefault ("isPrimary", false);
    g.setColour (isPrimary ? kAccentColour : kBorderColour);
    g.drawRoundedRectangle (shape, 6.0f, 1.0f);

    // The focus ring sits 2.5 pixels in, inside the outer border, so both stay visible.
    if (button.hasKeyboardFocus (true))
    {
        g.setColour (kTextColour.withAlpha (0.82f));
        g.drawRoundedRectangle (getOutlineShape (button, 2.5f), 4.0f, 1.0f);
    }
}

void WelcomeDialog::DialogButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId));
    g.setFont (boldFont (textFontHeight));
    // Six pixels of padding each side, one line, shrunk to fit rather than wrapped.
    g.drawFittedText (button.getButtonText(), 6, 0, juce::jmax (0, button.getWidth() - 12), button.getHeight(),
                      juce::Justification::centred, 1);
}

void WelcomeDialog::ToggleLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& toggle,
                                                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = toggle.getWidth(), h = toggle.getHeight();
    // The box's slot is 20 pixels wide, or the whole toggle if narrower; the label starts 4 pixels
    // after it.
    const auto boxZone = juce::jmin (w, 20);
    // Centres a 15-pixel box in a 16-pixel slot; for a 22-pixel-high toggle the box's top is (22 -
    // 16) / 2 + 0.5 = 3.5 and its left is (20 - 16) / 2 + 0.5 = 2.5.
    const juce::Rectangle<float> box ((float) ((boxZone - 16) / 2) + 0.5f, (float) ((h - 16) / 2) + 0.5f, 15.0f, 15.0f);

    auto fill = shouldDrawButtonAsHighlighted ? kHoverColour : kRaisedColour;

    if (shouldDrawButtonAsDown)
        fill = fill.interpolatedWith (kAccentColour, 0.14f);

    g.setColour (fill);
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (kBorderColour);
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    if (toggle.getToggleState())
    {
        // Tick points are offsets within the 15-pixel box, so the mark follows the box wherever it
        // is centred.
        juce::Path tick;
        tick.startNewSubPath (box.getX() + 3.0f, box.getY() + 7.5f);
        tick.lineTo (box.getX() + 6.5f, box.getY() + 11.8f);
        tick.lineTo (box.getX() + 12.4f, box.getY() + 3.2f);

        g.setColour (kTextColour);
        g.strokePath (tick, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour (toggle.findColour (juce::ToggleButton::textColourId));
    g.setFont (boldFont (textFontHeight));
    g.drawFittedText (toggle.getButtonText(), boxZone + 4, 0, juce::jmax (0, w - boxZone - 4), h,
                      juce::Justification::centredLeft, 1);

    // The focus outline surrounds the whole toggle, box and label together, unlike the buttons'
    // inset ring.
    if (toggle.hasKeyboardFocus (true))
    {
        g.setColour (kAccentColour.withAlpha (0.72f));
        g.drawRoundedRectangle (getOutlineShape (toggle, 0.5f), 4.0f, 1.0f);
    }
}

WelcomeDialog::LinkButton::LinkButton (const juce::String& linkText, const juce::URL& address)
    : WebLinkButton (linkText, address)
{
}

void WelcomeDialog::LinkButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                             bool shouldDrawButtonAsDown)
{
    // The accent colour set in the dialog's constructor is the resting colour; hover replaces it,
    // a little stronger while pressed.
    auto colour = findColour (juce::HyperlinkButton::textColourId);

    if (shouldDrawButtonAsHighlighted)
        colour = kAccentHoverColour.withAlpha (shouldDrawButtonAsDown ? 0.95f : 0.88f);

    g.setColour (colour);
    g.setFont (boldFont (textFontHeight));
    // The link draws only its text, with no underline or background, clipped to one pixel inside
    // each side.
    g.drawText (getButtonText(), 1, 0, juce::jmax (0, getWidth() - 2), getHeight(),
                juce::Justification::centredLeft, true);
}

//==============================================================================
WelcomeDialog::WelcomeDialog (TelemetryClient& telemetryToUse, Config config)
    : telemetry (telemetryToUse),
      productName (telemetryToUse.getProductName().trim()),
      message (config.message.trim()),
      termsLink ("Terms & Privacy", juce::URL (config.termsUrl))
{
    // A blank name after trimming would leave the title and toggle reading "Welcome to " and "Help
    // improve ".
    if (productName.isEmpty())
        productName = "Product";

    setName ("Welcome to " + productName);
    // The component itself takes clicks across its whole area, not only its children, which is
    // what keeps the editor beneath unusable while the card shows.
    setInterceptsMouseClicks (true, true);

    consentToggle.setLookAndFeel (&toggleLookAndFeel);
    consentToggle.setButtonText ("Help improve " + productName);
    // Ticked by default, without a notification, since nothing listens for toggle changes; the
    // state is only read in complete.
    consentToggle.setToggleState (true, juce::dontSendNotification);
    consentToggle.setColour (juce::ToggleButton::textColourId, kTextColour);
    consentToggle.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    consentToggle.setTooltip (getDisclosureText());
    addAndMakeVisible (consentToggle);

    // The link keeps the default look-and-feel and paints itself through its own paintButton, so
    // only its colour is set here.
    termsLink.setColour (juce::HyperlinkButton::textColourId, kAccentColour);
    termsLink.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (termsLink);

    continueButton.setLookAndFeel (&dialogButtonLookAndFeel);
    // Read back by drawButtonBackground to choose the accent border.
    continueButton.getProperties().set ("isPrimary", true);
    continueButton.setColour (juce::TextButton::buttonColourId, kAccentColour);
    continueButton.setColour (juce::TextButton::textColourOffId, kDialogColour);
    continueButton.setColour (juce::TextButton::textColourOnId, kDialogColour);
    continueButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Continue is the only control that closes the card; nothing else calls complete.
    continueButton.onClick = [this] { complete(); };
    addAndMakeVisible (continueButton);
}

WelcomeDialog::~WelcomeDialog()
{
    // Detaches the buttons from the member look-and-feels before any member is destroyed.
    consentToggle.setLookAndFeel (nullptr);
    continueButton.setLookAndFeel (nullptr);
}

bool WelcomeDialog::showIfNeeded()
{
    // The telemetry client alone decides whether the card is due; a false result leaves visibility
    // untouched.
    if (! telemetry.shouldShowWelcome())
        return false;

    // Re-ticks the toggle so an untick from an earlier showing does not carry over.
    consentToggle.setToggleState (true, juce::dontSendNotification);
    setVisible (true);
    return true;
}

void WelcomeDialog::complete()
{
    // The client decides what is stored; a failed settings write still closes the card and
    // reports the choice, and the next editor shows the card again.
    const auto consent = consentToggle.getToggleState();
    // Consent is stored before the welcome is acknowledged, the card is hidden, and only then is
    // the caller told; onComplete may be empty.
    telemetry.setTelemetryEnabled (consent);
    telemetry.acknowledgeWelcome();
    setVisible (false);

    if (onComplete)
        onComplete (consent);
}

juce::Rectangle<int> WelcomeDialog::getDialogBounds (juce::Rectangle<int> area) const
{
    // Twelve pixels of margin each side horizontally and four vertically; the card is at most 540
    // wide, and the text is 18 in from each card edge. For an 800 x 600 area: freeWidth 776, card
    // 540, text 504.
    const auto freeWidth = juce::jmax (0, area.getWidth() - 24);
    const auto cardWidth = juce::jmin (freeWidth, 540);
    const auto textWidth = juce::jmax (1, cardWidth - 36);
    const auto freeHeight = juce::jmax (0, area.getHeight() - 8);

    // The message gets at least one line (18) even if empty. With a 36-pixel message and a
    // 54-pixel disclosure, text is 90 and the card 90 + 151 = 241 high, placed at x 12 + 118 = 130
    // and y 4 + (592 - 241) / 2 = 179.
    const auto textHeight = juce::jmax (18, getWrappedTextHeight (message, textWidth, textFontHeight))
                          + getWrappedTextHeight (getDisclosureText(), textWidth, textFontHeight);
    // When the area is too short, the card takes all the free height and resized squeezes its
    // content.
    const auto cardHeight = juce::jmin (freeHeight, textHeight + fixedCardHeight);

    return { area.getX() + 12 + (freeWidth - cardWidth) / 2,
             area.getY() + 4 + (freeHeight - cardHeight) / 2,
             cardWidth, cardHeight };
}

void WelcomeDialog::resized()
{
    // Uses the same card and the same inner width as getDialogBounds, so the text heights measured
    // here match those that sized the card.
    const auto card = getDialogBounds (getLocalBounds());
    const auto left = card.getX() + 18;
    const auto inner = juce::jmax (0, card.getWidth() - 36);

    // The header is served first, then the footer from what is left, then the content; a card
    // under 45 pixels high gets only a clipped header.
    const auto header = juce::jmin (card.getHeight(), headerHeight);
    const auto rest = card.getHeight() - header;
    const auto footer = juce::jmin (rest, footerHeight);
    const auto footerTop = card.getBottom() - footer;

    const auto buttonTop = footerTop + 6;
    // The buttons sit 6 pixels inside the footer at top and bottom: 28 pixels high in a full
    // 40-pixel footer.
    const auto buttonHeight = juce::jmax (0, footer - 12);
    const auto continueWidth = juce::jmin (inner, 88);
    continueButton.setBounds (left + inner - continueWidth, buttonTop, continueWidth, buttonHeight);
    // The link takes what Continue leaves, at most 144 pixels; on a 504-wide interior Continue is
    // 88 wide and the link 144.
    termsLink.setBounds (left, buttonTop, juce::jmax (0, juce::jmin (inner - continueWidth, 144)), buttonHeight);

    // The content is cut in layout order: the disclosure loses room first, the message last.
    auto room = juce::jmax (0, rest - footer - 20);
    // Content starts 10 pixels below the header; the 20 taken from room are this margin and the
    // one above the footer.
    auto y = card.getY() + header + 10;

    // Hands out rows top to bottom from the remaining room, so a row past the end gets height 0 at
    // the current y. With 136 pixels of room: message 36, gap 6, heading 18 and toggle 22 leave
    // exactly 54 for the disclosure.
    const auto take = [&room, &y] (int wanted)
    {
        const auto height = juce::jmin (room, wanted);
        const auto top = y;
        room -= height;
        y += height;
        return std::pair<int, int> { top, height };
    };

    const auto [messageTop, messageHeight] = take (juce::jmax (18, getWrappedTextHeight (message, inner, textFontHeight)));
    messageArea = { left, messageTop, inner, messageHeight };

    // The gap between the message and the heading; its area is not kept.
    take (6);

    const auto [headingTop, headingHeight] = take (18);
    privacyHeadingArea = { left, headingTop, inner, headingHeight };

    const auto [toggleTop, toggleHeight] = take (22);
    consentToggle.setBounds (left, toggleTop, inner, toggleHeight);

    // In a 120-pixel card, room is 75 - 40 - 20 = 15: the message gets all 15, and the heading,
    // toggle and disclosure get 0.
    const auto [disclosureTop, disclosureHeight] = take (getWrappedTextHeight (getDisclosureText(), inner, textFontHeight));
    disclosureArea = { left, disclosureTop, inner, disclosureHeight };
}

void WelcomeDialog::paint (juce::Graphics& g)
{
    // The scrim covers the whole component around the card.
    g.fillAll (kScrimColour);

    const auto card = getDialogBounds (getLocalBounds());
    // Shrinking the card by 1 pixel keeps the 2-pixel border drawn at the end mostly inside the
    // card.
    const auto shape = card.toFloat().withSizeKeepingCentre (juce::jmax (0.0f, (float) card.getWidth() - 1.0f),
                                                             juce::jmax (0.0f, (float) card.getHeight() - 1.0f));
    g.setColour (kDialogColour);
    g.fillRoundedRectangle (shape, 6.0f);

    // Recomputes the bands the same way as resized, so the header and footer bands line up with
    // the controls placed there.
    const auto header = juce::jmin (card.getHeight(), headerHeight);
    const auto rest = card.getHeight() - header;
    const auto footer = juce::jmin (rest, footerHeight);
    const auto footerTop = card.getBottom() - footer;

    juce::Path headerBand;
    // Rounds only the two top corners, so the band's lower edge meets the card body square.
    headerBand.addRoundedRectangle ((float) card.getX(), (float) card.getY(), (float) card.getWidth(), (float) header,
                                    6.0f, 6.0f, true, true, false, false);
    g.setColour (kHeaderColour);
    g.fillPath (headerBand);

    g.setColour (kTextColour);
    g.setFont (boldFont (22.0f));
    // Title drawn on one line, shrunk to fit, in the header band with the same 18-pixel inset as
    // the content.
    g.drawFittedText ("Welcome to " + productName, card.getX() + 18, card.getY(), juce::jmax (0, card.getWidth() - 36),
                      header, juce::Justification::centredLeft, 1);

    g.setColour (kFooterColour.withAlpha (0.72f));
    g.fillRect (card.getX(), footerTop, card.getWidth(), footer);
    g.setColour (kBorderColour.withAlpha (0.38f));
    g.drawLine ((float) card.getX() + 1.0f, (float) footerTop, (float) card.getRight() - 1.0f, (float) footerTop, 1.0f);

    // The text areas come from resized; paint does not lay them out again.
    drawWrappedText (g, message, messageArea, textFontHeight, kTextColour);

    g.setColour (kAccentColour);
    g.setFont (boldFont (16.0f));
    g.drawFittedText ("Privacy", privacyHeadingArea, juce::Justification::centredLeft, 1);

    drawWrappedText (g, getDisclosureText(), disclosureArea, textFontHeight, kTextColour.withAlpha (0.9f));

    g.setColour (kBorderColour);
    // The border is drawn last, so it sits over the header and footer bands at the edges.
    g.drawRoundedRectangle (shape, 6.0f, 2.0f);
}

} // namespace halvern
