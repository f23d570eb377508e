// A real drag and drop between X11 windows: the pointer is driven by xdotool, the framework's
// native drag carries the file out of a component of ours, and a small drop target of ours speaks
// the drop protocol on its own server connection, as a file manager would.

#include "export/FileClipboard.h"
#include "export/FileDragController.h"

#include "support/MessageLoop.h"
#include "X11TestClient.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{

/** A top-level window that accepts file drops and remembers the URI list it received. */
class DropTarget : public TessaryTest::X11TestClient
{
public:
    explicit DropTarget (juce::Rectangle<int> area) : X11TestClient ("drop target", area)
    {
        if (! isConnected())
            return;

        for (auto* name : { "XdndAware", "XdndPosition", "XdndStatus", "XdndDrop", "XdndFinished", "XdndActionCopy",
                            "XdndSelection", "text/uri-list", "DROPPED_FILES" })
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
    std::atomic<int> drops { 0 };

private:
    void send (xcb_window_t to, xcb_atom_t type, std::initializer_list<uint32_t> data)
    {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = to;
        message.type = type;
        std::copy (data.begin(), data.end(), message.data.data32);
        sendEvent (to, message);
    }

    void handle (const xcb_generic_event_t& event) override
    {
        const auto type = event.response_type & 0x7f;

        if (type == XCB_CLIENT_MESSAGE)
        {
            const auto& message = reinterpret_cast<const xcb_client_message_event_t&> (event);
            source = message.data.data32[0];

            if (message.type == atom ("XdndPosition"))
            {
                send (source, atom ("XdndStatus"), { window, 1, 0, 0, atom ("XdndActionCopy") });
            }
            else if (message.type == atom ("XdndDrop"))
            {
                xcb_convert_selection (connection, window, atom ("XdndSelection"), atom ("text/uri-list"),
                                       atom ("DROPPED_FILES"), message.data.data32[2]);
                xcb_flush (connection);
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

            send (source, atom ("XdndFinished"), { window, 1, atom ("XdndActionCopy") });
            ++drops;
        }
    }

    xcb_window_t source = 0;
    juce::CriticalSection receivedLock;
    juce::String received;
};

/** A component that starts the controller's drag like the editor's drag button does. */
class DragSource : public juce::Component
{
public:
    explicit DragSource (juce::File fileToDrag) : file (std::move (fileToDrag)) {}

    void mouseDown (const juce::MouseEvent&) override { controller.beginGesture(); }

    void mouseDrag (const juce::MouseEvent&) override
    {
        results.push_back (controller.start (*this, [this] { ++filesMade; return file; }, "Tessary 1.3.6",
                                             [this] { ++finished; }));
    }

    halvern::FileDragController controller;
    juce::File file;
    std::vector<halvern::FileDragController::Result> results;
    int filesMade = 0, finished = 0;
};

bool isInstalled (const char* program)
{
    return juce::File ("/usr/bin").getChildFile (program).existsAsFile();
}

} // namespace

TEST (NativeFileDrag, DropsTheFileUriOnAnotherWindow)
{
    if (std::getenv ("DISPLAY") == nullptr || ! isInstalled ("xdotool"))
        GTEST_SKIP() << "needs an X display and xdotool";

    const auto folder = juce::File::createTempFile ("native-drag");
    folder.createDirectory();
    const auto file = folder.getChildFile (juce::String::fromUTF8 ("Verse take \xC3\xA9.mid"));
    file.replaceWithText ("MThd and more");

    DropTarget target ({ 700, 100, 200, 200 });
    ASSERT_TRUE (target.ready);

    DragSource source (file);
    source.setBounds (100, 100, 200, 200);
    source.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    source.setVisible (true);
    TessaryTest::runMessagesFor (300);

    juce::ChildProcess pointer;
    ASSERT_TRUE (pointer.start (juce::StringArray { "xdotool", "mousemove", "200", "200", "mousedown", "1", "sleep", "0.2",
                                                    "mousemove", "220", "215", "sleep", "0.2", "mousemove", "260", "230",
                                                    "sleep", "0.3", "mousemove", "780", "180", "sleep", "0.3",
                                                    "mousemove", "800", "200", "sleep", "0.3", "mouseup", "1" }));

    EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return target.drops.load() > 0 && source.finished > 0; }));
    TessaryTest::runMessagesUntil ([&] { return ! pointer.isRunning(); });

    // The folder's own name needs no escaping; the blanks and the two bytes of the accent do.
    ASSERT_TRUE (folder.getFullPathName().containsOnly ("/abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-."));
    EXPECT_EQ (target.getReceived().trim(), "file://" + folder.getFullPathName() + "/Verse%20take%20%C3%A9.mid");
    EXPECT_EQ (target.drops.load(), 1);
    EXPECT_EQ (source.filesMade, 1);
    EXPECT_EQ (source.finished, 1);
    ASSERT_FALSE (source.results.empty());
    EXPECT_EQ (source.results.front(), halvern::FileDragController::Started);

    for (size_t i = 1; i < source.results.size(); ++i)
        EXPECT_EQ (source.results[i], halvern::FileDragController::Ignored);

    source.removeFromDesktop();
    folder.deleteRecursively();
}
