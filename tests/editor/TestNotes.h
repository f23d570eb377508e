#pragma once

#include "core/NoteEvent.h"

namespace TessaryTest
{

/** A note on a voice, with the model's defaults for everything not given. */
inline Tessary::NoteEvent makeNote (const juce::String& id, double start, double duration, int voice, int velocity = 96)
{
    Tessary::NoteEvent note;
    note.id = id;
    note.startBeat = start;
    note.durationBeats = duration;
    note.voiceId = voice;
    note.velocity = velocity;
    return note;
}

} // namespace TessaryTest
