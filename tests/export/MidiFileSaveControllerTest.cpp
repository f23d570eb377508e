/*
 * Tests for MidiFileSaveController, which drives a save-as dialog through a Backend of hooks. save
 * checks the bytes, presents a chooser with a default file in the initial folder, and hands over a
 * Selection callback. Choosing a file may lead to an overwrite question, then a write, onSaved and
 * a Result to the completion callback. A failure or refusal goes back through rechoose with a
 * fresh Selection while the chooser stays open. RecordingChooser stands in for the dialog and
 * keeps every callback, so each test plays the user's clicks synchronously and checks that stale
 * callbacks do nothing.
 */
#include "export/MidiFileSaveController.h"

#include "export/ExportTestFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
using halvern::MidiFileSaveController;
using Result = MidiFileSaveController::Result;
using Selection = MidiFileSaveController::Backend::Selection;

/** A chooser without a window that records what the controller asks of it. */
struct RecordingChooser
{
    // Counts of chooser presentations and close requests; closed rises at the start of every save
    // as well as at its end.
    int presented = 0;
    int closed = 0;
    juce::File defaultFile;
    MidiFileSaveController::Presentation presentation;
    // The latest selection callback; calling it with a file picks that file, and calling it with
    // an empty File cancels.
    Selection select;
    // The pending overwrite answer; true replaces the file, false declines.
    std::function<void (bool)> answer;
    juce::File askedToReplace;
    std::vector<Result> rechosen;
    std::vector<juce::File> saved;
    juce::File initialDirectory;

    // Passing false leaves rechoose empty, so failures reach the completion callback instead of
    // reopening the choice.
    MidiFileSaveController::Backend makeBackend (bool withRechoose = true)
    {
        MidiFileSaveController::Backend backend;
        backend.presentChooser = [this] (juce::Component&, const juce::File& file, const MidiFileSaveController::Presentation& p, Selection s)
        {
            ++presented;
            defaultFile = file;
            presentation = p;
            select = std::move (s);
        };
        backend.confirmOverwrite = [this] (juce::Component&, const juce::File& file, std::function<void (bool)> a)
        {
            askedToReplace = file;
            answer = std::move (a);
        };
        backend.closeChooser = [this] { ++closed; };

        if (withRechoose)
            backend.rechoose = [this] (const Result& result, Selection s)
            {
                // Keeps each failure or cancel result and replaces select, so the next pick goes
                // through the new callback.
                rechosen.push_back (result);
                select = std::move (s);
            };

        // Set in SetUp to the test folder, so default files land there.
        backend.getInitialDirectory = [this] { return initialDirectory; };
        backend.onSaved = [this] (const juce::File& file) { saved.push_back (file); };
        return backend;
    }
};

juce::MemoryBlock bytesOf (const juce::String& text)
{
    // The UTF-8 bytes without a terminating null, so file contents compare equal to the text.
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

class MidiFileSaveControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test's default file is placed in its own temporary folder.
        chooser.initialDirectory = folder.get();
    }

    // Defaults to the name "Verse.mid" and the bytes "MThd new"; the subject is always "Section",
    // and every completion Result is collected in reports.
    void startSave (MidiFileSaveController& controller, const juce::String& suggestedName = "Verse.mid",
                    juce::MemoryBlock data = bytesOf ("MThd new"))
    {
        controller.save (owner, std::move (data), suggestedName, "Section",
                         [this] (Result result) { reports.push_back (result); });
    }

    halvern::testing::ExportTestFolder folder;
    juce::Component owner;
    RecordingChooser chooser;
    std::vector<Result> reports;
};

// Saved names the path, Failed names the path only when a file is set, and Cancelled gives an
// empty message.
TEST (SaveControllerResult, MessageTextsNameTheSubjectAndThePath)
{
    const juce::File file ("/music/Verse.mid");

    EXPECT_EQ (Result ({ Result::Saved, file, {} }).message ("Section"), "Section MIDI saved to /music/Verse.mid");
    EXPECT_EQ (Result ({ Result::Failed, {}, "The prepared MIDI file is empty." }).message ("Section"),
               "Could not save Section MIDI. The prepared MIDI file is empty.");
    EXPECT_EQ (Result ({ Result::Failed, file, "Incomplete file write." }).message ("Section"),
               "Could not save Section MIDI to /music/Verse.mid. Incomplete file write.");
    EXPECT_EQ (Result ({ Result::Cancelled, file, {} }).message ("Section"), "");
}

// Empty bytes fail before any chooser is shown, with no file in the result.
TEST_F (MidiFileSaveControllerTest, EmptyDataFailsAtOnceWithoutAChooser)
{
    MidiFileSaveController controller (chooser.makeBackend());
    startSave (controller, "Verse", {});

    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].status, Result::Failed);
    EXPECT_EQ (reports[0].file, juce::File());
    EXPECT_EQ (reports[0].error, "The prepared MIDI file is empty.");
    EXPECT_EQ (chooser.presented, 0);
}

TEST_F (MidiFileSaveControllerTest, SuggestedNamesBecomeLegalMidiFileNamesInTheInitialFolder)
{
    // Illegal characters are removed ("Intro: A" becomes "Intro A"), a name with nothing legal
    // left becomes "Export", another extension is swapped for .mid, and a leading tilde stays
    // literal.
    const struct { const char* suggested; const char* expected; } cases[] = {
        { "Verse.mid",    "Verse.mid" },
        { "Intro: A",     "Intro A.mid" },
        { "",             "Export.mid" },
        { "::?*",         "Export.mid" },
        { "Take.txt",     "Take.mid" },
        { "~take",        "~take.mid" },   // stays in the folder, not the home of a user "take"
    };

    MidiFileSaveController controller (chooser.makeBackend());

    // One controller serves every case; each save abandons the previous one, so only defaultFile
    // is checked.
    for (const auto& c : cases)
    {
        startSave (controller, c.suggested);
        EXPECT_EQ (chooser.defaultFile, folder / c.expected) << c.suggested;
    }

    // Presenting the chooser alone never reports.
    EXPECT_TRUE (reports.empty());
}

TEST_F (MidiFileSaveControllerTest, WithoutAnInitialFolderHookTheDocumentsOrHomeFolderIsUsed)
{
    auto backend = chooser.makeBackend();
    // With no initial-folder hook, the controller uses the documents folder if it is a directory,
    // else home, as computed below.
    backend.getInitialDirectory = nullptr;
    MidiFileSaveController controller (std::move (backend));
    startSave (controller);

    auto expected = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    if (! expected.isDirectory())
        expected = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    EXPECT_EQ (chooser.defaultFile.getParentDirectory(), expected);
}

TEST_F (MidiFileSaveControllerTest, PresentationTitleFallsBackToTheSubject)
{
    MidiFileSaveController controller (chooser.makeBackend());
    startSave (controller);
    EXPECT_EQ (chooser.presentation.title, "Section");

    MidiFileSaveController::Presentation titled;
    titled.title = "Tessary / Verse / Active section";
    // The overload taking a Presentation uses its title instead of the subject.
    controller.save (owner, bytesOf ("x"), "Verse", "Section", titled, [] (Result) {});
    EXPECT_EQ (chooser.presentation.title, "Tessary / Verse / Active section");
}

TEST_F (MidiFileSaveControllerTest, PlainChooserIsUsedWhenNoStyledOneIsGiven)
{
    auto backend = chooser.makeBackend (false);
    // With no styled presenter, chooseFile is used and gets the title "Save <subject> MIDI".
    backend.presentChooser = nullptr;
    juce::String title;
    backend.chooseFile = [&] (juce::Component&, const juce::File&, const juce::String& t, Selection s)
    {
        title = t;
        chooser.select = std::move (s);
    };
    MidiFileSaveController controller (std::move (backend));
    startSave (controller);

    EXPECT_EQ (title, "Save Section MIDI");
    chooser.select (folder / "Plain");
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].status, Result::Saved);
}

TEST_F (MidiFileSaveControllerTest, ChosenPathGetsTheMidiExtensionAndIsWrittenWhole)
{
    MidiFileSaveController controller (chooser.makeBackend());
    startSave (controller, "Verse", bytesOf ("MThd whole file"));
    // "Chorus" has no extension, so ".mid" is added before writing.
    chooser.select (folder / "Chorus");

    const auto written = folder / "Chorus.mid";
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].status, Result::Saved);
    EXPECT_EQ (reports[0].file, written);
    EXPECT_EQ (written.loadFileAsString(), "MThd whole file");
    EXPECT_EQ (chooser.saved, std::vector<juce::File> { written });
    // The only entry left is the target, so any temporary file used for the write is gone.
    EXPECT_EQ (folder.listNames(), juce::StringArray ("Chorus.mid"));   // no temporary file left
    EXPECT_EQ (chooser.closed, 2);   // the reset at the start and the finish
}

TEST_F (MidiFileSaveControllerTest, FoldersAreRefusedAndTheChooserStaysOpen)
{
    (folder / "Existing").createDirectory();
    (folder / "Drums.mid").createDirectory();

    MidiFileSaveController controller (chooser.makeBackend());
    startSave (controller);

    chooser.select (folder / "Existing");
    // "Drums" becomes "Drums.mid", which is a folder, so the extension is added before the
    // directory check.
    chooser.select (folder / "Drums");

    ASSERT_EQ (chooser.rechosen.size(), 2u);
    EXPECT_EQ (chooser.rechosen[0].file, folder / "Existing");
    EXPECT_EQ (chooser.rechosen[1].file, folder / "Drums.mid");

    for (const auto& result : chooser.rechosen)
    {
        EXPECT_EQ (result.status, Result::Failed);
        EXPECT_EQ (result.error, "The destination is a directory.");
    }

    // Refusals go to rechoose only; the completion callback stays silent until a save succeeds.
    EXPECT_TRUE (reports.empty());

    chooser.select (folder / "Bass");
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].status, Result::Saved);
}

TEST_F (MidiFileSaveControllerTest, WithoutRechooseAFailureIsTheReport)
{
    (folder / "Existing").createDirectory();
    MidiFileSaveController controller (chooser.makeBackend (false));
    startSave (controller);
    // With rechoose empty, the same directory refusal ends the save through the completion
    // callback.
    chooser.select (folder / "Existing");

    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].message ("Section"), "Could not save Section MIDI to " + (folder / "Existing").getFullPathName()
                                                   + ". The destination is a directory.");
}

TEST_F (MidiFileSaveControllerTest, ExistingFileIsReplacedOnlyAfterConfirmation)
{
    const auto target = folder / "Verse.mid";
    target.replaceWithText ("old take");

    MidiFileSaveController controller (chooser.makeBackend());
    startSave (controller, "Verse", bytesOf ("new take"));

    chooser.select (target);
    EXPECT_EQ (chooser.askedToReplace, target);
    // Declining reopens the choice as Cancelled with no file and leaves the old contents.
    chooser.answer (false);

    ASSERT_EQ (chooser.rechosen.size(), 1u);
    EXPECT_EQ (chooser.rechosen[0].status, Result::Cancelled);
    EXPECT_EQ (chooser.rechosen[0].file, juce::File());
    EXPECT_EQ (target.loadFileAsString(), "old take");
    EXPECT_TRUE (reports.empty());

    chooser.select (target);
    chooser.answer (true);

    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].status, Result::Saved);
    EXPECT_EQ (target.loadFileAsString(), "new take");
    // After the confirmed replace, only the target remains in the folder.
    EXPECT_EQ (folder.listNames(), juce::StringArray ("Verse.mid"));
}

TEST_F (MidiFileSaveControllerTest, CallbacksActOnce)
{
    const auto target = folder / "Verse.mid";
    target.replaceWithText ("old take");

    MidiFileSaveController controller (chooser.makeBackend());
    startSave (controller, "Verse", bytesOf ("new take"));

    // Copies keep the first callbacks after rechoose replaces the chooser's own.
    auto firstSelect = chooser.select;
    firstSelect (target);
    auto firstAnswer = chooser.answer;
    // While the overwrite question is open, another pick through the same callback is ignored.
    firstSelect (folder / "Other");              // a second file through the same callback: ignored
    EXPECT_FALSE ((folder / "Other.mid").exists());

    firstAnswer (false);
    // An answer counts only once: false already went through, so true here does not write.
    firstAnswer (true);                          // the answer was given already
    EXPECT_EQ (target.loadFileAsString(), "old take");
    EXPECT_TRUE (reports.empty());

    // An empty File through the old callback still cancels, and that cancel is the single report.
    firstSelect (juce::File());                  // cancel still works through an earlier callback
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].status, Result::Cancelled);

    // Once the save has reported, the old and new callbacks both do nothing.
    chooser.select (folder / "Late");            // the save is over
    firstSelect (juce::File());
    EXPECT_EQ (reports.size(), 1u);
    EXPECT_FALSE ((folder / "Late.mid").exists());
}

TEST_F (MidiFileSaveControllerTest, ANewSaveAbandonsTheFirstSilently)
{
    MidiFileSaveController controller (chooser.makeBackend());
    int firstReports = 0;
    controller.save (owner, bytesOf ("first"), "First", "Section", [&] (Result) { ++firstReports; });
    auto firstSelect = chooser.select;
    const auto closedBefore = chooser.closed;

    // Starting a second save closes the first chooser once more and silences the first save's
    // callbacks and completion.
    startSave (controller, "Second", bytesOf ("second"));
    EXPECT_EQ (chooser.closed, closedBefore + 1);

    firstSelect (folder / "First");
    firstSelect (juce::File());
    EXPECT_FALSE ((folder / "First.mid").exists());
    EXPECT_EQ (firstReports, 0);
    EXPECT_TRUE (reports.empty());

    chooser.select (folder / "Second");
    EXPECT_EQ ((folder / "Second.mid").loadFileAsString(), "second");
    EXPECT_EQ (firstReports, 0);
    EXPECT_EQ (reports.size(), 1u);
}

TEST_F (MidiFileSaveControllerTest, OwnerDeletionCancelAndDestructionEndTheSaveWithoutAReport)
{
    enum class Ending { ownerDeleted, cancelled, controllerDestroyed };

    // Each ending is checked with its own chooser, owner and controller, so the others leave no
    // state behind.
    for (const auto ending : { Ending::ownerDeleted, Ending::cancelled, Ending::controllerDestroyed })
    {
        RecordingChooser local;
        local.initialDirectory = folder.get();
        auto ownerComponent = std::make_unique<juce::Component>();
        auto controller = std::make_unique<MidiFileSaveController> (local.makeBackend());
        int reported = 0;
        controller->save (*ownerComponent, bytesOf ("x"), "Verse", "Section", [&] (Result) { ++reported; });
        const auto closedBefore = local.closed;

        if (ending == Ending::ownerDeleted)
            ownerComponent.reset();
        else if (ending == Ending::cancelled)
            controller->cancel();
        else
            controller.reset();

        // Every ending closes the chooser, and later picks neither write nor report.
        EXPECT_GT (local.closed, closedBefore);
        local.select (folder / "Verse");
        local.select (juce::File());
        EXPECT_EQ (reported, 0);
        EXPECT_FALSE ((folder / "Verse.mid").exists());
    }
}

TEST_F (MidiFileSaveControllerTest, ALinkAtTheTargetIsReplacedNeverWrittenThrough)
{
    halvern::testing::ExportTestFolder elsewhere;
    const auto outside = elsewhere / "outside.mid";
    outside.replaceWithText ("not yours");
    const auto target = folder / "Verse.mid";
    // The target is a link pointing to a file in another folder.
    ASSERT_TRUE (outside.createSymbolicLink (target, true));

    MidiFileSaveController controller (chooser.makeBackend());
    startSave (controller, "Verse", bytesOf ("new take"));
    chooser.select (target);
    chooser.answer (true);

    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].status, Result::Saved);
    // The link itself is replaced by a regular file; the file it pointed to keeps its contents.
    EXPECT_FALSE (target.isSymbolicLink());
    EXPECT_EQ (target.loadFileAsString(), "new take");
    EXPECT_EQ (outside.loadFileAsString(), "not yours");
}

TEST_F (MidiFileSaveControllerTest, ADanglingLinkAtTheTargetIsAskedAboutLikeAnyEntry)
{
    const auto target = folder / "Verse.mid";
    ASSERT_EQ (::symlink ((folder / "gone.mid").getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()), 0);
    // A dangling link is not reported by exists(), yet it still counts as an entry and triggers
    // the overwrite question.
    ASSERT_FALSE (target.exists());

    MidiFileSaveController controller (chooser.makeBackend());
    startSave (controller, "Verse", bytesOf ("new take"));
    chooser.select (target);

    // Declining keeps the link as it was.
    EXPECT_EQ (chooser.askedToReplace, target);
    EXPECT_TRUE (reports.empty());
    chooser.answer (false);
    EXPECT_TRUE (target.isSymbolicLink());
    EXPECT_TRUE (reports.empty());

    chooser.select (target);
    chooser.answer (true);
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].status, Result::Saved);
    EXPECT_FALSE (target.isSymbolicLink());
    EXPECT_EQ (target.loadFileAsString(), "new take");
    // Replacing the link never creates the file it pointed to.
    EXPECT_FALSE ((folder / "gone.mid").exists());
}

// Write failures made without permissions (the tests may run as root): a folder put where the
// file goes, a folder that disappears, a file-size limit that cuts the write short, a name the
// file system cannot hold. Each keeps the window open with the reason, leaves the target as it
// was and no temporary file behind.
TEST_F (MidiFileSaveControllerTest, FailedWritesLeaveTheTargetAndNoTemporaryFile)
{
    const auto target = folder / "Verse.mid";

    {   // a non-empty folder took the file's place while the overwrite question was open
        // Between the pick and the answer, the file is swapped for a folder with contents, so the
        // replace fails.
        target.replaceWithText ("old take");
        MidiFileSaveController controller (chooser.makeBackend());
        startSave (controller, "Verse", bytesOf ("new take"));
        chooser.select (target);
        target.deleteFile();
        target.createDirectory();
        (target.getChildFile ("kept")).replaceWithText ("kept");
        chooser.answer (true);

        ASSERT_EQ (chooser.rechosen.size(), 1u);
        EXPECT_EQ (chooser.rechosen.back().status, Result::Failed);
        EXPECT_EQ (chooser.rechosen.back().file, target);
        EXPECT_EQ (chooser.rechosen.back().error, "Could not replace the destination file. Check folder permissions.");
        EXPECT_EQ ((target.getChildFile ("kept")).loadFileAsString(), "kept");
        // The folder named Verse.mid is still the only entry, with its contents kept.
        EXPECT_EQ (folder.listNames(), juce::StringArray ("Verse.mid"));
        target.deleteRecursively();
    }

    {   // the chosen folder disappeared before the answer
        const auto subfolder = folder / "Takes";
        subfolder.createDirectory();
        (subfolder.getChildFile ("Verse.mid")).replaceWithText ("old take");
        MidiFileSaveController controller (chooser.makeBackend());
        startSave (controller);
        chooser.select (subfolder.getChildFile ("Verse.mid"));
        subfolder.deleteRecursively();
        chooser.answer (true);

        EXPECT_EQ (chooser.rechosen.back().status, Result::Failed);
        // When the parent folder vanishes, the error text is the system's message for ENOENT.
        EXPECT_EQ (chooser.rechosen.back().error, juce::String (std::strerror (ENOENT)));
        EXPECT_FALSE (subfolder.exists());
    }

    {   // the file system takes only part of the file
        target.replaceWithText ("old take");
        MidiFileSaveController controller (chooser.makeBackend());
        // 64 KiB of zeros, far above the 4096-byte file-size limit set below.
        juce::MemoryBlock large (64 * 1024, true);
        startSave (controller, "Verse", large);
        chooser.select (target);

        // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; ignored, it
        // makes the write come up short instead.
        const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit previousLimit {};
        ::getrlimit (RLIMIT_FSIZE, &previousLimit);
        rlimit small = previousLimit;
        small.rlim_cur = 4096;
        // Only the soft limit is lowered, so the previous limit can be restored right after the
        // answer.
        ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &small), 0);
        chooser.answer (true);
        ::setrlimit (RLIMIT_FSIZE, &previousLimit);
        std::signal (SIGXFSZ, previousHandler);

        EXPECT_EQ (chooser.rechosen.back().status, Result::Failed);
        EXPECT_EQ (chooser.rechosen.back().error, "Incomplete file write.");
        EXPECT_EQ (target.loadFileAsString(), "old take");
        EXPECT_EQ (folder.listNames(), juce::StringArray ("Verse.mid"));
    }

    {   // a name longer than the file system allows is refused, not shortened or placed elsewhere
        MidiFileSaveController controller (chooser.makeBackend());
        startSave (controller);
        // 300 characters are over the 255-byte name limit of common file systems.
        const auto longName = juce::String::repeatedString ("a", 300);
        chooser.select (folder / longName);

        EXPECT_EQ (chooser.rechosen.back().status, Result::Failed);
        EXPECT_EQ (chooser.rechosen.back().error, "The file name is too long for this file system.");
        // Verse.mid is left from the previous block; nothing new was created.
        EXPECT_EQ (folder.listNames(), juce::StringArray ("Verse.mid"));

        // The longest name that fits is written, its hidden temporary file fitting too.
        chooser.select (folder / (juce::String::repeatedString ("b", 251) + ".mid"));
        // 251 letters plus ".mid" make 255 characters, and that save succeeds.
        ASSERT_EQ (reports.size(), 1u);
        EXPECT_EQ (reports[0].status, Result::Saved);
    }
}

} // namespace
