/*
 * Holds the strip's item kind and entries: setEntries replaces the whole list and repaints, and
 * the tooltip is always empty.
 */
#include "SequenceStrip.h"

namespace Tessary::EditorWidgets
{

SequenceStrip::SequenceStrip (const juce::String& itemKindToUse)
    : itemKind (itemKindToUse)
{
}

SequenceStrip::~SequenceStrip() = default;

juce::String SequenceStrip::getTooltip()
{
    return {};
}

void SequenceStrip::setEntries (std::vector<Entry> newEntries)
{
    entries = std::move (newEntries);
    repaint();
}

} // namespace Tessary::EditorWidgets
