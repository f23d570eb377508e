/*
 * Checks TimelineCanvas's beat and lane geometry, start-beat snapping, mouse gestures with their
 * edit callbacks, note creation and ids, read-only mode, the event limit, duplicate and delete,
 * re-syncs during a gesture, tooltips, lane labels, the note menu and its icons, and the painted
 * ruler and notes. CanvasFixture places the canvas at 858 x 430 in a parent that also holds a menu
 * Host, and it counts every callback the canvas fires. Tests load a Pattern first, then drive the
 * canvas through CanvasMouse at beat and lane positions and read its public state. Pixel tests
 * render or screenshot the canvas and compare pixels with theme colours at places derived from the
 * 800 x 400 timeline area.
 */
#include "editor/CanvasMouse.h"
#include "editor/TestNotes.h"
#include "editor/widgets/TimelineCanvas.h"
#include "editor/theme/TessaryTheme.h"
#include "kit/KitTestSupport.h"
#include "kit/PopupMenuPlacement.h"
#include "kit/ScalableTestEditor.h"
#include "support/PixelChecks.h"

#include <gtest/gtest.h>

#include <vector>

using Tessary::EditorWidgets::TimelineCanvas;
using halvern::testing::runMessagesFor;
using halvern::testing::runMessagesUntil;
using halvern::testing::saveScreenshot;
using Mods = juce::ModifierKeys;

namespace
{
using TessaryTest::makeNote;

// A canvas of 858 x 430 has a timeline area of exactly 800 x 400 at (52, 6).
constexpr int canvasWidth = 858;
// The height splits into a 6 px margin above, 400 px of lanes, 18 px of bar numbers and a 6 px
// margin below: 6 + 400 + 18 + 6 = 430.
constexpr int canvasHeight = 430;
// Left edge of the timeline: a 6 px margin plus 46 px of lane labels.
constexpr float areaX = 52.0f;
// 858 − 52 − a 6 px right margin. With a 4-beat Pattern one beat spans 200 px, so beat b lies at x
// = 52 + 200 b.
constexpr float areaWidth = 800.0f;

/** Two voices ("Voice 1" below, "Voice 2" above) and the given notes. */
Tessary::Performance makePattern (Tessary::Quantization grid = Tessary::Quantization::sixteenth, double length = 4.0,
                                  std::vector<Tessary::NoteEvent> notes = {})
{
    Tessary::Performance pattern;
    pattern.name = "Test";
    pattern.lengthBeats = length;
    pattern.quantization = grid;
    pattern.voices = { { 0, "Voice 1" }, { 1, "Voice 2" } };
    // The notes parameter is taken by value and moved into the Pattern.
    pattern.notes = std::move (notes);
    return pattern;
}

/** A canvas inside an editor-like parent that owns a menu Host, with every callback recorded. */
struct CanvasFixture
{
    CanvasFixture()
    {
        parent.setLookAndFeel (&lookAndFeel);
        parent.setBounds (0, 0, 900, 480);
        // The Host takes no clicks itself but lets its children take them, so clicks reach the
        // canvas while a menu placed in the Host still gets its own.
        host.setInterceptsMouseClicks (false, true);
        // Keeps the Host in front of the canvas, although the canvas is added after it, so the
        // menu shows above the notes.
        host.setAlwaysOnTop (true);
        parent.addAndMakeVisible (host);
        parent.addAndMakeVisible (canvas);
        canvas.setBounds (0, 0, canvasWidth, canvasHeight);

        canvas.onEditStarted = [this]
        {
            // Only the first start is recorded, so the snapshot holds the notes as they were when
            // the first edit began. The gesture test compares it with the loaded Pattern to show
            // that the edit began before anything changed.
            if (editsStarted++ == 0)
                notesWhenEditStarted = canvas.performance.notes;
        };
        canvas.onPatternEdited = [this] { ++patternsEdited; };
        canvas.onSelectionChanged = [this] { ++selectionChanges; };
        canvas.onStatusMessage = [this] (const juce::String& text) { messages.add (text); };
    }

    // Closes any note menu still open and runs the message loop so its asynchronous teardown
    // finishes, then detaches the look and feel before the members are destroyed.
    ~CanvasFixture()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        runMessagesFor (20);
        parent.setLookAndFeel (nullptr);
    }

    // With editable false the Pattern is loaded read-only, and the canvas then selects notes but
    // never edits them.
    void load (const Tessary::Performance& pattern, bool editable = true)
    {
        canvas.setPerformance (pattern, editable);
    }

    // Delegates to CanvasMouse. The beat is in Pattern beats and the lane argument is passed
    // through unchanged.
    juce::Point<float> at (double beat, int voicePosition = 0) const { return mouse.at (beat, voicePosition); }

    // Defaults to the left button; tests pass the right button to open the note menu.
    void down (juce::Point<float> position, Mods mods = {}, int button = Mods::leftButtonModifier) { mouse.down (position, mods, button); }
    void drag (juce::Point<float> position, Mods mods = {}) { mouse.drag (position, mods); }
    void up (juce::Point<float> position, Mods mods = {}) { mouse.up (position, mods); }
    void move (juce::Point<float> position) { mouse.move (position); }
    void click (juce::Point<float> position, Mods mods = {}) { mouse.click (position, mods); }

    // A snapshot at scale 1, clipped to the canvas, so its pixels line up with canvas coordinates
    // (858 x 430).
    juce::Image render()
    {
        return canvas.createComponentSnapshot (canvas.getLocalBounds(), true, 1.0f);
    }

    TessaryTheme::LookAndFeel lookAndFeel;
    juce::Component parent;
    halvern::PopupMenuPlacement::Host host;
    TimelineCanvas canvas;
    TessaryTest::CanvasMouse mouse { canvas };

    // Counts of the onEditStarted, onPatternEdited and onSelectionChanged calls. A gesture that
    // changes the Pattern is expected to raise the first two once each.
    int editsStarted = 0;
    int patternsEdited = 0;
    int selectionChanges = 0;
    // Every status message in order, such as the event-limit refusal.
    juce::StringArray messages;
    std::vector<Tessary::NoteEvent> notesWhenEditStarted;
};

// The parts of a note that gestures change. expectNote compares the beats within 1e-9 because they
// are derived from pixel positions through doubles.
struct ExpectedNote
{
    double start;
    double duration;
    int voice;
    int velocity;
};

void expectNote (const Tessary::NoteEvent& note, const ExpectedNote& expected)
{
    EXPECT_NEAR (note.startBeat, expected.start, 1.0e-9);
    EXPECT_NEAR (note.durationBeats, expected.duration, 1.0e-9);
    EXPECT_EQ (note.voiceId, expected.voice);
    EXPECT_EQ (note.velocity, expected.velocity);
}

/** The note menu's items as "id text [shortcut] on|off". */
juce::StringArray describeMenu (const juce::PopupMenu& menu)
{
    juce::StringArray texts;

    // Walks the menu's top-level items only, in order. The note menu is compared as a whole list,
    // so a reordered or extra item also fails.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // For example, an enabled Duplicate item gives "1 Duplicate Note [Cmd/Ctrl+D] on".
        texts.add (juce::String (item.itemID) + " " + item.text + " [" + item.shortcutKeyDescription + "] "
                   + (item.isEnabled ? "on" : "off"));
    }

    return texts;
}

// Modifiers the gesture cases use: shift draws or makes notes loud (127), ctrl makes them soft
// (70), and ctrl with shift still gives 127.
const Mods shift { Mods::shiftModifier };
const Mods ctrl { Mods::ctrlModifier };
const Mods ctrlShift { Mods::ctrlModifier | Mods::shiftModifier };

/** A point given in beats and lanes; pixelNudge moves it right by whole pixels. */
struct Spot
{
    double beat;
    int lane = 0;
    // Added to x after the beat is mapped, for drags too short to cross a grid step: at 200 px per
    // beat, 5 px is 0.025 beats.
    float pixelNudge = 0.0f;
};
} // namespace

//==============================================================================
TEST (TimelineCanvas, GeometryFollowsTheSizeAndThePattern)
{
    CanvasFixture f;

    // The area: 6 px all round, 46 px of lane labels on the left, 18 px of bar numbers below.
    EXPECT_EQ (f.canvas.timelineArea(), juce::Rectangle<float> (52.0f, 6.0f, 800.0f, 400.0f));
    // At 30 px wide there is no room for the 58 px of labels and margins, and at 20 px high none
    // for the 30 px of margins and bar numbers. The area therefore keeps its origin with zero
    // size, and beatAt still gives 0 for a point right of it.
    f.canvas.setSize (30, 20);
    EXPECT_EQ (f.canvas.timelineArea(), juce::Rectangle<float> (52.0f, 6.0f, 0.0f, 0.0f));
    EXPECT_EQ (f.canvas.beatAt (60.0f), 0.0);
    // Restores the standard size before loading, so the remaining numbers use the 800 x 400 area.
    f.canvas.setSize (canvasWidth, canvasHeight);

    f.load (makePattern (Tessary::Quantization::sixteenth, 4.0, { makeNote ("a", 1.0, 1.0, 1), makeNote ("b", 3.9, 2.0, 0) }));

    // (252 − 52) / 800 × 4 beats = 1.0. Points left or right of the area clamp to 0 and to the
    // Pattern length.
    EXPECT_DOUBLE_EQ (f.canvas.beatAt (252.0f), 1.0);
    EXPECT_DOUBLE_EQ (f.canvas.beatAt (0.0f), 0.0);
    EXPECT_DOUBLE_EQ (f.canvas.beatAt (2000.0f), 4.0);

    // The first voice lies in the bottom lane; points outside the lanes fall into the nearest.
    EXPECT_EQ (f.canvas.voiceAt (100.0f), 1);
    // With two 200 px lanes, the top one spans y 6 to 206 (voice 1) and the bottom one y 206 to
    // 406 (voice 0). y 100 is in the top lane and y 300 in the bottom one, while y −50 and y 900
    // clamp to the top and bottom lanes.
    EXPECT_EQ (f.canvas.voiceAt (300.0f), 0);
    EXPECT_EQ (f.canvas.voiceAt (-50.0f), 1);
    EXPECT_EQ (f.canvas.voiceAt (900.0f), 0);

    // A note is 8 px lower than its lane, centred, and never reaches past the area.
    EXPECT_EQ (f.canvas.noteBounds (f.canvas.performance.notes[0]), juce::Rectangle<float> (252.0f, 10.0f, 200.0f, 192.0f));
    // Note a lies at x 52 + 200 = 252, one beat wide, in the top lane shrunk by 4 px at each side.
    // Note b starts at 52 + 3.9 × 200 = 832 and would end at 1232; its box is cut at the area's
    // right edge, 852.
    EXPECT_EQ (f.canvas.noteBounds (f.canvas.performance.notes[1]).getRight(), 852.0f);

    // The resize handle: within 8 px of the right edge (35 % of the width, at most 8).
    EXPECT_TRUE (f.canvas.isResizeHandleAt ({ 446.0f, 100.0f }, 0));
    // Note a ends at x 452 and is 200 px wide, so 35 % would be 70 px and the cap of 8 applies. x
    // 446 is 6 px in and x 453 is one past the edge, and both count; x 440 is 12 px in and does
    // not.
    EXPECT_TRUE (f.canvas.isResizeHandleAt ({ 453.0f, 100.0f }, 0));
    EXPECT_FALSE (f.canvas.isResizeHandleAt ({ 440.0f, 100.0f }, 0));
    // The same point with an index that names no note (5), or with no index (−1), is never a
    // handle.
    EXPECT_FALSE (f.canvas.isResizeHandleAt ({ 446.0f, 100.0f }, 5));
    EXPECT_FALSE (f.canvas.isResizeHandleAt ({ 446.0f, 100.0f }, -1));
}

TEST (TimelineCanvas, StartBeatsSnapAndStayInsideThePattern)
{
    struct Case
    {
        Tessary::Quantization grid;
        double length;
        double beat;
        double expected;
    };

    // On an eighth grid, 1.37 rounds to 1.5 (2.74 steps → 3) and 1.24 to 1.0 (2.48 → 2). On
    // sixteenths, 3.99 would round to 4.0, where no step fits, so the last start, 3.75, is taken.
    // The free grid keeps the beat but leaves 0.125 beat before the end. With a length of 3.9, the
    // quarter rounding of 3.8 to 4 lies past the end, so 3.0 is taken.
    const Case cases[] = {
        { Tessary::Quantization::eighth, 4.0, 1.37, 1.5 },
        { Tessary::Quantization::eighth, 4.0, 1.24, 1.0 },
        { Tessary::Quantization::sixteenth, 4.0, 3.99, 3.75 },     // the last start that leaves room
        { Tessary::Quantization::free, 4.0, 3.99, 3.875 },
        { Tessary::Quantization::free, 4.0, 1.234, 1.234 },
        { Tessary::Quantization::quarter, 4.0, -2.0, 0.0 },
        { Tessary::Quantization::quarter, 3.9, 3.8, 3.0 },         // 4 would start past the end
        { Tessary::Quantization::thirtySecond, 0.5, 0.49, 0.375 },
        { Tessary::Quantization::quarter, 0.1, 0.05, 0.0 },
        { (Tessary::Quantization) 9, 4.0, 1.1, 1.0 },              // an unknown grid counts as sixteenths
    };

    CanvasFixture f;

    // The Pattern is loaded afresh for each case, since the grid and length come from it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.grid) + " / " + juce::String (c.length) + " / " + juce::String (c.beat));
        f.load (makePattern (c.grid, c.length));
        EXPECT_NEAR (f.canvas.clampedStartBeat (c.beat), c.expected, 1.0e-9);
    }
}

TEST (TimelineCanvas, EachGestureEditsOnceAndCommitsOnce)
{
    enum Gesture { clickAt, dragFromTo };

    struct Case
    {
        const char* name;
        Tessary::Quantization grid;
        double length;
        std::vector<Tessary::NoteEvent> notes;
        std::vector<Spot> path;   // mouse-down, drags, mouse-up
        Mods mods;
        int expectedNoteCount;
        ExpectedNote expected;    // the selected note afterwards
        int expectedCommits;
    };

    const auto existing = [] (int velocity = 96) { return std::vector<Tessary::NoteEvent> { makeNote ("n1", 1.0, 1.0, 0, velocity) }; };
    const auto eighth = Tessary::Quantization::eighth;
    const auto sixteenth = Tessary::Quantization::sixteenth;
    const auto quarter = Tessary::Quantization::quarter;

    // Moving n1 (1 to 2), grabbed at 1.25, to 2.5 keeps the 0.25-beat grab offset, so it starts at
    // 2.25. A draw drag from 2.0 left to 0.9 snaps its end to 1.0 and spans 1.0 to 2.0. A resize
    // dragged to 4.5 stops at the 4-beat end (duration 3.0), and one dragged before the start
    // keeps the 0.125 minimum.
    const Case cases[] = {
        { "click draws a note on the grid",     eighth, 4.0, {}, { { 1.37 }, { 1.37 } }, {}, 1, { 1.5, 0.5, 0, 96 }, 1 },
        { "shift click draws loud",             eighth, 4.0, {}, { { 1.37 }, { 1.37 } }, shift, 1, { 1.5, 0.5, 0, 127 }, 1 },
        { "ctrl click draws soft",              eighth, 4.0, {}, { { 1.37 }, { 1.37 } }, ctrl, 1, { 1.5, 0.5, 0, 70 }, 1 },
        { "ctrl shift click draws loud",        eighth, 4.0, {}, { { 1.37 }, { 1.37 } }, ctrlShift, 1, { 1.5, 0.5, 0, 127 }, 1 },
        { "click in the upper lane",            eighth, 4.0, {}, { { 0.1, 1 }, { 0.1, 1 } }, {}, 1, { 0.0, 0.5, 1, 96 }, 1 },
        { "click at the very end",              sixteenth, 4.0, {}, { { 3.99 }, { 3.99 } }, {}, 1, { 3.75, 0.5, 0, 96 }, 1 },
        { "click at the end, free grid",        Tessary::Quantization::free, 4.0, {}, { { 3.99 }, { 3.99 } }, {}, 1, { 3.875, 0.5, 0, 96 }, 1 },
        { "draw drag to the right",             sixteenth, 4.0, {}, { { 0.5, 1 }, { 0.9, 1 }, { 1.3, 1 }, { 1.3, 1 } }, {}, 1, { 0.5, 0.75, 1, 96 }, 1 },
        { "draw drag to the left",              sixteenth, 4.0, {}, { { 2.0 }, { 1.5 }, { 0.9 }, { 0.9 } }, {}, 1, { 1.0, 1.0, 0, 96 }, 1 },
        { "draw drag keeps the first lane",     sixteenth, 4.0, {}, { { 2.0 }, { 3.0, 1 }, { 3.0, 1 } }, {}, 1, { 2.0, 1.0, 0, 96 }, 1 },
        { "draw drag of two pixels",            sixteenth, 4.0, {}, { { 2.0 }, { 2.0, 0, 2.0f }, { 2.0, 0, 2.0f } }, {}, 1, { 2.0, 0.5, 0, 96 }, 1 },
        { "draw drag to a very short note",     sixteenth, 4.0, {}, { { 2.0 }, { 2.0, 0, 5.0f }, { 2.0, 0, 5.0f } }, {}, 1, { 2.0, 0.125, 0, 96 }, 1 },
        { "draw drag to an off-grid end",       quarter, 3.9, {}, { { 2.0 }, { 3.89 }, { 3.89 } }, {}, 1, { 2.0, 1.9, 0, 96 }, 1 },
        { "move a note",                        sixteenth, 4.0, existing(), { { 1.25 }, { 1.8 }, { 2.2, 1 }, { 2.5, 1 }, { 2.5, 1 } }, {}, 1, { 2.25, 1.0, 1, 96 }, 1 },
        { "move keeps the length past the end", sixteenth, 4.0, existing(), { { 1.25 }, { 3.99 }, { 3.99 } }, {}, 1, { 3.75, 1.0, 0, 96 }, 1 },
        { "move and back is still one commit",  sixteenth, 4.0, existing(), { { 1.25 }, { 2.25 }, { 1.25 }, { 1.25 } }, {}, 1, { 1.0, 1.0, 0, 96 }, 1 },
        { "resize past the end stops there",    sixteenth, 4.0, existing(), { { 1.995 }, { 3.0 }, { 4.5 }, { 4.5 } }, {}, 1, { 1.0, 3.0, 0, 96 }, 1 },
        { "resize before the start",            sixteenth, 4.0, existing(), { { 1.995 }, { 0.5 }, { 0.5 } }, {}, 1, { 1.0, 0.125, 0, 96 }, 1 },
        { "resize to an off-grid end",          quarter, 3.9, { makeNote ("n1", 3.0, 0.5, 0) }, { { 3.49 }, { 3.89 }, { 3.89 } }, {}, 1, { 3.0, 0.9, 0, 96 }, 1 },
        { "plain click on a note",              sixteenth, 4.0, existing(), { { 1.25 }, { 1.25 } }, {}, 1, { 1.0, 1.0, 0, 96 }, 0 },
        { "ctrl click on a soft note",          sixteenth, 4.0, existing (70), { { 1.25 }, { 1.25 } }, ctrl, 1, { 1.0, 1.0, 0, 70 }, 0 },
        { "ctrl click softens a note",          sixteenth, 4.0, existing(), { { 1.25 }, { 1.25 } }, ctrl, 1, { 1.0, 1.0, 0, 70 }, 1 },
        { "shift drag makes loud and moves",    sixteenth, 4.0, existing(), { { 1.25 }, { 2.25 }, { 2.25 } }, shift, 1, { 2.0, 1.0, 0, 127 }, 1 },
    };

    // A click on a note that already has the result (a plain click, or ctrl on a velocity-70 note)
    // selects without committing, while ctrl on a velocity-96 note softens it and commits once.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new fixture for each case, so the callback counts start at zero.
        CanvasFixture f;
        const auto pattern = makePattern (c.grid, c.length, c.notes);
        f.load (pattern);

        // Converts a Spot to canvas pixels, with the nudge applied to x only.
        const auto point = [&f] (const Spot& s) { return f.at (s.beat, s.lane) + juce::Point<float> (s.pixelNudge, 0.0f); };

        f.down (point (c.path.front()), c.mods);

        // Every point between the first and the last is a drag, so a two-point path is a plain
        // click.
        for (size_t i = 1; i + 1 < c.path.size(); ++i)
            f.drag (point (c.path[i]), c.mods);

        f.up (point (c.path.back()), c.mods);

        ASSERT_EQ ((int) f.canvas.performance.notes.size(), c.expectedNoteCount);
        // Every case leaves a note selected, including plain clicks on notes.
        ASSERT_GE (f.canvas.selectedNoteIndex, 0);
        expectNote (f.canvas.performance.notes[(size_t) f.canvas.selectedNoteIndex], c.expected);

        // A gesture that commits began its edit once, before anything changed.
        EXPECT_EQ (f.patternsEdited, c.expectedCommits);
        EXPECT_EQ (f.editsStarted, c.expectedCommits);

        if (c.expectedCommits > 0)
        {
            // Equal to the loaded notes, which shows that onEditStarted fired before the first
            // change and not after it.
            ASSERT_EQ (f.notesWhenEditStarted.size(), pattern.notes.size());

            for (size_t i = 0; i < pattern.notes.size(); ++i)
                expectNote (f.notesWhenEditStarted[i], { pattern.notes[i].startBeat, pattern.notes[i].durationBeats,
                                                         pattern.notes[i].voiceId, pattern.notes[i].velocity });
        }

        // Mouse-up must clear all gesture state so that the next gesture starts from none.
        EXPECT_EQ (f.canvas.dragMode, TimelineCanvas::DragMode::none);
        EXPECT_FALSE (f.canvas.gestureChangedPattern || f.canvas.gestureEditStarted || f.canvas.drawDragStarted);
    }
}

TEST (TimelineCanvas, NewNotesTakeTheirTargetFromThePitchSource)
{
    for (const auto mode : { 0, 1 })
    {
        CanvasFixture f;
        f.load (makePattern (Tessary::Quantization::sixteenth, 4.0,
                             { makeNote ("note-user-2", 0, 1, 0) }));
        f.canvas.performance.pedal.push_back ({ "note-user-3", 0.0, 1.0, 127 });
        // Mode 1 makes new notes scale-based and mode 0 chord-based. The click in lane 1 makes
        // voice 1's id the target index.
        f.canvas.pitchSourceMode = mode;

        f.click (f.at (2.0, 1));

        const auto& note = f.canvas.performance.notes.back();
        EXPECT_EQ (note.target.basis, mode == 1 ? Tessary::TargetBasis::scale : Tessary::TargetBasis::chord);
        EXPECT_EQ (note.target.index, 1);   // the voice id
        EXPECT_EQ (note.target.fixedMidiNote, 60);
        EXPECT_EQ (note.target.chromaticOffset, 0);
        EXPECT_EQ (note.octave, 0);
        EXPECT_DOUBLE_EQ (note.chance, 1.0);
        EXPECT_DOUBLE_EQ (note.importance, 0.5);
        // Ids already used by notes or pedal events are skipped.
        EXPECT_EQ (note.id, "note-user-4");
    }
}

TEST (TimelineCanvas, ClicksThatDrawNothing)
{
    CanvasFixture f;
    f.load (makePattern (Tessary::Quantization::sixteenth, 4.0, { makeNote ("n1", 1.0, 1.0, 0) }));
    f.canvas.selectedNoteIndex = 0;

    // A right click on empty space does nothing at all.
    f.down (f.at (3.0), {}, Mods::rightButtonModifier);
    f.up (f.at (3.0));
    EXPECT_EQ (f.canvas.selectedNoteIndex, 0);
    EXPECT_EQ (f.selectionChanges, 0);

    // The lane labels and the bar numbers are outside the area: a click there clears the selection.
    for (const auto outside : { juce::Point<float> (20.0f, 300.0f), juce::Point<float> (300.0f, 415.0f), juce::Point<float> (852.0f, 300.0f) })
    {
        // Reset before each click, so that a clear is seen every time.
        f.canvas.selectedNoteIndex = 0;
        // x 20 lies in the lane labels, y 415 lies below the area's bottom at 406 among the bar
        // numbers, and x 852 is the area's right edge, which already counts as outside.
        f.click (outside);
        EXPECT_EQ (f.canvas.selectedNoteIndex, -1);
    }

    EXPECT_EQ (f.canvas.performance.notes.size(), 1u);
    EXPECT_EQ (f.editsStarted, 0);
    EXPECT_EQ (f.patternsEdited, 0);

    // A Pattern without voices has nowhere to draw.
    auto voiceless = makePattern();
    voiceless.voices.clear();
    f.load (voiceless);
    f.click (f.at (1.0));
    EXPECT_TRUE (f.canvas.performance.notes.empty());
    EXPECT_EQ (f.editsStarted, 0);
    // Without voices, voiceAt still answers 0.
    EXPECT_EQ (f.canvas.voiceAt (100.0f), 0);
}

TEST (TimelineCanvas, AReadOnlyCanvasOnlySelects)
{
    CanvasFixture f;
    const auto pattern = makePattern (Tessary::Quantization::sixteenth, 4.0, { makeNote ("n1", 1.0, 1.0, 0) });
    f.load (pattern, false);

    // On an editable canvas, a ctrl-down on the note and a drag to another beat and lane would
    // soften and move it; here only the selection changes.
    f.down (f.at (1.25), ctrl);
    f.drag (f.at (3.0, 1));
    f.up (f.at (3.0, 1));
    EXPECT_EQ (f.canvas.selectedNoteIndex, 0);

    f.click (f.at (3.0));
    EXPECT_EQ (f.canvas.selectedNoteIndex, -1);

    f.canvas.selectedNoteIndex = 0;
    // Duplicate, delete and the delete key are all ignored when the canvas is read-only, and the
    // key press is reported as not handled.
    f.canvas.duplicateSelectedNote();
    f.canvas.deleteSelectedNote();
    EXPECT_FALSE (f.canvas.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));

    EXPECT_EQ (describeMenu (f.canvas.makeNoteMenu()), juce::StringArray ({ "1 Duplicate Note [Cmd/Ctrl+D] off", "2 Delete Note [Delete] off" }));

    ASSERT_EQ (f.canvas.performance.notes.size(), 1u);
    expectNote (f.canvas.performance.notes[0], { 1.0, 1.0, 0, 96 });
    EXPECT_EQ (f.editsStarted + f.patternsEdited, 0);
}

TEST (TimelineCanvas, TheEventLimitRefusesNewNotesAndKeepsTheSelection)
{
    CanvasFixture f;
    std::vector<Tessary::NoteEvent> notes;

    // 2047 notes plus the one pedal event make 2048 events, and the canvas refuses to grow past
    // that. Without the pedal, 2047 events leave room for exactly one more.
    for (int i = 0; i < 2047; ++i)
        notes.push_back (makeNote ("n" + juce::String (i), 0.0, 0.125, 1));

    auto pattern = makePattern (Tessary::Quantization::sixteenth, 4.0, notes);
    pattern.pedal.push_back ({ "p1", 0.0, 4.0, 127 });
    f.load (pattern);
    f.canvas.selectedNoteIndex = 5;

    // Both the click and the duplicate are refused, each with one status message, and the
    // selection stays on note 5.
    f.click (f.at (2.0));
    f.canvas.duplicateSelectedNote();

    EXPECT_EQ (f.messages, juce::StringArray ({ "This Pattern has reached its event limit", "This Pattern has reached its event limit" }));
    EXPECT_EQ (f.canvas.performance.notes.size(), 2047u);
    EXPECT_EQ (f.canvas.selectedNoteIndex, 5);
    EXPECT_EQ (f.editsStarted + f.patternsEdited, 0);

    // One event fewer and both work.
    pattern.pedal.clear();
    f.load (pattern);
    f.canvas.selectedNoteIndex = 5;
    f.canvas.duplicateSelectedNote();
    EXPECT_EQ (f.canvas.performance.notes.size(), 2048u);
}

TEST (TimelineCanvas, DuplicateStepsOneGridLineAndDeleteRemoves)
{
    struct Case
    {
        Tessary::Quantization grid;
        double start;
        double expectedStart;
    };

    // Eighth grid: 1.0 + 0.5 = 1.5, while 3.5 has no later grid start, so the copy goes one step
    // earlier to 3.0. The free grid steps by 0.25: 1.1 → 1.35 and 3.875 → 3.625.
    const Case cases[] = {
        { Tessary::Quantization::eighth, 1.0, 1.5 },
        { Tessary::Quantization::eighth, 3.5, 3.0 },          // the last grid position: one step earlier
        { Tessary::Quantization::free, 1.1, 1.35 },
        { Tessary::Quantization::free, 3.875, 3.625 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.start);
        CanvasFixture f;
        // note-user-2 is taken, so the copy gets note-user-3. The copy is appended at index 2 and
        // selected.
        f.load (makePattern (c.grid, 4.0, { makeNote ("note-user-2", c.start, 0.5, 1, 80), makeNote ("x", 0.0, 0.5, 0) }));
        f.canvas.selectedNoteIndex = 0;

        f.canvas.duplicateSelectedNote();

        ASSERT_EQ (f.canvas.performance.notes.size(), 3u);
        const auto& copy = f.canvas.performance.notes[2];
        EXPECT_NEAR (copy.startBeat, c.expectedStart, 1.0e-9);
        EXPECT_EQ (copy.velocity, 80);
        EXPECT_EQ (copy.voiceId, 1);
        EXPECT_EQ (copy.id, "note-user-3");
        EXPECT_EQ (f.canvas.selectedNoteIndex, 2);
        EXPECT_EQ (f.editsStarted, 1);
        EXPECT_EQ (f.patternsEdited, 1);
        EXPECT_EQ (f.selectionChanges, 1);
    }

    CanvasFixture f;
    f.load (makePattern (Tessary::Quantization::eighth, 4.0, { makeNote ("a", 0, 1, 0), makeNote ("b", 1, 1, 0), makeNote ("c", 2, 1, 0) }));
    f.canvas.selectedNoteIndex = 1;

    // Delete with a modifier is not the delete key.
    EXPECT_FALSE (f.canvas.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey, Mods::shiftModifier, 0)));
    // Backspace deletes like Delete: b is removed, the notes after it shift down and the selection
    // clears.
    EXPECT_TRUE (f.canvas.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));

    ASSERT_EQ (f.canvas.performance.notes.size(), 2u);
    EXPECT_EQ (f.canvas.performance.notes[1].id, "c");
    EXPECT_EQ (f.canvas.selectedNoteIndex, -1);
    EXPECT_EQ (f.editsStarted, 1);
    EXPECT_EQ (f.patternsEdited, 1);

    // Nothing selected: the key is not the canvas's.
    EXPECT_FALSE (f.canvas.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
}

TEST (TimelineCanvas, ANewCopyKeepsTheSelectedNoteByIdAndEndsTheGesture)
{
    CanvasFixture f;
    f.load (makePattern (Tessary::Quantization::eighth, 4.0, { makeNote ("a", 0, 1, 0), makeNote ("b", 1, 1, 0) }));

    // Grabs note b (1 to 2) at 1.25 and drags it, which starts a move.
    f.down (f.at (1.25));
    f.drag (f.at (2.25));
    ASSERT_EQ (f.canvas.dragMode, TimelineCanvas::DragMode::move);

    // The owner's re-sync arrives mid-gesture with the note moved to another position in the list.
    f.load (makePattern (Tessary::Quantization::eighth, 4.0, { makeNote ("b", 1, 1, 0), makeNote ("c", 3, 1, 0), makeNote ("a", 0, 1, 0) }));
    // b is now at index 0 and the selection follows its id. The gesture is dropped, so the
    // mouse-up commits nothing.
    EXPECT_EQ (f.canvas.selectedNoteIndex, 0);
    EXPECT_EQ (f.canvas.dragMode, TimelineCanvas::DragMode::none);

    f.up (f.at (2.25));
    EXPECT_EQ (f.patternsEdited, 0);

    // A Pattern without b clears the selection.
    f.load (makePattern (Tessary::Quantization::eighth, 4.0, { makeNote ("c", 3, 1, 0) }));
    EXPECT_EQ (f.canvas.selectedNoteIndex, -1);
}

TEST (TimelineCanvas, TooltipDescribesTheHoveredNote)
{
    struct Case
    {
        const char* name;
        int pitchSource;
        Tessary::NoteTarget target;
        int octave;
        int velocity;
        double chance;
        bool onHandle;
        const char* expected;
    };

    // fixedNote matters only for the fixed basis.
    const auto target = [] (Tessary::TargetBasis basis, int index, int fixedNote = 60)
    {
        Tessary::NoteTarget t;
        t.basis = basis;
        t.index = index;
        t.fixedMidiNote = fixedNote;
        return t;
    };

    using B = Tessary::TargetBasis;
    const Case cases[] = {
        { "chord root", 0, target (B::chord, 0), 0, 96, 1.0, false,
          "Drag to move; right-click for actions  |  Root  |  Original  |  Engine index 0  |  f 96  |  Chance 100%  |  Importance 50%" },
        { "on the handle", 0, target (B::chord, 2), 1, 20, 0.26, true,
          "Drag this edge to resize  |  3rd chord note  |  +1 octave  |  Engine index 2  |  pp 20  |  Chance 26%  |  Importance 50%" },
        { "scale in chord mode", 0, target (B::scale, 9), -3, 120, 0.5, false,
          "Drag to move; right-click for actions  |  Scale 3  |  -2 octaves  |  Engine index 9  |  ff 120  |  Chance 50%  |  Importance 50%" },
        { "chord note in scale mode", 1, target (B::chord, -1), 0, 51, 0.0, false,
          "Drag to move; right-click for actions  |  Scale 6  |  -1 octave  |  Engine index -1  |  p 51  |  Chance 0%  |  Importance 50%" },
        { "fixed note", 0, target (B::fixed, 7, 61), 1, 71, 1.0, false,
          "Drag to move; right-click for actions  |  C#4  |  mp 71  |  Chance 100%  |  Importance 50%" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CanvasFixture f;
        auto note = makeNote ("a", 1.0, 1.0, 0, c.velocity);
        note.target = c.target;
        note.octave = c.octave;
        note.chance = c.chance;
        f.load (makePattern (Tessary::Quantization::eighth, 4.0, { note }));
        // With six scale degrees, an index outside them carries into octaves: chord index −1 in
        // scale mode shows Scale 6 with the octave lowered from 0 to −1.
        f.canvas.pitchSourceMode = c.pitchSource;
        f.canvas.scaleDegreeCount = 6;

        // Nothing is hovered yet, so there is no tooltip.
        EXPECT_EQ (f.canvas.getTooltip(), juce::String());

        // The note spans x 252 to 452 in the bottom lane. (450, 300) lies 2 px inside its right
        // edge, on the resize handle, and beat 1.5 lies in its body.
        f.move (c.onHandle ? juce::Point<float> (450.0f, 300.0f) : f.at (1.5));
        EXPECT_EQ (f.canvas.getTooltip(), juce::String (juce::CharPointer_UTF8 (c.expected)));
    }
}

TEST (TimelineCanvas, LaneLabelsNameDefaultVoicesAsLines)
{
    // A default name becomes a line letter only when its number matches the lane position plus one
    // (Voice 1 at 0, Voice 2 at 1), even with id 7. Voice 1 at position 2, or a name with a
    // trailing space, stays as written.
    EXPECT_EQ (TimelineCanvas::laneLabel ({ 0, "Voice 1" }, 0), "Line A");
    EXPECT_EQ (TimelineCanvas::laneLabel ({ 7, "Voice 2" }, 1), "Line B");
    EXPECT_EQ (TimelineCanvas::laneLabel ({ 2, "Voice 1" }, 2), "Voice 1");
    EXPECT_EQ (TimelineCanvas::laneLabel ({ 0, "Bass" }, 0), "Bass");
    EXPECT_EQ (TimelineCanvas::laneLabel ({ 0, "Voice 1 " }, 0), "Voice 1 ");
}

TEST (TimelineCanvas, RightClickOpensTheNoteMenuInsideTheEditor)
{
    CanvasFixture f;
    // Puts the parent on the desktop so the menu can be shown and screenshotted.
    halvern::testing::ScopedOnDesktop shown (f.parent, { 40, 40 });
    f.load (makePattern (Tessary::Quantization::eighth, 4.0, { makeNote ("a", 0, 1, 0), makeNote ("b", 2, 1, 1) }));

    EXPECT_EQ (describeMenu (f.canvas.makeNoteMenu()), juce::StringArray ({ "1 Duplicate Note [Cmd/Ctrl+D] on", "2 Delete Note [Delete] on" }));

    // A right-button down on note b (2 to 3 in the upper lane) selects it and opens the menu.
    f.down (f.at (2.5, 1), {}, Mods::rightButtonModifier);
    EXPECT_EQ (f.canvas.selectedNoteIndex, 1);
    EXPECT_EQ (f.selectionChanges, 1);

    // The menu is a child of the editor's Host; pick its second item with the keys.
    juce::Component* menu = nullptr;
    // The menu appears asynchronously, so this waits until the Host has a child and keeps a
    // pointer to it.
    ASSERT_TRUE (runMessagesUntil ([&] { return (menu = f.host.getNumChildComponents() > 0 ? f.host.getChildComponent (0) : nullptr) != nullptr; }));
    const auto shot = halvern::testing::takeScreenshot (f.parent, "timeline-note-menu");

    // The menu shows below the note, inside the editor, in the theme's menu colour.
    const auto menuArea = f.parent.getLocalArea (menu->getParentComponent(), menu->getBounds());
    EXPECT_TRUE (f.parent.getLocalBounds().contains (menuArea)) << menuArea.toString();
    // The menu's top lies no more than 4 px above the note's bottom.
    EXPECT_GE (menuArea.getY(), juce::roundToInt (f.canvas.noteBounds (f.canvas.performance.notes[1]).getBottom()) - 4);
    // More than half of the menu's pixels lie within 2 of the theme's mantle colour.
    EXPECT_GT (TessaryTest::countNear (shot, menuArea, TessaryTheme::Mocha::mantle, 2), menuArea.getWidth() * menuArea.getHeight() / 2);

    // Two downs move to the second item, Delete Note, and Return picks it. Messages run after each
    // key so the menu handles the keys in turn.
    for (const auto key : { juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::returnKey })
    {
        menu->keyPressed (juce::KeyPress (key));
        runMessagesFor (10);
    }

    // The deletion arrives through the message loop, after which only a remains.
    ASSERT_TRUE (runMessagesUntil ([&f] { return f.canvas.performance.notes.size() == 1; }));
    EXPECT_EQ (f.canvas.performance.notes[0].id, "a");
    EXPECT_EQ (f.patternsEdited, 1);

    // A result that arrives after the selection was cleared does nothing; a dismissed menu neither.
    f.canvas.handleNoteMenuResult (2);
    // With note a selected, result 0 (menu dismissed) changes nothing and result 1 duplicates a.
    f.canvas.selectedNoteIndex = 0;
    f.canvas.handleNoteMenuResult (0);
    EXPECT_EQ (f.canvas.performance.notes.size(), 1u);
    f.canvas.handleNoteMenuResult (1);
    EXPECT_EQ (f.canvas.performance.notes.size(), 2u);
}

TEST (TimelineCanvas, NoteIconsAreStrokedSvgInTheGivenColour)
{
    // The second colour has alpha 0x80, yet the stroke attribute holds the same six-digit RGB, so
    // the alpha is not written into it.
    for (const auto& svg : { Tessary::EditorWidgets::duplicateNoteIconSvg (juce::Colour (0xffcba6f7)),
                             Tessary::EditorWidgets::deleteNoteIconSvg (juce::Colour (0x80cba6f7)) })
    {
        const auto xml = juce::parseXML (svg);
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("svg"));
        EXPECT_EQ (xml->getStringAttribute ("xmlns"), "http://www.w3.org/2000/svg");
        EXPECT_EQ (xml->getStringAttribute ("viewBox"), "0 0 24 24");
        EXPECT_EQ (xml->getStringAttribute ("fill"), "none");
        EXPECT_EQ (xml->getStringAttribute ("stroke"), "#CBA6F7");
        EXPECT_EQ (xml->getStringAttribute ("stroke-width"), "2");
        EXPECT_EQ (xml->getStringAttribute ("stroke-linecap"), "round");
        EXPECT_EQ (xml->getStringAttribute ("stroke-linejoin"), "round");
        // The markup also builds a Drawable, so JUCE's SVG parser accepts it.
        EXPECT_NE (juce::Drawable::createFromSVG (*xml), nullptr);
    }

    const auto duplicate = juce::parseXML (Tessary::EditorWidgets::duplicateNoteIconSvg (juce::Colours::white));
    EXPECT_EQ (duplicate->getChildByName ("rect")->getStringAttribute ("rx"), "2");
    EXPECT_EQ (duplicate->getChildByName ("path")->getStringAttribute ("d"), "M16 8V4H4V16H8");

    const auto bin = juce::parseXML (Tessary::EditorWidgets::deleteNoteIconSvg (juce::Colours::white));
    EXPECT_EQ (bin->getChildByName ("path")->getStringAttribute ("d"), "M4 6H20M9 6V3H15V6M6 6L7 21H17L18 6M10 10V17M14 10V17");
}

//==============================================================================
namespace
{
/** Whether the column at x differs from its neighbour a few pixels left (a grid line or a bar). */
bool hasLineAt (const juce::Image& image, int x, int y)
{
    // A line narrower than 5 px shows as a difference, while a flat area gives equal pixels and
    // false.
    return image.getPixelAt (x, y) != image.getPixelAt (x - 5, y);
}

/** Whether anything is drawn in the box (text, for the bar numbers). */
bool hasInkIn (const juce::Image& image, juce::Rectangle<int> box)
{
    // The box's bottom-left pixel is taken as the background, so the box should start on empty
    // space there.
    const auto background = image.getPixelAt (box.getX(), box.getBottom() - 1);

    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (image.getPixelAt (x, y) != background)
                return true;

    return false;
}
} // namespace

TEST (TimelineCanvas, TheRulerSpansThePatternLength)
{
    CanvasFixture f;

    // A half-beat Pattern: the grid lines of its sixteenths lie at a half and at the end of the
    // area, where the mouse maps those beats, and the playhead follows the same span.
    f.load (makePattern (Tessary::Quantization::sixteenth, 0.5, { makeNote ("a", 0.25, 0.25, 0) }));
    // (452 − 52) / 800 × 0.5 = 0.25, so the sixteenth grid line sits halfway along the area.
    EXPECT_DOUBLE_EQ (f.canvas.beatAt (452.0f), 0.25);
    f.canvas.playheadBeat = 0.5625;  // wraps to a sixteenth: x 152
    auto image = f.render();
    saveScreenshot (f.canvas, "timeline-half-beat-pattern");

    EXPECT_TRUE (hasLineAt (image, 452, 150));
    // x 252 and 652 are thirty-second positions (0.125 and 0.375 beats), where a sixteenth grid
    // draws nothing.
    EXPECT_FALSE (hasLineAt (image, 252, 150));
    EXPECT_FALSE (hasLineAt (image, 652, 150));
    // 0.5625 wraps to 0.0625 beats, and 0.0625 / 0.5 × 800 = 100 px right of 52; the playhead
    // covers both x 151 and 152.
    EXPECT_EQ (image.getPixelAt (151, 150), TessaryTheme::Mocha::lavender);
    EXPECT_EQ (image.getPixelAt (152, 150), TessaryTheme::Mocha::lavender);
    EXPECT_EQ (f.canvas.noteBounds (f.canvas.performance.notes[0]).getX(), 452.0f);

    // Six beats: bar numbers 1 (beat 0) and 2 (beat 4), nothing else.
    f.load (makePattern (Tessary::Quantization::quarter, 6.0));
    f.canvas.playheadBeat = -1.0;
    image = f.render();
    saveScreenshot (f.canvas, "timeline-six-beats");

    // Bar 2 at beat 4 of 6 lies at 52 + 533.3 = 585.3. Its number is drawn 4 px to the right, at
    // 589, and the line itself is checked at 585.
    const auto barTwoX = juce::roundToInt (areaX + 4.0f / 6.0f * areaWidth + 4.0f);
    // Bar 1's number starts 4 px right of the area, at x 56, in the 17 px band from y 409 below
    // the lanes.
    EXPECT_TRUE (hasInkIn (image, { 56, 409, 10, 17 }));
    EXPECT_TRUE (hasInkIn (image, { barTwoX, 409, 10, 17 }));
    // There is no ink between the two numbers or right of bar 2's, so no other beat gets a number.
    EXPECT_FALSE (hasInkIn (image, { 100, 409, barTwoX - 110, 17 }));
    EXPECT_FALSE (hasInkIn (image, { barTwoX + 20, 409, 200, 17 }));
    EXPECT_TRUE (hasLineAt (image, barTwoX - 4, 150));
}

TEST (TimelineCanvas, Screenshots)
{
    using TessaryTest::countPixels;
    using TessaryTest::over;
    using TessaryTest::pixelIs;
    namespace Mocha = TessaryTheme::Mocha;
    // The workspace card colour, the canvas's plain background.
    const auto card = TessaryTheme::Workspace::card;

    CanvasFixture f;
    auto chordNote = makeNote ("n1", 0.0, 1.0, 0, 110);
    auto scaleNote = makeNote ("n2", 1.0, 0.5, 1, 60);
    scaleNote.target.basis = Tessary::TargetBasis::scale;
    scaleNote.target.index = 4;
    scaleNote.octave = 1;
    scaleNote.chance = 0.4;
    auto fixedNote = makeNote ("n3", 2.0, 1.5, 2, 30);
    fixedNote.target.basis = Tessary::TargetBasis::fixed;
    fixedNote.target.fixedMidiNote = 64;
    fixedNote.octave = -1;
    auto shortNote = makeNote ("n4", 3.5, 0.125, 0, 127);
    shortNote.target.index = 2;

    auto pattern = makePattern (Tessary::Quantization::sixteenth, 8.0, { chordNote, scaleNote, fixedNote, shortNote });
    pattern.voices = { { 0, "Voice 1" }, { 1, "Voice 2" }, { 2, "Lead" } };

    // Two empty lanes of 200 px (the top one plain, the bottom one shaded) with the invitation
    // to draw in the middle; the grid lines of the sixteenths lie 50 px apart from x 52.
    f.load (makePattern());
    const auto empty = halvern::testing::takeScreenshot (f.canvas, "timeline-empty");
    ASSERT_EQ (empty.getBounds(), juce::Rectangle<int> (canvasWidth, canvasHeight));
    // Empty Pattern with two lanes: the labels at (20, 200) and the top lane at y 150 are plain
    // card, while the bottom lane at y 300 has surface0 at alpha 0x2e over card.
    EXPECT_TRUE (pixelIs (empty, { 20, 200 }, card));
    EXPECT_TRUE (pixelIs (empty, { 627, 150 }, card));
    EXPECT_TRUE (pixelIs (empty, { 627, 300 }, over (Mocha::surface0.withAlpha ((juce::uint8) 0x2e), card)));
    // The invitation text lies in the middle band around y 195 to 225; the top-left of the grid
    // has none.
    EXPECT_TRUE (TessaryTest::hasInk (empty, { 300, 195, 300, 30 }, card));
    EXPECT_FALSE (TessaryTest::hasInk (empty, { 60, 20, 40, 60 }, card));

    // Three lanes of 133.3 px; the mouse over the top lane, right of every note, shows where a
    // click would draw.
    f.load (pattern);
    // Index 2 is the fixed note in voice 2. With 100 px per beat, the playhead at 5.3 lies at 52 +
    // 530 = 582.
    f.canvas.selectedNoteIndex = 2;
    f.canvas.playheadBeat = 5.3;
    // (700, 50) is in the top lane at beat (700 − 52) / 100 = 6.48, right of every note.
    f.move ({ 700.0f, 50.0f });   // hovered top lane, ghost note
    const auto selection = halvern::testing::takeScreenshot (f.canvas, "timeline-notes-selection-playhead");

    const auto body = [&] (int velocity, juce::Colour lane)
    {
        // The alpha runs from 0.34 at velocity 1 to 1.0 at 127: velocity 110 gives 0.34 + 0.66 ×
        // 109 / 126 ≈ 0.91, and velocity 30 about 0.49.
        return over (Mocha::blue.withAlpha (0.34f + 0.66f * (float) (velocity - 1) / 126.0f), lane);
    };
    const auto hoveredLane = over (Mocha::teal.withAlpha ((juce::uint8) 0x0e), card);

    // Bodies are more opaque the louder the note: velocity 110 in the bottom lane, 30 in the top.
    EXPECT_TRUE (pixelIs (selection, { 120, 300 }, body (110, card)));
    // The fixed note spans x 252 to 402 in the hovered top lane, so its body is blended over the
    // lit lane colour.
    EXPECT_TRUE (pixelIs (selection, { 330, 30 }, body (30, hoveredLane)));

    // The selected note has the accent's outline; the playhead is a lavender bar at 5.3 of 8 beats.
    EXPECT_TRUE (pixelIs (selection, { 252, 70 }, Mocha::mauve, 6));
    // x 581 and 582 are both lit and x 579 is not near lavender, so the bar is about 2 px wide.
    EXPECT_TRUE (pixelIs (selection, { 581, 200 }, Mocha::lavender));
    EXPECT_TRUE (pixelIs (selection, { 582, 200 }, Mocha::lavender));
    EXPECT_FALSE (pixelIs (selection, { 579, 200 }, Mocha::lavender, 40));

    // The ghost note: a teal outline around a faint teal box, at the snapped beat under the mouse.
    const auto ghost = f.canvas.noteBounds (makeNote ("ghost", f.canvas.clampedStartBeat (f.canvas.beatAt (700.0f)), 0.5, 2)).toNearestInt();
    const auto tealish = [] (juce::Colour c) { return c.getGreen() > c.getRed() + 30 && c.getGreen() > 90; };
    EXPECT_GT (countPixels (selection, ghost, tealish), ghost.getHeight());
    EXPECT_EQ (countPixels (selection, { 430, 20, 100, 100 }, tealish), 0);

    // Hovering a note: its lane and its label light up, the note gets a lavender outline.
    f.move (f.at (1.3, 1));       // hovering a note
    const auto hovered = halvern::testing::takeScreenshot (f.canvas, "timeline-hovered-note");
    // Label boxes of the middle and top lanes, 133 px high, from y 139 and y 6.
    const juce::Rectangle<int> middleLabel (8, 139, 38, 133), topLabel (8, 6, 38, 133);
    // The scale note spans x 152 to 202 in the middle lane; its left edge turns lavender only
    // while it is hovered.
    EXPECT_TRUE (pixelIs (hovered, { 152, 150 }, Mocha::lavender, 6));
    EXPECT_FALSE (pixelIs (selection, { 152, 150 }, Mocha::lavender, 40));
    // The lit label moves with the hover: the middle lane's while the note is hovered, the top
    // lane's while the ghost was shown.
    EXPECT_GT (countPixels (hovered, middleLabel, tealish), 3);
    EXPECT_EQ (countPixels (hovered, topLabel, tealish), 0);
    EXPECT_EQ (countPixels (selection, middleLabel, tealish), 0);
    EXPECT_GT (countPixels (selection, topLabel, tealish), 3);
    // The middle lane is shaded when it is not hovered and takes the teal hover colour when it is.
    EXPECT_TRUE (pixelIs (hovered, { 640, 200 }, hoveredLane));
    EXPECT_TRUE (pixelIs (selection, { 640, 200 }, over (Mocha::surface0.withAlpha ((juce::uint8) 0x2e), card)));
}
