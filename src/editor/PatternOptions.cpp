/*
 * Builds and handles the pattern options popup, which holds a length submenu, a split submenu, a
 * quantization section and a full-pattern sustain toggle, each item identified by an integer id
 * that applyPatternOption decodes. makePatternOptionsMenu reads timelineCanvas.performance to tick
 * and enable items, and showPatternOptionsMenu shows the menu asynchronously and routes the chosen
 * id back. Length and sustain changes edit a copy of the displayed pattern. Length goes through
 * processorRef.replacePattern, quantization and sustain go through timelineCanvas.setPerformance
 * and then commitPerformance, and a split replaces the pattern with a chain of pieces.
 */
#include "TessaryAudioProcessorEditor.h"

#include "core/PatternSplit.h"
#include "core/Project.h"
#include "editor/EditorTexts.h"
#include "plugin/TessaryAudioProcessor.h"

#include <algorithm>
#include <cmath>

using Tessary::EditorTexts::barCountText;

namespace
{
// Two beat values closer than this count as equal, so lengths such as 8.0 are compared without
// exact floating-point equality.
constexpr double beatTolerance = 1.0e-9;
// Upper bound on notes plus pedal events in one pattern; in this code it is enforced only when
// adding the sustain.
constexpr int maxEventsPerPattern = 2048;
// Kept apart from the grid ids 1 to 5, the length ids 200 + bars and the split ids 300 + bars,
// since applyPatternOption tells items apart by id alone.
constexpr int sustainItemId = 100;

// For a 16-beat pattern, an event at 0.0 lasting 16.0 with value 127 matches, while one lasting
// 15.5 or with value 100 does not.
bool isFullPatternSustain (const Tessary::PedalEvent& event, double lengthBeats)
{
    return std::abs (event.startBeat) < beatTolerance
        && std::abs (event.durationBeats - lengthBeats) < beatTolerance
        && event.value == 127;
}

bool hasFullPatternSustain (const Tessary::Performance& pattern)
{
    return std::any_of (pattern.pedal.begin(), pattern.pedal.end(),
                        [&pattern] (const Tessary::PedalEvent& event) { return isFullPatternSustain (event, pattern.lengthBeats); });
}

// Notes and pedal events together; this is the count compared with maxEventsPerPattern.
int eventCount (const Tessary::Performance& pattern)
{
    return (int) (pattern.notes.size() + pattern.pedal.size());
}

juce::String barsText (int bars)
{
    return juce::String (bars) + (bars == 1 ? " bar" : " bars");
}

/** "pedal-user-" and the first number, from the pedal count + 1 up, that no event uses yet. */
juce::String newSustainId (const Tessary::Performance& pattern)
{
    // An id counts as taken if any note or pedal event carries it. For example, with two pedal
    // events the first try is "pedal-user-3", then "pedal-user-4" if that one is used.
    const auto isUsed = [&pattern] (const juce::String& id)
    {
        return std::any_of (pattern.notes.begin(), pattern.notes.end(), [&id] (const auto& note) { return note.id == id; })
            || std::any_of (pattern.pedal.begin(), pattern.pedal.end(), [&id] (const auto& event) { return event.id == id; });
    };

    // The loop has no end condition and stops because only finitely many events can hold ids, so
    // some number is always free.
    for (auto number = (juce::int64) pattern.pedal.size() + 1;; ++number)
        if (const auto id = "pedal-user-" + juce::String (number); ! isUsed (id))
            return id;
}

} // namespace

void TessaryAudioProcessorEditor::configurePatternOptionsButton()
{
    patternOptionsButton.getProperties().set ("quiet", true);
    patternOptionsButton.setTooltip ("Set this Pattern to 1, 2, or 4 bars, split a long Pattern, choose its grid, or toggle full-Pattern sustain.");
    patternOptionsButton.onClick = [this] { showPatternOptionsMenu(); };
}

juce::PopupMenu TessaryAudioProcessorEditor::makePatternOptionsMenu()
{
    const auto& pattern = timelineCanvas.performance;
    const auto length = pattern.lengthBeats;
    const auto sustained = hasFullPatternSustain (pattern);

    juce::PopupMenu lengthMenu, splitMenu;

    // Each bar is 4 beats, so ids 201, 202 and 204 set 4, 8 and 16 beats, and ids 301, 302 and 304
    // split into pieces of those sizes.
    for (const auto bars : { 1, 2, 4 })
    {
        const auto beats = 4.0 * bars;
        // A length is ticked when it matches the current one. A split is enabled only when the
        // pattern is longer than the piece: a 16-beat pattern enables Every 1 bar and Every 2 bars
        // but not Every 4 bars.
        lengthMenu.addItem (200 + bars, barsText (bars), true, std::abs (length - beats) < beatTolerance);
        splitMenu.addItem (300 + bars, "Every " + barsText (bars), length > beats + beatTolerance, false);
    }

    juce::PopupMenu menu;
    menu.addSubMenu ("Set Length", lengthMenu);
    menu.addSubMenu ("Split Pattern", splitMenu);
    menu.addSeparator();
    menu.addSectionHeader ("Quantization");

    const char* gridNames[] = { "Free", "1/4", "1/8", "1/16", "1/32" };

    // Grid ids are the quantization value plus one, so Free is id 1 and 1/32 is id 5. The tick
    // compares the enum's integer value with the position in gridNames.
    for (int value = 0; value < 5; ++value)
        menu.addItem (value + 1, gridNames[value], true, (int) pattern.quantization == value);

    menu.addSeparator();
    // Removing a sustain is always possible; adding one needs room for one more event.
    menu.addItem (sustainItemId, "Full-Pattern Sustain", sustained || eventCount (pattern) < maxEventsPerPattern, sustained);
    return menu;
}

void TessaryAudioProcessorEditor::showPatternOptionsMenu()
{
    const auto options = halvern::PopupMenuPlacement::placeWithinEditor (juce::PopupMenu::Options().withTargetComponent (&patternOptionsButton));

    // The SafePointer lets the callback notice that the editor was deleted while the menu was
    // open. A dismissed menu delivers 0, which matches no branch of applyPatternOption.
    makePatternOptionsMenu().showMenuAsync (options, [safeThis = juce::Component::SafePointer<TessaryAudioProcessorEditor> (this)] (int itemId)
    {
        if (safeThis != nullptr)
            safeThis->applyPatternOption (itemId);
    });
}

void TessaryAudioProcessorEditor::applyPatternOption (int itemId)
{
    auto& undoManager = processorRef.undoManager;

    if (itemId >= 201 && itemId <= 204)
    {
        // Id 204 gives 4 * 4 = 16 beats.
        const auto newLength = (itemId - 200) * 4.0;
        auto pattern = timelineCanvas.performance;
        const auto oldLength = pattern.lengthBeats;

        if (std::abs (oldLength - newLength) < beatTolerance)
            return;

        // Only events starting at or past the new end block the change. Shrinking 16 beats to 4
        // with a note at beat 6 reports one blocked event and changes nothing.
        const auto startsAtOrAfter = [newLength] (const auto& event) { return event.startBeat >= newLength; };
        const auto blocked = std::count_if (pattern.notes.begin(), pattern.notes.end(), startsAtOrAfter)
                           + std::count_if (pattern.pedal.begin(), pattern.pedal.end(), startsAtOrAfter);

        if (blocked > 0)
        {
            showError ("Cannot set this Pattern to " + barCountText (newLength) + ": " + juce::String ((juce::int64) blocked)
                       + " note or sustain events start beyond that length. Split the Pattern instead.");
            return;
        }

        // A sustain over the whole Pattern keeps covering it; notes that ring past the new end
        // keep their length.
        for (auto& event : pattern.pedal)
            if (isFullPatternSustain (event, oldLength))
                event.durationBeats = newLength;

        pattern.lengthBeats = newLength;

        // The transaction is opened only after every check has passed, so a refused change never
        // begins one.
        undoManager.beginNewTransaction ("Change Pattern length");
        const auto project = processorRef.getProjectCopy();
        // Replaces the selected pattern of the active section. On failure, only the error is shown
        // and the editor is not resynced.
        const auto result = processorRef.replacePattern (pattern, project.getActiveSectionIndex(),
                                                         selectedPatternIndex, true);

        if (result.failed())
        {
            showError (result.getErrorMessage());
            return;
        }

        syncFromProject();
        showStatus ("Pattern length set to " + barCountText (newLength));
        return;
    }

    if (itemId >= 301 && itemId <= 304)
    {
        // Id 302 gives 8-beat pieces.
        const auto fragmentBeats = (itemId - 300) * 4.0;
        const auto project = processorRef.getProjectCopy();
        const auto* section = project.getActiveSection();

        // Splits the project's stored pattern rather than the canvas copy; a missing section or an
        // out-of-range selection does nothing.
        if (section == nullptr || ! juce::isPositiveAndBelow (selectedPatternIndex, (int) section->sequence.size()))
            return;

        std::vector<Tessary::Performance> pieces;
        auto result = Tessary::splitPattern (section->sequence[(size_t) selectedPatternIndex], fragmentBeats, pieces);

        if (result.failed())
        {
            showError (result.getErrorMessage());
            return;
        }

        // Fewer than two pieces means there was nothing to split, so the project is left
        // untouched.
        if (pieces.size() < 2)
            return;

        // Joins the current undo step, like a dictionary load.
        result = processorRef.replacePatternChain (pieces, project.getActiveSectionIndex(), selectedPatternIndex, true);

        if (result.failed())
        {
            showError (result.getErrorMessage());
            return;
        }

        syncFromProject();
        showStatus ("Split into " + juce::String ((int) pieces.size()) + " Patterns of up to " + barCountText (fragmentBeats)
                    + "; Undo restores the original Pattern");
        return;
    }

    if (itemId >= 1 && itemId <= 5)
    {
        // Only the pattern's grid setting changes here.
        const auto quantization = static_cast<Tessary::Quantization> (itemId - 1);
        auto pattern = timelineCanvas.performance;

        // Note starts stay where they are: the grid applies when the project is compiled.
        if (pattern.quantization == quantization)
            return;

        pattern.quantization = quantization;
        undoManager.beginNewTransaction ("Change Pattern quantization");
        // The canvas is updated before commitPerformance hands the same pattern to the processor.
        timelineCanvas.setPerformance (pattern, true);
        commitPerformance (pattern);
        return;
    }

    if (itemId == sustainItemId)
    {
        auto pattern = timelineCanvas.performance;
        const auto length = pattern.lengthBeats;
        // Any full-pattern sustain already present means this click removes; otherwise it adds.
        const auto adding = ! hasFullPatternSustain (pattern);

        if (adding)
        {
            // Uses the same limit as the menu's enabled check, so with 2048 events the add is
            // refused.
            if (eventCount (pattern) > maxEventsPerPattern - 1)
            {
                showError ("This Pattern has reached its event limit");
                return;
            }

            pattern.pedal.push_back ({ newSustainId (pattern), 0.0, length, 127 });
        }
        else
        {
            // Removes every full-pattern sustain rather than just the first, so duplicates go
            // together.
            pattern.pedal.erase (std::remove_if (pattern.pedal.begin(), pattern.pedal.end(),
                                                 [length] (const Tessary::PedalEvent& event) { return isFullPatternSustain (event, length); }),
                                 pattern.pedal.end());
        }

        undoManager.beginNewTransaction ("Toggle Pattern sustain");
        timelineCanvas.setPerformance (pattern, true);

        // Reported only when the processor took it, so a refusal's error stays on the status line.
        if (commitPerformance (pattern))
            showStatus (adding ? "Full-Pattern sustain added" : "Full-Pattern sustain removed");
    }
}
