/*
 * Tests the save browser by opening it in a desktop window of its own and driving it with mouse
 * and key events sent through the window's peer. It then checks the folder shown, the status text
 * and the files handed to the selection callback. SetUp builds a small folder tree under a test
 * folder, with a hidden file in it, plus a Music folder in a temporary home. open() must run
 * before any helper that looks up children by component ID, because those helpers read the browser
 * it creates.
 */
#include "export/SaveBrowser.h"

#include "export/ExportTestFolder.h"
#include "export/ExportTheme.h"
#include "export/SaveWindowDriver.h"
#include "kit/KitTestSupport.h"
#include "services/ScopedTemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
using halvern::SaveBrowser;
using halvern::testing::WindowInput;
using halvern::testing::findById;

/** A browser alone in a window of its own, drawn by the export theme, recording its selections. */
class SaveBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test needs a real desktop window, so the whole test is skipped without a primary
        // display.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "no display";

        // Music is the target for relative and tilde paths, Takes holds files to click, and
        // Takes/Old is a folder to double-click into.
        for (auto name : { "Music", "Takes", "Takes/Old" })
            (base / name).createDirectory();

        (base / "Takes/Intro.mid").replaceWithText ("MThd");
        (base / "Takes/.scratch.mid").replaceWithText ("MThd");
        // Lets "~/Music" resolve to an existing folder inside the temporary home rather than the
        // real one.
        home.getFolder().getChildFile ("Music").createDirectory();
    }

    void TearDown() override
    {
        // The browser is destroyed first so that the messages pumped afterwards include those from
        // taking its window off the desktop.
        browser.reset();
        TessaryTest::runMessagesFor (100);
    }

    // Replaces any browser already open, as the recent-exports test does by calling it twice; the
    // callback records every file chosen, and cancelling records an empty File.
    SaveBrowser& open (const juce::File& defaultFile, const juce::Array<juce::File>& recent = {})
    {
        browser = std::make_unique<SaveBrowser> (defaultFile, halvern::MidiFileSaveController::Presentation(),
                                                 [this] (juce::File file) { selections.push_back (file); }, recent);
        browser->setLookAndFeel (&theme);
        browser->setTopLeftPosition (200, 150);
        browser->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        browser->setVisible (true);
        browser->toFront (true);
        // Key presses go through the peer to the focused component, so the tests wait for the
        // window to have focus before sending any.
        TessaryTest::runMessagesUntil ([this] { return browser->getPeer() != nullptr && browser->getPeer()->isFocused(); });
        TessaryTest::runMessagesFor (100);
        // Without this wait, rowOf and clicks on rows could see a list that is still loading.
        halvern::testing::waitForListing (*browser);
        return *browser;
    }

    // These lookups dereference the found child, so every ID a test names must exist in the
    // browser.
    juce::TextEditor& field (const char* id)     { return *findById<juce::TextEditor> (*browser, id); }
    juce::Button& button (const char* id)        { return *findById<juce::Button> (*browser, id); }
    juce::String status()                        { return findById<juce::Label> (*browser, "status")->getText(); }

    // Return is pressed on the browser's window after the text is typed, and this is what applies
    // the typed path.
    void enterPath (const juce::String& text)
    {
        WindowInput::replaceText (field ("path"), text);
        WindowInput::press (*browser, juce::KeyPress (juce::KeyPress::returnKey));
    }

    // Searches the directory contents by file name and returns -1 when the name is not listed,
    // such as a hidden file while hidden files are off.
    int rowOf (const juce::String& name)
    {
        auto& list = browser->getDirectoryList();

        for (int i = 0; i < list.getNumFiles(); ++i)
            if (list.getFile (i).getFileName() == name)
                return i;

        return -1;
    }

    void clickRow (const juce::String& name, int clicks = 1)
    {
        auto& files = browser->getFileList();
        const auto row = rowOf (name);
        // A failed ASSERT here returns only from this helper, so the calling test goes on after
        // the failure.
        ASSERT_GE (row, 0) << name;
        // The true flag gives the row's rectangle relative to the file list, which click then
        // converts to window coordinates.
        WindowInput::click (files, files.getRowPosition (row, true).getCentre(), false, clicks);
    }

    halvern::testing::ScopedTemporaryHome home;
    halvern::testing::ExportTestFolder base;
    halvern::ExportTheme theme { halvern::MidiFileSaveController::Presentation() };
    std::unique_ptr<SaveBrowser> browser;
    std::vector<juce::File> selections;
};

TEST_F (SaveBrowserTest, PathFieldOpensFoldersAndExplainsWhatItCannotOpen)
{
    const auto homeFolder = home.getFolder();
    // startIn is the folder each case starts from, so "../Music" from base/Takes resolves to
    // base/Music. "  /tmp  " shows that surrounding spaces are trimmed. Refused input leaves the
    // folder unchanged and sets the status, and success leaves the status empty. Intro.mid is
    // refused because it is a file, not a folder.
    const struct { const char* typed; juce::File startIn; juce::File expected; juce::String error; } cases[] = {
        { "~",            base.get(),    homeFolder,                        {} },
        { "~/Music",      base.get(),    homeFolder.getChildFile ("Music"), {} },
        { "Music",        base.get(),    base / "Music",                    {} },
        { "../Music",     base / "Takes", base / "Music",                   {} },
        { "  /tmp  ",     base.get(),    juce::File ("/tmp"),               {} },
        { "",             base.get(),    base.get(),                        "Enter a folder path." },
        { "nowhere",      base.get(),    base.get(),                        "Cannot open folder: " + (base / "nowhere").getFullPathName() },
        { "Takes/Intro.mid", base.get(), base.get(),                        "Cannot open folder: " + (base / "Takes/Intro.mid").getFullPathName() },
    };

    open (base / "Export.mid");

    for (const auto& c : cases)
    {
        // Starting each case afresh stops one case's result from becoming the next case's starting
        // folder.
        browser->navigate (c.startIn);
        enterPath (c.typed);
        EXPECT_EQ (browser->getCurrentFolder(), c.expected) << c.typed;
        EXPECT_EQ (status(), c.error) << c.typed;
    }
}

TEST_F (SaveBrowserTest, SaveAppliesATypedPathFirst)
{
    // The name field starts as "Export.mid" from the default file, which is the name the save
    // below keeps.
    open (base / "Export.mid");

    WindowInput::replaceText (field ("path"), (base / "Takes").getFullPathName());
    // Save is pressed without Return, so the typed folder is applied by Save itself, giving
    // Takes/Export.mid.
    WindowInput::click (button ("save"));
    ASSERT_EQ (selections.size(), 1u);
    EXPECT_EQ (selections[0], base / "Takes/Export.mid");

    WindowInput::replaceText (field ("path"), (base / "missing").getFullPathName());
    WindowInput::click (button ("save"));
    // A path that cannot be opened blocks the save, so the count stays at 1 and the status
    // explains why.
    EXPECT_EQ (selections.size(), 1u);
    EXPECT_EQ (status(), "Cannot open folder: " + (base / "missing").getFullPathName());
}

TEST_F (SaveBrowserTest, FileNamesArePassedAsTypedButNeverLeaveTheFolder)
{
    open (base / "Export.mid");
    const auto refusal = juce::String ("Enter a file name without /; use the path field to change folders.");

    // Names are accepted exactly as typed, spaces and a leading tilde included. Any name with a
    // slash, or "." or "..", would leave the current folder and gets the same refusal.
    const struct { const char* typed; bool accepted; } cases[] = {
        { " Spaced Take ", true },
        { "~take",         true },
        { "Takes/Intro",   false },
        { ".",             false },
        { "..",            false },
    };

    for (const auto& c : cases)
    {
        // Cleared per case so that a refused name shows up as no selection at all.
        selections.clear();
        WindowInput::replaceText (field ("filename"), c.typed);
        WindowInput::press (*browser, juce::KeyPress (juce::KeyPress::returnKey));

        if (c.accepted)
        {
            ASSERT_EQ (selections.size(), 1u) << c.typed;
            EXPECT_EQ (selections[0].getParentDirectory(), base.get()) << c.typed;
            EXPECT_EQ (selections[0].getFileName(), c.typed);
        }
        else
        {
            EXPECT_TRUE (selections.empty()) << c.typed;
            EXPECT_EQ (status(), refusal) << c.typed;
        }
    }

    // Clearing the name disables Save.
    WindowInput::replaceText (field ("filename"), "x");
    // Deleting the one character leaves the name empty.
    WindowInput::press (field ("filename"), juce::KeyPress (juce::KeyPress::backspaceKey));
    EXPECT_FALSE (button ("save").isEnabled());
}

TEST_F (SaveBrowserTest, UpStopsAtTheRoot)
{
    open (base / "Takes/Export.mid");

    // Opened in base/Takes, Alt+Up moves to its parent, base.
    WindowInput::press (field ("filename"), juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::altModifier, 0));
    EXPECT_EQ (browser->getCurrentFolder(), base.get());

    browser->navigate (juce::File ("/"));
    EXPECT_FALSE (button ("up").isEnabled());
    // At the root the up button is disabled and Alt+Up leaves the folder unchanged.
    WindowInput::press (field ("filename"), juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::altModifier, 0));
    EXPECT_EQ (browser->getCurrentFolder(), juce::File ("/"));
}

TEST_F (SaveBrowserTest, ListClicksFillTheNameAndOpenFolders)
{
    open (base / "Takes/Export.mid");
    // The hidden file is not listed while hidden files are off.
    EXPECT_EQ (rowOf (".scratch.mid"), -1);

    clickRow ("Intro.mid");
    // Filling the name is waited for because it may happen after the click's messages are handled.
    TessaryTest::runMessagesUntil ([this] { return field ("filename").getText() == "Intro.mid"; });
    EXPECT_EQ (field ("filename").getText(), "Intro.mid");

    // Double-clicking a file neither chooses it nor changes folder.
    clickRow ("Intro.mid", 2);
    EXPECT_EQ (browser->getCurrentFolder(), base / "Takes");
    EXPECT_TRUE (selections.empty());

    clickRow ("Old", 2);
    EXPECT_EQ (browser->getCurrentFolder(), base / "Takes/Old");
    // Opening a folder keeps the name already in the field.
    EXPECT_EQ (field ("filename").getText(), "Intro.mid");
}

TEST_F (SaveBrowserTest, NewFolderIsCreatedAndOpened)
{
    open (base / "Export.mid");
    auto& prompt = *findById<juce::Label> (*browser, "prompt");
    // The prompt's message is read from its second child, a label.
    auto promptMessage = [&prompt] { return dynamic_cast<juce::Label*> (prompt.getChildComponent (1))->getText(); };

    WindowInput::click (button ("new-folder"));
    ASSERT_EQ (browser->getPromptMode(), SaveBrowser::NewFolder);
    EXPECT_TRUE (field ("folder-name").hasKeyboardFocus (false));
    EXPECT_EQ (promptMessage(), "Create a folder in " + base.get().getFullPathName());

    const struct { const char* typed; const char* error; } refusals[] = {
        { "",        "Enter a folder name without /." },
        { "a/b",     "Enter a folder name without /." },
        { "..",      "Enter a folder name without /." },
        { "Music",   "A file or folder with this name already exists." },
    };

    // Each refusal keeps the prompt open and replaces its message, whether the name is empty, has
    // a slash, is "..", or already exists.
    for (const auto& r : refusals)
    {
        WindowInput::replaceText (field ("folder-name"), r.typed);
        WindowInput::click (button ("prompt-accept"));
        EXPECT_EQ (browser->getPromptMode(), SaveBrowser::NewFolder) << r.typed;
        EXPECT_EQ (promptMessage(), r.error) << r.typed;
    }

    WindowInput::replaceText (field ("folder-name"), "Live Set");
    WindowInput::press (*browser, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (browser->getPromptMode(), SaveBrowser::None);
    EXPECT_TRUE ((base / "Live Set").isDirectory());
    EXPECT_EQ (browser->getCurrentFolder(), base / "Live Set");
    EXPECT_TRUE (field ("filename").hasKeyboardFocus (false));
    // After the new folder opens, the name field has focus with its first 6 characters, "Export",
    // selected: the name without ".mid".
    EXPECT_EQ (field ("filename").getHighlightedRegion(), juce::Range<int> (0, 6));
}

TEST_F (SaveBrowserTest, EscapeClosesThePromptThenCancels)
{
    open (base / "Export.mid");

    WindowInput::click (button ("new-folder"));
    ASSERT_EQ (browser->getPromptMode(), SaveBrowser::NewFolder);

    // Keys of the main window do nothing while the prompt is open.
    WindowInput::press (field ("folder-name"), juce::KeyPress ('l', juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_TRUE (field ("folder-name").hasKeyboardFocus (false));
    // While the prompt is open, Ctrl+L leaves focus in the prompt and Save is disabled.
    EXPECT_FALSE (button ("save").isEnabled());

    // The first Escape only closes the prompt and chooses nothing.
    WindowInput::press (field ("folder-name"), juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (browser->getPromptMode(), SaveBrowser::None);
    EXPECT_TRUE (selections.empty());
    EXPECT_TRUE (button ("save").isEnabled());

    // The second Escape cancels the browser, which reports an empty File.
    WindowInput::press (*browser, juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_EQ (selections.size(), 1u);
    EXPECT_EQ (selections[0], juce::File());
}

TEST_F (SaveBrowserTest, CtrlLMovesToThePathField)
{
    open (base / "Export.mid");
    WindowInput::click (field ("filename"));
    ASSERT_TRUE (field ("filename").hasKeyboardFocus (false));

    WindowInput::press (field ("filename"), juce::KeyPress ('l', juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_TRUE (field ("path").hasKeyboardFocus (false));
    // The whole path text is selected so that typing replaces it.
    EXPECT_EQ (field ("path").getHighlightedRegion(), juce::Range<int> (0, base.get().getFullPathName().length()));
}

TEST_F (SaveBrowserTest, HiddenFilesMenuOpensOnlyOverTheFileList)
{
    open (base / "Takes/Export.mid");
    auto menuIsOpen = [this]
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        return modal != nullptr && browser->isParentOf (modal);
    };

    // Right-clicking the name field opens no menu.
    WindowInput::click (field ("filename"), true);
    EXPECT_FALSE (menuIsOpen());

    WindowInput::click (button ("new-folder"));
    // While the new-folder prompt is open, right-clicking the list opens no menu either; Escape
    // then closes the prompt.
    WindowInput::click (browser->getFileList(), true);
    EXPECT_FALSE (menuIsOpen());
    WindowInput::press (*browser, juce::KeyPress (juce::KeyPress::escapeKey));

    // The menu counts as open only if it is modal and a child of the browser.
    WindowInput::click (browser->getFileList(), true);
    ASSERT_TRUE (menuIsOpen());
    halvern::testing::saveScreenshot (*browser, "save-window-hidden-files-menu");

    // The menu closes itself when the X server says the program lost the focus (an earlier
    // window's late focus change can say so): the keys go to it only while it is open.
    auto* menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (menu, nullptr);
    WindowInput::press (*menu, juce::KeyPress (juce::KeyPress::downKey));
    menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (menu, nullptr) << "the menu closed before its item was chosen";
    // Down then Return picks the first item, which turns hidden files on; the list reloads, so the
    // hidden file is waited for.
    WindowInput::press (*menu, juce::KeyPress (juce::KeyPress::returnKey));
    TessaryTest::runMessagesUntil ([this] { return rowOf (".scratch.mid") >= 0; });
    EXPECT_TRUE (browser->areHiddenFilesShown());
    EXPECT_GE (rowOf (".scratch.mid"), 0);
}

TEST_F (SaveBrowserTest, RecentExportsHeadingOnlyWithRecentFolders)
{
    open (base / "Export.mid");
    // With no recent folders the heading stays hidden.
    EXPECT_FALSE (findById (*browser, "recent-label")->isVisible());

    // A second open replaces the first browser; with one recent folder the heading shows and is
    // laid out with non-empty bounds.
    open (base / "Export.mid", { base / "Takes" });
    EXPECT_TRUE (findById (*browser, "recent-label")->isVisible());
    EXPECT_FALSE (findById (*browser, "recent-label")->getBounds().isEmpty());
}

} // namespace
