/*
 * Loads each built plug-in in the host harness and checks what a host would learn about it. The
 * parameterised test compares the harness's description against one row of expectedIdentities per
 * format, while name, manufacturer and version are fixed for both. The LV2 test reads the bundle's
 * description files through the same harness. The VST3 test reads the factory straight from the
 * bundle and rebuilds the expected class IDs from the four-character codes to compare them byte
 * for byte.
 */
#include "Deliverables.h"
#include "Vst3FactoryInfo.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <gtest/gtest.h>

#include <cstring>

using TessaryHost::PluginHarness;
using TessaryHost::PluginIdentity;

namespace
{

// Only the fields that differ between the formats; the product name, maker and version are checked
// as literals in the test body.
struct ExpectedIdentity
{
    Deliverable deliverable;
    const char* format;
    const char* category;
    bool isInstrument;
    bool hasStereoOutput;
    bool isMidiEffect;
};

// Each row becomes one test instance named by nameOf, so no two rows may share a deliverable or
// the generated test names collide.
const ExpectedIdentity expectedIdentities[] = {
    // A VST3 host files it as an instrument with one silent stereo output.
    { Deliverable::vst3, "VST3", "Instrument|Generator", true, true, false },
    // An LV2 host sees a MIDI plug-in without audio ports ("MIDI Plugin" is lv2:MIDIPlugin's label).
    { Deliverable::lv2, "LV2", "MIDI Plugin", false, false, true },
};

class DeliverableIdentity : public ::testing::TestWithParam<ExpectedIdentity> {};

TEST_P (DeliverableIdentity, HostSeesProductIdentityBusesAndMidi)
{
    const auto& expected = GetParam();
    PluginHarness harness;
    const auto loaded = loadDeliverable (harness, expected.deliverable);
    // The harness must hold an instance before describe() and getInstance() mean anything, so a
    // failed load stops the test here with the harness's message.
    ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();

    const auto identity = harness.describe();
    EXPECT_EQ (identity.name, "Tessary");
    EXPECT_EQ (identity.manufacturer, "HALVERN");
    EXPECT_EQ (identity.version, "1.3.6");
    EXPECT_EQ (identity.format, expected.format);
    EXPECT_EQ (identity.category, expected.category);
    EXPECT_EQ (identity.isInstrument, expected.isInstrument);

    EXPECT_TRUE (identity.inputBuses.empty());

    // For the LV2 row there is no output bus at all, so the instance below must also report zero
    // output channels.
    if (expected.hasStereoOutput)
    {
        ASSERT_EQ (identity.outputBuses.size(), 1u);
        EXPECT_EQ (identity.outputBuses[0].name, "Output");
        EXPECT_EQ (identity.outputBuses[0].channelSet, juce::AudioChannelSet::stereo().getDescription());
        EXPECT_EQ (identity.outputBuses[0].numChannels, 2);
        EXPECT_TRUE (identity.outputBuses[0].enabled);
    }
    else
    {
        EXPECT_TRUE (identity.outputBuses.empty());
    }

    // The channel totals come from the running instance itself, a second view that has to agree
    // with the bus list above.
    EXPECT_EQ (harness.getInstance()->getTotalNumInputChannels(), 0);
    EXPECT_EQ (harness.getInstance()->getTotalNumOutputChannels(), expected.hasStereoOutput ? 2 : 0);
    // Both formats take and emit MIDI; only the isMidiEffect flag tells the LV2 build apart.
    EXPECT_TRUE (identity.acceptsMidi);
    EXPECT_TRUE (identity.producesMidi);
    EXPECT_EQ (identity.isMidiEffect, expected.isMidiEffect);
    EXPECT_TRUE (identity.hasEditor);
}

// The suffix from nameOf gives instances such as
// Deliverables/DeliverableIdentity.HostSeesProductIdentityBusesAndMidi/VST3.
INSTANTIATE_TEST_SUITE_P (Deliverables, DeliverableIdentity, ::testing::ValuesIn (expectedIdentities),
                          [] (const auto& test) { return nameOf (test.param.deliverable); });

TEST (Lv2Description, DescriptionFilesDeclareMidiPluginWithMaintainerRevisionAndX11Ui)
{
    PluginHarness harness;
    const auto loaded = loadDeliverable (harness, Deliverable::lv2);
    ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
    // The bundle info is optional, so its presence is asserted before the dereference below.
    ASSERT_TRUE (harness.getLv2BundleInfo().has_value());

    const auto& info = *harness.getLv2BundleInfo();
    EXPECT_EQ (info.uri, "urn:halvern:tessary");
    EXPECT_EQ (info.name, "Tessary");
    EXPECT_EQ (info.maintainer, "HALVERN");
    EXPECT_EQ (info.revision, "1.3.6");
    // Classes are compared as full URIs, and on failure the whole list is printed space-separated.
    EXPECT_TRUE (info.classes.contains ("http://lv2plug.in/ns/lv2core#MIDIPlugin")) << info.classes.joinIntoString (" ");
    EXPECT_FALSE (info.classes.contains ("http://lv2plug.in/ns/lv2core#InstrumentPlugin"));
    EXPECT_TRUE (info.uiClasses.contains ("http://lv2plug.in/ns/extensions/ui#X11UI")) << info.uiClasses.joinIntoString (" ");
    // The bundle is reported as a URL, so it is turned back into a local file before it is
    // compared with the path the build passed in.
    EXPECT_EQ (juce::URL (info.bundle).getLocalFile(), lv2Bundle());
}

// The VST3 wrapper derives its class IDs from the four-character manufacturer and plug-in codes.
Steinberg::uint32 fourCharCode (const char (&code)[5])
{
    // Packs the four characters big-endian: for "Hlvr", 'H' fills bits 24 to 31 and 'r' bits 0 to
    // 7. The cast to unsigned char keeps a byte above 0x7F from sign-extending into the upper
    // bits.
    return ((Steinberg::uint32) (unsigned char) code[0] << 24) | ((Steinberg::uint32) (unsigned char) code[1] << 16)
         | ((Steinberg::uint32) (unsigned char) code[2] << 8) | (Steinberg::uint32) (unsigned char) code[3];
}

// A linear search that returns the first class with a matching category, or nullptr; the pointer
// stays valid only while factory and its class list are unchanged.
const TessaryHost::Vst3FactoryInfo::ClassInfo* findClass (const TessaryHost::Vst3FactoryInfo& factory, const char* category)
{
    for (const auto& c : factory.classes)
        if (c.category == category)
            return &c;

    return nullptr;
}

TEST (Vst3Factory, FactoryAndBothClassesCarryTheProductIdentity)
{
    TessaryHost::Vst3FactoryInfo factory;
    const auto read = TessaryHost::Vst3FactoryInfo::read (vst3Bundle(), factory);
    ASSERT_TRUE (read.wasOk()) << read.getErrorMessage();

    EXPECT_EQ (factory.vendor, "HALVERN");
    EXPECT_EQ (factory.url, "");
    EXPECT_EQ (factory.email, "");
    // Exactly two classes, one processor and one controller, so each category lookup below can
    // find at most one.
    ASSERT_EQ (factory.classes.size(), 2u);

    const auto manufacturer = fourCharCode ("Hlvr");
    const auto plugin = fourCharCode ("Tsry");
    // The two IDs share their first word and the two code words, and differ only in the second
    // word.
    const Steinberg::TUID componentId = INLINE_UID (0xABCDEF01, 0x9182FAEB, manufacturer, plugin);
    const Steinberg::TUID controllerId = INLINE_UID (0xABCDEF01, 0x1234ABCD, manufacturer, plugin);

    const struct
    {
        const char* category;
        // A reference into the local TUID arrays, which outlive this table.
        const Steinberg::TUID& classId;
    } expectedClasses[] = {
        { kVstAudioEffectClass, componentId },
        { kVstComponentControllerClass, controllerId },
    };

    for (const auto& expected : expectedClasses)
    {
        SCOPED_TRACE (expected.category);
        const auto* c = findClass (factory, expected.category);
        ASSERT_NE (c, nullptr);

        EXPECT_EQ (c->name, "Tessary");
        EXPECT_EQ (c->vendor, "HALVERN");
        EXPECT_EQ (c->version, "1.3.6");
        EXPECT_EQ (c->subCategories, "Instrument|Generator");
        // The framework's bundled SDK stamps its own version (3.7.2 here).
        EXPECT_EQ (c->sdkVersion, kVstVersionString);
        // The size is asserted first so the memcmp never reads past the bytes the factory
        // returned.
        ASSERT_EQ (c->classId.getSize(), sizeof (Steinberg::TUID));
        EXPECT_EQ (std::memcmp (c->classId.getData(), expected.classId, sizeof (Steinberg::TUID)), 0)
            << "class id " << c->classIdAsHex();
    }

    // Pins the SDK's category strings, so a change in the SDK constants shows up here and not as
    // an unexplained lookup failure above.
    EXPECT_EQ (juce::String (kVstAudioEffectClass), "Audio Module Class");
    EXPECT_EQ (juce::String (kVstComponentControllerClass), "Component Controller Class");
}

} // namespace
