#include "HostStateDecoder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

namespace TessaryHost::HostStateDecoder
{
namespace
{

constexpr auto privateDataMagic = "JUCEPrivateData";

juce::uint64 readUint64 (const char* bytes)
{
    juce::uint64 value = 0;
    std::memcpy (&value, bytes, sizeof (value));
    return juce::ByteOrder::swapIfBigEndian (value);
}

} // namespace

juce::Result decodeVst3 (const juce::MemoryBlock& hostState, juce::MemoryBlock& pluginState)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (xml == nullptr || ! xml->hasTagName ("VST3PluginState"))
        return juce::Result::fail ("Not a VST3 host state");

    auto* component = xml->getChildByName ("IComponent");
    juce::MemoryBlock componentState;

    if (component == nullptr || ! componentState.fromBase64Encoding (component->getAllSubText()))
        return juce::Result::fail ("The VST3 host state has no component state");

    const auto* bytes = static_cast<const char*> (componentState.getData());
    const auto size = componentState.getSize();
    const auto magicSize = std::strlen (privateDataMagic);

    // [plug-in bytes][int64 0][private data][int64 private size][magic]
    if (size >= magicSize + 2 * sizeof (juce::uint64)
        && std::memcmp (bytes + size - magicSize, privateDataMagic, magicSize) == 0)
    {
        const auto privateSize = readUint64 (bytes + size - magicSize - sizeof (juce::uint64));
        const auto suffix = privateSize + magicSize + 2 * sizeof (juce::uint64);

        if (privateSize > size || suffix > size)
            return juce::Result::fail ("The VST3 component state has a damaged private section");

        pluginState = juce::MemoryBlock (bytes, size - (size_t) suffix);
        return juce::Result::ok();
    }

    pluginState = componentState;
    return juce::Result::ok();
}

juce::Result decodeLv2 (const juce::MemoryBlock& hostState, juce::MemoryBlock& pluginState)
{
    const auto text = hostState.toString();
    const auto key = text.indexOf (":StateString>");
    const auto open = key < 0 ? -1 : text.indexOfChar (key, '"');
    const auto close = open < 0 ? -1 : text.indexOfChar (open + 1, '"');

    if (close < 0)
        return juce::Result::fail ("The LV2 host state has no state string");

    if (! pluginState.fromBase64Encoding (text.substring (open + 1, close)))
        return juce::Result::fail ("The LV2 state string is not in the expected base-64 form");

    return juce::Result::ok();
}

} // namespace TessaryHost::HostStateDecoder
