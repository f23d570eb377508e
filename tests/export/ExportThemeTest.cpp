/*
 * Checks that ExportTheme paints buttons, text fields, file rows and labels in the colours of its
 * Presentation. Each test draws through the theme into a transparent image and samples single
 * pixels. The fixture puts the theme on a 400 by 200 host component. Tests that need keyboard
 * focus put the host on the desktop and make it visible first. The destructor takes the host off
 * the desktop and clears its look and feel.
 */
#include "export/ExportTheme.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
using Presentation = halvern::MidiFileSaveController::Presentation;

/** Draws with the theme into a transparent image, as the window would. */
template <typename Draw>
juce::Image drawn (int width, int height, Draw&& draw)
{
    // The final true clears the image to transparent, so any pixel the theme leaves alone keeps
    // alpha 0, which the row and label checks rely on.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

::testing::AssertionResult hasColour (const juce::Image& image, int x, int y, juce::Colour expected, int alpha)
{
    const auto pixel = image.getPixelAt (x, y);
    // Each channel may differ by up to 10 to absorb antialiasing and rounding; an expected red of
    // 0xc0 (192) accepts 182 to 202.
    const auto close = [] (int a, int b) { return std::abs (a - b) <= 10; };

    if (close (pixel.getRed(), expected.getRed()) && close (pixel.getGreen(), expected.getGreen())
        && close (pixel.getBlue(), expected.getBlue()) && close (pixel.getAlpha(), alpha))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << pixel.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (false) << " at alpha " << alpha;
}

/** The strongest difference from the fill inside the text area: how visible the text is. */
int textContrast (const juce::Image& image, juce::Colour fill)
{
    int strongest = 0;

    // Margins of 8 pixels top and bottom and 12 at the sides skip outlines and edges, so only the
    // text area counts. Each pixel scores the summed RGB distance from the fill, at most 765.
    for (int y = 8; y < image.getHeight() - 8; ++y)
        for (int x = 12; x < image.getWidth() - 12; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            strongest = juce::jmax (strongest, std::abs (p.getRed() - fill.getRed()) + std::abs (p.getGreen() - fill.getGreen())
                                                   + std::abs (p.getBlue() - fill.getBlue()));
        }

    return strongest;
}

Presentation testColours()
{
    // Every role gets a distinct colour, so a sampled pixel shows which role painted it.
    Presentation p;
    p.surfaceColour = juce::Colour (0xff303040);
    p.primaryButtonColour = juce::Colour (0xffc0a0f0);
    p.outlineColour = juce::Colour (0xff606070);
    p.accentColour = juce::Colour (0xffb0c0ff);
    p.fieldColour = juce::Colour (0xff101018);
    return p;
}

juce::Colour halfOver (juce::Colour line, juce::Colour fill)
{
    // A one-pixel edge sampled at x = 1 shows the line blended halfway into the fill. Accent
    // b0c0ff over primary c0a0f0 gives about red 184, green 176, blue 247.
    return line.interpolatedWith (fill, 0.5f);
}

class ExportThemeTest : public ::testing::Test
{
protected:
    ExportThemeTest()
    {
        // Children added to the host take this look and feel, as they would in the window.
        host.setLookAndFeel (&theme);
        host.setBounds (100, 100, 400, 200);
    }

    ~ExportThemeTest() override
    {
        host.removeFromDesktop();
        host.setLookAndFeel (nullptr);
    }

    // A separate copy of the colours, for comparison with what the theme was given.
    const Presentation presentation = testColours();
    halvern::ExportTheme theme { testColours() };
    juce::Component host;
};

TEST_F (ExportThemeTest, PrimaryButtonsAreFilledAndOthersShowFocus)
{
    juce::TextButton save ("Save"), cancel ("Cancel");
    // The "primary" property marks Save for the filled style; Cancel lacks it.
    save.getProperties().set ("primary", true);

    for (auto* button : { &save, &cancel })
    {
        button->setBounds (0, 0, 120, 32);
        host.addAndMakeVisible (button);
    }

    auto imageOf = [&] (juce::TextButton& button)
    {
        return drawn (120, 32, [&] (juce::Graphics& g)
        {
            // Red is passed as the background colour; the fill checks expect Presentation colours
            // instead.
            theme.drawButtonBackground (g, button, juce::Colours::red, false, false);
            theme.drawButtonText (g, button, false, false);
        });
    };

    const auto saveImage = imageOf (save);
    EXPECT_TRUE (hasColour (saveImage, 10, 16, presentation.primaryButtonColour, 255));
    EXPECT_TRUE (hasColour (saveImage, 1, 16, halfOver (presentation.accentColour, presentation.primaryButtonColour), 255));

    const auto cancelImage = imageOf (cancel);
    EXPECT_TRUE (hasColour (cancelImage, 10, 16, presentation.surfaceColour, 255));
    EXPECT_TRUE (hasColour (cancelImage, 1, 16, halfOver (presentation.outlineColour, presentation.surfaceColour), 255));

    // Focus can only be grabbed once the host is on the desktop and visible.
    host.addToDesktop (0);
    host.setVisible (true);
    cancel.grabKeyboardFocus();
    ASSERT_TRUE (cancel.hasKeyboardFocus (false));
    // Focus turns Cancel's edge fully accent rather than half-blended outline.
    EXPECT_TRUE (hasColour (imageOf (cancel), 1, 16, presentation.accentColour, 255));

    // Disabled, Save keeps its fill; only its text fades.
    const auto enabledContrast = textContrast (saveImage, presentation.primaryButtonColour);
    save.setEnabled (false);
    const auto disabledImage = imageOf (save);
    EXPECT_TRUE (hasColour (disabledImage, 10, 16, presentation.primaryButtonColour, 255));
    // Disabled text must keep about 45% of the enabled contrast, within 10% either way: an enabled
    // contrast of 200 allows 70 to 110.
    EXPECT_NEAR (textContrast (disabledImage, presentation.primaryButtonColour), enabledContrast * 0.45, enabledContrast * 0.1);
}

TEST_F (ExportThemeTest, TextFieldsOutlineInAccentWhileFocused)
{
    juce::TextEditor field, other;
    field.setBounds (0, 0, 200, 32);
    other.setBounds (0, 40, 200, 32);
    host.addAndMakeVisible (field);
    host.addAndMakeVisible (other);
    host.addToDesktop (0);
    host.setVisible (true);

    auto outline = [&]
    {
        return drawn (200, 32, [&] (juce::Graphics& g)
        {
            theme.fillTextEditorBackground (g, 200, 32, field);
            theme.drawTextEditorOutline (g, 200, 32, field);
        });
    };

    // Focusing the other editor first ensures the tested field is drawn unfocused.
    other.grabKeyboardFocus();
    auto image = outline();
    EXPECT_TRUE (hasColour (image, 1, 16, halfOver (presentation.outlineColour, presentation.fieldColour), 255));
    EXPECT_TRUE (hasColour (image, 20, 16, presentation.fieldColour, 255));

    field.grabKeyboardFocus();
    image = outline();
    EXPECT_TRUE (hasColour (image, 1, 16, presentation.accentColour, 255));
}

TEST_F (ExportThemeTest, FileRowsShowIconAndNameOnlyAndSelectionInAccent)
{
    // The filter, thread, list and FileListComponent only supply the component argument of
    // drawFileBrowserRow; the list is never scanned.
    juce::WildcardFileFilter filter ("*.mid", "*", "MIDI files");
    juce::TimeSliceThread thread ("test list");
    juce::DirectoryContentsList list (&filter, thread);
    juce::FileListComponent files (list);

    auto row = [&] (bool selected)
    {
        return drawn (400, 28, [&] (juce::Graphics& g)
        {
            // Size and date strings are passed so the test can check that the theme leaves them
            // out.
            theme.drawFileBrowserRow (g, 400, 28, juce::File ("/music/Verse.mid"), "Verse.mid", nullptr, "2 KB", "today",
                                      false, selected, 0, files);
        });
    };

    const auto plain = row (false);
    const auto selected = row (true);

    EXPECT_EQ (plain.getPixelAt (380, 14).getAlpha(), 0);   // no size or date column
    // Selection paints the accent over the row at alpha 56.
    EXPECT_TRUE (hasColour (selected, 380, 14, presentation.accentColour, 56));

    auto hasInk = [] (const juce::Image& image, int fromX, int toX)
    {
        // Alpha above 200 counts as ink, so faint antialiased fringes do not count.
        for (int x = fromX; x < toX; ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getAlpha() > 200)
                    return true;

        return false;
    };

    EXPECT_TRUE (hasInk (plain, 6, 24));     // the document picture
    EXPECT_TRUE (hasInk (plain, 32, 100));   // the name
    // Past the short name the row stays empty, proving no size or date columns.
    EXPECT_FALSE (hasInk (plain, 120, 400));
}

TEST_F (ExportThemeTest, OnlyThePromptLabelIsDrawnAsAPanel)
{
    juce::Label prompt, ordinary;
    // The component ID "prompt" alone selects the panel style; its text is set but must not
    // appear.
    prompt.setComponentID ("prompt");
    prompt.setText ("ignored", juce::dontSendNotification);
    ordinary.setText ("RECENT EXPORTS", juce::dontSendNotification);

    for (auto* label : { &prompt, &ordinary })
    {
        label->setBounds (0, 0, 300, 60);
        host.addAndMakeVisible (label);
    }

    const auto panel = drawn (300, 60, [&] (juce::Graphics& g) { theme.drawLabel (g, prompt); });
    EXPECT_TRUE (hasColour (panel, 150, 50, presentation.surfaceColour, 255));
    // The vertical middle, where text would sit, still shows the surface colour.
    EXPECT_TRUE (hasColour (panel, 150, 30, presentation.surfaceColour, 255));   // no text on the panel

    const auto text = drawn (300, 60, [&] (juce::Graphics& g) { theme.drawLabel (g, ordinary); });
    // An ordinary label gets no background, so near its bottom edge the image stays transparent.
    EXPECT_EQ (text.getPixelAt (150, 55).getAlpha(), 0);
}

} // namespace
