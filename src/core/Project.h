#pragma once

#include "Section.h"

#include <vector>

namespace Tessary
{

/** Where note pitches come from at play time. */
enum class PitchSourceMode : int
{
    chordInput = 0,
    scale = 1
};

/** Whether the active Section loops or playback advances through all Sections. */
enum class SectionPlaybackMode : int
{
    loopSection = 0,
    advanceSections = 1
};

/** The project's scale: a tonic pitch class and a scale name known to the harmony module. */
struct ScaleSpec
{
    int root = 0;
    juce::String name { "Major" };
};

/** The whole document. Nothing here checks itself: limits are enforced by validation. */
struct Project
{
    int version = 7;
    juce::String identityName { "Main" };
    int midiChannel = 1;
    PitchSourceMode pitchSource = PitchSourceMode::chordInput;
    ScaleSpec scale;
    juce::String previewChord { "Cmaj7" };
    SectionPlaybackMode sectionPlaybackMode = SectionPlaybackMode::loopSection;
    std::vector<Section> sections;
    int activeSectionIndex = 0;

    /** -1 without Sections, otherwise activeSectionIndex clamped to the Sections present. */
    int getActiveSectionIndex() const noexcept;

    Section* getActiveSection() noexcept;
    const Section* getActiveSection() const noexcept;

private:
    template <typename Self>
    static auto* activeSectionOf (Self& self) noexcept;
};

/** Exact, case-sensitive; leaves the output untouched and returns false for any other text. */
bool parsePitchSourceMode (const juce::String& text, PitchSourceMode& out);

} // namespace Tessary
