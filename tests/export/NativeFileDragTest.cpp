// A real drag and drop between X11 windows: the pointer is driven by xdotool, the framework's
// native drag carries the file out of a component of ours, and a small drop target of ours speaks
// the drop protocol on its own server connection, as a file manager would.

#include "export/FileClipboard.h"
#include "export/FileDragController.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{

/** A top-level window that accepts file drops and remembers the URI list it received. */
class DropTarget : public juce::Thread
{
public:
    DropTarget (int x, int y, int width, int height) : juce::Thread ("drop target")
    {
        connection = xcb_connect (nullptr, nullptr);

        if (xcb_connection_has_error (connection) != 0)
            return;

        const auto* screen = xcb_setup_roots_iterator (xcb_get_setup (connection)).data;
        window = xcb_generate_id (connection);
        const uint32_t values[] = { 1, XCB_EVENT_MASK_PROPERTY_CHANGE };
        xcb_create_window (connection, XCB_COPY_FROM_PARENT, window, screen->root, (int16_t) x, (int16_t) y,
                           (uint16_t) width, (uint16_t) height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                           XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);

        for (auto* name : { "XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave", "XdndDrop",
                            "XdndFinished", "XdndActionCopy", "XdndSelection", "text/uri-list", "DROPPED_FILES" })
            atoms[name] = intern (name);

        const uint32_t version = 5;
        xcb_change_property (connection, XCB_PROP_MODE_REPLACE, window, atoms["XdndAware"], XCB_ATOM_ATOM, 32, 1, &version);
        xcb_map_window (connection, window);
        xcb_flush (connection);
        ready = true;
        startThread();
    }

    ~DropTarget() override
    {
        stopThread (2000);

        if (connection != nullptr)
            xcb_disconnect (connection);
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            while (auto* event = xcb_poll_for_event (connection))
            {
                handle (*event);
                std::free (event);
            }

            juce::Thread::sleep (2);
        }
    }

    juce::String getReceived() const
    {
        const juce::ScopedLock lock (receivedLock);
        return received;
    }

    bool ready = false;
    std::atomic<int> drops { 0 };

private:
    xcb_atom_t intern (const char* name)
    {
        auto* reply = xcb_intern_atom_reply (connection, xcb_intern_atom (connection, 0, (uint16_t) std::strlen (name), name), nullptr);
        const auto atom = reply != nullptr ? reply->atom : (xcb_atom_t) XCB_ATOM_NONE;
        std::free (reply);
        return atom;
    }

    void send (xcb_window_t to, xcb_atom_t type, std::initializer_list<uint32_t> data)
    {
        uint8_t buffer[32] {};
        auto& message = *reinterpret_cast<xcb_client_message_event_t*> (buffer);
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = to;
        message.type = type;
        std::copy (data.begin(), data.end(), message.data.data32);
        xcb_send_event (connection, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*> (buffer));
        xcb_flush (connection);
    }

    void handle (const xcb_generic_event_t& event)
    {
        const auto type = event.response_type & 0x7f;

        if (type == XCB_CLIENT_MESSAGE)
        {
            const auto& message = reinterpret_cast<const xcb_client_message_event_t&> (event);
            source = message.data.data32[0];

            if (message.type == atoms["XdndPosition"])
                send (source, atoms["XdndStatus"], { window, 1, 0, 0, atoms["XdndActionCopy"] });
            else if (message.type == atoms["XdndDrop"])
            {
                xcb_convert_selection (connection, window, atoms["XdndSelection"], atoms["text/uri-list"],
                                       atoms["DROPPED_FILES"], message.data.data32[2]);
                xcb_flush (connection);
            }
        }
        else if (type == XCB_SELECTION_NOTIFY)
        {
            const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&> (event);

            if (notify.property != XCB_ATOM_NONE)
            {
                auto* reply = xcb_get_property_reply (connection, xcb_get_property (connection, 1, window, notify.property,
                                                                                   XCB_GET_PROPERTY_TYPE_ANY, 0, 65536), nullptr);

                if (reply != nullptr)
                {
                    const juce::ScopedLock lock (receivedLock);
                    received = juce::String::fromUTF8 (static_cast<const char*> (xcb_get_property_value (reply)),
                                                       xcb_get_property_value_length (reply));
                    std::free (reply);
                }
            }

            send (source, atoms["XdndFinished"], { window, 1, atoms["XdndActionCopy"] });
            ++drops;
        }
    }

    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0, source = 0;
    std::map<std::string, xcb_atom_t> atoms;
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
    const auto file = folder.getChildFile ("Verse take 1.mid");
    file.replaceWithText ("MThd and more");

    DropTarget target (700, 100, 200, 200);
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

    EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return target.drops.load() > 0 && source.finished > 0; }, 10000));
    TessaryTest::runMessagesUntil ([&] { return ! pointer.isRunning(); }, 5000);

    EXPECT_EQ (target.getReceived().trim(), halvern::FileClipboard::fileUri (file));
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
