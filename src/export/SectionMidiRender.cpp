#include "export/SectionMidiRender.h"

#include "core/ProjectCodec.h"
#include "editor/EditorTexts.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <queue>

#include <fcntl.h>
#include <unistd.h>

namespace Tessary
{

namespace
{

constexpr double ticksPerBeat = 960.0;
constexpr int longestFileNameBytes = 255;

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

std::uint8_t* writeVariableLength (std::uint8_t* out, std::uint32_t value)
{
    std::uint8_t groups[5];
    int count = 0;

    do
    {
        groups[count++] = (std::uint8_t) (value & 0x7f);
        value >>= 7;
    }
    while (value != 0);

    while (count > 1)
        *out++ = (std::uint8_t) (groups[--count] | 0x80);

    *out++ = groups[0];
    return out;
}

void writeBigEndian (std::uint8_t* out, std::uint32_t value, int size)
{
    for (int i = size - 1; i >= 0; --i, value >>= 8)
        out[i] = (std::uint8_t) (value & 0xff);
}

/** An event with its place in the file: its time, then the order in which it was made. */
struct OrderedEvent
{
    double ticks;
    std::uint64_t made;
    SectionMidiRender::Event event;

    bool operator< (const OrderedEvent& other) const noexcept
    {
        return ticks < other.ticks || (ticks == other.ticks && made < other.made);
    }

    bool operator> (const OrderedEvent& other) const noexcept { return other < *this; }
};

/** One event of a Pattern pass, relative to the pass. */
struct PassStep
{
    double startBeat;
    double durationBeats;
    bool release;
    std::uint32_t order;
    SectionMidiRender::Event event;
};

/** A Pattern's events in the order of their own times, made once and shifted for every pass. */
struct PatternPlan
{
    std::vector<PassStep> steps;
};

PatternPlan planPattern (const Performance& pattern, const Harmony::RuntimeHarmony& harmony, int channel)
{
    PatternPlan plan;
    plan.steps.reserve (2 * (pattern.notes.size() + pattern.pedal.size()));
    std::uint32_t order = 0;

    const auto add = [&] (double start, double duration, int status, int data1, int onData2, int offStatus)
    {
        plan.steps.push_back ({ start, 0.0, false, order++, channelEvent (0.0, status, data1, onData2) });
        plan.steps.push_back ({ start, duration, true, order++, channelEvent (0.0, offStatus, data1, 0) });
    };

    for (const auto& note : pattern.notes)
    {
        const auto pitch = Harmony::mapTarget (note.target, note.octave, harmony);

        // A pitch below 0 means the target's list is empty: the note is left out.
        if (pitch >= 0)
            add (note.startBeat, note.durationBeats, 0x90 | channel, pitch, note.velocity, 0x80 | channel);
    }

    for (const auto& pedal : pattern.pedal)
        add (pedal.startBeat, pedal.durationBeats, 0xb0 | channel, 64, pedal.value, 0xb0 | channel);

    std::stable_sort (plan.steps.begin(), plan.steps.end(), [] (const PassStep& a, const PassStep& b)
    {
        const auto at = a.release ? a.startBeat + a.durationBeats : a.startBeat;
        const auto bt = b.release ? b.startBeat + b.durationBeats : b.startBeat;
        return at < bt;
    });

    return plan;
}

/** Sorts a list that is already in order but for a few neighbours; falls back to a full sort
    should a pathological Pattern leave it far from order. */
void sortNearlySorted (std::vector<OrderedEvent>& events)
{
    size_t moves = 0;
    const auto budget = 8 * events.size() + 64;

    for (size_t i = 1; i < events.size(); ++i)
    {
        if (! (events[i] < events[i - 1]))
            continue;

        const auto moving = events[i];
        auto j = i;

        for (; j > 0 && moving < events[j - 1]; --j)
            events[j] = events[j - 1];

        events[j] = moving;
        moves += i - j;

        if (moves > budget)
        {
            std::sort (events.begin(), events.end());
            return;
        }
    }
}

/** Passes the track on to a sink, ending an earlier note first wherever a note starts again
    while the same note still sounds: the next event of a note after its note-on decides, so one
    flag per note is enough. */
template <typename Sink>
class PairingTrack
{
public:
    PairingTrack (Sink& sinkToUse, int channelToUse) : sink (sinkToUse), channel (channelToUse) {}

    void emit (const OrderedEvent& ordered)
    {
        auto event = ordered.event;
        event.ticks = ordered.ticks;

        if (event.kind == SectionMidiRender::EventKind::channel)
        {
            const auto type = event.bytes[0] & 0xf0;
            const auto note = (size_t) (event.bytes[1] & 0x7f);

            if (type == 0x90 && event.bytes[2] > 0)
            {
                if (sounding[note])
                {
                    auto release = event;
                    release.bytes[0] = (std::uint8_t) (0x80 | channel);
                    release.bytes[2] = 0;
                    sink.add (release);
                }

                sounding[note] = true;
            }
            else if (type == 0x80 || type == 0x90)
            {
                sounding[note] = false;
            }
        }

        sink.add (event);
    }

private:
    Sink& sink;
    int channel;
    std::array<bool, 128> sounding {};
};

/** The finished events as a list. */
struct EventList
{
    void reserve (size_t count) { events.reserve (count + count / 16); }
    void add (const SectionMidiRender::Event& event) { events.push_back (event); }

    std::vector<SectionMidiRender::Event> events;
};

/** The file bytes, written as the events arrive: the header, then each event as its delta and its
    bytes, a channel event without its status byte when the event before had the same one. */
class ByteWriter
{
public:
    ByteWriter()
    {
        static constexpr std::uint8_t header[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x03, 0xc0,
                                                   'M', 'T', 'r', 'k', 0, 0, 0, 0 };
        out.resize (headerSize + 64);
        std::memcpy (out.data(), header, headerSize);
        used = headerSize;
    }

    void reserve (size_t events)
    {
        // Most events take three or four bytes; the buffer grows when a track needs more.
        out.resize (std::max (out.size(), headerSize + events * 4 + 64));
    }

    void add (const SectionMidiRender::Event& event)
    {
        static constexpr std::uint8_t tempo[] = { 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20 };
        static constexpr std::uint8_t endOfTrack[] = { 0xff, 0x2f, 0x00 };

        if (out.size() - used < 16)
            out.resize (out.size() * 2);

        auto* write = out.data() + used;

        // Nearest tick, halves to even (the default rounding mode).
        const auto tick = std::lrint (event.ticks);
        write = writeVariableLength (write, (std::uint32_t) std::max (0L, tick - previousTick));
        previousTick = tick;

        switch (event.kind)
        {
            case SectionMidiRender::EventKind::tempo:
                write = std::copy (std::begin (tempo), std::end (tempo), write);
                previousStatus = 0xff;
                break;

            case SectionMidiRender::EventKind::endOfTrack:
                write = std::copy (std::begin (endOfTrack), std::end (endOfTrack), write);
                previousStatus = 0xff;
                break;

            case SectionMidiRender::EventKind::channel:
                if (used == headerSize || event.bytes[0] != previousStatus)
                    *write++ = event.bytes[0];

                *write++ = event.bytes[1];
                *write++ = event.bytes[2];
                previousStatus = event.bytes[0];
                break;
        }

        used = (size_t) (write - out.data());
    }

    std::vector<std::uint8_t> finish()
    {
        out.resize (used);
        writeBigEndian (out.data() + 18, (std::uint32_t) (used - headerSize), 4);
        return std::move (out);
    }

private:
    static constexpr size_t headerSize = 22;
    std::vector<std::uint8_t> out;
    size_t used = 0;
    long previousTick = 0;
    std::uint8_t previousStatus = 0;
};

/** Lays out a Section's events in file order into a sink (add, reserve). */
template <typename Sink>
void layOutTrack (const Section& section, const Harmony::RuntimeHarmony& harmony, int midiChannel, Sink& sink)
{
    // The file lists events by time, those of one time in the order they are made (tempo; then
    // Section repeat, Pattern, Pattern repeat; within a pass notes before pedals, each note-on
    // before its note-off). Sorting millions of events as one list is slow, so the order is built
    // from what is known of it: a pass's events become sorted by laying them out in the order of
    // their Pattern's own times and mending the few places where rounding after the shift changes
    // it; no event of a later pass comes before the start of that pass, so only events reaching
    // past their pass wait in a heap for the passes they fall in.
    const auto channel = juce::jlimit (0, 15, midiChannel - 1);
    const auto sectionRepeats = std::max (0, section.repeatCount);

    std::vector<PatternPlan> plans;
    plans.reserve (section.sequence.size());
    size_t eventCount = 2;
    double sectionBeats = 0.0;

    for (int repeat = 0; repeat < sectionRepeats; ++repeat)
        for (const auto& pattern : section.sequence)
            for (int pass = 0; pass < pattern.repeatCount; ++pass)
                sectionBeats += pattern.lengthBeats;

    for (const auto& pattern : section.sequence)
    {
        plans.push_back (planPattern (pattern, harmony, channel));
        eventCount += plans.back().steps.size() * (size_t) std::max (0, pattern.repeatCount) * (size_t) sectionRepeats;
    }

    PairingTrack<Sink> track (sink, channel);
    sink.reserve (eventCount);
    track.emit ({ 0.0, 0, metaEvent (0.0, SectionMidiRender::EventKind::tempo) });

    std::vector<OrderedEvent> pass;
    std::priority_queue<OrderedEvent, std::vector<OrderedEvent>, std::greater<>> waiting;
    std::uint64_t made = 1;
    double offset = 0.0;
    size_t passesLeft = 0;

    for (int repeat = 0; repeat < sectionRepeats; ++repeat)
        for (const auto& pattern : section.sequence)
            passesLeft += (size_t) std::max (0, pattern.repeatCount);

    for (int repeat = 0; repeat < sectionRepeats; ++repeat)
    {
        for (size_t p = 0; p < section.sequence.size(); ++p)
        {
            const auto& plan = plans[p];

            for (int r = 0; r < section.sequence[p].repeatCount; ++r)
            {
                pass.clear();

                for (const auto& step : plan.steps)
                {
                    const auto start = offset + step.startBeat;
                    const auto beats = step.release ? std::min (start + step.durationBeats, sectionBeats) : start;
                    auto event = step.event;
                    event.ticks = beats * ticksPerBeat;
                    pass.push_back ({ event.ticks, made + step.order, event });
                }

                sortNearlySorted (pass);
                made += plan.steps.size();
                offset += section.sequence[p].lengthBeats;

                // Nothing of a later pass lies before this tick; the last pass flushes everything.
                const auto boundary = --passesLeft == 0 ? std::numeric_limits<double>::infinity()
                                                        : offset * ticksPerBeat;
                size_t next = 0;

                while (true)
                {
                    const auto fromPass = next < pass.size() && pass[next].ticks < boundary;
                    const auto fromWaiting = ! waiting.empty() && waiting.top().ticks < boundary;

                    if (fromPass && (! fromWaiting || pass[next] < waiting.top()))
                    {
                        track.emit (pass[next++]);
                    }
                    else if (fromWaiting)
                    {
                        track.emit (waiting.top());
                        waiting.pop();
                    }
                    else
                    {
                        break;
                    }
                }

                for (; next < pass.size(); ++next)
                    waiting.push (pass[next]);
            }
        }
    }

    while (! waiting.empty())
    {
        track.emit (waiting.top());
        waiting.pop();
    }

    track.emit ({ offset * ticksPerBeat, made, metaEvent (offset, SectionMidiRender::EventKind::endOfTrack) });
}

} // namespace

//==============================================================================
juce::String SectionMidiRender::fileNameFor (const Project& project)
{
    const auto* section = project.getActiveSection();
    auto name = juce::File::createLegalFileName (section != nullptr ? section->name.trim() : juce::String());

    if (name.isEmpty())
        name = "Section " + juce::String (project.getActiveSectionIndex() + 1);

    const juce::String extension (".mid");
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
        harmonyLabel = EditorTexts::scaleRootNames()[juce::jlimit (0, 11, project.scale.root)] + " " + project.scale.name;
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
    result.bytes = renderTrack (*section, harmony, project.midiChannel);
    result.statusMessage = "Exported section '" + section->name + "' (" + juce::String ((int) section->sequence.size())
                           + " Patterns) on " + harmonyLabel + " to " + result.fileName;
    return result;
}

std::vector<SectionMidiRender::Event> SectionMidiRender::finishedEvents (const Section& section,
                                                                        const Harmony::RuntimeHarmony& harmony,
                                                                        int midiChannel)
{
    EventList list;
    layOutTrack (section, harmony, midiChannel, list);
    return std::move (list.events);
}

std::vector<std::uint8_t> SectionMidiRender::renderTrack (const Section& section, const Harmony::RuntimeHarmony& harmony,
                                                          int midiChannel)
{
    ByteWriter writer;
    layOutTrack (section, harmony, midiChannel, writer);
    return writer.finish();
}

std::vector<std::uint8_t> SectionMidiRender::encode (const std::vector<Event>& events)
{
    ByteWriter writer;
    writer.reserve (events.size());

    for (const auto& event : events)
        writer.add (event);

    return writer.finish();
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
        const auto written = ::write (descriptor, data, remaining);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
        {
            ::close (descriptor);
            return juce::Result::fail ("Could not write Standard MIDI File");
        }

        data += written;
        remaining -= (size_t) written;
    }

    if (::close (descriptor) != 0)
        return juce::Result::fail (juce::String (std::strerror (errno)));

    return juce::Result::ok();
}

} // namespace Tessary
