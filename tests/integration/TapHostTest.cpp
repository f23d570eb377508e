// Each built plug-in in the host harness with its editor open, tapped and typed into at the worst
// moment: while the framework inside the plug-in waits for the answer to a question of its own to
// the X server (its pop-up menu and its timers ask for the pointer many times a second). The tap
// then reaches the plug-in's connection before that answer and is read with it, and the
// connection's socket stays quiet afterwards. The first tap on the MIDI menu's Copy, on the
// welcome card's Continue, and a key typed into a Section rename must act all the same, with no
// event after them: nothing here moves the pointer, makes a window or asks the plug-in's windows
// anything once the tap is sent.

#include "Deliverables.h"
#include "HostedEditor.h"
#include "PluginStateEncoding.h"
#include "X11ScreenCapture.h"

#include "../support/FrameworkEventWake.h"
#include "../support/InputDuringAnAnswer.h"
#include "../support/OutsideJson.h"
#include "../support/PixelChecks.h"
#include "../support/StandardErrorCapture.h"

#include <gtest/gtest.h>

#include <iostream>

using TessaryHost::PluginHarness;

namespace
{

using namespace EditorPlaces;

// Where the editor draws them at its design size and scale 1.0, from its top-left corner.
const juce::Point<int> copyItem { 1240, 187 };
const juce::Point<int> copyRowEnd { 1330, 187 };
const juce::Point<int> saveRowEnd { 1330, 209 };
const juce::Point<int> continueButton { 887, 494 };
const juce::Rectangle<int> firstSectionName { 376, 58, 110, 18 };

// The theme's colours as the screen shows them: a menu's background and its highlighted row, and
// the selection of a text field's text over the field, as the field draws it with and without
// the keyboard focus.
const juce::Colour menuBackground { 0xff181825 };
const juce::Colour menuHighlight { 0xff45475a };
const juce::Colour textSelection { 0xff56596e };
const juce::Colour textSelectionUnfocused { 0xff494b5f };

class TapsInHost : public ::testing::TestWithParam<Deliverable>
{
protected:
    void SetUp() override
    {
        if (const auto missing = missingForHostedEditor(); missing.isNotEmpty())
            GTEST_SKIP() << missing;

        if (! TessaryTest::ServerHoldingInput().isUsable())
            GTEST_SKIP() << "needs an X server with the XTEST extension";
    }

    void TearDown() override
    {
        editor.reset();
        TessaryTest::runMessagesFor (100);
    }

    /** Loads the plug-in, noting which X connections its framework opened, and opens its editor. */
    void open (bool welcomeAnswered)
    {
        if (welcomeAnswered)
            acknowledgeWelcome (home);

        const auto before = TessaryTest::xServerConnections();
        const auto loaded = loadDeliverable (harness, GetParam());
        ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();

        for (const auto connection : TessaryTest::xServerConnections())
            if (before.count (connection) == 0)
                pluginConnections.insert (connection);

        ASSERT_FALSE (pluginConnections.empty()) << "the plug-in opened no X connection of its own";

        editor = openHostedEditor (harness);
        ASSERT_NE (editor, nullptr);

        layOutTheEmbeddingAgain (*editor);
    }

    juce::Image screen() const
    {
        return TessaryHost::X11ScreenCapture().capture ({ 0, 0, 1360, 820 });
    }

    /** Waits for the screen to show something while the tests make their way there. Until the tap
        under test, every look also wakes the plug-in's windows, so that what the framework left
        queued on the way there cannot hold the test up. */
    bool waitForScreen (const std::function<bool (const juce::Image&)>& shows)
    {
        const TessaryTest::FrameworkEventWake wake;
        return TessaryTest::runMessagesUntil ([&]
        {
            wakePluginWindows (wake);
            return shows (screen());
        }, TessaryTest::waitDeadlineMs, 50);
    }

    /** Wakes the host's window and every window below it: the plug-in's are among them. */
    void wakePluginWindows (const TessaryTest::FrameworkEventWake& wake) const
    {
        auto* connection = wake.getConnection();
        std::vector<xcb_window_t> windows { hostWindow() };

        for (size_t i = 0; i < windows.size(); ++i)
        {
            if (auto* tree = xcb_query_tree_reply (connection, xcb_query_tree (connection, windows[i]), nullptr))
            {
                const auto* children = xcb_query_tree_children (tree);
                windows.insert (windows.end(), children, children + xcb_query_tree_children_length (tree));
                std::free (tree);
            }
        }

        for (const auto window : windows)
            wake.wakeWindow (window);
    }

    xcb_window_t hostWindow() const
    {
        auto* peer = editor->getPeer();
        return peer != nullptr ? (xcb_window_t) (juce::pointer_sized_uint) peer->getNativeHandle() : (xcb_window_t) XCB_WINDOW_NONE;
    }

    /** Sends the input while the plug-in's framework waits for an answer, and returns once it is
        sent; from here on the test only runs the host's message loop and looks at the screen and
        at files. */
    void sendDuringAnAnswer (const TessaryTest::InputDuringAnAnswer::Input& input)
    {
        // A moment of calm first: whatever the way here left to do is done.
        {
            const TessaryTest::FrameworkEventWake wake;
            wakePluginWindows (wake);
        }

        TessaryTest::runMessagesFor (300);

        TessaryTest::InputDuringAnAnswer sender (TessaryTest::currentThreadId(), pluginConnections, input);
        ASSERT_TRUE (TessaryTest::runMessagesUntil ([&sender] { return sender.isFinished(); }));
        ASSERT_TRUE (sender.wasSent());

        // Not a failure: the plug-in may have asked nothing while the server was held.
        if (! sender.caughtAnAnswer())
            std::cout << "[ note     ] the input reached the plug-in while it waited for no answer\n";
    }

    /** The welcome card's answer is in the settings. */
    bool welcomeAnswered() const
    {
        const auto settings = home.getConfigFolder().getChildFile ("HALVERN/Tessary/settings.json");
        return TessaryTest::jsonAt (TessaryTest::parseOutsideJson (settings), "telemetry", "welcome_version").toString().isNotEmpty();
    }

    juce::Point<int> onScreen (juce::Point<int> inEditor) const { return editor->getScreenPosition() + inEditor; }

    bool click (juce::Point<int> inEditor, int button = 1, int count = 1)
    {
        const auto p = onScreen (inEditor);
        return xdotool ({ "mousemove", juce::String (p.x), juce::String (p.y), "click", "--repeat", juce::String (count),
                          "--delay", "80", juce::String (button) });
    }

    bool movePointer (juce::Point<int> inEditor)
    {
        const auto p = onScreen (inEditor);
        return xdotool ({ "mousemove", juce::String (p.x), juce::String (p.y) });
    }

    halvern::testing::ScopedTemporaryHome home;
    PluginHarness harness;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::set<int> pluginConnections;
};

TEST_P (TapsInHost, TheFirstTapOnCopyInTheMidiMenuActs)
{
    // As a new user: the welcome card's Continue, the MIDI button's menu, onto Copy, a tap.
    open (false);
    ASSERT_NE (editor, nullptr);

    ASSERT_TRUE (click (continueButton));
    ASSERT_TRUE (TessaryTest::runMessagesUntil ([this] { return welcomeAnswered(); })) << "Continue did not act";

    ASSERT_TRUE (click (midiDragButton, 3));
    ASSERT_TRUE (waitForScreen ([] (const auto& s) { return TessaryTest::isNear (s.getPixelAt (saveRowEnd.x, saveRowEnd.y), menuBackground); }))
        << "the MIDI menu did not open";
    ASSERT_TRUE (movePointer (copyItem));
    ASSERT_TRUE (waitForScreen ([] (const auto& s) { return TessaryTest::isNear (s.getPixelAt (copyRowEnd.x, copyRowEnd.y), menuHighlight); }))
        << "Copy was not highlighted under the pointer";

    TessaryTest::StandardErrorCapture log;
    sendDuringAnAnswer ([] (auto& peer) { peer.tapButton(); });

    EXPECT_TRUE (TessaryTest::runMessagesUntil ([&log] { return log.text().contains ("file published"); }))
        << "the tap on Copy did not act:\n" << log.text();
    EXPECT_TRUE (TessaryTest::runMessagesUntil ([this] { return ! TessaryTest::isNear (screen().getPixelAt (saveRowEnd.x, saveRowEnd.y), menuBackground); }))
        << "the menu stayed open";
}

TEST_P (TapsInHost, TheFirstTapOnTheWelcomeCardsContinueActs)
{
    open (false);
    ASSERT_NE (editor, nullptr);

    ASSERT_FALSE (welcomeAnswered());
    ASSERT_TRUE (movePointer (continueButton));
    TessaryTest::runMessagesFor (300);

    sendDuringAnAnswer ([] (auto& peer) { peer.tapButton(); });

    EXPECT_TRUE (TessaryTest::runMessagesUntil ([this] { return welcomeAnswered(); })) << "the tap on Continue did not act";
}

TEST_P (TapsInHost, AKeyTypedIntoARenameActs)
{
    open (true);
    ASSERT_NE (editor, nullptr);

    const auto selectionShown = [] (const juce::Image& s)
    {
        return TessaryTest::countNear (s, firstSectionName, textSelection) + TessaryTest::countNear (s, firstSectionName, textSelectionUnfocused) > 100;
    };

    // A double click opens the rename with the whole name selected.
    ASSERT_TRUE (click (firstSectionTile, 1, 2));
    ASSERT_TRUE (waitForScreen (selectionShown)) << "the rename did not open with its name selected";

    TessaryTest::ServerHoldingInput keys;
    const auto keyX = keys.keycodeOf ('x');
    ASSERT_NE (keyX, 0);

    sendDuringAnAnswer ([keyX] (auto& peer) { peer.tapKey (keyX); });

    // The key replaced the selected name.
    EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return ! selectionShown (screen()); })) << "the key did not reach the rename";

    ASSERT_TRUE (xdotool ({ "key", "Return" }));
    EXPECT_TRUE (TessaryTest::runMessagesUntil ([this]
    {
        return TessaryTest::jsonAt (projectObjectOf (harness), "sections", 0, "name").toString() == "x";
    })) << "the Section is named " << TessaryTest::jsonAt (projectObjectOf (harness), "sections", 0, "name").toString();
}

INSTANTIATE_TEST_SUITE_P (Deliverables, TapsInHost, ::testing::Values (Deliverable::vst3, Deliverable::lv2),
                          [] (const auto& instance) { return nameOf (instance.param); });

} // namespace
