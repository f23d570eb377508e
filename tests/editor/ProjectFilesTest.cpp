/*
 * Tests how the editor turns project names into files in one projects folder, lists them, writes
 * them and loads them back, all through an editor set up by ProjectLibraryFixture. Names are
 * trimmed, stripped of separators and shortened to fit the file system, and they must stay inside
 * the folder. Writes produce a single JSON line with a stable id and a SHA-256 revision, and they
 * are refused when the file changed, vanished or grew outside. A load either replaces the project
 * whole with no undo history or changes nothing. The unsaved mark on the Projects button, Write
 * and Revert is re-evaluated at most every 500 ms by unforced checks, or at once when forced,
 * saved, loaded or reverted.
 */
#include "ProjectLibraryFixture.h"
#include "support/FileSizeLimit.h"

#include "core/JsonFormatter.h"

#include <algorithm>
#include <functional>
#include <unistd.h>

using TessaryTest::FileSizeLimit;
using TessaryTest::ProjectLibraryFixture;

namespace
{

// The mark appended after "Projects " on the button while the project has unsaved changes, kept as
// raw UTF-8 bytes so the comparison matches the button text.
const juce::String bulletText (juce::CharPointer_UTF8 ("\xe2\x80\xa2"));

// Has no members of its own: each test uses the editor, processor, folder and helpers from
// ProjectLibraryFixture.
class ProjectFilesTest : public ProjectLibraryFixture
{
};

} // namespace

TEST_F (ProjectFilesTest, NamesBecomeFilesInsideTheProjectsFolderOnly)
{
    struct Case
    {
        const char* name;
        const char* fileName; // empty: refused
    };

    // Worked cases: "Take 1.2" loses ".2" as if it were an extension, "x.." keeps "x." before
    // ".json", "/" and ":" vanish, and names with nothing usable left after trimming are refused.
    const Case cases[] = {
        { "Demo", "Demo.json" },
        { "  Spaced Out  ", "Spaced Out.json" },
        { "Take 1.2", "Take 1.json" },
        { "a/b:c", "abc.json" },
        { "~", "~.json" },
        { "~name", "~name.json" },
        { "~/escape", "~escape.json" },
        { "x..", "x..json" },
        { ".", "" },
        { "..", "" },
        { "...", "" },
        { "/", "" },
        { "   ", "" },
    };

    // Snapshots of the home folder and of the projects folder's parent, taken before any save, are
    // compared at the end to prove that no name such as "~/escape" wrote outside the folder.
    const auto homeFolder = home.getFolder();
    // Lists a folder's direct children as names joined by "|" after a case-sensitive sort, so two
    // listings compare as one string.
    const auto listAll = [] (const juce::File& f)
    {
        juce::StringArray names;

        for (const auto& file : f.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (file.getFileName());

        names.sort (false);
        return names.joinIntoString ("|");
    };
    const auto parentBefore = listAll (folder().getParentDirectory());
    const auto homeBefore = listAll (homeFolder);

    for (const auto& c : cases)
    {
        // Cleared so each case reads only the message from its own save.
        editor->statusMessage = {};
        editor->saveProjectToLibrary (c.name, "description");

        if (juce::String (c.fileName).isEmpty())
        {
            EXPECT_EQ (editor->statusMessage, "ERROR - Project name required") << c.name;
            EXPECT_EQ (statusLabelText(), "Project name required") << c.name;
            continue;
        }

        // Built by hand: the framework's getChildFile would read "~.json" as a home folder.
        const juce::File file (folder().getFullPathName() + "/" + c.fileName);
        // On failure, the message shows what the folder holds, so it is clear where the name went
        // instead.
        ASSERT_TRUE (file.existsAsFile()) << c.name << " -> " << namesInFolder();
        EXPECT_EQ (editor->currentProjectFile, file) << c.name;

        Tessary::ProjectFileDocument document;
        juce::String revision;
        ASSERT_TRUE (Tessary::loadProjectFile (file, document, revision).wasOk()) << c.name;
        // The stored name is the trimmed input, not the file's base name, so "a/b:c" keeps its
        // separators inside the document.
        EXPECT_EQ (document.name, juce::String (c.name).trim()) << c.name;
        EXPECT_EQ (editor->statusMessage, "Project saved: " + juce::String (c.name).trim()) << c.name;
    }

    // Nothing landed beside the folder, in its parents or in the home folder.
    EXPECT_EQ (namesInFolder(), "Demo.json|Spaced Out.json|Take 1.json|abc.json|x..json|~.json|~escape.json|~name.json");
    // Splits the parent listing back into names and drops the projects folder itself, which the
    // saves created and which is asserted present, plus any empty token, so only strays remain to
    // compare with the earlier listing.
    auto parentAfter = juce::StringArray::fromTokens (listAll (folder().getParentDirectory()), "|", "");
    EXPECT_TRUE (parentAfter.contains ("projects"));
    parentAfter.removeString ("projects");
    parentAfter.removeEmptyStrings();
    EXPECT_EQ (parentAfter.joinIntoString ("|"), parentBefore);
    EXPECT_EQ (listAll (homeFolder), homeBefore);
    // Saves that go through hidden names must leave none of them behind.
    EXPECT_EQ (hiddenFilesInFolder(), 0);

    // The listed "~" project is the file in the folder all the way: loaded, saved over, deleted.
    const juce::File tilde (folder().getFullPathName() + "/~.json");
    // Goes the same way as the library listing: sorted files are turned into entries named by
    // their projects.
    const auto entries = Tessary::ProjectFiles::makeProjectEntries (Tessary::ProjectFiles::getSortedProjectFiles (folder()));
    const auto listed = std::find_if (entries.begin(), entries.end(), [] (const auto& e) { return e.name == "~"; });
    ASSERT_NE (listed, entries.end());
    EXPECT_EQ (listed->file.getFullPathName(), tilde.getFullPathName());
    // Loading, saving over and deleting the entry's file must all use its literal path and never
    // expand "~".
    ASSERT_TRUE (editor->loadProjectFile (listed->file));
    rename ("Changed");
    saveAs ("~");
    EXPECT_EQ (editor->statusMessage, "Project overwritten: ~");
    editor->deleteProjectFile (listed->file);
    EXPECT_FALSE (tilde.exists());
    EXPECT_EQ (listAll (homeFolder), homeBefore);
}

TEST_F (ProjectFilesTest, WriterRefusesFilesOutsideTheFolderAndBlankNames)
{
    // The file is inside the folder, so the blank name after trimming is the only reason for this
    // refusal.
    EXPECT_EQ (editor->writeProjectFileNow ("  ", "", folder().getChildFile ("x.json"), false), "Project name required.");
    // A sibling of the folder and a file in the home folder are refused with the generic message,
    // and neither is created nor made current.
    EXPECT_EQ (editor->writeProjectFileNow ("Out", "", folder().getSiblingFile ("out.json"), false), "Could not save project.");
    EXPECT_EQ (editor->writeProjectFileNow ("Out", "", home.getFolder().getChildFile ("out.json"), false), "Could not save project.");
    EXPECT_FALSE (folder().getSiblingFile ("out.json").exists());
    EXPECT_FALSE (home.getFolder().getChildFile ("out.json").exists());
    EXPECT_EQ (editor->currentProjectFile, juce::File());
}

TEST_F (ProjectFilesTest, ListsJsonFilesInNaturalOrderWithoutCreatingTheFolder)
{
    // A missing folder lists as empty, and the call leaves it uncreated.
    EXPECT_TRUE (Tessary::ProjectFiles::getSortedProjectFiles (folder()).empty());
    EXPECT_FALSE (folder().exists());

    ASSERT_TRUE (folder().createDirectory().wasOk());

    // Only regular files ending in lowercase ".json" are listed: "notes.JSON", "readme.txt" and
    // the directory "folder.json" are left out, whatever the files contain.
    for (auto* name : { "B.json", "a.json", "a10.json", "a2.json", "notes.JSON", "readme.txt" })
        ASSERT_TRUE (folder().getChildFile (name).replaceWithText ("not json"));

    ASSERT_TRUE (folder().getChildFile ("folder.json").createDirectory().wasOk());

    juce::StringArray names;

    for (const auto& file : Tessary::ProjectFiles::getSortedProjectFiles (folder()))
        names.add (file.getFileName());

    // Natural order ignoring case: "a2" comes before "a10", and "B" comes after all of them.
    EXPECT_EQ (names.joinIntoString (","), "a.json,a2.json,a10.json,B.json");

    // Unreadable files are listed under their base names; entries go by project name.
    rename ("Whatever");
    // The file name sorts first, but its entry is named "Zeta" and comes last, so entries are
    // sorted by project name, while unparseable files fall back to their base name with an empty
    // description.
    editor->writeProjectFileNow ("Zeta", "last by name", folder().getChildFile ("0-first-file.json"), false);
    juce::StringArray entries;

    for (const auto& entry : Tessary::ProjectFiles::makeProjectEntries (Tessary::ProjectFiles::getSortedProjectFiles (folder())))
        entries.add (entry.name + "/" + entry.description);

    EXPECT_EQ (entries.joinIntoString (","), "a/,a2/,a10/,B/,Zeta/last by name");
}

TEST_F (ProjectFilesTest, WritesTheEnvelopeAsOneLineAndKeepsTheIdAcrossSaves)
{
    rename (juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe2\x99\xab")));
    // Padding on both fields is trimmed before writing, as the document's name and description
    // show below.
    editor->saveProjectToLibrary ("  Demo  ", "  First take  ");
    const auto file = folder().getChildFile ("Demo.json");
    ASSERT_TRUE (file.existsAsFile());

    // The raw bytes as written, compared below with what the formatter produces from the reloaded
    // document.
    const auto first = bytesOf (file);
    Tessary::ProjectFileDocument document;
    juce::String revision;
    ASSERT_TRUE (Tessary::loadProjectFile (file, document, revision).wasOk());

    // Exactly the writer's bytes: one line, UTF-8, no line end, keys in order.
    juce::var envelope;
    ASSERT_TRUE (Tessary::createProjectFileVar (document, envelope).wasOk());
    // Re-encoding the parsed document must reproduce the file byte for byte, so the writer must
    // use this single-line formatter.
    EXPECT_EQ (first, Tessary::JsonFormatter::toString (envelope, Tessary::JsonFormatter::Spacing::singleLine));
    EXPECT_FALSE (first.containsAnyOf ("\r\n"));
    EXPECT_TRUE (first.startsWith (R"({"format": "halvern-plugin-project", "version": 2, "plugin": "Tessary", "projectId": ")"));
    EXPECT_EQ (document.name, "Demo");
    EXPECT_EQ (document.description, "First take");
    // The id is written in lowercase.
    EXPECT_EQ (document.projectId, document.projectId.toLowerCase());
    EXPECT_EQ (revision, editor->currentProjectRevision);
    // The revision is the SHA-256 hex digest of the file's bytes, and the editor keeps it to
    // detect changes made outside.
    EXPECT_EQ (revision, juce::SHA256 (first.toRawUTF8(), first.getNumBytesAsUTF8()).toHexString());
    EXPECT_EQ (editor->currentProjectName, "Demo");
    EXPECT_EQ (editor->currentProjectDescription, "First take");
    // A save to the library also counts as writing the project's pending changes.
    EXPECT_FALSE (processor->hasUnwrittenProjectChanges());

    // The project in the file is the project, through the framework-independent reader.
    Tessary::Project loaded;
    // The project sits as a var inside the envelope; decoded by ProjectCodec, it must give the
    // same JSON as the processor holds.
    ASSERT_TRUE (Tessary::ProjectCodec::fromVar (document.project, loaded).wasOk());
    EXPECT_EQ (Tessary::ProjectCodec::toJson (loaded), json());

    // A second save over it keeps the id and stamps a new time.
    juce::Thread::sleep (5);
    rename ("Second");
    // A name that differs only in case goes to the same Demo.json, counts as an overwrite and
    // keeps the id; the status shows the name as typed.
    saveAs ("demo");
    EXPECT_EQ (editor->statusMessage, "Project overwritten: demo");
    Tessary::ProjectFileDocument second;
    ASSERT_TRUE (Tessary::loadProjectFile (file, second, revision).wasOk());
    EXPECT_EQ (second.projectId, document.projectId);
    EXPECT_NE (second.savedAt, document.savedAt);

    // Another name gets another id.
    saveAs ("Other");
    Tessary::ProjectFileDocument other;
    ASSERT_TRUE (Tessary::loadProjectFile (folder().getChildFile ("Other.json"), other, revision).wasOk());
    EXPECT_NE (other.projectId, document.projectId);
}

TEST_F (ProjectFilesTest, RefusesToWriteOverAFileChangedOrDeletedOutside)
{
    saveAs ("Demo");
    const auto file = folder().getChildFile ("Demo.json");
    // The revision from the first save; refused writes must leave it unchanged.
    const auto revision = editor->currentProjectRevision;

    struct Case
    {
        const char* label;
        std::function<void()> outside;
        const char* refusal;
    };

    // The cases run in order on the same file: first it gains a byte, then it is deleted, and each
    // outside change gives its own refusal.
    const Case cases[] = {
        { "one byte more", [&] { ASSERT_TRUE (file.appendText (" ")); }, "Project changed outside Tessary. Reload it before saving." },
        { "deleted", [&] { ASSERT_TRUE (file.deleteFile()); }, "Project was deleted outside Tessary. Save with a new name." },
    };

    for (const auto& c : cases)
    {
        c.outside();
        // Taken after the outside change, so a refused write must leave the file exactly as the
        // outside left it, or absent.
        const auto before = bytesOf (file);
        rename (c.label);
        // Writing over the open file while its bytes no longer hash to the stored revision is
        // refused with the case's message.
        EXPECT_EQ (editor->writeProjectFileNow ("Demo", "", file, true), c.refusal) << c.label;
        EXPECT_EQ (bytesOf (file), before) << c.label;
        EXPECT_EQ (editor->currentProjectRevision, revision) << c.label;

        // Through the library the refusal shows on the status line and the card.
        editor->saveProjectToLibrary ("Demo", "");

        // An overwrite through the library may first ask for confirmation; confirming it makes the
        // refused write actually run.
        if (editor->libraryOverlay->confirmationActive)
            editor->libraryOverlay->handleConfirm();

        EXPECT_EQ (editor->statusMessage, "ERROR - " + juce::String (c.refusal)) << c.label;
        EXPECT_EQ (statusLabelText(), c.refusal) << c.label;
        // Refusals show in red on the status label.
        EXPECT_EQ (statusLabelColour(), TessaryTheme::Mocha::red) << c.label;
    }

    // Under another name it saves.
    saveAs ("Demo Rescued");
    EXPECT_TRUE (folder().getChildFile ("Demo Rescued.json").existsAsFile());
    EXPECT_EQ (editor->statusMessage, "Project saved: Demo Rescued");
}

TEST_F (ProjectFilesTest, AFileGrownPastTheLoadLimitIsRefusedWithoutReadingIt)
{
    saveAs ("Demo");
    const auto file = folder().getChildFile ("Demo.json");

    // A terabyte, sparse: hashing it whole would hold the message thread for hours.
    if (::truncate (file.getFullPathName().toRawUTF8(), (off_t) 1 << 40) != 0)
        GTEST_SKIP() << "the file system here takes no terabyte-sized sparse file";

    rename ("Changed after the save");
    // The refusal is expected without a read, so the writer has to judge the file by its size
    // before it hashes anything.
    const auto refusal = editor->writeProjectFileNow ("Demo", "", file, true);
    // The refused write leaves the file at its full size.
    EXPECT_EQ (file.getSize(), (juce::int64) 1 << 40);
    // Removed before the message check, so the huge file is gone whatever that check finds.
    ASSERT_TRUE (file.deleteFile());
    EXPECT_EQ (refusal, "Project changed outside Tessary. Reload it before saving.");
}

// The framework shortens a name to 128 characters, but the file system counts bytes: a long name
// of multibyte letters is shortened further, at a character boundary, to fit ".json" into 255
// bytes, and it saves, over itself too, through hidden names that fit beside it.
TEST_F (ProjectFilesTest, SavesEveryNameUnderAFileNameTheFileSystemTakes)
{
    // Builds a name by repeating one UTF-8 sequence a given number of times.
    const auto repeated = [] (const char* utf8, int times) { return juce::String::repeatedString (juce::String::fromUTF8 (utf8), times); };

    struct Case
    {
        const char* label;
        juce::String name;
        size_t fileNameBytes;
    };

    // Worked: 126 two-byte letters are 252 bytes, which with ".json" makes 257, over 255, so the
    // stem drops to 125 letters, 250 bytes; 85 three-byte letters drop to 83, 249 bytes; "a" plus
    // 63 four-byte letters keeps 62 of them, 1 + 248 = 249; ".x" goes first as an extension.
    const Case cases[] = {
        { "255 ASCII letters: the framework's 128", repeated ("a", 255), 128 + 5 },
        { "110 two-byte letters", repeated ("\xc3\xa9", 110), 220 + 5 },
        { "125 two-byte letters", repeated ("\xc3\xa9", 125), 250 + 5 },
        { "126 two-byte letters", repeated ("\xc3\xa9", 126), 250 + 5 },
        { "127 two-byte letters and a dot", repeated ("\xc3\xa9", 127) + ".x", 250 + 5 },
        { "85 three-byte letters", repeated ("\xe2\x99\xab", 85), 249 + 5 },
        { "63 four-byte letters", repeated ("\xf0\x9f\x8e\xb9", 63), 248 + 5 },
        { "one letter, then four-byte ones", "a" + repeated ("\xf0\x9f\x8e\xb9", 63), 249 + 5 },
    };

    for (const auto& c : cases)
    {
        // The file name is checked in bytes, because the file system's limit counts bytes, not
        // characters.
        const auto file = fileOf (c.name);
        const auto fileName = file.getFileName();
        EXPECT_EQ (fileName.getNumBytesAsUTF8(), c.fileNameBytes) << c.label;
        EXPECT_TRUE (fileName.endsWith (".json")) << c.label;
        // The stem is a prefix of the name, so the cut never splits a letter.
        EXPECT_TRUE (c.name.startsWith (fileName.dropLastCharacters (5))) << c.label;

        rename (juce::String ("First take of ") + c.label);
        editor->statusMessage = {};
        saveAs (c.name);
        EXPECT_EQ (editor->statusMessage, "Project saved: " + c.name) << c.label;
        EXPECT_TRUE (file.existsAsFile()) << c.label;
        // The listing shows the full name stored inside the file, not the shortened file name.
        EXPECT_EQ (Tessary::ProjectFiles::makeProjectEntry (file).name, c.name) << c.label;

        // And over it again, through the same hidden name rule.
        rename (juce::String ("Second take of ") + c.label);
        saveAs (c.name);
        EXPECT_EQ (editor->statusMessage, "Project overwritten: " + c.name) << c.label;
        EXPECT_TRUE (bytesOf (file).contains ("Second take")) << c.label;
        // Overwriting leaves no hidden file of its own beside the target.
        EXPECT_EQ (hiddenFilesInFolder(), 0) << c.label;

        // Some of these names share their shortened file.
        editor->deleteProjectFile (file);
        EXPECT_FALSE (file.exists()) << c.label;
    }
}

TEST_F (ProjectFilesTest, AFailedWriteKeepsTheOldFileAndLeavesNothingBehind)
{
    saveAs ("Demo");
    const auto file = folder().getChildFile ("Demo.json");
    const auto saved = bytesOf (file);
    const auto revision = editor->currentProjectRevision;
    rename ("Changed after the save");

    {
        // The disk fills up after a few bytes.
        const FileSizeLimit limit (64);
        EXPECT_EQ (editor->writeProjectFileNow ("Demo", "", file, true), "Could not save project.");
    }

    // The old file is intact, and the revision and dirty state stay as they were, so nothing
    // claims the failed write happened.
    EXPECT_EQ (bytesOf (file), saved);
    EXPECT_EQ (editor->currentProjectRevision, revision);
    EXPECT_EQ (hiddenFilesInFolder(), 0);
    EXPECT_TRUE (editor->isCurrentProjectDirty());

    // A folder stands where a new project's file would go.
    ASSERT_TRUE (folder().getChildFile ("Blocked.json").createDirectory().wasOk());
    editor->saveProjectToLibrary ("Blocked", "");
    EXPECT_EQ (editor->statusMessage, "ERROR - Could not save project.");
    EXPECT_EQ (statusLabelText(), "Could not save project.");
    EXPECT_TRUE (folder().getChildFile ("Blocked.json").isDirectory());
    EXPECT_EQ (hiddenFilesInFolder(), 0);
    // The failed save under a new name keeps the previous file current.
    EXPECT_EQ (editor->currentProjectFile, file);

    // The write goes through once the disk has room again.
    EXPECT_EQ (editor->writeProjectFileNow ("Demo", "", file, true), "");
    EXPECT_NE (bytesOf (file), saved);
}

TEST_F (ProjectFilesTest, LoadingRefusesBrokenFilesAndChangesNothing)
{
    saveAs ("Good");
    const auto good = bytesOf (folder().getChildFile ("Good.json"));
    rename ("Edited, with history");
    const auto before = json();
    // rename left an undo step, and none of the broken loads may clear it.
    ASSERT_TRUE (processor->undoManager.canUndo());

    // An out-of-range channel gives a file whose envelope is valid but whose project fails
    // validation, with the path to the field in the message.
    const auto brokenProject = good.replace ("\"midiChannel\": 1", "\"midiChannel\": 17");
    ASSERT_NE (brokenProject, good);

    struct Case
    {
        const char* fileName;
        juce::String text;
        juce::String message;
    };

    // Each case fails at a different stage: an empty file, non-JSON text, JSON that is not an
    // object, another plugin, a non-integer version and an invalid project.
    const Case cases[] = {
        { "empty.json", "", "Could not read project file" },
        { "text.json", "not json at all", "" /* the parser's own message */ },
        { "array.json", "[1, 2]", "Invalid project file" },
        { "foreign.json", good.replace ("\"plugin\": \"Tessary\"", "\"plugin\": \"Other\""), "Project belongs to another plugin" },
        { "version.json", good.replace ("\"version\": 2,", "\"version\": 2.0,"), "Unsupported project version" },
        { "broken.json", brokenProject, "$.midiChannel: must be between 1 and 16" },
    };

    editor->openProjectLibrary();

    for (const auto& c : cases)
    {
        const auto file = folder().getChildFile (c.fileName);

        // Empty content is made with create, giving a zero-byte file.
        if (c.text.isEmpty())
            ASSERT_TRUE (file.create().wasOk());
        else
            ASSERT_TRUE (file.replaceWithText (c.text));

        EXPECT_FALSE (editor->loadProjectFile (file)) << c.fileName;
        EXPECT_TRUE (editor->statusIsError) << c.fileName;

        // The parser's own wording is not pinned down; only the error flag and the label are
        // checked.
        if (c.message.isNotEmpty())
        {
            EXPECT_EQ (editor->statusMessage, "ERROR - " + c.message) << c.fileName;
        }

        // The label shows the status without its "ERROR - " prefix.
        EXPECT_EQ (statusLabelText(), editor->statusMessage.fromFirstOccurrenceOf ("ERROR - ", false, false)) << c.fileName;
        EXPECT_EQ (json(), before) << c.fileName;
        EXPECT_TRUE (processor->undoManager.canUndo()) << c.fileName;
        // A failed load leaves the previous file current.
        EXPECT_EQ (editor->currentProjectFile, folder().getChildFile ("Good.json")) << c.fileName;
    }
}

TEST_F (ProjectFilesTest, LoadingMakesTheFileCurrentCleanAndWithoutHistory)
{
    rename ("Saved one");
    // A second Section is made active, so the load must bring back a project whose active index is
    // 1, not 0.
    auto copy = project();
    copy.sections.push_back (copy.sections.front());
    copy.sections.back().name = "Second";
    copy.activeSectionIndex = 1;
    ASSERT_TRUE (processor->replaceProject (copy, true).wasOk());
    saveAs ("Saved", "desc");
    const auto saved = json();

    rename ("Something else");
    editor->selectedPatternIndex = 0;
    ASSERT_TRUE (editor->loadProjectFile (folder().getChildFile ("Saved.json")));

    EXPECT_EQ (json(), saved);
    // Loading clears the undo history, so the loaded project cannot be undone into the edit that
    // came before it.
    EXPECT_FALSE (processor->undoManager.canUndo());
    EXPECT_FALSE (processor->hasUnwrittenProjectChanges());
    EXPECT_FALSE (editor->isCurrentProjectDirty());
    EXPECT_EQ (editor->statusMessage, "Project loaded: Saved");
    EXPECT_EQ (editor->currentProjectName, "Saved");
    EXPECT_EQ (editor->currentProjectDescription, "desc");
    // The stored revision matches what getProjectFileRevision computes from the file on disk.
    EXPECT_EQ (editor->currentProjectRevision, Tessary::getProjectFileRevision (folder().getChildFile ("Saved.json")));
    EXPECT_EQ (editor->projectsButton.getButtonText(), "Projects");
    settle();
    // After the UI settles, the undo button follows the empty history.
    EXPECT_FALSE (editor->undoButton.isEnabled());
}

TEST_F (ProjectFilesTest, UnsavedMarkFollowsTheProjectButNotTheActiveSection)
{
    EXPECT_FALSE (editor->isCurrentProjectDirty());
    EXPECT_EQ (editor->projectsButton.getButtonText(), "Projects");

    auto copy = project();
    copy.sections.push_back (copy.sections.front());
    ASSERT_TRUE (processor->replaceProject (copy, true).wasOk());
    saveAs ("Two Sections");

    // Choosing another Section changes nothing that a save keeps.
    ASSERT_TRUE (processor->setActiveSectionIndex (1, false).wasOk());
    // Passing true forces evaluation now instead of waiting for the half-second throttle.
    editor->refreshProjectDirtyState (true);
    EXPECT_FALSE (editor->projectDirty);

    rename ("Edited");
    editor->refreshProjectDirtyState (true);
    EXPECT_TRUE (editor->projectDirty);
    EXPECT_EQ (editor->projectsButton.getButtonText(), "Projects " + bulletText);
    EXPECT_TRUE (editor->writeButton.isEnabled());

    // Undone back to the saved project it is clean again.
    processor->undoManager.undo();
    editor->refreshProjectDirtyState (true);
    EXPECT_FALSE (editor->projectDirty);
    EXPECT_EQ (editor->projectsButton.getButtonText(), "Projects");
}

TEST_F (ProjectFilesTest, TimerEvaluatesTheUnsavedStateAtMostEveryHalfSecond)
{
    // The timer is stopped so that only the loop's own calls evaluate.
    editor->stopTimer();
    editor->refreshProjectDirtyState (true);
    ASSERT_FALSE (editor->projectDirty);

    rename ("Edited");
    // Time of the last evaluation before the edit; the mark may show no sooner than 500 ms after
    // it.
    const auto checkedAt = editor->lastDirtyCheckMs;
    int evaluations = 0;
    auto shownDirty = false;
    const auto start = juce::Time::getMillisecondCounter();

    // Calls 100 ms apart for 1.2 s (longer if a busy machine has not let one through yet): the edit
    // shows after 500 ms, and evaluations run at most every 500 ms.
    const auto elapsed = [start] { return juce::Time::getMillisecondCounter() - start; };

    // Runs for at least 1.2 s, and longer only until the mark shows or the shared deadline passes.
    while (elapsed() < 1200 || (! shownDirty && elapsed() < (juce::uint32) TessaryTest::waitDeadlineMs))
    {
        const auto last = editor->lastDirtyCheckMs;
        editor->refreshProjectDirtyState (false);
        // An evaluation is counted whenever it moves lastDirtyCheckMs.
        evaluations += editor->lastDirtyCheckMs != last ? 1 : 0;

        if (! shownDirty && editor->projectDirty)
        {
            shownDirty = true;
            EXPECT_GE (juce::Time::getMillisecondCounter() - checkedAt, 500u);
        }

        juce::Thread::sleep (100);
    }

    EXPECT_TRUE (shownDirty);
    EXPECT_GE (evaluations, 1);
    // Worked: after 1200 ms there can be at most 1 + 1200 / 500 = 3 evaluations.
    EXPECT_LE (evaluations, (int) (1 + elapsed() / 500));

    // A forced call evaluates at once.
    processor->undoManager.undo();
    editor->refreshProjectDirtyState (true);
    EXPECT_FALSE (editor->projectDirty);
}

TEST_F (ProjectFilesTest, SavingAndLoadingClearAShownUnsavedMarkAtOnce)
{
    saveAs ("Demo");
    saveAs ("Other");
    // Opened so the library's own state for the current project can be checked.
    editor->openProjectLibrary();

    struct Case
    {
        const char* label;
        std::function<void()> run;
        const char* currentFile;
    };

    // Each case saves or loads in its own way and names the file that must be current afterwards.
    const Case cases[] = {
        { "save over the open file", [this] { EXPECT_EQ (editor->writeProjectFileNow ("Other", "", fileOf ("Other"), true), ""); }, "Other.json" },
        { "save under a new name",   [this] { saveAs ("Third"); },                                                                 "Third.json" },
        { "load another file",       [this] { EXPECT_TRUE (editor->loadProjectFile (fileOf ("Demo"))); },                          "Demo.json" },
    };

    for (const auto& c : cases)
    {
        // Shown first: the mark, the library's "Modified" row and Write and Revert.
        rename (juce::String ("Edited before: ") + c.label);
        editor->refreshProjectDirtyState (true);
        ASSERT_EQ (editor->projectsButton.getButtonText(), "Projects " + bulletText) << c.label;
        ASSERT_TRUE (editor->libraryOverlay->currentProjectModified) << c.label;
        ASSERT_TRUE (editor->writeButton.isEnabled()) << c.label;

        // No timed check may run in between: the save or load itself must bring all of it up to date.
        editor->stopTimer();
        // Stamping a check now means an unforced check would be throttled, so any clearing has to
        // come from the save or load itself.
        editor->lastDirtyCheckMs = juce::Time::getMillisecondCounter();
        c.run();

        EXPECT_EQ (editor->currentProjectFile.getFileName(), c.currentFile) << c.label;
        EXPECT_FALSE (editor->projectDirty) << c.label;
        EXPECT_EQ (editor->projectsButton.getButtonText(), "Projects") << c.label;
        EXPECT_FALSE (editor->libraryOverlay->currentProjectModified) << c.label;
        // The library points at the file that is now current.
        EXPECT_EQ (editor->libraryOverlay->currentProjectPath, editor->currentProjectFile.getFullPathName()) << c.label;
        EXPECT_FALSE (editor->writeButton.isEnabled()) << c.label;
        EXPECT_FALSE (editor->revertButton.isEnabled()) << c.label;
        // The timer is restarted so the next case begins with the editor running as usual.
        editor->startTimer (50);
    }
}

TEST_F (ProjectFilesTest, TheUnsavedStateIsEvaluatedAgainOnlyForAnotherProjectOrWrittenProject)
{
    editor->stopTimer();
    editor->refreshProjectDirtyState (true);
    ASSERT_FALSE (editor->projectDirty);

    // Well past the half second, with nothing replaced, nothing is evaluated again.
    editor->lastDirtyCheckMs -= 2000;
    const auto checkedAt = editor->lastDirtyCheckMs;
    editor->refreshProjectDirtyState (false);
    EXPECT_EQ (editor->lastDirtyCheckMs, checkedAt);

    // An edit is a new project: it shows.
    rename ("Edited");
    editor->refreshProjectDirtyState (false);
    EXPECT_NE (editor->lastDirtyCheckMs, checkedAt);
    EXPECT_TRUE (editor->projectDirty);
    EXPECT_TRUE (editor->writeButton.isEnabled());

    // Write replaces only the written project: Write and Revert follow.
    ASSERT_TRUE (processor->writeProjectChanges().wasOk());
    editor->lastDirtyCheckMs -= 2000;
    editor->refreshProjectDirtyState (false);
    EXPECT_FALSE (editor->writeButton.isEnabled());
    EXPECT_TRUE (editor->projectDirty);

    // An equal project in a new snapshot (undone and redone) gives the same answers.
    processor->undoManager.undo();
    editor->lastDirtyCheckMs -= 2000;
    editor->refreshProjectDirtyState (false);
    EXPECT_FALSE (editor->projectDirty);
    EXPECT_TRUE (editor->writeButton.isEnabled());
}

TEST_F (ProjectFilesTest, RevertShowsTheUnsavedStateAtOnce)
{
    saveAs ("Demo");
    rename ("Edited");
    editor->refreshProjectDirtyState (true);
    ASSERT_TRUE (editor->projectDirty);

    // A slow timer would leave the mark stale; Revert brings it up to date itself.
    editor->stopTimer();
    // As in the save and load cases, a fresh stamp keeps any unforced check from clearing the
    // mark, so Revert has to clear it itself.
    editor->lastDirtyCheckMs = juce::Time::getMillisecondCounter();
    editor->revertProjectEdits();
    EXPECT_FALSE (editor->projectDirty);
    EXPECT_EQ (editor->projectsButton.getButtonText(), "Projects");
}
