/*
 * Turns a project's active Section into a single-track Standard MIDI File and writes it to disk.
 * render takes its harmony either from the scale or from the held chord, falling back to the
 * preview chord. It validates a copy that holds only that Section, then makes the file name and
 * the bytes. finishedEvents lays out each note and pedal pass as timed events, sorts them and ends
 * a sounding note before its pitch starts again. encode writes the list with running status, and
 * writeTo creates the file, refusing one that already exists.
 */
#include "editor/SectionMidiRender.h"

#include "core/ProjectCodec.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace Tessary
{

namespace
{

// Event times are beats times this, e.g. a note at beat 1.5 sits at 1440 ticks.
constexpr double ticksPerBeat = 960.0;
constexpr int longestFileNameBytes = 255;
// Indexed by the scale's root, which is clamped to 0..11 where it is used.
constexpr const char* rootNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

SectionMidiRender::Event channelEvent (double beats, int status, int data1, int data2)
{
    SectionMidiRender::Event event;
    event.ticks = beats * ticksPerBeat;
    event.bytes[0] = (std::uint8_t) status;
    event.bytes[1] = (std::uint8_t) data1;
    event.bytes[2] = (std::uint8_t) data2;
    return event;
}

SectionMidiRender::Event metaEvent (double beats, SectionMidiRender::EventKind kind)
{
    SectionMidiRender::Event event;
    event.ticks = beats * ticksPerBeat;
    event.kind = kind;
    return event;
}

/** Cuts text to at most maxBytes of UTF-8 without splitting a character. */
juce::String cutToUtf8Bytes (const juce::String& text, int maxBytes)
{
    if ((int) text.getNumBytesAsUTF8() <= maxBytes)
        return text;

    auto end = text.getCharPointer();
    int bytes = 0;

    // Adds whole characters while they fit, e.g. "aé" with maxBytes 2 keeps only "a", since "é"
    // needs two more bytes.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto size = (int) juce::CharPointer_UTF8::getBytesRequiredFor (*p);

        if (bytes + size > maxBytes)
            break;

        bytes += size;
        end = p + 1;
    }

    return juce::String (text.getCharPointer(), end);
}

void writeVariableLength (std::vector<std::uint8_t>& out, std::uint32_t value)
{
    std::uint8_t groups[5];
    int count = 0;

    // Collects 7-bit groups from the low end, and at least one, so 0 writes a single 0x00 byte.
    do
    {
        groups[count++] = (std::uint8_t) (value & 0x7f);
        value >>= 7;
    }
    while (value != 0);

    // The highest group is written first, and every group but the last has its top bit set, e.g.
    // 200 gives the groups 0x48 and 0x01 and writes 0x81 0x48.
    while (count > 1)
        out.push_back ((std::uint8_t) (groups[--count] | 0x80));

    out.push_back (groups[0]);
}

void writeBigEndian (std::uint8_t* out, std::uint32_t value, int size)
{
    // Fills from the last byte back, e.g. 0x0102 at size 4 gives 00 00 01 02.
    for (int i = size - 1; i >= 0; --i, value >>= 8)
        out[i] = (std::uint8_t) (value & 0xff);
}

} // namespace

//==============================================================================
juce::String SectionMidiRender::fileNameFor (const Project& project)
{
    const auto* section = project.getActiveSection();
    auto name = juce::File::createLegalFileName (section != nullptr ? section->name.trim() : juce::String());

    // A name that is missing, or that has nothing legal in it, falls back to the 1-based index,
    // e.g. "Section 3" for index 2.
    if (name.isEmpty())
        name = "Section " + juce::String (project.getActiveSectionIndex() + 1);

    const juce::String extension (".mid");
    // The base name is cut to 251 bytes, so that together with ".mid" the file name takes at most
    // 255.
    return cutToUtf8Bytes (name, longestFileNameBytes - (int) extension.getNumBytesAsUTF8()) + extension;
}

SectionMidiRender SectionMidiRender::render (const Project& project, HeldChord held)
{
    SectionMidiRender result;
    const auto scaleMode = project.pitchSource == PitchSourceMode::scale;
    juce::String chordText;

    if (! scaleMode)
    {
        chordText = Harmony::describePitchClasses (held.pitchClassMask, held.lowestPitchClass);

        // With no description from the held notes the project's preview chord is used, and either
        // text must then parse below.
        if (chordText.isEmpty())
            chordText = project.previewChord;
    }

    const auto* section = project.getActiveSection();

    if (section == nullptr)
    {
        result.error = "No active Section to export";
        return result;
    }

    // Validated alone, so the paths in a message give the exported Section the index 0.
    auto reduced = project;
    reduced.sections = { *section };
    reduced.activeSectionIndex = 0;

    if (const auto validation = ProjectCodec::validate (reduced); validation.failed())
    {
        result.error = validation.getErrorMessage();
        return result;
    }

    Harmony::RuntimeHarmony harmony;
    juce::String harmonyLabel;

    if (scaleMode)
    {
        harmony = Harmony::resolveScaleHarmony (project.scale);
        // e.g. root 2 gives "D" followed by a space and the scale's name.
        harmonyLabel = juce::String (rootNames[juce::jlimit (0, 11, project.scale.root)]) + " " + project.scale.name;
    }
    else
    {
        Harmony::ChordSymbol chord;

        if (const auto parsed = Harmony::parseChordSymbol (chordText, chord); parsed.failed())
        {
            result.error = parsed.getErrorMessage();
            return result;
        }

        harmony = Harmony::resolveProjectChord (chord, project.scale);
        harmonyLabel = chordText;
    }

    result.fileName = fileNameFor (project);
    result.bytes = encode (finishedEvents (*section, harmony, project.midiChannel));
    // Counts the entries of the sequence, not their repeats.
    result.statusMessage = "Exported section '" + section->name + "' (" + juce::String ((int) section->sequence.size())
                           + " Patterns) on " + harmonyLabel + " to " + result.fileName;
    return result;
}

std::vector<SectionMidiRender::Event> SectionMidiRender::finishedEvents (const Section& section,
                                                                        const Harmony::RuntimeHarmony& harmony,
                                                                        int midiChannel)
{
    // Channels 1..16 become 0..15, and values outside are clamped, e.g. 0 gives 0 and 17 gives 15.
    const auto channel = juce::jlimit (0, 15, midiChannel - 1);
    // A negative Section repeat count exports nothing but the tempo and end-of-track events.
    const auto sectionRepeats = std::max (0, section.repeatCount);

    // Pitches and the Section's length are the same on every pass.
    std::vector<std::vector<int>> pitches;
    // Starts at 2 for the tempo and end-of-track events; each pass then adds two per mapped note
    // and two per pedal span.
    size_t eventCount = 2;
    double sectionBeats = 0.0;

    // The whole Section's length in beats, which releases are clamped to.
    for (int repeat = 0; repeat < sectionRepeats; ++repeat)
        for (const auto& pattern : section.sequence)
            for (int pass = 0; pass < pattern.repeatCount; ++pass)
                sectionBeats += pattern.lengthBeats;

    for (const auto& pattern : section.sequence)
    {
        auto& patternPitches = pitches.emplace_back();
        patternPitches.reserve (pattern.notes.size());

        for (const auto& note : pattern.notes)
            patternPitches.push_back (Harmony::mapTarget (note.target, note.octave, harmony));

        // e.g. 3 notes, one of them unmapped, plus 1 pedal span give 2*2+2 = 6 events per pass;
        // with a Pattern repeat count of 2 and one Section pass that adds 12.
        const auto perPass = 2 * (size_t) std::count_if (patternPitches.begin(), patternPitches.end(),
                                                         [] (int pitch) { return pitch >= 0; })
                             + 2 * pattern.pedal.size();
        eventCount += perPass * (size_t) std::max (0, pattern.repeatCount) * (size_t) sectionRepeats;
    }

    std::vector<Event> events;
    events.reserve (eventCount);
    events.push_back (metaEvent (0.0, EventKind::tempo));

    // A release past the end would land behind the end of the track, which the format forbids.
    const auto releaseAt = [sectionBeats] (double beats) { return std::min (beats, sectionBeats); };
    double offset = 0.0;

    for (int repeat = 0; repeat < sectionRepeats; ++repeat)
    {
        for (size_t p = 0; p < section.sequence.size(); ++p)
        {
            const auto& pattern = section.sequence[p];
            const auto& patternPitches = pitches[p];

            for (int pass = 0; pass < pattern.repeatCount; ++pass)
            {
                for (size_t n = 0; n < pattern.notes.size(); ++n)
                {
                    const auto pitch = patternPitches[n];

                    // A negative pitch from mapTarget gets no events, just as it was left out of
                    // the count above.
                    if (pitch < 0)
                        continue;

                    const auto& note = pattern.notes[n];
                    const auto start = offset + note.startBeat;
                    events.push_back (channelEvent (start, 0x90 | channel, pitch, note.velocity));
                    // e.g. in a 4-beat Section played once, a note at beat 3 that lasts 2 beats is
                    // released at beat 4.
                    events.push_back (channelEvent (releaseAt (start + note.durationBeats), 0x80 | channel, pitch, 0));
                }

                for (const auto& pedal : pattern.pedal)
                {
                    const auto start = offset + pedal.startBeat;
                    // Sustain controller 64 takes the span's value, then goes back to 0 at the
                    // span's end.
                    events.push_back (channelEvent (start, 0xb0 | channel, 64, pedal.value));
                    events.push_back (channelEvent (releaseAt (start + pedal.durationBeats), 0xb0 | channel, 64, 0));
                }

                // Each pass moves on by the Pattern's length, not by where its last note ends.
                offset += pattern.lengthBeats;
            }
        }
    }

    // offset now equals sectionBeats, so no clamped release lies after this event.
    events.push_back (metaEvent (offset, EventKind::endOfTrack));

    // Ordered by time; events at one time keep the order in which they were made.
    std::stable_sort (events.begin(), events.end(),
                      [] (const Event& a, const Event& b) { return a.ticks < b.ticks; });

    // A note that starts again while the same note is still on ends the earlier one first: the
    // next event of that note after a note-on decides, so one pass with a flag per note will do.
    std::array<bool, 128> sounding {};
    size_t restarts = 0;

    for (const auto& event : events)
    {
        if (event.kind != EventKind::channel)
            continue;

        const auto type = event.bytes[0] & 0xf0;
        // The note number is masked to 0..127, so it always indexes sounding.
        const auto note = (size_t) (event.bytes[1] & 0x7f);

        // A note-on with velocity 0 counts as a release, as MIDI reads it.
        if (type == 0x90 && event.bytes[2] > 0)
        {
            // Counted only to size the second pass; when there are none, the sorted list is
            // returned as it is.
            restarts += sounding[note] ? 1u : 0u;
            sounding[note] = true;
        }
        else if (type == 0x80 || type == 0x90)
        {
            // Control changes such as the pedal match neither branch and leave sounding as it is.
            sounding[note] = false;
        }
    }

    if (restarts == 0)
        return events;

    std::vector<Event> paired;
    paired.reserve (events.size() + restarts);
    sounding.fill (false);

    for (const auto& event : events)
    {
        if (event.kind == EventKind::channel)
        {
            const auto type = event.bytes[0] & 0xf0;
            const auto note = (size_t) (event.bytes[1] & 0x7f);

            if (type == 0x90 && event.bytes[2] > 0)
            {
                if (sounding[note])
                {
                    // A copy at the same tick, made into a note-off with velocity 0 on the export
                    // channel and placed just before the note-on that restarts the pitch.
                    auto release = event;
                    release.bytes[0] = (std::uint8_t) (0x80 | channel);
                    release.bytes[2] = 0;
                    paired.push_back (release);
                }

                sounding[note] = true;
            }
            else if (type == 0x80 || type == 0x90)
            {
                sounding[note] = false;
            }
        }

        paired.push_back (event);
    }

    return paired;
}

std::vector<std::uint8_t> SectionMidiRender::encode (const std::vector<Event>& events)
{
    // The file header followed by the track header, whose four zero length bytes are filled in at
    // the end.
    static constexpr std::uint8_t header[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x03, 0xc0,
                                               'M', 'T', 'r', 'k', 0, 0, 0, 0 };
    static constexpr std::uint8_t tempo[] = { 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20 };
    static constexpr std::uint8_t endOfTrack[] = { 0xff, 0x2f, 0x00 };

    std::vector<std::uint8_t> out;
    out.reserve (sizeof (header) + events.size() * 4 + 16);
    out.insert (out.end(), std::begin (header), std::end (header));

    long previousTick = 0;
    std::uint8_t previousStatus = 0;
    bool first = true;

    for (const auto& event : events)
    {
        // Nearest tick, halves to even (the default rounding mode).
        const auto tick = std::lrint (event.ticks);
        // Events hold absolute times but are written as the gap to the one before, e.g. events at
        // 960 and 1440 ticks give gaps of 960 and 480. The list is sorted, and any negative gap is
        // written as 0.
        writeVariableLength (out, (std::uint32_t) std::max (0L, tick - previousTick));
        previousTick = tick;

        switch (event.kind)
        {
            case EventKind::tempo:
                out.insert (out.end(), std::begin (tempo), std::end (tempo));
                // A meta event breaks running status, so the next channel event writes its status
                // byte again.
                previousStatus = 0xff;
                break;

            case EventKind::endOfTrack:
                out.insert (out.end(), std::begin (endOfTrack), std::end (endOfTrack));
                previousStatus = 0xff;
                break;

            case EventKind::channel:
                // Running status: a channel event with the same status byte as the event before
                // leaves it out, e.g. two note-ons in a row on one channel write it once.
                if (first || event.bytes[0] != previousStatus)
                    out.push_back (event.bytes[0]);

                out.push_back (event.bytes[1]);
                out.push_back (event.bytes[2]);
                previousStatus = event.bytes[0];
                break;
        }

        first = false;
    }

    // The track header's length bytes start at offset 18, and the length counts only the bytes
    // after the 22 header bytes.
    writeBigEndian (out.data() + 18, (std::uint32_t) (out.size() - sizeof (header)), 4);
    return out;
}

juce::Result SectionMidiRender::writeTo (const juce::File& file) const
{
    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

    if (descriptor < 0)
        return juce::Result::fail ("Could not create MIDI file");

    if (::ftruncate (descriptor, 0) != 0)
    {
        ::close (descriptor);
        return juce::Result::fail ("Could not replace MIDI file");
    }

    const auto* data = bytes.data();
    auto remaining = bytes.size();

    while (remaining > 0)
    {
        // write may take fewer bytes than asked, so the loop moves on by what it took, and an
        // interrupted call is retried.
        const auto written = ::write (descriptor, data, remaining);

        if (written < 0 && errno == EINTR)
            continue;

        // A write of zero bytes also counts as a failure, so the loop cannot spin on it.
        if (written <= 0)
        {
            ::close (descriptor);
            return juce::Result::fail ("Could not write Standard MIDI File");
        }

        data += written;
        remaining -= (size_t) written;
    }

    // A failing close still makes the save fail, with the system's error text.
    if (::close (descriptor) != 0)
        return juce::Result::fail (juce::String (std::strerror (errno)));

    return juce::Result::ok();
}

} // namespace Tessary
