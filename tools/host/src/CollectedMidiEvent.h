#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace TessaryHost
{

/** One MIDI event the plug-in wrote, placed on the harness's own sample clock. */
struct CollectedMidiEvent
{
    juce::int64 sample = 0;   // samples processed before this event since the plug-in was prepared
    juce::int64 block = 0;    // number of the block it came out of, from 0
    int offset = 0;           // sample offset inside that block
    double beat = 0.0;        // transport position in quarter notes at the event
    juce::MidiMessage message;
};

} // namespace TessaryHost
