/*
 * Draws a small count button that opens an asynchronous popup menu of repeat counts on each click
 * and sends the choice out through onRepeatCountChosen. The button never writes repeatCount or its
 * own text; the owner does that. The menu draws with menuLookAndFeel, whose item-size override
 * sizes the section header. The open menu window is therefore kept in openMenu, and it is closed
 * before a new menu opens and before that look-and-feel is destroyed.
 */
#include "editor/widgets/RepeatCountButton.h"

#include "editor/theme/TessaryTheme.h"
#include "kit/PopupMenuPlacement.h"

#include <cmath>

namespace
{
// Menu item IDs run from 1 to this value, and the menu callback ignores any result above it.
constexpr int maximumRepeatCount = 8;
// Passed as the menu's standard item height, which the header measurement also reads: 24 here
// gives a 30 px header.
constexpr int menuItemHeight = 24;

// The 7.0.5 header row asks for the item size with this height, and no other row does.
constexpr int headerMeasurementHeight = -1;
} // namespace

//==============================================================================
void RepeatCountButton::RepeatMenuLookAndFeel::getIdealPopupMenuSectionHeaderSizeWithOptions (
    const juce::String& text, int standardMenuItemHeight, int& idealWidth, int& idealHeight,
    const juce::PopupMenu::Options&)
{
    const auto font = getPopupMenuFont().boldened();
    // The header's width is the bold text width rounded up, plus 20 px of margin; for example,
    // text 45.3 px wide gives 66.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 20;
    // Without a positive item height, the header falls back to a fixed 30 px.
    idealHeight = standardMenuItemHeight >= 1 ? standardMenuItemHeight + 6 : 30;
}

void RepeatCountButton::RepeatMenuLookAndFeel::getIdealPopupMenuItemSizeWithOptions (
    const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth, int& idealHeight,
    const juce::PopupMenu::Options& options)
{
    // Separators, and items measured with any height other than -1, keep the base look's sizes;
    // only the header request is rewritten.
    if (isSeparator || standardMenuItemHeight != headerMeasurementHeight)
    {
        juce::LookAndFeel_V4::getIdealPopupMenuItemSizeWithOptions (text, isSeparator, standardMenuItemHeight,
                                                                   idealWidth, idealHeight, options);
        return;
    }

    int width = 0, height = 0;
    // The target comes from the menu's own standard item height (24 from showRepeatMenu, so 30
    // px), not from the -1 that was passed in.
    getIdealPopupMenuSectionHeaderSizeWithOptions (text, options.getStandardItemHeight(), width, height, options);

    // The framework then adds half the height and a quarter of the width (rounded down); answer
    // the smallest sizes that grow to the wanted ones.
    idealHeight = (2 * height + 2) / 3;
    idealWidth = (4 * width + 4) / 5;

    // The loops only ever raise the guesses. Example for a 30 x 66 header: the guesses are 62 / 3
    // = 20 and 268 / 5 = 53. Since 20 + 10 = 30 and 53 + 13 = 66 already reach the targets,
    // nothing is added, whereas 19 and 52 would only grow to 28 and 65.
    while (idealHeight + idealHeight / 2 < height)
        ++idealHeight;

    while (idealWidth + idealWidth / 4 < width)
        ++idealWidth;
}

//==============================================================================
RepeatCountButton::RepeatCountButton()
    : juce::Button ("Repeat")
{
    // Focus lets paintButton draw its focus ring.
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);

    // Only the menu's look-and-feel gets these colours; paintButton uses theme colours directly.
    menuLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, TessaryTheme::Mocha::mantle);
    menuLookAndFeel.setColour (juce::PopupMenu::textColourId, TessaryTheme::Mocha::text);
    menuLookAndFeel.setColour (juce::PopupMenu::headerTextColourId, TessaryTheme::Mocha::text);
    menuLookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, TessaryTheme::Mocha::surface1);
    menuLookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, TessaryTheme::Mocha::text);

    onClick = [this] { showRepeatMenu(); };
}

RepeatCountButton::~RepeatCountButton()
{
    // The open menu window draws with menuLookAndFeel, a member, so it is dismissed here before
    // the members are destroyed.
    closeOpenMenu();
}

juce::String RepeatCountButton::countText (int count)
{
    // A fixed UTF-8 sign followed by the decimal count; SequenceStrip sets this same text as the
    // button label.
    return juce::String (juce::CharPointer_UTF8 ("\xc3\x97")) + juce::String (count);
}

void RepeatCountButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    using namespace TessaryTheme;

    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    // The area is inset 1 px on each side and clamped at zero, so a button under 2 px wide gets an
    // empty area rather than a negative one.
    const juce::Rectangle<float> area (1.0f, 1.0f, juce::jmax (0.0f, width - 2.0f), juce::jmax (0.0f, height - 2.0f));
    const auto focused = hasKeyboardFocus (true);

    // A background appears only while the button is pressed, hovered or focused, with the stronger
    // surface2 used while pressed.
    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted || focused)
    {
        g.setColour (shouldDrawButtonAsDown ? Mocha::surface2 : Mocha::surface1);
        g.fillRoundedRectangle (area, 3.0f);
    }

    // The 2 px focus ring takes precedence over the 1 px hover outline.
    if (focused)
    {
        g.setColour (Mocha::lavender);
        g.drawRoundedRectangle (area, 3.0f, 2.0f);
    }
    else if (shouldDrawButtonAsHighlighted)
    {
        g.setColour (Mocha::overlay2);
        g.drawRoundedRectangle (area, 3.0f, 1.0f);
    }

    // The text is dim when disabled, muted at the default count of 1 and accented above 1, so
    // repeated tiles stand out.
    g.setColour (! isEnabled() ? Mocha::overlay0 : (repeatCount <= 1 ? Mocha::subtext1 : Mocha::mauve));
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawFittedText (getButtonText(),
                      juce::Rectangle<int> (1, 1, juce::roundToInt (juce::jmax (0.0f, width - 2.0f)),
                                            juce::roundToInt (juce::jmax (0.0f, height - 2.0f))),
                      juce::Justification::centred, 1);
}

juce::PopupMenu RepeatCountButton::createRepeatMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLookAndFeel);
    menu.addSectionHeader ("Repeat");

    // Item IDs equal the counts, so the callback's result is the chosen count itself; 0 stays free
    // for a dismissed menu.
    for (int count = 1; count <= maximumRepeatCount; ++count)
        menu.addItem (count, countText (count), true, count == repeatCount);

    return menu;
}

void RepeatCountButton::showRepeatMenu()
{
    // At most one menu per button: a new click first dismisses the previous menu.
    closeOpenMenu();

    auto menu = createRepeatMenu();

    const auto options = halvern::PopupMenuPlacement::placeWithinEditor (juce::PopupMenu::Options()
                                                                             .withTargetComponent (this)
                                                                             .withDeletionCheck (*this)
                                                                             .withMinimumWidth (80)
                                                                             .withMaximumNumColumns (1)
                                                                             .withStandardItemHeight (menuItemHeight));

    // The callback runs after the menu ends, possibly after this button has been deleted, so it
    // holds a SafePointer rather than a raw this.
    menu.showMenuAsync (options, [safeThis = juce::Component::SafePointer<RepeatCountButton> (this)] (int result)
    {
        if (safeThis == nullptr)
            return;

        // The window is finished whatever the result, so the pointer is cleared before any report.
        safeThis->openMenu = nullptr;

        // 0 (dismissed), out-of-range results and the current count are all dropped, so only a
        // real change is reported.
        if (result < 1 || result > maximumRepeatCount || result == safeThis->repeatCount)
            return;

        // The function is copied before the call, so the call stays valid even if the owner
        // reassigns onRepeatCountChosen or deletes this button inside it.
        if (auto report = safeThis->onRepeatCountChosen)
            report (result);
    });

    // The menu window has just entered its modal state: it is the top modal component.
    openMenu = juce::Component::getCurrentlyModalComponent();
}

void RepeatCountButton::closeOpenMenu()
{
    if (auto* menuWindow = openMenu.getComponent())
    {
        // What the framework does when it dismisses a menu: the result 0 reaches nobody here,
        // and the window forgets this button's look-and-feel before that is destroyed.
        menuWindow->setLookAndFeel (nullptr);
        menuWindow->exitModalState (0);
        menuWindow->setVisible (false);
    }

    // This is also cleared when the window has already gone away by itself.
    openMenu = nullptr;
}
