#include "editor/widgets/AutoAdvanceButton.h"
#include "editor/theme/TessaryTheme.h"

#include "kit/KitTestSupport.h"
#include "support/PixelChecks.h"

#include <gtest/gtest.h>

using Tessary::EditorWidgets::AutoAdvanceButton;

namespace
{
using namespace TessaryTheme;

juce::Image render (AutoAdvanceButton& button, bool highlighted, bool down)
{
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    button.paintButton (g, highlighted, down);
    return image;
}

/** The body colour, left of the indicator dot on the middle row. */
juce::Colour bodyOf (AutoAdvanceButton& button, bool highlighted, bool down)
{
    return render (button, highlighted, down).getPixelAt (5, button.getHeight() / 2);
}

int brightness (juce::Colour c)
{
    return c.getRed() + c.getGreen() + c.getBlue();
}
} // namespace

TEST (AutoAdvanceButton, ClickFlipsTheStateTheHandlerReads)
{
    AutoAdvanceButton button;
    EXPECT_EQ (button.getName(), "Auto-Advance");
    EXPECT_EQ (button.getButtonText(), "Auto-Advance");
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    juce::Array<bool> seen;
    button.onClick = [&] { seen.add (button.getToggleState()); };
    halvern::testing::click (button);
    halvern::testing::click (button);
    EXPECT_EQ (seen, juce::Array<bool> ({ true, false }));
}

TEST (AutoAdvanceButton, BodyFollowsStatePressHoverAndEnablement)
{
    AutoAdvanceButton button;
    button.setSize (110, 30);

    button.setToggleState (true, juce::dontSendNotification);
    const auto onBody = bodyOf (button, false, false);
    EXPECT_EQ (onBody, Mocha::surface0.interpolatedWith (Mocha::surface2, 0.28f));
    EXPECT_EQ (bodyOf (button, true, false), onBody) << "hovering changes nothing when on";
    EXPECT_LT (brightness (bodyOf (button, false, true)), brightness (onBody)) << "pressed is darker";
    EXPECT_EQ (bodyOf (button, false, true), onBody.darker (0.08f));

    button.setToggleState (false, juce::dontSendNotification);
    const auto offBody = bodyOf (button, false, false);
    EXPECT_EQ (offBody, Mocha::surface0.interpolatedWith (Mocha::teal, 0.06f));
    EXPECT_EQ (bodyOf (button, true, false), Mocha::surface1.interpolatedWith (Mocha::teal, 0.10f));
    EXPECT_EQ (bodyOf (button, false, true), Mocha::surface2);
    EXPECT_EQ (bodyOf (button, true, true), Mocha::surface2) << "pressed wins over hovered";

    // Disabled: the body at 0.48 of its alpha, the label at 0.45, in both states.
    button.setEnabled (false);

    for (const auto on : { true, false })
    {
        SCOPED_TRACE (on ? "on" : "off");
        button.setToggleState (on, juce::dontSendNotification);
        const auto body = bodyOf (button, false, false);
        EXPECT_NEAR (body.getAlpha(), 0.48f * 255.0f, 1.0f);
        EXPECT_NEAR (body.getRed(), (on ? onBody : offBody).getRed(), 2);
        EXPECT_NEAR (body.getBlue(), (on ? onBody : offBody).getBlue(), 2);

        // The label's strongest pixel over a transparent button shows its alpha. Draw only the
        // label by comparing with the same button without text.
        auto withText = render (button, false, false);
        button.setButtonText ({});
        auto without = render (button, false, false);
        button.setButtonText ("Auto-Advance");

        float strongestLabelAlpha = 0.0f;

        for (int y = 0; y < withText.getHeight(); ++y)
            for (int x = 22; x < withText.getWidth() - 8; ++x)
                if (withText.getPixelAt (x, y) != without.getPixelAt (x, y))
                {
                    // Composited over the body: alpha = body + label * (1 - body).
                    const auto total = withText.getPixelAt (x, y).getFloatAlpha();
                    const auto under = without.getPixelAt (x, y).getFloatAlpha();
                    strongestLabelAlpha = juce::jmax (strongestLabelAlpha, (total - under) / (1.0f - under));
                }

        EXPECT_NEAR (strongestLabelAlpha, 0.45f, 0.03f);
    }
}

TEST (AutoAdvanceButton, IndicatorAndLabelPlacement)
{
    AutoAdvanceButton button;
    button.setSize (110, 30);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (render (button, false, false).getPixelAt (14, 15), Mocha::teal) << "filled dot when on";

    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (render (button, false, false).getPixelAt (14, 15), Mocha::surface0.interpolatedWith (Mocha::teal, 0.06f))
        << "an empty ring when off";

    // 20 px wide leaves no room for the label after the side margins and the dot's indent.
    button.setSize (20, 30);
    const auto withText = render (button, false, false);
    button.setButtonText ({});
    const auto without = render (button, false, false);

    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ (withText.getPixelAt (x, y), without.getPixelAt (x, y)) << x << ", " << y;
}

TEST (AutoAdvanceButton, Screenshot)
{
    juce::Component row;
    row.setSize (260, 40);
    AutoAdvanceButton on, off;
    on.setToggleState (true, juce::dontSendNotification);
    row.addAndMakeVisible (on);
    row.addAndMakeVisible (off);
    on.setBounds (8, 5, 110, 30);
    off.setBounds (138, 5, 110, 30);
    const auto shot = halvern::testing::takeScreenshot (row, "auto-advance-on-off");
    ASSERT_EQ (shot.getBounds(), juce::Rectangle<int> (260, 40));

    // On: the lighter body and a filled teal dot. Off: the darker, teal-tinged body and an
    // empty dot. The bodies show left of the dots, the dots' centres at x 14 of each button.
    using TessaryTest::pixelIs;
    EXPECT_TRUE (pixelIs (shot, { 8 + 5, 20 }, Mocha::surface0.interpolatedWith (Mocha::surface2, 0.28f)));
    EXPECT_TRUE (pixelIs (shot, { 8 + 14, 20 }, Mocha::teal));
    EXPECT_TRUE (pixelIs (shot, { 138 + 5, 20 }, Mocha::surface0.interpolatedWith (Mocha::teal, 0.06f)));
    EXPECT_TRUE (pixelIs (shot, { 138 + 14, 20 }, Mocha::surface0.interpolatedWith (Mocha::teal, 0.06f)));

    // The labels differ as the states do: on, teal towards text; off, grey towards teal.
    EXPECT_GT (TessaryTest::countNear (shot, { 8 + 22, 5, 80, 30 }, Mocha::teal.interpolatedWith (Mocha::text, 0.52f), 12), 5);
    EXPECT_GT (TessaryTest::countNear (shot, { 138 + 22, 5, 80, 30 }, Mocha::subtext0.interpolatedWith (Mocha::teal, 0.4f), 12), 5);
    EXPECT_EQ (TessaryTest::countNear (shot, { 138 + 22, 5, 80, 30 }, Mocha::teal.interpolatedWith (Mocha::text, 0.52f), 6), 0);
}
