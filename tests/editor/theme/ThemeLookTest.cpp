/*
 * Tests the theme's look-and-feel by drawing into transparent ARGB images and checking chosen
 * pixels against the palette, or comparing two images pixel by pixel. drawWith owns the image and
 * its Graphics, and drawButton uses it to paint a button's background and then its text, in that
 * order. FlaggedButton turns flag names into true-valued component properties, and the theme reads
 * those properties to pick fills, outlines and text colours. The last tests leave pixels aside:
 * they cover how selector texts split into caption and main, where a combo box's label goes, and
 * the popup-menu options a combo box gets.
 */
#include "editor/theme/TessaryTheme.h"
#include "kit/PopupMenuPlacement.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

using namespace TessaryTheme;

namespace
{
/** Draws with the theme into a fresh transparent image of the component's size. */
juce::Image drawWith (const std::function<void (juce::Graphics&)>& draw, int width, int height)
{
    // The last argument clears the image, so anything the theme leaves undrawn reads as
    // transparent black, which several expectations rely on.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

juce::Image drawButton (LookAndFeel& theme, juce::TextButton& button, bool hovered = false, bool pressed = false)
{
    // Hotpink goes in as the framework's background colour, but the expected fills below all come
    // from the theme's palette, so a fill that fell back to this colour would fail them.
    return drawWith ([&] (juce::Graphics& g)
                     {
                         theme.drawButtonBackground (g, button, juce::Colours::hotpink, hovered, pressed);
                         theme.drawButtonText (g, button, hovered, pressed);
                     },
                     button.getWidth(), button.getHeight());
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    // Images of different bounds count as different without reading any pixel; otherwise the scan
    // stops at the first pixel that differs.
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

::testing::AssertionResult isColour (const juce::Image& image, int x, int y, juce::Colour expected)
{
    // Returning an AssertionResult lets a failure name the pixel and both colours, and lets
    // callers append a case label with <<.
    const auto actual = image.getPixelAt (x, y);

    if (actual == expected)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true);
}

/** A plain text button of 100 x 30 with an optional set of flags. */
struct FlaggedButton
{
    explicit FlaggedButton (std::initializer_list<const char*> flags = {})
    {
        // 100 x 30 is the size that the fill and outline sample points below are chosen for.
        button.setBounds (0, 0, 100, 30);

        for (auto* flag : flags)
            button.getProperties().set (flag, true);
    }

    juce::TextButton button { "Label" };
};

// The point (50, 5) is mid-width, 5 px into a 30 px button, so it falls on the fill and clears the
// centred text.
constexpr int fillX = 50, fillY = 5;     // inside the shape, above the text
// The point (50, 1) lies one row in from the top, on the outline of a shape inset by about a
// pixel.
constexpr int outlineX = 50, outlineY = 1; // on the 1 px outline of the inset shape
} // namespace

TEST (ThemeLook, ColourTableSetsItsColoursAndLeavesTheDarkDefaultsElsewhere)
{
    LookAndFeel theme;
    juce::LookAndFeel_V4 framework;

    // These lookups cover entries the theme sets itself; the lookups at 220 and 221 compare
    // against a plain LookAndFeel_V4 to show entries left at the framework default.
    EXPECT_EQ (theme.findColour (juce::Label::textColourId), Mocha::text);
    // The highlight is overlay2 at alpha 0x40, roughly a quarter opacity, so selected text stays
    // readable under it.
    EXPECT_EQ (theme.findColour (juce::TextEditor::highlightColourId), Mocha::overlay2.withAlpha ((juce::uint8) 0x40));
    EXPECT_EQ (theme.findColour (juce::CaretComponent::caretColourId), Mocha::rosewater);
    EXPECT_EQ (theme.findColour (juce::PopupMenu::backgroundColourId), Mocha::mantle);
    EXPECT_EQ (theme.findColour (juce::Slider::textBoxOutlineColourId), Mocha::overlay1);
    EXPECT_EQ (theme.findColour (juce::TextButton::buttonColourId), framework.findColour (juce::TextButton::buttonColourId));
    EXPECT_EQ (theme.findColour (juce::ResizableWindow::backgroundColourId), framework.findColour (juce::ResizableWindow::backgroundColourId));
    EXPECT_EQ (theme.getDefaultScrollbarWidth(), 10);

    // The card colour is the framework's interpolation, 52 % of the way from background to panel.
    const auto expectedChannel = [] (juce::uint8 from, juce::uint8 to)
    { return (juce::uint8) (from + (int) ((float) (to - from) * 0.52f)); };
    // Worked example for red: 0x18 is 24 and 0x24 is 36, so (36 - 24) x 0.52 = 6.24, truncated to
    // 6, giving 30. Green gives 25 + 7 = 32 and blue gives 38 + 10 = 48.
    EXPECT_EQ (Workspace::card.getRed(), expectedChannel (0x18, 0x24));
    EXPECT_EQ (Workspace::card.getGreen(), expectedChannel (0x19, 0x27));
    EXPECT_EQ (Workspace::card.getBlue(), expectedChannel (0x26, 0x3a));
}

TEST (ThemeLook, AFlagSetToFalseDrawsExactlyAsNoFlag)
{
    LookAndFeel theme;

    // Each flag is tried untoggled and toggled, drawn hovered. A theme that treated "flag is
    // present" as "flag is on" would draw the cleared copy differently.
    for (auto* flag : { "bufferAction", "primary", "updateAvailable", "danger", "quiet", "modeSelector", "sourceSelector" })
    {
        for (auto toggled : { false, true })
        {
            FlaggedButton plain, cleared;
            // Only the cleared copy carries the property, and its value is false; the plain copy
            // has no property at all.
            cleared.button.getProperties().set (flag, false);
            plain.button.setToggleState (toggled, juce::dontSendNotification);
            cleared.button.setToggleState (toggled, juce::dontSendNotification);

            EXPECT_TRUE (sameImage (drawButton (theme, plain.button, true), drawButton (theme, cleared.button, true)))
                << flag << (toggled ? " toggled" : "");
        }
    }

    for (auto* flag : { "pitchSelector", "musicalSelector" })
    {
        juce::ComboBox plain, cleared;
        cleared.getProperties().set (flag, false);

        for (auto* box : { &plain, &cleared })
        {
            // The item text has the same two-byte UTF-8 sequence that the split test names dot, so
            // the drawing goes through the same text as a real selector.
            box->addItem ("Chord \xc2\xb7 Root", 1);
            box->setSelectedId (1, juce::dontSendNotification);
            box->setBounds (0, 0, 160, 60);
        }

        // drawComboBox gets the full 160 x 60 box as both the component size and the button area,
        // with the button not pressed.
        const auto draw = [&theme] (juce::ComboBox& box)
        { return drawWith ([&] (juce::Graphics& g) { theme.drawComboBox (g, 160, 60, false, 0, 0, 160, 60, box); }, 160, 60); };
        EXPECT_TRUE (sameImage (draw (plain), draw (cleared))) << flag;
    }

    juce::TextEditor plainEditor, clearedEditor;
    clearedEditor.getProperties().set ("instanceName", false);
    const auto drawOutline = [&theme] (juce::TextEditor& editor)
    { return drawWith ([&] (juce::Graphics& g) { theme.drawTextEditorOutline (g, 120, 40, editor); }, 120, 40); };
    EXPECT_TRUE (sameImage (drawOutline (plainEditor), drawOutline (clearedEditor)));
}

TEST (ThemeLook, ButtonFillsAndOutlinesFollowTheirFlagsInOrder)
{
    LookAndFeel theme;

    struct Case
    {
        const char* name;
        std::initializer_list<const char*> flags;
        bool toggled, hovered, pressed;
        juce::Colour fill;
        std::optional<juce::Colour> outline;
    };

    // Rows are in order of precedence. danger beats primary, updateAvailable beats danger, and
    // update buttons use one colour for fill and outline. A toggled plain button fills mauve but
    // keeps the plain outline. A pressed danger button is red moved 12 % toward base. The plain
    // pressed row is also hovered, as a real press would be.
    const Case cases[] = {
        { "plain idle", {}, false, false, false, Mocha::surface0, Mocha::overlay1 },
        { "plain hovered", {}, false, true, false, Mocha::surface1, Mocha::overlay1 },
        { "plain pressed", {}, false, true, true, Mocha::surface2, Mocha::overlay1 },
        { "danger wins over primary", { "danger", "primary" }, false, false, false, Mocha::red, Mocha::maroon },
        { "danger pressed", { "danger" }, false, false, true, Mocha::red.interpolatedWith (Mocha::base, 0.12f), Mocha::maroon },
        { "update wins over danger", { "updateAvailable", "danger" }, false, false, false, Workspace::updateBackground, Workspace::updateBackground },
        { "update hovered", { "updateAvailable" }, false, true, false, Workspace::updateHover, Workspace::updateHover },
        { "primary hovered", { "primary" }, false, true, false, Mocha::mauve, Mocha::lavender },
        { "toggled plain hovered keeps its outline", {}, true, true, false, Mocha::mauve, Mocha::overlay1 },
        { "quiet idle has no outline", { "quiet" }, false, false, false, Mocha::surface0, std::nullopt },
        { "mode selector idle is transparent", { "modeSelector" }, false, false, false, juce::Colours::transparentBlack, Mocha::overlay1 },
    };

    for (const auto& c : cases)
    {
        FlaggedButton flagged (c.flags);
        flagged.button.setToggleState (c.toggled, juce::dontSendNotification);
        const auto image = drawButton (theme, flagged.button, c.hovered, c.pressed);

        EXPECT_TRUE (isColour (image, fillX, fillY, c.fill)) << c.name;

        if (c.outline.has_value())
        {
            EXPECT_TRUE (isColour (image, outlineX, outlineY, *c.outline)) << c.name;
        }
        else
        {
            // With no outline expected, the sample point must not be fully opaque; a drawn outline
            // would cover it solidly in a palette colour.
            EXPECT_LT (image.getPixelAt (outlineX, outlineY).getAlpha(), 0xff) << c.name;
        }
    }
}

TEST (ThemeLook, DisabledButtonsUseTheQuietColours)
{
    LookAndFeel theme;

    FlaggedButton primary ({ "primary" });
    primary.button.setEnabled (false);
    // The button is drawn hovered and pressed, yet disabled it still shows surface0 and overlay0,
    // so the disabled look overrides both mouse state and the primary flag.
    auto image = drawButton (theme, primary.button, true, true);
    EXPECT_TRUE (isColour (image, fillX, fillY, Mocha::surface0));
    EXPECT_TRUE (isColour (image, outlineX, outlineY, Mocha::overlay0));

    // A disabled quiet button without focus has no outline at all.
    FlaggedButton quiet ({ "quiet" });
    quiet.button.setEnabled (false);
    image = drawButton (theme, quiet.button);
    EXPECT_LT (image.getPixelAt (outlineX, outlineY).getAlpha(), 0xff);

    // A disabled source selector draws only its divider and underline, and its text in overlay0.
    FlaggedButton source ({ "sourceSelector" });
    // With the edge connected on the right, the divider is drawn in the last column, x 99. The
    // toggle state makes the mauve underline appear at y 24.
    source.button.setConnectedEdges (juce::Button::ConnectedOnRight);
    source.button.setToggleState (true, juce::dontSendNotification);
    source.button.setEnabled (false);
    // Only the background is drawn here, so the text cannot put ink at the sample points.
    image = drawWith ([&] (juce::Graphics& g) { theme.drawButtonBackground (g, source.button, {}, false, false); }, 100, 30);
    EXPECT_TRUE (isColour (image, 99, 15, Workspace::border));
    EXPECT_TRUE (isColour (image, 50, 24, Mocha::mauve));
    EXPECT_TRUE (isColour (image, fillX, fillY, juce::Colours::transparentBlack));
    EXPECT_TRUE (isColour (image, 5, 15, juce::Colours::transparentBlack));

    image = drawWith ([&] (juce::Graphics& g) { theme.drawButtonText (g, source.button, false, false); }, 100, 30);
    std::set<juce::uint32> textColours;
    // Only fully opaque pixels are collected, so antialiased glyph edges that blend with
    // transparency are left out; the solid text pixels must all be exactly overlay0.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x)
            if (image.getPixelAt (x, y).getAlpha() == 0xff)
                textColours.insert (image.getPixelAt (x, y).getARGB());
    EXPECT_EQ (textColours, std::set<juce::uint32> { Mocha::overlay0.getARGB() });
}

TEST (ThemeLook, ConnectedEdgesAreSquareAndReachTheComponentEdge)
{
    LookAndFeel theme;
    FlaggedButton left, right;
    left.button.setConnectedEdges (juce::Button::ConnectedOnRight);
    right.button.setConnectedEdges (juce::Button::ConnectedOnLeft);

    const auto leftImage = drawButton (theme, left.button);
    const auto rightImage = drawButton (theme, right.button);

    // The shared edge is covered up to the last column, corners included; the outer corners stay round.
    EXPECT_GT (leftImage.getPixelAt (99, 15).getAlpha(), 0xf0);
    EXPECT_GT (leftImage.getPixelAt (99, 1).getAlpha(), 0xc0);
    EXPECT_LT (leftImage.getPixelAt (2, 2).getAlpha(), 0x40);
    EXPECT_GT (rightImage.getPixelAt (0, 15).getAlpha(), 0xf0);
    EXPECT_GT (rightImage.getPixelAt (0, 1).getAlpha(), 0xc0);
    EXPECT_LT (rightImage.getPixelAt (97, 2).getAlpha(), 0x40);
    // The pixel at x 97, two columns in from the connected edge, is solid fill, so the square edge
    // does not thin out the shape.
    EXPECT_TRUE (isColour (leftImage, 97, 15, Mocha::surface0));
}

TEST (ThemeLook, BufferActionAndInstanceNameLooks)
{
    LookAndFeel theme;

    FlaggedButton write ({ "bufferAction", "primary" });
    write.button.setColour (juce::TextButton::textColourOffId, Mocha::teal);
    // bufferAction overrides primary's mauve: panel when idle, surface0 when hovered and border
    // when pressed. The teal text colour does not reach the fill sample.
    EXPECT_TRUE (isColour (drawButton (theme, write.button), fillX, fillY, Workspace::panel));
    EXPECT_TRUE (isColour (drawButton (theme, write.button, true), fillX, fillY, Mocha::surface0));
    EXPECT_TRUE (isColour (drawButton (theme, write.button, true, true), fillX, fillY, Workspace::border));

    juce::TextEditor name;
    name.getProperties().set ("instanceName", true);
    const auto image = drawWith ([&] (juce::Graphics& g) { theme.drawTextEditorOutline (g, 120, 40, name); }, 120, 40);
    // The instance-name outline is only a bottom rule: border colour in the middle of row 38,
    // while the inset start at x 4 and the top row stay transparent.
    EXPECT_TRUE (isColour (image, 60, 38, Workspace::border));
    EXPECT_TRUE (isColour (image, 4, 38, juce::Colours::transparentBlack));
    EXPECT_TRUE (isColour (image, 60, 2, juce::Colours::transparentBlack));
}

TEST (ThemeLook, SelectorTextsSplitIntoCaptionAndMain)
{
    const juce::String dot (juce::CharPointer_UTF8 ("\xc2\xb7"));

    struct Case
    {
        juce::String text;
        bool pitch;
        juce::String caption, main;
    };

    // For pitch texts, the part after the dot becomes main, and a note name such as C3 is pulled
    // out as main with the rest kept as caption. A text without a dot has no caption. Non-pitch
    // texts stay whole, even when they contain the dot.
    const Case cases[] = {
        { "Chord " + dot + " 2nd note", true, "Chord", "2nd note" },
        { "Fixed " + dot + " C3  MIDI 60", true, "Fixed " + dot + " MIDI 60", "C3" },
        { "Degree 3", true, "", "Degree 3" },
        { "Harm. Minor", false, "", "Harm. Minor" },
        { "Chord " + dot + " Root", false, "", "Chord " + dot + " Root" },
    };

    for (const auto& c : cases)
    {
        const auto texts = splitSelectorText (c.text, c.pitch);
        EXPECT_EQ (texts.caption, c.caption) << c.text;
        EXPECT_EQ (texts.main, c.main) << c.text;
    }
}

TEST (ThemeLook, SelectorLabelsGiveWayToTheDrawnTextAndTheirMenusHaveTallItems)
{
    LookAndFeel theme;
    juce::ComboBox plain, selector;
    selector.getProperties().set ("musicalSelector", true);
    plain.setBounds (0, 0, 200, 40);
    selector.setBounds (0, 0, 200, 92);

    juce::Label label;
    theme.positionComboBoxText (plain, label);
    // In a 200 x 40 box the plain label keeps 10 px on the left, 24 px on the right (200 - 10 -
    // 166) and 1 px top and bottom.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (10, 1, 166, 38));

    // A musical selector's label covers the whole box with transparent text, so only the text the
    // theme draws itself is seen.
    theme.positionComboBoxText (selector, label);
    EXPECT_EQ (label.getBounds(), selector.getLocalBounds());
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colours::transparentBlack);

    // Without a menu host in the parent chain the framework's placement stays.
    EXPECT_EQ (theme.getOptionsForComboBoxPopupMenu (selector, label).getStandardItemHeight(), 30);
    juce::LookAndFeel_V4 framework;
    EXPECT_EQ (theme.getOptionsForComboBoxPopupMenu (plain, label).getStandardItemHeight(),
               framework.getOptionsForComboBoxPopupMenu (plain, label).getStandardItemHeight());
    EXPECT_EQ (theme.getOptionsForComboBoxPopupMenu (plain, label).getParentComponent(), nullptr);

    // Inside an editor with a host the list opens as the host's child.
    juce::Component editor;
    // The host and the selector are siblings inside the editor, and the lookup finds the host by
    // walking up from the selector's parent.
    halvern::PopupMenuPlacement::Host host;
    editor.setBounds (0, 0, 400, 300);
    editor.addAndMakeVisible (host);
    editor.addAndMakeVisible (selector);
    EXPECT_EQ (theme.getOptionsForComboBoxPopupMenu (selector, label).getParentComponent(), &host);
}

TEST (ThemeLook, NarrowSelectorDrawsOnlyItsArrow)
{
    LookAndFeel theme;
    juce::ComboBox selector;
    selector.getProperties().set ("pitchSelector", true);
    selector.addItem ("Chord \xc2\xb7 Root", 1);
    selector.setSelectedId (1, juce::dontSendNotification);
    // At 17 px wide there is no room for text, so only the arrow is expected.
    selector.setBounds (0, 0, 17, 60);

    const auto image = drawWith ([&] (juce::Graphics& g) { theme.drawComboBox (g, 17, 60, false, 0, 0, 17, 60, selector); }, 17, 60);

    // Only the chevron from x 4 to 12 is drawn.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 17; ++x)
        {
            // The chevron spans x 4 to 12, and one column on each side is allowed for
            // antialiasing. Everything from x 14 outward, and below x 3, must be fully
            // transparent.
            if (x < 3 || x > 13)
            {
                EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
            }
        }
}
