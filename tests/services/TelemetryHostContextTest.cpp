/*
 * Tests that the telemetry host context reads a host name through the VST3 host application
 * interface and cleans it for the daw field. A fake host implements that interface with a chosen
 * name, a switch for whether queryInterface offers it and a chosen getName result, and counts
 * references so each test can check the context releases whatever it acquired. captureName hands
 * the fake to a fresh context and returns the cleaned name.
 */
#include "services/TelemetryHostContext.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wextra-semi", "-Wzero-as-null-pointer-constant",
                                     "-Wsign-conversion", "-Wconversion", "-Wunused-parameter", "-Wdeprecated")
#include <pluginterfaces/vst/ivsthostapplication.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using halvern::TelemetryHostContext;
using namespace Steinberg;

namespace
{
/** Stands in for a VST3 host's context object. */
class FakeHostApplication : public Vst::IHostApplication
{
public:
    explicit FakeHostApplication (std::u16string nameToGive, bool offersInterface = true, tresult nameResult = kResultOk)
        : name (std::move (nameToGive)), offers (offersInterface), getNameResult (nameResult) {}

    tresult PLUGIN_API queryInterface (const TUID interfaceId, void** object) override
    {
        // Only the host application interface id is offered, and only when offers is set;
        // otherwise the object is nulled and kNoInterface returned.
        if (offers && std::memcmp (interfaceId, Vst::IHostApplication_iid, sizeof (TUID)) == 0)
        {
            // Each successful query adds a reference, so a count back at zero shows the context
            // released it.
            addRef();
            *object = static_cast<Vst::IHostApplication*> (this);
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override     { return (uint32) ++references; }
    uint32 PLUGIN_API release() override    { return (uint32) --references; }

    tresult PLUGIN_API getName (Vst::String128 buffer) override
    {
        // Copies at most the buffer's 128 units, without a terminator when the name fills it.
        for (size_t i = 0; i < name.size() && i < 128; ++i)
            buffer[i] = (Vst::TChar) name[i];

        return getNameResult;
    }

    tresult PLUGIN_API createInstance (TUID, TUID, void**) override     { return kNotImplemented; }

    // Starts at zero because the fake lives on the test's stack; the count only tracks what the
    // context takes and gives back.
    int references = 0;

private:
    std::u16string name;
    bool offers;
    tresult getNameResult;
};

juce::String captureName (FakeHostApplication& host)
{
    TelemetryHostContext context;
    context.setIHostApplication (&host);
    return context.getHostName();
}
} // namespace

TEST (TelemetryHostContext, HostNamesAreCleanedForTheDawField)
{
    struct Case { std::u16string given; const char* expected; };
    // Leading spaces, dots, plus, hyphen, underscore and an opening bracket are stripped; a slash,
    // backslash or control character empties the whole name; non-ASCII characters and lone
    // surrogates are dropped with neighbouring spaces kept; long names are cut to the length
    // shown; "unknown" in any case, or nothing left, gives "".
    const Case cases[] = {
        { u"Bitwig Studio", "Bitwig Studio" },
        { u"  (Reaper) ", "Reaper)" },
        { u"..+-_Host 1.0", "Host 1.0" },
        { u"Reaper/7.0", "" },
        { u"Some\\Host", "" },
        { u"Host\tX", "" },
        { u"Host\nX", "" },
        { u"Host\rX", "" },
        { u"Studio\u2122One", "StudioOne" },
        { u"Live\u2122 11", "Live 11" },
        { u"Caf\u00e9 \U0001D11E DAW", "Caf  DAW" },
        { u"Bad\xd800Half", "BadHalf" },
        { std::u16string (70, u'A'), "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA" },
        { std::u16string (128, u'B'), "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB" },
        { u"unknown", "" },
        { u" UnKnOwN ", "" },
        { u"\u2122\u2122", "" },
        { u"", "" },
    };

    for (auto& c : cases)
    {
        FakeHostApplication host (c.given);
        EXPECT_EQ (captureName (host), c.expected) << juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) c.given.c_str()));
        // Every capture leaves the fake's reference count balanced.
        EXPECT_EQ (host.references, 0);
    }
}

TEST (TelemetryHostContext, HostWithoutAUsableNameLeavesTheNameEmpty)
{
    TelemetryHostContext context;
    EXPECT_EQ (context.getHostName(), "");

    FakeHostApplication named (u"Bitwig Studio");
    context.setIHostApplication (&named);
    EXPECT_EQ (context.getHostName(), "Bitwig Studio");

    // Each call replaces the name, also by an empty one.
    FakeHostApplication failing (u"Reaper", true, kResultFalse);
    // The interface is offered but getName fails, so the earlier good name is replaced by an empty
    // one.
    context.setIHostApplication (&failing);
    EXPECT_EQ (context.getHostName(), "");
    EXPECT_EQ (failing.references, 0);

    // A good name is set first each time to show that the later call clears it.
    context.setIHostApplication (&named);
    FakeHostApplication withoutInterface (u"Reaper", false);
    context.setIHostApplication (&withoutInterface);
    EXPECT_EQ (context.getHostName(), "");

    context.setIHostApplication (&named);
    context.setIHostApplication (nullptr);
    EXPECT_EQ (context.getHostName(), "");
}
