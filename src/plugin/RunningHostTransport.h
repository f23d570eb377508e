#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Reads the host's transport once per block for block processing: play state, tempo (clamped to
    20..400 bpm, 120 when not given) and the quarter-note position when the host gives one.

    The LV2 wrapper fills its play head only in blocks in which the host sent a time position, and
    hosts such as jalv send one only when the transport changes. With keepBetweenReports, a block
    without any transport information therefore continues the last report: same play state and
    tempo, and the position moved on by the blocks since, at the tempo used for them. Without it,
    such a block counts as stopped. Audio thread only; no allocation. */
class RunningHostTransport
{
public:
    struct Reading
    {
        bool isPlaying = false;
        double bpm = 120.0;
        bool hasPosition = false;
        double ppqPosition = 0.0;
    };

    explicit RunningHostTransport (bool keepBetweenReports) noexcept;

    /** The transport for a block of numSamples samples at sampleRate (below 1 counts as 1). */
    Reading read (juce::AudioPlayHead* playHead, int numSamples, double sampleRate) noexcept;

private:
    bool keepBetweenReports = false;
    bool hasReport = false;
    Reading continuation;
};
