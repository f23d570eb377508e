/*
 * Checks RepeatCountButton's label, cursor and focus flag, the text colour it paints for each
 * count and enabled state, and the body and outline it paints for hover, press and focus. Painting
 * is checked by rendering the button alone into an image and sampling pixels. The menu is checked
 * both as the PopupMenu that createRepeatMenu returns and, once shown, inside a ButtonWindow whose
 * popup host receives it. RepeatMenuLookAndFeel's header measurement is checked against the
 * framework's own sizing. ButtonWindow records each count the button reports, so a test can tell a
 * real choice from a re-choice of the current count or a dismissal.
 */
#include "editor/widgets/RepeatCountButton.h"
#include "editor/theme/TessaryTheme.h"
#include "kit/PopupMenuPlacement.h"

#include "kit/KitTestSupport.h"
#include "kit/ScalableTestEditor.h"

#include <gtest/gtest.h>

namespace
{
using namespace TessaryTheme;

// Uses the button's own formatter, so expectations change with the widget's label format instead
// of copying it.
juce::String times (int count)
{
    return RepeatCountButton::countText (count);
}

/** The button drawn alone on a transparent image. */
juce::Image render (RepeatCountButton& button, bool highlighted, bool down)
{
    // The image is cleared to transparent, so any pixel the paint leaves alone has alpha 0; the
    // idle checks depend on this.
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    // Calls paintButton directly so hover and down come from the arguments, with no mouse events;
    // focus is still read from the button itself.
    button.paintButton (g, highlighted, down);
    return image;
}

/** The colour of the most opaque pixel in the middle of the button: its text. */
juce::Colour textColourOf (const juce::Image& image)
{
    // Starts fully transparent so the first drawn pixel replaces it; if nothing is drawn in the
    // scanned area, the result is transparent black.
    juce::Colour strongest (0x00000000);

    // Skips 6 rows at the top and bottom and 4 columns at each side so body and outline pixels
    // cannot win; on equal alpha the first pixel found, scanning rows downwards, is kept.
    for (int y = 6; y < image.getHeight() - 6; ++y)
        for (int x = 4; x < image.getWidth() - 4; ++x)
            if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                strongest = image.getPixelAt (x, y);

    return strongest;
}

// Each channel, alpha included, may differ by the tolerance (3 by default) to absorb antialiasing;
// both colours are printed on failure.
void expectNear (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
    EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), tolerance) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
}

/** A window with the menu host an editor has and one repeat button in it. */
class ButtonWindow : public juce::Component
{
public:
    ButtonWindow()
    {
        // The window takes keyboard focus so the focus test can move focus off the button onto it.
        setSize (300, 320);
        setWantsKeyboardFocus (true);
        // The host ignores clicks on itself but passes them to its children and stays above the
        // button, so a menu placed in it can be clicked without blocking the window.
        popupHost.setInterceptsMouseClicks (false, true);
        popupHost.setAlwaysOnTop (true);
        addAndMakeVisible (popupHost);
        addAndMakeVisible (button);
        button.setBounds (40, 20, 24, 24);
        // Appends each reported count in order; tests compare the whole array, so an unexpected
        // extra report also fails.
        button.onRepeatCountChosen = [this] (int count) { chosen.add (count); };
    }

    juce::Component* findShownMenu()
    {
        // Returns the first showing child named "menu", or nullptr once every menu is hidden or
        // removed.
        for (auto* child : popupHost.getChildren())
            if (child->getName() == "menu" && child->isShowing())
                return child;

        return nullptr;
    }

    juce::Component* openMenu()
    {
        // JUCE's triggerClick is delivered through the message loop, so the menu only appears
        // after messages run.
        button.triggerClick();
        TessaryTest::runMessagesUntil ([this] { return findShownMenu() != nullptr; });
        return findShownMenu();
    }

    void waitUntilClosed()
    {
        TessaryTest::runMessagesUntil ([this] { return findShownMenu() == nullptr; });
        // Gives messages posted as the menu closes a chance to run before the caller checks
        // chosen.
        TessaryTest::runMessagesFor (20);
    }

    halvern::PopupMenuPlacement::Host popupHost;
    RepeatCountButton button;
    juce::Array<int> chosen;
};
} // namespace

//==============================================================================
TEST (RepeatCountButton, IsNamedRepeatAndDrawsItsCountInTheColourOfItsState)
{
    RepeatCountButton button;
    EXPECT_EQ (button.getName(), "Repeat");
    EXPECT_EQ (button.getButtonText(), "Repeat");
    EXPECT_TRUE (button.getWantsKeyboardFocus());
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    // The label is the UTF-8 prefix given here followed by the decimal count.
    EXPECT_EQ (times (3), juce::String (juce::CharPointer_UTF8 ("\xc3\x97" "3")));

    struct Case
    {
        int count;
        bool enabled;
        juce::Colour text;
    };

    // A count of 1 uses subtext1 and any higher count uses mauve; a disabled button uses overlay0
    // whatever its count.
    const Case cases[] = {
        { 1, true, Mocha::subtext1 },
        { 2, true, Mocha::mauve },
        { 8, true, Mocha::mauve },
        { 1, false, Mocha::overlay0 },
        { 5, false, Mocha::overlay0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.count) + (c.enabled ? " enabled" : " disabled"));
        // render sizes its image from the button, so the size must be set before painting.
        button.setSize (24, 24);
        button.repeatCount = c.count;
        // The text is set as an owner would set it; paintButton draws the button text, not
        // repeatCount.
        button.setButtonText (times (c.count));
        button.setEnabled (c.enabled);

        const auto image = render (button, false, false);
        expectNear (textColourOf (image), c.text);

        // No body and no outline when idle.
        EXPECT_EQ (image.getPixelAt (3, 12).getAlpha(), 0);
        // Column 3 lies in the body area and column 1 in the outline area, so both must stay
        // untouched when idle.
        EXPECT_EQ (image.getPixelAt (1, 12).getAlpha(), 0);
    }
}

TEST (RepeatCountButton, BodyAndOutlineFollowPressHoverAndFocus)
{
    ButtonWindow window;
    // Putting the window on the desktop lets grabKeyboardFocus take effect, which the focus cases
    // need.
    const halvern::testing::ScopedOnDesktop onDesktop (window, { 40, 40 });
    auto& button = window.button;
    button.setButtonText (times (2));

    struct Case
    {
        const char* name;
        bool highlighted, down, focused;
        juce::Colour body, outline;
    };

    // Pressing picks surface2 over surface1 for the body; focus picks lavender over overlay2 for
    // the outline, even when the mouse is elsewhere.
    const Case cases[] = {
        { "hovered", true, false, false, Mocha::surface1, Mocha::overlay2 },
        { "pressed", true, true, false, Mocha::surface2, Mocha::overlay2 },
        { "focused, mouse elsewhere", false, false, true, Mocha::surface1, Mocha::lavender },
        { "focused and pressed", true, true, true, Mocha::surface2, Mocha::lavender },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Unfocused cases hand focus to the window so a previous case's focus cannot carry over.
        if (c.focused)
            button.grabKeyboardFocus();
        else
            window.grabKeyboardFocus();

        // ASSERT stops the case when the focus grab failed, instead of checking colours for the
        // wrong state.
        ASSERT_EQ (button.hasKeyboardFocus (true), c.focused);
        const auto image = render (button, c.highlighted, c.down);

        // Column 4 of row 12 is inside the body. In the unfocused branch, column 1 is made opaque
        // and compared, within 12, with the halfway mix of body and outline.
        expectNear (image.getPixelAt (4, 12), c.body);

        // The focus ring is 2 px wide and covers the first pixel column fully; the hover line is
        // 1 px wide on the pixel edge and covers it only half.
        if (c.focused)
            expectNear (image.getPixelAt (1, 12), c.outline);
        else
            expectNear (image.getPixelAt (1, 12).withAlpha ((juce::uint8) 255), c.body.interpolatedWith (c.outline, 0.5f), 12);
    }
}

TEST (RepeatCountButton, MenuHasTheRepeatHeaderAndTheCountsWithOneTick)
{
    RepeatCountButton button;

    // 1, 4 and 8 put the tick on the first, a middle and the last count.
    for (const auto current : { 1, 4, 8 })
    {
        button.repeatCount = current;
        // The menu is built from repeatCount at the moment of the call.
        auto menu = button.createRepeatMenu();
        juce::PopupMenu::MenuItemIterator items (menu);

        ASSERT_TRUE (items.next());
        EXPECT_TRUE (items.getItem().isSectionHeader);
        EXPECT_EQ (items.getItem().text, "Repeat");

        int ticks = 0;

        // Item IDs equal the counts, so the ID a menu returns is the chosen count itself.
        for (int count = 1; count <= 8; ++count)
        {
            ASSERT_TRUE (items.next());
            const auto& item = items.getItem();
            EXPECT_EQ (item.itemID, count);
            EXPECT_EQ (item.text, times (count));
            EXPECT_TRUE (item.isEnabled);
            EXPECT_EQ (item.isTicked, count == current);
            // Ticks are also counted on their own, so a second tick fails the test even when each
            // item's own check passes.
            ticks += item.isTicked ? 1 : 0;
        }

        EXPECT_EQ (ticks, 1);
        // No item may follow count 8.
        EXPECT_FALSE (items.next());
    }
}

TEST (RepeatCountButton, HeaderRowIsTheItemHeightPlusSixThroughTheFrameworksMeasurement)
{
    RepeatCountButton::RepeatMenuLookAndFeel look;
    const auto boldWidth = [&] (const juce::String& text)
    {
        // Headers are drawn in the bold popup font; the width is rounded up to whole pixels.
        return (int) std::ceil (look.getPopupMenuFont().boldened().getStringWidthFloat (text));
    };

    for (const auto* text : { "Repeat", "A rather longer header text" })
    {
        for (const auto itemHeight : { 24, 20, 17, 1, 0 })
        {
            SCOPED_TRACE (juce::String (text) + " at " + juce::String (itemHeight));
            const auto options = juce::PopupMenu::Options().withStandardItemHeight (itemHeight);
            // Item height 24 wants 30, 17 wants 23 and 1 wants 7; 0 means the framework default
            // and also wants 30.
            const auto wantedHeight = itemHeight >= 1 ? itemHeight + 6 : 30;

            int width = 0, height = 0;
            look.getIdealPopupMenuSectionHeaderSizeWithOptions (text, itemHeight, width, height, options);
            EXPECT_EQ (height, wantedHeight);
            // Header width is the bold text width plus 20.
            EXPECT_EQ (width, boldWidth (text) + 20);

            // The header row asks with an item height of -1 and grows the answer by half its
            // height and a quarter of its width; the grown size is the header size (a pixel
            // wider or higher where the growth cannot reach it exactly, as for item height 20).
            look.getIdealPopupMenuItemSizeWithOptions (text, false, -1, width, height, options);
            // For item height 24 the item size must be 20 (20 + 10 = 30). For 20 it must be 18,
            // since 18 + 9 = 27 is within one pixel of 26 while 17 + 8 = 25 falls short.
            EXPECT_GE (height + height / 2, wantedHeight);
            EXPECT_LE (height + height / 2, wantedHeight + 1);

            if (itemHeight == 24 || itemHeight == 0)
            {
                EXPECT_EQ (height + height / 2, 30);
            }

            // Width grows by a quarter and must land on the header width or one pixel over.
            EXPECT_GE (width + width / 4, boldWidth (text) + 20);
            EXPECT_LE (width + width / 4, boldWidth (text) + 21);
        }
    }

    // Ordinary rows keep the framework's measurement.
    juce::LookAndFeel_V4 plain;
    int width = 0, height = 0, plainWidth = 0, plainHeight = 0;
    // Empty options and a real item height take the ordinary-row path, not the header path.
    look.getIdealPopupMenuItemSizeWithOptions ("x3", false, 24, width, height, {});
    plain.getIdealPopupMenuItemSizeWithOptions ("x3", false, 24, plainWidth, plainHeight, {});
    EXPECT_EQ (width, plainWidth);
    EXPECT_EQ (height, plainHeight);
}

TEST (RepeatCountButton, ShownMenuHasAThirtyPixelHeaderAndReportsOnlyANewCount)
{
    ButtonWindow window;
    const halvern::testing::ScopedOnDesktop onDesktop (window, { 40, 40 });
    // The count and the label are set as an owner would set both.
    window.button.repeatCount = 3;
    window.button.setButtonText (times (3));

    auto* menu = window.openMenu();
    ASSERT_NE (menu, nullptr);
    // The shown menu must use the button's menuLookAndFeel, which is what gives the header its
    // 30-px row.
    EXPECT_EQ (&menu->getLookAndFeel(), &window.button.menuLookAndFeel);
    // The menu's bounds are mapped from the host into window coordinates; its top must lie at or
    // below the button's bottom.
    EXPECT_GE (window.getLocalArea (menu->getParentComponent(), menu->getBounds()).getY(), window.button.getBottom());
    EXPECT_GE (menu->getWidth(), 80);

    juce::Array<int> rowHeights;

    for (auto* row : menu->getChildren())
        if (row->isVisible() && row->getWidth() > 0)
            rowHeights.add (row->getHeight());

    ASSERT_EQ (rowHeights.size(), 9);
    EXPECT_EQ (rowHeights[0], 30);

    for (int i = 1; i < 9; ++i)
        EXPECT_EQ (rowHeights[i], 24);

    halvern::testing::saveScreenshot (window, "repeat-count-menu");

    struct Case
    {
        const char* name;
        std::vector<juce::KeyPress> keys;
        juce::Array<int> reported;
    };

    const auto down = juce::KeyPress (juce::KeyPress::downKey);
    const auto enter = juce::KeyPress (juce::KeyPress::returnKey);
    // Keyboard navigation skips the header, so n presses of down select count n. Three downs
    // re-choose the current count 3 and report nothing, as does escape; five downs report 5.
    const Case cases[] = {
        { "the ticked count", { down, down, down, enter }, {} },
        { "dismissed", { down, juce::KeyPress (juce::KeyPress::escapeKey) }, {} },
        { "another count", { down, down, down, down, down, enter }, { 5 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        window.chosen.clear();
        // Reuses a menu still open from a previous case, otherwise opens a new one.
        auto* shown = window.findShownMenu() != nullptr ? window.findShownMenu() : window.openMenu();
        ASSERT_NE (shown, nullptr);

        for (const auto& key : c.keys)
            shown->keyPressed (key);

        window.waitUntilClosed();
        EXPECT_EQ (window.chosen, c.reported);
        // Every ending, including a re-chosen count and escape, must leave the button with no open
        // menu.
        EXPECT_EQ (window.button.getOpenMenu(), nullptr);
    }

    // The button keeps its count: whoever owns it sets the next one.
    EXPECT_EQ (window.button.repeatCount, 3);
}
