// A real drag and drop between X11 windows: the pointer is driven by xdotool, the file drag
// controller carries the file out of a component of ours, and drop targets on their own server
// connections take it: a small one of ours that answers as each desktop toolkit does, and real Qt
// and GTK programs taking the Section the editor renders. Targets that hang must not keep the
// user's keyboard or pointer once the button is up.

#include "export/FileDragController.h"

#include "editor/EditorTestFixture.h"
#include "support/ChildProcessEnd.h"
#include "support/ForgedX11Events.h"
#include "support/MessageLoop.h"
#include "support/PointerDrag.h"
#include "support/ScopedEnvironment.h"
#include "support/ScopedTemporaryTmpdir.h"
#include "support/ScopedWindowManager.h"
#include "support/StandardErrorCapture.h"
#include "FileDragSource.h"
#include "FreshGrabs.h"
#include "HostileDropTarget.h"
#include "X11TestClient.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

/** A top-level window that takes file drops as the desktop toolkits do: it accepts only while
    text/uri-list is among the offered types, and answers with the action its toolkit would. */
class DropTarget : public TessaryTest::X11TestClient
{
public:
    enum class Answers
    {
        qt,       // Move when the source lists it among its actions (Qt's default then), else the proposed one
        gtk,      // Copy
        move,     // always Move, as a program that moves what is dropped on it
        refusing  // accepts nothing
    };

    DropTarget (juce::Rectangle<int> area, Answers answersToUse) : X11TestClient ("drop target", area), answers (answersToUse)
    {
        if (! isConnected())
            return;

        for (auto* name : { "XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave", "XdndDrop", "XdndFinished",
                            "XdndTypeList", "XdndActionList", "XdndActionCopy", "XdndActionMove", "XdndSelection",
                            "text/uri-list", "DROPPED_FILES" })
            atom (name);

        const uint32_t version = 5;
        xcb_change_property (connection, XCB_PROP_MODE_REPLACE, window, atom ("XdndAware"), XCB_ATOM_ATOM, 32, 1, &version);
        xcb_flush (connection);
        ready = true;
        startThread();
    }

    ~DropTarget() override { stopThread (TessaryTest::waitDeadlineMs); }

    juce::String getReceived() const
    {
        const juce::ScopedLock lock (receivedLock);
        return received;
    }

    bool ready = false;
    std::atomic<int> enters { 0 }, leaves { 0 }, dropMessages { 0 }, drops { 0 };
    std::atomic<xcb_atom_t> answeredAction { XCB_ATOM_NONE };

private:
    void send (xcb_window_t to, xcb_atom_t type, std::initializer_list<uint32_t> data)
    {
        sendEvent (to, TessaryTest::ForgedX11Events::clientMessage (to, type, data));
    }

    std::vector<xcb_atom_t> atomsOf (xcb_window_t owner, xcb_atom_t property)
    {
        std::vector<xcb_atom_t> result;
        auto* reply = xcb_get_property_reply (connection, xcb_get_property (connection, 0, owner, property, XCB_ATOM_ATOM, 0, 1024),
                                              nullptr);

        if (reply != nullptr && reply->format == 32)
        {
            const auto* values = static_cast<const xcb_atom_t*> (xcb_get_property_value (reply));
            result.assign (values, values + xcb_get_property_value_length (reply) / 4);
        }

        std::free (reply);
        return result;
    }

    static bool contains (const std::vector<xcb_atom_t>& list, xcb_atom_t value)
    {
        return std::find (list.begin(), list.end(), value) != list.end();
    }

    void handle (const xcb_generic_event_t& event) override
    {
        const auto type = event.response_type & 0x7f;

        if (type == XCB_CLIENT_MESSAGE)
        {
            const auto& message = reinterpret_cast<const xcb_client_message_event_t&> (event);
            const auto* data = message.data.data32;

            if (message.type == atom ("XdndEnter"))
            {
                ++enters;
                source = data[0];
                offeredTypes = (data[1] & 1) != 0 ? atomsOf (source, atom ("XdndTypeList"))
                                                  : std::vector<xcb_atom_t> { data[2], data[3], data[4] };
                sourceActions = atomsOf (source, atom ("XdndActionList"));
            }
            else if (message.type == atom ("XdndPosition"))
            {
                accepted = answers != Answers::refusing && contains (offeredTypes, atom ("text/uri-list"));
                auto action = (xcb_atom_t) data[4];

                if (answers == Answers::gtk)
                    action = atom ("XdndActionCopy");
                else if (answers == Answers::move || contains (sourceActions, atom ("XdndActionMove")))
                    action = atom ("XdndActionMove");

                answeredAction = accepted ? action : (xcb_atom_t) XCB_ATOM_NONE;
                send (source, atom ("XdndStatus"), { window, accepted ? 3u : 2u, 0, 0, answeredAction.load() });
            }
            else if (message.type == atom ("XdndLeave"))
            {
                ++leaves;
            }
            else if (message.type == atom ("XdndDrop"))
            {
                ++dropMessages;

                if (accepted)
                {
                    xcb_convert_selection (connection, window, atom ("XdndSelection"), atom ("text/uri-list"),
                                           atom ("DROPPED_FILES"), data[2]);
                    xcb_flush (connection);
                }
                else
                {
                    send (source, atom ("XdndFinished"), { window, 0, XCB_ATOM_NONE });
                }
            }
        }
        else if (type == XCB_SELECTION_NOTIFY)
        {
            const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&> (event);

            if (notify.property != XCB_ATOM_NONE)
            {
                const auto bytes = takeProperty (notify.property);
                const juce::ScopedLock lock (receivedLock);
                received = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
            }

            send (source, atom ("XdndFinished"), { window, 1, answeredAction.load() });
            ++drops;
        }
    }

    const Answers answers;
    xcb_window_t source = 0;
    std::vector<xcb_atom_t> offeredTypes, sourceActions;
    bool accepted = false;
    juce::CriticalSection receivedLock;
    juce::String received;
};

using DragSource = TessaryTest::FileDragSource;

bool isInstalled (const char* program)
{
    return juce::File ("/usr/bin").getChildFile (program).existsAsFile();
}

bool canDrag()
{
    return std::getenv ("DISPLAY") != nullptr && isInstalled ("xdotool");
}

/** No client holds a pointer or keyboard grab: another one can take both. */
bool nothingIsGrabbed()
{
    return TessaryTest::FreshGrabs().tookBoth();
}

class NativeFileDrag : public ::testing::Test
{
protected:
    NativeFileDrag()
    {
        folder = juce::File::createTempFile ("native-drag");
        folder.createDirectory();
        file = folder.getChildFile (juce::String::fromUTF8 ("Verse take \xC3\xA9.mid"));
        file.replaceWithText ("MThd and more");
    }

    ~NativeFileDrag() override { folder.deleteRecursively(); }

    /** The source window on the screen at 100,100, 200 x 200. */
    static void show (DragSource& source)
    {
        source.setBounds (100, 100, 200, 200);
        source.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        source.setVisible (true);
        TessaryTest::runMessagesFor (300);
    }

    juce::File folder, file;
};

} // namespace

TEST_F (NativeFileDrag, EveryTargetThatAcceptsGetsTheDrop)
{
    if (! canDrag())
        GTEST_SKIP() << "needs an X display and xdotool";

    // The folder's own name needs no escaping; the blanks and the two bytes of the accent do.
    ASSERT_TRUE (folder.getFullPathName().containsOnly ("/abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-."));
    const auto expectedUri = "file://" + folder.getFullPathName() + "/Verse%20take%20%C3%A9.mid";

    const struct
    {
        const char* name;
        DropTarget::Answers answers;
        const char* statusTrace;
    } cases[] {
        { "Qt, taking the proposed Copy", DropTarget::Answers::qt, "status accepts action=XdndActionCopy" },
        { "GTK, answering Copy", DropTarget::Answers::gtk, "status accepts action=XdndActionCopy" },
        { "a target answering Move", DropTarget::Answers::move, "status accepts action=XdndActionMove" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TessaryTest::ScopedEnvironment tracing ("HALVERN_MIDI_DRAG_TRACE", "1");
        TessaryTest::StandardErrorCapture log;

        DropTarget target ({ 700, 100, 200, 200 }, c.answers);
        ASSERT_TRUE (target.ready);
        DragSource source (file);
        show (source);

        ASSERT_TRUE (TessaryTest::dragWithPointer ({ 200, 200 }, { 800, 200 }));
        EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return target.drops.load() > 0 && source.finished > 0; }));

        EXPECT_EQ (target.getReceived(), expectedUri + "\r\n");
        EXPECT_EQ (target.dropMessages.load(), 1);
        EXPECT_EQ (target.drops.load(), 1);
        EXPECT_EQ (source.filesMade, 1);
        EXPECT_EQ (source.finished, 1);
        ASSERT_FALSE (source.results.empty());
        EXPECT_EQ (source.results.front(), halvern::FileDragController::Started);

        for (size_t i = 1; i < source.results.size(); ++i)
            EXPECT_EQ (source.results[i], halvern::FileDragController::Ignored);

        EXPECT_TRUE (nothingIsGrabbed());
        EXPECT_TRUE (log.text().contains (c.statusTrace)) << log.text();
        EXPECT_TRUE (log.text().contains ("X11 source: ended: dropped, target finished and took the data")) << log.text();
        source.removeFromDesktop();
    }
}

TEST_F (NativeFileDrag, RefusedOrCancelledDragsLeaveWithoutDropAndWithoutGrabs)
{
    if (! canDrag())
        GTEST_SKIP() << "needs an X display and xdotool";

    const struct
    {
        const char* name;
        DropTarget::Answers answers;
        juce::StringArray ending;
    } cases[] {
        { "target refuses", DropTarget::Answers::refusing, { "mouseup", "1" } },
        { "Escape before the release", DropTarget::Answers::gtk, { "key", "Escape", "sleep", "0.5", "mouseup", "1" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DropTarget target ({ 700, 100, 200, 200 }, c.answers);
        ASSERT_TRUE (target.ready);
        DragSource source (file);
        show (source);

        ASSERT_TRUE (TessaryTest::dragWithPointer ({ 200, 200 }, { 800, 200 }, c.ending));
        EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return source.finished > 0 && target.leaves.load() > 0; }));

        EXPECT_EQ (target.enters.load(), 1);
        EXPECT_EQ (target.leaves.load(), 1);
        EXPECT_EQ (target.dropMessages.load(), 0);
        EXPECT_EQ (source.finished, 1);
        EXPECT_TRUE (nothingIsGrabbed());
        source.removeFromDesktop();
    }
}

//==============================================================================
namespace
{

/** A drop target program of a desktop toolkit (a Python script of the tests), shown on the screen. */
class ToolkitDropTarget
{
public:
    ToolkitDropTarget (const juce::String& script, juce::Rectangle<int> area)
    {
        const auto path = juce::File (TESSARY_DROP_TARGETS_DIR).getChildFile (script).getFullPathName();

        if (! process.start (juce::StringArray { "/usr/bin/python3", path, "Drop here", juce::String (area.getX()),
                                                 juce::String (area.getY()), juce::String (area.getWidth()),
                                                 juce::String (area.getHeight()) }, juce::ChildProcess::wantStdOut))
            return;

        // The script says where it was placed once it is shown, and nothing before.
        char c = 0;

        while (process.readProcessOutput (&c, 1) == 1 && c != '\n')
            firstLine << c;

        const auto words = juce::StringArray::fromTokens (firstLine, false);

        if (words.size() == 5 && words[0] == "ready")
            placed = { words[1].getIntValue(), words[2].getIntValue(), words[3].getIntValue(), words[4].getIntValue() };
    }

    ~ToolkitDropTarget()
    {
        TessaryTest::killAndReap (process);
    }

    /** Everything the program wrote after its first line, once it has quit. One that never got
        its drop is ended first: reading waits for the end of its output, which would otherwise
        come only when the program gives up by itself minutes later. */
    juce::String output()
    {
        if (! TessaryTest::runMessagesUntil ([this] { return ! process.isRunning(); }))
            TessaryTest::killAndReap (process);

        return TessaryTest::readAllAndReap (process);
    }

    juce::ChildProcess process;
    juce::String firstLine;
    juce::Rectangle<int> placed;
};

bool pythonHas (const char* module)
{
    juce::ChildProcess check;
    return check.start (juce::StringArray { "/usr/bin/python3", "-c", juce::String ("import ") + module })
           && check.waitForProcessToFinish (TessaryTest::waitDeadlineMs) && check.getExitCode() == 0;
}

class EditorFileDrop : public TessaryTest::EditorFixture
{
protected:
    EditorFileDrop() : exportTmp ("tessary-editor-drop-tmp") {}

    ~EditorFileDrop() override
    {
        editor.reset();
        settle (100);
    }

    /** The editor on the screen, placed by the window manager. */
    TessaryAudioProcessorEditor& showEditor()
    {
        auto& shown = openEditor();
        shown.setTopLeftPosition (40, 60);
        shown.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        shown.setVisible (true);
        TessaryTest::runMessagesUntil ([&shown] { return shown.getPeer() != nullptr && shown.isShowing(); });
        settle (500);
        return shown;
    }

    /** Drags the Section out of the editor's drag button to the point, release included. */
    void dragSectionTo (TessaryAudioProcessorEditor& shown, juce::Point<int> to)
    {
        // The window manager may still be moving the editor into place: the drag starts once the
        // pointer is seen over the button. Each look moves it by a pixel: a pointer already resting
        // there (an earlier test put the same button at the same place) makes no motion event.
        auto& button = shown.midiDragButton;
        auto wiggle = 0;
        EXPECT_TRUE (TessaryTest::runMessagesUntil ([&button, &wiggle]
        {
            const auto centre = button.getScreenBounds().getCentre().translated (wiggle++ % 2, 0);
            juce::ChildProcess move;

            if (move.start (juce::StringArray { "xdotool", "mousemove", juce::String (centre.x), juce::String (centre.y) }))
                move.waitForProcessToFinish (TessaryTest::waitDeadlineMs);

            TessaryTest::runMessagesFor (100);
            return button.isMouseOver();
        }));

        shown.statusMessage = {};
        EXPECT_TRUE (TessaryTest::dragWithPointer (button.getScreenBounds().getCentre(), to));
        EXPECT_EQ (shown.statusMessage, "Active Section MIDI drag started");
    }

    /** Drags the editor's Section out of its drag button onto the program and returns what it
        printed about the drop. */
    juce::String dropSectionOn (const juce::String& script)
    {
        auto& shown = showEditor();
        ToolkitDropTarget target (script, { 1560, 200, 300, 300 });
        EXPECT_FALSE (target.placed.isEmpty()) << target.firstLine;

        if (target.placed.isEmpty())
            return {};

        dragSectionTo (shown, target.placed.getCentre());
        const auto printed = target.output();
        EXPECT_TRUE (nothingIsGrabbed());
        return printed;
    }

    /** The one URI the program printed, as a file; it must be the Section rendered into the
        export folder. */
    void expectTheRenderedSection (const juce::String& printed)
    {
        juce::StringArray uris;

        for (const auto& line : juce::StringArray::fromLines (printed))
            if (line.startsWith ("uri="))
                uris.add (line.substring (4));

        ASSERT_EQ (uris.size(), 1) << printed;
        ASSERT_TRUE (uris[0].startsWith ("file://")) << uris[0];

        const juce::File dropped (juce::URL::removeEscapeChars (uris[0].substring (7)));
        EXPECT_EQ (dropped.getFileName(), processor->getProjectCopy().getActiveSection()->name + ".mid");
        EXPECT_TRUE (dropped.isAChildOf (exportTmp.folder)) << dropped.getFullPathName();
        EXPECT_EQ (dropped.getParentDirectory().getParentDirectory().getFileName(), "Tessary");

        juce::MemoryBlock bytes;
        ASSERT_TRUE (dropped.loadFileAsData (bytes));
        EXPECT_TRUE (bytes.toString().startsWith ("MThd"));
        EXPECT_GT (bytes.getSize(), 22u);   // a header and a track with notes
    }

    TessaryTest::ScopedTemporaryTmpdir exportTmp;
};

} // namespace

TEST_F (EditorFileDrop, QtAndGtkProgramsReceiveTheRenderedSection)
{
    if (! canDrag())
        GTEST_SKIP() << "needs an X display and xdotool";

    const struct
    {
        const char* script;
        const char* module;
    } programs[] { { "qt-drop-target.py", "PyQt5.QtWidgets" }, { "gtk-drop-target.py", "gi; gi.require_version ('Gtk', '3.0'); from gi.repository import Gtk" } };

    TessaryTest::ScopedEnvironment noAccessibilityBus ("NO_AT_BRIDGE", "1");
    TessaryTest::ScopedWindowManager windowManager;

    if (! windowManager.isRunning())
        GTEST_SKIP() << "needs openbox";

    for (const auto& program : programs)
    {
        SCOPED_TRACE (program.script);

        if (! pythonHas (program.module))
        {
            std::printf ("skipped %s: python3 cannot import %s\n", program.script, program.module);
            continue;
        }

        expectTheRenderedSection (dropSectionOn (program.script));
    }
}

TEST_F (EditorFileDrop, TargetsThatNeverAnswerHoldNoGrabOnceTheButtonIsUp)
{
    if (! canDrag())
        GTEST_SKIP() << "needs an X display and xdotool";

    TessaryTest::ScopedWindowManager windowManager;

    if (! windowManager.isRunning())
        GTEST_SKIP() << "needs openbox";

    using Fault = TessaryTest::HostileDropTarget::Fault;

    const struct
    {
        const char* name;
        Fault fault;
        const char* ending;   // once the target answers at last
    } cases[] {
        { "never answers", Fault::silent, "X11 source: ended: the target refused the drop" },
        { "answers for another window", Fault::wrongIds, "X11 source: ended: the target refused the drop" },
        { "takes the drop and never finishes", Fault::neverFinishes, "X11 source: ended: dropped, target finished" },
    };

    auto& shown = showEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TessaryTest::ScopedEnvironment tracing ("HALVERN_MIDI_DRAG_TRACE", "1");

        // A drag whose own time limit runs out before the first grab could be tried (only a machine
        // stalled for many seconds does that) shows nothing either way: it is dragged again.
        for (int attempt = 1;; ++attempt)
        {
            TessaryTest::StandardErrorCapture log;
            TessaryTest::HostileDropTarget target ({ 1560, 200, 300, 300 }, c.fault);
            ASSERT_TRUE (target.ready);

            dragSectionTo (shown, { 1710, 350 });

            // The button is up and the target still hangs: a fresh program takes both grabs, and
            // the drag is still waiting for the answer while it holds them (the source traces its
            // release and its end before it lets go of anything).
            juce::String traceWhileHeld;
            int pointerStatus = -1, keyboardStatus = -1;

            EXPECT_TRUE (TessaryTest::runMessagesUntil ([&]
            {
                const TessaryTest::FreshGrabs grabs;
                pointerStatus = grabs.pointer;
                keyboardStatus = grabs.keyboard;

                if (grabs.tookBoth())
                    traceWhileHeld = log.text();

                return grabs.tookBoth();
            }, TessaryTest::waitDeadlineMs, 1)) << "pointer grab status " << pointerStatus << ", keyboard " << keyboardStatus;

            EXPECT_TRUE (traceWhileHeld.contains ("X11 source: released at")) << traceWhileHeld;
            const auto endedOnTimeLimit = traceWhileHeld.contains (" in time");

            if (! endedOnTimeLimit || attempt == 3)
            {
                EXPECT_FALSE (traceWhileHeld.contains ("X11 source: ended:")) << traceWhileHeld;
            }

            // Answered at last, the drag ends at once, and a drop that was taken has landed.
            target.relent();
            EXPECT_TRUE (TessaryTest::runMessagesUntil ([] { return ! halvern::FileDragController::isNativeDragActive(); }));

            if (c.fault == Fault::neverFinishes)
            {
                EXPECT_TRUE (TessaryTest::runMessagesUntil ([&target] { return target.getReceived().startsWith ("file://"); }));
            }

            if (endedOnTimeLimit && attempt < 3)
                continue;

            EXPECT_TRUE (log.text().contains (c.ending)) << log.text();
            break;
        }
    }
}
