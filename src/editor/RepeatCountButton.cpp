/*
 * Names the button "Repeat"; painting it draws nothing.
 */
#include "RepeatCountButton.h"

RepeatCountButton::RepeatCountButton()
    : juce::Button ("Repeat")
{
}

RepeatCountButton::~RepeatCountButton() = default;

void RepeatCountButton::paintButton (juce::Graphics&, bool, bool)
{
}
