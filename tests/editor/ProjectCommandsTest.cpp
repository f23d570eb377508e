/*
 * Drives the editor's three project cards through its fixture: the library (save, overwrite,
 * delete, load), the unsaved-project decision, and the JSON card (show, paste, apply). Most tests
 * click real buttons or send key presses, then read the card's fields, the status line, the
 * project files in the fixture's folder and the undo history. HeldApply replaces the JSON card's
 * onPrepareJson with a wrapper that prepares and then holds on the worker thread. That lets tests
 * act while an apply is in flight. install must come after openJsonCard and wraps whatever
 * preparer is current, so tests that install more than once restore the saved original first.
 */
#include "ProjectLibraryFixture.h"
#include "ScopedClipboardUse.h"

#include "core/ProjectCodecFixtures.h"
#include "kit/DesktopOpenerStandIn.h"
#include "kit/KitTestSupport.h"
#include "support/PixelChecks.h"
#include "support/ClipboardPrograms.h"
#include "support/ScopedEnvironment.h"
#include "support/TextClipboardWait.h"

#include <atomic>

using TessaryTest::ProjectLibraryFixture;
using TessaryTest::ScopedClipboardUse;

namespace
{

// Separator character, given as escaped UTF-8, that appears between a row's name and its "Current"
// or "Modified" mark and after "Projects" on the toolbar button.
const juce::String bulletText (juce::CharPointer_UTF8 ("\xe2\x80\xa2"));

juce::KeyPress key (int code)
{
    return juce::KeyPress (code);
}

// Builds a Ctrl key press with any extra modifiers added. ctrlKey ('z', shiftModifier) is the redo
// chord used below.
juce::KeyPress ctrlKey (char letter, int otherModifiers = 0)
{
    return juce::KeyPress (letter, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | otherModifiers), 0);
}

/** Holds the JSON card's apply on its worker thread, once the project is prepared, until
    released or told to stop; counts the applies that went on to be delivered. */
struct HeldApply
{
    // Each event is manual-reset, so once signalled it stays signalled. A later wait returns at
    // once and release frees every later check as well.
    juce::WaitableEvent release { true }, entered { true }, left { true };
    // entries counts calls into the preparer; prepared counts those that went on to return a step
    // after being released.
    std::atomic<int> entries { 0 }, prepared { 0 };

    void install (ProjectJsonOverlay& card)
    {
        // The card's current preparer is captured by value as real, so the wrapper still runs the
        // real preparation while the card holds the wrapper.
        card.onPrepareJson = [this, real = card.onPrepareJson] (const juce::String& text, const std::function<bool()>& shouldStop)
            -> ProjectJsonOverlay::ApplyStep
        {
            ++entries;
            // The real preparation runs before entered is signalled, so the hold begins with the
            // project already prepared.
            auto step = real (text, shouldStop);
            entered.signal();

            // Polls every 5 ms. On release it goes on; if the card asks it to stop, it returns an
            // empty step (nothing to apply) and signals left.
            while (! release.wait (5))
            {
                if (shouldStop())
                {
                    left.signal();
                    return {};
                }
            }

            // Only steps actually handed back count as prepared, so a stopped apply leaves this at
            // 0.
            prepared += step != nullptr ? 1 : 0;
            left.signal();
            return step;
        };
    }
};

class ProjectCommandsTest : public ProjectLibraryFixture
{
public:
    // These accessors dereference the editor's overlays and are valid only while an editor exists.
    ProjectLibraryOverlay& library()     { return *editor->libraryOverlay; }
    ProjectDirtyOverlay& decision()      { return *editor->dirtyOverlay; }
    ProjectJsonOverlay& jsonCard()       { return *editor->jsonOverlay; }

    juce::StringArray rowTexts()
    {
        juce::StringArray texts;

        for (auto* row : library().projectButtons)
            texts.add (row->getButtonText());

        return texts;
    }

    // Returns the row's index in library().entries, or -1. clickRow uses the same index into
    // projectButtons.
    int rowOf (const juce::String& name)
    {
        for (size_t i = 0; i < library().entries.size(); ++i)
            if (library().entries[i].name == name)
                return (int) i;

        return -1;
    }

protected:
    /** Opens the JSON card and waits until it shows the project. */
    void openJsonCard()
    {
        // The card fills its text in the background; the wait ends once it is shown and idle, so
        // callers see the project's text.
        editor->openProjectJson();
        ASSERT_TRUE (TessaryTest::runMessagesUntil ([this] { return jsonCard().isVisible() && ! jsonCard().isWorking(); }));
    }

    /** Presses a button of the JSON card and waits until the paste or apply it started is done. */
    void pressInCard (juce::Button& button)
    {
        halvern::testing::click (button);
        // Runs messages until the card reports no work. A paste or apply started by the click has
        // finished or been refused by then.
        EXPECT_TRUE (TessaryTest::runMessagesUntil ([this] { return ! jsonCard().isWorking(); }));
    }

    /** The project's text with a second Section "Chorus". */
    juce::String withChorus() const
    {
        // The returned text differs from the project only by the added Section. Applying it gives
        // a visible change that one undo should reverse.
        auto copy = project();
        copy.sections.push_back (copy.sections.front());
        copy.sections.back().name = "Chorus";
        return Tessary::ProjectCodec::toJson (copy);
    }

    void clickRow (const juce::String& name)
    {
        const auto row = rowOf (name);
        // The assertion leaves only this helper on a missing name; the calling test carries on.
        ASSERT_GE (row, 0) << name;
        halvern::testing::click (*library().projectButtons[row]);
    }

    /** Two saved projects, "Alpha" (current, unchanged) and "Beta"; the library open. */
    void saveAlphaAndBeta()
    {
        // Beta is saved first and Alpha last, so Alpha is the current, unchanged project. Each
        // rename sets the instance name stored in that file.
        rename ("Beta instance");
        saveAs ("Beta", "the second");
        rename ("Alpha instance");
        saveAs ("Alpha", "the first");
        editor->openProjectLibrary();
    }

    /** Loads Beta from the library while the project has unsaved changes. */
    void loadBetaOverChanges()
    {
        // The rename makes the open project differ from its file, so Load must show the decision
        // card instead of loading at once.
        rename ("Unsaved edit");
        editor->openProjectLibrary();
        clickRow ("Beta");
        halvern::testing::click (library().loadButton);
        ASSERT_TRUE (decision().isVisible());
    }
};

} // namespace

TEST_F (ProjectCommandsTest, EmptyLibraryShowsItsNoticeAndRefusesLoadAndDelete)
{
    halvern::testing::click (editor->projectsButton);
    ASSERT_TRUE (library().isVisible());
    EXPECT_TRUE (library().emptyLabel.isVisible());
    EXPECT_EQ (library().emptyLabel.getText(), "No saved projects");
    EXPECT_FALSE (library().projectViewport.isVisible());
    EXPECT_FALSE (library().loadButton.isEnabled());
    EXPECT_FALSE (library().deleteButton.isEnabled());

    // Save with a blank name is refused in the card.
    library().nameEditor.setText ("   ");
    halvern::testing::click (library().saveButton);
    EXPECT_EQ (statusLabelText(), "Name cannot be empty.");
    EXPECT_EQ (statusLabelColour(), TessaryTheme::Mocha::red);
    // A refused save does not even create the projects folder.
    EXPECT_FALSE (folder().exists());

    // Return in the Name field saves; the new project is listed, selected and current.
    library().nameEditor.setText ("First");
    library().descriptionEditor.setText ("line one");
    // Return in the Name field saves; settle(30) gives the save time to finish and the list time
    // to refresh.
    library().nameEditor.keyPressed (key (juce::KeyPress::returnKey));
    settle (30);
    EXPECT_TRUE (folder().getChildFile ("First.json").existsAsFile());
    EXPECT_EQ (statusLabelText(), "Saved: First");
    EXPECT_EQ (statusLabelColour(), TessaryTheme::Mocha::green);
    EXPECT_EQ (rowTexts().joinIntoString ("|"), "First " + bulletText + " Current");
    EXPECT_EQ (library().selectedIndex, 0);

    // Return in the Description field starts a new line instead.
    library().descriptionEditor.grabKeyboardFocus();
    library().descriptionEditor.moveCaretToEnd();
    library().descriptionEditor.keyPressed (key (juce::KeyPress::returnKey));
    settle (30);
    EXPECT_EQ (library().descriptionEditor.getText(), "line one\n");
}

TEST_F (ProjectCommandsTest, OpensOnTheCurrentProjectAndMarksItsChanges)
{
    saveAlphaAndBeta();

    EXPECT_EQ (rowTexts().joinIntoString ("|"), "Alpha " + bulletText + " Current|Beta");
    EXPECT_EQ (library().selectedIndex, rowOf ("Alpha"));
    EXPECT_EQ (library().nameEditor.getText(), "Alpha");
    EXPECT_EQ (library().descriptionEditor.getText(), "the first");
    // The current project's row uses teal text and other rows the plain text colour.
    EXPECT_EQ (library().projectButtons[rowOf ("Alpha")]->findColour (juce::TextButton::textColourOffId), TessaryTheme::Mocha::teal);
    EXPECT_EQ (library().projectButtons[rowOf ("Beta")]->findColour (juce::TextButton::textColourOffId), TessaryTheme::Mocha::text);

    // An edit while the card is open: the timer marks the row.
    rename ("Edited");
    EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return rowTexts()[rowOf ("Alpha")] == "Alpha " + bulletText + " Modified"; }))
        << rowTexts()[rowOf ("Alpha")];
    EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return editor->projectsButton.getButtonText() == "Projects " + bulletText; }))
        << editor->projectsButton.getButtonText();

    // Choosing a row fills the fields from it; Escape closes the card.
    clickRow ("Beta");
    EXPECT_EQ (library().nameEditor.getText(), "Beta");
    EXPECT_TRUE (library().projectButtons[rowOf ("Beta")]->getToggleState());
    // keyPressed returns true for Escape, so the card consumed the key.
    EXPECT_TRUE (library().keyPressed (key (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (library().isVisible());
}

TEST_F (ProjectCommandsTest, NamesSharingAFileAskAboutTheProjectTheyReplace)
{
    // "Take 1.2" and "Take 1.3" both become "Take 1.json": the question names the stored project.
    rename ("First take");
    saveAs ("Take 1.2");
    editor->openProjectLibrary();
    rename ("Second take");

    library().nameEditor.setText ("Take 1.3");
    halvern::testing::click (library().saveButton);
    ASSERT_TRUE (library().confirmationActive);
    EXPECT_EQ (library().confirmLabel.getText(), "Overwrite existing project \"Take 1.2\"?");
    halvern::testing::click (library().cancelConfirmButton);
    // Cancel leaves the shared file holding the first project under its stored name.
    EXPECT_EQ (Tessary::ProjectFiles::makeProjectEntry (folder().getChildFile ("Take 1.json")).name, "Take 1.2");
}

TEST_F (ProjectCommandsTest, SavingUnderAnExistingNameAsksFirst)
{
    saveAlphaAndBeta();
    const auto betaFile = folder().getChildFile ("Beta.json");
    const auto betaBytes = bytesOf (betaFile);
    rename ("New content");

    // Any letter case finds Beta's file; Cancel writes nothing.
    library().nameEditor.setText ("bETA");
    halvern::testing::click (library().saveButton);
    ASSERT_TRUE (library().confirmationActive);
    EXPECT_EQ (library().confirmLabel.getText(), "Overwrite existing project \"bETA\"?");
    EXPECT_EQ (library().confirmButton.getButtonText(), "Overwrite");
    // The overwrite button is styled as primary and not as danger, unlike the delete question
    // below.
    EXPECT_TRUE ((bool) library().confirmButton.getProperties()["primary"]);
    EXPECT_FALSE ((bool) library().confirmButton.getProperties()["danger"]);
    // While the question is open, the form and the Load and Delete buttons are unavailable.
    EXPECT_FALSE (library().saveButton.isEnabled());
    EXPECT_FALSE (library().nameEditor.isEnabled());
    EXPECT_FALSE (library().loadButton.isVisible());
    EXPECT_FALSE (library().deleteButton.isVisible());

    halvern::testing::click (library().cancelConfirmButton);
    EXPECT_FALSE (library().confirmationActive);
    EXPECT_EQ (bytesOf (betaFile), betaBytes);

    // Return confirms: Beta's file now holds the project under the typed name.
    library().nameEditor.setText ("bETA");
    halvern::testing::click (library().saveButton);
    // Return confirms the open question.
    EXPECT_TRUE (library().keyPressed (key (juce::KeyPress::returnKey)));
    EXPECT_EQ (statusLabelText(), "Overwritten: bETA");
    EXPECT_EQ (editor->currentProjectFile, betaFile);
    EXPECT_EQ (Tessary::ProjectFiles::makeProjectEntry (betaFile).name, "bETA");
    // The overwrite reused Beta.json and created no file under the new name.
    EXPECT_EQ (namesInFolder(), "Alpha.json|Beta.json");

    // Two names with one legal file name: the second asks to overwrite the first one's file, and
    // names the project that stands in it.
    saveAs ("Gamma/Delta");
    // Saved straight through the editor rather than the card, with an empty description.
    editor->saveProjectToLibrary ("GammaDelta", "");
    ASSERT_TRUE (library().confirmationActive);
    EXPECT_EQ (library().confirmLabel.getText(), "Overwrite existing project \"Gamma/Delta\"?");
}

// The question was about the file as it stood then: Confirm replaces that and nothing that took
// its place since (another instance's save), checked as a save over the open project is.
TEST_F (ProjectCommandsTest, ConfirmingAnOverwriteChecksTheFileAgain)
{
    saveAlphaAndBeta();
    const auto betaFile = folder().getChildFile ("Beta.json");
    const auto betaBytes = bytesOf (betaFile);
    const juce::String notAProject ("not a project");

    // A second processor and editor act as another instance that saves the same file from outside.
    auto otherProcessor = std::make_unique<TessaryAudioProcessor>();
    otherProcessor->telemetryClient.acknowledgeWelcome();
    std::unique_ptr<TessaryAudioProcessorEditor> other (dynamic_cast<TessaryAudioProcessorEditor*> (otherProcessor->createEditor()));
    ASSERT_NE (other, nullptr);

    // Writes the text byte for byte: no Unicode header and, with nullptr for the line endings, no
    // line-ending conversion.
    const auto writeExactly = [&] (const juce::String& text) { ASSERT_TRUE (betaFile.replaceWithText (text, false, false, nullptr)); };

    struct Case
    {
        const char* label;
        juce::String before;
        std::function<void()> meanwhile;
        juce::String refusal; // empty: overwritten
    };

    // The cases show the check going by the file's content: the same bytes written again are
    // accepted, a file that is not a project may be overwritten if left as it was, and any change
    // or deletion is refused.
    const Case cases[] = {
        { "nothing happened", betaBytes, [] {}, {} },
        { "another instance saved it again", betaBytes, [&]
          {
              ASSERT_TRUE (other->loadProjectFile (betaFile));
              auto copy = otherProcessor->getProjectCopy();
              copy.identityName = "Theirs";
              ASSERT_TRUE (otherProcessor->replaceProject (copy, true).wasOk());
              ASSERT_EQ (other->writeProjectFileNow ("Beta", "theirs", betaFile, true), "");
          }, "Project changed outside Tessary. Reload it before saving." },
        { "the same bytes written anew", betaBytes, [&] { writeExactly (betaBytes); }, {} },
        { "deleted", betaBytes, [&] { ASSERT_TRUE (betaFile.deleteFile()); }, "Project was deleted outside Tessary. Save with a new name." },
        { "no project file, left alone", notAProject, [] {}, {} },
        { "no project file, changed in place", notAProject, [&] { ASSERT_TRUE (betaFile.appendText ("!")); },
          "Project changed outside Tessary. Reload it before saving." },
    };

    for (const auto& c : cases)
    {
        // The open project is another: only the question's check applies.
        editor->currentProjectFile = juce::File();
        editor->currentProjectRevision = {};
        writeExactly (c.before);
        editor->statusMessage = {};

        editor->saveProjectFile ("Beta", "mine", betaFile, true);
        ASSERT_TRUE (library().confirmationActive) << c.label;
        c.meanwhile();
        // The bytes the file holds after the meanwhile step. A deleted file gives an empty string,
        // which the refusal checks below rely on.
        const auto meanwhileBytes = betaFile.existsAsFile() ? bytesOf (betaFile) : juce::String();
        library().handleConfirm();

        if (c.refusal.isEmpty())
        {
            EXPECT_EQ (editor->statusMessage, "Project overwritten: Beta") << c.label;
            EXPECT_EQ (Tessary::ProjectFiles::makeProjectEntry (betaFile).description, "mine") << c.label;
            continue;
        }

        EXPECT_EQ (editor->statusMessage, "ERROR - " + c.refusal) << c.label;
        EXPECT_EQ (statusLabelText(), c.refusal) << c.label;
        // On refusal the file stays exactly as the meanwhile step left it, or stays missing when
        // it was deleted.
        EXPECT_EQ (betaFile.existsAsFile(), meanwhileBytes.isNotEmpty()) << c.label;

        if (meanwhileBytes.isNotEmpty())
        {
            EXPECT_EQ (bytesOf (betaFile), meanwhileBytes) << c.label;
        }

        // A refused overwrite leaves no hidden files behind in the folder.
        EXPECT_EQ (hiddenFilesInFolder(), 0) << c.label;
    }

    // The second editor is destroyed before the function ends, ahead of the processor it was
    // created from.
    other.reset();
}

// A file that comes under a new name while the save is on its way (another instance saved that
// name first) gets the question it would have got had it been there before.
TEST_F (ProjectCommandsTest, ANameTakenDuringTheSaveIsAskedAbout)
{
    editor->openProjectLibrary();
    rename ("Mine");
    saveAs ("Theirs");
    const auto file = fileOf ("Theirs");
    const auto theirs = bytesOf (file);
    // Detached from the file just saved, so this save meets it as a file it has no record of.
    editor->currentProjectFile = juce::File();
    editor->currentProjectRevision = {};
    editor->statusMessage = {};

    // As the library's Save finds it when its look-up came too early: a new name.
    editor->saveProjectFile ("Theirs", "mine", file, false);
    ASSERT_TRUE (library().confirmationActive);
    EXPECT_EQ (library().confirmLabel.getText(), "Overwrite existing project \"Theirs\"?");
    // No status is shown while the question is open, and the file is written only after Confirm.
    EXPECT_EQ (editor->statusMessage, "");
    EXPECT_EQ (bytesOf (file), theirs);
    halvern::testing::click (library().cancelConfirmButton);
    EXPECT_EQ (bytesOf (file), theirs);
}

TEST_F (ProjectCommandsTest, DeleteAsksInTheCardAndDetachesTheOpenProject)
{
    saveAlphaAndBeta();
    const auto alphaFile = folder().getChildFile ("Alpha.json");

    halvern::testing::click (library().deleteButton);
    ASSERT_TRUE (library().confirmationActive);
    EXPECT_EQ (library().confirmLabel.getText(), "Delete \"Alpha\" from the local project library?");
    EXPECT_EQ (library().confirmButton.getButtonText(), "Delete");
    EXPECT_TRUE ((bool) library().confirmButton.getProperties()["danger"]);

    // Escape returns to the list; clicking a row also drops the question.
    EXPECT_TRUE (library().keyPressed (key (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (library().confirmationActive);
    EXPECT_TRUE (library().isVisible());
    halvern::testing::click (library().deleteButton);
    clickRow ("Alpha");
    EXPECT_FALSE (library().confirmationActive);
    EXPECT_TRUE (alphaFile.existsAsFile());

    // The open project is made to differ from Alpha's file before Alpha is deleted.
    rename ("Unsaved");
    halvern::testing::click (library().deleteButton);
    EXPECT_TRUE (library().keyPressed (key (juce::KeyPress::returnKey)));
    EXPECT_FALSE (alphaFile.exists());
    EXPECT_EQ (statusLabelText(), "Deleted: Alpha");
    EXPECT_EQ (editor->statusMessage, "Project deleted: Alpha");
    EXPECT_EQ (rowTexts().joinIntoString ("|"), "Beta");

    // The project stays open, without a file, and counts as clean.
    EXPECT_EQ (editor->currentProjectFile, juce::File());
    EXPECT_EQ (processor->getProjectCopy().identityName, "Unsaved");
    EXPECT_FALSE (editor->isCurrentProjectDirty());
    EXPECT_EQ (editor->projectsButton.getButtonText(), "Projects");
}

TEST_F (ProjectCommandsTest, LoadingAnUnchangedProjectHappensAtOnce)
{
    saveAlphaAndBeta();
    clickRow ("Beta");
    halvern::testing::click (library().loadButton);

    // Alpha is unchanged, so no decision is asked for and the library closes on loading.
    EXPECT_FALSE (decision().isVisible());
    EXPECT_FALSE (library().isVisible());
    EXPECT_EQ (processor->getProjectCopy().identityName, "Beta instance");
    EXPECT_EQ (editor->currentProjectName, "Beta");
}

TEST_F (ProjectCommandsTest, UnsavedDecisionOffersWhatTheProjectAllows)
{
    struct Case
    {
        const char* label;
        bool savedFirst;
        bool saveOffered;
        const char* suggestion;
        const char* question;
    };

    const Case cases[] = {
        { "never saved", false, false, "Untitled Project", "Save this modified project before loading another project?" },
        { "saved as Demo", true, true, "Demo Copy", "Save changes to \"Demo\" before loading another project?" },
    };

    for (const auto& c : cases)
    {
        // Each case detaches and saves Beta anew, so earlier cases leave no current file behind.
        editor->currentProjectFile = juce::File();
        editor->currentProjectName = {};
        rename ("Beta instance");
        saveAs ("Beta");

        // Detach from Beta again: the case starts from its own project.
        editor->currentProjectFile = juce::File();
        editor->currentProjectName = {};
        editor->currentProjectRevision = {};

        // Only a project saved under its own name is offered a plain Save. The Save As suggestion
        // is that name plus " Copy", or "Untitled Project" without one.
        if (c.savedFirst)
            saveAs ("Demo", "demo description");

        loadBetaOverChanges();

        EXPECT_EQ (decision().saveButton.isVisible(), c.saveOffered) << c.label;
        EXPECT_TRUE (decision().saveAsButton.isVisible()) << c.label;
        EXPECT_TRUE (decision().discardButton.isVisible()) << c.label;
        EXPECT_TRUE (decision().cancelButton.isVisible()) << c.label;
        EXPECT_FALSE (decision().nameEditor.isVisible()) << c.label;
        EXPECT_EQ (decision().messageLabel.getText(), c.question) << c.label;

        // Return decides nothing in the question; Save As fills the form with the suggestion.
        EXPECT_FALSE (decision().keyPressed (key (juce::KeyPress::returnKey))) << c.label;
        halvern::testing::click (decision().saveAsButton);
        EXPECT_EQ (decision().mode, 1) << c.label;
        EXPECT_EQ (decision().nameEditor.getText(), c.suggestion) << c.label;
        // The suggestion is fully selected, so typing replaces it.
        EXPECT_EQ (decision().nameEditor.getHighlightedText(), c.suggestion) << c.label;

        // Escape closes without saving or loading.
        EXPECT_TRUE (decision().keyPressed (key (juce::KeyPress::escapeKey))) << c.label;
        EXPECT_FALSE (decision().isVisible()) << c.label;
        // Escape also clears the stored continuation, so no load can run later.
        EXPECT_FALSE (decision().onProceed) << c.label;
        EXPECT_EQ (processor->getProjectCopy().identityName, "Unsaved edit") << c.label;
        // The library stays open under the decision card and is hidden so the next case starts
        // closed.
        library().setVisible (false);
    }
}

TEST_F (ProjectCommandsTest, UnsavedDecisionPaths)
{
    struct Case
    {
        const char* label;
        std::function<void (ProjectCommandsTest&)> decide;
        const char* instanceAfter;  // the project the processor holds afterwards
        const char* alphaInstance;  // the instance name in Alpha's file afterwards
        bool cardOpen;
        const char* error;
    };

    // instanceAfter is what the processor holds afterwards and alphaInstance what Alpha's file
    // holds. Only Save writes the edit into Alpha; Save As writes it elsewhere, and Discard and
    // the refused forms leave Alpha alone.
    const Case cases[] = {
        { "Discard", [] (auto& t) { halvern::testing::click (t.decision().discardButton); },
          "Beta instance", "Alpha instance", false, "" },
        { "Cancel", [] (auto& t) { halvern::testing::click (t.decision().cancelButton); },
          "Unsaved edit", "Alpha instance", false, "" },
        { "Save", [] (auto& t) { halvern::testing::click (t.decision().saveButton); },
          "Beta instance", "Unsaved edit", false, "" },
        { "Save As & Load", [] (auto& t)
          {
              halvern::testing::click (t.decision().saveAsButton);
              t.decision().nameEditor.setText ("Kept Edit");
              t.decision().nameEditor.keyPressed (key (juce::KeyPress::returnKey));
              t.settle (30);
          },
          "Beta instance", "Alpha instance", false, "" },
        { "Save As an existing name", [] (auto& t)
          {
              halvern::testing::click (t.decision().saveAsButton);
              t.decision().nameEditor.setText ("Beta");
              halvern::testing::click (t.decision().saveAsLoadButton);
          },
          "Unsaved edit", "Alpha instance", true, "Project already exists." },
        { "Save As a blank name", [] (auto& t)
          {
              halvern::testing::click (t.decision().saveAsButton);
              t.decision().nameEditor.setText ("  ");
              halvern::testing::click (t.decision().saveAsLoadButton);
          },
          "Unsaved edit", "Alpha instance", true, "Project name required." },
    };

    saveAlphaAndBeta();
    const auto alphaFile = folder().getChildFile ("Alpha.json");
    const auto alphaBytes = bytesOf (alphaFile);

    for (const auto& c : cases)
    {
        // Alpha open and clean again before each case.
        ASSERT_TRUE (alphaFile.replaceWithText (alphaBytes));
        ASSERT_TRUE (editor->loadProjectFile (alphaFile));
        // Removes the file an earlier Save As case may have written.
        folder().getChildFile ("Kept Edit.json").deleteFile();

        loadBetaOverChanges();
        c.decide (*this);

        EXPECT_EQ (processor->getProjectCopy().identityName, c.instanceAfter) << c.label;
        Tessary::ProjectFileDocument alpha;
        juce::String revision;
        // Reads Alpha's file back to see whether the case wrote the edit into it.
        ASSERT_TRUE (Tessary::loadProjectFile (alphaFile, alpha, revision).wasOk()) << c.label;
        EXPECT_EQ (alpha.project["identity"]["name"].toString(), c.alphaInstance) << c.label;
        EXPECT_EQ (decision().isVisible(), c.cardOpen) << c.label;
        EXPECT_EQ (decision().errorLabel.getText(), c.error) << c.label;

        if (c.cardOpen)
        {
            // The typed name stays for another try.
            EXPECT_EQ (decision().mode, 1) << c.label;
            decision().close();
        }
        else if (juce::String (c.instanceAfter) == "Beta instance")
        {
            EXPECT_FALSE (library().isVisible()) << c.label;
            EXPECT_EQ (editor->currentProjectName, "Beta") << c.label;
        }
    }

    // The name form's save went to its own file.
    EXPECT_EQ (namesInFolder(), "Alpha.json|Beta.json");
}

TEST_F (ProjectCommandsTest, ALaterDecisionNeverRunsAnEarlierContinuation)
{
    saveAlphaAndBeta();
    rename ("Gamma instance");
    saveAs ("Gamma");
    rename ("Unsaved edit");

    // A decision for Beta, cancelled; then one for Gamma, discarded: Gamma loads.
    editor->runAfterProjectDirtyDecision (folder().getChildFile ("Beta.json"));
    // A copy of the first continuation is held, to check that cancelling clears the card's own
    // continuations while the test still has one.
    auto staleProceed = decision().onProceed;
    ASSERT_TRUE (staleProceed);
    halvern::testing::click (decision().cancelButton);
    EXPECT_FALSE (decision().onProceed);
    EXPECT_FALSE (decision().onSaveCurrent);
    EXPECT_FALSE (decision().onSaveAsNew);

    editor->runAfterProjectDirtyDecision (folder().getChildFile ("Gamma.json"));
    // A second request replaces the first one's continuations before anything is decided.
    editor->runAfterProjectDirtyDecision (folder().getChildFile ("Alpha.json"));
    // Three requests in a row: only the last one, for Gamma, is acted on when Discard is clicked.
    editor->runAfterProjectDirtyDecision (folder().getChildFile ("Gamma.json"));
    halvern::testing::click (decision().discardButton);

    EXPECT_EQ (processor->getProjectCopy().identityName, "Gamma instance");
    EXPECT_EQ (editor->currentProjectName, "Gamma");
    EXPECT_FALSE (decision().onProceed);
}

TEST_F (ProjectCommandsTest, OpensTheProjectsFolderWithoutAShell)
{
    halvern::testing::DesktopOpenerStandIn opener;

    // A home whose path a shell would run: quotes, "$", backticks.
    const auto strangeHome = home.getFolder().getChildFile ("it's \"$(touch pwned)\" `touch pwned2`");
    ASSERT_TRUE (strangeHome.createDirectory().wasOk());
    juce::File projects;
    juce::StringArray opened;

    {
        // HOME is set only inside this block, so the projects folder is resolved under the odd
        // folder and the variable is restored afterwards.
        const TessaryTest::ScopedEnvironment homeVariable ("HOME", strangeHome.getFullPathName());
        projects = editor->getProjectDirectory();
        ASSERT_TRUE (projects.isAChildOf (strangeHome));
        editor->openProjectLibrary();
        halvern::testing::click (library().openFolderLink);
        // Waits for one path to be handed to the opener.
        opened = opener.waitForOpened (1);
    }

    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], projects.getFullPathName());
    // Opening the folder also creates it.
    EXPECT_TRUE (projects.isDirectory());
    // None of the files the shell commands would create exist, either in the working folder or
    // under either home.
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists(), false);
    EXPECT_EQ (strangeHome.getChildFile ("pwned").exists() || home.getFolder().getChildFile ("pwned").exists(), false);
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned2").exists(), false);
}

TEST_F (ProjectCommandsTest, ApplyingJsonChecksTheTextFirst)
{
    const auto original = json();
    // A MIDI channel of 17 is outside the allowed 1 to 16; the assertion confirms the replace
    // found its target.
    auto broken = original.replace ("\"midiChannel\": 1", "\"midiChannel\": 17");
    ASSERT_NE (broken, original);

    // A valid project padded with blanks to exactly the limit, and one byte over it.
    const auto atLimit = original + juce::String::repeatedString (" ", 4194304 - (int) original.getNumBytesAsUTF8());
    ASSERT_EQ (atLimit.getNumBytesAsUTF8(), 4194304u);

    // Whatever follows the project object is refused where it begins, not dropped.
    const auto oneLine = juce::JSON::toString (juce::JSON::parse (original), true);
    const auto afterOneLine = "1:" + juce::String (oneLine.length() + 1) + ": error: Unexpected text after the JSON value";
    const auto lines = juce::StringArray::fromLines (original);
    // The original spans lines.size() lines. Appending "\n\n  ," puts the comma two lines further
    // down, at column 3, where the refusal points.
    const auto afterLines = juce::String (lines.size() + 2) + ":3: error: Unexpected text after the JSON value";

    struct Case
    {
        const char* label;
        juce::String text;
        juce::String message; // empty: accepted
    };

    // A message of "*" accepts any refusal text. An empty message means the text must apply.
    const Case cases[] = {
        { "over the limit", atLimit + " ", "Edited JSON exceeds the 4 MB project limit." },
        { "exactly the limit", atLimit, "" },
        { "no JSON", "{ this is not json", "*" },
        { "a number", "5", "*" },
        { "deep nesting", juce::String::repeatedString ("[", 200000), "JSON text is nested too deeply" },
        { "broken UTF-8 escape", "{\"identity\": \"\\ud800\"}", "*" },
        // The framework's isObject() holds for arrays too.
        { "an array", "[1, 2]", "Edited JSON root must be an object." },
        { "an empty array", "[]", "Edited JSON root must be an object." },
        { "an array holding an object", "[{\"version\": 7}]", "Edited JSON root must be an object." },
        { "out of range", broken, "$.midiChannel: must be between 1 and 16" },
        { "a second project after it", oneLine + oneLine, afterOneLine },
        { "a stray letter after it", oneLine + "x", afterOneLine },
        { "more members after it", oneLine + ",\"identity\": {\"name\": \"Other\"}}", afterOneLine },
        { "a comma lines below it", original + "\n\n  ,", afterLines },
        { "white space after it", oneLine + " \r\n\t ", "" },
    };

    openJsonCard();

    for (const auto& c : cases)
    {
        const auto result = editor->applyProjectJson (c.text);

        if (c.message.isEmpty())
        {
            EXPECT_TRUE (result.wasOk()) << c.label << ": " << result.getErrorMessage();
            continue;
        }

        EXPECT_TRUE (result.failed()) << c.label;

        if (c.message != "*")
        {
            EXPECT_EQ (result.getErrorMessage(), c.message) << c.label;
        }

        // After each refusal the project text is unchanged.
        EXPECT_EQ (json(), original) << c.label;
    }
}

TEST_F (ProjectCommandsTest, AppliedJsonIsOneUndoableWrittenStepAndKeepsTheLibraryBaseline)
{
    saveAs ("Demo");
    // With an empty history, the apply is the only undo step, and the single undo below reverses
    // exactly it.
    processor->undoManager.clearUndoHistory();
    auto copy = project();
    copy.sections.push_back (copy.sections.front());
    copy.sections.back().name = "Chorus";

    halvern::testing::click (editor->jsonButton);
    ASSERT_TRUE (TessaryTest::runMessagesUntil ([this] { return jsonCard().isVisible() && ! jsonCard().isWorking(); }));
    // The project's own text, line ends as written.
    EXPECT_EQ (jsonCard().jsonEditor.getText(), json());

    // A refusal shows in the card; correcting the text and applying again closes it.
    jsonCard().jsonEditor.setText ("{}");
    pressInCard (jsonCard().applyButton);
    EXPECT_TRUE (jsonCard().isVisible());
    EXPECT_FALSE (jsonCard().statusLabel.getText().isEmpty());
    EXPECT_EQ (jsonCard().jsonEditor.findColour (juce::TextEditor::outlineColourId), TessaryTheme::Mocha::red);
    EXPECT_EQ (jsonCard().jsonEditor.getText(), "{}");

    jsonCard().jsonEditor.setText (Tessary::ProjectCodec::toJson (copy));
    pressInCard (jsonCard().applyButton);
    EXPECT_FALSE (jsonCard().isVisible());
    EXPECT_EQ (project().sections.size(), 2u);
    EXPECT_EQ (editor->statusMessage, "Project JSON applied");
    // Nothing is left unwritten in the processor, yet the editor counts the project dirty, since
    // it now differs from the saved Demo file.
    EXPECT_FALSE (processor->hasUnwrittenProjectChanges());
    EXPECT_TRUE (editor->projectDirty);
    EXPECT_EQ (editor->projectsButton.getButtonText(), "Projects " + bulletText);

    processor->undoManager.undo();
    EXPECT_EQ (project().sections.size(), 1u);

    // Only another active Section: accepted and still clean against the file.
    saveAs ("Demo");
    copy = project();
    copy.sections.push_back (copy.sections.front());
    ASSERT_TRUE (processor->replaceProject (copy, true).wasOk());
    saveAs ("Demo");
    copy.activeSectionIndex = 1;
    EXPECT_TRUE (editor->applyProjectJson (Tessary::ProjectCodec::toJson (copy)).wasOk());
    EXPECT_EQ (project().activeSectionIndex, 1);
    // A different active Section alone does not make the project dirty against its file.
    EXPECT_FALSE (editor->projectDirty);
}

TEST_F (ProjectCommandsTest, PasteReplacesTheWholeTextOrSaysWhyNot)
{
    const ScopedClipboardUse clipboardUse;
    openJsonCard();
    const auto shown = jsonCard().jsonEditor.getText();

    // Text made only of blanks is refused as not JSON, and the field keeps what it showed.
    ASSERT_TRUE (TessaryTest::copyTextAndWait (" \n\t ").ok());
    pressInCard (jsonCard().pasteButton);
    EXPECT_EQ (jsonCard().statusLabel.getText(), "The clipboard does not contain JSON text.");
    EXPECT_EQ (jsonCard().jsonEditor.findColour (juce::TextEditor::outlineColourId), TessaryTheme::Mocha::red);
    EXPECT_EQ (jsonCard().jsonEditor.getText(), shown);

    ASSERT_TRUE (TessaryTest::copyTextAndWait ("  {\"pasted\": true}\n").ok());
    // A highlighted region does not limit the paste: the whole text is replaced, leading blanks
    // and line end included.
    jsonCard().jsonEditor.setHighlightedRegion ({ 2, 10 });
    pressInCard (jsonCard().pasteButton);
    EXPECT_EQ (jsonCard().jsonEditor.getText(), "  {\"pasted\": true}\n");
    EXPECT_TRUE (jsonCard().statusLabel.getText().isEmpty());
    // A successful paste restores the field's usual outline colour.
    EXPECT_EQ (jsonCard().jsonEditor.findColour (juce::TextEditor::outlineColourId), TessaryTheme::Mocha::surface2);

    // Reopening shows the project again; Escape closes.
    openJsonCard();
    EXPECT_EQ (jsonCard().jsonEditor.getText(), shown);
    EXPECT_TRUE (jsonCard().keyPressed (key (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (jsonCard().isVisible());
}

// Pasted text is counted as it comes, line ends included: over the project limit it never
// reaches the field. Up to the limit it arrives intact, on one line, and applies.
TEST_F (ProjectCommandsTest, PastedTextOverTheLimitIsRefusedAndUpToItArrivesIntact)
{
    constexpr auto limit = 4194304;
    const ScopedClipboardUse clipboardUse;
    openJsonCard();
    const auto shown = jsonCard().jsonEditor.getText();

    // A project that encodes just under the maximum, leaving room to pad its one-line form up to
    // the limit.
    const auto expected = TessaryTest::makeProjectOfSize (Tessary::ProjectCodec::maxJsonBytes - 4096);
    const auto oneLine = juce::JSON::toString (Tessary::ProjectCodec::toVar (expected), true);
    const auto spare = limit - (int) oneLine.getNumBytesAsUTF8();
    ASSERT_GT (spare, 16);

    // Within the limit only once every "\r\n" has become "\n".
    ASSERT_TRUE (TessaryTest::copyTextAndWait (oneLine + juce::String::repeatedString ("\r\n", spare / 2 + 1)).ok());
    pressInCard (jsonCard().pasteButton);
    ASSERT_EQ (jsonCard().statusLabel.getText(), "Edited JSON exceeds the 4 MB project limit.");
    EXPECT_EQ (jsonCard().jsonEditor.findColour (juce::TextEditor::outlineColourId), TessaryTheme::Mocha::red);
    EXPECT_EQ (jsonCard().jsonEditor.getText(), shown);

    // Exactly the limit, on one line.
    const auto pasted = oneLine + juce::String::repeatedString (" ", spare);
    ASSERT_TRUE (TessaryTest::copyTextAndWait (pasted).ok());
    pressInCard (jsonCard().pasteButton);
    EXPECT_TRUE (jsonCard().statusLabel.getText().isEmpty());
    EXPECT_EQ (jsonCard().jsonEditor.getNumBytesAsUTF8(), (size_t) limit);
    EXPECT_TRUE (jsonCard().jsonEditor.getText() == pasted);

    // Typing or pasting into it cannot pass the limit either.
    jsonCard().jsonEditor.setCaretPosition (jsonCard().jsonEditor.getTotalNumChars());
    jsonCard().statusLabel.setText ({}, juce::dontSendNotification);
    EXPECT_TRUE (jsonCard().jsonEditor.keyPressed (juce::KeyPress ('x', {}, 'x')));
    EXPECT_EQ (jsonCard().statusLabel.getText(), "Edited JSON exceeds the 4 MB project limit.");
    EXPECT_EQ (jsonCard().jsonEditor.getNumBytesAsUTF8(), (size_t) limit);

    pressInCard (jsonCard().applyButton);
    EXPECT_FALSE (jsonCard().isVisible()) << jsonCard().statusLabel.getText();
    Tessary::Project decoded;
    // The project is decoded from the same one-line text, so the applied project can be compared
    // with what that text means.
    ASSERT_TRUE (Tessary::ProjectCodec::fromVar (juce::JSON::parse (oneLine), decoded).wasOk());
    EXPECT_EQ (Tessary::ProjectCodec::toJson (project()), Tessary::ProjectCodec::toJson (decoded));
    EXPECT_EQ (project().sections.size(), expected.sections.size());
}

// Paste replaces the whole text as one step of the field: edits not yet applied come back.
TEST_F (ProjectCommandsTest, PasteIsOneStepThatUndoTakesBack)
{
    const ScopedClipboardUse clipboardUse;
    openJsonCard();
    auto& field = jsonCard().jsonEditor;
    const auto shown = field.getText();

    field.setCaretPosition (0);
    // An edit typed before the paste, so undo has a state to go back to.
    EXPECT_TRUE (field.keyPressed (juce::KeyPress ('x', {}, 'x')));
    ASSERT_TRUE (TessaryTest::copyTextAndWait ("{\"pasted\": true}").ok());
    pressInCard (jsonCard().pasteButton);
    ASSERT_EQ (field.getText(), "{\"pasted\": true}");

    EXPECT_TRUE (field.keyPressed (ctrlKey ('z')));
    // One undo takes back the whole paste and restores the typed edit; Ctrl+Shift+Z redoes it.
    EXPECT_EQ (field.getText(), "x" + shown);
    EXPECT_TRUE (field.keyPressed (ctrlKey ('z', juce::ModifierKeys::shiftModifier)));
    EXPECT_EQ (field.getText(), "{\"pasted\": true}");
    EXPECT_TRUE (field.keyPressed (ctrlKey ('z')));
    EXPECT_TRUE (field.keyPressed (ctrlKey ('z')));
    EXPECT_EQ (field.getText(), shown);
    // The field's undo history starts when the card is opened, so no earlier step remains.
    EXPECT_FALSE (field.canUndo());
}

// Other programs put a project of up to the limit on the clipboard in pieces, and take one from
// the card the same way: every byte arrives, and the pasted project applies.
TEST_F (ProjectCommandsTest, ProjectsComeInAndGoOutWholeThroughOtherPrograms)
{
    if (! TessaryTest::hasXclip())
        GTEST_SKIP() << "needs an X display and xclip";

    const ScopedClipboardUse clipboardUse;
    const auto folder = juce::File::createTempFile ("pasted-projects");
    folder.createDirectory();

    // Three sizes up to one byte under the codec's maximum, each served whole by an outside
    // program.
    for (const size_t size : { (size_t) 256 * 1024, (size_t) 1024 * 1024, Tessary::ProjectCodec::maxJsonBytes - 1 })
    {
        SCOPED_TRACE (juce::String ((juce::int64) size) + " bytes");
        const auto text = Tessary::ProjectCodec::toJson (TessaryTest::makeProjectOfSize (size)).toStdString();
        ASSERT_EQ (text.size(), size);
        const auto file = folder.getChildFile (juce::String ((juce::int64) size) + ".json");
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

        openJsonCard();
        // The clipboard is served from the file by xclip; its owner is noted so the test can tell
        // when the card's own copy has taken over.
        const TessaryTest::XclipOwner owner (file);
        ASSERT_TRUE (owner.isServing());
        const auto servedBy = TessaryTest::clipboardOwner();
        pressInCard (jsonCard().pasteButton);
        ASSERT_TRUE (jsonCard().statusLabel.getText().isEmpty()) << jsonCard().statusLabel.getText();
        EXPECT_TRUE (jsonCard().jsonEditor.getText().toStdString() == text);

        auto& field = jsonCard().jsonEditor;
        EXPECT_TRUE (field.keyPressed (ctrlKey ('a')));
        EXPECT_TRUE (field.keyPressed (ctrlKey ('c')));
        // The card has become the clipboard's owner once the owner differs from the one noted
        // before.
        ASSERT_TRUE (TessaryTest::runMessagesUntil ([servedBy] { return TessaryTest::clipboardOwner() != servedBy; }));
        const auto readByXclip = TessaryTest::readClipboardWithXclip();
        EXPECT_EQ (readByXclip.size(), size);
        EXPECT_TRUE (readByXclip == text);

        pressInCard (jsonCard().applyButton);
        EXPECT_FALSE (jsonCard().isVisible()) << jsonCard().statusLabel.getText();
        // The applied project encodes back to exactly the pasted bytes.
        EXPECT_TRUE (Tessary::ProjectCodec::toJson (project()).toStdString() == text);
    }

    folder.deleteRecursively();
}

TEST_F (ProjectCommandsTest, UncleanClipboardTextIsRefusedAndTheFieldKeepsItsText)
{
    if (! TessaryTest::hasXclip())
        GTEST_SKIP() << "needs an X display and xclip";

    const ScopedClipboardUse clipboardUse;
    openJsonCard();
    auto& field = jsonCard().jsonEditor;
    const auto shown = field.getText();

    const struct
    {
        const char* name;
        std::string bytes;
        // The std::string is built with an explicit length of 13 so the embedded NUL is kept.
        juce::String refusal;
    } cases[] {
        { "invalid UTF-8", "{\"name\": \"\xC0\xAF\"}", "The clipboard text is not valid UTF-8." },
        { "a NUL", std::string ("{\"name\": \"\0\"}", 13), "The clipboard text contains a NUL character." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Offers the raw bytes on the clipboard under the UTF8_STRING target.
        TessaryTest::ClipboardBytesOwner owner (c.bytes, "UTF8_STRING");

        pressInCard (jsonCard().pasteButton);
        EXPECT_EQ (jsonCard().statusLabel.getText(), c.refusal);
        EXPECT_EQ (field.findColour (juce::TextEditor::outlineColourId), TessaryTheme::Mocha::red);
        EXPECT_EQ (field.getText(), shown);

        jsonCard().statusLabel.setText ({}, juce::dontSendNotification);
        // Ctrl+V in the field asks the clipboard owner again (its request count grows) and is
        // refused with the same message.
        const auto asked = owner.requests.load();
        EXPECT_TRUE (field.keyPressed (ctrlKey ('v')));
        EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return jsonCard().statusLabel.getText() == c.refusal; }));
        EXPECT_GT (owner.requests.load(), asked);
        EXPECT_EQ (field.getText(), shown);
    }

    // The library card says its Name field's refusals itself: the editor's status line lies
    // dimmed under the card. The field keeps its right-click menu, whose Paste takes the same way.
    jsonCard().setVisible (false);
    // The library card is shown straight away with the JSON card hidden, so keys go to its Name
    // field.
    editor->libraryOverlay->setVisible (true);
    auto& name = editor->libraryOverlay->nameEditor;
    name.setText ("Keep", juce::dontSendNotification);
    EXPECT_TRUE (name.isPopupMenuEnabled());
    TessaryTest::ClipboardBytesOwner owner (cases[0].bytes, "UTF8_STRING");
    // The refusal shows in the library card's own status label and leaves the Name field's text
    // alone.
    EXPECT_TRUE (name.keyPressed (ctrlKey ('v')));
    EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return statusLabelText() == cases[0].refusal; })) << statusLabelText();
    EXPECT_EQ (statusLabelColour(), TessaryTheme::Mocha::red);
    EXPECT_EQ (name.getText(), "Keep");
}

// Another program that asks for the copied project and is gone before the answer (a window
// destroyed, a program that quit mid-paste) ends nothing: the next copy is read as usual.
TEST_F (ProjectCommandsTest, ARequestorGoneBeforeItsAnswerLeavesCopyingWorking)
{
    if (! TessaryTest::hasXclip())
        GTEST_SKIP() << "needs an X display and xclip";

    const ScopedClipboardUse clipboardUse;
    openJsonCard();
    auto& field = jsonCard().jsonEditor;
    const auto copyAll = [&field]
    {
        EXPECT_TRUE (field.keyPressed (ctrlKey ('a')));
        EXPECT_TRUE (field.keyPressed (ctrlKey ('c')));
        // Done once reading the clipboard gives back the field's text.
        return TessaryTest::runMessagesUntil ([&field] { return TessaryTest::readTextAndWait().text == field.getText(); });
    };

    ASSERT_TRUE (copyAll());

    // Three programs ask for the copied text and disappear before they are answered.
    for (int i = 0; i < 3; ++i)
        TessaryTest::askForClipboardTextAndVanish();

    // The text is changed so that the second copy can be told apart from the first.
    field.setCaretPosition (0);
    EXPECT_TRUE (field.keyPressed (juce::KeyPress ('x', {}, 'x')));
    ASSERT_TRUE (copyAll());
    EXPECT_TRUE (TessaryTest::readClipboardWithXclip() == field.getText().toStdString());
}

// While an apply works, Paste and Apply wait: pressing either again (even past the disabled
// buttons) neither applies twice nor lets the later text in ahead of the first.
TEST_F (ProjectCommandsTest, ApplyInProgressTakesNoSecondApplyOrPaste)
{
    const ScopedClipboardUse clipboardUse;
    const auto original = json();
    const auto chorus = withChorus();
    HeldApply held;
    openJsonCard();
    // Installed after the card is open, so it wraps the card's own preparer.
    held.install (jsonCard());

    jsonCard().jsonEditor.setText (chorus);
    halvern::testing::click (jsonCard().applyButton);
    // The worker is now holding inside the apply, and both buttons are disabled.
    ASSERT_TRUE (held.entered.wait (TessaryTest::waitDeadlineMs));
    EXPECT_TRUE (jsonCard().isWorking());
    EXPECT_FALSE (jsonCard().applyButton.isEnabled());
    EXPECT_FALSE (jsonCard().pasteButton.isEnabled());

    jsonCard().jsonEditor.setText ("{\"later\": true}");
    // onClick is called directly, which goes past the disabled buttons.
    jsonCard().applyButton.onClick();
    ASSERT_TRUE (TessaryTest::copyTextAndWait ("{\"pasted\": true}").ok());
    jsonCard().pasteButton.onClick();
    // The refused paste leaves the text as it was typed after the apply began.
    EXPECT_EQ (jsonCard().jsonEditor.getText(), "{\"later\": true}");

    held.release.signal();
    ASSERT_TRUE (TessaryTest::runMessagesUntil ([this] { return ! jsonCard().isVisible(); }));
    // Only one apply entered the preparer, and it applied the first text.
    EXPECT_EQ (held.entries.load(), 1);
    EXPECT_EQ (held.prepared.load(), 1);
    EXPECT_EQ (json(), chorus);
    EXPECT_EQ (editor->statusMessage, "Project JSON applied");
    EXPECT_TRUE (jsonCard().applyButton.isEnabled());
    EXPECT_TRUE (jsonCard().pasteButton.isEnabled());

    // One step: a single Undo brings the project back.
    processor->undoManager.undo();
    EXPECT_EQ (json(), original);
}

// Closing the card drops the edited text, and an apply still working on it with it: nothing
// lands behind the closed card, not even after it is opened again.
TEST_F (ProjectCommandsTest, ClosingTheCardDropsAnApplyInProgress)
{
    struct Case
    {
        const char* label;
        std::function<void (ProjectJsonOverlay&)> close;
    };

    const Case cases[] = {
        { "Close", [] (ProjectJsonOverlay& card) { halvern::testing::click (card.closeButton); } },
        { "Escape", [] (ProjectJsonOverlay& card) { card.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); } },
        { "Escape, then opened again", [this] (ProjectJsonOverlay& card)
          {
              card.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
              openJsonCard();
          } },
    };

    const auto original = json();
    const auto chorus = withChorus();
    // The card's original preparer is kept, so each case wraps it afresh and not a wrapper from an
    // earlier case whose HeldApply is gone.
    const auto applier = jsonCard().onPrepareJson;

    for (const auto& c : cases)
    {
        editor->showStatus ("before");
        openJsonCard();
        jsonCard().onPrepareJson = applier;
        HeldApply held;
        held.install (jsonCard());
        jsonCard().jsonEditor.setText (chorus);
        halvern::testing::click (jsonCard().applyButton);
        ASSERT_TRUE (held.entered.wait (TessaryTest::waitDeadlineMs)) << c.label;

        c.close (jsonCard());
        // Closing ends the work at once. The held worker then sees the stop request and leaves
        // without a step.
        EXPECT_FALSE (jsonCard().isWorking()) << c.label;
        EXPECT_TRUE (held.left.wait (TessaryTest::waitDeadlineMs)) << c.label;
        // Release is signalled anyway, and messages run for 200 ms so that a late delivery would
        // still show up.
        held.release.signal();
        TessaryTest::runMessagesFor (200);

        EXPECT_EQ (held.prepared.load(), 0) << c.label;
        EXPECT_EQ (json(), original) << c.label;
        // The status set before the apply is still shown, so nothing from the dropped apply
        // reached the editor.
        EXPECT_EQ (editor->statusMessage, "before") << c.label;
        EXPECT_TRUE (jsonCard().applyButton.isEnabled()) << c.label;
        EXPECT_TRUE (jsonCard().pasteButton.isEnabled()) << c.label;
    }

    // The card still applies afterwards.
    openJsonCard();
    jsonCard().onPrepareJson = applier;
    jsonCard().jsonEditor.setText (chorus);
    pressInCard (jsonCard().applyButton);
    EXPECT_FALSE (jsonCard().isVisible());
    EXPECT_EQ (json(), chorus);
}

// The editor closing while the card opens, or in the middle of an apply of a 4 MB project: the
// worker stops, nothing is applied and nothing reaches the editor that is gone.
TEST_F (ProjectCommandsTest, ClosingTheEditorWhileTheCardWorksAppliesAndShowsNothing)
{
    editor->openProjectJson();
    // The card is still filling, so the editor goes away while the card's work is in progress.
    ASSERT_TRUE (jsonCard().isWorking());
    editor->removeFromDesktop();
    // The editor is taken off the desktop and destroyed, and messages are run so anything queued
    // for it is handled.
    editor.reset();
    TessaryTest::runMessagesFor (100);

    openEditor();
    const auto original = json();
    const auto large = TessaryTest::makeProjectOfSize (Tessary::ProjectCodec::maxJsonBytes - 4096);
    openJsonCard();
    // The near-limit project on one line makes the apply take long enough to be interrupted.
    jsonCard().jsonEditor.setText (juce::JSON::toString (Tessary::ProjectCodec::toVar (large), true));
    jsonCard().applyButton.onClick();
    ASSERT_TRUE (jsonCard().isWorking());

    editor->removeFromDesktop();
    // The editor is destroyed while the apply is in progress; 300 ms of messages give a late
    // result the chance to land, and none does.
    editor.reset();
    TessaryTest::runMessagesFor (300);
    EXPECT_EQ (json(), original);

    // A new editor applies as usual.
    openEditor();
    openJsonCard();
    jsonCard().jsonEditor.setText (withChorus());
    pressInCard (jsonCard().applyButton);
    EXPECT_FALSE (jsonCard().isVisible());
    EXPECT_EQ (project().sections.size(), 2u);
}

// The project changing while an apply works (the bridge, Undo, the host's state): the apply
// still replaces the whole project with the text, as pressing Apply asked, and its undo step
// keeps the project as it was just before, change included. The bridge's change joins the step
// in progress, as every undoable replace does, so one Undo takes back both.
TEST_F (ProjectCommandsTest, ProjectChangedDuringAnApplyIsReplacedAndKeptForUndo)
{
    struct Case
    {
        const char* label;
        std::function<void()> change;
        bool undoKeepsTheChange;
    };

    const auto renamed = [this] (const juce::String& name)
    {
        auto copy = project();
        copy.identityName = name;
        return copy;
    };

    // undoKeepsTheChange tells which state one undo brings back. The bridge's change joins the
    // apply's step, so undo goes back to before it; Undo and host state are kept.
    const Case cases[] = {
        { "bridge", [&] { ASSERT_TRUE (processor->applyPortableProject (Tessary::ProjectCodec::toVar (renamed ("From the bridge")), true).wasOk()); }, false },
        { "undo", [&] { processor->undoManager.undo(); }, true },
        { "host state", [&]
          {
              auto other = std::make_unique<TessaryAudioProcessor>();
              ASSERT_TRUE (other->replaceProject (renamed ("From the host"), false).wasOk());
              juce::MemoryBlock state;
              other->getStateInformation (state);
              // The host's path: a state saved by another processor is loaded into this one.
              processor->setStateInformation (state.getData(), (int) state.getSize());
          }, true },
    };

    const auto applier = jsonCard().onPrepareJson;

    for (const auto& c : cases)
    {
        rename (juce::String ("Edited before ") + c.label);
        // A new transaction, so the rename is a step of its own, apart from the apply.
        processor->undoManager.beginNewTransaction();
        openJsonCard();
        jsonCard().onPrepareJson = applier;
        HeldApply held;
        held.install (jsonCard());
        const auto chorus = withChorus();
        jsonCard().jsonEditor.setText (chorus);
        halvern::testing::click (jsonCard().applyButton);
        ASSERT_TRUE (held.entered.wait (TessaryTest::waitDeadlineMs)) << c.label;

        const auto before = json();
        c.change();
        const auto meanwhile = json();
        // The change must really alter the project, otherwise the cases could not be told apart.
        EXPECT_NE (meanwhile, before) << c.label;

        held.release.signal();
        ASSERT_TRUE (TessaryTest::runMessagesUntil ([this] { return ! jsonCard().isVisible(); })) << c.label;
        EXPECT_EQ (json(), chorus) << c.label;
        EXPECT_EQ (editor->statusMessage, "Project JSON applied") << c.label;
        // The apply replaced the project with the text whatever changed while it was held.
        EXPECT_FALSE (processor->hasUnwrittenProjectChanges()) << c.label;

        processor->undoManager.undo();
        EXPECT_EQ (json(), c.undoKeepsTheChange ? meanwhile : before) << c.label;
    }
}

TEST_F (ProjectCommandsTest, CardLayoutsFollowTheWindowSize)
{
    struct LibraryCase
    {
        int width, height;
        juce::Rectangle<int> card;
        int listWidth, formWidth;
    };

    const LibraryCase libraryCases[] = {
        { 700, 500, { 30, 20, 640, 460 }, 316, 260 },
        { 1000, 800, { 120, 120, 760, 560 }, 380, 316 },
    };

    for (const auto& c : libraryCases)
    {
        library().setBounds (0, 0, c.width, c.height);
        EXPECT_EQ (library().projectViewport.getWidth(), c.listWidth) << c.width;
        EXPECT_EQ (library().nameEditor.getWidth(), c.formWidth) << c.width;
        // The Close button sits 96 px left of the card's right edge and 14 px below its top, at 72
        // x 30.
        EXPECT_EQ (library().closeButton.getBounds(), juce::Rectangle<int> (c.card.getRight() - 96, c.card.getY() + 14, 72, 30));
    }

    // The decision card is 560 to 680 wide, wider than a window narrower than 560.
    for (const auto& [width, cardWidth] : { std::pair { 900, 680 }, std::pair { 680, 560 }, std::pair { 500, 560 } })
    {
        decision().setBounds (0, 0, width, 600);
        // The card's width is clamped to 560..680 and centred. A 500 px window gives a left edge
        // of (500 - 560) / 2 = -30, so Cancel ends at -30 + 560 - 24 = 506.
        EXPECT_EQ (decision().cancelButton.getRight(), (width - cardWidth) / 2 + cardWidth - 24) << width;
    }

    // The JSON card's buttons give way from the left: Close first, then Apply, then Paste.
    jsonCard().setBounds (0, 0, 128 + 100, 400);
    EXPECT_EQ (jsonCard().closeButton.getWidth(), 72);
    EXPECT_EQ (jsonCard().applyButton.getWidth(), 20);
    EXPECT_EQ (jsonCard().pasteButton.getWidth(), 0);
}

TEST_F (ProjectCommandsTest, ScreenshotsOfTheCards)
{
    using TessaryTest::countNear;
    using TessaryTest::over;
    using TessaryTest::pixelIs;
    namespace Mocha = TessaryTheme::Mocha;

    // A component's area in the editor's coordinates, which the screenshot uses.
    const auto inShot = [this] (juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()); };
    // A point 6 px in from the left edge at mid height, so the sample lands on the button's fill
    // and not on its text.
    const auto fillOf = [&] (juce::Component& c) { const auto r = inShot (c); return juce::Point<int> (r.getX() + 6, r.getCentreY()); };
    // A label counts as red text when more than 3 pixels in its area lie within 40 of red.
    const auto hasRedText = [&] (const juce::Image& shot, juce::Component& label) { return countNear (shot, inShot (label), Mocha::red, 40) > 3; };

    // A card (centred at this window size: the library 760 x 560, the unsaved-project question
    // 680 x 250 and its name form 680 x 410, the JSON card 40 in from each side): a dim scrim of
    // crust over the window (the margin shows the workspace under it), a base body and a mantle
    // header band.
    const juce::Rectangle<int> libraryCard (300, 130, 760, 560), questionCard (340, 285, 680, 250), formCard (340, 205, 680, 410);
    // Every shot is 1360 x 820. The pixel at (4, 410) lies outside every card and shows the scrim;
    // the others sample the card body near its lower left and the header band near its top.
    const auto expectCard = [&] (const juce::Image& shot, juce::Rectangle<int> card, juce::Colour margin)
    {
        EXPECT_EQ (shot.getBounds(), juce::Rectangle<int> (1360, 820));
        EXPECT_TRUE (pixelIs (shot, { 4, 410 }, margin));
        EXPECT_TRUE (pixelIs (shot, { card.getX() + 12, card.getBottom() - 12 }, Mocha::base));
        EXPECT_TRUE (pixelIs (shot, { card.getCentreX(), card.getY() + 4 }, Mocha::mantle));
    };
    // The library's scrim colour: crust at alpha 0xe0 laid over the workspace background.
    const auto libraryScrim = over (Mocha::crust.withAlpha ((juce::uint8) 0xe0), TessaryTheme::Workspace::background);

    ASSERT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (1360, 820));
    editor->openProjectLibrary();
    settle();
    const auto empty = halvern::testing::takeScreenshot (*editor, "project-library-empty");
    expectCard (empty, libraryCard, libraryScrim);
    EXPECT_TRUE (TessaryTest::hasInk (empty, inShot (library().emptyLabel), Mocha::base));
    EXPECT_TRUE (pixelIs (empty, fillOf (library().saveButton), Mocha::mauve));
    EXPECT_FALSE (pixelIs (empty, fillOf (library().deleteButton), Mocha::red, 60)) << "nothing to delete";
    library().setVisible (false);

    saveAlphaAndBeta();
    rename ("Edited");
    // The rename is registered as a change at once, so the library opens on a modified project.
    editor->refreshProjectDirtyState (true);
    editor->openProjectLibrary();
    settle();
    const auto listed = halvern::testing::takeScreenshot (*editor, "project-library");
    expectCard (listed, libraryCard, libraryScrim);

    // The selected row is filled with the accent, the other plainly; saving and loading are the
    // accent's buttons, deleting the red one.
    const auto selected = library().selectedIndex;
    ASSERT_EQ (library().projectButtons.size(), 2);
    ASSERT_TRUE (selected == 0 || selected == 1);
    EXPECT_TRUE (pixelIs (listed, fillOf (*library().projectButtons[selected]), Mocha::mauve));
    EXPECT_TRUE (pixelIs (listed, fillOf (*library().projectButtons[1 - selected]), Mocha::surface0));
    EXPECT_TRUE (pixelIs (listed, fillOf (library().saveButton), Mocha::mauve));
    EXPECT_TRUE (pixelIs (listed, fillOf (library().loadButton), Mocha::mauve));
    EXPECT_TRUE (pixelIs (listed, fillOf (library().deleteButton), Mocha::red));

    halvern::testing::click (library().deleteButton);
    settle();
    const auto confirming = halvern::testing::takeScreenshot (*editor, "project-library-confirm-delete");
    expectCard (confirming, libraryCard, libraryScrim);
    ASSERT_TRUE (library().confirmButton.isShowing());
    EXPECT_TRUE (pixelIs (confirming, fillOf (library().confirmButton), Mocha::red));
    EXPECT_TRUE (pixelIs (confirming, fillOf (library().cancelConfirmButton), Mocha::surface0));
    // While the question is open, Save is hidden and no mauve appears in its area.
    EXPECT_EQ (countNear (confirming, inShot (library().saveButton), Mocha::mauve), 0) << "Save makes way for the question";
    library().keyPressed (key (juce::KeyPress::escapeKey));

    // The unsaved-project card dims the library under it once more.
    const auto decisionScrim = over (Mocha::crust.withAlpha ((juce::uint8) 0xe6), libraryScrim);
    clickRow ("Beta");
    halvern::testing::click (library().loadButton);
    settle();
    const auto deciding = halvern::testing::takeScreenshot (*editor, "project-unsaved-decision");
    expectCard (deciding, questionCard, decisionScrim);
    EXPECT_TRUE (pixelIs (deciding, fillOf (decision().saveButton), Mocha::mauve));
    EXPECT_TRUE (pixelIs (deciding, fillOf (decision().saveAsButton), Mocha::surface0));
    EXPECT_TRUE (pixelIs (deciding, fillOf (decision().discardButton), Mocha::red));

    halvern::testing::click (decision().saveAsButton);
    decision().nameEditor.setText ("Beta");
    // Saving under an existing name is refused, so the form stays open with its red error.
    halvern::testing::click (decision().saveAsLoadButton);
    settle();
    const auto savingAs = halvern::testing::takeScreenshot (*editor, "project-unsaved-save-as");
    expectCard (savingAs, formCard, decisionScrim);
    EXPECT_TRUE (pixelIs (savingAs, fillOf (decision().saveAsLoadButton), Mocha::mauve));
    EXPECT_TRUE (hasRedText (savingAs, decision().errorLabel)) << decision().errorLabel.getText();
    decision().close();
    library().setVisible (false);

    openJsonCard();
    // A project with an empty Sections array is refused, so the card stays open with a red status.
    jsonCard().jsonEditor.setText ("{ \"sections\": [] }");
    pressInCard (jsonCard().applyButton);
    settle();
    const auto json = halvern::testing::takeScreenshot (*editor, "project-json");
    expectCard (json, { 40, 40, 1280, 740 }, libraryScrim);
    const auto field = inShot (jsonCard().jsonEditor);
    // The field's lower-right area shows crust.
    EXPECT_TRUE (pixelIs (json, { field.getRight() - 20, field.getBottom() - 20 }, Mocha::crust));
    EXPECT_TRUE (hasRedText (json, jsonCard().statusLabel)) << jsonCard().statusLabel.getText();
}
