#pragma once

#include "editor/widgets/OwnTextField.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

namespace Tessary::EditorWidgets
{

/** The editable text of the project JSON card. Outside tools write JSON as one line of megabytes,
    and the framework's text editor lays out its whole text on every change, in time that grows
    with the square of a long line (and it counts the characters of a word in 16 bits). This field
    wraps at a fixed number of monospaced cells, so finding any row is arithmetic, and it lays out
    and draws only the rows in view. The text is kept exactly as given; line ends are not
    rewritten. Its colours are the framework text editor's colour ids, its outline the standard
    text-editor outline. */
class JsonTextField : public juce::Component,
                      public OwnTextField,
                      private juce::ScrollBar::Listener
{
public:
    JsonTextField();
    ~JsonTextField() override;

    /** A text converted and split into lines ahead of setText: megabytes take longer than a
        frame, so a caller can do this part on another thread. */
    struct PreparedText
    {
        std::basic_string<juce::juce_wchar> text;
        std::vector<int> lineStarts { 0 }, lineEnds { 0 };
        size_t utf8Bytes = 0;
    };

    /** Any thread: the conversion setText does before it takes the text. */
    static PreparedText prepareText (const juce::String& newText);

    /** Replaces the whole text; the caret goes to the start and the undo history is cleared. */
    void setText (const juce::String& newText);
    void setPreparedText (PreparedText&& prepared);
    /** Replaces the whole text as one step that Undo takes back; the caret goes to the start. */
    void replaceWholeText (PreparedText&& prepared);
    juce::String getText() const;
    int getTotalNumChars() const noexcept { return (int) text.size(); }
    /** The size of the whole text in UTF-8. */
    size_t getNumBytesAsUTF8() const noexcept { return utf8Bytes; }

    /** Typing and pasting never make the text larger than this many UTF-8 bytes (0: no limit);
        a refused insertion calls onTooLarge and changes nothing. setText is not limited. */
    void setMaximumBytes (size_t limit) noexcept { maximumBytes = limit; }

    /** Replaces the selection with the text, as typing and pasting do; false when refused. */
    bool insertTextAtCaret (const juce::String& newText);

    void setFont (const juce::Font& newFont);
    const juce::Font& getFont() const noexcept { return font; }

    void setHighlightedRegion (juce::Range<int> region);
    juce::Range<int> getHighlightedRegion() const noexcept;
    int getCaretPosition() const noexcept { return caret; }
    void setCaretPosition (int index);

    bool canUndo() const noexcept { return ! undoSteps.empty(); }
    void undo();
    void redo();

    /** The first row in view and the number of rows of the wrapped text. */
    int getTopRow() const noexcept { return topRow; }
    int getNumRows() const noexcept { return rowStarts.empty() ? 1 : rowStarts.back(); }
    int getColumns() const noexcept { return columns; }

    std::function<void()> onEscapeKey;
    std::function<void()> onTooLarge;
    /** A copy that failed or a paste that was refused (the field keeps its text): what to say. */
    std::function<void (const juce::String& message)> onClipboardProblem;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    using Text = std::basic_string<juce::juce_wchar>;

    struct Edit
    {
        int start;
        Text removed, inserted;
        int caretBefore, anchorBefore;
        bool typing;
    };

    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;

    /** Swaps the prepared text in; prepared is left with the text that was here. */
    void takeText (PreparedText& prepared);
    /** Caret and view at the start of a text that has just come in whole. */
    void showFromTheStart();
    void replaceRange (int start, int end, const Text& replacement, bool typing);
    void applyEdit (int start, int removedLength, const Text& replacement);
    void rebuildLines();
    void rebuildRows();
    void updateScrollBar();
    void scrollToCaret();
    void moveCaret (int index, bool extend);

    juce::Rectangle<int> getTextArea() const;
    int visibleRows() const;
    int lineOf (int index) const;
    int rowsOfLine (int line) const;
    /** Row of the wrapped text and cell within it where the caret stands before the index. */
    std::pair<int, int> rowAndColumnOf (int index) const;
    int indexAt (int row, int column) const;
    int indexAt (juce::Point<float> position) const;
    int rowStart (int row) const;
    int rowEnd (int row) const;
    int previousPosition (int index) const;
    int nextPosition (int index) const;
    int wordStartBefore (int index) const;
    int wordEndAfter (int index) const;

    void copySelection (bool thenRemove);
    void paste();
    void deleteSelectionOr (int from, int to);
    void trimUndoHistory();

    Text text;
    std::vector<int> lineStarts { 0 }, lineEnds { 0 };
    std::vector<int> rowStarts { 0, 1 };
    size_t utf8Bytes = 0, maximumBytes = 0;
    int caret = 0, anchor = 0, wantedColumn = -1;
    int topRow = 0, columns = 1;
    float cellWidth = 8.0f, rowHeight = 14.0f;
    juce::Font font;
    juce::ScrollBar scrollBar { true };
    std::vector<Edit> undoSteps, redoSteps;
    /** Counts the changes of the text, so that a late clipboard answer can tell it changed. */
    juce::uint64 textVersion = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JsonTextField)
};

} // namespace Tessary::EditorWidgets
