// Two processes (two hosts, or a host running each plug-in in a process of its own) saving the same
// new project names into one library folder at the same moment.

#include "editor/ProjectFiles.h"
#include "editor/TessaryAudioProcessorEditor.h"
#include "plugin/TessaryAudioProcessor.h"
#include "services/ScopedTemporaryHome.h"
#include "services/ServiceHosts.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

namespace
{

constexpr const char* childFlag = "--library-save-child";

juce::File projectsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("HALVERN/Tessary/projects");
}

juce::String nameOf (int index)
{
    return "Race " + juce::String (index);
}

/** Waits until both processes have marked the step, so that they save each name together. */
bool meetAt (const juce::File& meetingFolder, int step, const juce::String& own, const juce::String& peer)
{
    const auto mark = [&] (const juce::String& who) { return meetingFolder.getChildFile (juce::String (step) + "." + who); };

    if (! mark (own).create().wasOk())
        return false;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) TessaryTest::waitDeadlineMs;

    while (! mark (peer).exists())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        std::this_thread::yield();
    }

    return true;
}

} // namespace

/** Child side: an editor that saves "Race 0", "Race 1", ... with its own id as the description,
    each name at the same moment as its peer, even names through the library's Save and odd ones
    as Save As & Load saves them (a new name only). Prints one line per name: its index, what the
    editor said and whether the file was there before this save began. */
int runLibrarySaveChildProcess (int argc, char** argv)
{
    if (argc != 7)
        return 3;

    ::setenv ("HOME", argv[2], 1);
    const auto count = std::atoi (argv[3]);
    const juce::File meetingFolder (juce::String::fromUTF8 (argv[4]));
    const juce::String own (argv[5]), peer (argv[6]);

    juce::ScopedJuceInitialiser_GUI framework;
    halvern::ServiceHosts::overrideOrigin ("http://127.0.0.1:9", "http://127.0.0.1:9");
    auto processor = std::make_unique<TessaryAudioProcessor>();
    processor->telemetryClient.acknowledgeWelcome();
    std::unique_ptr<TessaryAudioProcessorEditor> editor (dynamic_cast<TessaryAudioProcessorEditor*> (processor->createEditor()));

    if (editor == nullptr)
        return 4;

    auto& library = *editor->libraryOverlay;

    for (int i = 0; i < count; ++i)
    {
        const auto name = nameOf (i);
        const auto file = Tessary::ProjectFiles::fileForProjectName (editor->getProjectDirectory(), name);

        if (! meetAt (meetingFolder, i, own, peer))
            return 5;

        const auto existedBefore = file.existsAsFile();
        juce::String said;

        if (i % 2 == 0)
        {
            editor->statusMessage = {};
            editor->saveProjectToLibrary (name, own);
            said = library.confirmationActive ? "asked " + library.confirmLabel.getText() : editor->statusMessage;

            // Cancel: nothing is overwritten.
            library.confirmationActive = false;
            library.pendingConfirmAction = nullptr;
        }
        else
        {
            const auto refusal = editor->writeProjectFileNow (name, own, file, false);
            said = refusal.isEmpty() ? editor->statusMessage : refusal;
        }

        std::printf ("%d\t%d\t%s\n", i, existedBefore ? 1 : 0, said.toRawUTF8());
    }

    std::fflush (stdout);
    editor.reset();
    processor.reset();
    halvern::ServiceHosts::overrideOrigin ({}, {});
    return 0;
}

TEST (ProjectLibraryRace, TwoProcessesSavingTheSameNewNamesNeverBothSaveOne)
{
    if (juce::String (std::getenv ("DISPLAY")).isEmpty())
        GTEST_SKIP() << "the editors need a display";

    const halvern::testing::ScopedTemporaryHome home;
    const auto meetingFolder = home.getFolder().getChildFile ("meeting");
    ASSERT_TRUE (meetingFolder.createDirectory().wasOk());
    constexpr int names = 60;
    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    std::map<juce::String, juce::ChildProcess> children;

    for (const auto& [own, peer] : { std::pair { "first", "second" }, std::pair { "second", "first" } })
        ASSERT_TRUE (children[own].start ({ executable, childFlag, home.getFolder().getFullPathName(), juce::String (names),
                                            meetingFolder.getFullPathName(), own, peer },
                                          juce::ChildProcess::wantStdOut));

    // What each process said, name by name.
    std::map<int, std::map<juce::String, juce::String>> said;
    int decidedDuringTheSave = 0;

    for (auto& [id, child] : children)
    {
        const auto output = child.readAllProcessOutput();
        ASSERT_TRUE (child.waitForProcessToFinish (TessaryTest::waitDeadlineMs));
        ASSERT_EQ (child.getExitCode(), 0u) << id << ": " << output;

        for (const auto& line : juce::StringArray::fromLines (output.trimEnd()))
        {
            const auto fields = juce::StringArray::fromTokens (line, "\t", "");
            ASSERT_EQ (fields.size(), 3) << line;
            said[fields[0].getIntValue()][id] = fields[2];
            decidedDuringTheSave += fields[1] == "0" && ! fields[2].startsWith ("Project saved") ? 1 : 0;
        }
    }

    ASSERT_EQ ((int) said.size(), names);

    for (const auto& [index, answers] : said)
    {
        const auto name = nameOf (index);
        ASSERT_EQ (answers.size(), 2u) << name;
        juce::StringArray winners;

        for (const auto& [id, answer] : answers)
        {
            if (answer == "Project saved: " + name)
                winners.add (id);
            else if (index % 2 == 0)
                EXPECT_EQ (answer, "asked Overwrite existing project \"" + name + "\"?") << id;
            else
                EXPECT_EQ (answer, "Project already exists.") << id;
        }

        // One saved it, and the file holds that one's save.
        ASSERT_EQ (winners.size(), 1) << name << ": " << winners.joinIntoString (", ");
        Tessary::ProjectFileDocument document;
        juce::String revision;
        ASSERT_TRUE (Tessary::loadProjectFile (projectsFolder().getChildFile (name + ".json"), document, revision).wasOk()) << name;
        EXPECT_EQ (document.description, winners[0]) << name;
    }

    // Every project file, and no half-written one left beside them.
    EXPECT_EQ (projectsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), names);
    EXPECT_EQ (projectsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), names);
    RecordProperty ("namesDecidedDuringTheSave", decidedDuringTheSave);
    std::printf ("names whose race was decided after the loser began its save: %d of %d\n", decidedDuringTheSave, names);
}
