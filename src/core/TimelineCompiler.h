#pragma once

#include "CompiledProject.h"
#include "Project.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace Tessary
{

/** Turns a project into its playing form: one flat, time-sorted timeline per Section.
    Runs off the audio thread whenever the project changes, so the audio thread only walks
    sorted arrays. */
class TimelineCompiler
{
public:
    /** Largest number of entries (notes plus pedal events) one Section timeline may hold. */
    static constexpr int maxTimelineEntries = 32768;

    /** On success replaces out with the new compiled project; on failure leaves out as it was. */
    static juce::Result compile (const Project& project, std::shared_ptr<const CompiledProject>& out);

    /** compile for a project that has just passed ProjectCodec::validate, without checking it again. */
    static juce::Result compileValidated (const Project& project, std::shared_ptr<const CompiledProject>& out);
};

} // namespace Tessary
