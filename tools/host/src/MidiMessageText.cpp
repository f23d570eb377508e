/*
 * Converts MIDI messages to and from short word commands. parse lowercases the first word and
 * sends "raw" to parseRaw, which reads hexadecimal bytes and checks them as one complete message.
 * Any other word is looked up in the forms table, which gives how many numbers may follow. Each
 * number is read with a range check, and the message is built with the framework's factory
 * functions. describe goes the other way: it names a channel message by its status nibble and
 * writes everything else as raw hexadecimal bytes.
 */
#include "MidiMessageText.h"

namespace TessaryHost::MidiMessageText
{
namespace
{

bool isDecimal (const juce::String& word)
{
    // Only ASCII digits count, so a sign or a decimal point fails here; negative numbers are
    // refused before any range check.
    return word.isNotEmpty() && word.containsOnly ("0123456789");
}

juce::Result readNumber (const juce::String& word, const char* what, int low, int high, int& value)
{
    // The six-digit cap keeps getIntValue away from very long words, and it applies even to
    // leading zeros. For example, "0000060" is seven characters and is refused although its value
    // is 60.
    if (! isDecimal (word) || word.length() > 6 || word.getIntValue() < low || word.getIntValue() > high)
        return juce::Result::fail (juce::String (what) + " must be a number from " + juce::String (low)
                                   + " to " + juce::String (high) + ", not \"" + word + "\"");

    value = word.getIntValue();
    return juce::Result::ok();
}

// One entry per named kind. minArgs and maxArgs count the numbers after the kind word, the channel
// included, so noteoff alone allows a range (2 or 3) because its velocity may be left out.
struct Form
{
    const char* name;
    int minArgs;
    int maxArgs;
};

constexpr Form forms[] = {
    { "noteon", 3, 3 }, { "noteoff", 2, 3 }, { "cc", 3, 3 }, { "program", 2, 2 },
    { "pitchbend", 2, 2 }, { "pressure", 2, 2 }, { "aftertouch", 3, 3 }, { "allnotesoff", 1, 1 },
};

// Each word after "raw" must be one or two hex digits and becomes one byte. The bytes must then
// form exactly one message: a status byte, the length that status implies (or f0 through f7 for
// sysex), and data bytes below 0x80.
juce::Result parseRaw (const juce::StringArray& words, juce::MidiMessage& result)
{
    juce::MemoryBlock bytes;

    for (int i = 1; i < words.size(); ++i)
    {
        const auto& word = words[i];

        if (word.isEmpty() || word.length() > 2 || ! word.containsOnly ("0123456789abcdefABCDEF"))
            return juce::Result::fail ("raw bytes must be hexadecimal, not \"" + word + "\"");

        // At most two hex digits, so the value always fits the byte it is cast to.
        const auto byte = (juce::uint8) word.getHexValue32();
        bytes.append (&byte, 1);
    }

    if (bytes.getSize() == 0)
        return juce::Result::fail ("raw needs at least one byte");

    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    const auto size = (int) bytes.getSize();

    // 0xff would be read as a file meta event, which never travels between host and plug-in.
    if (data[0] < 0x80 || data[0] == 0xff)
        return juce::Result::fail ("raw must start with a status byte other than ff");

    // Sysex has no fixed length, so only its closing byte is checked; "f0 7e f7" passes.
    if (data[0] == 0xf0)
    {
        if (data[size - 1] != 0xf7)
            return juce::Result::fail ("a raw sysex message must end with f7");
    }
    else if (juce::MidiMessage::getMessageLengthFromFirstByte (data[0]) != size)
    {
        // For non-sysex statuses the framework's length table decides. For example, "90 3c" fails
        // because a note-on needs 3 bytes.
        return juce::Result::fail ("raw status " + juce::String::toHexString (data[0]) + " needs "
                                   + juce::String (juce::MidiMessage::getMessageLengthFromFirstByte (data[0]))
                                   + " bytes");
    }

    // For sysex the final f7 is left out of the data-byte check, since it is itself at least 0x80.
    for (int i = 1; i < size - (data[0] == 0xf0 ? 1 : 0); ++i)
        if (data[i] >= 0x80)
            return juce::Result::fail ("raw data bytes must be below 80");

    result = juce::MidiMessage (data, size);
    return juce::Result::ok();
}

} // namespace

juce::Result parse (const juce::StringArray& words, juce::MidiMessage& result)
{
    if (words.isEmpty())
        return juce::Result::fail ("missing MIDI message");

    const auto kind = words[0].toLowerCase();

    if (kind == "raw")
        return parseRaw (words, result);

    const Form* form = nullptr;

    // The names in forms are distinct, so at most one entry matches.
    for (const auto& candidate : forms)
        if (kind == candidate.name)
            form = &candidate;

    if (form == nullptr)
        return juce::Result::fail ("unknown MIDI message \"" + words[0] + "\"");

    const auto numArgs = words.size() - 1;

    // For example, "noteoff 1 60 100 5" has 4 numbers and fails with "noteoff takes 2 or 3
    // numbers".
    if (numArgs < form->minArgs || numArgs > form->maxArgs)
        return juce::Result::fail (kind + " takes " + juce::String (form->minArgs)
                                   + (form->maxArgs != form->minArgs ? " or " + juce::String (form->maxArgs) : juce::String())
                                   + " numbers");

    // b stays 0 when noteoff has no velocity, so "noteoff 1 60" builds a note-off with velocity 0.
    int channel = 0, a = 0, b = 0;

    // Every form's minArgs is at least 1, so words[1] exists here and is always the channel.
    if (auto r = readNumber (words[1], "channel", 1, 16, channel); r.failed())
        return r;

    const auto readData = [&] (int index, const char* what, int high, int& value)
    {
        return readNumber (words[index], what, 0, high, value);
    };

    // In each branch the && chain stops at the first failing read, and r keeps that failure;
    // result is written only when every read succeeded.
    juce::Result r = juce::Result::ok();

    if (kind == "noteon")
    {
        if ((r = readData (2, "note", 127, a)).wasOk() && (r = readData (3, "velocity", 127, b)).wasOk())
            result = juce::MidiMessage::noteOn (channel, a, (juce::uint8) b);
    }
    else if (kind == "noteoff")
    {
        // With only two numbers, numArgs < 3 short-circuits the velocity read and r stays ok.
        if ((r = readData (2, "note", 127, a)).wasOk() && (numArgs < 3 || (r = readData (3, "velocity", 127, b)).wasOk()))
            result = juce::MidiMessage::noteOff (channel, a, (juce::uint8) b);
    }
    else if (kind == "cc")
    {
        if ((r = readData (2, "controller", 127, a)).wasOk() && (r = readData (3, "value", 127, b)).wasOk())
            result = juce::MidiMessage::controllerEvent (channel, a, b);
    }
    else if (kind == "program")
    {
        if ((r = readData (2, "program", 127, a)).wasOk())
            result = juce::MidiMessage::programChange (channel, a);
    }
    else if (kind == "pitchbend")
    {
        // The full 14-bit value is taken unsigned, from 0 to 16383, not as an offset from the
        // centre.
        if ((r = readData (2, "pitch bend", 16383, a)).wasOk())
            result = juce::MidiMessage::pitchWheel (channel, a);
    }
    else if (kind == "pressure")
    {
        if ((r = readData (2, "pressure", 127, a)).wasOk())
            result = juce::MidiMessage::channelPressureChange (channel, a);
    }
    else if (kind == "aftertouch")
    {
        if ((r = readData (2, "note", 127, a)).wasOk() && (r = readData (3, "value", 127, b)).wasOk())
            result = juce::MidiMessage::aftertouchChange (channel, a, b);
    }
    else // allnotesoff
    {
        // Only allnotesoff reaches here, because the form lookup accepted only the eight names. It
        // takes nothing beyond the channel, and r is still ok.
        result = juce::MidiMessage::allNotesOff (channel);
    }

    return r;
}

// Channel messages are decoded only when the byte count equals the length their status implies.
// System messages, sysex and odd lengths fall through to the raw hex form.
juce::String describe (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const auto size = message.getRawDataSize();

    // Decoded from the status byte itself: a note-on with velocity 0 stays a note-on here.
    if (size >= 2 && data[0] >= 0x80 && data[0] < 0xf0
        && size == juce::MidiMessage::getMessageLengthFromFirstByte (data[0]))
    {
        const auto channel = juce::String ((data[0] & 0x0f) + 1);
        const auto d1 = juce::String (data[1]);
        const auto d2 = size > 2 ? juce::String (data[2]) : juce::String();

        switch (data[0] & 0xf0)
        {
            case 0x80: return "noteoff " + channel + " " + d1 + " " + d2;
            case 0x90: return "noteon " + channel + " " + d1 + " " + d2;
            case 0xa0: return "aftertouch " + channel + " " + d1 + " " + d2;
            case 0xb0: return "cc " + channel + " " + d1 + " " + d2;
            case 0xc0: return "program " + channel + " " + d1;
            case 0xd0: return "pressure " + channel + " " + d1;
            // The two 7-bit data bytes come low byte first: "e0 00 40" gives 0 | (64 << 7) = 8192,
            // the centre.
            case 0xe0: return "pitchbend " + channel + " " + juce::String (data[1] | (data[2] << 7));
            default: break;
        }
    }

    juce::StringArray bytes;

    // Each byte is padded to two digits, so 0x0a is written "0a", never "a".
    for (int i = 0; i < size; ++i)
        bytes.add (juce::String::toHexString (data[i]).paddedLeft ('0', 2));

    return "raw " + bytes.joinIntoString (" ");
}

} // namespace TessaryHost::MidiMessageText
