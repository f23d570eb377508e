/*
 * Keeps a host transport: tempo, time signature, play state and a position held both in samples
 * and in quarter notes. A position set in one unit is converted to the other with the current
 * tempo and sample rate, so those must be set first. advance moves the position while playing, and
 * getPosition reports it with bar figures.
 */
#include "HostPlayHead.h"

#include <cmath>

namespace TessaryHost
{

void HostPlayHead::setSampleRate (double newSampleRate)
{
    sampleRate = newSampleRate;
}

void HostPlayHead::setTempo (double bpm)
{
    tempo = bpm;
}

void HostPlayHead::setTimeSignature (int newNumerator, int newDenominator)
{
    numerator = newNumerator;
    denominator = newDenominator;
}

void HostPlayHead::setPositionInBeats (double newBeats)
{
    beats = newBeats;
    // For example, 4 beats at 120 bpm and 48000 Hz is 4 × 60 / 120 × 48000 = 96000 samples.
    samples = (juce::int64) std::llround (newBeats * 60.0 / tempo * sampleRate);
}

void HostPlayHead::setPositionInSamples (juce::int64 newSamples)
{
    samples = newSamples;
    beats = (double) newSamples / sampleRate * tempo / 60.0;
}

void HostPlayHead::setPlaying (bool shouldPlay)
{
    playing = shouldPlay;
}

double HostPlayHead::beatsAfter (int numSamples) const noexcept
{
    return playing ? beats + (double) numSamples / sampleRate * tempo / 60.0 : beats;
}

void HostPlayHead::advance (int numSamples)
{
    if (! playing)
        return;

    // Beats are accumulated rather than derived from samples so that tempo changes keep the position.
    beats = beatsAfter (numSamples);
    samples += numSamples;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostPlayHead::getPosition() const
{
    // In 6/8 a bar is 6 × 4 / 8 = 3 quarter notes, so beat 7.5 lies in bar 2 (counted from 0),
    // which starts at 6.
    const auto quarterNotesPerBar = numerator * 4.0 / denominator;
    // A small tolerance keeps a position that is a bar line up to rounding on that bar.
    const auto bar = std::floor (beats / quarterNotesPerBar + 1.0e-9);

    PositionInfo info;
    info.setTimeInSamples (samples);
    info.setTimeInSeconds ((double) samples / sampleRate);
    info.setBpm (tempo);
    info.setTimeSignature (TimeSignature { numerator, denominator });
    info.setPpqPosition (beats);
    info.setPpqPositionOfLastBarStart (bar * quarterNotesPerBar);
    info.setBarCount ((juce::int64) bar);
    info.setIsPlaying (playing);
    info.setIsRecording (false);
    info.setIsLooping (false);
    return info;
}

} // namespace TessaryHost
