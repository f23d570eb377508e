/*
 * Exercises the MIDI save window end to end on a live display. Each test asks
 * MidiFileSaveController to save bytes for a host component and waits until the window and its
 * folder listing are up. It then drives the window either with real X input through xdotool or
 * with WindowInput. Finally it checks the Result handed to the callback, the files left on disk
 * and the folders the history remembers. The fixture builds two folders and records both in the
 * save history before every test, so the window opens in Sketches. TearDown drops the controller
 * and waits for the window to go before it takes the owner off the desktop.
 */
#include "export/MidiExportHistory.h"
#include "export/MidiFileSaveController.h"

#include "export/ExportTestFolder.h"
#include "export/SaveWindowDriver.h"
#include "kit/KitTestSupport.h"
#include "services/ScopedTemporaryHome.h"
#include "support/ChildProcessEnd.h"

#include <gtest/gtest.h>

#include <dirent.h>

namespace
{
using halvern::MidiFileSaveController;
using halvern::SaveBrowser;
using halvern::testing::WindowInput;
using halvern::testing::findById;
using Result = MidiFileSaveController::Result;

// A Presentation with only a title set; the failure test also reads its errorColour to check the
// colour of the status text.
MidiFileSaveController::Presentation titled()
{
    MidiFileSaveController::Presentation presentation;
    presentation.title = "Tessary / Verse / Active section";
    return presentation;
}

/** The threads of this process. */
int countThreads()
{
    // Counts the entries of /proc/self/task, one per thread on Linux, skipping names that start
    // with a dot; the count stays 0 when the directory cannot be opened. Used to watch the
    // browser's folder thread start and end.
    int count = 0;

    if (auto* tasks = ::opendir ("/proc/self/task"))
    {
        while (auto* entry = ::readdir (tasks))
            if (entry->d_name[0] != '.')
                ++count;

        ::closedir (tasks);
    }

    return count;
}

// Fixture that puts a plain owner component on the desktop and prepares the folders, history,
// controller and report list that each test works with.
class SaveWindowTest : public ::testing::Test
{
protected:
    // Skips the whole test when JUCE reports no primary display, since every test needs real
    // native windows.
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "no display";

        // Sketches gets two subfolders, two .mid files and a .txt file, so the listing must show
        // exactly four entries and leave notes.txt out. Verse.mid is the file the overwrite tests
        // replace.
        sketches.createDirectory();
        loops.createDirectory();
        (sketches.getChildFile ("Drums")).createDirectory();
        (sketches.getChildFile ("Strings")).createDirectory();
        (sketches.getChildFile ("Intro.mid")).replaceWithText ("MThd intro");
        (sketches.getChildFile ("Verse.mid")).replaceWithText ("MThd old verse");
        (sketches.getChildFile ("notes.txt")).replaceWithText ("not listed");

        // The window opens in the newest folder of the history, which lists both.
        history.recordSave (loops.getChildFile ("Groove.mid"));
        // Recorded last, so Sketches is the newest entry and Loops the one before it; the sidebar
        // lists them in that order after Home and Documents.
        history.recordSave (sketches.getChildFile ("Intro.mid"));

        // The owner is 900 x 560 at (300, 200); the save window is expected to be centred on it.
        owner.setBounds (300, 200, 900, 560);
        owner.addToDesktop (0);
        owner.setVisible (true);
        // Gives the owner's native window time to appear before a test opens a dialog over it.
        TessaryTest::runMessagesFor (50);
    }

    void TearDown() override
    {
        // The controller goes first, and the wait after it expects no save window to remain; only
        // then is the owner taken off the desktop.
        controller.reset();
        waitForWindowToClose();
        owner.removeFromDesktop();

        // The closed window goes by a posted message and the X server moves the input focus
        // when windows go: both are over before the next test opens its window.
        TessaryTest::runMessagesFor (200);
    }

    /** The save window's browser once it is open and listed; null when no window came. */
    SaveBrowser* openSave (const juce::String& suggestedName = "Tessary-Chorus.mid")
    {
        // Hands over the 13 bytes of the text as the file data. Every Result the callback receives
        // is appended to reports, so tests can check both whether it was called and how many
        // times.
        controller->save (owner, juce::MemoryBlock ("MThd new take", 13), suggestedName, "Section", titled(),
                          [this] (Result result) { reports.push_back (result); });
        // Polls the message loop until a save browser exists; if that wait gives up, the null
        // check below turns it into a null return.
        TessaryTest::runMessagesUntil ([] { return halvern::testing::findSaveBrowser() != nullptr; });
        auto* browser = halvern::testing::findSaveBrowser();

        if (browser == nullptr)
            return nullptr;

        // Waits until the browser has listed its current folder, so tests can read
        // getDirectoryList straight away.
        halvern::testing::waitForListing (*browser);

        // The window has the input focus once the X server has mapped it.
        TessaryTest::runMessagesUntil ([browser] { return browser->getPeer() != nullptr && browser->getPeer()->isFocused(); });
        // Extra settling time after the focus check, before the test starts sending input.
        TessaryTest::runMessagesFor (100);
        return browser;
    }

    // Each helper looks up a child of the browser by component ID and dereferences it, so the ID
    // must exist in the window.
    static juce::TextEditor& field (SaveBrowser& browser, const char* id)    { return *findById<juce::TextEditor> (browser, id); }
    static juce::Button& button (SaveBrowser& browser, const char* id)       { return *findById<juce::Button> (browser, id); }
    static juce::Label& label (SaveBrowser& browser, const char* id)         { return *findById<juce::Label> (browser, id); }

    // True once no save window is left; false if runMessagesUntil stopped waiting first.
    static bool waitForWindowToClose()
    {
        return TessaryTest::runMessagesUntil ([] { return halvern::testing::findSaveWindow() == nullptr; });
    }

    // Declared first, so it is built before the folders and the settings store below and destroyed
    // after them.
    halvern::testing::ScopedTemporaryHome home;
    halvern::testing::ExportTestFolder base;
    juce::File sketches = base / "Sketches";
    juce::File loops = base / "Loops";
    // Read back after a save to check which folders were remembered and in which order.
    halvern::MidiExportHistory history { halvern::SettingsStore ("Halvern/MidiExport") };
    juce::Component owner;
    // A fresh controller for each test; TearDown resets it before waiting for the window to close.
    std::unique_ptr<MidiFileSaveController> controller = std::make_unique<MidiFileSaveController>();
    // One entry per callback call, in the order the calls came.
    std::vector<Result> reports;
};

TEST_F (SaveWindowTest, OpensModalInFrontOfTheHostWithDialogHints)
{
    auto* opened = openSave();
    ASSERT_NE (opened, nullptr) << "no save window opened";
    auto& browser = *opened;
    auto* window = halvern::testing::findSaveWindow();
    ASSERT_NE (window, nullptr);

    // The window must block the host and stay above it.
    EXPECT_TRUE (window->isCurrentlyModal());
    EXPECT_TRUE (window->isAlwaysOnTop());
    // It opens in Sketches because that is the newest folder in the history.
    EXPECT_EQ (browser.getCurrentFolder(), sketches);

    // 720 x 520, centred on the owner, inside the 1920 x 1080 screen; resizable within it.
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_EQ (window->getScreenBounds().getWidth(), 720);
    EXPECT_EQ (window->getScreenBounds().getHeight(), 520);
    EXPECT_EQ (window->getScreenBounds().getCentre(), owner.getScreenBounds().getCentre());
    // The constrainer bounds resizing: a floor of 560 x 440 and a ceiling 24 pixels short of the
    // display's user area in each direction.
    const auto* limits = window->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 560);
    EXPECT_EQ (limits->getMinimumHeight(), 440);
    EXPECT_EQ (limits->getMaximumWidth(), screen.getWidth() - 24);
    EXPECT_EQ (limits->getMaximumHeight(), screen.getHeight() - 24);

    // Ready to type a new name over the suggested one, keeping the extension.
    auto& name = field (browser, "filename");
    EXPECT_TRUE (name.hasKeyboardFocus (false));
    EXPECT_EQ (name.getText(), "Tessary-Chorus.mid");
    // The selection covers the 14 characters of "Tessary-Chorus" and stops before ".mid", so
    // typing replaces only the stem.
    EXPECT_EQ (name.getHighlightedRegion(), juce::Range<int> (0, 14));

    // Seen from outside, as a window manager sees it.
    const auto windowId = juce::String::toHexString ((juce::pointer_sized_int) window->getPeer()->getNativeHandle());
    const auto ownerId = juce::String::toHexString ((juce::pointer_sized_int) owner.getPeer()->getNativeHandle());
    const auto properties = TessaryTest::outputOf ({ "xprop", "-id", "0x" + windowId, "_NET_WM_WINDOW_TYPE", "WM_TRANSIENT_FOR" });
    // The window manager must see a dialog window type and a transient-for link to the owner's
    // native window.
    EXPECT_TRUE (properties.contains ("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG")) << properties;
    EXPECT_TRUE (properties.contains ("WM_TRANSIENT_FOR(WINDOW): window id # 0x" + ownerId)) << properties;

    // Only folders and MIDI files are listed; the sidebar shows the locations and the recent folders.
    juce::StringArray listed;
    auto& list = browser.getDirectoryList();

    for (int i = 0; i < list.getNumFiles(); ++i)
        listed.add (list.getFile (i).getFileName());

    // Sorted, because the order of the listing is not what is checked here; notes.txt must be
    // missing from the four names.
    listed.sort (false);
    EXPECT_EQ (listed, juce::StringArray ({ "Drums", "Intro.mid", "Strings", "Verse.mid" }));

    juce::StringArray locations;

    // The sidebar is the parent of the new-folder button. Its children with the ID "location" are
    // the place buttons, in display order.
    for (auto* child : findById (browser, "new-folder")->getParentComponent()->getChildren())
        if (child->getComponentID() == "location")
            locations.add (dynamic_cast<juce::Button*> (child)->getButtonText());

    // Two fixed places come first, then the recent folders, newest first.
    EXPECT_EQ (locations, juce::StringArray ({ "Home", "Documents", "Sketches", "Loops" }));
    EXPECT_TRUE (label (browser, "recent-label").isVisible());

    halvern::testing::saveScreenshot (*window, "save-window-browser");
}

TEST_F (SaveWindowTest, TypedNameIsSavedAndRemembered)
{
    auto* opened = openSave();
    ASSERT_NE (opened, nullptr) << "no save window opened";
    auto& browser = *opened;
    auto* window = halvern::testing::findSaveWindow();
    ASSERT_NE (window, nullptr);

    // Real X input: a click into the name field, the name typed, Return.
    const auto nameArea = field (browser, "filename").getScreenBounds();
    const auto xdotool = TessaryTest::outputOf ({ "xdotool", "mousemove", juce::String (nameArea.getCentreX()), juce::String (nameArea.getCentreY()),
                                       "click", "1", "key", "ctrl+a", "type", "--delay", "20", "Bridge" });
    // Typing arrives asynchronously, so the test polls until the field shows the whole name.
    TessaryTest::runMessagesUntil ([&] { return field (browser, "filename").getText() == "Bridge"; });
    ASSERT_EQ (field (browser, "filename").getText(), "Bridge") << xdotool;

    // Return in the name field saves; the checks that follow need both a report and a closed
    // window.
    TessaryTest::outputOf ({ "xdotool", "key", "Return" });
    ASSERT_TRUE (TessaryTest::runMessagesUntil ([this] { return ! reports.empty(); }));
    EXPECT_TRUE (waitForWindowToClose());

    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].status, Result::Saved);
    // The typed name had no extension and the saved file gets ".mid" added, so "Bridge" becomes
    // Bridge.mid in the current folder.
    EXPECT_EQ (reports[0].file, sketches.getChildFile ("Bridge.mid"));
    // The file holds exactly the bytes handed to save.
    EXPECT_EQ ((sketches.getChildFile ("Bridge.mid")).loadFileAsString(), "MThd new take");
    // After saving there again, Sketches stays first and Loops second.
    EXPECT_EQ (history.recentDirectories(), juce::Array<juce::File> ({ sketches, loops }));
}

TEST_F (SaveWindowTest, ExistingNameAsksBeforeReplacing)
{
    auto* opened = openSave ("Tessary-Verse.mid");
    ASSERT_NE (opened, nullptr) << "no save window opened";
    auto& browser = *opened;
    const auto target = sketches.getChildFile ("Verse.mid");
    // Verse.mid already exists in Sketches, so Save must ask before writing anything.
    WindowInput::replaceText (field (browser, "filename"), "Verse.mid");
    WindowInput::click (button (browser, "save"));
    // The same browser object is still found, so the click did not close the window.
    ASSERT_EQ (halvern::testing::findSaveBrowser(), &browser);   // still open

    ASSERT_EQ (browser.getPromptMode(), SaveBrowser::ConfirmOverwrite);
    auto& prompt = label (browser, "prompt");
    EXPECT_TRUE (prompt.isVisible());
    // While the question is open, Save is disabled and focus sits on the back button rather than
    // on the accept button.
    EXPECT_FALSE (button (browser, "save").isEnabled());
    EXPECT_TRUE (button (browser, "prompt-back").hasKeyboardFocus (false));
    EXPECT_EQ (button (browser, "prompt-accept").getButtonText(), "Replace");
    halvern::testing::saveScreenshot (*halvern::testing::findSaveWindow(), "save-window-overwrite-prompt");

    WindowInput::click (button (browser, "prompt-back"));
    EXPECT_EQ (browser.getPromptMode(), SaveBrowser::None);
    EXPECT_FALSE (prompt.isVisible());
    EXPECT_EQ (label (browser, "status").getText(), "");
    EXPECT_TRUE (field (browser, "filename").hasKeyboardFocus (false));
    // Going back returns focus to the name field with "Verse" (five characters) selected and
    // ".mid" left out.
    EXPECT_EQ (field (browser, "filename").getHighlightedRegion(), juce::Range<int> (0, 5));
    // The file and reports are unchanged: answering no wrote nothing.
    EXPECT_EQ (target.loadFileAsString(), "MThd old verse");
    EXPECT_TRUE (reports.empty());

    // Return in the name field, then Escape, answers no as well.
    WindowInput::press (browser, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_EQ (browser.getPromptMode(), SaveBrowser::ConfirmOverwrite);
    // Escape closes only the question; the window stays open.
    WindowInput::press (browser, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (browser.getPromptMode(), SaveBrowser::None);
    EXPECT_NE (halvern::testing::findSaveWindow(), nullptr);

    // Asking again and accepting writes over Verse.mid and closes the window with a single Saved
    // report.
    WindowInput::click (button (browser, "save"));
    WindowInput::click (button (browser, "prompt-accept"));
    EXPECT_TRUE (waitForWindowToClose());
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].status, Result::Saved);
    EXPECT_EQ (target.loadFileAsString(), "MThd new take");
}

TEST_F (SaveWindowTest, FailedWriteStaysInTheWindowAndClosingCancels)
{
    // Thread count taken before any window exists.
    const auto threadsBefore = countThreads();
    auto* opened = openSave ("Tessary-Verse.mid");
    ASSERT_NE (opened, nullptr) << "no save window opened";
    auto& browser = *opened;
    EXPECT_TRUE (browser.isFolderThreadRunning());
    // While the window is open, the browser adds exactly one thread, its folder scanner.
    EXPECT_EQ (countThreads(), threadsBefore + 1);
    const auto target = sketches.getChildFile ("Verse.mid");

    WindowInput::replaceText (field (browser, "filename"), "Verse.mid");
    WindowInput::click (button (browser, "save"));
    ASSERT_EQ (halvern::testing::findSaveBrowser(), &browser);   // still open
    ASSERT_EQ (browser.getPromptMode(), SaveBrowser::ConfirmOverwrite);

    // Someone puts a folder where the file was while the question is open.
    target.deleteFile();
    // Creating a child under the deleted path turns Verse.mid into a folder that holds kept.mid,
    // so replacing it cannot succeed.
    target.getChildFile ("kept.mid").create();
    WindowInput::click (button (browser, "prompt-accept"));
    ASSERT_EQ (halvern::testing::findSaveBrowser(), &browser);   // still open

    auto& status = label (browser, "status");
    EXPECT_EQ (browser.getPromptMode(), SaveBrowser::None);
    // The failure text names the full target path on a second line and is drawn in the
    // presentation's error colour, while the prompt is dismissed.
    EXPECT_EQ (status.getText(), "Could not replace the destination file. Check folder permissions.\n" + target.getFullPathName());
    EXPECT_EQ (status.findColour (juce::Label::textColourId), titled().errorColour);
    EXPECT_FALSE (status.getBounds().isEmpty());
    // A failed write reports nothing; the callback still waits for a save that works or for a
    // cancel.
    EXPECT_TRUE (reports.empty());
    // The folder put in place, along with its contents, is left alone.
    EXPECT_TRUE (target.getChildFile ("kept.mid").existsAsFile());
    halvern::testing::saveScreenshot (*halvern::testing::findSaveWindow(), "save-window-failure");

    // A name with a separator is refused in the window; nothing is asked of the controller.
    WindowInput::replaceText (field (browser, "filename"), "Drums/Kick.mid");
    WindowInput::click (button (browser, "save"));
    ASSERT_EQ (halvern::testing::findSaveBrowser(), &browser);   // still open
    // The status label is reused, so this message replaces the earlier failure text.
    EXPECT_EQ (status.getText(), "Enter a file name without /; use the path field to change folders.");
    // Nothing was written into the Drums subfolder.
    EXPECT_FALSE ((sketches.getChildFile ("Drums/Kick.mid")).exists());

    // The title bar's close button cancels the whole save; the folder scanner ends with the window.
    halvern::testing::findSaveWindow()->closeButtonPressed();
    EXPECT_TRUE (waitForWindowToClose());
    ASSERT_EQ (reports.size(), 1u);
    // Closing reports Cancelled, exactly once.
    EXPECT_EQ (reports[0].status, Result::Cancelled);
    // The thread count falls back to the starting value once the window is gone.
    EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return countThreads() == threadsBefore; }));

    // Another 100 ms must not bring a second report for the same save.
    TessaryTest::runMessagesFor (100);
    EXPECT_EQ (reports.size(), 1u);
}

TEST_F (SaveWindowTest, TooLongNameIsExplainedInTheWindow)
{
    auto* opened = openSave();
    ASSERT_NE (opened, nullptr) << "no save window opened";
    auto& browser = *opened;
    // Three hundred characters plus ".mid" is more than the file system accepts for a single name.
    const auto longName = juce::String::repeatedString ("x", 300);

    WindowInput::replaceText (field (browser, "filename"), longName);
    WindowInput::click (button (browser, "save"));
    ASSERT_EQ (halvern::testing::findSaveBrowser(), &browser);   // still open

    // The message carries the full path the name would have had, with ".mid" appended.
    EXPECT_EQ (label (browser, "status").getText(),
               "The file name is too long for this file system.\n" + (sketches.getFullPathName() + "/" + longName + ".mid"));
    // The base folder holds only the two folders from SetUp, so nothing was created.
    EXPECT_EQ (base.listNames(), juce::StringArray ({ "Loops", "Sketches" }));
    EXPECT_NE (halvern::testing::findSaveWindow(), nullptr);
    EXPECT_TRUE (reports.empty());
}

TEST_F (SaveWindowTest, DeletingTheOwnerClosesTheWindowSilently)
{
    // A second owner, which the test deletes while the window is open.
    auto editor = std::make_unique<juce::Component>();
    editor->setBounds (400, 300, 600, 400);
    editor->addToDesktop (0);
    editor->setVisible (true);

    int reported = 0;
    // Uses the overload without a Presentation; the callback only counts how often it is called.
    controller->save (*editor, juce::MemoryBlock ("MThd", 4), "Verse", "Section", [&] (Result) { ++reported; });
    ASSERT_TRUE (TessaryTest::runMessagesUntil ([] { return halvern::testing::findSaveWindow() != nullptr; }));

    // Destroying the owner must close the window without calling back.
    editor.reset();
    EXPECT_TRUE (waitForWindowToClose());
    // Extra time in case a report arrives late; the count must stay at 0.
    TessaryTest::runMessagesFor (50);
    EXPECT_EQ (reported, 0);

    // The next save opens a fresh window; Escape there cancels it.
    auto* opened = openSave();
    ASSERT_NE (opened, nullptr) << "no save window opened";
    auto& browser = *opened;
    // Escape in the fresh window cancels it and reports once.
    WindowInput::press (browser, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (waitForWindowToClose());
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].status, Result::Cancelled);
}

} // namespace
