/*
 * Checks that ClipboardTextEditor sends copy, cut and paste through the product's clipboard
 * helpers rather than the framework's, and that a refused paste is reported and leaves the text
 * alone. Copy, cut and paste are each driven three ways: two sets of key bindings and the popup
 * menu. FieldWithProblems places the editor in a component that implements ProblemDisplay and
 * collects every message it receives. The fixture skips the tests when there is no X display and
 * xclip. It reads the owner of the PRIMARY selection over xcb so a test can show that owner never
 * changes. The message loop keeps running while a test polls the clipboard, because each result
 * arrives only later.
 */
#include "kit/ClipboardTextEditor.h"

#include "support/ClipboardPrograms.h"
#include "support/MessageLoop.h"
#include "support/TextClipboardWait.h"

#include <gtest/gtest.h>

using halvern::ClipboardTextEditor;

namespace
{

/** A field inside a component that says the field's clipboard problems, as the editor does. */
struct FieldWithProblems : public juce::Component,
                           public ClipboardTextEditor::ProblemDisplay
{
    FieldWithProblems()
    {
        addAndMakeVisible (field);
        // "alpha beta" gives the offsets the first test selects: 0 to 5 is "alpha" and 6 to 10 is
        // "beta".
        field.setText ("alpha beta");
    }

    // Messages are kept in arrival order, so a test can check both that none came and the exact
    // wording of one that did.
    void showClipboardProblem (const juce::String& message) override { problems.add (message); }

    ClipboardTextEditor field;
    juce::StringArray problems;
};

juce::KeyPress keyWith (int code, int modifiers)
{
    // The text character is 0, so the editor has to recognise the key by its code and modifiers
    // alone.
    return juce::KeyPress (code, juce::ModifierKeys (modifiers), 0);
}

class ClipboardTextEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! TessaryTest::hasXclip())
            GTEST_SKIP() << "needs an X display and xclip";
    }

    static xcb_window_t primaryOwner()
    {
        // Each call opens its own connection. A failed request gives a null reply, which is read
        // as XCB_NONE, and the reply is released with std::free through the unique_ptr.
        TessaryTest::X11Connection x;
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype (&std::free)> reply (
            xcb_get_selection_owner_reply (x.connection, xcb_get_selection_owner (x.connection, XCB_ATOM_PRIMARY), nullptr), &std::free);
        return reply != nullptr ? reply->owner : (xcb_window_t) XCB_NONE;
    }

    /** The clipboard's text once it is the expected one; what it was when waiting gave up. */
    static juce::String clipboardOnce (const juce::String& expected)
    {
        juce::String text;
        // The last text read is returned even when the wait gives up, so a failing EXPECT_EQ
        // prints what the clipboard held instead of only false.
        TessaryTest::runMessagesUntil ([&] { return (text = TessaryTest::readTextAndWait().text) == expected; });
        return text;
    }
};

} // namespace

// Each of the framework's clipboard keys, and the popup menu's commands, go through the product's
// clipboard: the framework's, which would also take PRIMARY, is never used.
TEST_F (ClipboardTextEditorTest, KeysAndMenuCommandsUseTheProductsClipboard)
{
    namespace Ids = juce::StandardApplicationCommandIDs;
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;

    // Each row drives the same copy, cut and paste in a different way. The key rows also expect
    // keyPressed to return true, meaning the editor took the key; menu actions return nothing to
    // check.
    const struct
    {
        const char* name;
        std::function<void (ClipboardTextEditor&)> copy, cut, paste;
    } ways[] {
        { "Ctrl+C, Ctrl+X, Ctrl+V", [ctrl] (auto& f) { EXPECT_TRUE (f.keyPressed (keyWith ('c', ctrl))); },
          [ctrl] (auto& f) { EXPECT_TRUE (f.keyPressed (keyWith ('x', ctrl))); },
          [ctrl] (auto& f) { EXPECT_TRUE (f.keyPressed (keyWith ('v', ctrl))); } },
        { "Ctrl+Insert, Shift+Delete, Shift+Insert", [ctrl] (auto& f) { EXPECT_TRUE (f.keyPressed (keyWith (juce::KeyPress::insertKey, ctrl))); },
          [shift] (auto& f) { EXPECT_TRUE (f.keyPressed (keyWith (juce::KeyPress::deleteKey, shift))); },
          [shift] (auto& f) { EXPECT_TRUE (f.keyPressed (keyWith (juce::KeyPress::insertKey, shift))); } },
        { "popup menu", [] (auto& f) { f.performPopupMenuAction (Ids::copy); }, [] (auto& f) { f.performPopupMenuAction (Ids::cut); },
          [] (auto& f) { f.performPopupMenuAction (Ids::paste); } },
    };

    // Read once before any row, so the last check covers all three ways.
    const auto primary = primaryOwner();

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        // A new view per row starts from "alpha beta" with no problems recorded.
        FieldWithProblems view;
        auto& field = view.field;

        // What an earlier test copied could be this copy's text already.
        ASSERT_TRUE (TessaryTest::clearClipboard());
        field.setHighlightedRegion ({ 0, 5 });
        way.copy (field);
        EXPECT_EQ (clipboardOnce ("alpha"), "alpha");

        // Cut takes the text away once it is on the clipboard.
        field.setHighlightedRegion ({ 6, 10 });
        way.cut (field);
        EXPECT_EQ (clipboardOnce ("beta"), "beta");
        // The wait lets the text change after the clipboard write; "alpha " keeps the space that
        // stood before "beta".
        EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return field.getText() == "alpha "; })) << field.getText();

        ASSERT_TRUE (TessaryTest::copyTextAndWait (juce::String::fromUTF8 ("gamma \xE2\x99\xAA")).ok());
        // With the caret at 0 the paste lands in front of what the cut left.
        field.setCaretPosition (0);
        way.paste (field);
        EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return field.getText() == juce::String::fromUTF8 ("gamma \xE2\x99\xAA" "alpha "); }))
            << field.getText();
        EXPECT_TRUE (view.problems.isEmpty());
    }

    // An unchanged PRIMARY owner shows that no row took the selection.
    EXPECT_EQ (primaryOwner(), primary);
}

TEST_F (ClipboardTextEditorTest, RefusedPastesAreSaidAndLeaveTheText)
{
    FieldWithProblems view;
    // The owner serves these bytes under the UTF8_STRING target while it lives; the message
    // expected below is the refusal the editor reports for them.
    TessaryTest::ClipboardBytesOwner owner ("al\xC0\xAF", "UTF8_STRING");

    view.field.setCaretPosition (0);
    // The key counts as handled even though the paste is then refused.
    EXPECT_TRUE (view.field.keyPressed (keyWith ('v', juce::ModifierKeys::ctrlModifier)));
    ASSERT_TRUE (TessaryTest::runMessagesUntil ([&] { return ! view.problems.isEmpty(); }));
    EXPECT_EQ (view.problems, juce::StringArray { "The clipboard text is not valid UTF-8." });
    EXPECT_EQ (view.field.getText(), "alpha beta");

    // Read-only: copying only.
    view.field.setReadOnly (true);
    // A read-only field does not take the paste or cut keys, so keyPressed returns false and the
    // text cannot change.
    EXPECT_FALSE (view.field.keyPressed (keyWith ('v', juce::ModifierKeys::ctrlModifier)));
    EXPECT_FALSE (view.field.keyPressed (keyWith ('x', juce::ModifierKeys::ctrlModifier)));
}
