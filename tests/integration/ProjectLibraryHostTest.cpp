// A project saved from the library card of the built VST3's editor, in the host harness, and
// loaded from the library into a new instance: the new instance plays the same notes.

#include "Deliverables.h"
#include "HostedEditor.h"
#include "PluginStateEncoding.h"
#include "StepsProject.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// At 120 beats per minute a beat lasts half a second, so at this rate it is 0.5 × 48000 = 24000
// samples, the value of beatAt120.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr juce::int64 beatAt120 = 24000;

// Where the editor draws them at its design size and scale 1.0, from its top-left corner.
const juce::Point<int> firstLibraryRowCentre { 503, 245 };
const juce::Point<int> librarySaveCentre { 880, 551 };
const juce::Point<int> libraryLoadCentre { 880, 589 };
const juce::Point<int> libraryConfirmCentre { 961, 592 };

// A note on or off as the harness reports it, compared field by field so that two runs of play()
// can be checked with one EXPECT_EQ.
struct PlayedNote
{
    juce::int64 sample;
    int channel, pitch, velocity;
    bool on;

    bool operator== (const PlayedNote& other) const
    {
        return sample == other.sample && channel == other.channel && pitch == other.pitch && velocity == other.velocity
               && on == other.on;
    }
};

// Lets gtest print each differing note when two note lists fail to match.
std::ostream& operator<< (std::ostream& stream, const PlayedNote& note)
{
    return stream << note.sample << (note.on ? " on " : " off ") << note.channel << "/" << note.pitch << "/" << note.velocity;
}

class ProjectLibraryInVst3Host : public ::testing::Test
{
protected:
    // Only skips when the hosted editor cannot run; the plug-in itself is loaded by each test
    // through loadInstance.
    void SetUp() override
    {
        if (const auto missing = missingForHostedEditor(); missing.isNotEmpty())
            GTEST_SKIP() << missing;

        acknowledgeWelcome (home);
    }

    void TearDown() override
    {
        // The editor is closed and the message loop run while the harness and its plug-in still
        // exist.
        editor.reset();
        TessaryTest::runMessagesFor (100);
    }

    juce::File projectsFolder() const    { return home.getConfigFolder().getChildFile ("HALVERN/Tessary/projects"); }

    void loadInstance()
    {
        // Closes any open editor before the harness loads a fresh instance, so a second call gives
        // a new instance with no editor tied to the old one.
        editor.reset();
        TessaryTest::runMessagesFor (100);
        const auto loaded = loadDeliverable (harness, Deliverable::vst3);
        ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
        ASSERT_TRUE (harness.prepare (sampleRate, blockSize).wasOk());
    }

    void openEditor()
    {
        editor = openHostedEditor (harness);
        ASSERT_NE (editor, nullptr);
        // The click points are fixed design-size coordinates, so the editor must be at least this
        // wide for them to land on its controls.
        ASSERT_GE (editor->getWidth(), 1360);
    }

    void click (juce::Point<int> position)
    {
        ASSERT_TRUE (clickOnScreen (position));
        // Each click is followed by running the message loop so the editor has handled it before
        // the next click.
        TessaryTest::runMessagesFor (300);
    }

    /** Four beats from the start of the transport. */
    std::vector<PlayedNote> play()
    {
        // Clearing earlier output and rewinding to sample 0 makes the sample positions of two
        // calls comparable.
        harness.clearOutput();
        harness.setPositionInSamples (0);
        harness.setPlaying (true);

        // From zero this runs 188 whole blocks (96256 samples), because 96000 is not a multiple of
        // 512.
        while (harness.getSamplesProcessed() < beatAt120 * 4)
            EXPECT_TRUE (harness.run (1, blockSize).wasOk());

        harness.setPlaying (false);
        std::vector<PlayedNote> notes;

        // Only note ons and offs are kept; any other MIDI output is ignored.
        for (const auto& event : harness.getOutputEvents())
            if (event.message.isNoteOnOrOff())
                notes.push_back ({ event.sample, event.message.getChannel(), event.message.getNoteNumber(),
                                   event.message.getVelocity(), event.message.isNoteOn() });

        return notes;
    }

    halvern::testing::ScopedTemporaryHome home;
    TessaryHost::PluginHarness harness;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

TEST_F (ProjectLibraryInVst3Host, ProjectSavedInOneInstanceLoadsAndPlaysTheSameInANewOne)
{
    loadInstance();

    // A library entry named "Hosted Song" already exists, so the card fills the name from its row.
    auto seed = projectObjectOf (harness);
    // Once wrapped in the juce::var below, the object is owned by that var's reference count.
    auto* envelope = new juce::DynamicObject();
    envelope->setProperty ("format", "halvern-plugin-project");
    envelope->setProperty ("version", 2);
    envelope->setProperty ("plugin", "Tessary");
    envelope->setProperty ("projectId", "3f2b8c1e-6d4a-4f7b-9c2e-1a5d7e9b0c4f");
    envelope->setProperty ("name", "Hosted Song");
    envelope->setProperty ("description", "");
    envelope->setProperty ("savedAt", "2025-03-04T10:20:30.123+01:00");
    envelope->setProperty ("project", seed);
    // Named after the entry, so the library shows this file as the row the clicks select.
    const auto file = projectsFolder().getChildFile ("Hosted Song.json");
    ASSERT_TRUE (projectsFolder().createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithText (juce::JSON::toString (juce::var (envelope), true)));

    // Gives the instance two sections, unlike the seed written to the file, so a successful save
    // must replace the file's project.
    const auto changed = changeProject (harness, [] (juce::DynamicObject& project)
    {
        project.setProperty ("pitchSource", "scale");
        project.setProperty ("sections", juce::Array<juce::var> { stepsSection ("Verse", 4.0, 60), stepsSection ("Chorus", 4.0, 72) });
        project.setProperty ("activeSectionIndex", 1);
        project.setProperty ("sectionPlaybackMode", "loopSection");
    });
    ASSERT_TRUE (changed.wasOk()) << changed.getErrorMessage();
    const auto played = play();
    ASSERT_FALSE (played.empty());

    // Save: Projects, the row, Save, and Confirm the overwrite.
    openEditor();
    click (EditorPlaces::projectsButton);
    click (firstLibraryRowCentre);
    click (librarySaveCentre);
    // The entry already exists, so saving asks for this confirmation before it overwrites the
    // file.
    click (libraryConfirmCentre);
    // Polls the file until its project holds two sections rather than assuming the write finished
    // when the click returned.
    TessaryTest::runMessagesUntil ([&file]
    {
        return TessaryTest::elementsOf (TessaryTest::jsonAt (TessaryTest::parseOutsideJson (file), "project", "sections")).size() == 2;
    });

    juce::var saved;
    ASSERT_TRUE (juce::JSON::parse (file.loadFileAsString(), saved).wasOk());
    ASSERT_EQ (saved["project"]["sections"].size(), 2) << file.loadFileAsString();
    // Overwriting keeps the identity and name of the existing entry rather than creating a new
    // one.
    EXPECT_EQ (saved["projectId"].toString(), "3f2b8c1e-6d4a-4f7b-9c2e-1a5d7e9b0c4f");
    EXPECT_EQ (saved["name"].toString(), "Hosted Song");
    EXPECT_FALSE (file.loadFileAsString().containsAnyOf ("\r\n"));

    // A new instance starts from the factory project; loading from its library brings the song.
    loadInstance();
    // Without this check the wait below could pass before anything was loaded.
    ASSERT_NE (projectObjectOf (harness)["sections"].size(), 2);
    openEditor();
    click (EditorPlaces::projectsButton);
    click (firstLibraryRowCentre);
    saveScreen ("hosted-project-library");
    click (libraryLoadCentre);
    TessaryTest::runMessagesUntil ([this] { return projectObjectOf (harness)["sections"].size() == 2; });

    const auto loaded = projectObjectOf (harness);
    ASSERT_EQ (loaded["sections"].size(), 2);
    EXPECT_EQ (loaded["sections"][1]["name"].toString(), "Chorus");
    EXPECT_EQ ((int) loaded["activeSectionIndex"], 1);
    // Whole notes are compared, sample positions included, so the loaded project must reproduce
    // the timing as well as the pitches.
    EXPECT_EQ (play(), played);
}

} // namespace
