#pragma once

#include "editor/widgets/RepeatCountButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace Tessary::EditorWidgets
{

/** A horizontal strip of tiles, one per Section or per Pattern, ending with an add tile. It marks
    the selected and the playing tile, lets tiles be reordered by dragging and reports every
    gesture through its function objects; the owner edits the project and hands back fresh
    entries. The "Pattern" strip carries a repeat button on every tile. */
class SequenceStrip : public juce::Component,
                      public juce::TooltipClient
{
public:
    struct Entry
    {
        juce::String name;
        juce::String detail;
        int repeatCount = 1;
        juce::String badge;

        bool operator== (const Entry& other) const
        {
            return name == other.name && detail == other.detail && repeatCount == other.repeatCount && badge == other.badge;
        }

        bool operator!= (const Entry& other) const     { return ! operator== (other); }
    };

    // Geometry in pixels of the strip: tile i spans x = tilePitch * i to tilePitch * i + tileWidth.
    static constexpr int tilePitch = 128;
    static constexpr int tileWidth = 124;
    static constexpr int addTileWidth = 36;
    static constexpr int dragThreshold = 5;

    /** Hit-test results besides a tile index. */
    static constexpr int noItem = -1;
    static constexpr int addTile = -2;

    explicit SequenceStrip (juce::String itemKind);
    ~SequenceStrip() override;

    void setEntries (std::vector<Entry> list);
    int itemAt (juce::Point<int> position) const;

    const std::vector<Entry>& getEntries() const noexcept          { return entries; }
    int getNumRepeatButtons() const noexcept                       { return repeatButtons.size(); }
    RepeatCountButton* getRepeatButton (int index) const noexcept  { return repeatButtons[index]; }

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::String getTooltip() override;

    std::function<void (int index, int count)> onRepeatCountChanged;
    std::function<void (int index)> onEntryClicked;
    std::function<void (int from, int insertBefore)> onEntryMoved;
    std::function<void (int index)> onEntryDoubleClicked;
    std::function<void (int index)> onEntryMenuRequested;
    std::function<void()> onAddClicked;
    /** Called by setEntries before a list that differs from the shown one replaces it. */
    std::function<void()> onEntriesChanging;

    const juce::String itemKind;

private:
    std::vector<Entry> entries;
    juce::OwnedArray<RepeatCountButton> repeatButtons;

public:
    int selectedIndex = -1;
    int playingIndex = -1;

private:
    int hoverIndex = noItem;
    int pressedIndex = -1;
    int dropIndex = -1;
    bool dragging = false;

public:
    bool canAdd = true;

private:
    juce::Point<float> dragPosition;

public:
    float playingProgress = 0.0f;

    // Gesture state, for the owner's tests and for drawing.
    int getHoverIndex() const noexcept       { return hoverIndex; }
    int getPressedIndex() const noexcept     { return pressedIndex; }
    int getDropIndex() const noexcept        { return dropIndex; }
    bool isDragging() const noexcept         { return dragging; }

private:
    void endGesture();
    void updateHover (juce::Point<int> position);
    int getNumEntries() const noexcept       { return (int) entries.size(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequenceStrip)
};

} // namespace Tessary::EditorWidgets
