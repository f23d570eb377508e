#pragma once

#include <array>
#include <cstddef>

namespace Tessary::Harmony
{

/** Which notes are held on which MIDI channel of the chord input; fixed size for the audio thread. */
struct OmniHeldChordState
{
    std::array<std::array<bool, 128>, 16> held {};

    bool isHeld (int channel, int note) const noexcept
    {
        return isValid (channel, note) && held[(std::size_t) channel - 1][(std::size_t) note];
    }

    void setHeld (int channel, int note, bool isNowHeld) noexcept
    {
        if (isValid (channel, note))
            held[(std::size_t) channel - 1][(std::size_t) note] = isNowHeld;
    }

    bool isHeldOnAnyChannel (int note) const noexcept
    {
        for (int channel = 1; channel <= 16; ++channel)
            if (isHeld (channel, note))
                return true;

        return false;
    }

private:
    static bool isValid (int channel, int note) noexcept
    {
        return channel >= 1 && channel <= 16 && note >= 0 && note < 128;
    }
};

} // namespace Tessary::Harmony
