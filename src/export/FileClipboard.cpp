/*
 * Publishes exported MIDI files and text to the Linux clipboard and starts file drags, all on one
 * lazily started background thread with its own X11 connection. Public calls only queue work under
 * jobLock and wake the thread. On each pass, run() serves a bounded batch of other programs'
 * selection requests, takes at most one file job and one text job, and starts any pending drag.
 * File results are logged and posted to the message thread through MessageManager::callAsync,
 * while text callbacks are called on the clipboard thread. Without a DISPLAY, a file copy goes to
 * wl-copy when WAYLAND_DISPLAY is set; on exit, the held content is offered to a clipboard manager
 * before disconnecting.
 */
#include "export/FileClipboard.h"

#include "export/ClipboardThread.h"
#include "export/ExportDirectory.h"
#include "export/X11TextSelection.h"
#include "export/XdndDragSource.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp so that wl-copy inherits the process's whole environment, WAYLAND_DISPLAY
// included.
extern char** environ;

namespace halvern
{

namespace
{

constexpr auto clipboardThreadName = "Halvern file clipboard";
constexpr auto missingFileText = "The MIDI file is missing or empty.";
constexpr auto wlCopyStage = "Wayland wl-copy";
// Bound on waiting for the started wl-copy to exit before it is killed.
constexpr int wlCopyTimeoutMs = 2000;
// How long the exiting thread keeps serving requests after asking a clipboard manager to save the
// clipboard.
constexpr int handOverMs = 300;
// Other programs' requests are served a bounded batch at a time, so that a client flooding us with
// them cannot starve the queued copies nor hold up the thread's exit.
constexpr int eventsPerPass = 64;
// A larger bound for the wait on our own property change in requestServerTime; once it is hit,
// CurrentTime is used.
constexpr int eventsWhileAwaitingTime = 1024;
// How long startDrag keeps the calling thread waiting for the clipboard thread to report the
// drag's start.
constexpr int dragStartTimeoutMs = 2000;

// An empty file counts as unusable, so a zero-byte export fails before it reaches the clipboard.
bool isUsableFile (const juce::File& file)
{
    return file.existsAsFile() && file.getSize() > 0;
}

bool isEnvironmentEmpty (const char* name)
{
    // Unset and set-but-empty are treated alike, so DISPLAY="" means no X11 attempt is made.
    const auto* value = std::getenv (name);
    return value == nullptr || *value == 0;
}

FileClipboard::Result makeResult (bool copied, const juce::String& stage, const juce::String& detail = {})
{
    return { copied, stage, detail };
}

void complete (const FileClipboard::Result& result, std::function<void (FileClipboard::Result)> callback)
{
    // Every outcome is logged with its stage; the callback is then posted to the message thread,
    // and an empty callback is allowed and skipped.
    juce::Logger::writeToLog ("MIDI file clipboard [" + result.stage + "]: "
                              + (result.copied ? juce::String ("file published") : result.detail));

    juce::MessageManager::callAsync ([result, callback = std::move (callback)]
    {
        if (callback)
            callback (result);
    });
}

/** Runs wl-copy with the URI as its text and waits for it, at most two seconds. */
FileClipboard::Result copyWithWlCopy (const juce::String& uri)
{
    // The URI goes to wl-copy as one text/uri-list entry ending in CRLF, after "--" so that no
    // argument after it is read as an option.
    const std::string text = (uri + "\r\n").toStdString();
    std::string arguments[] = { "wl-copy", "--type", "text/uri-list", "--", text };
    // argv points into the arguments strings, which live until after the spawn returns.
    char* argv[] = { arguments[0].data(), arguments[1].data(), arguments[2].data(),
                     arguments[3].data(), arguments[4].data(), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The child's standard streams go to /dev/null and every descriptor from 3 up is closed in it,
    // so it inherits none of the host's open files.
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);

    // The host's blocked or ignored signals are no business of the program we start.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t signals;
    sigemptyset (&signals);
    posix_spawnattr_setsigmask (&attributes, &signals);
    sigfillset (&signals);
    posix_spawnattr_setsigdefault (&attributes, &signals);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t child = -1;
    const auto spawnError = ::posix_spawnp (&child, argv[0], &actions, &attributes, argv, environ);
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);

    // A start that posix_spawnp reports as failed ends here, with no child to wait for.
    if (spawnError != 0)
        return makeResult (false, wlCopyStage, "Could not start wl-copy; install wl-clipboard in the DAW environment.");

    // waitpid is restarted after EINTR so that a signal arriving on this thread does not read as a
    // failure.
    const auto waitFor = [child] (int options, int& status)
    {
        for (;;)
        {
            const auto r = ::waitpid (child, &status, options);

            if (r >= 0 || errno != EINTR)
                return r;
        }
    };

    int status = 0;
    // Polls with WNOHANG every 5 ms up to the deadline instead of blocking, so a wl-copy that
    // never exits holds the thread for at most two seconds.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) wlCopyTimeoutMs;

    for (;;)
    {
        const auto r = waitFor (WNOHANG, status);

        if (r == child)
            break;

        // r is 0 while the child still runs; a negative r other than EINTR means the child cannot
        // be waited for at all.
        if (r < 0)
            return makeResult (false, wlCopyStage, "wl-copy failed (exit -1); check wl-clipboard and the Wayland session.");

        if (juce::Time::getMillisecondCounter() >= deadline)
        {
            ::kill (child, SIGKILL);
            // After SIGKILL the child is reaped with a blocking wait, so no zombie is left behind.
            waitFor (0, status);
            return makeResult (false, wlCopyStage, "wl-copy timed out.");
        }

        juce::Thread::sleep (5);
    }

    // A child ended by a signal gets the shell-style code 128 + signal, so SIGTERM (15) reports
    // 143 and cannot be mistaken for a small exit code.
    const auto exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);

    if (exitCode == 0)
        return makeResult (true, wlCopyStage);

    return makeResult (false, wlCopyStage,
                       "wl-copy failed (exit " + juce::String (exitCode) + "); check wl-clipboard and the Wayland session.");
}

//==============================================================================
/** The process's one clipboard thread: owns the CLIPBOARD selection on its own X11 connection
    and answers other programs' requests for the held file or text; reads other programs' text. */
class LinuxClipboard final : public juce::Thread,
                             public juce::DeletedAtShutdown
{
public:
    // One file to publish and the callback that receives its result on the message thread.
    struct Job
    {
        juce::File file;
        std::function<void (FileClipboard::Result)> callback;
    };

    /** A text to copy, or (without one) a read of the clipboard's text. */
    struct TextJob
    {
        std::shared_ptr<const std::string> text;
        // Read only for reads; a copy job carries text and leaves this at 0.
        size_t maximumBytes = 0;
        std::function<void (TextClipboard::Result)> done;
    };

    /** The message thread waits for the outcome of a drag's start, but not for ever: a start it
        gave up on is never begun. */
    struct DragStart
    {
        // pending until the clipboard thread decides; abandoned is set by the waiting thread on
        // timeout, and beginDrag checks it under the same mutex before doing anything.
        enum State { pending, started, failed, abandoned };

        std::mutex mutex;
        std::condition_variable changed;
        State state = pending;
    };

    struct DragRequest
    {
        juce::String uris;
        std::function<void()> finished;
        std::shared_ptr<DragStart> start;
    };

    // Set by clipboardService on first use and cleared by the destructor; the one instance is
    // deleted either by the framework's shutdown list or by ClipboardThreadGuard.
    inline static LinuxClipboard* service = nullptr;

    LinuxClipboard() : juce::Thread (clipboardThreadName) {}

    ~LinuxClipboard() override
    {
        // No time limit: a forced stop could leave the server connection half-used. The thread
        // looks for the exit between any two events and its hand-over to a clipboard manager is
        // bounded, so it ends promptly whatever other programs send.
        signalThreadShouldExit();
        // Wakes run() from its wait so the exit request is seen at once rather than after the
        // wait's timeout.
        notify();
        stopThread (-1);
        // Cleared once the thread has stopped, so a later clipboardService call makes a fresh
        // instance.
        service = nullptr;
    }

    // Queued under jobLock; notify then wakes run() so the job is taken on the next pass rather
    // than after the wait times out.
    void enqueue (Job job)
    {
        {
            const juce::ScopedLock lock (jobLock);
            jobs.push_back (std::move (job));
        }

        notify();
    }

    void enqueue (TextJob job)
    {
        {
            const juce::ScopedLock lock (jobLock);
            textJobs.push_back (std::move (job));
        }

        notify();
    }

    /** Asks the thread to start a drag and waits for its start; true when it started. */
    bool startDrag (const juce::String& uris, std::function<void()> finished)
    {
        // Shared with the request so that either side may outlive the other, because the waiter
        // can time out while the thread still holds the request.
        auto start = std::make_shared<DragStart>();

        {
            const juce::ScopedLock lock (jobLock);

            // Only one drag request may be pending; a second one that arrives before the thread
            // takes the first is refused.
            if (dragRequest.has_value())
                return false;

            dragRequest = DragRequest { uris, std::move (finished), start };
        }

        notify();

        std::unique_lock lock (start->mutex);

        // The predicate guards against spurious wakeups. On timeout the state becomes abandoned
        // while the mutex is held, so beginDrag, which takes the same mutex, has either finished
        // already or will skip the drag.
        if (! start->changed.wait_for (lock, std::chrono::milliseconds (dragStartTimeoutMs),
                                       [&start] { return start->state != DragStart::pending; }))
            start->state = DragStart::abandoned;

        // failed and abandoned both give false; started stays started even if the drag has already
        // finished.
        return start->state == DragStart::started;
    }

    void run() override
    {
        // The system keeps 15 bytes of a thread's name and the framework gives up on longer ones;
        // the start of it still tells the thread apart in a host's thread list.
        pthread_setname_np (pthread_self(), juce::String (clipboardThreadName).substring (0, 15).toRawUTF8());

        // Each pass runs in this order: exit check, a batch of X11 events, at most one file job
        // and one text job, text expiry, a pending drag, drag progress, and then a short wait.
        for (;;)
        {
            if (threadShouldExit())
            {
                // handOver still needs the open connection, so closeConnection comes last.
                drag.reset();
                handOver();
                closeConnection();
                return;
            }

            // busy means a full batch was handled and more events may be queued, which shortens
            // the wait below to 1 ms.
            const auto busy = connection != nullptr && handleQueuedEvents();

            std::optional<Job> job;
            std::optional<TextJob> textJob;
            std::optional<DragRequest> request;

            {
                const juce::ScopedLock lock (jobLock);

                if (! jobs.empty())
                {
                    job = std::move (jobs.front());
                    jobs.pop_front();
                }

                // A read takes a while: text work waits for it, so that it runs in order.
                if (! textJobs.empty() && ! textSelection.isReading())
                {
                    textJob = std::move (textJobs.front());
                    textJobs.pop_front();
                }

                // swap takes the pending request and leaves dragRequest empty, so startDrag can
                // accept the next one.
                request.swap (dragRequest);
            }

            // The callback is moved into complete, which logs the result and posts the callback to
            // the message thread.
            if (job)
                complete (process (job->file), std::move (job->callback));

            if (textJob)
                process (std::move (*textJob));

            textSelection.expire();

            if (request)
                beginDrag (std::move (*request));

            if (drag != nullptr)
                drag->update();

            // Waits 1 ms while events or text work remain and 10 ms otherwise; notify from enqueue
            // or startDrag ends the wait early.
            wait (busy || textSelection.isBusy() ? 1 : 10);
        }
    }

private:
    using Conversion = std::function<bool (xcb_atom_t target, xcb_atom_t property)>;

    // Indexes into atoms[], which openConnection fills in this order from its names table;
    // atomCount sizes both.
    enum AtomIndex
    {
        clipboardAtom,
        targetsAtom,
        uriListAtom,
        gnomeFilesAtom,
        timestampAtom,
        multipleAtom,
        atomPairAtom,
        clipboardTimeAtom,
        atomCount
    };

    FileClipboard::Result process (const juce::File& file)
    {
        // Checked again on this thread because the file may have changed after copyFile queued it.
        if (! isUsableFile (file))
            return makeResult (false, "Linux", missingFileText);

        // Any X11 failure, including no DISPLAY, falls to copyWithoutX11, which may hand the file
        // to wl-copy.
        if (! ensureConnection())
            return copyWithoutX11 (file);

        return takeClipboard (file);
    }

    void process (TextJob job)
    {
        if (! ensureConnection())
        {
            job.done (TextClipboard::failure (TextClipboard::Outcome::noDisplay));
            return;
        }

        if (job.text != nullptr)
        {
            job.done (takeClipboard (std::move (job.text)));
            return;
        }

        // Our own text is ours to give; asking ourselves through the server would only wait.
        const auto owner = selectionOwner (atoms[clipboardAtom]);

        // No owner at all, or our own window holding a file rather than text, means there is no
        // text to read.
        if (owner == XCB_NONE || (owner == window && ! textSelection.isHolding()))
            job.done (TextClipboard::failure (TextClipboard::Outcome::noText));
        else if (owner == window)
            job.done (TextClipboard::fromClipboardBytes (*textSelection.getHeld(), false, job.maximumBytes));
        else
            textSelection.read (atoms[clipboardAtom], job.maximumBytes, std::move (job.done));
    }

    /** An open connection without error, made anew when needed. */
    bool ensureConnection()
    {
        // A connection with an error is never reused; it is closed and opened again, which also
        // resets the window, the drag and the text selection.
        if (connection != nullptr && xcb_connection_has_error (connection) == 0)
            return true;

        closeConnection();

        if (isEnvironmentEmpty ("DISPLAY") || ! openConnection())
        {
            // Clears whatever part of the connection and window state a failed open left behind.
            closeConnection();
            return false;
        }

        return true;
    }

    void beginDrag (DragRequest request)
    {
        // The lock is held for the whole start, so the waiter cannot mark it abandoned partway
        // through.
        const std::scoped_lock lock (request.start->mutex);

        if (request.start->state == DragStart::abandoned)
            return;

        auto started = false;

        // A drag already in progress is not replaced; the new request fails instead.
        if ((drag == nullptr || ! drag->isActive()) && ensureConnection())
        {
            // The drag source is made once per connection and kept between drags; closeConnection
            // resets it.
            if (drag == nullptr)
                drag = std::make_unique<XdndDragSource> (*connection, window, root);

            dragUris = request.uris;
            // The completion ignores its string argument and posts finished to the message thread.
            started = drag->begin (requestServerTime(), [finished = std::move (request.finished)] (const juce::String&) mutable
            {
                juce::MessageManager::callAsync (std::move (finished));
            });
        }

        request.start->state = started ? DragStart::started : DragStart::failed;
        request.start->changed.notify_all();
    }

    FileClipboard::Result copyWithoutX11 (const juce::File& file)
    {
        // With neither DISPLAY nor WAYLAND_DISPLAY there is nowhere to copy to.
        if (isEnvironmentEmpty ("WAYLAND_DISPLAY"))
            return makeResult (false, "Linux", "Cannot connect to the X11 clipboard (DISPLAY).");

        return copyWithWlCopy (FileClipboard::fileUri (file));
    }

    bool openConnection()
    {
        int screenNumber = 0;
        // A null display name makes xcb use DISPLAY, and screenNumber receives the screen that
        // DISPLAY names.
        connection = xcb_connect (nullptr, &screenNumber);

        if (connection == nullptr || xcb_connection_has_error (connection) != 0)
            return false;

        auto screens = xcb_setup_roots_iterator (xcb_get_setup (connection));

        // Walks to the named screen, so ":0.1" gives screenNumber 1; running out of screens fails
        // the open.
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next (&screens);

        if (screens.rem <= 0 || screens.data == nullptr)
            return false;

        const auto* screen = screens.data;
        root = screen->root;

        // Every screen's root is recorded so that answerRequest can refuse requests aimed at any
        // root window.
        for (auto all = xcb_setup_roots_iterator (xcb_get_setup (connection)); all.rem > 0; xcb_screen_next (&all))
            roots.push_back (all.data->root);

        window = xcb_generate_id (connection);
        // The 1×1 window is never mapped and listens only for property changes, which
        // requestServerTime relies on.
        const uint32_t eventMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        const auto created = xcb_create_window_checked (connection, XCB_COPY_FROM_PARENT, window, screen->root,
                                                        0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                                                        screen->root_visual, XCB_CW_EVENT_MASK, &eventMask);

        // The checked request is waited on, so a failed create is known before the window is ever
        // used.
        if (auto* error = xcb_request_check (connection, created))
        {
            std::free (error);
            window = 0;
            return false;
        }

        static constexpr const char* names[atomCount] = { "CLIPBOARD", "TARGETS", "text/uri-list",
                                                          "x-special/gnome-copied-files", "TIMESTAMP",
                                                          "MULTIPLE", "ATOM_PAIR", "_HALVERN_CLIPBOARD_TIME" };

        // Any atom that cannot be interned fails the whole open, and ensureConnection then closes
        // it.
        for (int i = 0; i < atomCount; ++i)
            if ((atoms[i] = internAtom (names[i])) == XCB_ATOM_NONE)
                return false;

        // Last step, because the text selection works on this same connection and window.
        return textSelection.attach (connection, window);
    }

    xcb_atom_t internAtom (const char* name)
    {
        // only_if_exists is 0, so the server creates the atom when it is absent.
        const auto cookie = xcb_intern_atom (connection, 0, (uint16_t) std::strlen (name), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype (&std::free)> reply (xcb_intern_atom_reply (connection, cookie, nullptr),
                                                                              &std::free);
        return reply != nullptr ? reply->atom : (xcb_atom_t) XCB_ATOM_NONE;
    }

    xcb_window_t selectionOwner (xcb_atom_t selection)
    {
        const auto cookie = xcb_get_selection_owner (connection, selection);
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype (&std::free)> reply (
            xcb_get_selection_owner_reply (connection, cookie, nullptr), &std::free);
        return reply != nullptr ? reply->owner : (xcb_window_t) XCB_NONE;
    }

    void closeConnection()
    {
        // The drag and the text selection use the connection, so they are reset before it is
        // disconnected.
        drag.reset();
        textSelection.detach();

        if (connection != nullptr)
            xcb_disconnect (connection);

        connection = nullptr;
        window = 0;
        root = 0;
        roots.clear();
    }

    /** A server time from a property change on our own window. Requests queued ahead of its
        notification are served on the way, up to a bound; past it the current time stands in. */
    xcb_timestamp_t requestServerTime()
    {
        // Writing one byte in REPLACE mode on our own window makes the server send a
        // PropertyNotify stamped with its time, which handleEvent stores in serverTime.
        serverTimeSeen = false;
        const uint8_t zero = 0;
        const auto changed = xcb_change_property_checked (connection, XCB_PROP_MODE_REPLACE, window,
                                                          atoms[clipboardTimeAtom], XCB_ATOM_INTEGER, 8, 1, &zero);

        if (auto* error = xcb_request_check (connection, changed))
            std::free (error);

        // The checked change above waited for a round trip, so its notification is normally queued
        // already, behind any earlier events; only queued events are read, and each is handled
        // fully, so selection requests met on the way are answered.
        for (int i = 0; i < eventsWhileAwaitingTime && ! serverTimeSeen && ! threadShouldExit(); ++i)
        {
            auto* event = xcb_poll_for_queued_event (connection);

            if (event == nullptr)
                break;

            handleEvent (*event);
            std::free (event);
        }

        // CurrentTime (0) is returned when the bound was hit, the queue ran dry, or exit was asked
        // for before the notification was seen.
        return serverTimeSeen ? serverTime : (xcb_timestamp_t) XCB_CURRENT_TIME;
    }

    // failed means the server reported an error; refused means there was no error but another
    // window still owns CLIPBOARD afterwards.
    enum class Taking { taken, failed, refused };

    /** Takes CLIPBOARD for the content that hold puts in place of the last one. */
    Taking takeClipboard (const std::function<void()>& hold)
    {
        // Selection ownership wants a real server time; a property change on our own window
        // brings one back in its PropertyNotify. When a flood of requests keeps it from us, the
        // clipboard is taken at the current time and the notification fills in the time later.
        ownershipTime = requestServerTime();
        // The pending flag lets handleEvent write the real time into ownershipTime when the late
        // notification arrives, so TIMESTAMP answers carry it.
        ownershipTimePending = ownershipTime == XCB_CURRENT_TIME;
        // The content is swapped before ownership is asked for, so requests arriving right after
        // get the new content; the swap stands even when taking fails.
        hold();

        const auto taken = xcb_set_selection_owner_checked (connection, window, atoms[clipboardAtom], ownershipTime);

        if (auto* error = xcb_request_check (connection, taken))
        {
            std::free (error);
            return Taking::failed;
        }

        // Ownership is read back because the server may ignore a set-owner request without an
        // error, for instance when its time is older than the last change of owner.
        return selectionOwner (atoms[clipboardAtom]) == window ? Taking::taken : Taking::refused;
    }

    FileClipboard::Result takeClipboard (const juce::File& file)
    {
        // Holding a file releases any held text, so convertClipboard serves heldUri from then on.
        switch (takeClipboard ([&] { textSelection.release(); heldUri = FileClipboard::fileUri (file); }))
        {
            case Taking::taken:   return makeResult (true, "X11");
            case Taking::failed:  return makeResult (false, "X11", "Could not take ownership of the file clipboard.");
            case Taking::refused: break;
        }

        return makeResult (false, "X11", "File clipboard ownership was refused.");
    }

    TextClipboard::Result takeClipboard (std::shared_ptr<const std::string> text)
    {
        // Holding text clears heldUri, so handOver and convertClipboard see only the text.
        switch (takeClipboard ([&] { heldUri.clear(); textSelection.hold (std::move (text)); }))
        {
            case Taking::taken:   return { TextClipboard::Outcome::done, {}, {} };
            case Taking::failed:  return { TextClipboard::Outcome::refused, {}, "Could not take ownership of the clipboard." };
            case Taking::refused: break;
        }

        return TextClipboard::failure (TextClipboard::Outcome::refused);
    }

    /** Handles what is queued, a bounded batch and only until exit is asked for; true when the
        batch was full, so more may be waiting. */
    bool handleQueuedEvents()
    {
        for (int i = 0; i < eventsPerPass; ++i)
        {
            if (threadShouldExit())
                return false;

            // Unlike the loop in requestServerTime, this also reads the socket, so it picks up
            // newly arrived events.
            auto* event = xcb_poll_for_event (connection);

            if (event == nullptr)
                return false;

            handleEvent (*event);
            std::free (event);
        }

        return true;
    }

    void handleEvent (const xcb_generic_event_t& event)
    {
        // The top bit marks events sent through SendEvent; masking it handles those like events
        // from the server.
        switch (event.response_type & 0x7f)
        {
            case XCB_PROPERTY_NOTIFY:
            {
                const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&> (event);

                // Only our own time property feeds serverTime; any other property change goes to
                // the text selection.
                if (notify.window == window && notify.atom == atoms[clipboardTimeAtom])
                {
                    serverTime = notify.time;
                    serverTimeSeen = true;

                    if (ownershipTimePending)
                    {
                        ownershipTime = notify.time;
                        ownershipTimePending = false;
                    }
                }
                else
                {
                    textSelection.handleEvent (event);
                }

                break;
            }

            case XCB_SELECTION_REQUEST:
                answerRequest (reinterpret_cast<const xcb_selection_request_event_t&> (event));
                break;

            case XCB_SELECTION_NOTIFY:
                textSelection.handleEvent (event);
                break;

            // Client messages and key presses matter only to the drag source; without one they are
            // dropped.
            case XCB_CLIENT_MESSAGE:
            case XCB_KEY_PRESS:
                if (drag != nullptr)
                    drag->handleEvent (event);

                break;

            default:
                break;
        }
    }

    bool isRootWindow (xcb_window_t w) const
    {
        return std::find (roots.begin(), roots.end(), w) != roots.end();
    }

    void answerRequest (const xcb_selection_request_event_t& request)
    {
        xcb_atom_t answered = XCB_ATOM_NONE;
        const auto requestor = request.requestor;
        Conversion convert;

        // CLIPBOARD serves the held file or text, and the drag's own selection serves the dragged
        // URIs.
        if (request.selection == atoms[clipboardAtom])
            convert = [this, requestor] (xcb_atom_t target, xcb_atom_t property) { return convertClipboard (requestor, target, property); };
        else if (drag != nullptr && request.selection == drag->selection())
            convert = [this, requestor] (xcb_atom_t target, xcb_atom_t property) { return convertTarget (requestor, target, property, dragUris); };

        // A real requestor asks into a window of its own; a root window is shared by everyone.
        if (convert != nullptr && ! isRootWindow (request.requestor))
        {
            if (request.property == XCB_ATOM_NONE)
            {
                // An old-style requestor: the answer goes into the property named like the target.
                if (request.target != XCB_ATOM_NONE && request.target != atoms[multipleAtom]
                    && convert (request.target, request.target))
                    answered = request.target;
            }
            else if (request.target == atoms[multipleAtom])
            {
                // The requestor's property lists target/property pairs, which are converted one by
                // one.
                if (convertMultiple (request.requestor, request.property, convert))
                    answered = request.property;
            }
            else if (convert (request.target, request.property))
            {
                answered = request.property;
            }
        }

        // Built in a 32-byte buffer because xcb_send_event always sends 32 bytes; answered stays
        // None to report a refused conversion.
        uint8_t buffer[32] {};
        auto& notify = *reinterpret_cast<xcb_selection_notify_event_t*> (buffer);
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = answered;
        // With propagate off and an empty event mask, the notification goes to the client that
        // created the requestor window.
        xcb_send_event (connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*> (buffer));
        // Flushed at once because the requestor is waiting for this notification.
        xcb_flush (connection);
    }

    bool writeProperty (xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, uint8_t format,
                        uint32_t count, const void* data)
    {
        const auto cookie = xcb_change_property_checked (connection, XCB_PROP_MODE_REPLACE, requestor, property,
                                                         type, format, count, data);

        if (auto* error = xcb_request_check (connection, cookie))
        {
            std::free (error);
            return false;
        }

        // A reported error or a broken connection both count as a failed conversion, so the
        // requestor gets property None.
        return xcb_connection_has_error (connection) == 0;
    }

    bool writeText (xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, const juce::String& text)
    {
        // The length is counted in UTF-8 bytes, not characters, so "é" counts as 2.
        return writeProperty (requestor, property, type, 8, (uint32_t) text.getNumBytesAsUTF8(), text.toRawUTF8());
    }

    bool convertTarget (xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property, const juce::String& uris)
    {
        // With no URI held, every target is refused, TARGETS included.
        if (uris.isEmpty())
            return false;

        if (target == atoms[targetsAtom])
        {
            // The five atoms listed are exactly the targets this function converts, sent in format
            // 32.
            const xcb_atom_t offered[] = { atoms[targetsAtom], atoms[timestampAtom], atoms[multipleAtom],
                                           atoms[uriListAtom], atoms[gnomeFilesAtom] };
            return writeProperty (requestor, property, XCB_ATOM_ATOM, 32, 5, offered);
        }

        if (target == atoms[timestampAtom])
            return writeProperty (requestor, property, XCB_ATOM_INTEGER, 32, 1, &ownershipTime);

        // Entries are CRLF-separated and end with CRLF; dragUris already joins several URIs with
        // CRLF.
        if (target == atoms[uriListAtom])
            return writeText (requestor, property, atoms[uriListAtom], uris + "\r\n");

        // This target takes an action line, "copy", followed by the URIs.
        if (target == atoms[gnomeFilesAtom])
            return writeText (requestor, property, atoms[gnomeFilesAtom], "copy\n" + uris);

        return false;
    }

    /** The clipboard's content, a file or text, for one target into one property. */
    bool convertClipboard (xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property)
    {
        // When no text is held the clipboard carries the file: heldUri, which may be empty and
        // then refuses everything.
        if (! textSelection.isHolding())
            return convertTarget (requestor, target, property, heldUri);

        if (target == atoms[targetsAtom])
        {
            // The generic targets come first, followed by the text's own formats from
            // textSelection.
            std::vector<xcb_atom_t> offered { atoms[targetsAtom], atoms[timestampAtom], atoms[multipleAtom] };
            const auto text = textSelection.targets();
            offered.insert (offered.end(), text.begin(), text.end());
            return writeProperty (requestor, property, XCB_ATOM_ATOM, 32, (uint32_t) offered.size(), offered.data());
        }

        if (target == atoms[timestampAtom])
            return writeProperty (requestor, property, XCB_ATOM_INTEGER, 32, 1, &ownershipTime);

        return textSelection.convert (requestor, target, property);
    }

    bool convertMultiple (xcb_window_t requestor, xcb_atom_t property, const Conversion& convert)
    {
        // Reads up to 1024 32-bit units, which is 512 pairs; a longer list leaves bytes_after
        // non-zero and the whole request is refused.
        const auto cookie = xcb_get_property (connection, 0, requestor, property, atoms[atomPairAtom], 0, 1024);
        std::unique_ptr<xcb_get_property_reply_t, decltype (&std::free)> reply (
            xcb_get_property_reply (connection, cookie, nullptr), &std::free);

        // An odd number of atoms cannot form pairs and is refused too; 12 bytes, for example, give
        // 3 atoms.
        if (reply == nullptr || reply->type != atoms[atomPairAtom] || reply->format != 32
            || reply->bytes_after != 0 || (xcb_get_property_value_length (reply.get()) / 4) % 2 != 0)
            return false;

        const auto count = (size_t) xcb_get_property_value_length (reply.get()) / 4;
        const auto* values = static_cast<const xcb_atom_t*> (xcb_get_property_value (reply.get()));
        // Copied so that failed pairs can be rewritten to None and the list written back.
        std::vector<xcb_atom_t> pairs (values, values + count);

        for (size_t i = 0; i < count; i += 2)
        {
            const auto pairProperty = pairs[i + 1];
            // A pair naming None, or the MULTIPLE property itself, is refused, since converting
            // into that property would overwrite the pair list.
            const auto qualifies = pairProperty != XCB_ATOM_NONE && pairProperty != property;

            if (! qualifies || ! convert (pairs[i], pairProperty))
                pairs[i + 1] = XCB_ATOM_NONE;
        }

        // Written back in place so the requestor can see which pairs were converted.
        return writeProperty (requestor, property, atoms[atomPairAtom], 32, (uint32_t) count, pairs.data());
    }

    /** Leaving while we still hold the clipboard would empty it: a running clipboard manager is
        asked to take a copy first, and served for a short while. */
    void handOver()
    {
        // Nothing is handed over without a working connection or with no file or text held.
        if (connection == nullptr || xcb_connection_has_error (connection) != 0 || (heldUri.isEmpty() && ! textSelection.isHolding()))
            return;

        const auto managerAtom = internAtom ("CLIPBOARD_MANAGER");

        // Only when a manager exists and we still own CLIPBOARD; otherwise there is nothing of
        // ours to save.
        if (managerAtom == XCB_ATOM_NONE || selectionOwner (managerAtom) == XCB_NONE
            || selectionOwner (atoms[clipboardAtom]) != window)
            return;

        const auto saveTargetsAtom = internAtom ("SAVE_TARGETS");
        // Asks the manager to convert SAVE_TARGETS; the manager's own selection requests for our
        // content are answered by the loop below through handleEvent.
        xcb_convert_selection (connection, window, managerAtom, saveTargetsAtom, XCB_ATOM_NONE, XCB_CURRENT_TIME);
        xcb_flush (connection);

        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) handOverMs;

        // Exit has been asked for already: the time limit alone ends this, also under a flood.
        while (juce::Time::getMillisecondCounter() < end)
        {
            // Batches also stop at the deadline, so a flood cannot push past the 300 ms.
            for (int i = 0; i < eventsPerPass && juce::Time::getMillisecondCounter() < end; ++i)
            {
                auto* event = xcb_poll_for_event (connection);

                if (event == nullptr)
                    break;

                handleEvent (*event);
                std::free (event);
            }

            // Sleeps 5 ms between batches so that an empty queue does not spin.
            juce::Thread::sleep (5);
        }
    }

    // Guards jobs, textJobs and dragRequest, which the calling threads share; the members below
    // them are used by the clipboard thread.
    juce::CriticalSection jobLock;
    std::deque<Job> jobs;
    std::deque<TextJob> textJobs;   // guarded by jobLock
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    xcb_atom_t atoms[atomCount] {};
    // The time CLIPBOARD was taken at, sent for TIMESTAMP; when taken at CurrentTime it is 0 until
    // the notification fills it in.
    uint32_t ownershipTime = 0;
    // URI of the held file; empty while text or nothing is held.
    juce::String heldUri;

    std::optional<DragRequest> dragRequest;   // guarded by jobLock
    std::unique_ptr<XdndDragSource> drag;
    // The URIs served on the drag's selection, CRLF-joined and replaced at each drag start.
    juce::String dragUris;
    xcb_window_t root = 0;
    // Roots of every screen, filled by openConnection and cleared by closeConnection.
    std::vector<xcb_window_t> roots;
    uint32_t serverTime = 0;
    // serverTimeSeen is reset by each requestServerTime call and set by the matching
    // PropertyNotify.
    bool serverTimeSeen = false, ownershipTimePending = false;
    X11TextSelection textSelection;
};

/** Should the library be unloaded without the framework shutting down first, the thread must not
    outlive its code: this stops it when the library's static objects are destroyed. */
struct ClipboardThreadGuard
{
    // Deleting service runs the destructor, which stops the thread; if the framework has deleted
    // it already, service is null and the delete does nothing.
    ~ClipboardThreadGuard() { delete LinuxClipboard::service; }
};

LinuxClipboard& clipboardService()
{
    if (LinuxClipboard::service == nullptr)
    {
        LinuxClipboard::service = new LinuxClipboard();
        // Made after the first thread object, so it is destroyed before the framework's own
        // list of objects deleted at shutdown.
        static ClipboardThreadGuard guard;
        // The thread is started only after the guard exists, so a started thread always has
        // something that will stop it.
        LinuxClipboard::service->startThread();
    }

    return *LinuxClipboard::service;
}

} // namespace

//==============================================================================
juce::String FileClipboard::Result::message (const juce::String& subject) const
{
    // A failure puts the detail between a fixed lead-in and a pointer to saving to disk; subject
    // "Drums" gives "Could not copy Drums MIDI file. <detail> Use Save to Disk."
    if (copied)
        return subject + " MIDI file copied to clipboard.";

    return "Could not copy " + subject + " MIDI file. " + detail + " Use Save to Disk.";
}

juce::File FileClipboard::createExportDirectory (const juce::String& appName)
{
    return ExportDirectory::createNew (appName);
}

juce::String FileClipboard::fileUri (const juce::File& file)
{
    // Percent-encodes each byte of the UTF-8 path except letters, digits, '/' and the listed
    // marks, so a space becomes %20 and "é" (two bytes) becomes %C3%A9.
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    const auto path = file.getFullPathName();
    const char* bytes = path.toRawUTF8();
    std::string encoded = "file://";

    for (; *bytes != 0; ++bytes)
    {
        // Taken as unsigned so that bytes above 127 shift and mask into valid hexDigits indexes.
        const auto c = (unsigned char) *bytes;
        // c is never 0 inside the loop, so strchr cannot match the terminator of the mark list.
        const auto keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                          || c == '/' || std::strchr (",$_-.*!'()", (int) c) != nullptr;

        if (keep)
        {
            encoded += (char) c;
        }
        else
        {
            encoded += '%';
            encoded += hexDigits[c >> 4];
            encoded += hexDigits[c & 15];
        }
    }

    return juce::String (encoded);
}

void FileClipboard::copyFile (const juce::File& file, juce::Component*, std::function<void (Result)> callback)
{
    // Checked on the caller's thread first, so a missing file fails without starting the clipboard
    // thread; the callback still arrives asynchronously.
    if (! isUsableFile (file))
    {
        complete (makeResult (false, "validation", missingFileText), std::move (callback));
        return;
    }

    clipboardService().enqueue ({ file, std::move (callback) });
}

bool FileClipboard::dragUris (const juce::StringArray& uris, std::function<void()> finished)
{
    // Without DISPLAY no drag is tried and the clipboard thread is not started.
    if (uris.isEmpty() || isEnvironmentEmpty ("DISPLAY"))
        return false;

    // Several URIs are CRLF-joined for text/uri-list; this call blocks for up to
    // dragStartTimeoutMs.
    return clipboardService().startDrag (uris.joinIntoString ("\r\n"), std::move (finished));
}

//==============================================================================
void ClipboardThread::copyText (std::shared_ptr<const std::string> utf8, std::function<void (TextClipboard::Result)> done)
{
    // A non-null text makes this a copy; maximumBytes is then unused and left at 0.
    clipboardService().enqueue (LinuxClipboard::TextJob { std::move (utf8), 0, std::move (done) });
}

void ClipboardThread::readText (size_t maximumBytes, std::function<void (TextClipboard::Result)> done)
{
    // A null text pointer is what makes this job a read.
    clipboardService().enqueue (LinuxClipboard::TextJob { nullptr, maximumBytes, std::move (done) });
}

} // namespace halvern
