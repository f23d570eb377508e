#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The repeat count of one Pattern tile; reports a newly chosen count. */
class RepeatCountButton : public juce::Button
{
public:
    RepeatCountButton();
    ~RepeatCountButton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    std::function<void (int)> onRepeatCountChosen;
    int repeatCount = 1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RepeatCountButton)
};
