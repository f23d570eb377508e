/*
 * Finds and swaps the plug-in's own state bytes inside the state blobs that the framework's VST3
 * and LV2 hosts keep. For VST3, locateVst3 unpacks the binary-wrapped XML, base-64 decodes the
 * IComponent text and measures how much of it precedes the wrapper's trailing private section.
 * decodeVst3 copies that prefix, and replaceVst3 puts new bytes in front of the kept suffix and
 * re-encodes the whole. For LV2, locateLv2 finds the quoted base-64 value of the state string in
 * the text, which decodeLv2 decodes and replaceLv2 splices over. Decode and replace share the
 * locate step, so both agree on where the plug-in's bytes begin and end.
 */
#include "HostStateDecoder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

namespace TessaryHost::HostStateDecoder
{
namespace
{

constexpr auto privateDataMagic = "JUCEPrivateData";

// Reads eight bytes at any alignment and converts them from little-endian to the machine's order.
juce::uint64 readUint64 (const char* bytes)
{
    juce::uint64 value = 0;
    std::memcpy (&value, bytes, sizeof (value));
    return juce::ByteOrder::swapIfBigEndian (value);
}

/** The VST3 host state taken apart: its XML, the IComponent element, the component state in it,
    and how many of its first bytes are the plug-in's own. */
struct Vst3Parts
{
    // Owns the parsed XML; component points into it and is valid only while xml lives.
    std::unique_ptr<juce::XmlElement> xml;
    juce::XmlElement* component = nullptr;
    juce::MemoryBlock componentState;
    // Length of the leading part of componentState that belongs to the plug-in; the rest is the
    // wrapper's suffix.
    size_t pluginBytes = 0;
};

juce::Result locateVst3 (const juce::MemoryBlock& hostState, Vst3Parts& parts)
{
    parts.xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (parts.xml == nullptr || ! parts.xml->hasTagName ("VST3PluginState"))
        return juce::Result::fail ("Not a VST3 host state");

    parts.component = parts.xml->getChildByName ("IComponent");

    if (parts.component == nullptr || ! parts.componentState.fromBase64Encoding (parts.component->getAllSubText()))
        return juce::Result::fail ("The VST3 host state has no component state");

    const auto* bytes = static_cast<const char*> (parts.componentState.getData());
    const auto size = parts.componentState.getSize();
    const auto magicSize = std::strlen (privateDataMagic);
    // Without the magic at the end, the whole component state counts as the plug-in's.
    parts.pluginBytes = size;

    // [plug-in bytes][int64 0][private data][int64 private size][magic]
    if (size >= magicSize + 2 * sizeof (juce::uint64)
        && std::memcmp (bytes + size - magicSize, privateDataMagic, magicSize) == 0)
    {
        const auto privateSize = readUint64 (bytes + size - magicSize - sizeof (juce::uint64));
        const auto suffix = privateSize + magicSize + 2 * sizeof (juce::uint64);

        // privateSize is checked against size first, so adding the fixed lengths cannot wrap
        // round. For example, a 100-byte state with 20 private bytes has a 20 + 15 + 16 = 51-byte
        // suffix, leaving 49 plug-in bytes.
        if (privateSize > size || suffix > size)
            return juce::Result::fail ("The VST3 component state has a damaged private section");

        parts.pluginBytes = size - (size_t) suffix;
    }

    return juce::Result::ok();
}

/** Where the base-64 value of the LV2 state string stands in the host state's text. */
juce::Result locateLv2 (const juce::String& text, juce::Range<int>& value)
{
    // Only the first ":StateString>" counts. The value is the text between the next two double
    // quotes after it, with the quotes excluded. Positions are character indices into the String,
    // and replaceLv2 uses them the same way.
    const auto key = text.indexOf (":StateString>");
    const auto open = key < 0 ? -1 : text.indexOfChar (key, '"');
    const auto close = open < 0 ? -1 : text.indexOfChar (open + 1, '"');

    if (close < 0)
        return juce::Result::fail ("The LV2 host state has no state string");

    value = { open + 1, close };
    return juce::Result::ok();
}

} // namespace

juce::Result decodeVst3 (const juce::MemoryBlock& hostState, juce::MemoryBlock& pluginState)
{
    Vst3Parts parts;

    if (auto located = locateVst3 (hostState, parts); located.failed())
        return located;

    // pluginState receives a copy of just the leading plug-in bytes.
    pluginState = juce::MemoryBlock (parts.componentState.getData(), parts.pluginBytes);
    return juce::Result::ok();
}

juce::Result replaceVst3 (const juce::MemoryBlock& hostState, const juce::MemoryBlock& pluginState,
                          juce::MemoryBlock& replacedHostState)
{
    Vst3Parts parts;

    if (auto located = locateVst3 (hostState, parts); located.failed())
        return located;

    // The wrapper's own data after the plug-in's bytes stays as it was.
    juce::MemoryBlock componentState (pluginState);
    componentState.append (static_cast<const char*> (parts.componentState.getData()) + parts.pluginBytes,
                           parts.componentState.getSize() - parts.pluginBytes);
    // The old text children are removed, so the element holds only the new base-64 component
    // state.
    parts.component->deleteAllTextElements();
    parts.component->addTextElement (componentState.toBase64Encoding());

    replacedHostState.reset();
    juce::AudioProcessor::copyXmlToBinary (*parts.xml, replacedHostState);
    return juce::Result::ok();
}

juce::Result decodeLv2 (const juce::MemoryBlock& hostState, juce::MemoryBlock& pluginState)
{
    const auto text = hostState.toString();
    juce::Range<int> value;

    if (auto located = locateLv2 (text, value); located.failed())
        return located;

    // The value must be in MemoryBlock's own base-64 form, the one that toBase64Encoding writes in
    // replaceLv2.
    if (! pluginState.fromBase64Encoding (text.substring (value.getStart(), value.getEnd())))
        return juce::Result::fail ("The LV2 state string is not in the expected base-64 form");

    return juce::Result::ok();
}

juce::Result replaceLv2 (const juce::MemoryBlock& hostState, const juce::MemoryBlock& pluginState,
                         juce::MemoryBlock& replacedHostState)
{
    const auto text = hostState.toString();
    juce::Range<int> value;

    if (auto located = locateLv2 (text, value); located.failed())
        return located;

    // Everything outside the quotes, including the quotes themselves, is kept; only the value
    // between them changes.
    const auto replaced = text.substring (0, value.getStart()) + pluginState.toBase64Encoding() + text.substring (value.getEnd());
    replacedHostState = juce::MemoryBlock (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
    return juce::Result::ok();
}

} // namespace TessaryHost::HostStateDecoder
