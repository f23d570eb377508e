/*
 * These tests drive the editor's Section and Pattern strips through its own input paths: synthetic
 * mouse presses, popup menus worked by key presses, and keys handed to the window's peer. They
 * check that each add, duplicate, move, delete, rename, repeat or section choice lands in the
 * processor's project, status line, undo history and host section parameter. The fixture loads a
 * project, clears the undo history and records the project's JSON before any editor action. Tests
 * compare against that JSON after undoing. The table-driven tests reset the project, undo history
 * and status for each case so that the cases do not affect one another.
 */
#include "EditorTestFixture.h"

#include "core/PerformanceLibrary.h"
#include "core/ProjectCodec.h"
#include "editor/widgets/RepeatCountButton.h"

#include "SyntheticMouse.h"
#include "support/PixelChecks.h"

#include <functional>

using Strip = TessaryAudioProcessorEditor::SequenceStrip;

namespace
{

// Starts from the first factory performance, so every test Pattern carries that performance's
// notes, pedal and voices. front() requires the factory list to hold at least one entry.
Tessary::Performance makePattern (const juce::String& name)
{
    auto pattern = Tessary::PerformanceLibrary::factoryPerformances().front();
    pattern.name = name;
    // These fixed values let later tests tell what a new Pattern inherits. A Pattern added after
    // this keeps eighth quantization and repeat count 2, but its length becomes 4 beats instead of
    // these 8.
    pattern.quantization = Tessary::Quantization::eighth;
    pattern.lengthBeats = 8.0;
    pattern.repeatCount = 2;
    return pattern;
}

// Each given name becomes one Pattern, in the order listed; an empty list gives a Section with an
// empty sequence.
Tessary::Section makeSection (const juce::String& name, std::initializer_list<const char*> patterns)
{
    Tessary::Section section;
    section.name = name;

    for (auto* pattern : patterns)
        section.sequence.push_back (makePattern (pattern));

    return section;
}

/** Intro (one Pattern), Verse (Groove A, Groove B, Groove C), Outro (one Pattern); the Verse active. */
Tessary::Project threeSections()
{
    // Begins from the initial project so that every field other than the Sections and the active
    // index keeps its initial value.
    auto project = Tessary::PerformanceLibrary::makeInitialProject();
    project.sections = { makeSection ("Intro", { "Pickup" }), makeSection ("Verse", { "Groove A", "Groove B", "Groove C" }),
                         makeSection ("Outro", { "Tail" }) };
    // With index 1 active, the Pattern strip shows the Verse's three tiles. Those three tiles are
    // what the selected-pattern numbers in the tests refer to.
    project.activeSectionIndex = 1;
    return project;
}

// Joins the names with commas, e.g. "Intro,Verse,Outro"; an empty Section list gives an empty
// string.
juce::String sectionNames (const Tessary::Project& project)
{
    juce::StringArray names;

    for (const auto& section : project.sections)
        names.add (section.name);

    return names.joinIntoString (",");
}

// Reads only the active Section. When getActiveSection gives null, the loop is skipped and the
// result is an empty string.
juce::String patternNames (const Tessary::Project& project)
{
    juce::StringArray names;

    if (const auto* section = project.getActiveSection())
        for (const auto& pattern : section->sequence)
            names.add (pattern.name);

    return names.joinIntoString (",");
}

/** The processor holds the given project with an empty history; its editor is on the display. */
class SequenceManagementTest : public TessaryTest::EditorFixture
{
public:
    // The order matters. The project is loaded first and its undo history cleared, so the load
    // itself can't be undone and `original` is the baseline. The editor is put on the desktop so
    // it has a peer, which typeIntoWindow needs.
    void open (const Tessary::Project& project, int selectedPattern = 0)
    {
        // A fatal assertion here returns only from this helper; the calling test goes on.
        ASSERT_TRUE (processor->replaceProject (project, false).wasOk());
        processor->undoManager.clearUndoHistory();
        original = json();

        openEditor();
        editor->setTopLeftPosition (20, 20);
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->toFront (true);

        settle();
        // The selection is set directly after the editor has settled; syncFromProject then makes
        // the strips show it.
        editor->selectedPatternIndex = selectedPattern;
        editor->syncFromProject();
    }

    // Menus are dismissed and pending messages run before the window goes away. The null check
    // covers tests that reset the editor, as the first test does after each case.
    ~SequenceManagementTest() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        settle (30);

        if (editor != nullptr)
            editor->removeFromDesktop();
    }

    // Serialises a copy of the processor's project. Comparing these strings is how the tests check
    // that an undo put every field back.
    juce::String json() const                  { return Tessary::ProjectCodec::toJson (processor->getProjectCopy()); }
    Tessary::Project project() const           { return processor->getProjectCopy(); }
    Strip& sections()                          { return editor->sectionStrip; }
    TessaryAudioProcessor& plugin()            { return *processor; }
    TessaryAudioProcessorEditor& window()      { return *editor; }
    Strip& patterns()                          { return editor->patternStrip; }

    // Returns the first showing child named "menu" in the popup host, or null when none is
    // showing; useMenu waits on both states.
    juce::Component* shownMenu()
    {
        for (auto* child : editor->popupHost.getChildren())
            if (child->getName() == "menu" && child->isShowing())
                return child;

        return nullptr;
    }

    // Walks the same children but keeps the last match, so that a sub-menu added after its parent
    // gets the keys.
    juce::Component* lastShownMenu()
    {
        juce::Component* last = nullptr;

        for (auto* child : editor->popupHost.getChildren())
            if (child->getName() == "menu" && child->isShowing())
                last = child;

        return last;
    }

    /** Opens a tile's menu with a right press and types the keys into it. */
    void useMenu (Strip& strip, int tile, std::initializer_list<int> keys)
    {
        TessaryTest::SyntheticMouse mouse (*editor);
        // The tests place tile n at x = 128 * n, so x + 40, y 16 falls inside tile n; tile 2 is
        // pressed at x 296.
        mouse.rightPress (strip, { 128 * tile + 40, 16 });
        mouse.release (strip, { 128 * tile + 40, 16 });
        // The wait's result is ignored; the ASSERT_NE below catches a menu that never appeared.
        TessaryTest::runMessagesUntil ([this] { return shownMenu() != nullptr; });
        auto* menu = shownMenu();
        ASSERT_NE (menu, nullptr);

        // Each key goes to whichever menu is newest at that moment. Once Return or Escape closes
        // every menu, the remaining keys are dropped.
        for (auto key : keys)
            if (auto* target = lastShownMenu())   // a sub-menu opened by the keys takes the next ones
                target->keyPressed (juce::KeyPress (key));

        // Waiting for every menu to close means the chosen item's action has run before the caller
        // checks the project.
        TessaryTest::runMessagesUntil ([this] { return shownMenu() == nullptr; });
        settle (30);
    }

    /** Stands in for a host whose window never gets the keyboard focus: the rename fields cannot
        take it, as there. */
    void withoutKeyboardFocus()
    {
        // After this, typed keys can reach an open field only through the window's key handling,
        // which typeIntoWindow exercises.
        editor->sectionRenameEditor.setWantsKeyboardFocus (false);
        editor->patternRenameEditor.setWantsKeyboardFocus (false);
    }

    /** Keys as the window system hands them to the editor's window. */
    void typeIntoWindow (const juce::String& text)
    {
        // Each character is sent as a key press whose code and text are that character. It goes
        // through the peer, so focus and key-listener routing apply as for real typing. getPeer
        // needs the editor on the desktop, which open ensures.
        for (auto character : text)
            editor->getPeer()->handleKeyPress (juce::KeyPress ((int) character, {}, character));
    }

    void pressKeyInWindow (int keyCode)
    {
        editor->getPeer()->handleKeyPress (juce::KeyPress (keyCode));
    }

    /** One mouse for the whole test, so its made-up times keep going forward. */
    TessaryTest::SyntheticMouse& windowMouse()
    {
        // Created on first use and kept for the fixture's lifetime.
        if (sharedMouse == nullptr)
            sharedMouse = std::make_unique<TessaryTest::SyntheticMouse> (*editor);

        return *sharedMouse;
    }

    /** A click that starts a click sequence of its own. */
    void clickInWindow (juce::Component& target, juce::Point<int> where)
    {
        windowMouse().pause();
        windowMouse().click (target, where);
    }

    /** Double-clicks the tile and types over its name. */
    void renameTile (Strip& strip, int tile, const juce::String& typed)
    {
        // The pause keeps this double-click from joining an earlier click. The settle gives the
        // field time to open before the keys arrive.
        windowMouse().pause();
        windowMouse().doubleClick (strip, { 128 * tile + 40, 16 });
        settle (30);
        typeIntoWindow (typed);
    }

    /** The rename is over: field hidden, nothing holding the window's input, no rename index. */
    void expectClosed (const juce::TextEditor& field)
    {
        EXPECT_FALSE (field.isVisible());
        // A rename that left a modal component would keep taking the window's input.
        EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
        EXPECT_EQ (editor->sectionRenameIndex, -1);
        EXPECT_EQ (editor->patternRenameIndex, -1);
    }

    // JSON of the project right after open, before any editor action; undo checks compare against
    // it.
    juce::String original;
    std::unique_ptr<TessaryTest::SyntheticMouse> sharedMouse;
};

// Key codes for the key lists given to useMenu.
const int down = juce::KeyPress::downKey;
const int right = juce::KeyPress::rightKey;
const int enter = juce::KeyPress::returnKey;
const int escape = juce::KeyPress::escapeKey;

// One row of the operations table. It holds the selected Pattern before the action, the action,
// and the expected results: comma-joined Section names, active index, the active Section's Pattern
// names, the selected Pattern afterwards, and the status message.
struct OperationCase
{
    const char* name;
    int selectedPattern;
    std::function<void (SequenceManagementTest&)> operate;
    const char* sections;
    int active;
    const char* patterns;
    int selectedAfter;
    const char* status;
};

} // namespace

//==============================================================================
TEST_F (SequenceManagementTest, OperationsChangeTheProjectAndOneUndoTakesThemBack)
{
    // The key lists follow the menus' item order: two downs reach Duplicate in both menus, four
    // reach Delete in the Section menu and three in the Pattern menu. For example, deleting Intro
    // while Verse is active with Pattern 2 selected leaves "Verse,Outro". The active index drops
    // from 1 to 0 to stay on Verse, and the selection stays at 2, Groove C.
    const OperationCase cases[] = {
        { "add Section", 2, [] (auto& t) { t.sections().onAddClicked(); },
          "Intro,Verse,Outro,Section 4", 3, "Groove C", 0, "Added Section 4" },
        { "duplicate Section from its menu", 1, [] (auto& t) { t.useMenu (t.sections(), 0, { down, down, enter }); },
          "Intro,Intro,Verse,Outro", 1, "Pickup", 0, "Duplicated section Intro" },
        { "move the first Section to the end", 1, [] (auto& t) { t.sections().onEntryMoved (0, 3); },
          "Verse,Outro,Intro", 0, "Groove A,Groove B,Groove C", 1, "Moved Section to position 3" },
        { "move the active Section before the first", 1, [] (auto& t) { t.sections().onEntryMoved (1, 0); },
          "Verse,Intro,Outro", 0, "Groove A,Groove B,Groove C", 1, "Moved Section to position 1" },
        { "delete the active Section from its menu", 2, [] (auto& t) { t.useMenu (t.sections(), 1, { down, down, down, down, enter }); },
          "Intro,Outro", 1, "Tail", 0, "Deleted Verse; Undo restores it" },
        { "delete a Section before the active one", 2, [] (auto& t) { t.useMenu (t.sections(), 0, { down, down, down, down, enter }); },
          "Verse,Outro", 0, "Groove A,Groove B,Groove C", 2, "Deleted Intro; Undo restores it" },
        { "add Pattern", 1, [] (auto& t) { t.patterns().onAddClicked(); },
          "Intro,Verse,Outro", 1, "Groove A,Groove B,Groove C,Pattern 4", 3, "Added Pattern 4" },
        { "duplicate Pattern from its menu", 0, [] (auto& t) { t.useMenu (t.patterns(), 1, { down, down, enter }); },
          "Intro,Verse,Outro", 1, "Groove A,Groove B,Groove B,Groove C", 2, "Duplicated Pattern 3" },
        { "move the edited Pattern", 0, [] (auto& t) { t.patterns().onEntryMoved (0, 2); },
          "Intro,Verse,Outro", 1, "Groove B,Groove A,Groove C", 1, "Moved Pattern to position 2" },
        { "move a Pattern over the edited one", 2, [] (auto& t) { t.patterns().onEntryMoved (2, 0); },
          "Intro,Verse,Outro", 1, "Groove C,Groove A,Groove B", 0, "Moved Pattern to position 1" },
        { "delete the edited last Pattern", 2, [] (auto& t) { t.useMenu (t.patterns(), 2, { down, down, down, enter }); },
          "Intro,Verse,Outro", 1, "Groove A,Groove B", 1, "Deleted Pattern 3; Undo restores it" },
        { "delete a Pattern before the edited one", 2, [] (auto& t) { t.useMenu (t.patterns(), 0, { down, down, down, enter }); },
          "Intro,Verse,Outro", 1, "Groove B,Groove C", 1, "Deleted Pattern 1; Undo restores it" },
    };

    // Each case gets a new processor and editor, so no undo history, status or strip state carries
    // over between cases.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor = std::make_unique<TessaryAudioProcessor>();
        open (threeSections(), c.selectedPattern);

        c.operate (*this);
        settle();

        const auto after = project();
        EXPECT_EQ (sectionNames (after), c.sections);
        EXPECT_EQ (after.activeSectionIndex, c.active);
        EXPECT_EQ (patternNames (after), c.patterns);
        EXPECT_EQ (editor->selectedPatternIndex, c.selectedAfter);
        EXPECT_EQ (editor->statusMessage, c.status);
        EXPECT_EQ (sections().selectedIndex, c.active) << "the strips show the change";
        // The strip's tile count must match the number of names in the expected list, e.g. 4 after
        // "add Pattern".
        EXPECT_EQ (patterns().getEntries().size(), (size_t) juce::StringArray::fromTokens (c.patterns, ",", {}).size());

        // The host hears of the Sections: the parameter stands on the active one.
        EXPECT_NEAR (processor->sectionParameter->getValue(), (float) after.activeSectionIndex / (float) after.sections.size(), 1e-6f);

        // Exactly one undo must bring back the original JSON, and nothing is left to undo after
        // it.
        ASSERT_TRUE (processor->undoManager.canUndo());
        processor->undoManager.undo();
        EXPECT_EQ (json(), original);
        EXPECT_FALSE (processor->undoManager.canUndo()) << "one step";

        // The editor is destroyed before the next case replaces the processor it was built on.
        editor.reset();
    }
}

TEST_F (SequenceManagementTest, AddedSectionAndPatternCopyTheEditedPattern)
{
    open (threeSections(), 1);
    // With selection 1 the edited Pattern is Groove B, the one a new Section copies.
    const auto edited = project().sections[1].sequence[1];

    sections().onAddClicked();
    const auto added = project().sections.back();
    // The new Section plays once, whatever the repeat counts of the Section it was added after.
    EXPECT_EQ (added.repeatCount, 1);
    ASSERT_EQ (added.sequence.size(), 1u);
    EXPECT_EQ (added.sequence[0].name, edited.name);
    EXPECT_EQ (added.sequence[0].notes.size(), edited.notes.size()) << "a full copy, notes and all";

    // The new Section is active, its one Pattern edited; a Pattern added there is an empty copy.
    patterns().onAddClicked();
    const auto pattern = project().sections.back().sequence.back();
    // The active Section now holds one Pattern, so the new one is numbered 2.
    EXPECT_EQ (pattern.name, "Pattern 2");
    EXPECT_EQ (pattern.lengthBeats, 4.0);
    EXPECT_TRUE (pattern.notes.empty());
    EXPECT_TRUE (pattern.pedal.empty());
    EXPECT_EQ (pattern.voices.size(), edited.voices.size());
    EXPECT_EQ (pattern.quantization, Tessary::Quantization::eighth);
    EXPECT_EQ (pattern.repeatCount, 2);
    // Length is reset to 4 beats and notes and pedal are cleared. Voices, quantization, repeat
    // count and variation seed are kept from the copy.
    EXPECT_EQ (pattern.variationSeed, edited.variationSeed);
}

TEST_F (SequenceManagementTest, DeletingTheOnlySectionLeavesTheInitialOne)
{
    auto single = threeSections();
    single.sections.resize (1);
    single.activeSectionIndex = 0;
    open (single);

    // Four downs reach Delete. Deleting the last Section replaces it with the initial project's
    // first Section, named "Section 1", rather than leaving the project empty.
    useMenu (sections(), 0, { down, down, down, down, enter });
    const auto after = project();
    ASSERT_EQ (after.sections.size(), 1u);
    EXPECT_EQ (after.sections[0].name, "Section 1");
    EXPECT_EQ (after.sections[0].sequence[0].name, Tessary::PerformanceLibrary::makeInitialProject().sections[0].sequence[0].name);
    // The status still names the Section that was removed.
    EXPECT_EQ (editor->statusMessage, "Deleted Intro; Undo restores it");

    processor->undoManager.undo();
    EXPECT_EQ (json(), original);
}

TEST_F (SequenceManagementTest, LimitsRefuseSilentlyAndDisableTheirMenuItems)
{
    auto full = threeSections();

    // Fills the project to 64 Sections and the Verse to 16 Patterns, where the test expects both
    // Add buttons to be disabled.
    while (full.sections.size() < 64)
        full.sections.push_back (makeSection ("More", { "Tail" }));

    while (full.sections[1].sequence.size() < 16)
        full.sections[1].sequence.push_back (makePattern ("Fill"));

    full.sections[0].sequence.resize (1);
    open (full);

    EXPECT_FALSE (sections().canAdd);
    EXPECT_FALSE (patterns().canAdd);

    // Each route is tried directly as well as through the disabled controls. All of them must
    // leave the project, status and undo history untouched.
    sections().onAddClicked();
    patterns().onAddClicked();
    editor->duplicatePattern (0);
    // With Duplicate disabled the second item down is the Repeat sub-menu, which Return does not choose.
    useMenu (sections(), 0, { down, down, enter, escape });
    // A refusal here is silent: unchanged JSON, no status text and no undo step.
    EXPECT_EQ (json(), original);
    EXPECT_TRUE (editor->statusMessage.isEmpty());
    EXPECT_FALSE (processor->undoManager.canUndo());

    // One Pattern: Delete Pattern is disabled and refused.
    processor->setActiveSectionIndex (0, false);
    settle();
    editor->deletePattern (0);
    useMenu (patterns(), 0, { down, down, down, enter });
    EXPECT_EQ (project().sections[0].sequence.size(), 1u);
}

TEST_F (SequenceManagementTest, RepeatCountsFromTheSectionMenuAndThePatternButtons)
{
    open (threeSections());

    // Section menu: Repeat sub-menu, the third count.
    useMenu (sections(), 2, { down, down, down, right, down, down, enter });
    EXPECT_EQ (project().sections[2].repeatCount, 3);

    // The ticked count changes nothing.
    useMenu (sections(), 2, { down, down, down, right, down, down, enter });
    EXPECT_EQ (project().sections[2].repeatCount, 3);

    // A Pattern tile's button.
    patterns().getRepeatButton (1)->onRepeatCountChosen (5);
    settle();
    EXPECT_EQ (project().sections[1].sequence[1].repeatCount, 5);
    // The button's text must be updated to the new count.
    EXPECT_EQ (patterns().getRepeatButton (1)->getButtonText(), RepeatCountButton::countText (5));

    // Both joined the same undo step; no host notification needed, no status.
    EXPECT_TRUE (editor->statusMessage.isEmpty());
    processor->undoManager.undo();
    EXPECT_EQ (json(), original);
}

TEST_F (SequenceManagementTest, ClickingASectionTileChoosesItWithoutAnUndoStep)
{
    open (threeSections(), 2);
    TessaryTest::SyntheticMouse mouse (*editor);

    // Pressing the tile that is already active must change nothing: no status, and the Pattern
    // selection stays at 2.
    mouse.click (sections(), { 128 * 1 + 40, 16 });   // the active one
    settle();
    EXPECT_TRUE (editor->statusMessage.isEmpty());
    EXPECT_EQ (editor->selectedPatternIndex, 2);

    mouse.pause();
    // Choosing Intro resets the selection to its first Pattern and sets the parameter to 0 of 3.
    // It is not recorded as an undo step.
    mouse.click (sections(), { 40, 16 });
    settle();
    EXPECT_EQ (project().activeSectionIndex, 0);
    EXPECT_EQ (editor->selectedPatternIndex, 0);
    EXPECT_EQ (editor->statusMessage, "Active section: Intro");
    EXPECT_EQ (processor->sectionParameter->getValue(), 0.0f);
    EXPECT_FALSE (processor->undoManager.canUndo());
    EXPECT_EQ (sections().selectedIndex, 0);

    // While playback runs, a click queues the Section instead. The parameter still moves to 2 of 3
    // Sections, 2/3.
    processor->playbackActive = true;
    mouse.pause();
    mouse.click (sections(), { 128 * 2 + 40, 16 });
    settle();
    EXPECT_EQ (editor->statusMessage, "Queued: Outro after the current section");
    EXPECT_NEAR (processor->sectionParameter->getValue(), 2.0f / 3.0f, 1e-6f);
    processor->playbackActive = false;

    // A Pattern tile only chooses the edited Pattern.
    mouse.pause();
    // The Pattern strip now shows Outro's chain, so its first tile is Tail.
    mouse.click (patterns(), { 40, 16 });
    settle();
    EXPECT_EQ (editor->statusMessage, "Editing Pattern 1: Tail");
    EXPECT_FALSE (processor->undoManager.canUndo());
}

TEST_F (SequenceManagementTest, RenameCommitsOnceOnReturnAndFocusLossAndTrims)
{
    open (threeSections());
    TessaryTest::SyntheticMouse mouse (*editor);
    auto& field = editor->sectionRenameEditor;

    // The field commits whenever it loses the keyboard focus, also when the window system takes the
    // focus from a new window for a moment (Xvfb has no window manager); such a blip closes the field
    // before the test can type, so the gesture is repeated then.
    for (int attempt = 0; attempt < 3 && ! field.isVisible(); ++attempt)
    {
        // Double-clicking tile 1 opens the field over the Verse.
        mouse.doubleClick (sections(), { 128 * 1 + 40, 16 });
        settle (30);
    }

    ASSERT_TRUE (field.isVisible());
    EXPECT_TRUE (field.hasKeyboardFocus (false));
    EXPECT_EQ (field.getText(), "Verse");
    // The field sits 2 px inside tile 1 and 3 px down: x 130, y 3, 120 by 26.
    EXPECT_EQ (field.getBounds(), juce::Rectangle<int> (128 * 1 + 2, 3, 120, 26));
    // All five characters of "Verse" are selected, so typing replaces the name.
    EXPECT_EQ (field.getHighlightedRegion().getLength(), 5) << "all selected";

    // Return commits; hiding the field loses its focus, which must not commit again.
    field.setText ("  Coda  ", juce::dontSendNotification);
    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    settle();
    EXPECT_FALSE (field.isVisible());
    EXPECT_EQ (project().sections[1].name, "Coda");
    EXPECT_EQ (editor->statusMessage, "Section renamed to Coda");
    processor->undoManager.undo();
    // One undo restoring the original shows the rename was applied once, not again on focus loss.
    EXPECT_EQ (json(), original) << "one replace";

    // Focus loss commits too; only a field that has the focus can lose it, and a late focus change
    // of the window system may close the field or leave it unfocused: open it again, or click back in.
    auto& patternField = editor->patternRenameEditor;

    for (int attempt = 0; attempt < 3 && ! patternField.isVisible(); ++attempt)
    {
        editor->beginPatternRename (1);
        settle (30);
    }

    ASSERT_TRUE (patternField.isVisible());
    // Grabs the focus on each pass until the field holds it; focus loss can only commit a field
    // that had the focus.
    ASSERT_TRUE (TessaryTest::runMessagesUntil ([&]
    {
        if (! patternField.hasKeyboardFocus (false))
            patternField.grabKeyboardFocus();

        return patternField.hasKeyboardFocus (false);
    }));
    // x 130 puts the field over Pattern tile 1.
    EXPECT_EQ (editor->patternRenameEditor.getBounds().getX(), 128 + 2);
    editor->patternRenameEditor.setText ("Hook", juce::dontSendNotification);

    // The framework moves the focus only while its window has the X focus; on a busy display that
    // can come a moment later.
    EXPECT_TRUE (TessaryTest::runMessagesUntil ([&]
    {
        // Moving the focus to the editor takes it from the field, which commits "Hook"; the loop
        // repeats until the project shows it.
        if (patternField.hasKeyboardFocus (false))
            editor->grabKeyboardFocus();

        return project().sections[1].sequence[1].name == "Hook";
    }));
    EXPECT_EQ (editor->statusMessage, "Pattern renamed to Hook");
    processor->undoManager.undo();
    EXPECT_EQ (json(), original);

    // Escape keeps the name; blanks are refused with an error.
    editor->beginSectionRename (0);
    field.setText ("Other", juce::dontSendNotification);
    // Escape closes the field without committing "Other".
    field.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    settle();
    EXPECT_FALSE (field.isVisible());
    EXPECT_EQ (project().sections[0].name, "Intro");

    editor->beginSectionRename (0);
    field.setText ("   ", juce::dontSendNotification);
    // A name of spaces is empty after trimming and is refused with an error status and no undo
    // step.
    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    settle();
    EXPECT_EQ (project().sections[0].name, "Intro");
    EXPECT_EQ (editor->statusMessage, "ERROR - Section name cannot be empty");
    EXPECT_FALSE (processor->undoManager.canUndo());

    // A Pattern rename gives way to a Section rename.
    editor->beginPatternRename (0);
    // Opening a Section rename must close the open Pattern rename and clear its index.
    editor->beginSectionRename (1);
    EXPECT_FALSE (editor->patternRenameEditor.isVisible());
    EXPECT_EQ (editor->patternRenameIndex, -1);
}

TEST_F (SequenceManagementTest, ARenameFieldWithoutTheKeyboardFocusEndsOnReturnEscapeOrAPressElsewhere)
{
    // One way to end a rename when the field never has the focus. It holds the text typed, the
    // action that ends the rename, the expected Section names and active index, and whether an
    // undo step should exist.
    struct Case
    {
        const char* name;
        const char* typed;
        std::function<void (SequenceManagementTest&)> end;
        const char* sectionsAfter;
        int activeAfter;
        bool undoStep;
    };

    // Builds an end action that clicks the given component at the given point, using the shared
    // mouse.
    const auto pressAt = [] (std::function<juce::Component& (SequenceManagementTest&)> target, juce::Point<int> where)
    {
        return [target, where] (SequenceManagementTest& t) { t.clickInWindow (target (t), where); };
    };

    // Clicks on the Sections strip at x 40 and 296 hit tiles 0 and 2, so the active index becomes
    // 0 or 2 as well as ending the rename. An unchanged name, or Escape, ends without an undo
    // step.
    const Case cases[] = {
        { "Return", "Coda", [] (SequenceManagementTest& t) { t.pressKeyInWindow (juce::KeyPress::returnKey); },
          "Intro,Coda,Outro", 1, true },
        { "Return on the same name", "Verse", [] (SequenceManagementTest& t) { t.pressKeyInWindow (juce::KeyPress::returnKey); },
          "Intro,Verse,Outro", 1, false },
        { "Escape", "Coda", [] (SequenceManagementTest& t) { t.pressKeyInWindow (juce::KeyPress::escapeKey); },
          "Intro,Verse,Outro", 1, false },
        { "a press on a caption", "Coda", pressAt ([] (SequenceManagementTest& t) -> juce::Component& { return t.window().patternsCaption; }, { 5, 5 }),
          "Intro,Coda,Outro", 1, true },
        { "a press on the Pattern title", "Coda", pressAt ([] (SequenceManagementTest& t) -> juce::Component& { return t.window().patternTitleLabel; }, { 5, 5 }),
          "Intro,Coda,Outro", 1, true },
        { "a click on another Section", "Coda", pressAt ([] (SequenceManagementTest& t) -> juce::Component& { return t.sections(); }, { 40, 16 }),
          "Intro,Coda,Outro", 0, true },
        { "a click on another Section, the name unchanged", "Verse", pressAt ([] (SequenceManagementTest& t) -> juce::Component& { return t.sections(); }, { 256 + 40, 16 }),
          "Intro,Verse,Outro", 2, false },
    };

    open (threeSections());
    withoutKeyboardFocus();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The editor stays open across cases; project, undo history and status are reset so each
        // case's checks see only its own effects.
        ASSERT_TRUE (processor->replaceProject (threeSections(), false).wasOk());
        processor->undoManager.clearUndoHistory();
        editor->statusMessage.clear();
        settle (30);

        renameTile (sections(), 1, c.typed);
        ASSERT_TRUE (editor->sectionRenameEditor.isVisible());
        // The field lacks the focus here, so the typed text below arrived through the window's key
        // handling.
        ASSERT_FALSE (editor->sectionRenameEditor.hasKeyboardFocus (false));
        EXPECT_EQ (editor->sectionRenameEditor.getText(), c.typed) << "keys reach the open field";

        c.end (*this);
        settle();

        expectClosed (editor->sectionRenameEditor);
        EXPECT_EQ (sectionNames (project()), c.sectionsAfter);
        EXPECT_EQ (project().activeSectionIndex, c.activeAfter);
        EXPECT_EQ (processor->undoManager.canUndo(), c.undoStep);

        if (c.undoStep)
        {
            processor->undoManager.undo();
            EXPECT_EQ (sectionNames (project()), "Intro,Verse,Outro") << "one step takes the rename back";
        }
        else
        {
            // When no step exists, the status must not claim a rename took place.
            EXPECT_FALSE (editor->statusMessage.startsWith ("Section renamed")) << editor->statusMessage;
        }
    }
}

TEST_F (SequenceManagementTest, AnOpenRenameNeverSitsOverATileThatChanged)
{
    struct Case
    {
        const char* name;
        std::function<void (SequenceManagementTest&)> change;
        const char* patternsAfter;
    };

    // Each case changes the project while a Pattern rename is open and states the Pattern names
    // expected after it.
    const Case cases[] = {
        // Changes that come without a press in the window close the field uncommitted.
        { "the Patterns reordered from outside",
          [] (SequenceManagementTest& t)
          {
              auto project = t.project();
              std::swap (project.sections[1].sequence[0], project.sections[1].sequence[1]);
              // Loading the project with true makes the swap arrive from outside the editor.
              ASSERT_TRUE (t.plugin().replaceProject (project, true).wasOk());
          },
          "Groove B,Groove A,Groove C" },
        { "project JSON applied",
          [] (SequenceManagementTest& t)
          {
              auto project = t.project();
              project.sections[1].sequence.push_back (makePattern ("Fill"));
              // Feeds the project back in as JSON through the editor, with one Pattern more.
              ASSERT_TRUE (t.window().applyProjectJson (Tessary::ProjectCodec::toJson (project)).wasOk());
          },
          "Groove A,Groove B,Groove C,Fill" },
        { "an undo from the host",
          [] (SequenceManagementTest& t) { t.plugin().undoManager.undo(); },
          "Groove A,Groove B" },
        // A press in the window commits first: Duplicate from another tile's menu keeps the new name.
        { "Duplicate from the Pattern menu",
          [] (SequenceManagementTest& t) { t.useMenu (t.patterns(), 0, { down, down, enter }); },
          "Groove A,Groove A,Hook,Groove C" },
    };

    open (threeSections());
    withoutKeyboardFocus();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (processor->replaceProject (threeSections(), false).wasOk());
        processor->undoManager.clearUndoHistory();

        // Something to undo: a third Pattern added to a chain of two.
        if (juce::String (c.name).contains ("undo"))
        {
            auto project = threeSections();
            project.sections[1].sequence.pop_back();
            ASSERT_TRUE (processor->replaceProject (project, false).wasOk());
            project.sections[1].sequence.push_back (makePattern ("Groove C"));
            ASSERT_TRUE (processor->replaceProject (project, true).wasOk());
        }

        settle (30);
        // Opens the rename on tile 1 and types "Hook" through the window.
        renameTile (patterns(), 1, "Hook");
        ASSERT_TRUE (editor->patternRenameEditor.isVisible());

        c.change (*this);
        settle();

        expectClosed (editor->patternRenameEditor);
        EXPECT_EQ (patternNames (project()), c.patternsAfter);
    }
}

TEST_F (SequenceManagementTest, AnOpenPatternRenameClosesWhenAnotherSectionBecomesActive)
{
    // Both Sections hold the same chain, so the Patterns row shows the same tiles for either.
    auto twins = threeSections();
    // Section One is index 0 and Section Two index 1; Two starts active.
    twins.sections = { makeSection ("One", { "Groove A", "Groove B" }), makeSection ("Two", { "Groove A", "Groove B" }) };
    twins.activeSectionIndex = 1;

    struct Case
    {
        const char* name;
        std::function<void (SequenceManagementTest&)> change;
        bool committed;
    };

    // Only the click commits the rename; the two changes that come without a press close it
    // uncommitted.
    const Case cases[] = {
        { "the bridge", [] (SequenceManagementTest& t) { ASSERT_TRUE (t.plugin().setActiveSectionIndex (0, true).wasOk()); }, false },
        { "the host's Auto-Advance playing the other Section",
          [] (SequenceManagementTest& t)
          {
              // The parameter at 1.0 selects Auto-Advance. With playback reported on Section 0,
              // the processor is expected to make that Section active; the wait allows up to 30000
              // ms.
              t.plugin().sectionParameter->setValue (1.0f);
              t.plugin().playbackActive = true;
              t.plugin().playingSectionIndex = 0;
              t.plugin().playingPatternIndex = 0;
              TessaryTest::runMessagesUntil ([&t] { return t.project().activeSectionIndex == 0; }, 30000);
          },
          false },
        { "a click on the other Section",
          [] (SequenceManagementTest& t) { t.clickInWindow (t.sections(), { 40, 16 }); },
          true },
    };

    open (twins);
    withoutKeyboardFocus();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts with playback off and the parameter at 0.5. With two Sections that
        // matches active index 1 out of 2.
        processor->playbackActive = false;
        processor->playingSectionIndex = processor->playingPatternIndex = -1;
        processor->sectionParameter->setValue (0.5f);
        ASSERT_TRUE (processor->replaceProject (twins, false).wasOk());
        settle();

        renameTile (patterns(), 0, "Hook");
        ASSERT_TRUE (editor->patternRenameEditor.isVisible());

        c.change (*this);
        settle();

        expectClosed (editor->patternRenameEditor);
        const auto after = project();
        EXPECT_EQ (after.activeSectionIndex, 0);
        EXPECT_EQ (after.sections[0].sequence[0].name, "Groove A");
        // The rename began on Section Two's first Pattern; only a committed rename changes it.
        EXPECT_EQ (after.sections[1].sequence[0].name, c.committed ? "Hook" : "Groove A") << "the Pattern the rename began on";
    }

    // Clears the playback fields so nothing after the test sees playback running.
    processor->playbackActive = false;
    processor->playingSectionIndex = processor->playingPatternIndex = -1;
}

TEST_F (SequenceManagementTest, WriteAndRevert)
{
    open (threeSections());
    // Writing first makes the loaded project count as written, so the Write button starts
    // disabled.
    processor->writeProjectChanges();
    settle();
    EXPECT_FALSE (editor->writeButton.isEnabled());

    sections().onEntryMoved (0, 3);
    settle();
    EXPECT_TRUE (editor->writeButton.isEnabled());
    EXPECT_TRUE (editor->revertButton.isEnabled());

    editor->writeButton.triggerClick();
    settle();
    EXPECT_EQ (editor->statusMessage, "Project changes written");
    EXPECT_FALSE (editor->writeButton.isEnabled());
    EXPECT_FALSE (editor->revertButton.isEnabled());
    // A disabled Revert button is drawn faded, at about 0.18 alpha.
    EXPECT_NEAR (editor->revertButton.getAlpha(), 0.18f, 0.01f);
    const auto written = json();

    // Two edits, then a Section chosen: Revert brings back the written project and keeps the
    // active Section; it is one undo step of its own.
    patterns().onAddClicked();
    sections().onAddClicked();
    settle();
    // Makes the new Section 4 active without an undo step, so Revert has an index that is out of
    // range for the written project.
    processor->setActiveSectionIndex (3, false);
    editor->revertButton.triggerClick();
    settle();
    EXPECT_EQ (editor->statusMessage, "Project changes reverted");
    EXPECT_EQ (sectionNames (project()), "Verse,Outro,Intro");
    // The written project has three Sections, so index 3 is kept to 2, the last one.
    EXPECT_EQ (project().activeSectionIndex, 2) << "the active index, kept to the written Sections";
    EXPECT_FALSE (processor->hasUnwrittenProjectChanges());

    processor->undoManager.undo();
    EXPECT_EQ (sectionNames (project()), "Verse,Outro,Intro,Section 4");
    // The test expects this single undo to remove both the added Pattern and the added Section,
    // bringing back the written JSON.
    processor->undoManager.undo();
    EXPECT_EQ (json(), written);
}

TEST_F (SequenceManagementTest, AutoAdvanceSwitchMovesTheParameterAndOffLandsOnAPlayingSection)
{
    open (threeSections());
    auto& button = editor->autoAdvanceButton;

    // Switching Auto-Advance on puts the parameter at 1.0 and sets the advance-mode request to 1.
    button.triggerClick();
    settle();
    EXPECT_EQ (project().sectionPlaybackMode, Tessary::SectionPlaybackMode::advanceSections);
    EXPECT_EQ (processor->sectionParameter->getValue(), 1.0f);
    EXPECT_TRUE (processor->isAutoAdvanceParameterSelected());
    EXPECT_EQ (processor->advanceModeRequest.load(), 1);
    EXPECT_EQ (editor->statusMessage, "Following the DAW playhead through Sections");
    EXPECT_TRUE (button.getToggleState());

    struct Case
    {
        int playing;
        float expected;
    };

    // Off: the playing Section; none playing gives the first; an index left over from a deleted
    // Section is kept to the last one and never lands on the Auto-Advance step.
    const Case cases[] = { { 1, 1.0f / 3.0f }, { -1, 0.0f }, { 3, 2.0f / 3.0f }, { 7, 2.0f / 3.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.playing);
        // Puts the switch back into Auto-Advance without a click, so the click below turns it off.
        processor->sectionParameter->setValueNotifyingHost (1.0f);
        editor->syncFromProject();
        button.setToggleState (true, juce::dontSendNotification);
        processor->playingSectionIndex = c.playing;

        button.triggerClick();
        settle();
        EXPECT_EQ (project().sectionPlaybackMode, Tessary::SectionPlaybackMode::loopSection);
        EXPECT_NEAR (processor->sectionParameter->getValue(), c.expected, 1e-6f);
        EXPECT_FALSE (processor->isAutoAdvanceParameterSelected());
        EXPECT_EQ (editor->statusMessage, "This section will repeat");
    }

    processor->playingSectionIndex = -1;
}

TEST_F (SequenceManagementTest, Screenshot)
{
    auto project = threeSections();
    project.sections[1].repeatCount = 2;
    project.sections[1].sequence[1].repeatCount = 4;
    open (project, 1);
    // Captured before the field opens, to compare the field's area against later.
    const auto before = halvern::testing::screenshotImage (*editor);
    // An open field commits and closes when the window loses the keyboard focus, and a busy X
    // server can still move a new window's focus a moment after it opened: open it until it stays.
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;

    do
    {
        if (! editor->sectionRenameEditor.isVisible())
            editor->beginSectionRename (2);

        settle (200);
    } while (! editor->sectionRenameEditor.isVisible() && juce::Time::getMillisecondCounter() < deadline);

    const auto controls = halvern::testing::takeScreenshot (*editor, "editor-sequence-controls");
    // The test expects the screenshot to be 1360 by 820.
    ASSERT_EQ (controls.getBounds(), juce::Rectangle<int> (1360, 820));

    // The rename field covers the third Section's tile, and only it, with its name selected inside
    // the focused field's lavender frame.
    ASSERT_TRUE (editor->sectionRenameEditor.isVisible());
    const auto field = logicalBounds (editor->sectionRenameEditor);
    const auto strip = logicalBounds (editor->sectionStrip);
    // Third tile: strip x + 258, y + 3, 120 by 26, matching the 2-px inset seen in the rename
    // test.
    EXPECT_EQ (field, juce::Rectangle<int> (strip.getX() + 2 * 128 + 2, strip.getY() + 3, 120, 26));
    EXPECT_TRUE (TessaryTest::pixelIs (controls, { field.getX(), field.getCentreY() }, TessaryTheme::Mocha::lavender));
    EXPECT_TRUE (TessaryTest::pixelIs (controls, { field.getRight() - 1, field.getCentreY() }, TessaryTheme::Mocha::lavender));
    // Lavender at the field's edge must not be present before the field opens; the tolerance is
    // 40.
    EXPECT_FALSE (TessaryTest::pixelIs (before, { field.getX(), field.getCentreY() }, TessaryTheme::Mocha::lavender, 40));
    // More than a fifth of the field's pixels must differ from the earlier image.
    EXPECT_GT (TessaryTest::countDifferences (controls, before, field), field.getWidth() * field.getHeight() / 5);
    // The first two tiles, 256 px of the strip, must be unchanged, so the field covers only the
    // third.
    EXPECT_EQ (TessaryTest::countDifferences (controls, before, { strip.getX(), strip.getY(), 2 * 128, strip.getHeight() }), 0);

    // In the Pattern strip the edited Pattern's tile has the accent's 2-px outline, the others a
    // thin grey one; every count above one is written in the accent.
    const auto patterns = logicalBounds (editor->patternStrip);
    // The left edge of tile n at the strip's vertical centre, where the tile outline is drawn.
    const auto tileEdge = [&] (int tile) { return juce::Point<int> (patterns.getX() + 128 * tile, patterns.getCentreY()); };
    EXPECT_TRUE (TessaryTest::pixelIs (controls, tileEdge (1), TessaryTheme::Mocha::mauve, 6));
    EXPECT_TRUE (TessaryTest::pixelIs (controls, tileEdge (0), TessaryTheme::Mocha::overlay1, 6));
    EXPECT_TRUE (TessaryTest::pixelIs (controls, tileEdge (2), TessaryTheme::Mocha::overlay1, 6));

    // Each tile's repeat count is drawn in a 24-px square from x + 99 to x + 123. Every Pattern
    // here repeats more than once (2, 4 and 2), so each square must show mauve.
    for (int tile = 0; tile < 3; ++tile)
        EXPECT_GT (TessaryTest::countNear (controls, { patterns.getX() + 128 * tile + 99, patterns.getY() + 4, 24, 24 },
                                           TessaryTheme::Mocha::mauve, 24), 3) << tile;

    // The Section menu opens below its tile, in the theme's menu colour, over the window.
    editor->showSectionMenu (2);
    settle();
    const auto menuShot = halvern::testing::takeScreenshot (*editor, "editor-section-menu");
    // A single child in the popup host is the Section menu.
    ASSERT_EQ (editor->popupHost.getNumChildComponents(), 1);
    auto* menu = editor->popupHost.getChildComponent (0);
    // Converts the menu's bounds into the content wrapper's coordinates, where the strip bounds
    // were taken.
    const auto menuArea = editor->contentWrapper.getLocalArea (menu->getParentComponent(), menu->getBounds());
    EXPECT_GE (menuArea.getY(), strip.getBottom() - 4);
    // The menu must sit at most 4 px above the strip's bottom and within 12 px of tile 2's left
    // edge.
    EXPECT_LT (std::abs (menuArea.getX() - (strip.getX() + 2 * 128)), 12);
    // More than half the menu area is menu colour with the menu open, and less than a tenth in the
    // earlier image, so the colour comes from the menu.
    EXPECT_GT (TessaryTest::countNear (menuShot, menuArea, TessaryTheme::Mocha::mantle, 2), menuArea.getWidth() * menuArea.getHeight() / 2);
    EXPECT_LT (TessaryTest::countNear (controls, menuArea, TessaryTheme::Mocha::mantle, 2), menuArea.getWidth() * menuArea.getHeight() / 10);
}

TEST_F (SequenceManagementTest, ARefusedEditKeepsEditingTheShownPattern)
{
    // A Pattern of 2048 notes played 8 times in a Section played twice compiles to exactly the
    // Section limit; one more copy of it is refused.
    auto project = threeSections();
    auto& verse = project.sections[1];
    auto& dense = verse.sequence[0];
    dense.notes.clear();
    dense.pedal.clear();

    for (int i = 0; i < 2048; ++i)
    {
        Tessary::NoteEvent note;
        note.id = "n" + juce::String (i);
        // Notes stack on 16 start positions, 0 to 3.75 beats in 0.25 steps, and each is a quarter
        // beat long.
        note.startBeat = (i % 16) * 0.25;
        note.durationBeats = 0.25;
        dense.notes.push_back (note);
    }

    dense.repeatCount = 8;
    // The Verse keeps only the dense Pattern: 2048 notes × 8 repeats × 2 Section repeats.
    verse.sequence.resize (1);
    verse.repeatCount = 2;
    open (project);
    ASSERT_EQ (editor->selectedPatternIndex, 0);

    editor->duplicatePattern (0);
    // The refusal sets the error flag; the message is printed if the check fails.
    EXPECT_TRUE (editor->statusIsError) << editor->statusMessage;
    EXPECT_EQ (json(), original);
    // After the refused duplicate, the project is unchanged and the editor still edits Pattern 0.
    EXPECT_EQ (editor->selectedPatternIndex, 0);
}
