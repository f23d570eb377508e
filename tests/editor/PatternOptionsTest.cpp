/*
 * Tests the Pattern Options menu the editor builds and the commands that applyPatternOption runs
 * for its ids. 201, 202 and 204 set the length in bars, 301, 302 and 304 split the Pattern, 1, 3
 * and 5 pick the Free, 1/8 and 1/32 grids, and 100 toggles a full-Pattern sustain.
 * ProjectEditorFixture opens the editor on a sequence of Patterns, and each test then reads the
 * processor's project, the canvas copy, the status message and the undo history. Cases cover tick
 * and enable rules, the event and Pattern limits, refusals that leave the project unchanged, and
 * which commands begin their own undo step.
 */
#include "ProjectEditorFixture.h"

#include "kit/ScalableTestEditor.h"

#include <map>

using TessaryTest::ProjectEditorFixture;

namespace
{
// One flattened menu item: its text, the title of the submenu it sits in (empty at the top level),
// and whether it is enabled and ticked.
struct MenuEntry
{
    juce::String text, submenu;
    bool enabled = false, ticked = false;
};

Tessary::NoteEvent noteAt (const juce::String& id, double start, double duration = 1.0)
{
    Tessary::NoteEvent note;
    note.id = id;
    note.startBeat = start;
    note.durationBeats = duration;
    return note;
}

// value defaults to 127. The sustain tests count an event at 127 spanning the whole Pattern as
// full, and one at 100 as not full.
Tessary::PedalEvent pedalAt (const juce::String& id, double start, double duration, int value = 127)
{
    return { id, start, duration, value };
}

// Builds a one-voice Pattern on the eighth grid. Length is in beats, and the tests treat four
// beats as one bar.
Tessary::Performance patternOf (double length, std::vector<Tessary::NoteEvent> notes = {}, std::vector<Tessary::PedalEvent> pedal = {})
{
    Tessary::Performance pattern;
    pattern.name = "Options";
    pattern.category = "Tests";
    pattern.lengthBeats = length;
    pattern.quantization = Tessary::Quantization::eighth;
    pattern.voices = { { 0, "Voice 1" } };
    pattern.notes = std::move (notes);
    pattern.pedal = std::move (pedal);
    return pattern;
}

/** A Pattern of count short notes, eight to a beat (2048 fill the longest Pattern). */
Tessary::Performance crowdedPattern (int count)
{
    // At 0.125 beats per note, count notes fill count / 8 beats, so 2048 notes make a 256-beat
    // Pattern.
    std::vector<Tessary::NoteEvent> notes;

    for (int i = 0; i < count; ++i)
        notes.push_back (noteAt ("n" + juce::String (i), i * 0.125, 0.125));

    return patternOf (count * 0.125, std::move (notes));
}

class PatternOptionsTest : public ProjectEditorFixture
{
protected:
    TessaryAudioProcessorEditor& openOn (std::vector<Tessary::Performance> patterns, int editedIndex = 0)
    {
        // Delegates to the fixture, which puts the Patterns into the active Section and opens the
        // editor with editedIndex as the Pattern being edited.
        return openOnSequence (std::move (patterns), editedIndex);
    }

    TessaryAudioProcessorEditor& openOn (const Tessary::Performance& pattern)
    {
        return openOn (std::vector<Tessary::Performance> { pattern });
    }

    Tessary::Performance heldPattern (int index = 0) const
    {
        // Reads from the processor's active sequence, not from the canvas copy.
        return activeSequence()[(size_t) index];
    }

    size_t patternCount() const
    {
        return activeSequence().size();
    }

    /** Renames the instance as an undoable edit that joins the current undo step. */
    void renameInstance (const juce::String& name)
    {
        auto project = processor->getProjectCopy();
        project.identityName = name;
        // Passing true makes the replacement undoable, so it joins whatever transaction is open.
        ASSERT_TRUE (processor->replaceProject (project, true).wasOk());
        // The broadcast reaches the editor before the user's next command, as it does in a host;
        // an edit committed before it is refused.
        settle();
    }

    /** Every item of the menu by id, with the submenu it sits in. */
    std::map<int, MenuEntry> menuEntries()
    {
        std::map<int, MenuEntry> entries;
        // The empty submenu title marks items found at the top level.
        collect (editor->makePatternOptionsMenu(), {}, entries);
        return entries;
    }

    // Walks the menu depth first. A submenu item is not stored itself; only its children are,
    // tagged with its text. Items with id 0, such as separators and headers, are skipped, and a
    // repeated id would overwrite the earlier entry.
    static void collect (const juce::PopupMenu& menu, const juce::String& submenu, std::map<int, MenuEntry>& entries)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();

            if (item.subMenu != nullptr)
                collect (*item.subMenu, item.text, entries);
            else if (item.itemID != 0)
                entries[item.itemID] = { item.text, submenu, item.isEnabled, item.isTicked };
        }
    }
};
} // namespace

TEST_F (PatternOptionsTest, MenuLayoutTicksAndEnableRules)
{
    openOn (patternOf (4.0));

    // The top level in order: two submenus, the grid under its header, the sustain switch.
    juce::StringArray topLevel;

    const auto menu = editor->makePatternOptionsMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Separators become "-" and section headers are bracketed, so the joined string shows the
        // menu's whole structure.
        topLevel.add (item.isSeparator ? "-" : (item.isSectionHeader ? "[" + item.text + "]" : item.text));
    }

    EXPECT_EQ (topLevel.joinIntoString ("|"), "Set Length|Split Pattern|-|[Quantization]|Free|1/4|1/8|1/16|1/32|-|Full-Pattern Sustain");

    auto entries = menuEntries();
    // 200 plus n sets n bars and 300 plus n splits every n bars. Each entry's text and submenu are
    // checked.
    const std::pair<int, const char*> texts[] = { { 201, "1 bar" }, { 202, "2 bars" }, { 204, "4 bars" },
                                                  { 301, "Every 1 bar" }, { 302, "Every 2 bars" }, { 304, "Every 4 bars" } };

    for (const auto& [id, text] : texts)
    {
        EXPECT_EQ (entries[id].text, text);
        EXPECT_EQ (entries[id].submenu, id < 300 ? "Set Length" : "Split Pattern");
    }

    // A 1-bar Pattern: its length ticked, nothing to split, its grid ticked, sustain offered.
    EXPECT_TRUE (entries[201].ticked);
    EXPECT_FALSE (entries[202].ticked || entries[204].ticked);
    EXPECT_FALSE (entries[301].enabled || entries[302].enabled || entries[304].enabled);
    // Id 3 is the 1/8 grid, ticked because patternOf uses eighth quantization. The count confirms
    // that this and the 1-bar length are the only ticks.
    EXPECT_TRUE (entries[3].ticked);
    EXPECT_EQ ((int) std::count_if (entries.begin(), entries.end(), [] (const auto& e) { return e.second.ticked; }), 2);
    // With no pedal events, sustain is enabled but not ticked.
    EXPECT_TRUE (entries[100].enabled);
    EXPECT_FALSE (entries[100].ticked);

    struct Case
    {
        double length;
        int tickedLength;     // 0: none
        bool split1, split2, split4;
    };

    // In these cases a length is ticked only at exactly 8 or 16 beats, and splitting every n bars
    // is enabled only when the Pattern is longer than n bars. 16 beats allows every 1 and 2 bars
    // but not 4, 17 beats allows all three, and 6 beats allows only every 1 bar.
    const Case cases[] = {
        { 8.0, 202, true, false, false },
        { 16.0, 204, true, true, false },
        { 17.0, 0, true, true, true },
        { 6.0, 0, true, false, false },
    };

    for (const auto& c : cases)
    {
        // Each Pattern carries a 127 pedal from 0 to its end, so sustain shows ticked at every
        // length.
        openOn (patternOf (c.length, {}, { pedalAt ("p1", 0.0, c.length) }));
        entries = menuEntries();

        for (const auto id : { 201, 202, 204 })
            EXPECT_EQ (entries[id].ticked, id == c.tickedLength) << c.length << " " << id;

        EXPECT_EQ (entries[301].enabled, c.split1) << c.length;
        EXPECT_EQ (entries[302].enabled, c.split2) << c.length;
        EXPECT_EQ (entries[304].enabled, c.split4) << c.length;
        EXPECT_TRUE (entries[100].ticked) << c.length;
    }
}

TEST_F (PatternOptionsTest, SustainIsOfferedUpToTheEventLimitAndRemovableBeyond)
{
    openOn (crowdedPattern (2048));
    auto entries = menuEntries();
    // 2048 notes reach the limit, so the menu disables adding a sustain event.
    EXPECT_FALSE (entries[100].enabled);

    // Calling the command directly is still refused: the error is shown, and neither the Pattern
    // nor the undo history changes.
    editor->applyPatternOption (100);
    EXPECT_EQ (editor->statusMessage, "ERROR - This Pattern has reached its event limit");
    EXPECT_TRUE (heldPattern().pedal.empty());
    EXPECT_FALSE (processor->undoManager.canUndo());

    // 2047 notes: the 2048th event fits.
    openOn (crowdedPattern (2047));
    EXPECT_TRUE (menuEntries()[100].enabled);
    editor->applyPatternOption (100);
    ASSERT_EQ (heldPattern().pedal.size(), 1u);
    EXPECT_EQ (editor->statusMessage, "Full-Pattern sustain added");

    // Full now, and still removable.
    settle();
    // The menu is rebuilt only after settle, once the processor's update has reached the editor.
    entries = menuEntries();
    // Removal stays enabled at the event limit, since it lowers the count.
    EXPECT_TRUE (entries[100].enabled);
    EXPECT_TRUE (entries[100].ticked);
    editor->applyPatternOption (100);
    EXPECT_TRUE (heldPattern().pedal.empty());
    EXPECT_EQ (editor->statusMessage, "Full-Pattern sustain removed");
}

TEST_F (PatternOptionsTest, SustainTakesAFreeIdAndRemovalKeepsOtherPedalEvents)
{
    auto pattern = patternOf (8.0, { noteAt ("pedal-user-5", 1.0) },
                              { pedalAt ("pedal-user-3", 1.0, 2.0), pedalAt ("short", 4.0, 1.0) });
    openOn (pattern);

    // Candidates from 3 up: 3 is a pedal event's, 4 is free.
    editor->applyPatternOption (100);
    auto held = heldPattern();
    ASSERT_EQ (held.pedal.size(), 3u);
    // The new event is appended last and spans the whole 8-beat Pattern at value 127.
    EXPECT_EQ (held.pedal[2].id, "pedal-user-4");
    EXPECT_EQ (held.pedal[2].startBeat, 0.0);
    EXPECT_EQ (held.pedal[2].durationBeats, 8.0);
    EXPECT_EQ (held.pedal[2].value, 127);
    // The canvas copy receives the added event as well.
    EXPECT_EQ (editor->timelineCanvas.performance.pedal.size(), 3u);

    // A second full sustain, and one at a lower value that is not one: removal takes both full ones.
    settle();
    // extra is a second full sustain at 127. soft spans the whole length but at 100, so it is not
    // a full one.
    held.pedal.insert (held.pedal.begin(), pedalAt ("extra", 0.0, 8.0));
    held.pedal.push_back (pedalAt ("soft", 0.0, 8.0, 100));
    openOn (held);
    editor->applyPatternOption (100);

    juce::StringArray ids;

    for (const auto& event : heldPattern().pedal)
        ids.add (event.id);

    // pedal-user-4 and extra are removed. pedal-user-3 covers only beats 1 to 3, so it stays along
    // with short and soft, in their original order.
    EXPECT_EQ (ids.joinIntoString (","), "pedal-user-3,short,soft");
}

TEST_F (PatternOptionsTest, LengthIsRefusedByEventsAtOrAfterTheNewEnd)
{
    struct Case
    {
        std::vector<double> noteStarts, pedalStarts;
        int item;
        const char* error;   // nullptr: accepted
    };

    // 202 is 8 beats and 201 is 4 beats. An event starting exactly at the new end counts, so the
    // note at 8.0 is refused and 7.99 is not. Pedal events count alongside notes, which gives 4 in
    // the third case.
    const Case cases[] = {
        { { 0.0, 12.0 }, {}, 202, "Cannot set this Pattern to 2 bars: 1 note or sustain events start beyond that length. Split the Pattern instead." },
        { { 8.0 }, {}, 202, "Cannot set this Pattern to 2 bars: 1 note or sustain events start beyond that length. Split the Pattern instead." },
        { { 4.0, 9.0 }, { 5.0, 13.0 }, 201, "Cannot set this Pattern to 1 bar: 4 note or sustain events start beyond that length. Split the Pattern instead." },
        { { 7.99 }, {}, 202, nullptr },
        { {}, { 0.0, 7.5 }, 202, nullptr },
    };

    for (const auto& c : cases)
    {
        std::vector<Tessary::NoteEvent> notes;
        std::vector<Tessary::PedalEvent> pedal;

        for (const auto start : c.noteStarts)
            notes.push_back (noteAt ("n" + juce::String (start), start, 0.5));

        for (const auto start : c.pedalStarts)
            pedal.push_back (pedalAt ("p" + juce::String (start), start, 0.5));

        openOn (patternOf (16.0, notes, pedal));
        // The JSON taken before the command lets a refusal be checked as no change at all.
        const auto before = projectJson();
        editor->applyPatternOption (c.item);

        if (c.error != nullptr)
        {
            EXPECT_EQ (editor->statusMessage, "ERROR - " + juce::String (c.error));
            EXPECT_EQ (projectJson(), before);
            EXPECT_FALSE (processor->undoManager.canUndo());
        }
        else
        {
            // Item minus 200 is the bar count, at 4 beats a bar.
            EXPECT_EQ (heldPattern().lengthBeats, (c.item - 200) * 4.0);
            EXPECT_FALSE (editor->statusIsError) << editor->statusMessage;
        }
    }
}

TEST_F (PatternOptionsTest, ShorterLengthAfterTheLateNoteIsGoneIsOneUndoStep)
{
    // early runs from 6 to 10 and late starts at 12, so only late blocks the 8-beat length.
    openOn (patternOf (16.0, { noteAt ("early", 6.0, 4.0), noteAt ("late", 12.0) }, { pedalAt ("hold", 0.0, 16.0) }));

    editor->applyPatternOption (202);
    EXPECT_EQ (editor->statusMessage,
               "ERROR - Cannot set this Pattern to 2 bars: 1 note or sustain events start beyond that length. Split the Pattern instead.");
    EXPECT_EQ (heldPattern().lengthBeats, 16.0);

    // The late note goes, as an edit of its own step.
    auto pattern = heldPattern();
    pattern.notes.pop_back();
    // A new transaction gives the deletion its own step, so the later Undo takes back only the
    // length change.
    processor->undoManager.beginNewTransaction();
    ASSERT_TRUE (processor->replacePattern (pattern, 0, 0, true).wasOk());
    settle();
    const auto withoutLateNote = projectJson();

    editor->applyPatternOption (202);
    const auto held = heldPattern();
    EXPECT_EQ (held.lengthBeats, 8.0);
    EXPECT_EQ (held.pedal[0].durationBeats, 8.0);   // the full sustain follows the length
    EXPECT_EQ (held.notes[0].startBeat, 6.0);
    EXPECT_EQ (held.notes[0].durationBeats, 4.0);   // rings past the end, as it did
    EXPECT_EQ (editor->statusMessage, "Pattern length set to 2 bars");
    EXPECT_EQ (editor->timelineCanvas.performance.lengthBeats, 8.0);

    // The length change, including the shortened sustain, is one step, so a single Undo returns to
    // the Pattern without the late note.
    processor->undoManager.undo();
    EXPECT_EQ (projectJson(), withoutLateNote);
}

TEST_F (PatternOptionsTest, CommandsBeginAStepOfTheirOwnUnlessTheyChangeNothing)
{
    openOn (patternOf (8.0, { noteAt ("a", 0.3, 1.0) }));
    const auto original = projectJson();

    // The current length and the ticked grid do nothing: both renames stay in one step.
    renameInstance ("First");
    // 202 is the current 8-beat length and 3 is the ticked 1/8 grid, so neither changes anything.
    editor->applyPatternOption (202);
    editor->applyPatternOption (3);
    renameInstance ("Second");
    processor->undoManager.undo();
    EXPECT_EQ (projectJson(), original);

    struct Case
    {
        int item;
        std::function<void (const Tessary::Performance&)> check;
    };

    // Each command changes something on a fresh 8-beat Pattern: 201 shortens it to 4 beats, 1 and
    // 5 change the grid, and 100 adds a sustain.
    const Case cases[] = {
        { 201, [] (const Tessary::Performance& p) { EXPECT_EQ (p.lengthBeats, 4.0); } },
        { 1, [] (const Tessary::Performance& p) { EXPECT_EQ (p.quantization, Tessary::Quantization::free); } },
        { 5, [] (const Tessary::Performance& p) { EXPECT_EQ (p.quantization, Tessary::Quantization::thirtySecond); } },
        { 100, [] (const Tessary::Performance& p) { EXPECT_EQ (p.pedal.size(), 1u); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item);
        openOn (patternOf (8.0, { noteAt ("a", 0.3, 1.0) }));
        const auto before = projectJson();

        // The rename joins the open step, so the first Undo below can only take back a step the
        // command began for itself.
        renameInstance ("Before the command");
        const auto renamed = projectJson();
        editor->applyPatternOption (c.item);
        // Both the processor's Pattern and the canvas copy must show the change.
        c.check (heldPattern());
        c.check (editor->timelineCanvas.performance);

        // Notes keep their starts; the grid applies when the project is compiled.
        EXPECT_EQ (heldPattern().notes[0].startBeat, 0.3);

        // One Undo takes back the command alone, a second the rename before it.
        processor->undoManager.undo();
        EXPECT_EQ (projectJson(), renamed);
        processor->undoManager.undo();
        EXPECT_EQ (projectJson(), before);
    }
}

TEST_F (PatternOptionsTest, SplitReplacesThePatternAndJoinsTheCurrentStep)
{
    const auto filler = patternOf (4.0);
    const auto longOne = patternOf (16.0, { noteAt ("a", 0.0), noteAt ("b", 5.0), noteAt ("c", 13.0) });

    // 14 Patterns: four 1-bar pieces would make 17.
    std::vector<Tessary::Performance> fourteen (14, filler);
    // The 16-beat Pattern sits at index 3 of 14, so splitting every bar gives four pieces: 14 - 1
    // + 4 = 17.
    fourteen[3] = longOne;
    openOn (fourteen, 3);
    const auto before = projectJson();

    editor->applyPatternOption (301);
    EXPECT_EQ (editor->statusMessage, "ERROR - Cannot split Pattern: the Section would contain 17 Patterns, above the limit of 16");
    EXPECT_EQ (projectJson(), before);
    EXPECT_FALSE (processor->undoManager.canUndo());

    // Every 2 bars fits: two pieces in its place, the first edited next.
    renameInstance ("Before the split");
    // Every 2 bars gives two 8-beat pieces, 14 - 1 + 2 = 15, named after the original with A and B
    // suffixes.
    editor->applyPatternOption (302);
    EXPECT_EQ (editor->statusMessage, "Split into 2 Patterns of up to 2 bars; Undo restores the original Pattern");
    ASSERT_EQ (patternCount(), 15u);
    EXPECT_EQ (heldPattern (3).name, "Options A");
    EXPECT_EQ (heldPattern (4).name, "Options B");
    EXPECT_EQ (heldPattern (3).lengthBeats, 8.0);
    EXPECT_EQ (editor->selectedPatternIndex, 3);
    EXPECT_EQ (editor->timelineCanvas.performance.name, "Options A");

    // The split joined the rename's step.
    processor->undoManager.undo();
    // One Undo also goes back past the rename, because the split was added to the rename's step.
    EXPECT_EQ (projectJson(), before);

    // A 13-Pattern Section takes the four 1-bar pieces.
    std::vector<Tessary::Performance> thirteen (13, filler);
    thirteen[0] = longOne;
    // 13 - 1 + 4 = 16 reaches the limit without passing it.
    openOn (thirteen, 0);
    editor->applyPatternOption (301);
    EXPECT_EQ (patternCount(), 16u);
    EXPECT_EQ (editor->statusMessage, "Split into 4 Patterns of up to 1 bar; Undo restores the original Pattern");
}

TEST_F (PatternOptionsTest, ScreenshotOfTheOpenMenu)
{
    auto& view = openOn (patternOf (16.0, { noteAt ("a", 0.0, 2.0), noteAt ("b", 6.0, 4.0) }, { pedalAt ("hold", 0.0, 16.0) }));
    // The editor is put on the desktop so that a real menu window can open.
    halvern::testing::ScopedOnDesktop shown (view, { 0, 0 });
    settle();

    // A menu stays open while the window it belongs to has the focus.
    view.grabKeyboardFocus();
    halvern::testing::click (view.patternOptionsButton);
    settle (300);

    // The menu opens inside the editor, below the button.
    auto* menuWindow = view.popupHost.getNumChildComponents() > 0 ? view.popupHost.getChildComponent (0) : nullptr;
    ASSERT_NE (menuWindow, nullptr);
    // The menu's bounds are converted into contentWrapper's coordinates so they can be compared
    // with the button and the editor's area.
    const auto menuBounds = view.contentWrapper.getLocalArea (menuWindow->getParentComponent(), menuWindow->getBounds());
    // The one-pixel allowance accepts a menu that starts on the button's last row.
    EXPECT_GE (menuBounds.getY(), logicalBounds (view.patternOptionsButton).getBottom() - 1);
    EXPECT_TRUE (view.contentWrapper.getLocalBounds().contains (menuBounds));

    EXPECT_TRUE (halvern::testing::saveScreenshot (view, "editor-pattern-options").existsAsFile());

    // The keyboard opens "Set Length": the Pattern's 4 bars are ticked.
    menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    settle (200);
    EXPECT_EQ (view.popupHost.getNumChildComponents(), 2);
    EXPECT_TRUE (halvern::testing::saveScreenshot (view, "editor-pattern-options-length").existsAsFile());

    // Escape dismisses it; nothing changes.
    const auto before = projectJson();
    juce::PopupMenu::dismissAllActiveMenus();
    settle();
    // Dismissing the menus chooses no item, so the project JSON is unchanged.
    EXPECT_EQ (projectJson(), before);
}
