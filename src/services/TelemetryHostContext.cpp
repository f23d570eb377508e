/*
 * Reads the VST3 host's application name through IHostApplication, turns its fixed UTF-16 buffer
 * into a string and cuts it down to a short plain name for the telemetry DAW field.
 * setIHostApplication does the query and the decoding before it takes the lock, then stores the
 * cleaned name under hostNameLock. getHostName takes the same lock, so a reader on another thread
 * gets either the old name or the new one whole.
 */
#include "services/TelemetryHostContext.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wextra-semi", "-Wzero-as-null-pointer-constant",
                                     "-Wsign-conversion", "-Wconversion", "-Wunused-parameter", "-Wdeprecated")
#include <pluginterfaces/vst/ivsthostapplication.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace halvern
{
namespace
{
constexpr int maximumHostNameLength = 64;

// A high surrogate followed by a low one becomes one code point: 0xD83D then 0xDE00 gives 0x10000
// + (0x3D << 10) + 0x200 = 0x1F600. A surrogate of either half with no partner becomes U+FFFD.
juce::String decodeHostName (const Steinberg::Vst::String128 buffer)
{
    // The host fills a fixed buffer; read no further than it, whatever it wrote.
    constexpr int capacity = 128;
    juce::String name;

    for (int i = 0; i < capacity && buffer[i] != 0; ++i)
    {
        auto unit = (juce::juce_wchar) (uint16_t) buffer[i];

        // The i + 1 < capacity test keeps a high surrogate in the last slot from reading past the
        // buffer. That surrogate then falls through to the replacement below.
        if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < capacity)
        {
            const auto low = (juce::juce_wchar) (uint16_t) buffer[i + 1];

            if (low >= 0xdc00 && low <= 0xdfff)
            {
                name += juce::String::charToString (0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
                ++i;
                continue;
            }
        }

        if (unit >= 0xd800 && unit <= 0xdfff)
            unit = 0xfffd;

        name += juce::String::charToString (unit);
    }

    return name;
}

juce::String readHostName (Steinberg::FUnknown* host)
{
    if (host == nullptr)
        return {};

    Steinberg::Vst::IHostApplication* application = nullptr;

    // The inline id: the interface's FUID object is defined only inside the VST3 wrapper.
    if (host->queryInterface (Steinberg::Vst::IHostApplication_iid, reinterpret_cast<void**> (&application)) != Steinberg::kResultOk
        || application == nullptr)
        return {};

    Steinberg::Vst::String128 buffer {};
    juce::String name;

    if (application->getName (buffer) == Steinberg::kResultOk)
        name = decodeHostName (buffer);

    // A successful queryInterface handed back a counted reference, so it is released whether or
    // not getName succeeded.
    application->release();
    return name;
}

// A name that holds a slash, backslash, carriage return, newline or tab is dropped whole.
// Otherwise only ASCII letters, digits, space and ._()+- are kept, leading punctuation is trimmed
// and the result is cut to 64 characters. For example "  -Foo™ 12 " becomes "Foo 12". A result of
// "unknown" in any case counts as no name.
juce::String cleanHostName (const juce::String& name)
{
    if (name.containsAnyOf ("/\\\r\n\t"))
        return {};

    auto cleaned = name.retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ._()+-")
                       .trim();
    cleaned = cleaned.trimCharactersAtStart ("._()+-").trim();
    cleaned = cleaned.substring (0, maximumHostNameLength);

    return cleaned.equalsIgnoreCase ("Unknown") ? juce::String() : cleaned;
}
} // namespace

TelemetryHostContext::~TelemetryHostContext() = default;

void TelemetryHostContext::setIHostApplication (Steinberg::FUnknown* host)
{
    const auto name = readHostName (host);

    const juce::ScopedLock sl (hostNameLock);
    hostName = cleanHostName (name);
}

juce::String TelemetryHostContext::getHostName() const
{
    const juce::ScopedLock sl (hostNameLock);
    return hostName;
}

} // namespace halvern
