#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace Tessary
{

/** Writes JSON text with exact, repeatable bytes: the framework's layout (two-space indent, "\r\n"
    line ends in multi-line form, ", " and ": " separators in single-line form), text outside ASCII
    as UTF-8 rather than escapes, and numbers that read back as the same double.

    It can write a whole juce::var tree, or be driven value by value so a caller can stream a
    structure without building the tree first. Every place that makes or compares project text goes
    through it, so equal values always give equal bytes. */
class JsonFormatter
{
public:
    enum class Spacing
    {
        singleLine,
        multiLine
    };

    /** Bytes reach the stream in blocks: call flush() before looking at the stream while the
        formatter is still in use (the destructor flushes too). */
    JsonFormatter (juce::OutputStream& output, Spacing spacing);

    /** A formatter that keeps nothing and only counts what it would write: measuring a text this
        way costs no buffer and no copy of it. */
    explicit JsonFormatter (Spacing spacing);

    ~JsonFormatter();

    void flush();

    /** What a counting formatter has written so far: UTF-8 bytes, and the characters they make. */
    size_t getNumBytesWritten() const noexcept       { return numBytes; }
    size_t getNumCharactersWritten() const noexcept  { return numBytes - numContinuationBytes; }

    /** Containers. Inside an object, call key() before each value or container. */
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key (const juce::String& name);
    void key (const juce::Identifier& name);
    void key (const char* utf8Name);

    void writeInt (juce::int64 value);
    void writeDouble (double value);
    void writeString (const juce::String& text);
    void writeBool (bool value);
    void writeNull();

    /** A whole tree. Only dynamic objects, arrays, strings, numbers, booleans and void belong in
        JSON; anything else (methods, binary data, other objects) is written as null. */
    void write (const juce::var& value);

    static juce::String toString (const juce::var& value, Spacing spacing);
    static void writeToStream (juce::OutputStream& output, const juce::var& value, Spacing spacing);

    /** Number of UTF-8 bytes toString would give, without building the text. */
    static size_t measure (const juce::var& value, Spacing spacing);

    /** The text of one double: the framework's number form (at most 15 decimal places where that
        reads back exactly, up to 17 significant digits where it does not); "null" when not finite. */
    static juce::String formatDouble (double value);

private:
    struct Level
    {
        bool isObject = false;
        int count = 0;
    };

    void beginValue();
    void beginContainer (bool isObject, char opening);
    void endContainer (bool isObject, char closing);
    void writeKey (juce::CharPointer_UTF8 name);
    void newLine (int depth);
    void writeIndent (size_t numSpaces);
    void writeQuoted (juce::CharPointer_UTF8 text);
    void writeRaw (const char* text, size_t numBytes);
    void writeRawSlowly (const char* text, size_t numBytes);
    void writeByte (char byte);

    juce::OutputStream* const out;
    const Spacing spacing;
    std::vector<Level> levels;
    bool keyWritten = false;

    // Large enough that the stream sees few writes, small enough for the stack.
    static constexpr size_t bufferSize = 8192;
    size_t used = 0;
    char buffer[bufferSize];

    size_t numBytes = 0, numContinuationBytes = 0;

    JUCE_DECLARE_NON_COPYABLE (JsonFormatter)
};

} // namespace Tessary
