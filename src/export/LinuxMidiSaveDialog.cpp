/*
 * Builds the save backend for Linux: a themed modal DialogWindow that hosts a SaveBrowser, is
 * placed over the owner component, and is marked through X11 as a dialog transient for the host's
 * top-level window. The backend's lambdas share one heap slot holding the current window's
 * shared_ptr. presentChooser fills that slot, confirmOverwrite and rechoose reach the live browser
 * through it, and closeChooser empties it. The window and the browser report through the same
 * selection callback, with a close-button press arriving as an empty file. The history supplies
 * the starting folder and the recent folders, and records each save.
 */
#include "export/LinuxMidiSaveDialog.h"

#include "export/ExportTheme.h"
#include "export/SaveBrowser.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace halvern
{
namespace
{
using Selection = MidiFileSaveController::Backend::Selection;

// Owns the theme and the selection callback; browser is a plain pointer to the content component,
// which the window itself owns once presentWindow calls setContentOwned.
class SaveWindow : public juce::DialogWindow
{
public:
    // Per the DialogWindow constructor, false means Escape does not trigger the close button, true
    // adds the window to the desktop, and 1.0f is the desktop scale.
    SaveWindow (const MidiFileSaveController::Presentation& presentation, Selection selection)
        : juce::DialogWindow ("Export MIDI", presentation.windowColour, false, true, 1.0f),
          theme (presentation),
          onSelect (std::move (selection))
    {
        // theme is a member of this window, so the look-and-feel pointer stays valid for as long
        // as the window lives; the destructor detaches it before the member goes.
        setLookAndFeel (&theme);
        setUsingNativeTitleBar (true);
    }

    ~SaveWindow() override
    {
        // Deletes the owned browser while the theme still exists; browser is nulled next because
        // it would otherwise point at a deleted component.
        clearContentComponent();
        browser = nullptr;
        setLookAndFeel (nullptr);
    }

    // When the window first gets the input focus from the windowing system, the framework
    // gives it to the window itself, taking it from the field the user was about to type in.
    void focusGained (FocusChangeType) override
    {
        if (browser != nullptr)
            browser->focusCurrentField();
    }

    // Closing is reported as an empty file, which the controller treats as a cancel; the local
    // copy keeps the callable alive for the whole call, whatever the call does to this window.
    void closeButtonPressed() override
    {
        auto callback = onSelect;

        if (callback != nullptr)
            callback (juce::File());
    }

    // Non-owning; set in presentWindow and cleared in the destructor once the content is deleted.
    SaveBrowser* browser = nullptr;
    ExportTheme theme;
    Selection onSelect;
};

using WindowHolder = std::shared_ptr<std::shared_ptr<SaveWindow>>;

// A blocking round trip; only_if_exists is 0, so the server creates the atom if it is missing.
// XCB_ATOM_NONE comes back when no reply arrives.
xcb_atom_t internAtom (xcb_connection_t* connection, const char* name)
{
    const auto cookie = xcb_intern_atom (connection, 0, (uint16_t) std::strlen (name), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype (&std::free)> reply (xcb_intern_atom_reply (connection, cookie, nullptr), &std::free);
    return reply != nullptr ? reply->atom : (xcb_atom_t) XCB_ATOM_NONE;
}

// Asks for zero bytes of data, so only the property's type is read; an absent property reports
// type NONE, which counts as false.
bool hasProperty (xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    const auto cookie = xcb_get_property (connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0);
    std::unique_ptr<xcb_get_property_reply_t, decltype (&std::free)> reply (xcb_get_property_reply (connection, cookie, nullptr), &std::free);
    return reply != nullptr && reply->type != XCB_ATOM_NONE;
}

/** Marks the window as a dialog belonging to the host's top-level window, so a window manager
    keeps it above the host and groups it with it. Silently nothing without an X11 display. */
void applyDialogHints (juce::Component& window, juce::Component& owner)
{
    auto* windowPeer = window.getPeer();
    auto* ownerPeer = owner.getPeer();

    if (windowPeer == nullptr || ownerPeer == nullptr)
        return;

    // On X11 the peer's native handle is the window id, so it is narrowed through a pointer-sized
    // integer.
    const auto dialog = (xcb_window_t) (juce::pointer_sized_uint) windowPeer->getNativeHandle();
    const auto ownerWindow = (xcb_window_t) (juce::pointer_sized_uint) ownerPeer->getNativeHandle();

    if (dialog == 0 || ownerWindow == 0)
        return;

    // A round trip on the framework's own connection (the focus query waits for the server's
    // answer) sends its queued requests first: the dialog's window then exists on the server
    // before this connection names it.
    windowPeer->isFocused();

    // A separate connection to the display named by the environment; xcb_connect returns an object
    // even on failure, so it must be disconnected on the error path too.
    auto* connection = xcb_connect (nullptr, nullptr);

    if (xcb_connection_has_error (connection) != 0)
    {
        xcb_disconnect (connection);
        return;
    }

    // The owner may sit inside windows nested in the host's, so the transient target is found by
    // walking up from the owner's native window.
    const auto hostWindow = (xcb_window_t) LinuxMidiSaveDialog::findHostTopLevelWindow (connection, ownerWindow);
    const auto windowType = internAtom (connection, "_NET_WM_WINDOW_TYPE");
    const auto dialogType = internAtom (connection, "_NET_WM_WINDOW_TYPE_DIALOG");

    // The type hint is skipped if either atom could not be interned; the transient hint below is
    // still set.
    if (windowType != XCB_ATOM_NONE && dialogType != XCB_ATOM_NONE)
    {
        const auto typeChange = xcb_change_property_checked (connection, XCB_PROP_MODE_REPLACE, dialog, windowType,
                                                             XCB_ATOM_ATOM, 32, 1, &dialogType);
        // Checking the request waits for the server, so the change is applied, or its error
        // consumed, before the connection closes; any error reply is freed.
        std::free (xcb_request_check (connection, typeChange));
    }

    const auto transientChange = xcb_change_property_checked (connection, XCB_PROP_MODE_REPLACE, dialog, XCB_ATOM_WM_TRANSIENT_FOR,
                                                              XCB_ATOM_WINDOW, 32, 1, &hostWindow);
    std::free (xcb_request_check (connection, transientChange));
    xcb_disconnect (connection);
}

// Recent folders are read once, when the window opens; saves recorded later do not update an open
// browser.
void presentWindow (const WindowHolder& currentWindow, const MidiExportHistory& history, juce::Component& owner,
                    const juce::File& defaultFile, const MidiFileSaveController::Presentation& presentation, Selection onSelect)
{
    const auto recentFolders = history.recentDirectories();

    // The same callback goes to the window for its close button and to the browser for its
    // choices, so both end in one controller step.
    auto window = std::make_shared<SaveWindow> (presentation, onSelect);
    auto* browser = new SaveBrowser (defaultFile, presentation, onSelect, recentFolders);
    window->browser = browser;
    // With true, the window resizes to fit the browser, so getWidth and getHeight below return the
    // browser's preferred size.
    window->setContentOwned (browser, true);
    window->setResizable (true, false);

    const auto ownerBounds = owner.getScreenBounds();
    std::optional<juce::Rectangle<int>> userArea;

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (ownerBounds))
        userArea = display->userArea;

    // Example: user area (0,0,1920,1080) and an 800x600 window centred on an owner at x 1900 gives
    // x 1500, clamped to 12+1896-800 = 1108.
    const auto placement = LinuxMidiSaveDialog::placeWindow (userArea, ownerBounds, window->getWidth(), window->getHeight());
    window->setResizeLimits (placement.minimumWidth, placement.minimumHeight, placement.maximumWidth, placement.maximumHeight);
    window->setBounds (placement.bounds);
    window->setAlwaysOnTop (true);
    applyDialogHints (*window, owner);

    // Shown only now, with its bounds, its stacking and its hints in place.
    window->enterModalState (true, nullptr, false);
    // Called after entering the modal state, so the file-name field ends up with the keyboard
    // focus.
    browser->focusFileName();

    *currentWindow = std::move (window);
}

// The slot is emptied before anything else, so hooks that run while the window closes find no
// window.
void closeWindow (const WindowHolder& currentWindow)
{
    auto window = std::move (*currentWindow);
    *currentWindow = nullptr;

    if (window == nullptr)
        return;

    // Hidden and taken out of the modal state at once, but destroyed later on the message thread.
    window->setVisible (false);
    window->exitModalState (0);

    // The window may be closing from inside its own button handler: it goes once that returns.
    juce::MessageManager::callAsync ([window]() mutable { window.reset(); });
}
} // namespace

//==============================================================================
MidiFileSaveController::Backend createLinuxMidiSaveBackend (MidiExportHistory history)
{
    // One slot shared by every hook below; it holds at most one window, and closeWindow replaces
    // it with null.
    auto currentWindow = std::make_shared<std::shared_ptr<SaveWindow>>();
    MidiFileSaveController::Backend backend;

    // The question appears inside the open browser; with no window or browser, the answer callback
    // is never called.
    backend.confirmOverwrite = [currentWindow] (juce::Component&, const juce::File& file, std::function<void (bool)> answer)
    {
        if (auto window = *currentWindow; window != nullptr && window->browser != nullptr)
            window->browser->askToReplace (file, std::move (answer));
    };

    backend.closeChooser = [currentWindow] { closeWindow (currentWindow); };

    // Each hook holds its own copy of the history; the history reads and writes the settings store
    // on every call.
    backend.presentChooser = [currentWindow, history] (juce::Component& owner, const juce::File& defaultFile,
                                                       const MidiFileSaveController::Presentation& presentation, Selection onSelect)
    {
        presentWindow (currentWindow, history, owner, defaultFile, presentation, std::move (onSelect));
    };

    // After a failed or declined attempt the same window stays open. It gets the fresh selection
    // callback, because the controller ignores non-empty choices delivered through the earlier
    // one.
    backend.rechoose = [currentWindow] (const MidiFileSaveController::Result& result, Selection onSelect)
    {
        auto window = *currentWindow;

        if (window == nullptr || window->browser == nullptr)
            return;

        auto& browser = *window->browser;
        browser.setSelectionCallback (std::move (onSelect));
        browser.closePrompt();

        // A failure shows the error and the path on two lines; a declined overwrite, which arrives
        // as Cancelled, clears the status.
        if (result.status == MidiFileSaveController::Result::Failed)
            browser.setStatus (result.error + "\n" + result.file.getFullPathName(), true);
        else
            browser.setStatus ({}, true);

        browser.focusFileName();
    };

    backend.getInitialDirectory = [history] { return history.initialDirectory(); };
    backend.onSaved = [history] (const juce::File& file) { history.recordSave (file); };

    return backend;
}

//==============================================================================
namespace LinuxMidiSaveDialog
{
// Without a user area the origin stays at (0,0) and fixed limits of 560x440 to 1280x800 apply.
Placement placeWindow (std::optional<juce::Rectangle<int>> userArea, juce::Rectangle<int> ownerScreenBounds, int width, int height)
{
    Placement placement;
    juce::Point<int> origin;

    if (userArea.has_value())
    {
        // A 12-pixel margin on each side, which is why 24 is taken off the width and height.
        origin = { userArea->getX() + 12, userArea->getY() + 12 };
        placement.maximumWidth = juce::jmax (0, userArea->getWidth() - 24);
        placement.maximumHeight = juce::jmax (0, userArea->getHeight() - 24);
        // The minimum size is lowered to the maximum on displays too small for 560x440.
        placement.minimumWidth = juce::jmin (placement.maximumWidth, 560);
        placement.minimumHeight = juce::jmin (placement.maximumHeight, 440);
    }
    else
    {
        placement.minimumWidth = 560;
        placement.minimumHeight = 440;
        placement.maximumWidth = 1280;
        placement.maximumHeight = 800;
    }

    // Once shrunk here, the size never exceeds the maximum, so each window fits within the
    // margins.
    width = juce::jmin (width, placement.maximumWidth);
    height = juce::jmin (height, placement.maximumHeight);
    auto bounds = juce::Rectangle<int> (width, height).withCentre (ownerScreenBounds.getCentre());

    // Keeps the window between edge and edge+maximum: a position before edge moves to edge, and
    // one whose far side would pass edge+maximum moves back. For example, edge 12, maximum 1896
    // and size 800 allow 12 to 1108.
    const auto clampInto = [] (int position, int edge, int maximum, int size)
    {
        return position < edge ? edge : juce::jmin (position, edge + juce::jmax (0, maximum - size));
    };

    placement.bounds = { clampInto (bounds.getX(), origin.x, placement.maximumWidth, width),
                         clampInto (bounds.getY(), origin.y, placement.maximumHeight, height),
                         width, height };
    return placement;
}

// Stops at the first window with WM_STATE, at a child of the root, when a tree query fails, or
// after 32 moves up.
std::uint32_t findHostTopLevelWindow (xcb_connection_t* connection, std::uint32_t start)
{
    const auto wmState = internAtom (connection, "WM_STATE");
    auto current = (xcb_window_t) start;

    for (int moves = 0; moves < 32; ++moves)
    {
        // Under ICCCM a window manager sets WM_STATE on managed client windows; if the atom is
        // unavailable, only the root test ends the walk.
        if (wmState != XCB_ATOM_NONE && hasProperty (connection, current, wmState))
            return current;

        const auto cookie = xcb_query_tree (connection, current);
        std::unique_ptr<xcb_query_tree_reply_t, decltype (&std::free)> tree (xcb_query_tree_reply (connection, cookie, nullptr), &std::free);

        // The window whose parent is the root is the frame the window manager put around the host,
        // or the host window itself when it is unmanaged.
        if (tree == nullptr || tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            return current;

        current = tree->parent;
    }

    return current;
}
} // namespace LinuxMidiSaveDialog

} // namespace halvern
