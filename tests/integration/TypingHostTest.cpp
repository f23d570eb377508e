// Each built plug-in in the host harness with its editor embedded in the host's window, under a
// window manager (openbox), typed into with real key events (xdotool): a Section renamed by a
// double click on its tile, typing, Escape and Return, also after a file drag out of the MIDI drag
// button, a click inside an open rename field, the window closed during a rename, and the project
// library's Name field filled after a click. The window manager moves the input focus at every
// click, as on a desktop. Text copied from the JSON card and the library's Name field outlives a
// program that asks for it and is gone before the answer, and the host outlives requests forged to
// the framework's own windows.

#include "Deliverables.h"
#include "HostedEditor.h"
#include "PluginStateEncoding.h"

#include "../support/ChildProcessEnd.h"
#include "../support/ClipboardPrograms.h"
#include "../support/ForgedX11Events.h"
#include "../support/OutsideJson.h"
#include "../support/ScopedTemporaryTmpdir.h"
#include "../support/ScopedWindowManager.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using TessaryHost::PluginHarness;

namespace
{

using namespace EditorPlaces;

// Where the editor draws them at its design size and scale 1.0, from its top-left corner.
const juce::Point<int> libraryNameField { 880, 244 };
const juce::Point<int> librarySaveButton { 880, 551 };
const juce::Point<int> jsonButton { 1243, 25 };
const juce::Point<int> jsonField { 680, 400 };

/** The process's X error handler, Xlib's own when none was set. */
void* processErrorHandler()
{
    void* handler = nullptr;

    if (auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
    {
        if (auto* installed = static_cast<void**> (dlsym (library, "_XErrorFunction")); installed != nullptr && *installed != nullptr)
            handler = *installed;
        else
            handler = dlsym (library, "_XDefaultError");

        dlclose (library);
    }

    return handler;
}

class TypingInHost : public ::testing::TestWithParam<Deliverable>
{
protected:
    void SetUp() override
    {
        if (const auto missing = missingForHostedEditor(); missing.isNotEmpty())
            GTEST_SKIP() << missing;

        if (! juce::File ("/usr/bin/openbox").existsAsFile())
            GTEST_SKIP() << "needs openbox";

        windowManager = std::make_unique<TessaryTest::ScopedWindowManager>();
        ASSERT_TRUE (windowManager->isRunning()) << "openbox did not start";

        acknowledgeWelcome (home);
        errorHandlerBeforeLoad = processErrorHandler();
        const auto loaded = loadDeliverable (harness, GetParam());
        ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();

        editor = openHostedEditor (harness);
        ASSERT_NE (editor, nullptr);

        layOutTheEmbeddingAgain (*editor);
        ASSERT_GE (editor->getWidth(), 1360);
    }

    void TearDown() override
    {
        editor.reset();
        TessaryTest::runMessagesFor (100);
        windowManager.reset();
    }

    /** A click at a point of the editor, wherever the window manager placed the window. */
    bool click (juce::Point<int> inEditor, int count = 1)
    {
        const auto p = editor->getScreenPosition() + inEditor;
        return xdotool ({ "mousemove", juce::String (p.x), juce::String (p.y),
                          "click", "--repeat", juce::String (count), "--delay", "80", "1" });
    }

    /** A file drag out of the MIDI drag button, released on the bare desktop below the window. */
    bool dragOutOfMidiButton()
    {
        const auto start = editor->getScreenPosition() + midiDragButton;

        if (! xdotool ({ "mousemove", juce::String (start.x), juce::String (start.y), "mousedown", "1" }))
            return false;

        for (int step = 1; step <= 8; ++step)
            if (! xdotool ({ "mousemove", juce::String (start.x - step * 40), juce::String (start.y + step * 100) }))
                return false;

        return xdotool ({ "mousemove", "1700", "1040", "sleep", "0.3", "mouseup", "1" });
    }

    /** True once the X input focus is on a window inside the editor's own, not on the editor's
        window itself: the plug-in has taken it for a text field. Typing before that would reach
        the host, as it would for a person who types before the field is ready. */
    bool pluginHoldsTheInputFocus() const
    {
        auto* peer = editor->getPeer();

        if (peer == nullptr)
            return false;

        const auto editorWindow = (juce::int64) (juce::pointer_sized_int) peer->getNativeHandle();
        auto window = TessaryTest::outputOf ({ "xdotool", "getwindowfocus" }).trim().getLargeIntValue();

        if (window <= 1 || window == editorWindow)
            return false;

        // Up the window tree: the focus window must stand below the editor's.
        for (int level = 0; level < 16 && window > 1; ++level)
        {
            const auto tree = TessaryTest::outputOf ({ "xwininfo", "-tree", "-id", juce::String (window) });
            const auto parent = tree.fromFirstOccurrenceOf ("Parent window id: ", false, false)
                                    .upToFirstOccurrenceOf (" ", false, false).trim();

            if (parent.isEmpty())
                return false;

            window = parent.getHexValue64();

            if (window == editorWindow)
                return true;
        }

        return false;
    }

    /** Gives the field just clicked or opened time to take the keyboard before typing starts: until
        the plug-in holds the X input focus, then a moment for the framework to hand its own focus
        to the field. The bound is for the VST3 in this host: the framework's embedding (XEmbed)
        may keep the X input focus on the host's own window and pass the keys on to the plug-in's,
        which then never holds it (seen on the first editor a test program opens); typing works. */
    void waitForTextFieldFocus()
    {
        TessaryTest::runMessagesUntil ([this] { return pluginHoldsTheInputFocus(); }, 10000, 50);
        TessaryTest::runMessagesFor (300);
    }

    bool type (const juce::String& text)   { return xdotool ({ "type", "--delay", "40", text }); }
    bool key (const juce::String& name)    { return xdotool ({ "key", name }); }

    juce::String firstSectionName() const
    {
        return TessaryTest::jsonAt (projectObjectOf (harness), "sections", 0, "name").toString();
    }

    halvern::testing::ScopedTemporaryHome home;
    // The drag's export folders go below it and away with it.
    TessaryTest::ScopedTemporaryTmpdir tmpdir { "tessary-typing" };
    std::unique_ptr<TessaryTest::ScopedWindowManager> windowManager;
    PluginHarness harness;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    void* errorHandlerBeforeLoad = nullptr;
};

TEST_P (TypingInHost, SectionRenamedByDoubleClickTypingEscapeAndReturnAlsoAfterADrag)
{
    ASSERT_EQ (firstSectionName(), "Section 1");

    // Escape leaves the name as it was.
    ASSERT_TRUE (click (firstSectionTile, 2));
    waitForTextFieldFocus();
    ASSERT_TRUE (type ("Wrong"));
    ASSERT_TRUE (key ("Escape"));
    TessaryTest::runMessagesFor (500);
    EXPECT_EQ (firstSectionName(), "Section 1");

    // A drag must leave no grab or stale focus behind.
    ASSERT_TRUE (dragOutOfMidiButton());
    TessaryTest::runMessagesFor (1000);

    ASSERT_TRUE (click (firstSectionTile, 2));
    waitForTextFieldFocus();
    ASSERT_TRUE (type ("Groove"));
    ASSERT_TRUE (key ("Return"));
    const auto renamed = TessaryTest::runMessagesUntil ([this] { return firstSectionName() == "Groove"; }, 30000);
    saveScreen ("typing-" + juce::String (nameOf (GetParam())).toLowerCase() + "-section-renamed");
    EXPECT_TRUE (renamed) << "first Section: " << firstSectionName();
}

TEST_P (TypingInHost, ClickInsideAnOpenRenameFieldKeepsItOpenAndMovesTheCaret)
{
    ASSERT_TRUE (click (firstSectionTile, 2));
    waitForTextFieldFocus();
    ASSERT_TRUE (type ("Gro"));
    TessaryTest::runMessagesFor (300);

    // The window manager moves the input focus at this click as at any other: the field must stay
    // open, and the caret goes to the click, past the end of the short text.
    ASSERT_TRUE (click (firstSectionTile + juce::Point<int> { 30, 0 }));
    waitForTextFieldFocus();
    ASSERT_TRUE (type ("ove"));
    ASSERT_TRUE (key ("Return"));
    const auto renamed = TessaryTest::runMessagesUntil ([this] { return firstSectionName() == "Groove"; }, 30000);
    EXPECT_TRUE (renamed) << "first Section: " << firstSectionName();
}

TEST_P (TypingInHost, ClosingTheWindowDuringARenameKeepsTheTypedName)
{
    ASSERT_TRUE (click (firstSectionTile, 2));
    waitForTextFieldFocus();
    ASSERT_TRUE (type ("Groove"));
    TessaryTest::runMessagesFor (300);

    // The host closes the window with the field open, as its title bar's close button does.
    editor.reset();
    const auto renamed = TessaryTest::runMessagesUntil ([this] { return firstSectionName() == "Groove"; }, 30000);
    EXPECT_TRUE (renamed) << "first Section: " << firstSectionName();
}

TEST_P (TypingInHost, LibraryNameFieldTakesTypingAfterAClick)
{
    const auto projects = home.getConfigFolder().getChildFile ("HALVERN/Tessary/projects");
    const auto saved = [&projects]
    {
        for (const auto& file : projects.findChildFiles (juce::File::findFiles, false, "*.json"))
            if (file.loadFileAsString().contains ("\"Groove\""))
                return true;

        return false;
    };

    ASSERT_TRUE (click (projectsButton));
    TessaryTest::runMessagesFor (500);
    ASSERT_TRUE (click (libraryNameField));
    waitForTextFieldFocus();
    ASSERT_TRUE (type ("Groove"));
    TessaryTest::runMessagesFor (300);
    ASSERT_TRUE (click (librarySaveButton));
    const auto found = TessaryTest::runMessagesUntil (saved, 30000);

    saveScreen ("typing-" + juce::String (nameOf (GetParam())).toLowerCase() + "-library-name");
    EXPECT_TRUE (found) << "no project named Groove in " << projects.getFullPathName();
}

// Without an error handler of the framework's inside a plug-in, one X error on a connection the
// plug-in drives ends the host: the requestor's window is gone when the answer is written.
TEST_P (TypingInHost, CopiedTextOutlivesARequestorGoneBeforeItsAnswer)
{
    if (! TessaryTest::hasXclip())
        GTEST_SKIP() << "needs xclip";

    const auto clipboardText = []
    {
        const auto bytes = TessaryTest::readClipboardWithXclip();
        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    };
    const auto clipboardHolds = [&clipboardText] (const std::function<bool (const juce::String&)>& check)
    {
        return TessaryTest::runMessagesUntil ([&] { return check (clipboardText()); }, TessaryTest::waitDeadlineMs, 100);
    };
    const auto copyAll = [this] { return key ("ctrl+a") && key ("ctrl+c"); };
    const auto askAndVanish = []
    {
        for (int i = 0; i < 3; ++i)
            TessaryTest::askForClipboardTextAndVanish();

        // Long enough for an error to have come back to whoever answered.
        TessaryTest::runMessagesFor (1000);
    };
    const auto holdsTheProject = [section = firstSectionName()] (const juce::String& text)
    {
        return TessaryTest::jsonAt (TessaryTest::parseOutsideJson (text), "sections", 0, "name") == section;
    };

    // The clipboard as the other plug-in's run of this test leaves it. Until this run's copy
    // lands, the check reads that as "not yet", without looking inside text that is no JSON; and
    // no earlier copy of a project can pass for this one.
    auto leftover = std::make_unique<TessaryTest::ClipboardBytesOwner> ("Groove two", "UTF8_STRING");
    ASSERT_TRUE (clipboardHolds ([] (const juce::String& text) { return text == "Groove two"; }));
    EXPECT_FALSE (holdsTheProject (clipboardText()));

    ASSERT_TRUE (click (jsonButton));
    TessaryTest::runMessagesFor (500);
    ASSERT_TRUE (click (jsonField));
    waitForTextFieldFocus();
    ASSERT_TRUE (copyAll());
    ASSERT_TRUE (clipboardHolds (holdsTheProject)) << "the clipboard holds: " << clipboardText().substring (0, 200);
    leftover.reset();

    askAndVanish();
    ASSERT_TRUE (key ("ctrl+Home"));
    ASSERT_TRUE (type ("x"));
    ASSERT_TRUE (copyAll());
    EXPECT_TRUE (clipboardHolds ([] (const juce::String& text) { return text.startsWith ("x{"); }));
    ASSERT_TRUE (key ("Escape"));
    TessaryTest::runMessagesFor (300);

    // A field of the framework's own kind.
    ASSERT_TRUE (click (projectsButton));
    TessaryTest::runMessagesFor (500);
    ASSERT_TRUE (click (libraryNameField));
    waitForTextFieldFocus();
    ASSERT_TRUE (type ("Groove"));
    ASSERT_TRUE (copyAll());
    ASSERT_TRUE (clipboardHolds ([] (const juce::String& text) { return text == "Groove"; }));

    askAndVanish();
    ASSERT_TRUE (key ("End"));
    ASSERT_TRUE (type (" two"));
    ASSERT_TRUE (copyAll());
    EXPECT_TRUE (clipboardHolds ([] (const juce::String& text) { return text == "Groove two"; }));
    saveScreen ("typing-" + juce::String (nameOf (GetParam())).toLowerCase() + "-copied-text");
}

// Any program can send the framework's windows requests whose answers must fail: a requestor or
// a drag source that does not exist, a property atom nobody interned. Inside a plug-in the
// framework has no X error handler of its own, and the host's must be left alone.
TEST_P (TypingInHost, ForgedRequestsToTheFrameworksWindowsEndNothing)
{
    namespace Forged = TessaryTest::ForgedX11Events;
    Forged::Forger forger;
    ASSERT_TRUE (forger.isConnected());

    const auto hostWindow = (xcb_window_t) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();
    const auto pluginWindow = Forged::foreignWindowInside (forger.connection, hostWindow);
    ASSERT_NE (pluginWindow, (xcb_window_t) XCB_WINDOW_NONE) << "no plug-in window inside the host's";
    const auto messageWindow = Forged::messageWindowOfClientOf (forger.connection, pluginWindow);
    ASSERT_NE (messageWindow, (xcb_window_t) XCB_WINDOW_NONE) << "no message window of the plug-in's connection";

    ASSERT_GT (forger.sendAll (messageWindow, pluginWindow), 0);

    // By the time the plug-in answers the second request, it has read back the errors of every
    // answer it gave before the first.
    for (int answer = 0; answer < 2; ++answer)
    {
        forger.askForAnswer (messageWindow);
        ASSERT_TRUE (TessaryTest::runMessagesUntil ([&forger] { return forger.hasAnswer(); })) << "no answer " << answer;
    }

    EXPECT_EQ (processErrorHandler(), errorHandlerBeforeLoad);

    ASSERT_TRUE (click (firstSectionTile, 2));
    waitForTextFieldFocus();
    ASSERT_TRUE (type ("Groove"));
    ASSERT_TRUE (key ("Return"));
    const auto renamed = TessaryTest::runMessagesUntil ([this] { return firstSectionName() == "Groove"; }, 30000);
    EXPECT_TRUE (renamed) << "first Section: " << firstSectionName();
}

INSTANTIATE_TEST_SUITE_P (Deliverables, TypingInHost, ::testing::Values (Deliverable::vst3, Deliverable::lv2),
                          [] (const auto& instance) { return nameOf (instance.param); });

} // namespace
