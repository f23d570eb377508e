// The harness's own arithmetic and text forms, which every integration result depends on.

#include "HarnessOutput.h"
#include "HostPlayHead.h"
#include "MidiMessageText.h"

#include <gtest/gtest.h>

using namespace TessaryHost;

namespace
{

// Splits on single spaces with no quote characters, the same word list MidiMessageText::parse
// receives.
juce::StringArray words (const char* text)
{
    return juce::StringArray::fromTokens (text, " ", "");
}

// Shows that the play head converts beats through the current tempo and sample rate, moves only
// while playing, and keeps its beat position across a tempo change.
TEST (HarnessPlayHead, AdvancesOnlyWhilePlayingAndKeepsPositionAcrossTempoChanges)
{
    HostPlayHead playHead;
    playHead.setSampleRate (48000.0);
    playHead.setTempo (120.0);

    // Not playing yet, so 24000 samples move nothing.
    playHead.advance (24000);
    EXPECT_EQ (playHead.getPositionInBeats(), 0.0);
    EXPECT_EQ (playHead.getPositionInSamples(), 0);

    playHead.setPlaying (true);
    playHead.advance (24000);   // half a second at 120: one beat
    EXPECT_DOUBLE_EQ (playHead.getPositionInBeats(), 1.0);

    playHead.setTempo (60.0);
    playHead.advance (48000);   // one second at 60: one more beat
    EXPECT_DOUBLE_EQ (playHead.getPositionInBeats(), 2.0);
    // 24000 samples at 120 plus 48000 at 60 add up to 72000.
    EXPECT_EQ (playHead.getPositionInSamples(), 72000);
    // Half a second more at 60 is half a beat past 2.0.
    EXPECT_DOUBLE_EQ (playHead.beatsAfter (24000), 2.5);

    playHead.setPositionInBeats (8.0);
    // The conversion uses the current tempo, not the history: 8 beats at 60 is 8 s, or 384000
    // samples at 48000.
    EXPECT_EQ (playHead.getPositionInSamples(), 384000);
    // 96000 samples is 2 s, which at 60 is 2 beats.
    playHead.setPositionInSamples (96000);
    EXPECT_DOUBLE_EQ (playHead.getPositionInBeats(), 2.0);
}

TEST (HarnessPlayHead, ReportsBarsInTheTimeSignature)
{
    // A bar's length in quarter notes is numerator × 4 / denominator, so 7/8 is 3.5 quarters and
    // 3.49 still lies in bar 0, while 3/4 at 7.0 falls in bar 2, which starts at 6.0.
    struct Case { int numerator, denominator; double beats; double barStart; juce::int64 bar; };
    const Case cases[] = {
        { 4, 4, 0.0, 0.0, 0 },
        { 4, 4, 7.99, 4.0, 1 },
        { 3, 4, 7.0, 6.0, 2 },
        { 6, 8, 3.0, 3.0, 1 },    // a 6/8 bar is three quarter notes
        { 7, 8, 3.49, 0.0, 0 },
    };

    for (const auto& c : cases)
    {
        HostPlayHead playHead;
        playHead.setTimeSignature (c.numerator, c.denominator);
        playHead.setPositionInBeats (c.beats);
        playHead.setPlaying (true);

        const auto position = playHead.getPosition();
        ASSERT_TRUE (position.hasValue());
        EXPECT_DOUBLE_EQ (*position->getPpqPositionOfLastBarStart(), c.barStart) << c.numerator << "/" << c.denominator << " at " << c.beats;
        EXPECT_EQ (*position->getBarCount(), c.bar);
        EXPECT_EQ (position->getTimeSignature()->numerator, c.numerator);
        EXPECT_TRUE (position->getIsPlaying());
        // No tempo is set in this test, so 120 is the play head's own default.
        EXPECT_DOUBLE_EQ (*position->getBpm(), 120.0);
    }
}

TEST (HarnessOutputFile, TicksFollowTheTempoTheRunHad)
{
    // 120 bpm in 4/4 from the start, then 60 bpm in 3/4 from sample 48000.
    const std::vector<TempoMark> marks { { 0, 120.0, 4, 4 }, { 48000, 60.0, 3, 4 } };

    // 24000 samples at 120 is one quarter, so 960 ticks to the quarter; 96000 is two quarters at
    // 120 plus one at 60, which gives 2880.
    EXPECT_DOUBLE_EQ (HarnessOutput::samplesToTicks (24000, marks, 48000.0), 960.0);
    EXPECT_DOUBLE_EQ (HarnessOutput::samplesToTicks (48000, marks, 48000.0), 1920.0);
    EXPECT_DOUBLE_EQ (HarnessOutput::samplesToTicks (96000, marks, 48000.0), 2880.0);

    std::vector<CollectedMidiEvent> events (2);
    events[0].sample = 24000;
    events[0].message = juce::MidiMessage::noteOn (2, 60, (juce::uint8) 90);
    events[1].sample = 96000;
    events[1].message = juce::MidiMessage::noteOff (2, 60);

    // Through the written bytes, as a reader of the file sees it.
    juce::MemoryOutputStream bytes;
    // Written as a type 1 file and read back, so the checks see the tracks a MIDI file reader
    // would.
    ASSERT_TRUE (HarnessOutput::makeMidiFile (events, marks, 48000.0).writeTo (bytes, 1));
    juce::MemoryInputStream input (bytes.getData(), bytes.getDataSize(), false);
    juce::MidiFile file;
    ASSERT_TRUE (file.readFrom (input));

    EXPECT_EQ (file.getTimeFormat(), HarnessOutput::ticksPerQuarterNote);
    // Track 0 carries the tempo and time-signature meta events and track 1 the notes.
    ASSERT_EQ (file.getNumTracks(), 2);

    juce::MidiMessageSequence tempos;
    file.findAllTempoEvents (tempos);
    ASSERT_EQ (tempos.getNumEvents(), 2);
    EXPECT_EQ (tempos.getEventPointer (1)->message.getTimeStamp(), 1920.0);
    EXPECT_DOUBLE_EQ (tempos.getEventPointer (1)->message.getTempoSecondsPerQuarterNote(), 1.0);

    juce::MidiMessageSequence signatures;
    file.findAllTimeSigEvents (signatures);
    ASSERT_EQ (signatures.getNumEvents(), 2);

    std::vector<juce::MidiMessage> notes;

    // Meta events can sit on the note track too, so only channel messages are collected.
    for (const auto* event : *file.getTrack (1))
        if (! event->message.isMetaEvent())
            notes.push_back (event->message);

    ASSERT_EQ (notes.size(), 2u);
    EXPECT_TRUE (notes[0].isNoteOn());
    EXPECT_EQ (notes[0].getTimeStamp(), 960.0);
    EXPECT_TRUE (notes[1].isNoteOff());
    EXPECT_EQ (notes[1].getTimeStamp(), 2880.0);
}

TEST (HarnessOutputText, OneLinePerEventWithSampleBlockOffsetAndMessage)
{
    std::vector<CollectedMidiEvent> events (2);
    // 24576 is block 48 at 512 samples per block, and 25000 lies 424 samples into that same block.
    events[0] = { 24576, 48, 0, 0.0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) };
    events[1] = { 25000, 48, 424, 0.0, juce::MidiMessage::controllerEvent (16, 64, 0) };

    // The fourth field of each event does not appear in the text line.
    EXPECT_EQ (HarnessOutput::formatAsText (events), "24576 48 0 noteon 1 60 100\n25000 48 424 cc 16 64 0\n");
    EXPECT_EQ (HarnessOutput::formatAsText ({}), "");
}

TEST (HarnessMidiText, DescribedMessagesParseBackToTheSameBytes)
{
    const juce::uint8 sysex[] = { 0xf0, 0x7d, 0x01, 0xf7 };
    const juce::uint8 noteOnZero[] = { 0x93, 0x40, 0x00 };

    const std::pair<juce::MidiMessage, const char*> cases[] = {
        { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), "noteon 1 60 100" },
        { juce::MidiMessage (noteOnZero, 3), "noteon 4 64 0" },     // stays a note-on with velocity 0
        { juce::MidiMessage::noteOff (16, 127, (juce::uint8) 64), "noteoff 16 127 64" },
        { juce::MidiMessage::controllerEvent (3, 7, 127), "cc 3 7 127" },
        { juce::MidiMessage::programChange (10, 0), "program 10 0" },
        { juce::MidiMessage::pitchWheel (2, 16383), "pitchbend 2 16383" },
        { juce::MidiMessage::channelPressureChange (5, 9), "pressure 5 9" },
        { juce::MidiMessage::aftertouchChange (6, 61, 70), "aftertouch 6 61 70" },
        { juce::MidiMessage (sysex, 4), "raw f0 7d 01 f7" },
        { juce::MidiMessage (0xf8), "raw f8" },
    };

    for (const auto& [message, text] : cases)
    {
        EXPECT_EQ (MidiMessageText::describe (message), text);

        juce::MidiMessage parsed;
        const auto result = MidiMessageText::parse (words (text), parsed);
        ASSERT_TRUE (result.wasOk()) << text << ": " << result.getErrorMessage();
        // Sizes are compared first so the memcmp stays within both buffers.
        EXPECT_TRUE (parsed.getRawDataSize() == message.getRawDataSize()
                     && std::memcmp (parsed.getRawData(), message.getRawData(), (size_t) message.getRawDataSize()) == 0)
            << text;
    }

    juce::MidiMessage parsed;
    // A note-off without a velocity is accepted.
    ASSERT_TRUE (MidiMessageText::parse (words ("noteoff 1 60"), parsed).wasOk());
    EXPECT_TRUE (parsed.isNoteOff());
    ASSERT_TRUE (MidiMessageText::parse (words ("allnotesoff 2"), parsed).wasOk());
    EXPECT_TRUE (parsed.isAllNotesOff());
    EXPECT_EQ (parsed.getChannel(), 2);
}

TEST (HarnessMidiText, RejectsWhatIsNotAMidiMessage)
{
    // Each case must fail: channels outside 1 to 16, a note above 127, too few or too many words,
    // a non-number, a pitch bend past 14 bits, an unknown word, and raw bytes that are empty,
    // start with a data byte, are cut short, leave a SysEx open, put a status byte in a data slot,
    // form a meta event or hold a non-hex digit.
    for (const auto* text : { "noteon 0 60 100", "noteon 17 60 100", "noteon 1 128 100", "noteon 1 60",
                              "noteon 1 60 100 5", "cc 1 x 3", "pitchbend 1 16384", "chord 1 60",
                              "raw", "raw 3c 40", "raw 90 3c", "raw f0 7d 01", "raw 90 3c c0", "raw ff 2f 00",
                              "raw 9g 3c 40", "noteon -1 60 100" })
    {
        juce::MidiMessage parsed;
        EXPECT_TRUE (MidiMessageText::parse (words (text), parsed).failed()) << text;
    }
}

} // namespace
