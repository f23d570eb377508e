#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace TessaryHost::MidiMessageText
{

/** Builds a message from words such as "noteon 1 60 100" (channels 1 to 16):
    noteon CH NOTE VEL, noteoff CH NOTE [VEL], cc CH NUMBER VALUE, program CH NUMBER,
    pitchbend CH VALUE (0..16383, 8192 centre), pressure CH VALUE, aftertouch CH NOTE VALUE,
    allnotesoff CH, raw HEX... (whole message as hexadecimal bytes, sysex included). */
juce::Result parse (const juce::StringArray& words, juce::MidiMessage& result);

/** The words `parse` reads back to the same bytes: channel messages by name, anything else raw. */
juce::String describe (const juce::MidiMessage& message);

} // namespace TessaryHost::MidiMessageText
