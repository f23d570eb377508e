#pragma once

#include <juce_core/juce_core.h>

namespace Tessary
{

/** An output stream that keeps nothing and only counts the bytes written to it, and the UTF-8
    characters they make: measuring a text this way costs no buffer the size of the text. */
class CountingOutputStream final : public juce::OutputStream
{
public:
    size_t getNumBytesWritten() const noexcept      { return numBytes; }
    size_t getNumCharactersWritten() const noexcept { return numBytes - numContinuationBytes; }

    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return (juce::int64) numBytes; }

    bool write (const void* data, size_t size) override
    {
        const auto* bytes = static_cast<const juce::uint8*> (data);

        for (size_t i = 0; i < size; ++i)
            numContinuationBytes += (bytes[i] & 0xc0) == 0x80 ? 1 : 0;

        numBytes += size;
        return true;
    }

    bool writeRepeatedByte (juce::uint8 byte, size_t count) override
    {
        numContinuationBytes += (byte & 0xc0) == 0x80 ? count : 0;
        numBytes += count;
        return true;
    }

private:
    size_t numBytes = 0;
    size_t numContinuationBytes = 0;
};

} // namespace Tessary
