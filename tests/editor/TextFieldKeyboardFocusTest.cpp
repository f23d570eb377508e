// Typing into the editor's fields when its window sits in a host's: the window's X input focus is
// taken for a field and given back when the field is left, and a field the framework unfocuses
// behind its back gets the keyboard focus again. The X side is replaced by a recorder here; the
// hosted tests drive the real one.

#include "EditorTestFixture.h"
#include "SyntheticMouse.h"

#include "kit/ScalableTestEditor.h"
#include "support/WindowEventBarrier.h"

namespace
{

using Place = Tessary::TextFieldKeyboardFocus::WindowFocus::Place;
using Take = Tessary::TextFieldKeyboardFocus::WindowFocus::Take;

/** The X side as the rules say it behaves: the host's window holds the focus at first. */
struct RecordedWindowFocus : Tessary::TextFieldKeyboardFocus::WindowFocus
{
    Place findFocus (juce::ComponentPeer&) override      { return place; }
    void rememberHostFocus (juce::ComponentPeer&) override {}

    bool takeFocus (juce::ComponentPeer&, Take rule) override
    {
        if (place == Place::window)
            return true;

        if (place == Place::elsewhere || (rule == Take::fromHostUnderPointerOnly && (place != Place::host || ! pointerOver)))
            return false;

        ++taken;
        place = Place::window;
        return true;
    }

    void giveFocusBack (juce::ComponentPeer&) override
    {
        if (place != Place::window)
            return;

        ++givenBack;
        place = Place::host;
    }

    /** The window manager, or the user, moves the focus; the pointer over our window or not. */
    void moveTo (Place newPlace, bool pointerOverWindow)
    {
        place = newPlace;
        pointerOver = pointerOverWindow;
    }

    bool isOnWindow() const { return place == Place::window; }

    Place place = Place::host;
    bool pointerOver = false;
    int taken = 0, givenBack = 0;
};

class TextFieldKeyboardFocusTest : public TessaryTest::EditorFixture
{
protected:
    TessaryAudioProcessorEditor& openWithRecorder()
    {
        auto& view = openEditor();
        auto recorder = std::make_unique<RecordedWindowFocus>();
        windowFocus = recorder.get();
        view.textFieldFocus = std::make_unique<Tessary::TextFieldKeyboardFocus> (view, std::move (recorder));
        return view;
    }

    /** Keys as the window system delivers them: to whatever the framework holds focused. */
    static void type (TessaryAudioProcessorEditor& view, const juce::String& text)
    {
        for (auto c : text)
            view.getPeer()->handleKeyPress (juce::KeyPress ((int) c, {}, c));
    }

    /** A new window on a display without a window manager gets the focus only after a moment. The
        window's own focus-in can be read late and then moves the framework's focus to the editor in
        the middle of a check: the focus counts once it has lived through every window event sent. */
    static bool focusOn (juce::Component& component)
    {
        for (int round = 0; round < 5; ++round)
        {
            for (int attempt = 0; attempt < 50 && ! component.hasKeyboardFocus (false); ++attempt)
            {
                component.grabKeyboardFocus();
                settle (20);
            }

            if (component.hasKeyboardFocus (false)
                && TessaryTest::runMessagesUntilWindowEventsAreHandled (*component.getTopLevelComponent())
                && component.hasKeyboardFocus (false))
                return true;
        }

        return false;
    }

    /** Opens the first Section's rename field (the strip focused first) and types "Gro". */
    static bool startRenamingFirstSection (TessaryAudioProcessorEditor& view)
    {
        auto& field = view.sectionRenameEditor;

        if (! focusOn (view.sectionStrip))
            return false;

        view.beginSectionRename (0);

        if (! TessaryTest::runMessagesUntil ([&] { return field.hasKeyboardFocus (false); }))
            return false;

        type (view, "Gro");
        return true;
    }

    /** Types "ove" and Return into the open rename: the first Section is then "Groove". */
    void finishRenamingAsGroove (TessaryAudioProcessorEditor& view)
    {
        type (view, "ove");
        view.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return processor->getProjectCopy().sections[0].name == "Groove"; }))
            << "first Section: " << processor->getProjectCopy().sections[0].name;
    }

    RecordedWindowFocus* windowFocus = nullptr;
};

TEST_F (TextFieldKeyboardFocusTest, RenameFieldUnfocusedByTheFrameworkGetsTheFocusBackAndTakesTyping)
{
    auto& view = openWithRecorder();
    halvern::testing::ScopedOnDesktop shown (view, { 0, 0 });
    auto* peer = view.getPeer();
    ASSERT_NE (peer, nullptr);
    ASSERT_TRUE (focusOn (view.sectionStrip));
    auto& field = view.sectionRenameEditor;

    // A host's window manager takes the window focus at the second click of a double click; the
    // field opens and gets the focus; the window focus comes back and the framework restores the
    // strip it remembered from before, without the field ever losing its focus.
    peer->handleFocusLoss();
    view.beginSectionRename (0);
    ASSERT_TRUE (field.hasKeyboardFocus (false));
    peer->handleFocusGain();
    ASSERT_TRUE (view.sectionStrip.hasKeyboardFocus (false)) << "the framework's own restore";

    EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return field.hasKeyboardFocus (false); }, 30000));
    EXPECT_GE (windowFocus->taken, 1);

    type (view, "Groove");
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return view.textFieldFocus->getClaimedField() == nullptr; }, 30000));
    EXPECT_EQ (processor->getProjectCopy().sections[0].name, "Groove");
    EXPECT_FALSE (field.isVisible());
    EXPECT_EQ (windowFocus->givenBack, 1) << "Return leaves the field";
}

TEST_F (TextFieldKeyboardFocusTest, ClickIntoAFieldTakesTheWindowFocusAndLeavingItGivesItBackUnlessTheUserHasLeft)
{
    auto& view = openWithRecorder();
    halvern::testing::ScopedOnDesktop shown (view, { 0, 0 });
    TessaryTest::SyntheticMouse mouse (view);
    view.setInspectorMode (TessaryAudioProcessorEditor::performancePage);
    ASSERT_TRUE (focusOn (view));
    auto& field = view.instanceNameEditor;
    const auto claimed = [&] { return view.textFieldFocus->getClaimedField() == &field && field.hasKeyboardFocus (false); };
    const auto released = [&] { return view.textFieldFocus->getClaimedField() == nullptr; };

    // A new window on a bare display can lose its focus for a moment, which leaves the field on
    // purpose; the click is then repeated.
    const auto clickIntoField = [&]
    {
        for (int attempt = 0; attempt < 3 && ! claimed(); ++attempt)
        {
            mouse.pause();
            mouse.click (field, { 20, 20 });
            TessaryTest::runMessagesUntil (claimed, 10000);
        }

        return claimed();
    };

    // A click elsewhere takes nothing from the host.
    mouse.click (view.timelineCanvas, { 5, 5 });
    settle (50);
    EXPECT_EQ (windowFocus->taken, 0);

    ASSERT_TRUE (clickIntoField());
    EXPECT_GE (windowFocus->taken, 1);

    // Escape moves the focus to the Performance tab on purpose: that is not fought, and the window
    // focus goes back to the host.
    auto givenBack = windowFocus->givenBack;
    type (view, "x");
    view.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (TessaryTest::runMessagesUntil (released, 30000));
    settle (200);
    EXPECT_FALSE (field.hasKeyboardFocus (false)) << "not taken back";
    EXPECT_EQ (field.getText(), processor->getProjectCopy().identityName);
    EXPECT_GT (windowFocus->givenBack, givenBack);
    EXPECT_FALSE (windowFocus->isOnWindow());

    // A click into the field and then onto another control leaves it as well.
    ASSERT_TRUE (clickIntoField());
    givenBack = windowFocus->givenBack;
    mouse.pause();
    mouse.click (view.timelineCanvas, { 5, 5 });
    EXPECT_TRUE (TessaryTest::runMessagesUntil (released, 30000));
    EXPECT_GT (windowFocus->givenBack, givenBack);
    EXPECT_FALSE (field.hasKeyboardFocus (false));

    // A click the window handles only once another program's window has the focus takes nothing.
    const auto taken = windowFocus->taken;
    windowFocus->moveTo (Place::elsewhere, false);
    mouse.pause();
    mouse.click (field, { 20, 20 });
    settle (300);
    EXPECT_TRUE (released());
    EXPECT_EQ (windowFocus->taken, taken);
    EXPECT_FALSE (field.hasKeyboardFocus (false));
}

TEST_F (TextFieldKeyboardFocusTest, TheJsonCardsOwnFieldIsClaimedLikeATextEditor)
{
    auto& view = openWithRecorder();
    halvern::testing::ScopedOnDesktop shown (view, { 0, 0 });
    TessaryTest::SyntheticMouse mouse (view);
    ASSERT_TRUE (focusOn (view));
    view.openProjectJson();
    ASSERT_TRUE (TessaryTest::runMessagesUntil ([&] { return view.jsonOverlay->isVisible() && ! view.jsonOverlay->isWorking(); }));
    auto& field = view.jsonOverlay->jsonEditor;
    const auto claimed = [&] { return view.textFieldFocus->getClaimedField() == &field && field.hasKeyboardFocus (false); };
    const auto released = [&] { return view.textFieldFocus->getClaimedField() == nullptr; };

    for (int attempt = 0; attempt < 3 && ! claimed(); ++attempt)
    {
        mouse.pause();
        mouse.click (field, { 20, 20 });
        TessaryTest::runMessagesUntil (claimed, 10000);
    }

    ASSERT_TRUE (claimed());
    EXPECT_GE (windowFocus->taken, 1);

    // Return is typed into it; Escape closes the card and gives the window focus back.
    field.setCaretPosition (0);
    type (view, "x");
    view.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (field.getText().startsWith ("x\n{"));
    EXPECT_EQ (view.textFieldFocus->getClaimedField(), &field);

    const auto givenBack = windowFocus->givenBack;
    view.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (TessaryTest::runMessagesUntil (released, 30000));
    EXPECT_FALSE (view.jsonOverlay->isVisible());
    EXPECT_GT (windowFocus->givenBack, givenBack);
}

TEST_F (TextFieldKeyboardFocusTest, WindowManagersLateFocusChangeAtTheClickIsUndoneOncePerClick)
{
    auto& view = openWithRecorder();
    halvern::testing::ScopedOnDesktop shown (view, { 0, 0 });
    TessaryTest::SyntheticMouse mouse (view);
    view.setInspectorMode (TessaryAudioProcessorEditor::performancePage);
    ASSERT_TRUE (focusOn (view));
    auto& field = view.instanceNameEditor;
    const auto claimed = [&] { return view.textFieldFocus->getClaimedField() == &field && field.hasKeyboardFocus (false); };

    // The window's own focus-in can be read late, and then moves the framework's focus to the
    // editor: the field takes it back, or lets its claim go. Counting starts once a claim has
    // lived through every window event sent so far without either.
    const auto clickUntilSettled = [&]
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            if (! claimed())
            {
                mouse.pause();
                mouse.click (field, { 20, 20 });
                TessaryTest::runMessagesUntil (claimed, 10000);
            }

            const auto takenBefore = windowFocus->taken;

            if (! TessaryTest::runMessagesUntilWindowEventsAreHandled (view))
                return false;

            settle (200);

            if (claimed() && windowFocus->taken == takenBefore)
                return true;
        }

        return false;
    };

    ASSERT_TRUE (clickUntilSettled());

    // The field keeps the framework's focus (the framework never saw the window focused); the X
    // focus goes to the host's window under the pointer, and comes back.
    auto taken = windowFocus->taken;
    windowFocus->moveTo (Place::host, true);
    EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return windowFocus->isOnWindow(); }, 30000));
    EXPECT_EQ (windowFocus->taken, taken + 1);

    // Only once for one click: a second move is the user's business.
    windowFocus->moveTo (Place::host, true);
    settle (500);
    EXPECT_FALSE (windowFocus->isOnWindow());
    EXPECT_EQ (windowFocus->taken, taken + 1);

    // And only at its first sight: seen with the pointer gone, the change stays, also once the
    // pointer is back over the window.
    mouse.pause();
    mouse.click (field, { 20, 20 });
    ASSERT_TRUE (clickUntilSettled());
    windowFocus->moveTo (Place::host, false);
    settle (300);
    taken = windowFocus->taken;
    windowFocus->moveTo (Place::host, true);
    settle (500);
    EXPECT_FALSE (windowFocus->isOnWindow());
    EXPECT_EQ (windowFocus->taken, taken);
}

TEST_F (TextFieldKeyboardFocusTest, OpenRenameFieldWhoseWindowLosesTheFocus)
{
    struct Case { const char* what; Place place; bool pointerOverWindow; bool frameworkSawTheLoss; bool stillOpen; };

    // A click inside the field moves the focus to the host's window for a moment, with the pointer
    // still over ours; every other click leaves the field, which keeps what was typed.
    const Case cases[] {
        { "click inside the field", Place::host, true, true, true },
        { "click on the host's own window", Place::host, false, true, false },
        { "click into another program, seen by the framework", Place::elsewhere, false, true, false },
        { "click into another program, never seen by the framework", Place::elsewhere, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& view = openWithRecorder();
        halvern::testing::ScopedOnDesktop shown (view, { 0, 0 });
        auto* peer = view.getPeer();
        ASSERT_NE (peer, nullptr);
        auto& field = view.sectionRenameEditor;
        ASSERT_TRUE (startRenamingFirstSection (view));
        settle (50);
        const auto taken = windowFocus->taken;

        windowFocus->moveTo (c.place, c.pointerOverWindow);

        if (c.frameworkSawTheLoss)
            peer->handleFocusLoss();

        // The field's focus-loss handlers run in the same message that takes the focus back.
        EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return windowFocus->isOnWindow() || ! field.isVisible(); }, 30000));
        settle (100);

        EXPECT_EQ (field.isVisible(), c.stillOpen);
        EXPECT_EQ (field.hasKeyboardFocus (false), c.stillOpen);

        if (c.stillOpen)
        {
            finishRenamingAsGroove (view);
            continue;
        }

        EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return processor->getProjectCopy().sections[0].name == "Gro"; }))
            << "first Section: " << processor->getProjectCopy().sections[0].name;
        EXPECT_EQ (view.textFieldFocus->getClaimedField(), nullptr);
        EXPECT_FALSE (view.hasKeyboardFocus (true)) << "no focus left that would ask for the window";

        // The window manager's focus change from the double click arrives late, with the pointer
        // over the window again: the user has left, and it stays as it is.
        windowFocus->moveTo (Place::host, true);
        settle (500);
        EXPECT_EQ (windowFocus->taken, taken);
        EXPECT_FALSE (windowFocus->isOnWindow());
    }
}

TEST_F (TextFieldKeyboardFocusTest, ClickBackIntoAnOpenRenameFieldPlacesTheCaretInsteadOfSelectingAll)
{
    auto& view = openWithRecorder();
    halvern::testing::ScopedOnDesktop shown (view, { 0, 0 });
    TessaryTest::SyntheticMouse mouse (view);
    auto* peer = view.getPeer();
    ASSERT_NE (peer, nullptr);
    auto& field = view.sectionRenameEditor;
    ASSERT_TRUE (startRenamingFirstSection (view));

    // The window manager takes the focus before the press reaches the field; the press gives it back.
    peer->handleFocusLoss();
    mouse.pause();
    mouse.click (field, { field.getWidth() - 5, field.getHeight() / 2 });
    ASSERT_TRUE (field.hasKeyboardFocus (false));
    settle (100);
    ASSERT_TRUE (field.isVisible()) << "the focus-loss report finds the field focused again";
    finishRenamingAsGroove (view);
}

TEST_F (TextFieldKeyboardFocusTest, FocusComingBackToAnOpenRenameFieldKeepsWhatWasTyped)
{
    auto& view = openWithRecorder();
    halvern::testing::ScopedOnDesktop shown (view, { 0, 0 });
    auto* peer = view.getPeer();
    ASSERT_NE (peer, nullptr);
    auto& field = view.sectionRenameEditor;
    ASSERT_TRUE (startRenamingFirstSection (view));

    // The window focus goes and comes back before the loss is reported; the framework hands the
    // field its focus again (twice, as a host's window focus events may do).
    peer->handleFocusLoss();
    peer->handleFocusGain();
    peer->handleFocusGain();
    settle (100);
    ASSERT_TRUE (field.isVisible());
    finishRenamingAsGroove (view);
}

} // namespace
