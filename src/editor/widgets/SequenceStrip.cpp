/*
 * Draws a row of tiles built from the Entry list given to setEntries, followed by an add tile. The
 * list is never edited here: every gesture is reported through the on callbacks, and the owner
 * answers with new entries. itemAt maps a point to a tile index, addTile or noItem. The mouse
 * handlers keep the hover, press, drop and dragging state that paint reads and endGesture clears.
 * For a "Pattern" strip, setEntries also keeps one RepeatCountButton per entry, wires each
 * button's choice to onRepeatCountChanged with its tile index, and clamps selectedIndex and
 * playingIndex to the new list.
 */
#include "editor/widgets/SequenceStrip.h"

#include "editor/theme/TessaryTheme.h"

#include <cmath>

namespace Tessary::EditorWidgets
{

namespace
{
// The tooltip states the range 1 to this value, so it has to match the count limit in
// RepeatCountButton's menu.
constexpr int maximumRepeatCount = 8;

// Opacity of the dragged tile's own slot while it is carried elsewhere.
constexpr float carriedSlotOpacity = 0.28f;

// Replaces the colour's alpha with a byte value, then scales it by opacity; for example, 0x1f at
// the carried opacity 0.28 leaves an alpha of about 9 out of 255.
juce::Colour withAlphaByte (juce::Colour colour, juce::uint8 alpha, float opacity)
{
    return colour.withAlpha (alpha).withMultipliedAlpha (opacity);
}
} // namespace

SequenceStrip::SequenceStrip (juce::String kind)
    : itemKind (std::move (kind))
{
    setName (itemKind + " strip");
    setWantsKeyboardFocus (true);
    // Hover repaints and the tooltip rely on mouse activity over the strip.
    setRepaintsOnMouseActivity (true);
}

SequenceStrip::~SequenceStrip()
{
    // The buttons are deleted one by one while the strip is still whole; each button's destructor
    // dismisses its own open menu.
    while (! repeatButtons.isEmpty())
        repeatButtons.removeLast();
}

void SequenceStrip::setEntries (std::vector<Entry> list)
{
    // Whatever sits over a tile (the owner's rename field) must not outlive the tile it was for.
    if (list != entries)
        if (auto report = onEntriesChanging)
            report();

    entries = std::move (list);

    // Only a "Pattern" strip gets repeat buttons; any other kind drops all of them.
    const auto wanted = itemKind == "Pattern" ? getNumEntries() : 0;

    // A button deleted here closes its open menu first (see RepeatCountButton).
    while (repeatButtons.size() > wanted)
        repeatButtons.removeLast();

    while (repeatButtons.size() < wanted)
        addAndMakeVisible (repeatButtons.add (new RepeatCountButton()));

    // Every button is refreshed, not just new ones. For example, an entry "Intro" with count 3
    // gets the title "Pattern: Intro: 3 total passes".
    for (int i = 0; i < repeatButtons.size(); ++i)
    {
        auto& button = *repeatButtons.getUnchecked (i);
        const auto& entry = entries[(size_t) i];
        const auto prefix = itemKind + ": " + entry.name;
        const auto count = juce::String (entry.repeatCount);

        // This sets the menu's tick and the label colour; the button itself never changes its
        // count.
        button.repeatCount = entry.repeatCount;
        button.setButtonText (RepeatCountButton::countText (entry.repeatCount));
        button.setTitle (prefix + ": " + count + " total passes");
        button.setTooltip (prefix + ": play " + count + " times in total. Click to choose 1"
                           + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x93")) + juce::String (maximumRepeatCount)
                           + " passes.");
        button.repaint();
        // The lambda captures the index rather than the entry and is rebuilt on every call, so a
        // report always names the tile's current position.
        button.onRepeatCountChosen = [this, i] (int chosen)
        {
            if (auto report = onRepeatCountChanged)
                report (i, chosen);
        };
    }

    resized();
    // Any press or drag in progress is abandoned, since its indices may no longer match the new
    // list.
    endGesture();
    hoverIndex = noItem;

    const auto n = getNumEntries();

    // A selection that falls off the list moves to the first tile, or to -1 when the list is
    // empty; an out-of-range playing tile is simply cleared.
    if (selectedIndex < 0 || selectedIndex >= n)
        selectedIndex = n > 0 ? 0 : -1;

    if (playingIndex < 0 || playingIndex >= n)
        playingIndex = -1;

    repaint();
}

int SequenceStrip::itemAt (juce::Point<int> position) const
{
    const auto x = (float) position.x;
    const auto y = (float) position.y;
    const auto height = (float) getHeight();

    // The top and bottom rows of pixels belong to no tile.
    if (y < 1.0f || y >= height - 1.0f)
        return noItem;

    const auto n = getNumEntries();

    for (int i = 0; i < n; ++i)
    {
        // Tiles are 124 px wide at a 128 px pitch, so x = 130 hits tile 1 (128 to 251), while x =
        // 125 falls in the 4 px gap and returns noItem.
        const auto left = (float) (tilePitch * i);

        if (x >= left && x < left + (float) tileWidth)
            return i;
    }

    // The add tile starts one pitch after the last tile: with 3 tiles it spans x = 384 to 419.
    const auto addLeft = (float) (tilePitch * n);

    if (x >= addLeft && x < addLeft + (float) addTileWidth)
        return addTile;

    return noItem;
}

void SequenceStrip::endGesture()
{
    dragging = false;
    pressedIndex = -1;
    dropIndex = -1;
}

void SequenceStrip::updateHover (juce::Point<int> position)
{
    // Hover stays frozen during a drag so the tooltip and tile highlight do not follow the ghost
    // tile.
    if (dragging)
        return;

    const auto hit = itemAt (position);

    if (hit == hoverIndex)
        return;

    hoverIndex = hit;
    // A hand cursor appears only over something a click acts on: a tile, or the add tile while
    // adding is allowed.
    setMouseCursor (hit >= 0 || (hit == addTile && canAdd) ? juce::MouseCursor::PointingHandCursor
                                                           : juce::MouseCursor::NormalCursor);
    repaint();
}

void SequenceStrip::mouseMove (const juce::MouseEvent& event)
{
    updateHover (event.getPosition());
}

void SequenceStrip::mouseEnter (const juce::MouseEvent& event)
{
    updateHover (event.getPosition());
}

void SequenceStrip::mouseExit (const juce::MouseEvent&)
{
    if (dragging)
        return;

    hoverIndex = noItem;
    repaint();
}

void SequenceStrip::mouseDown (const juce::MouseEvent& event)
{
    const auto hit = itemAt (event.getPosition());
    // Each press starts from a cleared gesture, whatever the previous one left behind.
    endGesture();
    repaint();

    if (hit == addTile)
    {
        // A disabled add tile swallows the press without reporting it.
        if (canAdd && event.mods.isLeftButtonDown())
            if (auto report = onAddClicked)
                report();

        return;
    }

    if (hit < 0)
        return;

    // A right press opens no gesture, so the release reports neither a click nor a move.
    if (event.mods.isRightButtonDown())
    {
        if (auto report = onEntryMenuRequested)
            report (hit);

        return;
    }

    if (event.mods.isLeftButtonDown())
    {
        // The drop index starts on the pressed tile, so a drag that never crosses a midpoint
        // reports a move to the pressed tile's own slot.
        pressedIndex = dropIndex = hit;
        dragPosition = event.position;
        grabKeyboardFocus();
    }
}

void SequenceStrip::mouseDrag (const juce::MouseEvent& event)
{
    if (pressedIndex < 0 || ! event.mods.isLeftButtonDown())
        return;

    if (! dragging)
    {
        // Movement under the threshold still counts as a click on release.
        if (event.getDistanceFromDragStart() < dragThreshold)
            return;

        dragging = true;
    }

    dragPosition = event.position;

    const auto n = getNumEntries();
    dropIndex = n;

    // The drop slot is the first tile whose midpoint lies right of the pointer, otherwise the end.
    // For example, x = 200 passes 62 and 190 but not 318, giving insertBefore 2.
    for (int j = 0; j < n; ++j)
    {
        if (event.x < tilePitch * j + tileWidth / 2)
        {
            dropIndex = j;
            break;
        }
    }

    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    repaint();
}

void SequenceStrip::mouseUp (const juce::MouseEvent&)
{
    // The state is copied before it is cleared, because the callbacks may call setEntries or
    // delete the strip.
    const auto pressed = pressedIndex;
    const auto wasDragging = dragging;
    const auto drop = dropIndex;

    endGesture();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);

    const juce::Component::SafePointer<SequenceStrip> safeThis (this);

    // Exactly one of move or click is reported. A click is checked against the current list
    // length, because the list may have changed since the press.
    if (wasDragging && pressed >= 0)
    {
        if (auto report = onEntryMoved)
            report (pressed, drop);
    }
    else if (pressed >= 0 && pressed < getNumEntries())
    {
        if (auto report = onEntryClicked)
            report (pressed);
    }

    // The repaint only happens if no callback deleted the strip.
    if (safeThis != nullptr)
        repaint();
}

void SequenceStrip::mouseDoubleClick (const juce::MouseEvent& event)
{
    const auto hit = itemAt (event.getPosition());
    // Clearing the press here means the release after the double click finds nothing to report as
    // a click or a move.
    endGesture();
    repaint();

    if (event.mods.isLeftButtonDown() && hit >= 0)
        if (auto report = onEntryDoubleClicked)
            report (hit);
}

void SequenceStrip::resized()
{
    // The repeat button is centred in the text band (y = 3, height h - 6). For h = 40: (34 - 24) /
    // 2 + 3 = 8, which places it at x + 99, right of the separator at x + 98.
    const auto buttonY = (juce::jmax (0, juce::roundToInt ((float) getHeight() - 2.0f) - 4) - 24) / 2 + 3;

    for (int i = 0; i < repeatButtons.size(); ++i)
        repeatButtons.getUnchecked (i)->setBounds (tilePitch * i + 99, buttonY, 24, 24);
}

void SequenceStrip::paint (juce::Graphics& g)
{
    using namespace TessaryTheme;

    const auto h = (float) getHeight();
    const auto n = getNumEntries();
    const auto textHeight = juce::jmax (0, juce::roundToInt (h - 2.0f) - 4);

    g.setColour (Workspace::background.withAlpha ((juce::uint8) 0xbf));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);

    for (int i = 0; i < n; ++i)
    {
        const auto& entry = entries[(size_t) i];
        const auto x = (float) (tilePitch * i);
        const auto tx = juce::roundToInt (x);
        // The carried tile's own slot stays faintly visible while its ghost follows the pointer.
        const auto a = dragging && i == pressedIndex ? carriedSlotOpacity : 1.0f;
        const auto hovered = i == hoverIndex && ! dragging;
        const auto selected = i == selectedIndex;
        const juce::Rectangle<float> tile (x, 1.0f, (float) tileWidth, h - 2.0f);
        const juce::Rectangle<float> outline (x + 0.5f, 1.5f, (float) tileWidth - 1.0f, juce::jmax (0.0f, h - 3.0f));

        if (selected)
        {
            g.setColour (withAlphaByte (Mocha::mauve, 0x1f, a));
            g.fillRoundedRectangle (tile, 6.0f);
            g.setColour (Mocha::mauve.withMultipliedAlpha (a));
            g.drawRoundedRectangle (outline, 6.0f, 2.0f);
        }
        else
        {
            g.setColour ((hovered ? Mocha::surface1 : Mocha::surface0).withMultipliedAlpha (a));
            g.fillRoundedRectangle (tile, 6.0f);
            // An unselected playing tile is marked by a green outline; a selected one keeps its
            // mauve outline.
            g.setColour (i == playingIndex ? withAlphaByte (Mocha::green, 0xcc, a) : Mocha::overlay1.withMultipliedAlpha (a));
            g.drawRoundedRectangle (outline, 6.0f, 1.0f);
        }

        if (i == playingIndex)
        {
            const auto w = (float) tileWidth * playingProgress;

            if (w > 2.0f)
            {
                g.setColour (Mocha::green.withAlpha (0.14f * a));
                g.fillRoundedRectangle ({ x + 1.0f, 2.0f, w - 2.0f, juce::jmax (0.0f, h - 4.0f) }, 6.0f);
            }

            // The progress line is clamped inside the tile and centred on its 2 px width: progress
            // 0.5 puts it at x + 61, and progress 0 puts it at x + 1.
            const auto lineX = juce::jlimit (x + 2.0f, x + 122.0f, x + w) - 1.0f;
            g.setColour (Mocha::green.withAlpha (0.8f * a));
            g.fillRoundedRectangle ({ lineX, 4.0f, 2.0f, juce::jmax (4.0f, h - 8.0f) }, 1.0f);
        }

        // Pattern strips show the repeat button in this slot instead of a badge.
        if (itemKind != "Pattern")
        {
            g.setColour (Mocha::subtext0.withMultipliedAlpha (a));
            g.setFont (juce::Font (11.0f, juce::Font::bold));
            g.drawFittedText (entry.badge, tx + 99, 3, 24, textHeight, juce::Justification::centred, 1);
        }

        // The separator runs from y = 9 to h - 9, so it needs a height over 18.
        if (h > 18.0f)
        {
            g.setColour (Mocha::surface2.withMultipliedAlpha (a));
            g.fillRect (juce::Rectangle<float> ((float) (tx + 98), 9.0f, 1.0f, h - 18.0f));
        }

        g.setColour ((selected ? Mocha::text : Mocha::subtext1).withMultipliedAlpha (a));
        g.setFont (juce::Font (11.5f, juce::Font::bold));
        // The name box ends at x + 94, before the separator, and a horizontal scale of 1.0 keeps
        // the name from being squeezed.
        g.drawFittedText (entry.name, tx + 7, 3, 87, textHeight, juce::Justification::centredLeft, 1, 1.0f);
    }

    if (dragging && dropIndex >= 0)
    {
        // The marker is centred in the 4 px gap before tile dropIndex, or in the gap after the
        // last tile when the drop is at the end. The 11 px glow shares the same centre.
        const auto dropX = dropIndex < n ? (float) (tilePitch * dropIndex) - 3.5f
                                         : (float) (tilePitch * (n - 1)) + (float) tileWidth + 0.5f;
        const auto markerHeight = juce::jmax (4.0f, h - 6.0f);

        g.setColour (Mocha::teal.withAlpha ((juce::uint8) 0xf2));
        g.fillRoundedRectangle ({ dropX, 3.0f, 3.0f, markerHeight }, 1.5f);
        g.setColour (Mocha::teal.withAlpha ((juce::uint8) 0x33));
        g.fillRoundedRectangle ({ dropX - 4.0f, 3.0f, 11.0f, markerHeight }, 3.0f);
    }

    const auto addX = (float) (tilePitch * n);
    const juce::Rectangle<float> addOutline (addX + 0.5f, 1.5f, (float) addTileWidth - 1.0f, juce::jmax (0.0f, h - 3.0f));
    const auto addHovered = hoverIndex == addTile && canAdd;

    g.setColour (Mocha::surface0.withAlpha (canAdd ? 1.0f : 0.45f));
    g.fillRoundedRectangle ({ addX, 1.0f, (float) addTileWidth, h - 2.0f }, 6.0f);

    if (addHovered)
    {
        g.setColour (Mocha::teal.withAlpha ((juce::uint8) 0x1f));
        g.fillRoundedRectangle (addOutline, 6.0f);
    }

    g.setColour (Mocha::teal.withAlpha (addHovered ? 0.9f : (canAdd ? 0.45f : 0.18f)));
    g.drawRoundedRectangle (addOutline, 6.0f, 1.0f);

    g.setColour (Mocha::teal.withAlpha (canAdd ? 0.95f : 0.28f));
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawText ("+", juce::Rectangle<int> (juce::roundToInt (addX), 1, addTileWidth, juce::roundToInt (h - 2.0f)),
                juce::Justification::centred, false);

    if (dragging && pressedIndex >= 0 && pressedIndex < n)
    {
        // The ghost is centred on the pointer, 62 px being half a tile, and clamped to stay inside
        // the strip; it is drawn last so it lies on top.
        const auto gx = juce::jlimit (0.0f, juce::jmax (0.0f, (float) getWidth() - (float) tileWidth),
                                      dragPosition.x - 62.0f);

        g.setColour (Mocha::surface1.withAlpha ((juce::uint8) 0xeb));
        g.fillRoundedRectangle ({ gx, 1.0f, (float) tileWidth, h - 2.0f }, 6.0f);
        g.setColour (Mocha::teal);
        g.drawRoundedRectangle ({ gx + 0.5f, 1.5f, (float) tileWidth - 1.0f, juce::jmax (0.0f, h - 3.0f) }, 6.0f, 2.0f);
        g.setColour (Mocha::text);
        g.setFont (juce::Font (11.5f, juce::Font::bold));
        g.drawFittedText (entries[(size_t) pressedIndex].name, juce::roundToInt (gx) + 8, 4, 108,
                          juce::jmax (0, juce::roundToInt (h - 2.0f) - 6), juce::Justification::centred, 1, 0.75f);
    }
}

juce::String SequenceStrip::getTooltip()
{
    // The add tile's tooltip says why adding is refused.
    if (hoverIndex == addTile)
        return canAdd ? "Add " + itemKind : itemKind + " limit reached";

    // Gaps and margins get an empty tooltip.
    if (hoverIndex < 0 || hoverIndex >= getNumEntries())
        return {};

    const auto& entry = entries[(size_t) hoverIndex];
    auto text = entry.name;

    if (entry.detail.isNotEmpty())
        text << " - " << entry.detail;

    // Section tiles are activated by a click and other kinds are edited, matching what the owner
    // does with onEntryClicked.
    text << " - Click to " << (itemKind == "Section" ? "activate" : "edit")
         << "; drag to reorder; right-click for actions";
    return text;
}

} // namespace Tessary::EditorWidgets
