/*
 * Checks SequenceStrip: itemAt's hit testing, the marks setEntries repairs, the change report it
 * sends before replacing tiles, and the RepeatCountButtons kept only on a "Pattern" strip.
 * SyntheticMouse gestures inside a StripWindow turn into callback strings that are compared in
 * order. Further tests cover hover tooltips and cursors, the reports from repeat menus, the
 * closing of a menu whose button is deleted, and screenshots checked pixel by pixel. Across these
 * tests the strip reports intentions but never changes its own entries, counts or selection; the
 * owner must call setEntries again.
 */
#include "editor/widgets/SequenceStrip.h"
#include "editor/theme/TessaryTheme.h"
#include "kit/PopupMenuPlacement.h"

#include "editor/SyntheticMouse.h"
#include "kit/KitTestSupport.h"
#include "kit/ScalableTestEditor.h"
#include "support/PixelChecks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using Tessary::EditorWidgets::SequenceStrip;
using TessaryTest::SyntheticMouse;

namespace
{

// Each entry gets the name, detail "2 bars", the given repeat count and badge "2", in the field
// order name, detail, repeatCount, badge.
std::vector<SequenceStrip::Entry> makeEntries (std::initializer_list<const char*> names, int repeatCount = 1)
{
    std::vector<SequenceStrip::Entry> list;

    for (auto* name : names)
        list.push_back ({ name, "2 bars", repeatCount, "2" });

    return list;
}

/** A small window holding one strip 32 px high, and the menu host an editor has. */
class StripWindow : public juce::Component
{
public:
    explicit StripWindow (const juce::String& kind)
        : strip (kind)
    {
        // The strip sits at (8, 14) in the window, so strip coordinates must be offset by that
        // much in screenshots.
        setSize (720, 60);
        popupHost.setInterceptsMouseClicks (false, true);
        popupHost.setAlwaysOnTop (true);
        addAndMakeVisible (popupHost);
        addAndMakeVisible (strip);
        strip.setBounds (8, 14, 700, 32);

        // Each callback appends a short string such as "click 1" or "move 0 3", so a test can
        // check the exact sequence and count of reports.
        strip.onEntryClicked = [this] (int i) { reports.push_back ("click " + std::to_string (i)); };
        strip.onEntryDoubleClicked = [this] (int i) { reports.push_back ("double " + std::to_string (i)); };
        strip.onEntryMenuRequested = [this] (int i) { reports.push_back ("menu " + std::to_string (i)); };
        strip.onEntryMoved = [this] (int from, int to) { reports.push_back ("move " + std::to_string (from) + " " + std::to_string (to)); };
        strip.onAddClicked = [this] { reports.push_back ("add"); };
        strip.onRepeatCountChanged = [this] (int i, int count) { reports.push_back ("repeat " + std::to_string (i) + " " + std::to_string (count)); };
    }

    void paint (juce::Graphics& g) override
    {
        // The panel colour is what a translucent strip background is blended over in the
        // screenshots.
        g.fillAll (TessaryTheme::Workspace::panel);
    }

    juce::Component* findShownMenu()
    {
        // Same lookup as in the button test: the first showing child of the host named "menu".
        for (auto* child : popupHost.getChildren())
            if (child->getName() == "menu" && child->isShowing())
                return child;

        return nullptr;
    }

    halvern::PopupMenuPlacement::Host popupHost;
    SequenceStrip strip;
    std::vector<std::string> reports;
};

using Gesture = std::function<void (SyntheticMouse&, SequenceStrip&)>;

struct GestureCase
{
    const char* name;
    Gesture gesture;
    std::vector<std::string> expected;
    // Gestures run with the add tile allowed unless a case turns it off.
    bool canAdd = true;
};

// Row 16 is the vertical middle of the 32-px strip.
juce::Point<int> at (int x, int y = 16)    { return { x, y }; }

void pressDragRelease (SyntheticMouse& mouse, SequenceStrip& strip, juce::Point<int> from, juce::Point<int> to)
{
    mouse.press (strip, from);
    mouse.dragTo (strip, to);
    mouse.release (strip, to);
}

} // namespace

//==============================================================================
TEST (SequenceStrip, HitTestsTilesGapsEdgesAndTheAddTile)
{
    SequenceStrip strip ("Section");
    strip.setSize (600, 32);
    strip.setEntries (makeEntries ({ "A", "B", "C" }));

    // Tiles are 124 px wide on a 128-px pitch, so tile 0 covers x 0–123 and rows 1–30, x 124–127
    // is a gap and tile 1 starts at 128. Tile 2 ends at 379, and the add tile (-2) covers 384–419.
    // Rows 0 and 31 hit nothing (-1).
    const std::pair<juce::Point<int>, int> cases[] = {
        { { 0, 1 }, 0 }, { { 123, 30 }, 0 }, { { 124, 16 }, -1 }, { { 125, 16 }, -1 }, { { 127, 16 }, -1 },
        { { 128, 16 }, 1 }, { { 40, 0 }, -1 }, { { 40, 31 }, -1 }, { { 379, 16 }, 2 },
        { { 384, 16 }, -2 }, { { 419, 16 }, -2 }, { { 420, 16 }, -1 }, { { 590, 16 }, -1 },
    };

    for (const auto& [point, expected] : cases)
        EXPECT_EQ (strip.itemAt (point), expected) << point.toString();

    // An empty strip has only its add tile, at the left.
    strip.setEntries ({});
    // With no entries the add tile moves to x 0–35.
    EXPECT_EQ (strip.itemAt ({ 0, 16 }), -2);
    EXPECT_EQ (strip.itemAt ({ 35, 16 }), -2);
    EXPECT_EQ (strip.itemAt ({ 36, 16 }), -1);
}

TEST (SequenceStrip, NewEntriesRepairTheMarksAndEndTheGesture)
{
    struct Case
    {
        int entries, selected, playing;
        int expectedSelected, expectedPlaying;
    };

    // A selection past the end resets to 0 and a playing index past the end to -1; -1 selected
    // becomes 0 when there are entries; an empty list leaves both at -1.
    const Case cases[] = {
        { 3, 2, 1, 2, 1 },
        { 2, 2, 2, 0, -1 },   // beyond the end
        { 3, -1, -1, 0, -1 }, // nothing selected becomes the first
        { 0, 1, 0, -1, -1 },  // an empty list marks nothing
    };

    for (const auto& c : cases)
    {
        SequenceStrip strip ("Section");
        strip.setSize (600, 32);
        strip.selectedIndex = c.selected;
        strip.playingIndex = c.playing;

        // Default entries are enough here, since only the length matters for the marks.
        std::vector<SequenceStrip::Entry> list ((size_t) c.entries);
        strip.setEntries (list);

        EXPECT_EQ (strip.selectedIndex, c.expectedSelected) << c.entries << " entries, selected " << c.selected;
        EXPECT_EQ (strip.playingIndex, c.expectedPlaying) << c.entries << " entries, playing " << c.playing;
    }
}

TEST (SequenceStrip, ReportsAChangedListBeforeItReplacesTheTiles)
{
    SequenceStrip strip ("Pattern");
    strip.setSize (600, 32);
    std::vector<juce::String> shownWhenReported;
    // Records the first tile's name as the strip shows it at the moment of the report.
    strip.onEntriesChanging = [&] { shownWhenReported.push_back (strip.getEntries().empty() ? "" : strip.getEntries()[0].name); };

    strip.setEntries (makeEntries ({ "Verse", "Fill" }));
    strip.setEntries (makeEntries ({ "Verse", "Fill" }));        // the same list: nothing to report
    ASSERT_EQ (shownWhenReported.size(), 1u);

    auto list = makeEntries ({ "Verse", "Fill" });

    // Each field change on its own must cause exactly one report, so all four fields take part in
    // the comparison.
    const std::function<void (SequenceStrip::Entry&)> changes[] = {
        [] (SequenceStrip::Entry& e) { e.name = "Hook"; },
        [] (SequenceStrip::Entry& e) { e.detail = "4 bars"; },
        [] (SequenceStrip::Entry& e) { e.repeatCount = 3; },
        [] (SequenceStrip::Entry& e) { e.badge = "4"; },
    };

    for (const auto& change : changes)
    {
        shownWhenReported.clear();
        change (list[0]);
        strip.setEntries (list);
        EXPECT_EQ (shownWhenReported.size(), 1u);
    }

    shownWhenReported.clear();
    list.pop_back();
    strip.setEntries (list);
    // Dropping the last entry reports exactly once.
    ASSERT_EQ (shownWhenReported.size(), 1u);
    EXPECT_EQ (shownWhenReported[0], "Hook") << "reported while the old tiles still show";
}

TEST (SequenceStrip, OnlyThePatternStripCarriesRepeatButtons)
{
    SequenceStrip sections ("Section");
    sections.setSize (600, 32);
    sections.setEntries (makeEntries ({ "Intro", "Verse" }, 3));
    // A "Section" strip creates no buttons or children, even for entries with counts above one.
    EXPECT_EQ (sections.getNumRepeatButtons(), 0);
    EXPECT_EQ (sections.getNumChildComponents(), 0);

    SequenceStrip patterns ("Pattern");
    patterns.setSize (600, 32);
    auto list = makeEntries ({ "Verse", "Fill", "Outro" });
    list[0].repeatCount = 2;
    patterns.setEntries (list);

    ASSERT_EQ (patterns.getNumRepeatButtons(), 3);
    auto& first = *patterns.getRepeatButton (0);
    EXPECT_EQ (first.repeatCount, 2);
    // The label is the same UTF-8 prefix the button uses, followed by the count.
    EXPECT_EQ (first.getButtonText(), juce::String (juce::CharPointer_UTF8 ("\xc3\x97")) + "2");
    // The title and tooltip are built from the strip kind, the entry name and the count.
    EXPECT_EQ (first.getTitle(), "Pattern: Verse: 2 total passes");
    EXPECT_EQ (first.getTooltip(), juce::String (juce::CharPointer_UTF8 ("Pattern: Verse: play 2 times in total. Click to choose 1\xe2\x80\x93" "8 passes.")));
    EXPECT_TRUE (first.isVisible());

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (patterns.getRepeatButton (i)->getBounds(), juce::Rectangle<int> (128 * i + 99, 4, 24, 24));

    // Fewer entries delete the last buttons; the kept ones follow the new entries.
    auto* kept = patterns.getRepeatButton (0);
    patterns.setEntries (makeEntries ({ "Solo" }, 5));
    ASSERT_EQ (patterns.getNumRepeatButtons(), 1);
    EXPECT_EQ (patterns.getRepeatButton (0), kept);
    EXPECT_EQ (kept->repeatCount, 5);
    // Deleted buttons are also removed as children, leaving only the kept one.
    EXPECT_EQ (patterns.getNumChildComponents(), 1);
}

TEST (SequenceStrip, MouseGesturesReportClicksMovesMenusAndAdds)
{
    // Moves under 5 px stay clicks; at 5 px, measured as a distance (3 and 4 give 5), a press
    // becomes a move, and a move onto its own slot is still reported. The target slot counts tile
    // centres left of the drop: tile 0's centre is 62, so 61 gives 0 and 62 gives 1, while tile
    // 2's centre at 318 gives 3. Releasing off the tile without a drag still clicks the pressed
    // tile.
    const GestureCase cases[] = {
        { "click", [] (SyntheticMouse& m, SequenceStrip& s) { m.click (s, at (150)); }, { "click 1" } },
        { "press moved 4 px", [] (SyntheticMouse& m, SequenceStrip& s) { pressDragRelease (m, s, at (150), at (154)); }, { "click 1" } },
        { "press moved 5 px onto its own slot", [] (SyntheticMouse& m, SequenceStrip& s) { pressDragRelease (m, s, at (150), at (155)); }, { "move 1 1" } },
        { "press moved 3 by 4 px, 5 px away", [] (SyntheticMouse& m, SequenceStrip& s) { pressDragRelease (m, s, at (150), at (153, 20)); }, { "move 1 1" } },
        { "drop just left of the first centre", [] (SyntheticMouse& m, SequenceStrip& s) { pressDragRelease (m, s, at (30), at (61)); }, { "move 0 0" } },
        { "drop on the first centre", [] (SyntheticMouse& m, SequenceStrip& s) { pressDragRelease (m, s, at (30), at (62)); }, { "move 0 1" } },
        { "drop on the last centre", [] (SyntheticMouse& m, SequenceStrip& s) { pressDragRelease (m, s, at (30), at (318)); }, { "move 0 3" } },
        { "drop past the add tile", [] (SyntheticMouse& m, SequenceStrip& s) { pressDragRelease (m, s, at (300), at (600)); }, { "move 2 3" } },
        { "release beside the tile without a drag",
          [] (SyntheticMouse& m, SequenceStrip& s) { m.press (s, at (122)); m.release (s, at (125)); }, { "click 0" } },
        { "right press on a tile", [] (SyntheticMouse& m, SequenceStrip& s)
          {
              // A right press reports the menu alone, even when followed by a drag far enough to
              // move a left-pressed tile.
              m.rightPress (s, at (300));
              m.dragTo (s, at (340));
              m.release (s, at (340));
          }, { "menu 2" } },
        { "right press on the add tile", [] (SyntheticMouse& m, SequenceStrip& s) { m.rightPress (s, at (400)); m.release (s, at (400)); }, {} },
        { "double click", [] (SyntheticMouse& m, SequenceStrip& s) { m.doubleClick (s, at (40)); }, { "click 0", "click 0", "double 0" } },
        { "add tile", [] (SyntheticMouse& m, SequenceStrip& s) { m.click (s, at (400)); }, { "add" } },
        { "add tile at the limit", [] (SyntheticMouse& m, SequenceStrip& s) { m.click (s, at (400)); }, {}, false },
        { "gap, top row and bottom row", [] (SyntheticMouse& m, SequenceStrip& s)
          {
              m.click (s, at (125));
              // Pauses keep the three clicks from counting as a multiple click.
              m.pause();
              m.click (s, at (40, 0));
              m.pause();
              m.click (s, at (40, 31));
          }, {} },
    };

    // One window serves all cases; each case resets canAdd, the entries, the selection and the
    // reports first.
    StripWindow window ("Section");
    const halvern::testing::ScopedOnDesktop onDesktop (window, { 40, 40 });
    SyntheticMouse mouse (window);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        window.strip.canAdd = c.canAdd;
        window.strip.setEntries (makeEntries ({ "Intro", "Verse", "Chorus" }));
        window.strip.selectedIndex = 0;
        window.reports.clear();

        c.gesture (mouse, window.strip);
        // Separates this gesture from the next case's, as between the clicks of the gap case.
        mouse.pause();

        EXPECT_EQ (window.reports, c.expected);
        // Whatever the gesture, no drag and no pressed tile may remain afterwards.
        EXPECT_FALSE (window.strip.isDragging());
        EXPECT_EQ (window.strip.getPressedIndex(), -1);

        // The strip never changes its own marks or entries.
        EXPECT_EQ (window.strip.selectedIndex, 0);
        EXPECT_EQ (window.strip.getEntries().size(), 3u);
    }
}

TEST (SequenceStrip, HoverSetsTheTooltipAndTheCursor)
{
    StripWindow window ("Section");
    const halvern::testing::ScopedOnDesktop onDesktop (window, { 40, 40 });
    SyntheticMouse mouse (window);
    auto& strip = window.strip;

    auto list = makeEntries ({ "Intro", "Verse" });
    // Tile 0 shows its detail in the tooltip; tile 1's empty detail drops that part along with its
    // separator.
    list[0].detail = "8 bars - 2 Patterns";
    list[1].detail = {};
    strip.setEntries (list);

    struct Case
    {
        juce::Point<int> position;
        bool canAdd;
        juce::String tooltip;
        juce::MouseCursor::StandardCursorType cursor;
    };

    // With two tiles the add tile covers x 256–291, so 270 is on it; its text uses the strip kind,
    // and when adding is off it says the limit is reached and shows a normal cursor.
    const Case cases[] = {
        { at (40), true, "Intro - 8 bars - 2 Patterns - Click to activate; drag to reorder; right-click for actions", juce::MouseCursor::PointingHandCursor },
        { at (125), true, "", juce::MouseCursor::NormalCursor },
        { at (200), true, "Verse - Click to activate; drag to reorder; right-click for actions", juce::MouseCursor::PointingHandCursor },
        { at (270), true, "Add Section", juce::MouseCursor::PointingHandCursor },
        { at (40, 0), true, "", juce::MouseCursor::NormalCursor },
        { at (200), false, "Verse - Click to activate; drag to reorder; right-click for actions", juce::MouseCursor::PointingHandCursor },
        { at (270), false, "Section limit reached", juce::MouseCursor::NormalCursor },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position.toString());
        // canAdd is set before the move, since the tooltip and cursor are set on hover.
        strip.canAdd = c.canAdd;
        mouse.move (strip, c.position);
        EXPECT_EQ (strip.getTooltip(), c.tooltip);
        EXPECT_EQ (strip.getMouseCursor(), juce::MouseCursor (c.cursor));
    }

    // Leaving the strip clears the hover.
    mouse.move (window, { 300, 55 });
    // Leaving the strip clears the hover index as well as the tooltip.
    EXPECT_EQ (strip.getHoverIndex(), -1);
    EXPECT_EQ (strip.getTooltip(), "");
}

TEST (SequenceStrip, RepeatButtonsReportTheirTileAndOnlyNewCounts)
{
    StripWindow window ("Pattern");
    const halvern::testing::ScopedOnDesktop onDesktop (window, { 40, 40 });
    SyntheticMouse mouse (window);
    window.strip.setEntries (makeEntries ({ "Verse", "Fill" }, 2));

    // Clicks the button's centre, then presses down `count` times and return; with the header
    // skipped, that chooses the count itself. It returns early when no menu showed, so the failure
    // is recorded without a null dereference.
    const auto choose = [&] (int tile, int count)
    {
        auto& button = *window.strip.getRepeatButton (tile);
        mouse.click (button, button.getLocalBounds().getCentre());
        mouse.pause();
        auto* menu = window.findShownMenu();
        EXPECT_NE (menu, nullptr);

        if (menu == nullptr)
            return;

        for (int i = 0; i < count; ++i)
            menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));

        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        TessaryTest::runMessagesUntil ([&] { return window.findShownMenu() == nullptr; });
        TessaryTest::runMessagesFor (20);
    };

    // Tile 1 moves from 2 to 4 and reports; tile 0 re-chooses its current 2 and must not report.
    choose (1, 4);
    choose (0, 2); // the current count
    EXPECT_EQ (window.reports, std::vector<std::string> { "repeat 1 4" });

    // The strip itself never changes a count: the owner's next entries do.
    EXPECT_EQ (window.strip.getRepeatButton (1)->repeatCount, 2);
}

TEST (SequenceStrip, RebuiltWhileARepeatMenuIsOpenClosesTheMenuOfADeletedButton)
{
    StripWindow window ("Pattern");
    const halvern::testing::ScopedOnDesktop onDesktop (window, { 40, 40 });
    window.strip.setEntries (makeEntries ({ "Verse", "Fill", "Outro" }));

    auto& last = *window.strip.getRepeatButton (2);
    last.triggerClick();
    TessaryTest::runMessagesUntil ([&] { return window.findShownMenu() != nullptr; });
    auto* menu = window.findShownMenu();
    ASSERT_NE (menu, nullptr);
    // Only the address is kept, for comparison after the button is deleted.
    const juce::LookAndFeel* buttonMenuLook = &last.menuLookAndFeel;
    ASSERT_EQ (&menu->getLookAndFeel(), buttonMenuLook);
    // The SafePointer becomes null when the menu component is deleted, which the later wait relies
    // on.
    const juce::Component::SafePointer<juce::Component> menuWindow (menu);

    // The Pattern was deleted elsewhere while the menu was open.
    window.strip.setEntries (makeEntries ({ "Verse" }));

    // Right after setEntries the menu no longer counts as shown.
    EXPECT_EQ (window.findShownMenu(), nullptr);

    // If the menu component still exists, it must no longer point at the deleted button's look and
    // feel.
    if (menuWindow != nullptr)
    {
        EXPECT_NE (&menuWindow->getLookAndFeel(), buttonMenuLook);
    }

    TessaryTest::runMessagesUntil ([&] { return menuWindow == nullptr; });
    EXPECT_EQ (menuWindow, nullptr);
    // No modal component may be left behind, and the closed menu must not have reported a count.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_TRUE (window.reports.empty());

    // A menu over a button that stays reports to the strip's current entries.
    window.strip.setEntries (makeEntries ({ "Verse", "Fill" }));
    // Button 1 survives the next setEntries, so its menu stays open while the entries change under
    // it.
    window.strip.getRepeatButton (1)->triggerClick();
    TessaryTest::runMessagesUntil ([&] { return window.findShownMenu() != nullptr; });
    window.strip.setEntries (makeEntries ({ "Intro", "Bridge" }, 3));
    ASSERT_NE (window.findShownMenu(), nullptr);

    window.findShownMenu()->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    window.findShownMenu()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // One down chooses count 1; the new entries hold 3, so 1 is a change and is reported for tile
    // 1.
    TessaryTest::runMessagesUntil ([&] { return ! window.reports.empty(); });
    EXPECT_EQ (window.reports, std::vector<std::string> { "repeat 1 1" });
}

TEST (SequenceStrip, Screenshots)
{
    using TessaryTest::countNear;
    using TessaryTest::over;
    using TessaryTest::pixelIs;
    namespace Mocha = TessaryTheme::Mocha;

    // The strip lies at (8, 14) in its window, 32 high; tile i starts 128 i further right. A tile's
    // own fill shows at its row 5 left of the separator (x + 96), clear of the name and the badge.
    const auto stripBackground = over (TessaryTheme::Workspace::background.withAlpha ((juce::uint8) 0xbf), TessaryTheme::Workspace::panel);
    // Window x of tile i's left edge: the strip's 8-px offset plus 128 per tile.
    const auto tileX = [] (int tile) { return 8 + 128 * tile; };
    // Row 19 of the window is strip row 5 (14 + 5).
    const auto fillAt = [&] (int tile, int dx = 96) { return juce::Point<int> (tileX (tile) + dx, 19); };
    // Window row 30 (strip row 16) in the tile's first column, which holds its outline.
    const auto edgeOf = [&] (int tile) { return juce::Point<int> (tileX (tile), 30); };
    // Inside button i, inset 2 px on each side from its bounds (99 + 2 across, 4 + 14 + 2 down).
    const auto repeatButton = [&] (int tile) { return juce::Rectangle<int> (tileX (tile) + 101, 20, 20, 20); };
    // With n tiles the add tile starts where tile n would, 36 wide and 30 high from strip row 1.
    const auto addTile = [&] (int tiles) { return juce::Rectangle<int> (tileX (tiles), 15, 36, 30); };
    // Counts the add tile's pixels within 40 of teal.
    const auto tealInk = [&] (const juce::Image& shot, int tiles) { return countNear (shot, addTile (tiles), Mocha::teal, 40); };

    struct Shot
    {
        const char* name;
        const char* kind;
        std::function<void (StripWindow&, SyntheticMouse&)> prepare;
        std::function<void (const juce::Image&)> check;
    };

    const Shot shots[] = {
        { "sequence-strip-selected", "Section", [] (StripWindow& w, SyntheticMouse&)
          {
              // A name too long for its tile and a wider badge are drawn in the middle tile.
              auto list = makeEntries ({ "Intro", "Verse with a very long name that does not fit", "Chorus" });
              list[1].badge = "12.5";
              w.strip.setEntries (list);
              w.strip.selectedIndex = 1;
          },
          [&] (const juce::Image& shot)
          {
              // The selected tile: tinted with the accent inside a 2-px accent outline; the
              // others plain with a thin grey outline; the add tile in bright teal.
              EXPECT_TRUE (pixelIs (shot, fillAt (1), over (Mocha::mauve.withAlpha ((juce::uint8) 0x1f), stripBackground)));
              EXPECT_TRUE (pixelIs (shot, edgeOf (1), Mocha::mauve));
              EXPECT_TRUE (pixelIs (shot, fillAt (0), Mocha::surface0));
              EXPECT_TRUE (pixelIs (shot, edgeOf (0), Mocha::overlay1));
              EXPECT_TRUE (pixelIs (shot, fillAt (2), Mocha::surface0));
              // 40 px past the start of the add tile is beyond its 36-px width, so only the strip
              // background shows there.
              EXPECT_TRUE (pixelIs (shot, { tileX (3) + 40, 30 }, stripBackground));
              EXPECT_GT (tealInk (shot, 3), 3);
          } },
        { "sequence-strip-playing", "Pattern", [] (StripWindow& w, SyntheticMouse&)
          {
              auto list = makeEntries ({ "Groove", "Fill", "Break" });
              list[1].repeatCount = 4;
              w.strip.setEntries (list);
              w.strip.selectedIndex = 0;
              w.strip.playingIndex = 1;
              // 0.45 of the 124-px tile is 55.8 px, so dx 30 is inside the green, 55 is on the
              // line and 80 is past it.
              w.strip.playingProgress = 0.45f;
          },
          [&] (const juce::Image& shot)
          {
              // The playing tile: a green outline, green up to 45 % of its width and the position
              // line there (at 55.8 px), plain beyond.
              EXPECT_TRUE (pixelIs (shot, edgeOf (1), over (Mocha::green.withAlpha ((juce::uint8) 0xcc), Mocha::surface0)));
              EXPECT_TRUE (pixelIs (shot, fillAt (1, 30), over (Mocha::green.withAlpha (0.14f), Mocha::surface0)));
              EXPECT_TRUE (pixelIs (shot, fillAt (1, 55), over (Mocha::green.withAlpha (0.8f), Mocha::surface0)));
              EXPECT_TRUE (pixelIs (shot, fillAt (1, 80), Mocha::surface0));
              EXPECT_TRUE (pixelIs (shot, edgeOf (0), Mocha::mauve));
              EXPECT_TRUE (pixelIs (shot, fillAt (2, 30), Mocha::surface0));

              // Only a count above one is written in the accent.
              EXPECT_GT (countNear (shot, repeatButton (1), Mocha::mauve, 24), 3);
              // Tiles 0 and 2 keep count 1, so their buttons show no mauve.
              EXPECT_EQ (countNear (shot, repeatButton (0), Mocha::mauve, 24), 0);
              EXPECT_EQ (countNear (shot, repeatButton (2), Mocha::mauve, 24), 0);
          } },
        { "sequence-strip-dragging", "Section", [] (StripWindow& w, SyntheticMouse& m)
          {
              w.strip.setEntries (makeEntries ({ "Intro", "Verse", "Chorus", "Outro" }));
              w.strip.selectedIndex = 2;
              m.press (w.strip, at (40));
              // The press is left held, so the screenshot catches the strip mid-drag.
              m.dragTo (w.strip, at (250));
          },
          [&] (const juce::Image& shot)
          {
              // The dragged tile's own slot fades to 28 %; its ghost follows the mouse (centred
              // on x 250 of the strip) with a 2-px teal outline.
              EXPECT_TRUE (pixelIs (shot, fillAt (0), over (Mocha::surface0.withAlpha (0.28f), stripBackground)));
              // The 124-px ghost is centred on strip x 250, so its left edge is at 250 − 62, plus
              // the 8-px offset.
              EXPECT_TRUE (pixelIs (shot, { 8 + 250 - 62, 30 }, Mocha::teal));
              EXPECT_TRUE (pixelIs (shot, fillAt (3), Mocha::surface0));
          } },
        { "sequence-strip-limit-reached", "Pattern", [] (StripWindow& w, SyntheticMouse& m)
          {
              w.strip.canAdd = false;
              w.strip.setEntries (makeEntries ({ "A", "B", "C", "D" }, 2));
              // With four tiles the add tile covers strip x 512–547, so the mouse hovers on it.
              m.move (w.strip, at (530));
          },
          [&] (const juce::Image& shot)
          {
              // The add tile is dimmed and stays so under the mouse: no bright teal anywhere in it.
              EXPECT_TRUE (pixelIs (shot, { tileX (4) + 4, 19 }, over (Mocha::surface0.withAlpha (0.45f), stripBackground)));
              EXPECT_EQ (tealInk (shot, 4), 0);
              EXPECT_GT (countNear (shot, repeatButton (3), Mocha::mauve, 24), 3);
          } },
    };

    for (const auto& shot : shots)
    {
        SCOPED_TRACE (shot.name);
        // Each shot gets a fresh window of its kind, so no state carries over between shots.
        StripWindow window (shot.kind);
        const halvern::testing::ScopedOnDesktop onDesktop (window, { 40, 40 });
        SyntheticMouse mouse (window);
        shot.prepare (window, mouse);

        const auto image = halvern::testing::takeScreenshot (window, shot.name);
        // The image must match the 720×60 window exactly, so the pixel coordinates used above
        // hold.
        ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (720, 60));
        shot.check (image);
        // Ends the press the dragging shot left open before its window goes away.
        mouse.release (window.strip, at (250));
    }
}
