/*
 * Checks SectionMidiRender, which turns the active Section of a Project into a single-track MIDI
 * file. Builders make notes, Patterns and Projects, and renderOk renders while failing the test on
 * any error. parseTrack and readBack decode the bytes in file order and cross-check them against
 * the framework's own reader. referenceFile builds the same file independently with
 * juce::MidiMessageSequence and juce::MidiFile. checkAgainstReference demands byte equality with
 * both that file and SectionMidiRender::encode of finishedEvents, which the randomised tests use
 * to cover ordering, pairing, rounding and clamping. Other tests cover the pitch source, error
 * texts, file names and how writeTo refuses paths that already exist or point elsewhere.
 */
#include "export/SectionMidiRender.h"

#include "core/ProjectCodec.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

using namespace Tessary;

namespace
{

// Builds a note on the Pattern's own timeline, in beats. A fixedPitch of 0 or more makes it a
// fixed MIDI note; the default of -1 leaves the target as NoteEvent builds it.
NoteEvent makeNote (const juce::String& id, double start, double duration, int fixedPitch = -1, int velocity = 96)
{
    NoteEvent note;
    note.id = id;
    note.startBeat = start;
    note.durationBeats = duration;
    note.velocity = velocity;

    if (fixedPitch >= 0)
    {
        note.target.basis = TargetBasis::fixed;
        note.target.fixedMidiNote = fixedPitch;
    }

    return note;
}

// A note whose pitch comes from the harmony: index is resolved against the chord or scale when the
// Section is rendered.
NoteEvent chordNote (const juce::String& id, double start, double duration, int index)
{
    auto note = makeNote (id, start, duration);
    note.target.index = index;
    return note;
}

// A one-voice Pattern, lengthBeats long, that plays repeatCount times in a row.
Performance makePattern (double lengthBeats, std::vector<NoteEvent> notes, std::vector<PedalEvent> pedal = {},
                         int repeatCount = 1)
{
    Performance pattern;
    pattern.name = "Pattern";
    pattern.category = "Tests";
    pattern.lengthBeats = lengthBeats;
    pattern.voices.push_back ({ 0, "Voice 1" });
    pattern.notes = std::move (notes);
    pattern.pedal = std::move (pedal);
    pattern.repeatCount = repeatCount;
    return pattern;
}

// A Project whose only Section plays its sequence sectionRepeats times.
Project makeProject (std::vector<Performance> sequence, int sectionRepeats = 1, const juce::String& name = "Verse")
{
    Section section;
    section.name = name;
    section.sequence = std::move (sequence);
    section.repeatCount = sectionRepeats;

    Project project;
    project.sections.push_back (section);
    return project;
}

// Records a test failure with the error text when rendering fails, but still returns the result to
// the caller.
SectionMidiRender renderOk (const Project& project, SectionMidiRender::HeldChord held = {})
{
    auto render = SectionMidiRender::render (project, held);
    EXPECT_FALSE (render.failed()) << render.error;
    return render;
}

/** One event of a track as the file holds it: its tick and its bytes. */
struct ReadEvent
{
    // An absolute tick: parseTrack has already summed the deltas up to this event.
    int tick;
    std::vector<std::uint8_t> bytes;

    bool operator== (const ReadEvent& other) const { return tick == other.tick && bytes == other.bytes; }
    // Orders by tick, then by bytes, giving the set order that readBack compares in.
    bool operator< (const ReadEvent& other) const { return std::tie (tick, bytes) < std::tie (other.tick, other.bytes); }
};

// Prints the tick and the bytes in hex so that failing comparisons are readable.
std::ostream& operator<< (std::ostream& out, const ReadEvent& event)
{
    out << event.tick << ":";

    for (auto b : event.bytes)
        out << " " << juce::String::toHexString ((int) b).toStdString();

    return out;
}

/** The events of the one track in file order (the framework's reader reorders events of one
    tick, so the order is read here byte by byte). */
std::vector<ReadEvent> parseTrack (const std::vector<std::uint8_t>& bytes)
{
    std::vector<ReadEvent> events;

    // 22 bytes is the 14-byte header chunk plus the 8-byte track chunk header; the track data
    // starts at offset 22.
    if (bytes.size() < 22 || std::memcmp (bytes.data(), "MThd", 4) != 0 || std::memcmp (bytes.data() + 14, "MTrk", 4) != 0)
    {
        ADD_FAILURE() << "no header or track chunk";
        return events;
    }

    // The track length is big-endian and must cover exactly the rest of the buffer, since only one
    // track is expected.
    const auto length = (size_t) ((bytes[18] << 24) | (bytes[19] << 16) | (bytes[20] << 8) | bytes[21]);
    EXPECT_EQ (length, bytes.size() - 22);
    size_t i = 22;
    int tick = 0;
    std::uint8_t status = 0;

    // Each event starts with a variable-length delta: seven bits per byte, with the high bit set
    // on every byte except the last.
    while (i < bytes.size())
    {
        int delta = 0;

        do
            delta = (delta << 7) | (bytes[i] & 0x7f);
        while ((bytes[i++] & 0x80) != 0);

        tick += delta;
        ReadEvent event { tick, {} };

        // Meta event: 0xff, a type byte, a length byte, then the data. This reader takes the
        // length from that single byte.
        if (bytes[i] == 0xff)
        {
            const auto size = 3u + bytes[i + 2];
            event.bytes.assign (bytes.begin() + (long) i, bytes.begin() + (long) (i + size));
            i += size;
        }
        else
        {
            // Running status: when a data byte comes first, the previous status is repeated, so
            // status carries across events. Every channel event is read as three bytes, which fits
            // note on, note off and controller messages.
            if ((bytes[i] & 0x80) != 0)
                status = bytes[i++];

            event.bytes = { status, bytes[i], bytes[i + 1] };
            i += 2;
        }

        events.push_back (event);
    }

    return events;
}

/** The file in order, after checking that the framework's independent reader takes it and finds
    the same events (it sorts those of one tick its own way, so they are compared as sets). */
std::vector<ReadEvent> readBack (const std::vector<std::uint8_t>& bytes)
{
    auto events = parseTrack (bytes);

    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    juce::MidiFile file;
    int format = -1;

    if (! file.readFrom (in, false, &format))
    {
        ADD_FAILURE() << "the framework's reader refused the file";
        return events;
    }

    // Format 1, one track and 960 ticks per quarter note are the shape this file expects from the
    // renderer.
    EXPECT_EQ (format, 1);
    EXPECT_EQ (file.getNumTracks(), 1);
    EXPECT_EQ (file.getTimeFormat(), 960);

    std::vector<ReadEvent> read;

    // No conversion to seconds is requested, so the reader's timestamps are ticks; they are
    // rounded back to int.
    if (file.getNumTracks() == 1)
        for (const auto* holder : *file.getTrack (0))
            read.push_back ({ juce::roundToInt (holder->message.getTimeStamp()),
                              std::vector<std::uint8_t> (holder->message.getRawData(),
                                                         holder->message.getRawData() + holder->message.getRawDataSize()) });

    // Sorted copies are compared because the framework's reader orders same-tick events its own
    // way; the list in file order is what gets returned.
    auto ours = events;
    std::sort (ours.begin(), ours.end());
    std::sort (read.begin(), read.end());
    EXPECT_EQ (read, ours);
    return events;
}

// These helpers take a 0-based channel, as it appears in the status byte; a note off carries
// velocity 0.
ReadEvent on (int tick, int pitch, int velocity = 96, int channel = 0)   { return { tick, { (std::uint8_t) (0x90 | channel), (std::uint8_t) pitch, (std::uint8_t) velocity } }; }
ReadEvent off (int tick, int pitch, int channel = 0)                     { return { tick, { (std::uint8_t) (0x80 | channel), (std::uint8_t) pitch, 0 } }; }
ReadEvent sustain (int tick, int value, int channel = 0)                 { return { tick, { (std::uint8_t) (0xb0 | channel), 64, (std::uint8_t) value } }; }
// The same tempo event that referenceFile places at tick 0.
ReadEvent tempoAtStart()                                                 { return { 0, { 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20 } }; }
ReadEvent endOfTrack (int tick)                                          { return { tick, { 0xff, 0x2f, 0x00 } }; }

/** The file as the framework's own sequence and writer make it, built event by event in the
    order the rendering describes; its ordering and pairing scan the list, which is slow but
    plainly right. Releases past the Section's end are moved to it, as in the rendering. */
std::vector<std::uint8_t> referenceFile (const Project& project, const Harmony::RuntimeHarmony& harmony)
{
    // Mirrors the rendering: 960 ticks per beat, the channel clamped to 1..16, and note and pedal
    // releases cut off at the Section's total length.
    const auto& section = *project.getActiveSection();
    const auto channel = juce::jlimit (1, 16, project.midiChannel);
    // Total beats of all passes. It is needed before any event is added so releases can be
    // clamped; for example, a 2-beat Pattern played 3 times in a Section repeated twice gives 12
    // beats.
    double end = 0.0;

    for (int r = 0; r < section.repeatCount; ++r)
        for (const auto& pattern : section.sequence)
            for (int p = 0; p < pattern.repeatCount; ++p)
                end += pattern.lengthBeats;

    juce::MidiMessageSequence sequence;
    sequence.addEvent (juce::MidiMessage::tempoMetaEvent (500000).withTimeStamp (0.0));
    double offset = 0.0;

    for (int r = 0; r < section.repeatCount; ++r)
    {
        for (const auto& pattern : section.sequence)
        {
            for (int p = 0; p < pattern.repeatCount; ++p)
            {
                for (const auto& note : pattern.notes)
                {
                    // Notes the harmony cannot place come back negative and are left out.
                    const auto pitch = Harmony::mapTarget (note.target, note.octave, harmony);

                    if (pitch < 0)
                        continue;

                    const auto start = offset + note.startBeat;
                    sequence.addEvent (juce::MidiMessage::noteOn (channel, pitch, (juce::uint8) note.velocity).withTimeStamp (start * 960.0));
                    // The release is clamped to the Section end: a note at beat 1 lasting 8 beats
                    // in a 2-beat Section ends at beat 2, tick 1920.
                    sequence.addEvent (juce::MidiMessage::noteOff (channel, pitch).withTimeStamp (std::min (start + note.durationBeats, end) * 960.0));
                }

                for (const auto& pedal : pattern.pedal)
                {
                    const auto start = offset + pedal.startBeat;
                    sequence.addEvent (juce::MidiMessage::controllerEvent (channel, 64, pedal.value).withTimeStamp (start * 960.0));
                    // A pedal press sends its value and its release sends 0, both on controller
                    // 64.
                    sequence.addEvent (juce::MidiMessage::controllerEvent (channel, 64, 0).withTimeStamp (std::min (start + pedal.durationBeats, end) * 960.0));
                }

                // Each pass starts where the previous one ended, so repeats lie end to end.
                offset += pattern.lengthBeats;
            }
        }
    }

    // End of track sits at the Section's length in ticks; offset equals end here.
    sequence.addEvent (juce::MidiMessage::endOfTrack().withTimeStamp (offset * 960.0));
    // Links each note-on to its note-off the framework's way before the sequence is written as
    // format 1.
    sequence.updateMatchedPairs();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (sequence);
    juce::MemoryOutputStream out;
    file.writeTo (out, 1);
    return { static_cast<const std::uint8_t*> (out.getData()), static_cast<const std::uint8_t*> (out.getData()) + out.getDataSize() };
}

// The harmony these checks render against. Renders with nothing held must give the same bytes, so
// the Project's preview chord has to resolve to it.
Harmony::RuntimeHarmony cMajorSevenOnC()
{
    Harmony::ChordSymbol chord;
    EXPECT_TRUE (Harmony::parseChordSymbol ("Cmaj7", chord).wasOk());
    return Harmony::resolveProjectChord (chord, {});
}

void checkAgainstReference (const Project& project)
{
    // Random Projects must first pass the codec's validation, so a mismatch points at the
    // rendering rather than at bad input.
    ASSERT_TRUE (ProjectCodec::validate (project).wasOk()) << ProjectCodec::validate (project).getErrorMessage();
    const auto bytes = renderOk (project).bytes;
    EXPECT_EQ (bytes, referenceFile (project, cMajorSevenOnC()));
    // encode of finishedEvents must give the same bytes as render, which ties the two entry points
    // together.
    EXPECT_EQ (bytes, SectionMidiRender::encode (SectionMidiRender::finishedEvents (project.sections[0], cMajorSevenOnC(),
                                                                                    project.midiChannel)));
}

} // namespace

// One chord-index-0 note in a 4-beat Pattern; the whole file, length fields included, is compared
// byte for byte.
TEST (SectionMidiRender, WorkedExampleIsFortyThreeBytes)
{
    const auto project = makeProject ({ makePattern (4.0, { chordNote ("n1", 0.0, 1.0, 0) }) });
    const auto render = renderOk (project);

    const std::vector<std::uint8_t> expected {
        0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x01, 0x03, 0xC0,
        0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x15,
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
        0x00, 0x90, 0x30, 0x60,
        0x87, 0x40, 0x80, 0x30, 0x00,
        0x96, 0x40, 0xFF, 0x2F, 0x00 };

    EXPECT_EQ (render.bytes, expected);
    EXPECT_EQ (render.fileName, "Verse.mid");
    // The status message names the Section, the Pattern count and the chord.
    EXPECT_EQ (render.statusMessage, "Exported section 'Verse' (1 Patterns) on Cmaj7 to Verse.mid");
}

TEST (SectionMidiRender, EventsInFileOrder)
{
    struct Case
    {
        const char* name;
        Project project;
        std::vector<ReadEvent> expected;
    };

    // Channel 10 in the Project appears as 9 in the low nibble of every status byte.
    auto channelTen = makeProject ({ makePattern (4.0, { makeNote ("n1", 0.0, 4.0, 60) }, { { "p1", 0.0, 4.0, 127 } }) });
    channelTen.midiChannel = 10;

    // In the first case, a spans ticks 0 to 1920 and b spans 960 to 2880. The start of b forces a
    // release at 960, and both original releases still follow, giving three note-offs. In the
    // rounding case, 7.5 becomes 8 and 22.5 becomes 22, while 37.5 becomes 38.
    const std::vector<Case> cases {
        { "a note restarting while the same note sounds ends the earlier one first",
          makeProject ({ makePattern (4.0, { makeNote ("a", 0.0, 2.0, 60), makeNote ("b", 1.0, 2.0, 60) }) }),
          { tempoAtStart(), on (0, 60), off (960, 60), on (960, 60), off (1920, 60), off (2880, 60), endOfTrack (3840) } },

        { "a later note listed first ends at once",
          makeProject ({ makePattern (4.0, { makeNote ("late", 1.0, 1.0, 60), makeNote ("early", 0.0, 1.0, 60) }) }),
          { tempoAtStart(), on (0, 60), off (960, 60), on (960, 60), off (960, 60), off (1920, 60), endOfTrack (3840) } },

        { "pedal after the notes of its pass, channel 10 throughout",
          channelTen,
          { tempoAtStart(), on (0, 60, 96, 9), sustain (0, 127, 9), off (3840, 60, 9), sustain (3840, 0, 9), endOfTrack (3840) } },

        { "fractional ticks round to the nearest, halves to even",
          makeProject ({ makePattern (1.0, { makeNote ("third", 1.0 / 3.0, 1.0 / 3.0, 60),
                                             makeNote ("a", 1.0 / 128.0, 1.0 / 128.0, 62),      // 7.5 and 15 ticks
                                             makeNote ("b", 3.0 / 128.0, 2.0 / 128.0, 64) }) }), // 22.5 and 37.5 ticks
          { tempoAtStart(), on (8, 62), off (15, 62), on (22, 64), off (38, 64), on (320, 60), off (640, 60), endOfTrack (960) } },

        { "releases past the Section end end with it, before the end of track",
          makeProject ({ makePattern (2.0, { makeNote ("long", 1.0, 8.0, 60) }, { { "p", 0.5, 100.0, 90 } }) }),
          { tempoAtStart(), sustain (480, 90), on (960, 60), off (1920, 60), sustain (1920, 0), endOfTrack (1920) } },
    };

    // Each case is compared in file order, so the order of events on one tick is checked and not
    // just the set.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (readBack (renderOk (c.project).bytes), c.expected);
    }
}

TEST (SectionMidiRender, SectionAndPatternRepeatsLayPassesEndToEnd)
{
    // A 2-beat Pattern played 3 times in a Section played twice gives six passes of 1920 ticks
    // each.
    auto first = makePattern (2.0, { makeNote ("n", 0.5, 1.0, 60) }, {}, 3);
    const auto project = makeProject ({ first }, 2);
    const auto events = readBack (renderOk (project).bytes);

    // Tempo and end of track, plus one note-on and one note-off per pass.
    ASSERT_EQ (events.size(), 2u + 6u * 2u);

    for (int pass = 0; pass < 6; ++pass)
    {
        // Pass k has its note-on at 1920k + 480 (beat 0.5) and its note-off at 1920k + 1440 (beat
        // 1.5).
        EXPECT_EQ (events[(size_t) (1 + 2 * pass)], on (pass * 1920 + 480, 60));
        EXPECT_EQ (events[(size_t) (2 + 2 * pass)], off (pass * 1920 + 1440, 60));
    }

    // Twelve beats in all, which is tick 11520.
    EXPECT_EQ (events.back(), endOfTrack (6 * 2 * 960));
}

TEST (SectionMidiRender, SameBytesAsTheFrameworkSequenceAndWriter)
{
    // Random Sections full of what makes ordering and pairing hard: notes of a few pitches that
    // overlap and restart, starts that meet on shared ticks after rounding, releases past the end,
    // pedals, repeats and every channel.
    juce::Random random (20261213);

    // A fixed seed, so every run builds the same 60 Projects.
    for (int round = 0; round < 60; ++round)
    {
        SCOPED_TRACE (round);
        std::vector<Performance> sequence;
        const auto patternCount = 1 + random.nextInt (4);

        for (int p = 0; p < patternCount; ++p)
        {
            // Lengths run from 0.5 to 4.25 beats, sometimes plus a third of a beat, so pass
            // offsets fall off the tick grid.
            const auto length = 0.5 + random.nextInt (16) * 0.25 + (random.nextBool() ? 1.0 / 3.0 : 0.0);
            std::vector<NoteEvent> notes;
            std::vector<PedalEvent> pedals;
            const auto noteCount = random.nextInt (40);

            for (int n = 0; n < noteCount; ++n)
            {
                // Starts fall on eighths or thirds of a beat, capped just inside the Pattern.
                const auto start = std::min (length - 0.001, random.nextInt (64) * (random.nextBool() ? 0.125 : 1.0 / 3.0));
                // Durations run from a hair to well past the Pattern, so some releases land after
                // the Section end.
                const auto duration = 0.0001 + random.nextInt (24) * 0.25 + random.nextDouble() * (random.nextBool() ? 1.0 : 0.0);
                // Half the notes use one of only three fixed pitches, so notes of the same pitch
                // overlap often; the other half are chord notes with indexes -4 to 4.
                auto note = random.nextBool() ? makeNote ("n" + juce::String (n), start, duration, 60 + random.nextInt (3), 1 + random.nextInt (127))
                                              : chordNote ("n" + juce::String (n), start, duration, random.nextInt (9) - 4);
                // The octave shift is -1, 0 or 1 and is set on both kinds of note.
                note.octave = random.nextInt (3) - 1;
                notes.push_back (note);
            }

            // The bound is drawn again on every loop test, so the number of pedals is random but
            // not evenly spread.
            for (int e = 0; e < random.nextInt (4); ++e)
                pedals.push_back ({ "p" + juce::String (e), std::min (length - 0.001, random.nextInt (16) * 0.25),
                                    0.25 + random.nextInt (20) * 0.5, random.nextInt (128) });

            sequence.push_back (makePattern (length, notes, pedals, 1 + random.nextInt (3)));
        }

        auto project = makeProject (sequence, 1 + random.nextInt (3));
        // Any channel from 1 to 16.
        project.midiChannel = 1 + random.nextInt (16);
        checkAgainstReference (project);
    }
}

TEST (SectionMidiRender, SameBytesAsTheFrameworkWhereRoundingMeetsOrder)
{
    // Far into a long Section a beat holds few bits below the point: starts and releases a hair
    // apart in the Pattern become equal or swap places once shifted, and long notes reach over
    // many passes of a short Pattern.
    juce::Random random (7);

    // A fixed seed, so the 12 rounds repeat exactly.
    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE (round);
        std::vector<NoteEvent> notes;
        std::vector<PedalEvent> pedals;

        // 120 notes on pitch 60 or 61, starting near 0, 0.1 or 0.2 beats, lasting about 3.75 or
        // 0.5 beats.
        for (int n = 0; n < 120; ++n)
            notes.push_back (makeNote ("n" + juce::String (n), (n % 7) * 1.0e-13 + (n % 3) * 0.1,
                                       1.0e-13 * (n % 11) + (n % 4 == 0 ? 3.75 : 0.5 - 1.0e-13 * (n % 5)),
                                       60 + random.nextInt (2)));

        for (int e = 0; e < 6; ++e)
            pedals.push_back ({ "p" + juce::String (e), e * 1.0e-13, 0.75 + e * 1.0e-13, 64 });

        // A 256-beat Pattern played 8 times puts the short passes after at least 2048 beats; its
        // note ends half a beat before each pass does.
        auto longPattern = makePattern (256.0, { makeNote ("long", 0.0, 255.5, 70) }, {}, 8);
        // Even rounds use a 1-beat Pattern and odd rounds a third of a beat, so the 3.75-beat
        // notes outlast many passes.
        auto shortPattern = makePattern (round % 2 == 0 ? 1.0 : 1.0 / 3.0, notes, pedals, 1 + random.nextInt (8));
        checkAgainstReference (makeProject ({ longPattern, shortPattern, shortPattern }, 1 + random.nextInt (8)));
    }
}

TEST (SectionMidiRender, HarmonyFollowsThePitchSource)
{
    const std::vector<NoteEvent> notes { chordNote ("root", 0.0, 1.0, 0), chordNote ("octave", 1.0, 1.0, 7) };
    auto project = makeProject ({ makePattern (4.0, notes) });

    // Scale mode: one pass of D major from D3, so index 7 is an octave up.
    project.pitchSource = PitchSourceMode::scale;
    project.scale = { 2, "Major" };
    auto render = renderOk (project);
    auto events = readBack (render.bytes);
    // Tempo, two note-on/note-off pairs and end of track, so events[1] and events[3] are the two
    // note-ons.
    ASSERT_EQ (events.size(), 6u);
    EXPECT_EQ (events[1], on (0, 50));
    EXPECT_EQ (events[3], on (960, 62));
    EXPECT_EQ (render.statusMessage, "Exported section 'Verse' (1 Patterns) on D Major to Verse.mid");

    // Chord input with E, G and B held (lowest E): E minor replaces the preview chord.
    project.pitchSource = PitchSourceMode::chordInput;
    // The held chord is a 12-bit pitch-class mask with bits 4, 7 and 11 set, plus the pitch class
    // 4.
    render = renderOk (project, { (std::uint16_t) ((1 << 4) | (1 << 7) | (1 << 11)), 4 });
    events = readBack (render.bytes);
    // Index 0 now lands on 52 instead of 50.
    EXPECT_EQ (events[1], on (0, 52));
    EXPECT_EQ (render.statusMessage, "Exported section 'Verse' (1 Patterns) on Em to Verse.mid");

    // Nothing held: the preview chord, named as stored.
    project.previewChord = "F#m7";
    // With no chord held, rendering falls back to the stored preview chord.
    render = renderOk (project);
    EXPECT_EQ (readBack (render.bytes)[1], on (0, 54));
    EXPECT_EQ (render.statusMessage, "Exported section 'Verse' (1 Patterns) on F#m7 to Verse.mid");
}

TEST (SectionMidiRender, RendersAgainToTheSameBytes)
{
    const auto project = makeProject ({ makePattern (4.0, { chordNote ("n1", 0.0, 1.0, 2) }) });
    // Two renders of the same Project must give identical bytes.
    EXPECT_EQ (renderOk (project).bytes, renderOk (project).bytes);
}

TEST (SectionMidiRender, FailureTexts)
{
    Project empty;
    // A default Project has no Section to render.
    EXPECT_EQ (SectionMidiRender::render (empty, {}).error, "No active Section to export");

    // The bad note sits in the second Section; the message names it as Section 0.
    auto project = makeProject ({ makePattern (4.0, {}) });
    auto bad = project.sections[0];
    bad.name = "Chorus";
    // Velocity 0 lies outside the accepted range of 1 to 127.
    bad.sequence[0].notes.push_back (makeNote ("n1", 0.0, 1.0, 60, 0));
    project.sections.push_back (bad);
    project.activeSectionIndex = 1;
    const auto render = SectionMidiRender::render (project, {});
    EXPECT_TRUE (render.failed());
    EXPECT_TRUE (render.error.startsWith ("$.sections[0]")) << render.error;
    EXPECT_TRUE (render.error.endsWith ("velocity: must be between 1 and 127")) << render.error;
    // A failed render carries no bytes.
    EXPECT_TRUE (render.bytes.empty());

    // Validation already refuses a preview chord that does not parse.
    auto unparsable = makeProject ({ makePattern (4.0, {}) });
    unparsable.previewChord = "H7";
    EXPECT_EQ (SectionMidiRender::render (unparsable, {}).error, "$.previewChord: invalid chord root");
}

TEST (SectionMidiRender, FileNames)
{
    // Sixty-four four-byte characters: a valid 256-byte Section name that ".mid" takes past the
    // longest file name.
    juce::String emoji;

    // Each character is four bytes in UTF-8, so the name is 256 bytes in all.
    for (int i = 0; i < 64; ++i)
        emoji += juce::String::fromUTF8 ("\xF0\x9F\x8E\xB5");

    // activeIndex picks which of three identical Sections gets the name. When nothing usable is
    // left, as with "@#:?" at index 2, the fallback uses the 1-based number: "Section 3". The
    // colon is dropped from "Intro: take 2", 130 letters are cut to 128, and the emoji name keeps
    // 62 characters, 248 bytes, so ".mid" brings it to 252 where 63 characters would give 256.
    const struct
    {
        juce::String sectionName;
        int activeIndex;
        juce::String expected;
    } cases[] {
        { "Verse", 0, "Verse.mid" },
        { "Intro: take 2", 0, "Intro take 2.mid" },
        { "@#:?", 2, "Section 3.mid" },
        { juce::String::repeatedString ("a", 130), 0, juce::String::repeatedString ("a", 128) + ".mid" },
        { emoji, 0, emoji.substring (0, 62) + ".mid" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sectionName);
        auto project = makeProject ({ makePattern (4.0, {}) });
        // Three copies, so that activeIndex 2 exists.
        project.sections.resize (3, project.sections[0]);
        project.sections[(size_t) c.activeIndex].name = c.sectionName;
        project.activeSectionIndex = c.activeIndex;

        const auto name = SectionMidiRender::fileNameFor (project);
        EXPECT_EQ (name, c.expected);
        // Whatever the Section name, the result fits in 255 UTF-8 bytes.
        EXPECT_LE (name.getNumBytesAsUTF8(), 255u);
    }
}

TEST (SectionMidiRender, WritesANewFileOnlyAndNeverThroughALink)
{
    // createTempFile only names a fresh path, which becomes the folder here.
    const auto folder = juce::File::createTempFile ("render");
    ASSERT_TRUE (folder.createDirectory());
    const auto render = renderOk (makeProject ({ makePattern (4.0, { chordNote ("n1", 0.0, 1.0, 0) }) }));

    const auto file = folder.getChildFile (render.fileName);
    // The first write to a new path succeeds and stores exactly render.bytes.
    ASSERT_TRUE (render.writeTo (file).wasOk());
    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    EXPECT_EQ (std::vector<std::uint8_t> (static_cast<const std::uint8_t*> (written.getData()),
                                          static_cast<const std::uint8_t*> (written.getData()) + written.getSize()),
               render.bytes);

    // Writing again to the same path fails, because the file now exists.
    EXPECT_EQ (render.writeTo (file).getErrorMessage(), "Could not create MIDI file");

    const auto target = folder.getChildFile ("elsewhere.mid");
    const auto link = folder.getChildFile ("planted.mid");
    // A dangling link that points at a file that does not exist; writing through it must fail
    // without creating the target.
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (render.writeTo (link).getErrorMessage(), "Could not create MIDI file");
    EXPECT_FALSE (target.exists());

    // A parent folder that does not exist is not created, so the write fails.
    EXPECT_EQ (render.writeTo (folder.getChildFile ("missing/x.mid")).getErrorMessage(), "Could not create MIDI file");
    folder.deleteRecursively();
}
