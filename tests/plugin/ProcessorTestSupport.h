#pragma once

#include "core/JsonFormatter.h"
#include "core/PerformanceLibrary.h"
#include "core/ProjectCodec.h"
#include "plugin/TessaryAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ProcessorTestSupport
{

/** The initial project with one Section per name, each a copy of the initial Section. */
inline Tessary::Project makeProject (const std::vector<juce::String>& sectionNames, int activeSection = 0)
{
    auto project = Tessary::PerformanceLibrary::makeInitialProject();
    project.identityName = "Quiet Heron";
    const auto section = project.sections.front();
    project.sections.clear();

    for (const auto& name : sectionNames)
    {
        project.sections.push_back (section);
        project.sections.back().name = name;
    }

    project.activeSectionIndex = activeSection;
    return project;
}

/** The same project with one note made louder: a musical change. */
inline Tessary::Project withLouderFirstNote (Tessary::Project project, int sectionIndex = 0)
{
    auto& note = project.sections[(size_t) sectionIndex].sequence.front().notes.front();
    note.velocity = note.velocity < 127 ? note.velocity + 1 : 1;
    return project;
}

/** A Section whose repeats lay out more events than a compiled timeline may hold; it validates. */
inline Tessary::Project withOversizedSection (Tessary::Project project)
{
    auto& pattern = project.sections.front().sequence.front();
    pattern.lengthBeats = 256.0;
    pattern.notes.resize (1);
    pattern.pedal.clear();

    for (int i = 1; i < 2048; ++i)
    {
        auto note = pattern.notes.front();
        note.id = "dense" + juce::String (i);
        note.startBeat = (i % 1024) * 0.25;
        pattern.notes.push_back (note);
    }

    pattern.repeatCount = 8;
    project.sections.front().repeatCount = 3;
    return project;
}

inline juce::String jsonOf (const Tessary::Project& project)
{
    return Tessary::ProjectCodec::toJson (project);
}

inline juce::String currentJson (const TessaryAudioProcessor& processor)
{
    return jsonOf (processor.getProjectCopy());
}

inline juce::MemoryBlock stateOf (TessaryAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

inline juce::String stateTextOf (TessaryAudioProcessor& processor)
{
    return stateOf (processor).toString();
}

inline void restore (TessaryAudioProcessor& processor, const juce::MemoryBlock& state)
{
    processor.setStateInformation (state.getData(), (int) state.getSize());
}

inline void restore (TessaryAudioProcessor& processor, const juce::String& text)
{
    processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
}

/** Host state text as a host would have saved it: the project, then optionally a baseline. */
inline juce::String stateTextFor (const Tessary::Project& project, const Tessary::Project* baseline = nullptr)
{
    auto state = Tessary::ProjectCodec::toVar (project);

    if (baseline != nullptr)
        state.getDynamicObject()->setProperty ("editBaseline", Tessary::ProjectCodec::toVar (*baseline));

    return Tessary::JsonFormatter::toString (state, Tessary::JsonFormatter::Spacing::singleLine);
}

/** What the processor tells its host, as the framework's wrappers hear it. */
struct HostNotifications : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float newValue) override
    {
        ++valueChanges;
        lastValue = newValue;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        parameterInfoChanges += details.parameterInfoChanged ? 1 : 0;
        nonParameterStateChanges += details.nonParameterStateChanged ? 1 : 0;
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestureBegins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override   { ++gestureEnds; }

    int valueChanges = 0;
    float lastValue = -1.0f;
    int parameterInfoChanges = 0;
    int nonParameterStateChanges = 0;
    int gestureBegins = 0;
    int gestureEnds = 0;
};

/** Counts the processor's change broadcasts, delivered synchronously on request. */
struct ChangeCounter : public juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

/** A processor with listeners attached, as one instance in a host. */
struct ProcessorFixture : public ::testing::Test
{
    ProcessorFixture()
    {
        processor.addListener (&host);
        processor.addChangeListener (&changes);
    }

    ~ProcessorFixture() override
    {
        processor.removeChangeListener (&changes);
        processor.removeListener (&host);
    }

    /** Starts the counts afresh after a setup step. */
    void forgetNotifications()
    {
        processor.dispatchPendingMessages();
        host = {};
        changes.count = 0;
        processor.releaseNotesRequested.store (false);
        processor.resyncRequested.store (false);
    }

    int deliveredChangeMessages()
    {
        processor.dispatchPendingMessages();
        return changes.count;
    }

    /** Makes the project current and written, with nothing to undo. */
    void startFrom (const Tessary::Project& project)
    {
        ASSERT_TRUE (processor.replaceProject (project, false).wasOk());
        ASSERT_TRUE (processor.writeProjectChanges().wasOk());
        processor.undoManager.clearUndoHistory();
        forgetNotifications();
    }

    juce::RangedAudioParameter& parameter() { return *processor.sectionParameter; }

    TessaryAudioProcessor processor;
    HostNotifications host;
    ChangeCounter changes;
};

} // namespace ProcessorTestSupport
