/*
 * Tests EditorScaling. It scales an editor's content by a chosen factor and keeps a logical size
 * within configured limits. It stores the scale and the logical size in the "ui" section of the
 * product's settings, and it offers preset scales from a button menu. Each test runs under a
 * ScopedTemporaryHome, so settings start empty in a throwaway file that storeUi and storedUi reach
 * through SettingsStore. Most tests build a ScalableTestEditor and check its scaling, constrainer,
 * content, corner and popupHost. The policy functions scaleThatFits and fitLogicalSize are tested
 * directly against screen Rooms. Menu and focus tests put the editor on the desktop and run the
 * message loop, while mouseEventOn builds events delivered straight to a component.
 */
#include "kit/EditorScaling.h"

#include "ScalableTestEditor.h"
#include "services/ScopedTemporaryHome.h"
#include "services/SettingsStore.h"
#include "support/ScreenshotFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using halvern::EditorScaling;
using halvern::EditorScalingConfig;
using halvern::SettingsStore;
using halvern::testing::runMessagesFor;
using halvern::testing::runMessagesUntil;
using halvern::testing::ScalableTestEditor;
using halvern::testing::ScopedUserResizing;
using halvern::testing::ScopedOnDesktop;
using halvern::testing::ScopedTemporaryHome;

// The tests show what these positional values mean. 1360 x 820 is the design size, 0.75 to 2.0 the
// scale range and 1.0 the default scale. The flag allows a stored logical size: it is true here
// and false in the fixed config. 1160 x 700 and 1900 x 1200 are the logical limits.
const EditorScalingConfig editorConfig { 1360, 820, 0.75, 2.0, 1.0, true, 1160, 700, 1900, 1200 };
const EditorScalingConfig fixedLogicalSizeConfig { 1360, 820, 0.75, 2.0, 1.0, false, 1160, 700, 1900, 1200 };

SettingsStore productSettings()
{
    // Each helper call goes through a fresh SettingsStore for the same product key, so it reads
    // whatever the scaling last wrote to the file.
    return SettingsStore ("HALVERN/Tessary");
}

void storeUi (const char* key, const juce::var& value)
{
    // A failing ASSERT here returns only from this helper; the calling test carries on.
    ASSERT_TRUE (productSettings().setProperty ("ui", key, value));
}

juce::var storedUi (const char* key)
{
    return productSettings().getProperty ("ui", key);
}

juce::MouseEvent mouseEventOn (juce::Component& component, juce::Point<float> position, int clicks,
                               juce::Point<float> downPosition = {})
{
    const auto now = juce::Time::getCurrentTime();
    // Event and originator are both the component, and down time equals event time. The event
    // counts as a drag whenever position differs from downPosition. By default downPosition is the
    // origin, so a position is the drag offset from where the press began.
    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now, clicks,
             position != downPosition };
}

//==============================================================================
TEST (EditorScaling, StoredScaleIsValidatedWhenTheEditorOpens)
{
    struct Case
    {
        juce::var stored;
        double expected;
    };

    // In-range values are kept. Above the maximum, even by 0.0000001, gives the default; positive
    // below the minimum gives the minimum. Zero, negatives, a numeric string, a bool and a missing
    // key all give the default.
    const Case cases[] = {
        { 1.25, 1.25 }, { 2, 2.0 }, { 0.75, 0.75 },
        { 3.0, 1.0 },          // above the maximum: the default, not the maximum
        { 2.0000001, 1.0 },
        { 0.5, 0.75 },         // positive below the minimum: the minimum
        { 0.0, 1.0 }, { -1.5, 1.0 },
        { "1.5", 1.0 }, { true, 1.0 }, { juce::var(), 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::JSON::toString (c.stored).toStdString());
        const ScopedTemporaryHome home;

        // The void case stores nothing, so it covers a missing key rather than a stored null.
        if (! c.stored.isVoid())
            storeUi ("scale", c.stored);

        ScalableTestEditor editor (editorConfig);

        EXPECT_DOUBLE_EQ (editor.scaling->getCurrentScale(), c.expected);
        // The editor is the design size times the scale, rounded: at 1.25 it is 1700 x 1025.
        EXPECT_EQ (editor.getWidth(), juce::roundToInt (1360 * c.expected));
        EXPECT_EQ (editor.getHeight(), juce::roundToInt (820 * c.expected));
        EXPECT_EQ (editor.scaling->getButtonText(), "UI " + juce::String (juce::roundToInt (c.expected * 100)) + "%");
    }
}

TEST (EditorScaling, StoredLogicalSizeCountsOnlyInsideItsLimits)
{
    struct Case
    {
        juce::var width, height;
        int expectedWidth, expectedHeight;
    };

    // Limits are compared before rounding: 1159.6 would round to the allowed 1160 yet is refused.
    // Halves round to even: 1500.5 becomes 1500 and 1501.5 becomes 1502. Non-numeric values fall
    // back to the design size.
    const Case cases[] = {
        { 1500.5, 700.5, 1500, 700 },       // halves go to the even neighbour
        { 1501.5, 1199.5, 1502, 1200 },
        { 1159.6, 1200.4, 1360, 820 },      // outside the limits: the design size, not the limit
        { 1900.4, 699.9, 1360, 820 },
        { 1160, 1200, 1160, 1200 },
        { "1500", false, 1360, 820 },
        { juce::var(), juce::var(), 1360, 820 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::JSON::toString (c.width).toStdString() + " x " + juce::JSON::toString (c.height).toStdString());
        const ScopedTemporaryHome home;

        // Width and height are stored together because each case is a pair.
        if (! c.width.isVoid())
        {
            storeUi ("logicalWidth", c.width);
            storeUi ("logicalHeight", c.height);
        }

        ScalableTestEditor editor (editorConfig);

        EXPECT_EQ (editor.scaling->getLogicalWidth(), c.expectedWidth);
        EXPECT_EQ (editor.scaling->getLogicalHeight(), c.expectedHeight);
        // At the default scale 1.0, the editor and its unscaled content both match the logical
        // size.
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (c.expectedWidth, c.expectedHeight));
        EXPECT_EQ (editor.content.getBounds(), juce::Rectangle<int> (c.expectedWidth, c.expectedHeight));
    }

    // With a fixed logical size the stored one is not even read.
    const ScopedTemporaryHome home;
    // Only the width is stored; the fixed config gives the design width anyway.
    storeUi ("logicalWidth", 1500);
    ScalableTestEditor fixed (fixedLogicalSizeConfig);
    EXPECT_EQ (fixed.scaling->getLogicalWidth(), 1360);
}

TEST (EditorScaling, SizeLimitsFollowTheScale)
{
    struct Case
    {
        double scale;
        juce::Rectangle<int> editor;
        int minWidth, minHeight, maxWidth, maxHeight;
    };

    // Every limit is the logical limit times the scale, rounded. At 1.15 that is 1160 -> 1334, 700
    // -> 805, 1900 -> 2185, 1200 -> 1380, and the editor is 1360 x 820 -> 1564 x 943. An aspect
    // ratio of 0 leaves the proportions free.
    const Case cases[] = {
        { 1.0, { 1360, 820 }, 1160, 700, 1900, 1200 },
        { 0.75, { 1020, 615 }, 870, 525, 1425, 900 },
        { 2.0, { 2720, 1640 }, 2320, 1400, 3800, 2400 },
        { 1.15, { 1564, 943 }, 1334, 805, 2185, 1380 },
    };

    const ScopedTemporaryHome home;
    ScalableTestEditor editor (editorConfig);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        editor.scaling->applyScale (c.scale);

        EXPECT_EQ (editor.getBounds(), c.editor);
        EXPECT_EQ (editor.constrainer.getMinimumWidth(), c.minWidth);
        EXPECT_EQ (editor.constrainer.getMinimumHeight(), c.minHeight);
        EXPECT_EQ (editor.constrainer.getMaximumWidth(), c.maxWidth);
        EXPECT_EQ (editor.constrainer.getMaximumHeight(), c.maxHeight);
        EXPECT_EQ (editor.constrainer.getFixedAspectRatio(), 0.0);
        // The content keeps its logical bounds and is enlarged by a transform, so its layout does
        // not change with the scale.
        EXPECT_EQ (editor.content.getTransform(), juce::AffineTransform::scale ((float) c.scale));
        EXPECT_EQ (editor.content.getBounds(), juce::Rectangle<int> (1360, 820));
    }

    // A NaN or infinite scale is replaced by the default, not clamped.
    editor.scaling->applyScale (std::nan (""));
    EXPECT_DOUBLE_EQ (editor.scaling->getCurrentScale(), 1.0);
    editor.scaling->applyScale (std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ (editor.scaling->getCurrentScale(), 1.0);
}

TEST (EditorScaling, DoesNothingUntilAttached)
{
    const ScopedTemporaryHome home;
    storeUi ("scale", 1.5);
    const auto settingsBefore = productSettings().getSettingsFile().loadFileAsString();

    juce::Component editor;
    editor.setSize (100, 100);
    juce::ComponentBoundsConstrainer constrainer;

    {
        EditorScaling scaling (editor, constrainer, "HALVERN/Tessary", editorConfig);
        // An empty Room puts no screen limit on the scale, as the "unknown" row of the fitting
        // test shows.
        scaling.screenRoom = [] { return halvern::EditorScalingPolicy::Room(); };
        EXPECT_EQ (scaling.getName(), "UI scaling");
        EXPECT_EQ (scaling.getTooltip(), "Choose UI size. Drag the bottom-right corner to resize; double-click it to reset.");
        EXPECT_EQ (scaling.getButtonText(), "");
        // The stored scale is read at construction, before attaching.
        EXPECT_DOUBLE_EQ (scaling.getCurrentScale(), 1.5);

        scaling.applyScale (1.25);
        scaling.adoptEditorSize();
        scaling.flushSettings();

        // Before attachToEditor, none of applyScale, adoptEditorSize and flushSettings touches the
        // editor, the constrainer or the timer.
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (100, 100));
        EXPECT_EQ (constrainer.getMinimumWidth(), 0);
        EXPECT_FALSE (scaling.isTimerRunning());

        scaling.attachToEditor();
        // Attaching applies the stored 1.5, not the earlier 1.25: 1360 x 1.5 = 2040 and 820 x 1.5
        // = 1230.
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (2040, 1230));
        EXPECT_EQ (scaling.getButtonText(), "UI 150%");
        EXPECT_TRUE (scaling.isTimerRunning());
        // Attaching starts the write timer but writes nothing at once.
        EXPECT_EQ (productSettings().getSettingsFile().loadFileAsString(), settingsBefore);
    }

    // Attaching always leaves the "ui" keys to write; the destructor writes them.
    EXPECT_EQ (storedUi ("logicalWidth"), juce::var (1360));
}

TEST (EditorScaling, HostResizeAndCornerDragChangeTheLogicalSizeAtTheCurrentScale)
{
    const ScopedTemporaryHome home;
    storeUi ("scale", 1.25);
    ScalableTestEditor editor (editorConfig);

    struct Case
    {
        juce::Rectangle<int> requested, logical, resulting;
    };

    // The logical size is the request divided by the scale, rounded: 2000 / 1.25 = 1600. A request
    // larger than the limits is kept as the window size while the logical size stops at 1900 x
    // 1200. A smaller one is raised to the minimum: 1160 x 700 x 1.25 = 1450 x 875.
    const Case cases[] = {
        { { 2000, 1100 }, { 1600, 880 }, { 2000, 1100 } },
        { { 2001, 1101 }, { 1601, 881 }, { 2001, 1101 } },     // 1600.8 rounds up, then snaps back to whole logical pixels
        { { 3000, 3000 }, { 1900, 1200 }, { 3000, 3000 } },   // beyond the limits: the content at its largest, the rest painted
        { { 100, 100 }, { 1160, 700 }, { 1450, 875 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested.toString().toStdString());
        editor.setSize (c.requested.getWidth(), c.requested.getHeight());

        EXPECT_DOUBLE_EQ (editor.scaling->getCurrentScale(), 1.25);
        EXPECT_EQ (juce::Rectangle<int> (editor.scaling->getLogicalWidth(), editor.scaling->getLogicalHeight()), c.logical);
        EXPECT_EQ (editor.getBounds().withZeroOrigin(), c.resulting);
        EXPECT_EQ (editor.content.getBounds(), c.logical);
    }

    // The corner drags through the constrainer, which stops at the limits of this scale.
    editor.setSize (2000, 1100);
    juce::Component& corner = *editor.corner;
    corner.mouseDown (mouseEventOn (corner, {}, 1));
    // Dragging by -900, -600 from 2000 x 1100 asks for 1100 x 500; the constrainer stops at the
    // 1.25 minimum of 1450 x 875.
    corner.mouseDrag (mouseEventOn (corner, { -900.0f, -600.0f }, 1));
    corner.mouseUp (mouseEventOn (corner, { -900.0f, -600.0f }, 1));
    EXPECT_EQ (editor.getBounds().withZeroOrigin(), juce::Rectangle<int> (1450, 875));
    EXPECT_EQ (editor.scaling->getLogicalWidth(), 1160);

    corner.mouseDown (mouseEventOn (corner, {}, 1));
    corner.mouseDrag (mouseEventOn (corner, { 250.0f, 125.0f }, 1));
    // Starting from 1450 x 875, dragging by 250, 125 gives 1700 x 1000, which is 1360 x 800
    // logical at 1.25.
    EXPECT_EQ (editor.getBounds().withZeroOrigin(), juce::Rectangle<int> (1700, 1000));
    EXPECT_EQ (editor.scaling->getLogicalWidth(), 1360);
    EXPECT_EQ (editor.scaling->getLogicalHeight(), 800);
}

TEST (EditorScaling, OnlyTheUsersResizingBecomesTheStoredSize)
{
    const ScopedTemporaryHome home;
    ScalableTestEditor editor (editorConfig);

    // The host's size goes through the editor's constrainer, as the plug-in wrappers do.
    const auto hostSizes = [&editor] (juce::Rectangle<int> size)
    {
        auto bounds = size.withPosition (editor.getPosition());
        editor.constrainer.checkBounds (bounds, editor.getBounds(), {}, false, false, false, false);
        editor.setBounds (bounds);
    };

    // Reads the stored pair back as a rectangle so it can be compared with one EXPECT_EQ.
    const auto stored = [] { return juce::Rectangle<int> ((int) storedUi ("logicalWidth"), (int) storedUi ("logicalHeight")); };

    struct Case
    {
        const char* host;
        double scale;
        juce::Rectangle<int> answer, laidOut;
    };

    // Whatever a host does with its window on its own is laid out, and forgotten at the next
    // scale change.
    const Case cases[] = {
        { "keeps its larger window through a scale change (jalv.gtk3)", 0.75, { 1360, 820 }, { 1813, 1093 } },
        { "keeps a window smaller than the new scale's limits", 2.0, { 1360, 820 }, { 1160, 700 } },
        { "follows exactly", 1.25, { 1700, 1025 }, { 1360, 820 } },
        { "keeps a window it enlarged for its controls after a scale change (Ardour)", 1.0, { 2040, 1264 }, { 1900, 1200 } },
        { "restores a window size it remembers", 1.0, { 1900, 1021 }, { 1900, 1021 } },
        { "makes room for a wider bar of its own", 1.0, { 1500, 820 }, { 1500, 820 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.host);
        editor.scaling->applyScale (c.scale);
        hostSizes (c.answer);
        EXPECT_EQ (juce::Rectangle<int> (editor.scaling->getLogicalWidth(), editor.scaling->getLogicalHeight()), c.laidOut)
            << "the content fills the window the host gives";

        editor.scaling->flushSettings();
        // A host's size is laid out but never stored, so the stored pair stays the design size.
        EXPECT_EQ (stored(), juce::Rectangle<int> (1360, 820));

        // Passing through another scale makes applyScale (1.0) a real change even when the case
        // already ran at 1.0. The result shows the host's size forgotten.
        editor.scaling->applyScale (c.scale == 1.0 ? 1.25 : 1.0);
        editor.scaling->applyScale (1.0);
        EXPECT_EQ (editor.getBounds().withZeroOrigin(), juce::Rectangle<int> (1360, 820));
        EXPECT_EQ (editor.content.getBounds(), juce::Rectangle<int> (1360, 820));
    }

    // A drag of the host window's edge is the user's: the pointer's button is down meanwhile.
    editor.scaling->applyScale (0.75);
    {
        // While ScopedUserResizing lives, the host's sizes count as the user's. At 0.75, 1200 x
        // 700 is 1600 x 933 logical, because 933.3 rounds down.
        const ScopedUserResizing dragging (*editor.scaling);
        hostSizes ({ 1360, 820 });
        hostSizes ({ 1200, 700 });
    }
    hostSizes ({ 1250, 760 });   // what the host does after the button went up is its own
    // The later 1250 x 760 is still laid out (1250 / 0.75 = 1666.7 rounds to 1667) but is not
    // taken as the user's.
    EXPECT_EQ (editor.scaling->getLogicalWidth(), 1667);

    editor.scaling->applyScale (1.0);
    // The scale change returns to the user's 1600 x 933, not the host's 1667.
    EXPECT_EQ (editor.getBounds().withZeroOrigin(), juce::Rectangle<int> (1600, 933));
    editor.scaling->flushSettings();
    EXPECT_EQ (stored(), juce::Rectangle<int> (1600, 933));

    // And so is a drag of the editor's own corner.
    juce::Component& corner = *editor.corner;
    {
        const ScopedUserResizing dragging (*editor.scaling);
        corner.mouseDown (mouseEventOn (corner, {}, 1));
        corner.mouseDrag (mouseEventOn (corner, { -200.0f, -100.0f }, 1));
        corner.mouseUp (mouseEventOn (corner, { -200.0f, -100.0f }, 1));
    }
    editor.scaling->flushSettings();
    // The drag by -200, -100 from 1600 x 933 at 1.0 stores 1400 x 833.
    EXPECT_EQ (stored(), juce::Rectangle<int> (1400, 833));
}

TEST (EditorScaling, AHostWindowKeptLargerIsCoveredWithoutTakingItsSize)
{
    const ScopedTemporaryHome home;

    // The plug-in wrappers' own window paints black where the editor leaves it uncovered.
    struct HostWindow : public juce::Component
    {
        // Black marks any part of the host window that the editor leaves uncovered, so the pixel
        // checks below can find it.
        void paint (juce::Graphics& g) override     { g.fillAll (juce::Colours::black); }
    };

    HostWindow host;
    ScalableTestEditor editor (editorConfig);
    host.addAndMakeVisible (editor);
    host.setSize (1360, 820);

    // The host keeps its window when the editor shrinks, and answers only later.
    editor.scaling->applyScale (0.75);
    // The shrink itself happens at once: 1360 x 0.75 = 1020 and 820 x 0.75 = 615.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (1020, 615));
    EXPECT_TRUE (runMessagesUntil ([&] { return editor.getBounds() == host.getLocalBounds(); }))
        << "a window the host keeps is covered once it had time to answer";
    // Covering 1360 x 820 at 0.75 widens the content to 1813 x 1093 instead of changing the scale.
    EXPECT_EQ (editor.content.getBounds(), juce::Rectangle<int> (1813, 1093));
    EXPECT_DOUBLE_EQ (editor.scaling->getCurrentScale(), 0.75);

    // Resized by the host beyond the limits: covered at once, the content at its largest.
    host.setSize (2040, 1264);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (2040, 1264));
    // At 0.75 the content is at most 1900 x 1200, which is 1425 x 900 on screen. The editor still
    // takes all of 2040 x 1264.
    EXPECT_EQ (editor.content.getBounds(), juce::Rectangle<int> (1900, 1200));

    const auto image = host.createComponentSnapshot (host.getLocalBounds());
    // Both pixels lie outside the 1425 x 900 content, and the editor paints them itself.
    EXPECT_NE (image.getPixelAt (2030, 1250), juce::Colours::black);
    EXPECT_NE (image.getPixelAt (1500, 100), juce::Colours::black);

    editor.scaling->flushSettings();
    // Host sizes never become the stored size.
    EXPECT_EQ (storedUi ("logicalWidth"), juce::var (1360));
    EXPECT_EQ (storedUi ("logicalHeight"), juce::var (820));
    host.removeChildComponent (&editor);
}

TEST (EditorScaling, FittingToTheScreensRoom)
{
    using halvern::EditorScalingPolicy::fitLogicalSize;
    using halvern::EditorScalingPolicy::Room;
    using halvern::EditorScalingPolicy::scaleThatFits;

    struct Case
    {
        const char* screen;
        Room room;
        double chosen;
        double shown;
        std::optional<juce::Point<int>> logical;   // at the chosen scale
    };

    // The rooms are the screens' work areas less a host's bar above the editor and a window
    // frame around it.
    const Room fullHd (juce::Point<int> (1904, 1008)), qhd (juce::Point<int> (2544, 1368)), laptop (juce::Point<int> (1350, 696));
    // The shown scale is the largest preset not above the chosen one whose minimum logical size
    // fits the room. At 1.5, 700 x 1.5 = 1050 > 1008, so 1.25 is shown. When the design height
    // does not fit, it is cut: 1008 / 1.25 = 806.4 gives 806. The logical size is null when the
    // chosen scale cannot fit; for 800 x 600 even 870 wide at 0.75 exceeds 784.
    const Case cases[] = {
        { "1920 x 1080", fullHd, 1.0, 1.0, juce::Point<int> (1360, 820) },
        { "1920 x 1080", fullHd, 1.25, 1.25, juce::Point<int> (1360, 806) },   // 806 x 1.25 = 1007.5 rounds to 1008
        { "1920 x 1080", fullHd, 1.5, 1.25, std::nullopt },                   // 700 x 1.5 = 1050 lines cannot fit
        { "1920 x 1080", fullHd, 1.75, 1.25, std::nullopt },
        { "1920 x 1080", fullHd, 2.0, 1.25, std::nullopt },
        { "2560 x 1440", qhd, 1.5, 1.5, juce::Point<int> (1360, 820) },
        { "2560 x 1440", qhd, 1.75, 1.75, juce::Point<int> (1360, 782) },     // 782 x 1.75 = 1368.5 rounds to the even 1368
        { "2560 x 1440", qhd, 2.0, 1.75, std::nullopt },
        { "1366 x 768", laptop, 0.75, 0.75, juce::Point<int> (1360, 820) },
        { "1366 x 768", laptop, 0.9, 0.9, juce::Point<int> (1360, 773) },
        { "1366 x 768", laptop, 1.0, 0.9, std::nullopt },
        { "1366 x 768", laptop, 2.0, 0.9, std::nullopt },
        { "800 x 600", Room (juce::Point<int> (784, 528)), 1.0, 0.75, std::nullopt },   // nothing fits: the smallest scale
        { "unknown", Room(), 2.0, 2.0, juce::Point<int> (1360, 820) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.screen) + " at " + juce::String (c.chosen));
        EXPECT_DOUBLE_EQ (scaleThatFits (editorConfig, c.chosen, c.room), c.shown);
        EXPECT_EQ (fitLogicalSize (editorConfig, { 1360, 820 }, c.chosen, c.room), c.logical);
    }

    // A wanted size smaller than the room is kept; one larger is cut to the room, never below the minimum.
    EXPECT_EQ (fitLogicalSize (editorConfig, { 1200, 720 }, 1.25, fullHd), juce::Point<int> (1200, 720));
    EXPECT_EQ (fitLogicalSize (editorConfig, { 1900, 1200 }, 1.0, fullHd), juce::Point<int> (1900, 1008));
    // At 1.25 the room allows 1904 / 1.25 = 1523.2 and 1008 / 1.25 = 806.4, which round down to
    // 1523 x 806.
    EXPECT_EQ (fitLogicalSize (editorConfig, { 1900, 1200 }, 1.25, fullHd), juce::Point<int> (1523, 806));

    // With a fixed logical size only the scale gives way.
    EXPECT_EQ (fitLogicalSize (fixedLogicalSizeConfig, { 1900, 1200 }, 1.0, fullHd), juce::Point<int> (1360, 820));
    // A fixed size cannot shrink, and 820 x 1.25 = 1025 exceeds 1008, so nothing fits.
    EXPECT_EQ (fitLogicalSize (fixedLogicalSizeConfig, { 1360, 820 }, 1.25, fullHd), std::nullopt);
    // With a fixed size the whole design size has to fit, not the minimum: 1.25 needs 1025 rows,
    // while 1.15 needs 943.
    EXPECT_DOUBLE_EQ (scaleThatFits (fixedLogicalSizeConfig, 1.5, fullHd), 1.15);
}

TEST (EditorScaling, TheEditorStaysWithinTheScreenAndTheStoredChoiceStaysForALargerOne)
{
    const halvern::EditorScalingPolicy::Room fullHd (juce::Point<int> (1904, 1008));
    const ScopedTemporaryHome home;
    storeUi ("scale", 2.0);
    storeUi ("logicalWidth", 1900);
    storeUi ("logicalHeight", 1190);

    {
        // Chosen on a larger screen: opens at the largest preset this one has room for, at the
        // largest size within the room.
        ScalableTestEditor editor (editorConfig, fullHd);
        // 2.0 cannot fit, so 1.25 is used while the chosen 2.0 is kept apart from it.
        EXPECT_DOUBLE_EQ (editor.scaling->getCurrentScale(), 1.25);
        EXPECT_DOUBLE_EQ (editor.scaling->getChosenScale(), 2.0);
        EXPECT_EQ (editor.scaling->getButtonText(), "UI 125%");
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (1904, 1008));
        // The stored 1900 x 1190 is cut to the room, giving 1523 x 806.
        EXPECT_EQ (editor.content.getBounds(), juce::Rectangle<int> (1523, 806));

        // Dragging stops at the screen's edge.
        EXPECT_EQ (editor.constrainer.getMaximumWidth(), 1904);
        EXPECT_EQ (editor.constrainer.getMaximumHeight(), 1008);
    }

    // Closing changed nothing of the choice.
    EXPECT_EQ (storedUi ("scale"), juce::var (2.0));
    EXPECT_EQ (storedUi ("logicalWidth"), juce::var (1900));
    EXPECT_EQ (storedUi ("logicalHeight"), juce::var (1190));

    {
        // A preset chosen here that does not fit falls back the same way; one that does is
        // taken as it is.
        ScalableTestEditor editor (editorConfig, fullHd);
        // The chosen 1.5 falls back to 1.25, like the stored 2.0 did.
        editor.scaling->applyScale (1.5);
        EXPECT_DOUBLE_EQ (editor.scaling->getCurrentScale(), 1.25);
        editor.scaling->applyScale (1.0);
        // 1900 x 1190 at 1.0 is cut to the room's 1008 rows.
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (1900, 1008));
        // Choosing 2.0 again before closing leaves the stored choice as it was.
        editor.scaling->applyScale (2.0);
    }

    ScalableTestEditor onALargerScreen (editorConfig, juce::Point<int> (3840, 2400));
    EXPECT_DOUBLE_EQ (onALargerScreen.scaling->getCurrentScale(), 2.0);
    // 1900 x 1190 x 2 = 3800 x 2380 fits 3840 x 2400. This also shows that the stored logical size
    // survived the earlier cut to 1008.
    EXPECT_EQ (onALargerScreen.getBounds(), juce::Rectangle<int> (3800, 2380));
}

TEST (EditorScaling, OnScreenTheMeasuredRoomReplacesTheGuess)
{
    const ScopedTemporaryHome home;
    storeUi ("scale", 1.5);

    // Before the window manager framed the window the room is a guess (a host's bar and a
    // frame larger than jalv's); once on screen it is measured, and the chosen 150 % fits.
    halvern::EditorScalingPolicy::Room room (juce::Point<int> (1904, 1008));
    ScalableTestEditor editor (editorConfig);
    // The lambda captures room by reference, so changing room later changes what the scaling
    // measures.
    editor.scaling->screenRoom = [&room] { return room; };
    editor.scaling->applyScale (1.5);
    ASSERT_DOUBLE_EQ (editor.scaling->getCurrentScale(), 1.25);

    const ScopedOnDesktop onDesktop (editor, { 0, 0 });
    room = juce::Point<int> (1918, 1054);
    // Once on screen the scaling takes the new room without another applyScale. 1050 rows at 1.5
    // fit 1054, so the chosen 1.5 returns.
    EXPECT_TRUE (runMessagesUntil ([&] { return editor.scaling->getCurrentScale() == 1.5; }));
    EXPECT_EQ (editor.getBounds().withZeroOrigin(), juce::Rectangle<int> (1918, 1054));
    EXPECT_EQ (editor.content.getBounds(), juce::Rectangle<int> (1279, 703));   // 1279 x 1.5 = 1918.5 rounds to the even 1918
}

TEST (EditorScaling, ResetCornerDoubleClickReturnsToTheDefaultScaleAndKeepsTheLogicalSize)
{
    const ScopedTemporaryHome home;
    storeUi ("scale", 1.5);
    storeUi ("logicalWidth", 1500);
    storeUi ("logicalHeight", 900);
    ScalableTestEditor editor (editorConfig);
    ASSERT_EQ (editor.getBounds(), juce::Rectangle<int> (2250, 1350));

    // Press and release share the position 9, 9, so this is a double-click, not a drag.
    editor.corner->mouseDoubleClick (mouseEventOn (*editor.corner, { 9.0f, 9.0f }, 2, { 9.0f, 9.0f }));

    EXPECT_DOUBLE_EQ (editor.scaling->getCurrentScale(), 1.0);
    // The logical 1500 x 900 is kept, so at 1.0 the editor is 1500 x 900.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (1500, 900));
    // The 18-pixel corner stays at the bottom right: 1500 - 18 = 1482 and 900 - 18 = 882.
    EXPECT_EQ (editor.corner->getBounds(), juce::Rectangle<int> (1482, 882, 18, 18));
    EXPECT_EQ (editor.scaling->getButtonText(), "UI 100%");
}

TEST (EditorScaling, FixedLogicalSizeTurnsResizingIntoScaling)
{
    const ScopedTemporaryHome home;
    ScalableTestEditor editor (fixedLogicalSizeConfig);

    // With the logical size fixed, the constrainer keeps the design proportions.
    EXPECT_DOUBLE_EQ (editor.constrainer.getFixedAspectRatio(), 1360.0 / 820.0);

    struct Case
    {
        int requestedWidth;
        double scale;
        int width;
    };

    // The scale is the requested width over 1360, clamped to 0.75 to 2.0, and the height of 600 is
    // ignored. For example, 1700 / 1360 = 1.25, and 4000 stops at 2.0, which gives 2720.
    const Case cases[] = {
        { 1700, 1.25, 1700 },
        { 1361, 1361.0 / 1360.0, 1361 },   // the scale matches whole pixels
        { 4000, 2.0, 2720 },
        { 500, 0.75, 1020 },
        { 0, 1.0, 1360 },                   // no width at all: the default scale
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requestedWidth);
        editor.setSize (c.requestedWidth, 600);

        EXPECT_DOUBLE_EQ (editor.scaling->getCurrentScale(), c.scale);
        EXPECT_EQ (editor.getWidth(), c.width);
        EXPECT_EQ (editor.scaling->getLogicalWidth(), 1360);
        EXPECT_EQ (editor.scaling->getLogicalHeight(), 820);
        // The limits are the design size times the scale range: 1360 x 0.75 = 1020 and 820 x 2.0 =
        // 1640.
        EXPECT_EQ (editor.constrainer.getMinimumWidth(), 1020);
        EXPECT_EQ (editor.constrainer.getMinimumHeight(), 615);
        EXPECT_EQ (editor.constrainer.getMaximumWidth(), 2720);
        EXPECT_EQ (editor.constrainer.getMaximumHeight(), 1640);
    }

    editor.setSize (1700, 1025);
    editor.scaling->flushSettings();
    EXPECT_EQ (storedUi ("scale"), juce::var (1.25));
    // With a fixed size only the scale is written; the logical keys stay absent.
    EXPECT_TRUE (storedUi ("logicalWidth").isVoid());
    EXPECT_TRUE (storedUi ("logicalHeight").isVoid());
}

//==============================================================================
TEST (EditorScaling, WritesTheUiKeysAQuarterSecondAfterTheLastChange)
{
    const ScopedTemporaryHome home;
    auto opened = juce::Time::getMillisecondCounter();
    auto editor = std::make_unique<ScalableTestEditor> (editorConfig);

    // Opening writes the keys once, 250 to 500 ms later, even without a change.
    EXPECT_TRUE (storedUi ("scale").isVoid());
    // The wait outlasts the 250 ms delay, and the first write happens without any change.
    ASSERT_TRUE (runMessagesUntil ([] { return ! storedUi ("scale").isVoid(); }));
    EXPECT_GE (juce::Time::getMillisecondCounter() - opened, 250u);
    EXPECT_EQ (storedUi ("scale"), juce::var (1.0));
    // The scale is stored as a double and the logical size as an int, even for 1.0 and 1360.
    EXPECT_TRUE (storedUi ("scale").isDouble());
    EXPECT_EQ (storedUi ("logicalWidth"), juce::var (1360));
    EXPECT_TRUE (storedUi ("logicalWidth").isInt());
    EXPECT_EQ (storedUi ("logicalHeight"), juce::var (820));

    // A tick right after a change leaves it pending; a tick 250 ms later writes it.
    const auto changed = juce::Time::getMillisecondCounter();
    {
        const ScopedUserResizing dragging (*editor->scaling);
        // At 1.0 this user resize makes the logical size 1500 x 900.
        editor->setSize (1500, 900);
    }
    editor->scaling->timerCallback();

    const auto sinceChange = juce::Time::getMillisecondCounter() - changed;
    // Whether a tick came early enough to prove nothing is written depends on the machine's speed.
    // The check runs only when it did, and the test is skipped at its end otherwise.
    const auto tickedBeforeDue = sinceChange < 200;

    if (tickedBeforeDue)
    {
        EXPECT_EQ (storedUi ("logicalWidth"), juce::var (1360));
    }

    // 260 ms is past the 250 ms delay, so the next tick writes.
    juce::Thread::sleep (260);
    editor->scaling->timerCallback();
    EXPECT_EQ (storedUi ("logicalWidth"), juce::var (1500));
    EXPECT_EQ (storedUi ("logicalHeight"), juce::var (900));

    // Closing within the quarter second writes at once.
    editor->scaling->applyScale (0.9);
    // Destroying the editor writes the pending 0.9 at once, without waiting for a tick.
    editor.reset();
    EXPECT_EQ (storedUi ("scale"), juce::var (0.9));

    // The next editor opens where the last one closed.
    ScalableTestEditor reopened (editorConfig);
    EXPECT_DOUBLE_EQ (reopened.scaling->getCurrentScale(), 0.9);
    // The reopened editor has the stored 1500 x 900 at 0.9, which is 1350 x 810.
    EXPECT_EQ (reopened.getBounds(), juce::Rectangle<int> (1350, 810));

    // Other sections of the shared file stay as they were.
    ASSERT_TRUE (productSettings().setProperty ("telemetry", "enabled", true));
    reopened.scaling->applyScale (1.5);
    reopened.scaling->flushSettings();
    EXPECT_EQ (productSettings().getProperty ("telemetry", "enabled"), juce::var (true));

    if (! tickedBeforeDue)
        GTEST_SKIP() << "too slow to tick before the write was due: " << sinceChange << " ms after the change";
}

TEST (EditorScaling, KeepsRetryingAnUnwritableSettingsFileUntilItCanBeWritten)
{
    // Breakages that stop every write, even for root: the failure comes at once when the folder
    // cannot be made, and after the framework's half-second of replacement attempts per key when
    // a folder stands where the file should be.
    struct Breakage
    {
        const char* name;
        std::function<juce::File (const juce::File& settingsFile)> breakSettings;
    };

    const Breakage breakages[] = {
        { "a file where the settings folder should be",
          [] (const juce::File& settingsFile)
          {
              const auto folder = settingsFile.getParentDirectory();
              // The parent is made first, so a file can take the settings folder's place.
              folder.getParentDirectory().createDirectory();
              folder.replaceWithText ("not a folder");
              return folder;
          } },
        { "a folder where the settings file should be",
          [] (const juce::File& settingsFile)
          {
              // Creating a child makes settingsFile a folder. The returned path is the one to
              // delete when the settings become writable again.
              settingsFile.getChildFile ("blocker").create();
              return settingsFile;
          } },
    };

    for (const auto& breakage : breakages)
    {
        SCOPED_TRACE (breakage.name);
        const ScopedTemporaryHome home;
        const auto blocker = breakage.breakSettings (productSettings().getSettingsFile());
        ASSERT_TRUE (blocker.exists());

        {
            // An editor closed while writes fail must still close. Its 1.25 is not kept, because
            // 1.5 is what is found later.
            ScalableTestEditor closedWhileBroken (editorConfig);
            closedWhileBroken.scaling->applyScale (1.25);
        }

        ScalableTestEditor editor (editorConfig);
        editor.scaling->applyScale (1.5);
        // 700 ms covers both the 250 ms delay and the half-second of replacement attempts, so a
        // write was attempted and failed.
        runMessagesFor (700);
        EXPECT_TRUE (storedUi ("scale").isVoid());

        // Repaired while the editor is open: a later tick writes the pending keys without a new change.
        ASSERT_TRUE (blocker.deleteRecursively());
        // No new change happens here; only the later ticks retrying the pending keys can write
        // them.
        ASSERT_TRUE (runMessagesUntil ([] { return ! storedUi ("scale").isVoid(); }));
        EXPECT_EQ (storedUi ("scale"), juce::var (1.5));
        EXPECT_EQ (storedUi ("logicalWidth"), juce::var (1360));
        EXPECT_EQ (storedUi ("logicalHeight"), juce::var (820));
    }
}

//==============================================================================
struct MenuItemState
{
    juce::String title;
    bool ticked;
    bool enabled;
    // Kept so a test can press the item through its accessibility handler.
    juce::Component* component;
};

juce::Component* findShownMenu (halvern::PopupMenuPlacement::Host& host)
{
    // The menu windows are children named "menu" of the popup host; only a showing one counts.
    for (auto* child : host.getChildren())
        if (child->getName() == "menu" && child->isShowing())
            return child;

    return nullptr;
}

std::vector<MenuItemState> readMenuItems (juce::Component& menuWindow)
{
    std::vector<MenuItemState> items;

    for (auto* child : menuWindow.getChildren())
        if (auto* handler = child->getAccessibilityHandler())  // disabled items have the role "ignored"
            items.push_back ({ handler->getTitle(), handler->getCurrentState().isChecked(),
                               handler->getActions().contains (juce::AccessibilityActionType::press), child });

    return items;
}

/** Opens the scale menu by a click on the button and reads its items. A menu closes itself when
    the program is not the active one; the window is made active first, as a click on it would,
    since a busy display can deliver an earlier window's focus loss late. */
std::vector<MenuItemState> openScaleMenu (ScalableTestEditor& editor)
{
    editor.toFront (true);
    runMessagesUntil ([] { return juce::Process::isForegroundProcess(); });
    editor.scaling->triggerClick();
    runMessagesUntil ([&] { return findShownMenu (editor.popupHost) != nullptr; });

    if (auto* window = findShownMenu (editor.popupHost))
        return readMenuItems (*window);

    // No menu gives an empty list, so the callers' size checks fail instead of reading a missing
    // window.
    return {};
}

void closeMenus (ScalableTestEditor& editor)
{
    juce::PopupMenu::dismissAllActiveMenus();
    // Waiting until no menu shows keeps one case's menu out of the next.
    runMessagesUntil ([&] { return findShownMenu (editor.popupHost) == nullptr; });
}

juce::StringArray tickedTitles (const std::vector<MenuItemState>& items)
{
    juce::StringArray titles;

    for (const auto& item : items)
        if (item.ticked)
            titles.add (item.title);

    return titles;
}

TEST (EditorScaling, MenuOffersThePresetsAndTicksTheCurrentScale)
{
    struct Case
    {
        juce::var storedScale;
        juce::StringArray ticked;
    };

    // The tick tolerance is half a logical pixel of width: 0.5 / 1360 = 0.000368.
    const Case cases[] = {
        { juce::var(), { "100%" } },
        { 1.0003, { "100%" } },
        { 1.0004, {} },
        { 1.25, { "125%" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::JSON::toString (c.storedScale).toStdString());
        const ScopedTemporaryHome home;

        if (! c.storedScale.isVoid())
            storeUi ("scale", c.storedScale);

        ScalableTestEditor editor (editorConfig);
        const ScopedOnDesktop onDesktop (editor, { 0, 0 });
        const auto items = openScaleMenu (editor);

        // All eight presets lie within 0.75 to 2.0, so each is listed and enabled.
        ASSERT_EQ (items.size(), 8u);
        const char* titles[] = { "75%", "90%", "100%", "115%", "125%", "150%", "175%", "200%" };

        for (size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ (items[i].title, titles[i]);
            EXPECT_TRUE (items[i].enabled);
        }

        EXPECT_EQ (tickedTitles (items), c.ticked);
        closeMenus (editor);
    }
}

TEST (EditorScaling, ChoosingAPresetScalesTheEditorFromInsideIt)
{
    const ScopedTemporaryHome home;
    ScalableTestEditor editor (editorConfig);

    // The menu copies the editor's pop-up colours and font.
    editor.lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff203040));
    editor.lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffa0b0c0));

    const ScopedOnDesktop onDesktop (editor, { 0, 0 });
    const auto items = openScaleMenu (editor);
    ASSERT_EQ (items.size(), 8u);

    auto* window = findShownMenu (editor.popupHost);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff203040));
    EXPECT_EQ (window->findColour (juce::PopupMenu::highlightedTextColourId), juce::Colour (0xffa0b0c0));
    EXPECT_EQ (window->getLookAndFeel().getPopupMenuFont(), editor.lookAndFeel.getPopupMenuFont());

    // The button sits in the bottom status bar: the menu opens above it, inside the editor.
    const auto menuBounds = editor.getLocalArea (window->getParentComponent(), window->getBounds());
    const auto button = editor.getLocalArea (&editor.content, editor.scaling->getBounds());
    // The 4-pixel inset keeps the menu clear of the editor's edges, and the menu ends within 10
    // pixels above the button.
    EXPECT_TRUE (editor.getLocalBounds().reduced (4).contains (menuBounds)) << menuBounds.toString();
    EXPECT_LE (menuBounds.getBottom(), button.getY());
    EXPECT_GE (menuBounds.getBottom(), button.getY() - 10);

    const auto& item115 = items[3];
    ASSERT_EQ (item115.title, "115%");
    // Pressing through accessibility chooses the item as a click would. The wait that follows is
    // needed because the button text changes only after the choice is handled.
    item115.component->getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press);
    ASSERT_TRUE (runMessagesUntil ([&] { return editor.scaling->getButtonText() == "UI 115%"; }));

    EXPECT_DOUBLE_EQ (editor.scaling->getCurrentScale(), 1.15);
    EXPECT_EQ (editor.getBounds().withZeroOrigin(), juce::Rectangle<int> (1564, 943));
    // A preset changes only the scale; the logical size stays 1360 x 820, so the editor is 1564 x
    // 943.
    EXPECT_EQ (editor.scaling->getLogicalWidth(), 1360);
    EXPECT_EQ (editor.scaling->getLogicalHeight(), 820);

    // A menu dismissed without a choice changes nothing.
    openScaleMenu (editor);
    closeMenus (editor);
    EXPECT_DOUBLE_EQ (editor.scaling->getCurrentScale(), 1.15);
}

TEST (EditorScaling, PresetsOutsideTheScaleRangeAreDisabled)
{
    const ScopedTemporaryHome home;
    auto config = editorConfig;
    config.maxScale = 1.5;
    ScalableTestEditor editor (config);
    const ScopedOnDesktop onDesktop (editor, { 0, 0 });

    const auto items = openScaleMenu (editor);
    ASSERT_EQ (items.size(), 8u);

    for (const auto& item : items)
        EXPECT_EQ (item.enabled, item.title != "175%" && item.title != "200%") << item.title;

    closeMenus (editor);
}

TEST (EditorScaling, FocusOutlineFollowsTheKeyboardNotTheMouse)
{
    const ScopedTemporaryHome home;
    ScalableTestEditor editor (ScalableTestEditor::smallConfig());
    const ScopedOnDesktop onDesktop (editor, { 100, 100 });
    auto& button = *editor.scaling;

    editor.bottomButton.grabKeyboardFocus();
    runMessagesFor (50);

    // Without keyboard focus the outline checks mean nothing, so the test is skipped.
    if (! editor.bottomButton.hasKeyboardFocus (false))
        GTEST_SKIP() << "the display gives the test window no keyboard focus";

    const auto outlinePixel = [&]
    {
        const auto image = button.createComponentSnapshot (button.getLocalBounds());
        // Column 1 of the middle row lies on the outline, which is drawn in the button's text
        // colour.
        return image.getPixelAt (1, image.getHeight() / 2);
    };

    const auto outlineColour = button.findColour (juce::TextButton::textColourOffId);
    EXPECT_NE (outlinePixel(), outlineColour);

    // Tab moves on from the bottom button to the scale button, the last in the traversal order.
    ASSERT_NE (editor.getPeer(), nullptr);
    // Sent through the peer, the Tab goes through keyboard traversal like a real key, so it counts
    // as keyboard focus.
    editor.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
    ASSERT_TRUE (button.hasKeyboardFocus (false));
    EXPECT_EQ (outlinePixel(), outlineColour);

    // A mouse press hides the outline, though focus stays on the button.
    button.mouseDown (mouseEventOn (button, { 5.0f, 5.0f }, 1, { 5.0f, 5.0f }));
    EXPECT_NE (outlinePixel(), outlineColour);

    // Focus given by the program keeps the outline's last state; a click does not take focus.
    button.grabKeyboardFocus();
    EXPECT_NE (outlinePixel(), outlineColour);
    EXPECT_FALSE (button.getMouseClickGrabsKeyboardFocus());
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

//==============================================================================
TEST (EditorScaling, SavesScreenshotsOfTheScaledTestEditor)
{
    const ScopedTemporaryHome home;
    const auto folder = TessaryTest::screenshotFolder();
    ASSERT_TRUE (folder.createDirectory());

    // The default test editor is 480 x 300 at 1.0, so its shots are 360 x 225 at 0.75 and 960 x
    // 600 at 2.0.
    ScalableTestEditor editor;
    const ScopedOnDesktop onDesktop (editor, { 0, 0 });

    struct Shot
    {
        double scale;
        const char* name;
        juce::Rectangle<int> size;
    };

    for (const auto& shot : { Shot { 0.75, "scalable-test-editor-75.png", { 360, 225 } },
                              Shot { 1.0, "scalable-test-editor-100.png", { 480, 300 } },
                              Shot { 2.0, "scalable-test-editor-200.png", { 960, 600 } } })
    {
        SCOPED_TRACE (shot.name);
        editor.scaling->applyScale (shot.scale);
        // A short run of the message loop lets the new scale be laid out before the snapshot.
        runMessagesFor (30);

        const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
        EXPECT_EQ (image.getBounds(), shot.size);

        const auto file = folder.getChildFile (shot.name);
        // FileOutputStream appends to an existing file, so the old screenshot is deleted first.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
    }

    // And one with the scale menu open, to see where it lands.
    editor.scaling->applyScale (1.0);
    // The menu is left open so the snapshot shows where it lands.
    openScaleMenu (editor);
    ASSERT_NE (findShownMenu (editor.popupHost), nullptr);
    const auto file = folder.getChildFile ("scalable-test-editor-100-menu.png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (editor.createComponentSnapshot (editor.getLocalBounds()), stream));
    closeMenus (editor);
}

} // namespace
