/*
 * Checks JsonTextField's editing. Line ends are kept as given, and a CRLF moves and deletes as one
 * unit. Long lines wrap at a column count, and the caret moves by wrapped row. Typing groups into
 * undo steps. A UTF-8 byte limit reports refusals through onTooLarge. Escape goes to its handler
 * and Tab is left to focus handling. Each test first gives the field a fixed size through
 * SizedField, because the column count is read from its width.
 */
#include "editor/widgets/JsonTextField.h"

#include <gtest/gtest.h>

using Tessary::EditorWidgets::JsonTextField;

namespace
{
// Character 0 suits non-text keys such as arrows, backspace and shortcuts.
juce::KeyPress key (int code, int modifiers = 0, juce::juce_wchar character = 0)
{
    return juce::KeyPress (code, juce::ModifierKeys (modifiers), character);
}

// The key code equals the character, as typed text arrives.
juce::KeyPress typed (juce::juce_wchar character)
{
    return juce::KeyPress ((int) character, juce::ModifierKeys(), character);
}

/** A field of a fixed size, so that its column count is known. */
struct SizedField
{
    SizedField() { field.setSize (400, 200); }

    JsonTextField field;
};
} // namespace

// Line ends stay exactly as given, and "\r\n" is one line end for the caret and for deleting.
TEST (JsonTextField, EditsKeepLineEndsAndTakeCrLfAsOne)
{
    struct Case
    {
        const char* name;
        const char* text;
        juce::Range<int> selection;
        juce::KeyPress press;
        const char* expectedText;
        int expectedCaret;
    };

    const auto backspace = key (juce::KeyPress::backspaceKey);
    const auto del = key (juce::KeyPress::deleteKey);
    const auto left = key (juce::KeyPress::leftKey);
    const auto right = key (juce::KeyPress::rightKey);

    // Selections and carets count characters. For example, caret 4 in "ab\r\ncd" sits after the
    // CRLF, and backspace removes both characters, leaving "abcd" with caret 2. In the last case
    // the two escaped bytes form one character, so backspace at 2 leaves "ab" with caret 1.
    const Case cases[] = {
        { "backspace at a line start takes the whole CRLF", "ab\r\ncd", { 4, 4 }, backspace, "abcd", 2 },
        { "delete at a line end takes the whole CRLF", "ab\r\ncd", { 2, 2 }, del, "abcd", 2 },
        { "backspace after a lone CR", "ab\rcd", { 3, 3 }, backspace, "abcd", 2 },
        { "right steps over a CRLF", "ab\r\ncd", { 2, 2 }, right, "ab\r\ncd", 4 },
        { "left steps back over a CRLF", "ab\r\ncd", { 4, 4 }, left, "ab\r\ncd", 2 },
        { "return inserts a line feed", "ab", { 1, 1 }, key (juce::KeyPress::returnKey), "a\nb", 2 },
        { "typing replaces the selection", "abcdef", { 1, 4 }, typed ('x'), "axef", 2 },
        { "backspace deletes the selection", "ab\r\ncd", { 1, 5 }, backspace, "ad", 1 },
        { "non-ASCII is one character", "a\xc3\xa9" "b", { 2, 2 }, backspace, "ab", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SizedField sized;
        auto& field = sized.field;
        field.setText (juce::String::fromUTF8 (c.text));
        field.setHighlightedRegion (c.selection);

        EXPECT_TRUE (field.keyPressed (c.press));
        EXPECT_EQ (field.getText(), juce::String::fromUTF8 (c.expectedText));
        EXPECT_EQ (field.getCaretPosition(), c.expectedCaret);
        // The byte count must follow every edit, since the byte limit is checked against it.
        EXPECT_EQ (field.getNumBytesAsUTF8(), juce::String::fromUTF8 (c.expectedText).getNumBytesAsUTF8());
    }
}

TEST (JsonTextField, ALongLineWrapsAtTheColumnCountAndTheCaretMovesByRows)
{
    SizedField sized;
    auto& field = sized.field;
    const auto columns = field.getColumns();
    // At least 10 columns keeps the positions computed below inside the text.
    ASSERT_GT (columns, 10);

    // 3 × columns + 5 characters wrap into three full rows and one of 5; the "z" line makes the
    // fifth row.
    const auto line = juce::String::repeatedString ("a", 3 * columns + 5);
    field.setText (line + "\r\nz");
    EXPECT_EQ (field.getNumRows(), 5);
    EXPECT_EQ (field.getText(), line + "\r\nz");

    field.setCaretPosition (1);
    EXPECT_TRUE (field.keyPressed (key (juce::KeyPress::downKey)));
    // Down from column 1 of the first row keeps column 1 on the second row.
    EXPECT_EQ (field.getCaretPosition(), columns + 1);
    EXPECT_TRUE (field.keyPressed (key (juce::KeyPress::endKey)));
    // End goes to the end of the wrapped row, not of the line.
    EXPECT_EQ (field.getCaretPosition(), 2 * columns);

    // From the short last row of the long line down to the next line, keeping the column if it can.
    field.setCaretPosition (3 * columns + 2);
    EXPECT_TRUE (field.keyPressed (key (juce::KeyPress::downKey)));
    // The next line starts after the 5-character row and the two CRLF characters; "z" has one
    // character, so column 2 stops at its end.
    EXPECT_EQ (field.getCaretPosition(), 3 * columns + 5 + 2 + 1);
    EXPECT_TRUE (field.keyPressed (key (juce::KeyPress::homeKey, juce::ModifierKeys::ctrlModifier)));
    EXPECT_EQ (field.getCaretPosition(), 0);

    // A narrower field wraps into more rows; the text stays as it was.
    field.setSize (200, 200);
    EXPECT_LT (field.getColumns(), columns);
    EXPECT_GT (field.getNumRows(), 5);
    EXPECT_EQ (field.getText(), line + "\r\nz");

    // Far down the text the view follows the caret.
    field.setText (juce::String::repeatedString ("{}\n", 1000));
    // 1000 three-character lines end at 3000; the top row passing 900 shows the view scrolled to
    // the caret.
    field.keyPressed (key (juce::KeyPress::endKey, juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (field.getCaretPosition(), 3000);
    EXPECT_GT (field.getTopRow(), 900);
}

TEST (JsonTextField, TypingIsOneUndoStepAndSetTextForgetsTheHistory)
{
    SizedField sized;
    auto& field = sized.field;
    field.setText ("{}");
    field.setCaretPosition (1);

    // These three typed characters form one undo step, so one Ctrl+Z removes them all.
    for (const auto c : juce::String ("\"a\""))
        field.keyPressed (typed (c));

    EXPECT_EQ (field.getText(), "{\"a\"}");
    field.keyPressed (key ('z', juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (field.getText(), "{}");
    // Ctrl+Shift+Z redoes and puts the caret after the redone text.
    field.keyPressed (key ('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (field.getText(), "{\"a\"}");
    EXPECT_EQ (field.getCaretPosition(), 4);

    // The backspace after a redo is its own step.
    field.keyPressed (key (juce::KeyPress::backspaceKey));
    EXPECT_EQ (field.getText(), "{\"a}");
    field.keyPressed (key ('z', juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (field.getText(), "{\"a\"}");

    field.setText ("[]");
    EXPECT_FALSE (field.canUndo());
}

TEST (JsonTextField, TheByteLimitRefusesTypingAndInsertingButNotSetText)
{
    SizedField sized;
    auto& field = sized.field;
    auto refusals = 0;
    field.onTooLarge = [&refusals] { ++refusals; };
    field.setMaximumBytes (5);

    // setText is exempt from the limit, so the field may hold 6 bytes.
    field.setText ("123456");
    EXPECT_EQ (field.getText(), "123456");
    field.setCaretPosition (6);
    // The key is still reported as handled, but the text stays as it was and onTooLarge fires
    // once.
    EXPECT_TRUE (field.keyPressed (typed ('7')));
    EXPECT_EQ (field.getText(), "123456");
    EXPECT_EQ (refusals, 1);

    // Counted in UTF-8 bytes, less what the insertion replaces.
    const auto e = juce::String::fromUTF8 ("\xc3\xa9");
    field.setText ({});
    // Two 2-byte characters make 4 bytes, within 5; a third would make 6, so it is refused with
    // false.
    EXPECT_TRUE (field.insertTextAtCaret (e + e));
    EXPECT_FALSE (field.insertTextAtCaret (e));
    EXPECT_EQ (refusals, 2);
    field.setHighlightedRegion ({ 0, 2 });
    // Replacing the 4 selected bytes with 5 ASCII bytes gives 4 - 4 + 5 = 5, which the limit
    // allows.
    EXPECT_TRUE (field.insertTextAtCaret ("abcde"));
    EXPECT_EQ (field.getText(), "abcde");
    EXPECT_EQ (field.getNumBytesAsUTF8(), 5u);
}

TEST (JsonTextField, EscapeGoesToItsHandlerAndTabIsLeftToFocus)
{
    SizedField sized;
    auto& field = sized.field;
    // With no handler set, Escape is left unhandled.
    EXPECT_FALSE (field.keyPressed (key (juce::KeyPress::escapeKey)));

    auto escapes = 0;
    field.onEscapeKey = [&escapes] { ++escapes; };
    EXPECT_TRUE (field.keyPressed (key (juce::KeyPress::escapeKey)));
    EXPECT_EQ (escapes, 1);
    // Tab returns false so that focus traversal can take it.
    EXPECT_FALSE (field.keyPressed (key (juce::KeyPress::tabKey)));
}
