#pragma once

#include <juce_core/juce_core.h>

namespace Tessary
{

/** An output stream that keeps nothing and only counts the bytes written to it: measuring a text
    this way costs no buffer the size of the text. */
class CountingOutputStream final : public juce::OutputStream
{
public:
    size_t getNumBytesWritten() const noexcept { return numBytes; }

    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return (juce::int64) numBytes; }

    bool write (const void*, size_t size) override
    {
        numBytes += size;
        return true;
    }

    bool writeRepeatedByte (juce::uint8, size_t count) override
    {
        numBytes += count;
        return true;
    }

private:
    size_t numBytes = 0;
};

} // namespace Tessary
