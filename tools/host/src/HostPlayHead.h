#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace TessaryHost
{

/** The transport a host shows a plug-in: tempo, time signature, position and play state.
    Moves forward by itself while playing; jumps and tempo changes take effect from the next block. */
class HostPlayHead : public juce::AudioPlayHead
{
public:
    void setSampleRate (double newSampleRate);
    void setTempo (double bpm);
    void setTimeSignature (int numerator, int denominator);
    /** Jumps to a position in quarter notes; the sample position follows at the current tempo. */
    void setPositionInBeats (double beats);
    /** Jumps to a position in samples; the beat position follows at the current tempo. */
    void setPositionInSamples (juce::int64 samples);
    void setPlaying (bool shouldPlay);

    /** Moves the transport on by one block; a stopped transport stays where it is. */
    void advance (int numSamples);

    double getSampleRate() const noexcept           { return sampleRate; }
    double getTempo() const noexcept                { return tempo; }
    int getNumerator() const noexcept               { return numerator; }
    int getDenominator() const noexcept             { return denominator; }
    double getPositionInBeats() const noexcept      { return beats; }
    juce::int64 getPositionInSamples() const noexcept { return samples; }
    bool isPlaying() const noexcept                 { return playing; }

    /** The quarter-note position a given number of samples after the current one, while playing. */
    double beatsAfter (int numSamples) const noexcept;

    juce::Optional<PositionInfo> getPosition() const override;

private:
    double sampleRate = 48000.0;
    double tempo = 120.0;
    int numerator = 4;
    int denominator = 4;
    double beats = 0.0;
    juce::int64 samples = 0;
    bool playing = false;
};

} // namespace TessaryHost
