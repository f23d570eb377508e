/*
 * Turns the play head's report into a Reading once per block. When reports are kept, each block
 * also stores where the next block would start. A block with no report then repeats the last one,
 * with its position moved on by the length of this block in beats while playing with a known
 * position.
 */
#include "RunningHostTransport.h"

#include <cmath>

RunningHostTransport::RunningHostTransport (bool keep) noexcept : keepBetweenReports (keep) {}

RunningHostTransport::Reading RunningHostTransport::read (juce::AudioPlayHead* playHead, int numSamples,
                                                          double sampleRate) noexcept
{
    juce::Optional<juce::AudioPlayHead::PositionInfo> position;

    if (playHead != nullptr)
        position = playHead->getPosition();

    // Default: stopped, 120 bpm, no position; a block without a report keeps it unless a report is
    // continued.
    Reading reading;

    if (position.hasValue())
    {
        reading.isPlaying = position->getIsPlaying();

        if (const auto bpm = position->getBpm())
            reading.bpm = *bpm;

        if (const auto ppq = position->getPpqPosition())
        {
            reading.hasPosition = true;
            reading.ppqPosition = *ppq;
        }

        hasReport = true;
    }
    else if (keepBetweenReports && hasReport)
    {
        reading = continuation;
    }

    // A non-finite tempo becomes 120 before the clamp; 500 clamps to 400 and 10 to 20.
    reading.bpm = juce::jlimit (20.0, 400.0, std::isfinite (reading.bpm) ? reading.bpm : 120.0);

    if (keepBetweenReports)
    {
        // The same arithmetic as the block's own end beat, so the next block shows no jump.
        continuation = reading;

        if (reading.isPlaying && reading.hasPosition)
            continuation.ppqPosition = reading.ppqPosition
                                     + numSamples * (reading.bpm / (juce::jmax (1.0, sampleRate) * 60.0));
    }

    return reading;
}
