#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // The hosting classes create plug-ins on the message thread, which this thread becomes.
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
