#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

/** A host transport for tests that drive the processor directly. Moves on by itself while
    playing, at the tempo it reports; each field can be withheld to play a host that omits it. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    bool reportsPosition = true;          // false: getPosition() gives nothing at all
    bool playing = false;
    std::optional<double> bpm { 120.0 };  // empty: no tempo given
    bool givesPpq = true;
    double ppq = 0.0;
    double sampleRate = 48000.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! reportsPosition)
            return {};

        PositionInfo info;
        info.setIsPlaying (playing);

        if (bpm.has_value())
            info.setBpm (*bpm);

        if (givesPpq)
            info.setPpqPosition (ppq);

        return info;
    }

    void advance (int numSamples)
    {
        if (playing)
            ppq += numSamples * bpm.value_or (120.0) / (60.0 * sampleRate);
    }
};
