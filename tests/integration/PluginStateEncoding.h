#pragma once

#include "Deliverables.h"
#include "HostStateDecoder.h"

#include "../support/OutsideJson.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

/** Hands the plug-in bytes of our choice through the host's own state format, as a host restoring
    a saved song would: the VST3 component state (keeping the wrapper's private section) or the LV2
    state string. */
inline juce::Result setPluginStateThroughHost (TessaryHost::PluginHarness& harness, const juce::MemoryBlock& pluginState)
{
    return harness.setPluginState (pluginState);
}

inline juce::MemoryBlock pluginStateOf (const TessaryHost::PluginHarness& harness)
{
    juce::MemoryBlock state;
    const auto decoded = harness.getPluginState (state);
    EXPECT_TRUE (decoded.wasOk()) << decoded.getErrorMessage();
    return state;
}

inline juce::MemoryBlock bytesOf (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), (size_t) text.getNumBytesAsUTF8());
}

/** The plug-in's saved project (its state without a baseline), as a JSON object to change; void
    when the state is no JSON (a failure is recorded for anything but an object). */
inline juce::var projectObjectOf (const TessaryHost::PluginHarness& harness)
{
    auto project = TessaryTest::parseOutsideJson (pluginStateOf (harness).toString());
    EXPECT_NE (project.getDynamicObject(), nullptr);
    return project;
}

/** The project with its first Section copied under the given names, the given one active. A
    project without one gets a failure recorded and comes back as an object all the same, so that
    the caller's changes to it fail the test rather than the test program. */
inline juce::var withSections (const juce::var& project, const juce::StringArray& names, int active)
{
    auto copy = project.clone();
    const auto section = TessaryTest::jsonAt (copy, "sections", 0);

    if (copy.getDynamicObject() == nullptr || section.getDynamicObject() == nullptr)
    {
        ADD_FAILURE() << "no Section to copy in the project " << juce::JSON::toString (project, true);
        return copy.getDynamicObject() != nullptr ? copy : juce::var (new juce::DynamicObject());
    }

    juce::Array<juce::var> sections;

    for (const auto& name : names)
    {
        auto s = section.clone();
        s.getDynamicObject()->setProperty ("name", name);
        sections.add (s);
    }

    copy.getDynamicObject()->setProperty ("sections", sections);
    copy.getDynamicObject()->setProperty ("activeSectionIndex", active);
    return copy;
}

inline juce::MemoryBlock stateBytesOf (const juce::var& object)
{
    return bytesOf (juce::JSON::toString (object, true));
}
