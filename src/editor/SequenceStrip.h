#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace Tessary::EditorWidgets
{

/** One row of tiles, for the project's Sections or for the Patterns of the active Section. It
    reports the user's gestures through the function objects and never edits the project.

    For now it only holds the entries and the state the editor writes; the tiles come with the
    strip itself. */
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
    };

    explicit SequenceStrip (const juce::String& itemKindToUse);
    ~SequenceStrip() override;

    juce::String getTooltip() override;

    void setEntries (std::vector<Entry> newEntries);

    std::function<void (int index, int count)> onRepeatCountChanged;
    std::function<void (int index)> onEntryClicked;
    std::function<void (int from, int insertBefore)> onEntryMoved;
    std::function<void (int index)> onEntryDoubleClicked;
    std::function<void (int index)> onEntryMenuRequested;
    std::function<void()> onAddClicked;
    juce::String itemKind;
    std::vector<Entry> entries;
    int selectedIndex = -1;
    int playingIndex = -1;
    bool canAdd = true;
    float playingProgress = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequenceStrip)
};

} // namespace Tessary::EditorWidgets
