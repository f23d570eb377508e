/*
 * Shows the factory performance library as a filterable list. A category combo box fills
 * visibleFactoryIndices, which maps list rows to indices into
 * PerformanceLibrary::factoryPerformances(). Each row is painted as a card with a miniature of the
 * notes, a title and a summary line. Picking a row plans a chain of patterns for that performance,
 * has the processor replace the selected pattern of the active section with it, and resyncs the
 * editor. Rebuilding the filter clears the selection and resyncs, so a filter change loads nothing
 * by itself.
 */
#include "TessaryAudioProcessorEditor.h"

#include "core/PerformanceLibrary.h"
#include "core/Project.h"
#include "editor/DictionaryLoad.h"
#include "plugin/TessaryAudioProcessor.h"

#include <cmath>

namespace
{
// Combo id of the unfiltered entry; categories take ids from 2 upward, in factoryCategories order.
constexpr int allPerformancesId = 1;

// Any category not named here falls back to sky.
juce::Colour categoryColour (const juce::String& category)
{
    using namespace TessaryTheme::Mocha;

    if (category == "Chord Rhythms")     return rosewater;
    if (category == "Piano")             return lavender;
    if (category == "Arpeggiators")      return mauve;
    if (category == "Ostinatos")         return teal;
    if (category == "Basslines")         return red;
    if (category == "Melodies & Hooks")  return pink;
    if (category == "Metal Guitar")      return peach;
    if (category == "Game Atmospheres")  return sapphire;
    return sky;
}

/** The distinct categories of the library, in the order they first appear. */
juce::StringArray factoryCategories()
{
    // With no performances the list stays empty, and the combo then holds only the unfiltered
    // item.
    juce::StringArray categories;

    for (const auto& performance : Tessary::PerformanceLibrary::factoryPerformances())
        if (! categories.contains (performance.category))
            categories.add (performance.category);

    return categories;
}

/** The miniature: beat lines and one bar per note in its voice's lane, voice 0 at the bottom. */
void paintMiniature (juce::Graphics& g, const Tessary::Performance& performance, juce::Colour colour,
                     bool selected, float innerWidth, float innerHeight)
{
    const auto length = performance.lengthBeats;

    // Also rejects zero, negative and NaN lengths, since every x position below divides by length.
    if (! (length > 0.0) || ! std::isfinite (length))
        return;

    // The drawing area starts 3 pixels inside the frame that paintListBoxItem draws at (12, 7).
    constexpr float left = 15.0f, top = 10.0f;
    // Draws one line per whole beat inside the pattern. Length 8 gives lines at beats 1 to 7, at x
    // = beat / 8 * innerWidth + 15; a length of 1 or less draws none.
    const auto beatLines = (int) std::ceil (length);

    if (beatLines > 1 && innerHeight > 0.0f)
    {
        g.setColour (selected ? TessaryTheme::Mocha::base.withAlpha ((juce::uint8) 0x2e)
                              : TessaryTheme::Mocha::surface2.withAlpha ((juce::uint8) 0x57));

        for (int beat = 1; beat < beatLines; ++beat)
        {
            const auto x = std::round ((double) beat / length * innerWidth + left);
            g.fillRect (juce::Rectangle<float> ((float) x, top, 1.0f, innerHeight));
        }
    }

    // There is always at least one lane, so a performance without voices still draws its notes
    // across the full height.
    const auto voiceCount = juce::jmax (1, (int) performance.voices.size());
    const auto laneHeight = innerHeight / (float) voiceCount;
    // Notes are one pixel shorter than their lane but never under 1.5 pixels.
    const auto noteHeight = juce::jmax (1.5f, laneHeight - 1.0f);
    const auto noteColour = selected ? TessaryTheme::Mocha::base : colour;

    for (const auto& note : performance.notes)
    {
        // Notes are clipped to the drawing area, and widths have a 1.5-pixel minimum so that very
        // short notes stay visible.
        const auto x0 = (float) (note.startBeat / length * innerWidth) + left;
        const auto width = juce::jmax (1.5f, (float) (note.durationBeats / length * innerWidth));
        const auto noteLeft = juce::jmax (left, x0);
        const auto noteRight = juce::jmin (left + innerWidth, x0 + width);

        // Voice ids below 0 go to the bottom lane, and ids past the last voice go to the top lane.
        // With innerHeight 40 and two voices, lanes are 20 high; voice 1 gets offset 40, so y0 =
        // 10 + 40 - 40 + 0.5 = 10.5.
        const auto laneOffset = note.voiceId < 0 ? laneHeight : (float) (juce::jmin (note.voiceId, voiceCount - 1) + 1) * laneHeight;
        const auto y0 = (top + innerHeight) - laneOffset + 0.5f;
        const auto noteTop = juce::jmax (top, y0);
        const auto noteBottom = juce::jmin (top + innerHeight, y0 + noteHeight);

        if (noteRight >= noteLeft && noteBottom >= noteTop)
        {
            // Opacity rises linearly from 0.48 at velocity 0 to 1.0 at velocity 127.
            g.setColour (noteColour.withAlpha ((float) note.velocity * 0.52f / 127.0f + 0.48f));
            g.fillRoundedRectangle ({ noteLeft, noteTop, noteRight - noteLeft, noteBottom - noteTop }, 1.0f);
        }
    }
}
} // namespace

void TessaryAudioProcessorEditor::configurePerformanceDictionary()
{
    categoryBox.clear (juce::dontSendNotification);
    categoryBox.addItem ("All performances", allPerformancesId);
    // Category item ids start at 2, right after the unfiltered item.
    categoryBox.addItemList (factoryCategories(), allPerformancesId + 1);
    categoryBox.setSelectedId (allPerformancesId, juce::dontSendNotification);
    categoryBox.onChange = [this] { rebuildVisibleFactoryIndices(); };
    categoryBox.setTooltip ("Filter the dictionary by musical performance section.");

    dictionaryList.setTooltip ("Each miniature shows timing, duration, lines, and dynamics. Long performances show how many editable Patterns they will create.");
    rebuildVisibleFactoryIndices();
}

int TessaryAudioProcessorEditor::getNumRows()
{
    return (int) visibleFactoryIndices.size();
}

void TessaryAudioProcessorEditor::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    const auto& factory = Tessary::PerformanceLibrary::factoryPerformances();

    // Both the row and the stored factory index are range-checked, so a stale row paints nothing.
    if (! juce::isPositiveAndBelow (rowNumber, (int) visibleFactoryIndices.size()))
        return;

    const auto index = visibleFactoryIndices[(size_t) rowNumber];

    if (! juce::isPositiveAndBelow (index, (int) factory.size()))
        return;

    const auto& performance = factory[(size_t) index];
    const auto colour = categoryColour (performance.category);

    // The card is inset 3 pixels at the sides and 2 at top and bottom; sizes clamp at 0 for tiny
    // rows.
    const auto cardWidth = juce::jmax (0, width - 6);
    const auto cardHeight = juce::jmax (0, height - 4);
    g.setColour (rowIsSelected ? TessaryTheme::Mocha::mauve : TessaryTheme::Mocha::surface0);
    g.fillRoundedRectangle (juce::Rectangle<int> (3, 2, cardWidth, cardHeight).toFloat(), 6.0f);

    // For a 300-pixel row: the card is 294 wide, 278 pixels are available, the slot is 58 with a
    // 56-wide miniature, the gap is 7, and text starts at x 76 with width 213. At width 60 the
    // slot takes all 38 available pixels and the text width is 0.
    const auto available = juce::jmax (0, cardWidth - 16);
    const auto miniatureSlot = juce::jmin (58, available);
    const auto miniatureWidth = juce::jmax (0, miniatureSlot - 2);
    const auto miniatureHeight = juce::jmax (0, cardHeight - 10);
    const auto textGap = juce::jmin (7, available - miniatureSlot);
    const auto textX = miniatureSlot + textGap + 11;
    const auto textWidth = available - miniatureSlot - textGap;

    const auto miniature = juce::Rectangle<int> (12, 7, miniatureWidth, miniatureHeight).toFloat();
    g.setColour (rowIsSelected ? TessaryTheme::Mocha::base.withAlpha ((juce::uint8) 0x3d)
                               : TessaryTheme::Mocha::mantle.withAlpha ((juce::uint8) 0xc7));
    g.fillRoundedRectangle (miniature, 4.0f);
    g.setColour (colour.withAlpha (rowIsSelected ? 0.95f : 0.55f));
    g.drawRoundedRectangle (miniature, 4.0f, 1.0f);

    paintMiniature (g, performance, colour, rowIsSelected,
                    (float) juce::jmax (0, miniatureWidth - 6), (float) juce::jmax (0, miniatureHeight - 6));

    const auto titleHeight = juce::jmin (23, miniatureHeight);
    g.setColour (rowIsSelected ? TessaryTheme::Mocha::base : TessaryTheme::Mocha::text);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawFittedText (performance.name, textX, 7, textWidth, titleHeight, juce::Justification::centredLeft, 1, 0.85f);

    // The summary sits at the bottom of the miniature's height and shrinks to whatever the title
    // leaves.
    const auto summaryHeight = juce::jmin (18, miniatureHeight - titleHeight);
    g.setColour (rowIsSelected ? TessaryTheme::Mocha::base.withAlpha ((juce::uint8) 0xcc) : TessaryTheme::Mocha::subtext0);
    g.setFont (juce::Font (11.0f));
    g.drawFittedText (Tessary::DictionaryLoad::rowSummaryText (performance), textX, 7 + miniatureHeight - summaryHeight,
                      textWidth, summaryHeight, juce::Justification::centredLeft, 1, 0.75f);
}

void TessaryAudioProcessorEditor::selectedRowsChanged (int lastRowSelected)
{
    // Selection changes made while isSyncing is set are not treated as picks and load nothing.
    if (isSyncing)
        return;

    selectFactoryPerformance (lastRowSelected);
}

void TessaryAudioProcessorEditor::rebuildVisibleFactoryIndices()
{
    // An empty filter means all categories; otherwise the selected item's text names the one
    // category shown.
    const auto filter = categoryBox.getSelectedId() == allPerformancesId ? juce::String() : categoryBox.getText();
    const auto& factory = Tessary::PerformanceLibrary::factoryPerformances();

    const auto addCategory = [this, &factory] (const juce::String& category)
    {
        for (size_t i = 0; i < factory.size(); ++i)
            if (factory[i].category == category)
                visibleFactoryIndices.push_back ((int) i);
    };

    visibleFactoryIndices.clear();

    // When everything is shown, combo index 0, the unfiltered entry, is skipped, and each
    // category's performances are appended in combo order.
    if (filter.isNotEmpty())
    {
        addCategory (filter);
    }
    else
    {
        // Everything, grouped by category in the filter's order.
        for (int item = 1; item < categoryBox.getNumItems(); ++item)
            addCategory (categoryBox.getItemText (item));
    }

    // The list learns the new row count before the selection is cleared.
    dictionaryList.updateContent();

    // A changed filter loads nothing: the cleared selection reports row -1.
    dictionaryList.deselectAllRows();
    syncFromProject();
}

void TessaryAudioProcessorEditor::selectFactoryPerformance (int row)
{
    // Row -1, sent when the selection is cleared, stops here.
    if (! juce::isPositiveAndBelow (row, (int) visibleFactoryIndices.size()))
        return;

    const auto& factory = Tessary::PerformanceLibrary::factoryPerformances();
    const auto index = visibleFactoryIndices[(size_t) row];

    if (! juce::isPositiveAndBelow (index, (int) factory.size()))
        return;

    const auto& performance = factory[(size_t) index];
    const auto project = processorRef.getProjectCopy();
    const auto* section = project.getActiveSection();

    if (section == nullptr)
        return;

    std::vector<Tessary::Performance> chain;
    // The chain is planned against the active section's current pattern count and then replaces
    // the selected pattern. A failure at either step is reported and the editor resyncs.
    auto result = Tessary::DictionaryLoad::planChain (performance, (int) section->sequence.size(), chain);

    if (result.wasOk())
        result = processorRef.replacePatternChain (chain, project.getActiveSectionIndex(), selectedPatternIndex, true);

    if (result.failed())
    {
        showError (result.getErrorMessage());
        syncFromProject();
        return;
    }

    syncFromProject();

    // The first load lets go of what was sounding, so the new performance starts clean; later
    // loads leave the release to the scheduler.
    if (! processorRef.auditionArmed.exchange (true))
        processorRef.releaseNotesRequested.store (true);

    // The status pluralises: a chain of 1 reads "1 Pattern", and a chain of 3 reads "3 Patterns".
    const auto count = (int) chain.size();
    showStatus ("Loaded '" + performance.name + "' as " + juce::String (count) + (count == 1 ? " Pattern" : " Patterns")
                + "; audition follows the DAW transport");
}
