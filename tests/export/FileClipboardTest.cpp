/*
 * Tests FileClipboard, which puts an exported MIDI file on the desktop clipboard as a file URI.
 * The tests cover the URI and message texts, the private per-user export folders made under TMPDIR
 * or /tmp, the X11 selection protocol the clipboard serves, and the Wayland path through wl-copy.
 * Checks that depend on process-wide state rerun this executable with the --file-clipboard-child
 * argument, such as thread counts, unreaped children, exit timing and environment variables. There
 * runFileClipboardChildProcess copies the file and prints key=value lines, which
 * copyInChildProcess parses into a ChildOutput. SelectionRequester, ClipboardManagerStandIn and
 * RequestFlood act as other X11 clients, and SharedTemporaryFolder swaps TMPDIR for the folder
 * tests.
 */
#include "export/FileClipboard.h"

#include "support/ChildProcessEnd.h"
#include "support/ClipboardPrograms.h"
#include "support/MessageLoop.h"
#include "support/ScopedEnvironment.h"
#include "support/StandardErrorCapture.h"
#include "ExportTestFolder.h"
#include "X11TestClient.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using halvern::FileClipboard;

// Copies one file in a process of its own (this test program started again), prints the result,
// optionally keeps serving for a while, and then leaves as a host does: the framework shuts down.
// Given a signal file and a second file, it waits for the signal file to appear, copies the second
// file and prints "second=1" when that copy succeeded, before it leaves.
int runFileClipboardChildProcess (int argc, char** argv)
{
    // The GUI initialiser provides the message loop that delivers the copy's callback; it is
    // destroyed on return, which is the framework shutdown the comment above describes.
    juce::ScopedJuceInitialiser_GUI framework;
    // argv[1] holds the --file-clipboard-child flag, so the file is the second argument and the
    // hold the third; atoi turns a missing or non-numeric hold into 0.
    const auto file = juce::File (juce::String::fromUTF8 (argv[2]));
    const auto holdMs = argc > 3 ? std::atoi (argv[3]) : 0;

    std::optional<FileClipboard::Result> result;
    FileClipboard::copyFile (file, nullptr, [&] (FileClipboard::Result r) { result = r; });
    // runMessagesUntil has its own deadline, so result can still be empty afterwards and is then
    // printed as result=no.
    TessaryTest::runMessagesUntil ([&] { return result.has_value(); });

    // Linux keeps at most 15 characters of a thread name in comm, so the clipboard worker's name
    // is compared in that shortened form.
    int clipboardThreads = 0;

    // Files under /proc report no size, so they are read as streams.
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        std::ifstream comm (task.getChildFile ("comm").getFullPathName().toStdString());
        std::string name;
        std::getline (comm, name);
        clipboardThreads += name == "Halvern file cl" ? 1 : 0;
    }

    // Every child the clipboard started has been waited for: none is left to reap.
    const auto unreaped = ::waitpid (-1, nullptr, WNOHANG) > 0 ? 1 : 0;

    // One key=value pair per line, read back by copyInChildProcess; stage and detail print empty
    // when no result arrived.
    std::printf ("result=%s\ncopied=%d\nstage=%s\ndetail=%s\nthreads=%d\nunreaped=%d\n",
                 result.has_value() ? "yes" : "no", result.has_value() && result->copied ? 1 : 0,
                 result.has_value() ? result->stage.toRawUTF8() : "", result.has_value() ? result->detail.toRawUTF8() : "",
                 clipboardThreads, unreaped);
    // stdout is a pipe to the parent and so block-buffered. Flushing sends the lines before the
    // hold or the second copy, so they are there even if the parent kills this process later.
    std::fflush (stdout);

    // Keeps the message loop running, so the clipboard can go on answering requests after the
    // result is printed.
    if (holdMs > 0)
        TessaryTest::runMessagesFor (holdMs);

    // Six arguments mean a signal file and a second file follow the hold time.
    if (argc > 5)
    {
        const juce::File signal (juce::String::fromUTF8 (argv[4]));
        // Waits up to twice the usual deadline for the parent to create the signal file, which it
        // does only once its request flood is being answered.
        TessaryTest::runMessagesUntil ([&] { return signal.exists(); }, 2 * TessaryTest::waitDeadlineMs);

        std::optional<FileClipboard::Result> second;
        FileClipboard::copyFile (juce::File (juce::String::fromUTF8 (argv[5])), nullptr, [&] (FileClipboard::Result r) { second = r; });
        TessaryTest::runMessagesUntil ([&] { return second.has_value(); });
        // Prints 0 both when the second copy failed and when no result arrived in time.
        std::printf ("second=%d\n", second.has_value() && second->copied ? 1 : 0);
        std::fflush (stdout);
    }

    return 0;
}

namespace
{

// A child's parsed key=value lines, kept next to its full output, which tests print when an
// expectation fails.
struct ChildOutput
{
    /** The value printed for the name; "(not printed)" when the child never printed it, as when
        it failed to start or died on the way. */
    juce::String operator[] (const juce::String& name) const
    {
        const auto found = values.find (name);
        return found != values.end() ? found->second : juce::String ("(not printed)");
    }

    std::map<juce::String, juce::String> values;
    juce::String text;
};

/** Runs the copy in a child process with the given environment changes (NAME=value sets, -NAME
    removes) and collects its output, the clipboard's log line included. */
ChildOutput copyInChildProcess (const juce::File& file, const juce::StringArray& environment, int holdMs = 0)
{
    // The child is launched through env so variables can be set or, with -u, removed for it alone;
    // { "-DISPLAY", "PATH=/x" } becomes env -u DISPLAY PATH=/x followed by the test program.
    juce::StringArray arguments { "/usr/bin/env" };

    for (const auto& entry : environment)
    {
        if (entry.startsWith ("-"))
            arguments.addArray ({ "-u", entry.substring (1) });
        else
            arguments.add (entry);
    }

    // Reruns this executable with the flag runFileClipboardChildProcess reads, the file's full
    // path and the hold in milliseconds.
    arguments.addArray ({ juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                          "--file-clipboard-child", file.getFullPathName(), juce::String (holdMs) });

    juce::ChildProcess child;
    ChildOutput output;

    // When the child cannot start, values stays empty and every lookup reports "(not printed)".
    if (! child.start (arguments))
        return output;

    // The default stream flags capture standard error as well, so the clipboard's log line is in
    // the text tests search.
    output.text = TessaryTest::readAllAndReap (child);

    for (const auto& line : juce::StringArray::fromLines (output.text))
        if (line.containsChar ('='))
            output.values[line.upToFirstOccurrenceOf ("=", false, false)] = line.fromFirstOccurrenceOf ("=", false, false);

    return output;
}

/** An X11 client of the tests' own that asks for selections and reads the answers. */
class SelectionRequester
{
public:
    // Connects to the display named by DISPLAY and makes an unmapped 1×1 window that acts as
    // requestor and receives the converted properties.
    SelectionRequester()
    {
        connection = xcb_connect (nullptr, nullptr);

        // A connection the server refused has no screens to read; every request on it fails.
        if (xcb_connection_has_error (connection) != 0)
            return;

        const auto* screen = xcb_setup_roots_iterator (xcb_get_setup (connection)).data;
        window = xcb_generate_id (connection);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // The window asks only for property-change events; a SelectionNotify is delivered to the
        // requestor whatever its event mask.
        xcb_create_window (connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                           XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
        xcb_flush (connection);
    }

    ~SelectionRequester() { xcb_disconnect (connection); }

    xcb_atom_t atom (const char* name)
    {
        // only_if_exists is 0, so an unknown name is created on the server; None comes back only
        // when the request itself fails.
        auto* reply = xcb_intern_atom_reply (connection, xcb_intern_atom (connection, 0, (uint16_t) std::strlen (name), name), nullptr);
        const auto result = reply != nullptr ? reply->atom : (xcb_atom_t) XCB_ATOM_NONE;
        std::free (reply);
        return result;
    }

    void writeAtoms (xcb_atom_t property, xcb_atom_t type, const std::vector<xcb_atom_t>& atoms)
    {
        // Atom lists such as MULTIPLE's pairs are stored as 32-bit items, replacing whatever the
        // property held.
        xcb_change_property (connection, XCB_PROP_MODE_REPLACE, window, property, type, 32, (uint32_t) atoms.size(), atoms.data());
        xcb_flush (connection);
    }

    xcb_window_t owner (xcb_atom_t selection)
    {
        auto* reply = xcb_get_selection_owner_reply (connection, xcb_get_selection_owner (connection, selection), nullptr);
        const auto result = reply != nullptr ? reply->owner : (xcb_window_t) XCB_NONE;
        std::free (reply);
        return result;
    }

    /** Asks for a conversion and waits for the answer: the property named in it, or nothing
        when no answer came. */
    std::optional<xcb_atom_t> request (xcb_atom_t selection, xcb_atom_t target, xcb_atom_t property)
    {
        xcb_convert_selection (connection, window, selection, target, property, XCB_CURRENT_TIME);
        xcb_flush (connection);
        // Polls for up to waitDeadlineMs, sleeping 2 ms between empty polls, so a silent owner
        // ends in nullopt instead of a hang.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) TessaryTest::waitDeadlineMs;

        while (juce::Time::getMillisecondCounter() < end)
        {
            while (auto* event = xcb_poll_for_event (connection))
            {
                // The top bit of response_type marks an event sent by another client, as selection
                // answers are, so it is masked off before comparing.
                const auto isAnswer = (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
                // Other events are read and dropped; only the first SelectionNotify ends the wait,
                // and its property is None when the owner refused.
                const auto answered = reinterpret_cast<xcb_selection_notify_event_t*> (event)->property;
                std::free (event);

                if (isAnswer)
                    return answered;
            }

            juce::Thread::sleep (2);
        }

        return std::nullopt;
    }

    // A property as read back: its type, its item size in bits (0 when absent) and its raw bytes.
    struct Property
    {
        xcb_atom_t type = XCB_ATOM_NONE;
        int format = 0;
        std::string bytes;

        std::vector<xcb_atom_t> atoms() const
        {
            // xcb hands format-32 data as 4 bytes per item, so 8 bytes give 2 atoms; a trailing
            // partial item is dropped.
            std::vector<xcb_atom_t> result (bytes.size() / 4);
            std::memcpy (result.data(), bytes.data(), result.size() * 4);
            return result;
        }
    };

    /** Asks for a conversion into a property of the root window, as a forged request would. */
    void requestIntoRoot (xcb_atom_t selection, xcb_atom_t target, xcb_atom_t property)
    {
        // The root window is named as requestor, so an owner that obeyed would write the answer
        // onto the root window instead of this client's window.
        xcb_convert_selection (connection, root(), selection, target, property, XCB_CURRENT_TIME);
        xcb_flush (connection);
    }

    xcb_window_t root() const
    {
        const auto* setup = xcb_get_setup (connection);
        // The first screen's root, the same one the constructor's window was made on.
        return setup != nullptr ? xcb_setup_roots_iterator (setup).data->root : (xcb_window_t) XCB_NONE;
    }

    void removeFromRoot (xcb_atom_t property)
    {
        xcb_delete_property (connection, root(), property);
        xcb_flush (connection);
    }

    Property read (xcb_atom_t property, xcb_window_t from = XCB_NONE)
    {
        Property result;
        // Reads this client's window unless another is given. The length counts 4-byte units, so
        // up to 65536 × 4 = 262144 bytes come back, and the property is left in place.
        auto* reply = xcb_get_property_reply (connection, xcb_get_property (connection, 0, from != XCB_NONE ? from : window,
                                                                            property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
                                              nullptr);

        // A failed request leaves type None, format 0 and no bytes, the same as a missing
        // property.
        if (reply != nullptr)
        {
            result.type = reply->type;
            result.format = reply->format;
            result.bytes.assign (static_cast<const char*> (xcb_get_property_value (reply)),
                                 (size_t) xcb_get_property_value_length (reply));
            std::free (reply);
        }

        return result;
    }

private:
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
};

/** A clipboard manager of the tests' own: owns CLIPBOARD_MANAGER and, asked to SAVE_TARGETS,
    fetches the file list from the clipboard's owner as a real manager would. */
class ClipboardManagerStandIn : public TessaryTest::X11TestClient
{
public:
    ClipboardManagerStandIn() : X11TestClient ("clipboard manager stand-in")
    {
        for (auto* name : { "CLIPBOARD_MANAGER", "SAVE_TARGETS", "CLIPBOARD", "text/uri-list", "SAVED_URIS" })
            atom (name);

        // Owning CLIPBOARD_MANAGER tells the clipboard's owner that a manager is present to save
        // its data.
        xcb_set_selection_owner (connection, window, atom ("CLIPBOARD_MANAGER"), XCB_CURRENT_TIME);
        xcb_flush (connection);
        startThread();
    }

    ~ClipboardManagerStandIn() override { stopThread (TessaryTest::waitDeadlineMs); }

    std::string getSaved() const
    {
        const juce::ScopedLock lock (savedLock);
        return saved;
    }

    // Set on the client's event thread and read by the test thread, hence atomic.
    std::atomic<bool> saveRequested { false };

private:
    // On a SAVE_TARGETS request it remembers the requester and asks the CLIPBOARD owner for
    // text/uri-list into SAVED_URIS. On that answer it keeps the bytes and only then replies to
    // the original requester.
    void handle (const xcb_generic_event_t& event) override
    {
        const auto type = event.response_type & 0x7f;

        if (type == XCB_SELECTION_REQUEST)
        {
            const auto& request = reinterpret_cast<const xcb_selection_request_event_t&> (event);

            if (request.selection == atom ("CLIPBOARD_MANAGER") && request.target == atom ("SAVE_TARGETS"))
            {
                saveRequested = true;
                // Only one save is tracked; a second request before the answer replaces the first.
                pending = request;
                xcb_convert_selection (connection, window, atom ("CLIPBOARD"), atom ("text/uri-list"),
                                       atom ("SAVED_URIS"), XCB_CURRENT_TIME);
                xcb_flush (connection);
            }
        }
        else if (type == XCB_SELECTION_NOTIFY && pending.has_value())
        {
            const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&> (event);

            // A refused conversion leaves saved as it was, but the requester is answered either
            // way.
            if (notify.property != XCB_ATOM_NONE)
            {
                const auto bytes = takeProperty (notify.property);
                const juce::ScopedLock lock (savedLock);
                saved = bytes;
            }

            // The reply echoes the request's property, reporting the save as done even when
            // nothing was fetched.
            xcb_selection_notify_event_t answer {};
            answer.response_type = XCB_SELECTION_NOTIFY;
            answer.requestor = pending->requestor;
            answer.selection = pending->selection;
            answer.target = pending->target;
            answer.property = pending->property;
            answer.time = pending->time;
            sendEvent (pending->requestor, answer);
            pending.reset();
        }
    }

    // Set from a SAVE_TARGETS request until the matching SelectionNotify; a notify arriving while
    // it is empty is ignored.
    std::optional<xcb_selection_request_event_t> pending;
    juce::CriticalSection savedLock;
    std::string saved;
};

/** Another program asking the clipboard's owner for the file non-stop, as fast as the server takes
    it, reading (and dropping) the answers. */
class RequestFlood : public TessaryTest::X11TestClient
{
public:
    RequestFlood() : X11TestClient ("clipboard request flood")
    {
        for (auto* name : { "CLIPBOARD", "text/uri-list", "FLOODED" })
            atom (name);

        startThread();
    }

    ~RequestFlood() override { stopThread (TessaryTest::waitDeadlineMs); }

    // Written by the flood's thread and read by the test thread while it runs.
    std::atomic<juce::int64> sent { 0 }, answered { 0 };

    // Each pass sends 200 conversion requests, flushes and counts them, then drains the answers
    // that have arrived and sleeps 1 ms. Requests can therefore pile up faster than one owner
    // answers them, which the test checks.
    void run() override
    {
        while (! threadShouldExit())
        {
            for (int i = 0; i < 200; ++i)
                xcb_convert_selection (connection, window, atom ("CLIPBOARD"), atom ("text/uri-list"), atom ("FLOODED"), XCB_CURRENT_TIME);

            xcb_flush (connection);
            sent += 200;

            while (auto* event = xcb_poll_for_event (connection))
            {
                handle (*event);
                std::free (event);
            }

            juce::Thread::sleep (1);
        }
    }

private:
    void handle (const xcb_generic_event_t& event) override
    {
        // Counts only served answers; a refusal carries property None.
        if ((event.response_type & 0x7f) == XCB_SELECTION_NOTIFY
            && reinterpret_cast<const xcb_selection_notify_event_t&> (event).property != XCB_ATOM_NONE)
            ++answered;
    }
};

juce::String readWithXclip (const juce::String& target)
{
    juce::ChildProcess xclip;

    // A failed start returns a marker text that matches no expected value, so the comparison fails
    // with the reason visible.
    if (! xclip.start (juce::StringArray { "xclip", "-o", "-selection", "clipboard", "-t", target }, juce::ChildProcess::wantStdOut))
        return "(xclip did not start)";

    return TessaryTest::readAllAndReap (xclip);
}

class FileClipboardTest : public ::testing::Test
{
protected:
    FileClipboardTest()
    {
        // createTempFile only picks an unused name; createDirectory on the child makes both
        // levels. The é in the second name exercises percent-encoding of UTF-8.
        folder = juce::File::createTempFile ("clipboard");
        folder.getChildFile ("Song sketches").createDirectory();
        first = folder.getChildFile ("Song sketches/Verse 1.mid");
        second = folder.getChildFile ("Song sketches/Chorus é.mid");
        first.replaceWithText ("MThd first");
        second.replaceWithText ("MThd second");
    }

    ~FileClipboardTest() override { folder.deleteRecursively(); }

    // True only when DISPLAY is set to a non-empty value; the X11 tests skip otherwise.
    static bool hasDisplay() { return std::getenv ("DISPLAY") != nullptr && *std::getenv ("DISPLAY") != 0; }

    static FileClipboard::Result copyAndWait (const juce::File& file)
    {
        std::optional<FileClipboard::Result> result;
        FileClipboard::copyFile (file, nullptr, [&] (FileClipboard::Result r) { result = r; });
        // A timeout fails the test without stopping it, and a default Result is returned.
        EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return result.has_value(); }));
        return result.value_or (FileClipboard::Result {});
    }

    juce::File folder, first, second;
};

} // namespace

TEST (FileClipboardTexts, UrisAndMessages)
{
    EXPECT_EQ (FileClipboard::fileUri (juce::File ("/tmp/My Song/a b.mid")), "file:///tmp/My%20Song/a%20b.mid");
    // These characters are kept as they are.
    EXPECT_EQ (FileClipboard::fileUri (juce::File ("/x/,$_-.*!'()az09AZ")), "file:///x/,$_-.*!'()az09AZ");
    // Each of these is percent-encoded with upper-case hex, the tilde included.
    EXPECT_EQ (FileClipboard::fileUri (juce::File ("/x/~+:@#%?&=;[]")), "file:///x/%7E%2B%3A%40%23%25%3F%26%3D%3B%5B%5D");
    // Each UTF-8 byte of a non-ASCII character is escaped on its own, so a two-byte character
    // gives two escapes and a three-byte one three.
    EXPECT_EQ (FileClipboard::fileUri (juce::File (juce::String::fromUTF8 ("/x/\xC3\xA9\xE2\x99\xAA"))), "file:///x/%C3%A9%E2%99%AA");

    // A success names the section; a failure adds the detail and the advice to use Save to Disk.
    EXPECT_EQ ((FileClipboard::Result { true, "X11", {} }).message ("Section"), "Section MIDI file copied to clipboard.");
    EXPECT_EQ ((FileClipboard::Result { false, "Linux", "Cannot connect to the X11 clipboard (DISPLAY)." }).message ("Section"),
               "Could not copy Section MIDI file. Cannot connect to the X11 clipboard (DISPLAY). Use Save to Disk.");
}

namespace
{
/** The user's own top level of the export folders. */
juce::String ownExportLevel()
{
    // Effective uid 1000, for example, gives "Halvern MIDI Exports-1000".
    return "Halvern MIDI Exports-" + juce::String ((juce::int64) ::geteuid());
}

/** A sticky temporary folder open to everyone, like /tmp, set as TMPDIR while it lives. */
struct SharedTemporaryFolder
{
    SharedTemporaryFolder()
    {
        // Mode 01777 is the sticky bit plus read, write and search for everyone, as /tmp has.
        // chmod runs after creation because the umask may strip bits from the created mode.
        base.createDirectory();
        ::chmod (base.getFullPathName().toRawUTF8(), 01777);
    }

    ~SharedTemporaryFolder() { base.deleteRecursively(); }

    // Members initialise in declaration order, so the folder name is chosen before TMPDIR points
    // at it; TMPDIR is restored when the object is destroyed.
    juce::File base = juce::File::createTempFile ("exports");
    TessaryTest::ScopedEnvironment tmpdir { "TMPDIR", base.getFullPathName() };
};

/** Runs the function in a child process under the given user; true when it returned true. */
bool runAsUser (uid_t uid, gid_t gid, const std::function<bool()>& function)
{
    const auto child = ::fork();

    if (child == 0)
    {
        // Supplementary groups and the group id are dropped before the user id, because after
        // setuid leaves root the process can no longer change them. _exit skips the exit handlers
        // and destructors copied from the parent.
        const auto ok = ::setgroups (0, nullptr) == 0 && ::setgid (gid) == 0 && ::setuid (uid) == 0 && function();
        ::_exit (ok ? 0 : 1);
    }

    int status = 0;
    // True only for a child that exited normally with status 0; a failed fork (-1), a signal or a
    // non-zero status all give false.
    return child > 0 && ::waitpid (child, &status, 0) == child && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

/** A second Unix user, created for the test and removed after it (root only). */
struct SecondUser
{
    SecondUser()
    {
        juce::ChildProcess add;

        // Any failure, including a wait longer than 60 s, leaves created false and uid 0, so tests
        // check created before using the user.
        if (! add.start (juce::StringArray { "useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", "--user-group", name })
            || add.waitForProcessToFinish (60000) == false || add.getExitCode() != 0)
            return;

        if (const auto* entry = ::getpwnam (name.toRawUTF8()))
        {
            uid = entry->pw_uid;
            gid = entry->pw_gid;
            created = true;
        }
    }

    ~SecondUser()
    {
        juce::ChildProcess remove;

        if (created && remove.start (juce::StringArray { "userdel", name }))
            remove.waitForProcessToFinish (60000);
    }

    // The process id in the name keeps concurrent runs from asking for the same user.
    juce::String name = "tsryexp" + juce::String (::getpid());
    uid_t uid = 0;
    gid_t gid = 0;
    bool created = false;
};

bool isPrivateDirectoryOf (const juce::File& folder, uid_t owner)
{
    struct stat info {};
    // lstat does not follow links, so a link to a private folder fails. The 07777 mask also
    // rejects setuid, setgid and sticky bits, so only an owner-only 0700 directory passes.
    return ::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode)
           && info.st_uid == owner && (info.st_mode & 07777) == 0700;
}
} // namespace

TEST (FileClipboardExportFolders, PrivateFreshFolderPerExport)
{
    SharedTemporaryFolder temporary;

    // Both calls pass a name with a colon, which the parent check below expects to come out as
    // Tessary.
    const auto a = FileClipboard::createExportDirectory ("Tes:sary");
    const auto b = FileClipboard::createExportDirectory ("Tes:sary");
    ASSERT_TRUE (a.isDirectory());
    ASSERT_TRUE (b.isDirectory());
    // Each export gets a fresh leaf folder, even for the same app name.
    EXPECT_NE (a, b);
    EXPECT_EQ (a.getParentDirectory(), temporary.base.getChildFile (ownExportLevel()).getChildFile ("Tessary"));
    // The leaf is 32 lower-case hex digits.
    EXPECT_TRUE (a.getFileName().containsOnly ("0123456789abcdef"));
    EXPECT_EQ (a.getFileName().length(), 32);

    // Top level, app folder and leaf must each be owned by this user with mode 0700.
    for (const auto& level : { temporary.base.getChildFile (ownExportLevel()), a.getParentDirectory(), a })
        EXPECT_TRUE (isPrivateDirectoryOf (level, ::geteuid())) << level.getFullPathName();
}

// Anyone can make any name in a shared temporary folder first. What stands at the user's own
// names without being a private folder of the user, at the top level or at the app's level inside
// it, is left alone, and a fresh private folder beside them takes their place for this and the
// following exports.
TEST (FileClipboardExportFolders, SomethingPlantedAtOurNamesIsPassedBy)
{
    struct Case
    {
        const char* name;
        std::function<bool (const juce::File& at, const juce::File& elsewhere)> plant;
    };

    const auto path = [] (const juce::File& f) { return f.getFullPathName().toRawUTF8(); };
    const Case cases[] = {
        { "a link to a folder", [&] (const juce::File& at, const juce::File& elsewhere) { return ::symlink (path (elsewhere), path (at)) == 0; } },
        { "a dangling link", [&] (const juce::File& at, const juce::File& elsewhere)
          { return ::symlink (path (elsewhere.getChildFile ("none")), path (at)) == 0; } },
        { "a plain file", [] (const juce::File& at, const juce::File&) { return at.replaceWithText ("x"); } },
        { "a FIFO", [&] (const juce::File& at, const juce::File&) { return ::mkfifo (path (at), 0600) == 0; } },
        { "a folder open to others", [&] (const juce::File& at, const juce::File&) { return ::mkdir (path (at), 0700) == 0 && ::chmod (path (at), 0755) == 0; } },
        { "a folder of another user", [&] (const juce::File& at, const juce::File&)
          { return ::mkdir (path (at), 0700) == 0 && ::chown (path (at), 4242, 4242) == 0; } },
    };

    for (const auto atAppLevel : { false, true })
    {
        for (const auto& c : cases)
        {
            const auto label = juce::String (c.name) + (atAppLevel ? " at the app's level" : " at the top level");
            SCOPED_TRACE (label);

            if (juce::String (c.name).contains ("another user") && ::geteuid() != 0)
                continue; // only root can give a folder away

            SharedTemporaryFolder temporary;
            const auto elsewhere = temporary.base.getChildFile ("elsewhere");
            ASSERT_TRUE (elsewhere.createDirectory());
            auto planted = temporary.base.getChildFile (ownExportLevel());

            // A normal export first makes a genuine private top level; the app folder inside it is
            // then removed, so the planted entry takes its name.
            if (atAppLevel)
            {
                ASSERT_TRUE (FileClipboard::createExportDirectory ("Tessary").isDirectory());
                planted = planted.getChildFile ("Tessary");
                ASSERT_TRUE (planted.deleteRecursively());
            }

            ASSERT_TRUE (c.plant (planted, elsewhere));
            // The planted entry's inode and mode, read without following links, are compared after
            // the export.
            struct stat plantedBefore {};
            ASSERT_EQ (::lstat (path (planted), &plantedBefore), 0);

            const auto made = FileClipboard::createExportDirectory ("Tessary");
            ASSERT_TRUE (made.isDirectory());
            // made is the leaf, its parent the app folder and their parent the top level; a plant
            // at either name pushes the top level to a new "-" suffixed name.
            const auto level = made.getParentDirectory().getParentDirectory();
            EXPECT_EQ (level.getParentDirectory(), temporary.base);
            EXPECT_TRUE (level.getFileName().startsWith (ownExportLevel() + "-")) << level.getFullPathName();

            for (const auto& folder : { level, made.getParentDirectory(), made })
                EXPECT_TRUE (isPrivateDirectoryOf (folder, ::geteuid())) << folder.getFullPathName();

            // What was planted is as it was, and nothing was made through it.
            struct stat plantedAfter {};
            ASSERT_EQ (::lstat (path (planted), &plantedAfter), 0);
            EXPECT_EQ (plantedAfter.st_ino, plantedBefore.st_ino);
            EXPECT_EQ (plantedAfter.st_mode, plantedBefore.st_mode);
            // An empty elsewhere shows nothing was created through a link pointing there.
            EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

            // The same fresh folder serves the next export.
            EXPECT_EQ (FileClipboard::createExportDirectory ("Tessary").getParentDirectory().getParentDirectory(), level);
        }
    }
}

// A second user on the machine takes the names first, ours included; both still export, each into
// folders of their own.
TEST (FileClipboardExportFolders, AnotherUserCannotLockUsOut)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "Creating a second Unix user needs root.";

    SecondUser other;

    if (! other.created)
        GTEST_SKIP() << "useradd could not create a second user.";

    SharedTemporaryFolder temporary;
    const auto base = temporary.base;
    // The other user makes both the plain top-level name and ours, each private to them, before we
    // export.
    const juce::StringArray taken { "Halvern MIDI Exports", ownExportLevel() };
    const auto takeNames = [&base, &taken]
    {
        for (const auto& name : taken)
            if (::mkdir (base.getChildFile (name).getFullPathName().toRawUTF8(), 0700) != 0)
                return false;

        return true;
    };
    ASSERT_TRUE (runAsUser (other.uid, other.gid, takeNames));

    const auto ours = FileClipboard::createExportDirectory ("Tessary");
    ASSERT_TRUE (ours.isDirectory());
    // We end up on a new top level whose name extends ours with "-", owned by us with mode 0700.
    const auto ourLevel = ours.getParentDirectory().getParentDirectory();
    EXPECT_TRUE (ourLevel.getFileName().startsWith (ownExportLevel() + "-")) << ourLevel.getFullPathName();
    EXPECT_TRUE (isPrivateDirectoryOf (ourLevel, ::geteuid()));

    // The other user exports next to us, into the level of their own name.
    const auto theirs = base.getChildFile ("Halvern MIDI Exports-" + juce::String ((juce::int64) other.uid)).getChildFile ("Tessary");
    EXPECT_TRUE (runAsUser (other.uid, other.gid, [&theirs]
    {
        const auto made = FileClipboard::createExportDirectory ("Tessary");
        return made.isDirectory() && made.getParentDirectory() == theirs;
    }));
    EXPECT_TRUE (isPrivateDirectoryOf (theirs, other.uid));
}

// A TMPDIR that cannot take the exports is passed over as an unset one is, and never created.
TEST (FileClipboardExportFolders, UnusableTmpdirMeansTmp)
{
    const halvern::testing::ExportTestFolder scratch;
    const auto missing = scratch / "missing";
    const auto aFile = scratch / "a file";
    ASSERT_TRUE (aFile.replaceWithText ("x"));
    const auto readOnly = scratch / "read-only";
    ASSERT_TRUE (readOnly.createDirectory());
    // 0555 keeps the folder readable but unwritable, so a non-root user can make nothing in it.
    ASSERT_EQ (::chmod (readOnly.getFullPathName().toRawUTF8(), 0555), 0);

    struct Case
    {
        const char* label;
        juce::String tmpdir;
    };

    // Each value is one way TMPDIR can be unusable: empty, not absolute, absent, not a folder, or
    // a folder that refuses new entries.
    const Case cases[] = {
        { "empty", "" },
        { "relative", "relative/tmp" },
        { "missing", missing.getFullPathName() },
        { "a file", aFile.getFullPathName() },
        { "a folder nothing can be made in", "/proc" },
        { "a read-only folder", readOnly.getFullPathName() }, // root writes there all the same
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);

        if (c.tmpdir == readOnly.getFullPathName() && ::geteuid() == 0)
            continue;

        // TMPDIR holds the case's value only for this iteration.
        TessaryTest::ScopedEnvironment tmpdir ("TMPDIR", c.tmpdir);
        const auto made = FileClipboard::createExportDirectory ("Tessary");
        ASSERT_TRUE (made.isDirectory());
        // Leaf, app folder and top level lie beneath /tmp, which every unusable TMPDIR falls back
        // to.
        EXPECT_EQ (made.getParentDirectory().getParentDirectory().getParentDirectory(), juce::File ("/tmp"));
        EXPECT_TRUE (made.getParentDirectory().getParentDirectory().getFileName().startsWith (ownExportLevel()));
        // Each export is removed so the next case starts without it.
        made.deleteRecursively();
    }

    // The missing TMPDIR was not created on the way.
    EXPECT_FALSE (missing.exists());
    // Write permission is restored afterwards, so the scratch folder can be removed.
    EXPECT_EQ (readOnly.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    ::chmod (readOnly.getFullPathName().toRawUTF8(), 0755);
}

TEST_F (FileClipboardTest, MissingOrEmptyFileFailsBeforeAnyThread)
{
    const auto empty = folder.getChildFile ("empty.mid");
    // create makes a zero-length file, which counts as empty.
    empty.create();

    // Run in a child so threads counts only this copy's threads; validation fails before any
    // worker starts, giving 0.
    const auto output = copyInChildProcess (empty, {});
    EXPECT_EQ (output["copied"], "0") << output.text;
    EXPECT_EQ (output["stage"], "validation");
    EXPECT_EQ (output["detail"], "The MIDI file is missing or empty.");
    EXPECT_EQ (output["threads"], "0");
    // The failure is also logged, with its stage in brackets.
    EXPECT_TRUE (output.text.contains ("MIDI file clipboard [validation]: The MIDI file is missing or empty.")) << output.text;
}

TEST_F (FileClipboardTest, ServesTheFileOnTheX11Clipboard)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";

    // Collects standard error, where the clipboard writes its log lines.
    TessaryTest::StandardErrorCapture log;

    // Two copies in quick succession: both complete, in order; the second is offered.
    std::vector<FileClipboard::Result> results;
    FileClipboard::copyFile (first, nullptr, [&] (FileClipboard::Result r) { results.push_back (r); });
    // The second callback pushes its result and then a copy tagged " (second)", so three entries
    // mean both callbacks ran and results[2] belongs to the second copy.
    FileClipboard::copyFile (second, nullptr, [&] (FileClipboard::Result r) { results.push_back (r); r.stage += " (second)"; results.push_back (r); });
    ASSERT_TRUE (TessaryTest::runMessagesUntil ([&] { return results.size() == 3; }));
    EXPECT_TRUE (results[0].copied);
    EXPECT_EQ (results[0].stage, "X11");
    EXPECT_EQ (results[2].stage, "X11 (second)");
    EXPECT_TRUE (log.text().contains ("MIDI file clipboard [X11]: file published")) << log.text();

    const auto uri = FileClipboard::fileUri (second);
    EXPECT_TRUE (uri.contains ("Song%20sketches/Chorus%20%C3%A9.mid")) << uri;

    // Read by another program.
    EXPECT_EQ (readWithXclip ("TARGETS"), "TARGETS\nTIMESTAMP\nMULTIPLE\ntext/uri-list\nx-special/gnome-copied-files\n");
    // The uri-list body is the URI and CR LF; the GNOME target is "copy", a newline and the URI
    // with no line end.
    EXPECT_EQ (readWithXclip ("text/uri-list"), uri + "\r\n");
    EXPECT_EQ (readWithXclip ("x-special/gnome-copied-files"), "copy\n" + uri);

    SelectionRequester requester;
    const auto clipboard = requester.atom ("CLIPBOARD");
    const auto uriList = requester.atom ("text/uri-list");
    const auto answer = requester.atom ("ANSWER");

    // The five targets as atoms, in order, and the time the clipboard was taken.
    ASSERT_EQ (requester.request (clipboard, requester.atom ("TARGETS"), answer), answer);
    const auto targets = requester.read (answer);
    EXPECT_EQ (targets.type, XCB_ATOM_ATOM);
    EXPECT_EQ (targets.atoms(), (std::vector<xcb_atom_t> { requester.atom ("TARGETS"), requester.atom ("TIMESTAMP"),
                                                           requester.atom ("MULTIPLE"), uriList,
                                                           requester.atom ("x-special/gnome-copied-files") }));
    ASSERT_EQ (requester.request (clipboard, requester.atom ("TIMESTAMP"), answer), answer);
    const auto timestamp = requester.read (answer);
    EXPECT_EQ (timestamp.type, XCB_ATOM_INTEGER);
    ASSERT_EQ (timestamp.bytes.size(), 4u);
    // A zero TIMESTAMP would be CurrentTime rather than the time the clipboard was taken.
    EXPECT_NE (timestamp.atoms()[0], 0u);

    // Refused: another target. No other selection is taken (a request for one would go to
    // whichever client owns it, such as the framework's window after a text copy).
    EXPECT_EQ (requester.request (clipboard, requester.atom ("UTF8_STRING"), answer), (xcb_atom_t) XCB_ATOM_NONE);
    EXPECT_NE (requester.owner (clipboard), (xcb_window_t) XCB_NONE);
    EXPECT_NE (requester.owner (XCB_ATOM_PRIMARY), requester.owner (clipboard));

    // An old-style request without a property is answered in the property named like the target.
    ASSERT_EQ (requester.request (clipboard, uriList, XCB_ATOM_NONE), uriList);
    EXPECT_EQ (requester.read (uriList).bytes, (uri + "\r\n").toStdString());

    // MULTIPLE: served pairs keep their property, refused ones are written back as None.
    const auto pairs = requester.atom ("PAIRS");
    const auto a = requester.atom ("A");
    const auto b = requester.atom ("B");
    // The pairs are (text/uri-list, A) and (UTF8_STRING, B); only the first can be served, so B's
    // slot in the list is set to None.
    requester.writeAtoms (pairs, requester.atom ("ATOM_PAIR"), { uriList, a, requester.atom ("UTF8_STRING"), b });
    ASSERT_EQ (requester.request (clipboard, requester.atom ("MULTIPLE"), pairs), pairs);
    EXPECT_EQ (requester.read (a).bytes, (uri + "\r\n").toStdString());
    EXPECT_EQ (requester.read (pairs).atoms(), (std::vector<xcb_atom_t> { uriList, a, requester.atom ("UTF8_STRING"), XCB_ATOM_NONE }));

    // A pair list of the wrong type is refused whole.
    requester.writeAtoms (pairs, XCB_ATOM_ATOM, { uriList, a });
    EXPECT_EQ (requester.request (clipboard, requester.atom ("MULTIPLE"), pairs), (xcb_atom_t) XCB_ATOM_NONE);
}

TEST_F (FileClipboardTest, HandsTheClipboardToAManagerWhenTheLastInstanceCloses)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";

    // The manager exists before the child starts, so it already owns CLIPBOARD_MANAGER when the
    // child's framework shuts down.
    ClipboardManagerStandIn manager;
    const auto started = juce::Time::getMillisecondCounter();
    // With hold 0 the child prints and leaves at once, so time beyond that goes to answering the
    // manager.
    const auto output = copyInChildProcess (first, {});
    const auto elapsed = juce::Time::getMillisecondCounter() - started;

    EXPECT_EQ (output["copied"], "1") << output.text;
    EXPECT_EQ (output["stage"], "X11");
    // One clipboard thread was alive when the child counted.
    EXPECT_EQ (output["threads"], "1");
    EXPECT_TRUE (manager.saveRequested.load());
    EXPECT_EQ (manager.getSaved(), (FileClipboard::fileUri (first) + "\r\n").toStdString());
    EXPECT_GE (elapsed, 300u);   // it kept answering for the manager before it left
}

TEST_F (FileClipboardTest, ARequestFloodNeitherStarvesCopiesNorHoldsUpTheExit)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";

    // The owner before the child starts, so a change shows the child took the clipboard.
    const auto before = TessaryTest::clipboardOwner();
    const auto signal = folder.getChildFile ("copy the second file");
    juce::ChildProcess child;
    // Six arguments: the file, hold 0, then the signal file and the second file, which make the
    // child wait and copy again.
    ASSERT_TRUE (child.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                  "--file-clipboard-child", first.getFullPathName(), "0",
                                                  signal.getFullPathName(), second.getFullPathName() }));

    // The child holds the clipboard; then it is flooded, and asked to copy again and leave.
    ASSERT_TRUE (TessaryTest::runMessagesUntil ([&]
    {
        const auto owner = TessaryTest::clipboardOwner();
        return owner != before && owner != XCB_NONE;
    }));
    RequestFlood flood;
    // The flood must have had at least one answer served before the child is told to go on.
    ASSERT_TRUE (TessaryTest::runMessagesUntil ([&] { return flood.answered.load() > 0; }));
    ASSERT_TRUE (signal.create());

    // Old behaviour: the child drained the flood for ever and neither copied nor left.
    const auto leftDuringTheFlood = child.waitForProcessToFinish (3 * TessaryTest::waitDeadlineMs);
    const auto sentMeanwhile = flood.sent.load();

    // A child still running is killed and reaped, so its output can be read and the test can
    // finish.
    if (! leftDuringTheFlood)
        TessaryTest::killAndReap (child);

    const auto output = TessaryTest::readAllAndReap (child);
    EXPECT_TRUE (leftDuringTheFlood) << output;
    EXPECT_TRUE (output.contains ("copied=1")) << output;
    EXPECT_TRUE (output.contains ("second=1")) << output;
    // More sent than answered shows requests were still waiting while the child copied and left.
    EXPECT_GT (sentMeanwhile, flood.answered.load()) << "the flood outran the answers, as it must to test anything";
}

TEST_F (FileClipboardTest, RequestsIntoARootWindowAreRefused)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";

    ASSERT_TRUE (copyAndWait (first).copied);

    SelectionRequester requester;
    const auto clipboard = requester.atom ("CLIPBOARD");
    const auto uriList = requester.atom ("text/uri-list");
    const auto forged = requester.atom ("FORGED_INTO_ROOT");

    // Any leftover property of this name on the root is cleared first, so an empty read later
    // means nothing was written.
    requester.removeFromRoot (forged);
    requester.requestIntoRoot (clipboard, uriList, forged);

    // Requests are served in order: once a later one is answered, the forged one was seen.
    const auto answer = requester.atom ("ANSWER");
    ASSERT_EQ (requester.request (clipboard, uriList, answer), answer);
    EXPECT_EQ (requester.read (answer).bytes, (FileClipboard::fileUri (first) + "\r\n").toStdString());
    // No bytes on the root window: the request naming the root as requestor was not served there.
    EXPECT_EQ (requester.read (forged, requester.root()).bytes, "");
    requester.removeFromRoot (forged);
}

//==============================================================================
namespace
{

/** Writes a stand-in for wl-copy into a folder of its own, to be the only thing on PATH. */
juce::File makeWlCopyStandIn (const juce::File& folder, const juce::String& body)
{
    // PATH is set to this folder alone, so the child finds this script as wl-copy and no other
    // program.
    folder.createDirectory();
    const auto script = folder.getChildFile ("wl-copy");
    // Written without a BOM and with plain line feeds, so #! is the file's first two bytes and sh
    // reads the script.
    script.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
    script.setExecutePermission (true);
    return folder;
}

} // namespace

TEST_F (FileClipboardTest, WaylandPathWithStandIns)
{
    const auto argumentsFile = folder.getChildFile ("arguments.txt");
    const auto pidFile = folder.getChildFile ("pid.txt");

    // Each case runs the copy in a child with DISPLAY removed and a Wayland socket name set, so
    // the Wayland path is taken; the script decides how wl-copy ends.
    const struct
    {
        const char* name;
        juce::String script;   // empty: no wl-copy on PATH at all
        bool copied;
        juce::String detail;
    } cases[] {
        { "succeeds", "printf '%s\\n' \"$#\" \"$@\" > '" + argumentsFile.getFullPathName() + "'; exit 0", true, {} },
        { "fails", "exit 3", false, "wl-copy failed (exit 3); check wl-clipboard and the Wayland session." },
        { "hangs", "echo $$ > '" + pidFile.getFullPathName() + "'; exec /bin/sleep 30", false, "wl-copy timed out." },
        { "is missing", {}, false, "Could not start wl-copy; install wl-clipboard in the DAW environment." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Names such as bin-ismissing give each case its own folder; for the missing case it stays
        // empty.
        const auto bin = folder.getChildFile (juce::String ("bin-") + juce::String (c.name).removeCharacters (" "));
        bin.createDirectory();

        if (c.script.isNotEmpty())
            makeWlCopyStandIn (bin, c.script);

        const auto output = copyInChildProcess (first, { "-DISPLAY", "WAYLAND_DISPLAY=wayland-tests", "PATH=" + bin.getFullPathName() });
        EXPECT_EQ (output["copied"], c.copied ? "1" : "0") << output.text;
        EXPECT_EQ (output["stage"], "Wayland wl-copy");
        EXPECT_EQ (output["detail"], c.detail);
        // Every wl-copy started, the hung one included, was waited for by the child.
        EXPECT_EQ (output["unreaped"], "0");
    }

    // The arguments: the type, the end of options and the URI with its line end, as one argument.
    EXPECT_EQ (argumentsFile.loadFileAsString(),
               "4\n--type\ntext/uri-list\n--\n" + FileClipboard::fileUri (first) + "\r\n\n");

    // The program that overran was killed, not left behind.
    const auto pid = pidFile.loadFileAsString().trim().getIntValue();
    // The hung script wrote its pid before exec replaced it with sleep, so this pid is the sleep
    // process.
    ASSERT_GT (pid, 0);
    // Signal 0 only checks that the process exists; a non-zero return means it is gone.
    EXPECT_NE (::kill (pid, 0), 0);

    // Neither display: nothing to copy to.
    const auto none = copyInChildProcess (first, { "-DISPLAY", "-WAYLAND_DISPLAY" });
    // With no display variable at all, the stage is the generic Linux one and the detail names
    // DISPLAY.
    EXPECT_EQ (none["stage"], "Linux") << none.text;
    EXPECT_EQ (none["detail"], "Cannot connect to the X11 clipboard (DISPLAY).");
}

TEST_F (FileClipboardTest, WaylandPathWithTheRealWlCopy)
{
    if (! hasDisplay() || ! juce::File ("/usr/bin/weston").existsAsFile() || ! juce::File ("/usr/bin/wl-copy").existsAsFile())
        GTEST_SKIP() << "needs an X display, weston and wl-clipboard";

    // A compositor of our own, in a window of the tests' X server.
    const auto runtime = folder.getChildFile ("runtime");
    // The runtime folder is made 0700, as an XDG runtime directory must be.
    ASSERT_EQ (::mkdir (runtime.getFullPathName().toRawUTF8(), 0700), 0);
    // The pid in the socket name keeps concurrent runs apart.
    const juce::String socket ("tessary-wayland-" + juce::String (::getpid()));

    juce::ChildProcess weston;
    // Stream flags 0 leave weston's output uncaptured.
    ASSERT_TRUE (weston.start (juce::StringArray { "/usr/bin/env", "XDG_RUNTIME_DIR=" + runtime.getFullPathName(),
                                                   "/usr/bin/weston", "--backend=x11-backend.so", "--socket=" + socket,
                                                   "--width=320", "--height=240" }, 0));

    // Polls every 50 ms until weston's socket appears in the runtime folder.
    const auto ready = TessaryTest::runMessagesUntil ([&] { return runtime.getChildFile (socket).exists(); }, TessaryTest::waitDeadlineMs, 50);

    if (ready)
    {
        // DISPLAY is removed so the child takes the Wayland path instead of X11.
        const juce::StringArray wayland { "-DISPLAY", "WAYLAND_DISPLAY=" + socket, "XDG_RUNTIME_DIR=" + runtime.getFullPathName() };
        const auto output = copyInChildProcess (first, wayland);
        EXPECT_EQ (output["copied"], "1") << output.text;
        EXPECT_EQ (output["stage"], "Wayland wl-copy");
        EXPECT_TRUE (output.text.contains ("MIDI file clipboard [Wayland wl-copy]: file published")) << output.text;

        juce::ChildProcess paste;
        // --no-newline makes wl-paste return the offered bytes exactly, so they must equal the URI
        // plus CR LF.
        ASSERT_TRUE (paste.start (juce::StringArray { "/usr/bin/env", "-u", "DISPLAY", "WAYLAND_DISPLAY=" + socket,
                                                      "XDG_RUNTIME_DIR=" + runtime.getFullPathName(), "/usr/bin/wl-paste",
                                                      "--no-newline", "--type", "text/uri-list" }, juce::ChildProcess::wantStdOut));
        EXPECT_EQ (TessaryTest::readAllAndReap (paste), FileClipboard::fileUri (first) + "\r\n");
    }

    // weston is stopped before the readiness assertion, so a failed start does not leave it
    // running.
    TessaryTest::killAndReap (weston);
    ASSERT_TRUE (ready) << "weston did not start";
}
