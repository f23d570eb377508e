#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Takes a component's repaint requests, as its window would, without painting. */
class RepaintCollector : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override                                { all = true; return false; }
    bool invalidate (const juce::Rectangle<int>& area) override  { areas.add (area); return false; }
    void releaseResources() override {}

    juce::RectangleList<int> areas;
    bool all = false;
};
