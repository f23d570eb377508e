#pragma once

#include "core/Harmony.h"
#include "core/Project.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace Tessary
{

/** The active Section of a project as a Standard MIDI File: one track at 960 ticks a beat and 120
    beats a minute, every Pattern pass laid end to end, pitches resolved against the held chord,
    the preview chord or the scale. A value made by render(); nothing here touches the disk until
    writeTo is called. */
class SectionMidiRender
{
public:
    /** The chord-input notes held at the moment of the export. */
    struct HeldChord
    {
        std::uint16_t pitchClassMask = 0;
        int lowestPitchClass = 0;
    };

    enum class EventKind : std::uint8_t
    {
        channel,
        tempo,
        endOfTrack
    };

    /** One event of the finished track: its time in ticks, not yet rounded, and for a channel
        event its three bytes. */
    struct Event
    {
        double ticks = 0.0;
        std::uint8_t bytes[3] {};
        EventKind kind = EventKind::channel;
    };

    /** Renders the project's active Section. On failure error holds the text to show and the
        other members are empty. */
    static SectionMidiRender render (const Project& project, HeldChord held);

    /** The trimmed Section name made legal as a file name (or "Section n" when nothing of it is
        left), with ".mid"; never longer than a file name may be. */
    static juce::String fileNameFor (const Project& project);

    /** The events of one Section under one harmony, in file order, with a note-off inserted
        wherever a note starts again while the same note is still on. Releases that would fall
        after the Section's end are moved to it. */
    static std::vector<Event> finishedEvents (const Section& section, const Harmony::RuntimeHarmony& harmony,
                                              int midiChannel);

    /** The file bytes of one Section under one harmony, as render() makes them once the project
        is validated: the same as encode (finishedEvents (...)), without the list in between. */
    static std::vector<std::uint8_t> renderTrack (const Section& section, const Harmony::RuntimeHarmony& harmony,
                                                  int midiChannel);

    /** The file bytes of a finished event list. */
    static std::vector<std::uint8_t> encode (const std::vector<Event>& events);

    bool failed() const noexcept { return error.isNotEmpty(); }

    /** Creates the file (never an existing one, never through a link) and writes the bytes. */
    juce::Result writeTo (const juce::File& file) const;

    juce::String error;
    juce::String fileName;
    juce::String statusMessage;
    std::vector<std::uint8_t> bytes;
};

} // namespace Tessary
