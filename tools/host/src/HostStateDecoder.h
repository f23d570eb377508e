#pragma once

#include <juce_core/juce_core.h>

namespace TessaryHost::HostStateDecoder
{

/** The plug-in's own getStateInformation bytes inside the state the framework's VST3 host keeps:
    a binary-wrapped XML whose IComponent element holds the component state, to which the
    framework's VST3 wrapper appends its private data and a magic identifier. */
juce::Result decodeVst3 (const juce::MemoryBlock& hostState, juce::MemoryBlock& pluginState);

/** The same inside the state the framework's LV2 host keeps: a Turtle preset whose
    <URI:StateString> value is the plug-in's bytes in the framework's base-64 form. */
juce::Result decodeLv2 (const juce::MemoryBlock& hostState, juce::MemoryBlock& pluginState);

/** The host state with the plug-in's bytes in it replaced by pluginState; everything else the
    host or the wrapper keeps there stays as it was. */
juce::Result replaceVst3 (const juce::MemoryBlock& hostState, const juce::MemoryBlock& pluginState,
                          juce::MemoryBlock& replacedHostState);
juce::Result replaceLv2 (const juce::MemoryBlock& hostState, const juce::MemoryBlock& pluginState,
                         juce::MemoryBlock& replacedHostState);

} // namespace TessaryHost::HostStateDecoder
