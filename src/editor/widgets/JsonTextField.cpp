/*
 * Implements a monospaced text field for large JSON. The text is held as one code point per
 * character, alongside tables of line starts, line ends and wrapped rows, so that positions, caret
 * movement and painting all work in cells of one fixed width. Edits go through replaceRange, which
 * records an undo step and calls applyEdit; applyEdit updates the text, its UTF-8 byte count and
 * its version, then rebuilds the line and row tables and clamps the scroll position. Undo and redo
 * replay recorded steps through applyEdit. Copy and paste run asynchronously through
 * TextClipboard, with callbacks guarded by a SafePointer and, for cut, by the text version.
 */
#include "editor/widgets/JsonTextField.h"

#include "export/TextClipboard.h"

#include <algorithm>

namespace Tessary::EditorWidgets
{
namespace
{
// The outline's width, kept free on every side of the text and the scroll bar.
constexpr int borderSize = 1;
// Gap in pixels between the border and the first column and first row of text.
constexpr int indent = 4;
// Total characters, removed plus inserted, that the undo history may hold before its oldest steps
// are dropped: 16 Mi characters.
constexpr size_t maximumUndoCharacters = 16u * 1024u * 1024u;

size_t utf8Size (juce::juce_wchar c) noexcept
{
    const auto code = (juce::uint32) c;
    // Bytes the code point takes in UTF-8: for example 0xE9 takes 2, and any code point from
    // 0x10000 upward takes 4.
    return code < 0x80 ? 1u : code < 0x800 ? 2u : code < 0x10000 ? 3u : 4u;
}

// Total UTF-8 bytes of a run of code points; used to keep utf8Bytes current without encoding the
// text again.
template <typename Iterator>
size_t utf8Size (Iterator begin, Iterator end) noexcept
{
    size_t total = 0;

    for (auto i = begin; i != end; ++i)
        total += utf8Size (*i);

    return total;
}

/** Characters that double-clicking selects together: letters, digits and the rest of a number. */
bool isWordCharacter (juce::juce_wchar c) noexcept
{
    // Sign, point and letters count too, so a double click or a word jump takes in a whole number
    // such as -1.5e+3.
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == '.' || c == '+';
}

/** One character per code point; ASCII, nearly all of any JSON, is copied byte by byte. */
void convert (const juce::String& source, std::basic_string<juce::juce_wchar>& target)
{
    const auto* bytes = source.toRawUTF8();
    const auto size = source.getNumBytesAsUTF8();
    // Sized for the worst case of one character per byte, then cut down to the number of code
    // points found.
    target.resize (size);
    size_t count = 0;

    for (size_t i = 0; i < size;)
    {
        const auto byte = (unsigned char) bytes[i];

        if (byte < 0x80)
        {
            target[count++] = (juce::juce_wchar) byte;
            ++i;
            continue;
        }

        // A multi-byte sequence is decoded by the framework, and the index advances by however
        // many bytes it used.
        juce::CharPointer_UTF8 p (bytes + i);
        const auto start = p.getAddress();
        target[count++] = p.getAndAdvance();
        i += (size_t) (p.getAddress() - start);
    }

    target.resize (count);
}

bool isLineBreak (juce::juce_wchar c) noexcept
{
    return c == '\n' || c == '\r';
}

void findLines (const std::basic_string<juce::juce_wchar>& text, std::vector<int>& lineStarts, std::vector<int>& lineEnds)
{
    // Starts with 0, and each line break adds one end and the next line's start, so both tables
    // always have the same count, one more than the breaks: "a\r\nb" gives starts {0, 3} and ends
    // {1, 4}.
    lineStarts.assign (1, 0);
    lineEnds.clear();
    const auto size = (int) text.size();

    for (int i = 0; i < size; ++i)
    {
        const auto c = text[(size_t) i];

        if (! isLineBreak (c))
            continue;

        lineEnds.push_back (i);

        // "\r\n" is one line end, as are a lone "\n" and a lone "\r".
        if (c == '\r' && i + 1 < size && text[(size_t) i + 1] == '\n')
            ++i;

        lineStarts.push_back (i + 1);
    }

    // The last line ends at the text's end, so an empty text has one empty line from 0 to 0.
    lineEnds.push_back (size);
}
} // namespace

JsonTextField::JsonTextField()
{
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::IBeamCursor);
    // The bar hides itself while the whole text fits; getTextArea still keeps its room.
    scrollBar.setAutoHide (true);
    scrollBar.addListener (this);
    addChildComponent (scrollBar);
    // setFont also derives the cell width and row height, and calls resized so the text wraps to
    // them.
    setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 13.5f, juce::Font::plain));
}

JsonTextField::~JsonTextField()
{
    scrollBar.removeListener (this);
}

//==============================================================================
JsonTextField::PreparedText JsonTextField::prepareText (const juce::String& newText)
{
    // Does the per-character work for a new text, decoding it and finding its lines, without
    // touching the field, so a caller can prepare a large text before handing it over.
    PreparedText prepared;
    convert (newText, prepared.text);
    prepared.utf8Bytes = newText.getNumBytesAsUTF8();
    findLines (prepared.text, prepared.lineStarts, prepared.lineEnds);
    return prepared;
}

void JsonTextField::setText (const juce::String& newText)
{
    setPreparedText (prepareText (newText));
}

void JsonTextField::setPreparedText (PreparedText&& prepared)
{
    // A new text starts a fresh history, because the old steps refer to positions in the old text.
    takeText (prepared);
    undoSteps.clear();
    redoSteps.clear();
    showFromTheStart();
}

void JsonTextField::replaceWholeText (PreparedText&& prepared)
{
    // The old text moves into the step rather than being copied: megabytes either way.
    Edit step { 0, {}, prepared.text, caret, anchor, false };
    takeText (prepared);
    // After the swap in takeText, prepared.text holds the old text, so undoing this step puts that
    // text back whole.
    step.removed = std::move (prepared.text);
    undoSteps.push_back (std::move (step));
    redoSteps.clear();
    trimUndoHistory();
    showFromTheStart();
}

void JsonTextField::takeText (PreparedText& prepared)
{
    // Swapping hands the buffers over without copying; the field's previous contents are left in
    // prepared.
    text.swap (prepared.text);
    lineStarts.swap (prepared.lineStarts);
    lineEnds.swap (prepared.lineEnds);
    utf8Bytes = prepared.utf8Bytes;
    // The version changes with every change of text, so a pending cut can tell whether the text
    // changed under it.
    ++textVersion;
}

void JsonTextField::showFromTheStart()
{
    caret = anchor = 0;
    // -1 means that no column is remembered for up and down movement.
    wantedColumn = -1;
    topRow = 0;
    // Rows must be rebuilt before the scroll bar is updated, because the bar's range is their
    // count.
    rebuildRows();
    updateScrollBar();
    repaint();
}

juce::String JsonTextField::getText() const
{
    return juce::String (juce::CharPointer_UTF32 (text.c_str()));
}

bool JsonTextField::insertTextAtCaret (const juce::String& newText)
{
    Text converted;
    convert (newText, converted);

    const auto selection = getHighlightedRegion();
    // The byte count after the edit is worked out before the edit is made, so an insertion that
    // would pass maximumBytes changes nothing.
    const auto removedBytes = utf8Size (text.begin() + selection.getStart(), text.begin() + selection.getEnd());
    const auto insertedBytes = utf8Size (converted.begin(), converted.end());

    // Only a positive maximumBytes sets a limit. Example: with a limit of 100 and 98 bytes held,
    // typing "ab" over a selected 2-byte character gives 98 - 2 + 2 = 98, which is allowed.
    if (maximumBytes > 0 && utf8Bytes - removedBytes + insertedBytes > maximumBytes)
    {
        if (onTooLarge != nullptr)
            onTooLarge();

        return false;
    }

    // Only a single character inserted over no selection counts as typing, which replaceRange may
    // merge with the step before it.
    replaceRange (selection.getStart(), selection.getEnd(), converted, converted.size() == 1 && selection.isEmpty());
    return true;
}

void JsonTextField::setFont (const juce::Font& newFont)
{
    font = newFont;
    // One cell is the width of ten zeros divided by ten, and every character is drawn in such a
    // cell. Both values are kept at 1 or more, so the divisions by them never divide by zero.
    cellWidth = juce::jmax (1.0f, font.getStringWidthFloat ("0000000000") / 10.0f);
    rowHeight = juce::jmax (1.0f, font.getHeight());
    // Calls resized so that the columns and the rows follow the new cell width.
    resized();
    repaint();
}

void JsonTextField::setHighlightedRegion (juce::Range<int> region)
{
    const auto size = (int) text.size();
    // The start becomes the anchor and the end the caret, so a region given backwards selects
    // backwards; both are clamped into the text.
    anchor = juce::jlimit (0, size, region.getStart());
    caret = juce::jlimit (0, size, region.getEnd());
    wantedColumn = -1;
    scrollToCaret();
    repaint();
}

juce::Range<int> JsonTextField::getHighlightedRegion() const noexcept
{
    return { juce::jmin (caret, anchor), juce::jmax (caret, anchor) };
}

void JsonTextField::setCaretPosition (int index)
{
    // The index is clamped into the text, and moving without extending drops any selection.
    moveCaret (juce::jlimit (0, (int) text.size(), index), false);
}

void JsonTextField::undo()
{
    if (undoSteps.empty())
        return;

    auto step = std::move (undoSteps.back());
    undoSteps.pop_back();
    // The step's inserted text, now at step.start, is replaced by what the step removed. The caret
    // and the selection then return to how they were before the step.
    applyEdit (step.start, (int) step.inserted.size(), step.removed);
    caret = step.caretBefore;
    anchor = step.anchorBefore;
    redoSteps.push_back (std::move (step));
    scrollToCaret();
    repaint();
}

void JsonTextField::redo()
{
    if (redoSteps.empty())
        return;

    auto step = std::move (redoSteps.back());
    redoSteps.pop_back();
    // Replays the step forward; afterwards the caret sits after the inserted text, with nothing
    // selected.
    applyEdit (step.start, (int) step.removed.size(), step.inserted);
    caret = anchor = step.start + (int) step.inserted.size();
    undoSteps.push_back (std::move (step));
    scrollToCaret();
    repaint();
}

//==============================================================================
void JsonTextField::replaceRange (int start, int end, const Text& replacement, bool typing)
{
    // Replacing an empty range with nothing changes nothing and records no step.
    if (start == end && replacement.empty())
        return;

    // The step records what is removed, plus the caret and anchor before the edit, so that undo
    // can restore both.
    Edit step { start, text.substr ((size_t) start, (size_t) (end - start)), replacement, caret, anchor, typing };
    applyEdit (start, end - start, replacement);
    caret = anchor = start + (int) replacement.size();
    wantedColumn = -1;
    // Any new edit makes the redo steps meaningless. The check below merges typing: "a" typed at
    // 10 and then "b" at 11 become one step inserting "ab" at 10. A deletion or a caret jump
    // starts a new step.
    redoSteps.clear();

    // Typing one character after another is one step.
    if (typing && ! undoSteps.empty() && undoSteps.back().typing && undoSteps.back().removed.empty()
        && undoSteps.back().start + (int) undoSteps.back().inserted.size() == start)
        undoSteps.back().inserted += replacement;
    else
        undoSteps.push_back (std::move (step));

    // Trimming runs after the new step is added, and it always keeps at least one step, so even a
    // single huge edit stays undoable.
    trimUndoHistory();
    scrollToCaret();
    repaint();
}

void JsonTextField::trimUndoHistory()
{
    // The history keeps what it removed and inserted; old steps go first when that grows large.
    size_t kept = 0;

    for (const auto& s : undoSteps)
        kept += s.removed.size() + s.inserted.size();

    // The newest step always stays, even when it alone is above the limit.
    while (kept > maximumUndoCharacters && undoSteps.size() > 1)
    {
        kept -= undoSteps.front().removed.size() + undoSteps.front().inserted.size();
        undoSteps.erase (undoSteps.begin());
    }
}

void JsonTextField::applyEdit (int start, int removedLength, const Text& replacement)
{
    // The removed bytes are counted before the replace, while that text is still in place.
    const auto removedBytes = utf8Size (text.begin() + start, text.begin() + start + removedLength);
    text.replace ((size_t) start, (size_t) removedLength, replacement);
    utf8Bytes = utf8Bytes - removedBytes + utf8Size (replacement.begin(), replacement.end());
    ++textVersion;
    // Lines are found again over the whole text on every edit. Rows depend on lines and the scroll
    // bar on rows, so the order of these calls matters.
    rebuildLines();
    rebuildRows();
    updateScrollBar();
}

void JsonTextField::rebuildLines()
{
    findLines (text, lineStarts, lineEnds);
}

void JsonTextField::rebuildRows()
{
    // One entry per line, plus a final entry holding the total row count; entry n is the first row
    // of line n.
    rowStarts.resize (lineStarts.size() + 1);
    rowStarts[0] = 0;

    for (size_t line = 0; line < lineStarts.size(); ++line)
        rowStarts[line + 1] = rowStarts[line] + rowsOfLine ((int) line);

    // Keeps the top row inside the text after the row count changes.
    topRow = juce::jlimit (0, juce::jmax (0, getNumRows() - 1), topRow);
}

int JsonTextField::rowsOfLine (int line) const
{
    const auto length = lineEnds[(size_t) line] - lineStarts[(size_t) line];
    // Ceiling division with at least one row, so an empty line still takes one row. Example: with
    // 10 columns, lines of 25, 0 and 3 characters take 3, 1 and 1 rows, giving row starts 0, 3, 4
    // and 5.
    return juce::jmax (1, (length + columns - 1) / columns);
}

void JsonTextField::updateScrollBar()
{
    const auto rows = visibleRows();
    // The view cannot scroll past the point where the last row sits at the bottom; with fewer rows
    // than fit, it stays at 0.
    topRow = juce::jlimit (0, juce::jmax (0, getNumRows() - rows), topRow);
    // The range is never smaller than the visible rows, so a short text fills the whole bar and
    // the bar hides.
    scrollBar.setRangeLimits (0.0, (double) juce::jmax (getNumRows(), rows), juce::dontSendNotification);
    scrollBar.setCurrentRange ((double) topRow, (double) rows, juce::dontSendNotification);
    scrollBar.setSingleStepSize (1.0);
}

void JsonTextField::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    // The bar moves in whole rows, and its start is clamped to the rows that exist.
    const auto row = juce::roundToInt (newRangeStart);

    if (row != topRow)
    {
        topRow = juce::jlimit (0, juce::jmax (0, getNumRows() - 1), row);
        repaint();
    }
}

void JsonTextField::scrollToCaret()
{
    const auto row = rowAndColumnOf (caret).first;
    const auto rows = visibleRows();

    // Scrolls only as far as needed to bring the caret's row into view: to the top edge when the
    // row is above, to the bottom edge when it is below.
    if (row < topRow)
        topRow = row;
    else if (row >= topRow + rows)
        topRow = row - rows + 1;

    updateScrollBar();
}

void JsonTextField::moveCaret (int index, bool extend)
{
    caret = index;

    if (! extend)
        anchor = index;

    scrollToCaret();
    repaint();
}

//==============================================================================
juce::Rectangle<int> JsonTextField::getTextArea() const
{
    // The scroll bar's room is kept even while it hides, so that showing it never rewraps the text.
    return getLocalBounds().reduced (borderSize)
        .withTrimmedRight (getLookAndFeel().getDefaultScrollbarWidth())
        .withTrimmedLeft (indent)
        .withTrimmedTop (indent);
}

int JsonTextField::visibleRows() const
{
    // Only whole rows count, and always at least one.
    return juce::jmax (1, (int) ((float) getTextArea().getHeight() / rowHeight));
}

int JsonTextField::lineOf (int index) const
{
    // Binary search for the last line starting at or before index. A position between the "\r" and
    // the "\n" of a line end falls on the line before.
    const auto found = std::upper_bound (lineStarts.begin(), lineStarts.end(), index);
    return juce::jmax (0, (int) (found - lineStarts.begin()) - 1);
}

std::pair<int, int> JsonTextField::rowAndColumnOf (int index) const
{
    const auto line = lineOf (index);
    const auto start = lineStarts[(size_t) line];
    // Positions inside a line break count as the line's end. The last row also holds the position
    // just past its final character: with 10 columns, offset 20 of a 20-character line is row 1,
    // column 10, not a new row.
    const auto offset = juce::jmin (index, lineEnds[(size_t) line]) - start;
    const auto rowInLine = juce::jmin (offset / columns, rowsOfLine (line) - 1);
    return { rowStarts[(size_t) line] + rowInLine, offset - rowInLine * columns };
}

int JsonTextField::rowStart (int row) const
{
    // The final entry of rowStarts, the total, is left out of the search so that a row past the
    // end lands on the last line; the row is then clamped into that line.
    const auto found = std::upper_bound (rowStarts.begin(), rowStarts.end() - 1, row);
    const auto line = juce::jlimit (0, (int) lineStarts.size() - 1, (int) (found - rowStarts.begin()) - 1);
    const auto rowInLine = juce::jlimit (0, rowsOfLine (line) - 1, row - rowStarts[(size_t) line]);
    return lineStarts[(size_t) line] + rowInLine * columns;
}

int JsonTextField::rowEnd (int row) const
{
    const auto start = rowStart (row);
    // A row ends after one row's worth of columns or at its line's end, whichever comes first.
    return juce::jmin (start + columns, lineEnds[(size_t) lineOf (start)]);
}

int JsonTextField::indexAt (int row, int column) const
{
    // The row is clamped into the text and the column into the row's span, so a click beyond a
    // line's end puts the caret at that end.
    row = juce::jlimit (0, getNumRows() - 1, row);
    const auto start = rowStart (row);
    return juce::jlimit (start, rowEnd (row), start + column);
}

int JsonTextField::indexAt (juce::Point<float> position) const
{
    const auto area = getTextArea().toFloat();
    // floor places a point just above the text area in the row before topRow, instead of
    // truncating it towards topRow.
    const auto row = topRow + (int) std::floor ((position.y - area.getY()) / rowHeight);
    // The column is rounded, so a click on the right half of a cell puts the caret after that
    // character.
    const auto column = juce::roundToInt ((position.x - area.getX()) / cellWidth);
    return indexAt (row, juce::jmax (0, column));
}

int JsonTextField::previousPosition (int index) const
{
    if (index <= 0)
        return 0;

    const auto line = lineOf (index);

    // From the start of a line over the whole line end before it.
    if (index == lineStarts[(size_t) line] && line > 0)
        return lineEnds[(size_t) line - 1];

    return index - 1;
}

int JsonTextField::nextPosition (int index) const
{
    const auto size = (int) text.size();

    if (index >= size)
        return size;

    const auto line = lineOf (index);

    // From a line's end it steps over the whole line break, "\r\n" included, to the next line's
    // start.
    if (index >= lineEnds[(size_t) line] && line + 1 < (int) lineStarts.size())
        return lineStarts[(size_t) line + 1];

    return index + 1;
}

int JsonTextField::wordStartBefore (int index) const
{
    // Steps back over non-word characters, then to the start of the word it reaches; from inside a
    // word it goes to that word's start.
    auto i = previousPosition (index);

    while (i > 0 && ! isWordCharacter (text[(size_t) i]))
        i = previousPosition (i);

    while (i > 0 && isWordCharacter (text[(size_t) i - 1]))
        --i;

    return i;
}

int JsonTextField::wordEndAfter (int index) const
{
    const auto size = (int) text.size();
    auto i = index;

    // Skips any non-word characters, then the word that follows, ending just after it.
    while (i < size && ! isWordCharacter (text[(size_t) i]))
        ++i;

    while (i < size && isWordCharacter (text[(size_t) i]))
        ++i;

    return i;
}

//==============================================================================
void JsonTextField::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::TextEditor::backgroundColourId));

    const auto area = getTextArea();
    // The clip keeps long rows and the partial last row from drawing over the border and the
    // scroll bar.
    g.saveState();
    g.reduceClipRegion (area);
    g.setFont (font);

    const auto selection = getHighlightedRegion();
    // One row more than fits, for the row cut off at the bottom.
    const auto lastRow = juce::jmin (getNumRows(), topRow + visibleRows() + 1);
    const auto textColour = findColour (juce::TextEditor::textColourId);
    const auto highlight = findColour (juce::TextEditor::highlightColourId);
    const auto x0 = (float) area.getX();
    const auto cellX = [x0, this] (int cell) { return x0 + (float) cell * cellWidth; };
    Text run;

    for (auto row = topRow; row < lastRow; ++row)
    {
        const auto start = rowStart (row);
        const auto end = rowEnd (row);
        const auto y = (float) area.getY() + (float) (row - topRow) * rowHeight;
        const auto line = lineOf (start);
        // The next line's first row less one is this line's last row.
        const auto lastOfLine = row == rowStarts[(size_t) line + 1] - 1;

        // The selection, with half a cell for a line end it takes in.
        const auto from = juce::jmax (start, selection.getStart());
        const auto to = juce::jmin (end, selection.getEnd());
        // The selection runs past this row's end onto the next line, so the line break itself is
        // selected; the last line has no break, so it never counts.
        const auto takesLineEnd = lastOfLine && line + 1 < (int) lineStarts.size()
                                  && selection.getStart() <= end && selection.getEnd() > end;

        if (from < to || takesLineEnd)
        {
            const auto left = cellX (juce::jmin (from, to) - start);
            const auto right = cellX (juce::jmax (from, to) - start) + (takesLineEnd ? cellWidth * 0.5f : 0.0f);
            g.setColour (highlight);
            g.fillRect (juce::Rectangle<float> (left, y, right - left, rowHeight));
        }

        // ASCII goes in runs; anything else is drawn in its own cell, so that a glyph of another
        // width from a fallback font moves nothing after it.
        g.setColour (textColour);
        const auto baseline = y + font.getAscent();
        auto runStart = start;
        run.clear();

        const auto flush = [&]
        {
            if (! run.empty())
                g.drawSingleLineText (juce::String (juce::CharPointer_UTF32 (run.c_str())), juce::roundToInt (cellX (runStart - start)),
                                      juce::roundToInt (baseline));
            run.clear();
        };

        for (auto i = start; i < end; ++i)
        {
            auto c = text[(size_t) i];

            // Control characters, tabs included, take one cell drawn as a space; line breaks never
            // reach this loop, because rows end at the line ends.
            if (c < 0x20 || c == 0x7f)
                c = ' ';

            if (c < 0x80)
            {
                if (run.empty())
                    runStart = i;

                run.push_back (c);
                continue;
            }

            flush();
            const juce::juce_wchar single[] = { c, 0 };
            g.drawSingleLineText (juce::String (juce::CharPointer_UTF32 (single)), juce::roundToInt (cellX (i - start)),
                                  juce::roundToInt (baseline));
        }

        // Draws the row's last run, which the loop leaves pending.
        flush();
    }

    // The caret shows only while the field has focus and is enabled, as a bar 2 pixels wide at the
    // left edge of its cell.
    if (hasKeyboardFocus (false) && isEnabled())
    {
        const auto [row, column] = rowAndColumnOf (caret);

        if (row >= topRow && row < lastRow)
        {
            g.setColour (findColour (juce::CaretComponent::caretColourId));
            g.fillRect (juce::Rectangle<float> (cellX (column), (float) area.getY() + (float) (row - topRow) * rowHeight, 2.0f, rowHeight));
        }
    }

    g.restoreState();
}

void JsonTextField::paintOverChildren (juce::Graphics& g)
{
    // The framework's standard text-editor outline.
    if (! isEnabled())
        return;

    if (hasKeyboardFocus (true))
    {
        g.setColour (findColour (juce::TextEditor::focusedOutlineColourId));
        // A 2-pixel outline when focused, 1 pixel otherwise.
        g.drawRect (0, 0, getWidth(), getHeight(), 2);
    }
    else
    {
        g.setColour (findColour (juce::TextEditor::outlineColourId));
        g.drawRect (0, 0, getWidth(), getHeight());
    }
}

void JsonTextField::resized()
{
    const auto barWidth = getLookAndFeel().getDefaultScrollbarWidth();
    auto inner = getLocalBounds().reduced (borderSize);
    // The bar sits inside the border on the right, in the room that getTextArea always leaves for
    // it.
    scrollBar.setBounds (inner.removeFromRight (barWidth));

    // The text keeps its first visible character in view when the width changes.
    const auto firstShown = rowStart (topRow);
    // Counts whole cells only: a 400-pixel text area with 8-pixel cells gives 50 columns.
    columns = juce::jmax (1, (int) ((float) getTextArea().getWidth() / cellWidth));
    rebuildRows();
    // Finds the row that now holds the character that was first on screen, so the view stays on it
    // after rewrapping.
    topRow = rowAndColumnOf (firstShown).first;
    updateScrollBar();
}

//==============================================================================
void JsonTextField::copySelection (bool thenRemove)
{
    const auto selection = getHighlightedRegion();

    if (selection.isEmpty())
        return;

    const auto part = text.substr ((size_t) selection.getStart(), (size_t) selection.getLength());

    // Cut removes the text only once it is on the clipboard, and only when nothing changed meanwhile.
    halvern::TextClipboard::copy (juce::String (juce::CharPointer_UTF32 (part.c_str())),
                                  [safeThis = juce::Component::SafePointer<JsonTextField> (this), selection, thenRemove,
                                   version = textVersion] (halvern::TextClipboard::Result result)
    {
        // The field may have been deleted before the clipboard answered.
        auto* field = safeThis.getComponent();

        if (field == nullptr)
            return;

        if (! result.ok())
        {
            if (field->onClipboardProblem != nullptr)
                field->onClipboardProblem (result.message);
        }
        else if (thenRemove && field->textVersion == version)
        {
            // Uses the selection captured when the cut began, not the current one; the version
            // check means the text has not changed since.
            field->replaceRange (selection.getStart(), selection.getEnd(), {}, false);
        }
    });
}

void JsonTextField::paste()
{
    // The read is capped at the field's own limit when it has one, otherwise at TextClipboard's
    // maximum.
    const auto limit = maximumBytes > 0 ? maximumBytes : halvern::TextClipboard::maximumReadBytes;

    halvern::TextClipboard::read (limit, [safeThis = juce::Component::SafePointer<JsonTextField> (this)] (halvern::TextClipboard::Result result)
    {
        auto* field = safeThis.getComponent();

        // An empty clipboard does nothing and reports nothing.
        if (field == nullptr || result.outcome == halvern::TextClipboard::Outcome::noText)
            return;

        if (result.ok())
            field->insertTextAtCaret (result.text);
        else if (result.outcome == halvern::TextClipboard::Outcome::tooLarge && field->onTooLarge != nullptr)
            field->onTooLarge();
        else if (field->onClipboardProblem != nullptr)
            field->onClipboardProblem (result.message);
    });
}

void JsonTextField::deleteSelectionOr (int from, int to)
{
    const auto selection = getHighlightedRegion();

    // A selection is deleted whole; otherwise the given range is deleted, which is empty at either
    // end of the text.
    if (! selection.isEmpty())
        replaceRange (selection.getStart(), selection.getEnd(), {}, false);
    else if (from < to)
        replaceRange (from, to, {}, false);
}

bool JsonTextField::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Either Command or Ctrl counts as the shortcut modifier.
    const auto command = mods.isCommandDown() || mods.isCtrlDown();
    const auto shift = mods.isShiftDown();
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::escapeKey)
    {
        // Without a handler, Escape is reported as unhandled.
        if (onEscapeKey == nullptr)
            return false;

        onEscapeKey();
        return true;
    }

    // Limits the shortcut letters to key codes below 256 pressed without Alt.
    if (command && ! mods.isAltDown() && code < 256)
    {
        switch (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code))
        {
            case 'a': setHighlightedRegion ({ 0, (int) text.size() }); return true;
            case 'c': copySelection (false); return true;
            case 'x': copySelection (true); return true;
            case 'v': paste(); return true;
            case 'z': if (shift) redo(); else undo(); return true;
            case 'y': redo(); return true;
            default: break;
        }
    }

    const auto [row, column] = rowAndColumnOf (caret);
    // Remembers the column where a run of up and down moves began. Passing a shorter row therefore
    // does not lose it: from column 30, through a 5-character row and on to a long one, the caret
    // returns to column 30.
    const auto keepColumn = [this, column = column] { return wantedColumn >= 0 ? wantedColumn : column; };

    const auto moveTo = [this, shift] (int index)
    {
        wantedColumn = -1;
        moveCaret (index, shift);
        return true;
    };

    const auto moveToRow = [this, shift, &keepColumn] (int targetRow)
    {
        const auto wanted = keepColumn();
        moveCaret (indexAt (targetRow, wanted), shift);
        // Set after moveCaret, which leaves wantedColumn alone, so the remembered column survives
        // the move.
        wantedColumn = wanted;
        return true;
    };

    const auto selection = getHighlightedRegion();

    if (code == juce::KeyPress::leftKey)
    {
        // Without Shift, Left collapses a selection to its start instead of moving the caret.
        if (! shift && ! selection.isEmpty())
            return moveTo (selection.getStart());

        return moveTo (command ? wordStartBefore (caret) : previousPosition (caret));
    }

    if (code == juce::KeyPress::rightKey)
    {
        if (! shift && ! selection.isEmpty())
            return moveTo (selection.getEnd());

        return moveTo (command ? wordEndAfter (caret) : nextPosition (caret));
    }

    if (code == juce::KeyPress::upKey)
        return row > 0 ? moveToRow (row - 1) : moveTo (0);

    if (code == juce::KeyPress::downKey)
        return row + 1 < getNumRows() ? moveToRow (row + 1) : moveTo ((int) text.size());

    if (code == juce::KeyPress::pageUpKey)
        return moveToRow (juce::jmax (0, row - visibleRows()));

    if (code == juce::KeyPress::pageDownKey)
        return moveToRow (juce::jmin (getNumRows() - 1, row + visibleRows()));

    // Home and End go to the start and end of the wrapped row; with Command or Ctrl, to those of
    // the whole text.
    if (code == juce::KeyPress::homeKey)
        return moveTo (command ? 0 : rowStart (row));

    if (code == juce::KeyPress::endKey)
        return moveTo (command ? (int) text.size() : rowEnd (row));

    if (code == juce::KeyPress::backspaceKey)
    {
        // With Command or Ctrl, Backspace deletes back to the start of the word.
        deleteSelectionOr (command ? wordStartBefore (caret) : previousPosition (caret), caret);
        return true;
    }

    if (code == juce::KeyPress::deleteKey)
    {
        deleteSelectionOr (caret, command ? wordEndAfter (caret) : nextPosition (caret));
        return true;
    }

    if (code == juce::KeyPress::returnKey)
    {
        insertTextAtCaret ("\n");
        return true;
    }

    // Tab is not handled here, so it is never inserted into the text.
    if (code == juce::KeyPress::tabKey)
        return false;

    const auto character = key.getTextCharacter();

    // Printable characters only, and none typed while Command or Ctrl is held.
    if (character >= ' ' && character != 0x7f && ! command)
    {
        insertTextAtCaret (juce::String::charToString (character));
        return true;
    }

    return false;
}

void JsonTextField::mouseDown (const juce::MouseEvent& event)
{
    // Only the left button places the caret; with Shift it extends the selection from the anchor.
    if (! event.mods.isLeftButtonDown())
        return;

    wantedColumn = -1;
    moveCaret (indexAt (event.position), event.mods.isShiftDown());
}

void JsonTextField::mouseDrag (const juce::MouseEvent& event)
{
    if (! event.mods.isLeftButtonDown())
        return;

    // Above or below the text the view follows the pointer one row at a time.
    const auto area = getTextArea().toFloat();

    if (event.position.y < area.getY() && topRow > 0)
        --topRow;
    else if (event.position.y > area.getBottom() && topRow + visibleRows() < getNumRows())
        ++topRow;

    wantedColumn = -1;
    // Extends the selection from the anchor that mouseDown set.
    moveCaret (indexAt (event.position), true);
}

void JsonTextField::mouseDoubleClick (const juce::MouseEvent& event)
{
    const auto index = indexAt (event.position);
    auto start = index, end = index;
    const auto size = (int) text.size();

    // Unlike the word keys, a double click on a non-word character selects nothing and only puts
    // the caret there.
    while (start > 0 && isWordCharacter (text[(size_t) start - 1]))
        --start;

    while (end < size && isWordCharacter (text[(size_t) end]))
        ++end;

    setHighlightedRegion ({ start, end });
}

void JsonTextField::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f)
    {
        // Horizontal-only gestures are left to the base class's handling.
        Component::mouseWheelMove (event, wheel);
        return;
    }

    // 20 rows per unit of deltaY, and any motion moves at least one row: a deltaY of -0.01 scrolls
    // one row down, and 0.15 scrolls three rows up.
    const auto steps = -wheel.deltaY * 20.0f;
    const auto rows = steps > 0.0f ? juce::jmax (1, juce::roundToInt (steps)) : juce::jmin (-1, juce::roundToInt (steps));
    topRow = juce::jlimit (0, juce::jmax (0, getNumRows() - visibleRows()), topRow + rows);
    updateScrollBar();
    repaint();
}

void JsonTextField::focusGained (FocusChangeType)
{
    repaint();
}

void JsonTextField::focusLost (FocusChangeType)
{
    repaint();

    if (onKeyboardFocusLost != nullptr)
        onKeyboardFocusLost();
}

} // namespace Tessary::EditorWidgets
