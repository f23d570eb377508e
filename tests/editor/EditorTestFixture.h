#pragma once

#include "editor/TessaryAudioProcessorEditor.h"
#include "plugin/TessaryAudioProcessor.h"
#include "services/ServiceHosts.h"
#include "services/SettingsStore.h"

#include "kit/KitTestSupport.h"
#include "services/ScopedTemporaryHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace TessaryTest
{

/** A real processor in a home of its own, with the welcome already acknowledged, and its editor.
    The web services talk to a closed local port. */
class EditorFixture : public ::testing::Test
{
protected:
    EditorFixture()
    {
        halvern::ServiceHosts::overrideOrigin ("http://127.0.0.1:9", "http://127.0.0.1:9");
        processor = std::make_unique<TessaryAudioProcessor>();
        processor->telemetryClient.acknowledgeWelcome();
    }

    ~EditorFixture() override
    {
        editor.reset();
        processor.reset();
        halvern::ServiceHosts::overrideOrigin ({}, {});
    }

    TessaryAudioProcessorEditor& openEditor()
    {
        editor.reset (dynamic_cast<TessaryAudioProcessorEditor*> (processor->createEditor()));
        EXPECT_NE (editor, nullptr);
        return *editor;
    }

    /** Makes the processor anew with a fresh cached answer of the update check offering version
        9.0.0 at the given address; the origin is spelled so that the cache rule applies (a feed on
        this machine would always be asked), so nothing is requested. */
    void restartWithKnownUpdate (const juce::String& downloadUrl)
    {
        auto* cache = new juce::DynamicObject();
        cache->setProperty ("last_checked_utc", juce::Time::getCurrentTime().toISO8601 (true));
        cache->setProperty ("latest_version", "9.0.0");
        cache->setProperty ("download_url", downloadUrl);
        cache->setProperty ("release_notes_url", "");
        ASSERT_TRUE (halvern::SettingsStore ("HALVERN/Tessary").setSection ("updates", juce::var (cache)));

        editor.reset();
        processor.reset();
        halvern::ServiceHosts::overrideOrigin ("http://127.1:9", "http://127.1:9");
        processor = std::make_unique<TessaryAudioProcessor>();
        processor->telemetryClient.acknowledgeWelcome();
        ASSERT_TRUE (processor->updateChecker.isUpdateAvailable());
    }

    /** Lets the processor's broadcast and the editor's timer run. */
    static void settle (int milliseconds = 120)
    {
        halvern::testing::dispatchFor (milliseconds);
    }

    /** The widget's bounds in the content's logical pixels. */
    juce::Rectangle<int> logicalBounds (juce::Component& widget) const
    {
        return editor->contentWrapper.getLocalArea (widget.getParentComponent(), widget.getBounds());
    }

    halvern::testing::ScopedTemporaryHome home;
    std::unique_ptr<TessaryAudioProcessor> processor;
    std::unique_ptr<TessaryAudioProcessorEditor> editor;
};

} // namespace TessaryTest
