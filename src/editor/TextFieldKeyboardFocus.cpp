#include "TextFieldKeyboardFocus.h"

#include "editor/widgets/OwnTextField.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace Tessary
{

namespace
{

xcb_window_t windowOf (juce::ComponentPeer& peer)
{
    return (xcb_window_t) (juce::pointer_sized_uint) peer.getNativeHandle();
}

/** Holds the display for this connection alone: requests of other clients (a window manager's
    focus change among them) wait until it ends. */
class ScopedServerGrab
{
public:
    explicit ScopedServerGrab (xcb_connection_t* c) : connection (c) { xcb_grab_server (connection); }

    ~ScopedServerGrab()
    {
        xcb_ungrab_server (connection);
        xcb_flush (connection);
    }

private:
    xcb_connection_t* connection;

    JUCE_DECLARE_NON_COPYABLE (ScopedServerGrab)
};

/** The X input focus on a connection of our own: the framework keeps its display to itself. */
class X11WindowFocus : public TextFieldKeyboardFocus::WindowFocus
{
public:
    ~X11WindowFocus() override
    {
        if (connection != nullptr)
            xcb_disconnect (connection);
    }

    Place findFocus (juce::ComponentPeer& peer) override
    {
        return open() ? placeOf (currentFocus(), windowOf (peer)) : Place::nowhere;
    }

    void rememberHostFocus (juce::ComponentPeer& peer) override
    {
        if (! open())
            return;

        // A focus in another window (the host's main window, seen as the pointer comes over from
        // it) is not the host's to get back when a field in this window is left.
        const auto focus = currentFocus();

        if (placeOf (focus, windowOf (peer)) == Place::host)
            hostFocus = focus;
    }

    bool takeFocus (juce::ComponentPeer& peer, Take rule) override
    {
        // Without a display of our own the framework's focus is all there is.
        if (! open())
            return true;

        const auto window = windowOf (peer);
        const ScopedServerGrab grab (connection);
        const auto focus = currentFocus();
        const auto place = placeOf (focus, window);

        if (place == Place::window)
            return true;

        if (place == Place::elsewhere)
            return false;

        if (rule == Take::fromHostUnderPointerOnly && (place != Place::host || ! isPointerOver (window)))
            return false;

        if (place == Place::host)
            hostFocus = focus;

        setFocus (window);
        return true;
    }

    void giveFocusBack (juce::ComponentPeer& peer) override
    {
        if (! open())
            return;

        const auto window = windowOf (peer);
        const ScopedServerGrab grab (connection);

        if (! isInside (currentFocus(), window))
            return;

        const auto target = isViewable (hostFocus) && placeOf (hostFocus, window) == Place::host ? hostFocus : hostToplevelOf (window);
        hostFocus = XCB_WINDOW_NONE;

        if (target != XCB_WINDOW_NONE)
            setFocus (target);
    }

private:
    bool open()
    {
        if (connection != nullptr && xcb_connection_has_error (connection) == 0)
            return true;

        if (connection != nullptr)
            xcb_disconnect (connection);

        connection = nullptr;
        const auto* display = std::getenv ("DISPLAY");

        if (display == nullptr || *display == 0)
            return false;

        connection = xcb_connect (nullptr, nullptr);

        if (xcb_connection_has_error (connection) != 0)
            return false;

        wmState = internAtom ("WM_STATE");
        return true;
    }

    xcb_atom_t internAtom (const char* name)
    {
        auto* reply = xcb_intern_atom_reply (connection, xcb_intern_atom (connection, 1, (uint16_t) std::strlen (name), name), nullptr);
        const auto atom = reply != nullptr ? reply->atom : (xcb_atom_t) XCB_ATOM_NONE;
        std::free (reply);
        return atom;
    }

    static bool isRealWindow (xcb_window_t window)
    {
        return window != XCB_WINDOW_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT;
    }

    xcb_window_t currentFocus()
    {
        auto* reply = xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), nullptr);
        const auto focus = reply != nullptr ? reply->focus : (xcb_window_t) XCB_WINDOW_NONE;
        std::free (reply);
        return focus;
    }

    Place placeOf (xcb_window_t focus, xcb_window_t window)
    {
        if (! isRealWindow (focus))
            return Place::nowhere;

        if (isInside (focus, window))
            return Place::window;

        // The host's window or the window manager's frame around it.
        if (isInside (window, focus))
            return Place::host;

        // Toolkits focus a hidden child of their top-level window: compare the top-level windows.
        const auto focusToplevel = managedToplevelOf (focus);

        if (focusToplevel == XCB_WINDOW_NONE)
            return Place::nowhere;

        return focusToplevel == managedToplevelOf (window) ? Place::host : Place::elsewhere;
    }

    /** The window's parent, or none at the root or for a window that is gone. */
    xcb_window_t parentOf (xcb_window_t window)
    {
        auto* reply = xcb_query_tree_reply (connection, xcb_query_tree (connection, window), nullptr);

        if (reply == nullptr)
            return XCB_WINDOW_NONE;

        const auto parent = reply->parent == reply->root ? (xcb_window_t) XCB_WINDOW_NONE : reply->parent;
        std::free (reply);
        return parent;
    }

    bool isInside (xcb_window_t window, xcb_window_t ancestor)
    {
        // Window trees are shallow; the bound only guards against a tree changing under us.
        for (int depth = 0; isRealWindow (window) && depth < 64; ++depth)
        {
            if (window == ancestor)
                return true;

            window = parentOf (window);
        }

        return false;
    }

    bool isPointerOver (xcb_window_t window)
    {
        auto* pointer = xcb_query_pointer_reply (connection, xcb_query_pointer (connection, window), nullptr);
        auto* geometry = xcb_get_geometry_reply (connection, xcb_get_geometry (connection, window), nullptr);
        const auto over = pointer != nullptr && geometry != nullptr && pointer->same_screen != 0
                       && pointer->win_x >= 0 && pointer->win_y >= 0
                       && pointer->win_x < (int) geometry->width && pointer->win_y < (int) geometry->height;
        std::free (pointer);
        std::free (geometry);
        return over;
    }

    bool isViewable (xcb_window_t window)
    {
        if (! isRealWindow (window))
            return false;

        auto* reply = xcb_get_window_attributes_reply (connection, xcb_get_window_attributes (connection, window), nullptr);
        const auto viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free (reply);
        return viewable;
    }

    bool hasWmState (xcb_window_t window)
    {
        if (wmState == XCB_ATOM_NONE)
            return false;

        auto* reply = xcb_get_property_reply (connection, xcb_get_property (connection, 0, window, wmState, XCB_ATOM_ANY, 0, 0), nullptr);
        const auto has = reply != nullptr && reply->type != XCB_ATOM_NONE;
        std::free (reply);
        return has;
    }

    /** The top-level window a window manager manages that is the window or holds it, or none. */
    xcb_window_t managedToplevelOf (xcb_window_t window)
    {
        for (int depth = 0; isRealWindow (window) && depth < 64; ++depth)
        {
            if (hasWmState (window))
                return window;

            window = parentOf (window);
        }

        return XCB_WINDOW_NONE;
    }

    /** The host's own top-level window: the nearest ancestor a window manager manages, or the
        outermost one below the root. */
    xcb_window_t hostToplevelOf (xcb_window_t window)
    {
        xcb_window_t outermost = XCB_WINDOW_NONE;

        for (auto parent = parentOf (window); parent != XCB_WINDOW_NONE; parent = parentOf (parent))
        {
            if (hasWmState (parent))
                return parent;

            outermost = parent;
        }

        return outermost;
    }

    void setFocus (xcb_window_t window)
    {
        auto* error = xcb_request_check (connection, xcb_set_input_focus_checked (connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME));
        std::free (error);
    }

    xcb_connection_t* connection = nullptr;
    xcb_atom_t wmState = XCB_ATOM_NONE;
    xcb_window_t hostFocus = XCB_WINDOW_NONE;
};

juce::Component* findTextField (juce::Component* component, juce::Component& editor)
{
    for (; component != nullptr && component != &editor; component = component->getParentComponent())
    {
        if (auto* field = dynamic_cast<juce::TextEditor*> (component))
            return field->isReadOnly() || ! field->isEnabled() ? nullptr : field;

        if (dynamic_cast<EditorWidgets::OwnTextField*> (component) != nullptr)
            return component->isEnabled() ? component : nullptr;
    }

    return nullptr;
}

} // namespace

TextFieldKeyboardFocus::TextFieldKeyboardFocus (juce::Component& editorToWatch, std::unique_ptr<WindowFocus> focus)
    : editor (editorToWatch), windowFocus (std::move (focus))
{
    if (windowFocus == nullptr)
        windowFocus = std::make_unique<X11WindowFocus>();

    editor.addMouseListener (this, true);
}

TextFieldKeyboardFocus::~TextFieldKeyboardFocus()
{
    stopTimer();
    cancelPendingUpdate();
    editor.removeMouseListener (this);

    if (auto* field = claimed.getComponent())
        unhook (*field);
}

void TextFieldKeyboardFocus::unhook (juce::Component& field)
{
    if (auto* textEditor = dynamic_cast<juce::TextEditor*> (&field))
        textEditor->removeListener (this);
    else if (auto* own = dynamic_cast<EditorWidgets::OwnTextField*> (&field))
        own->onKeyboardFocusLost = nullptr;

    field.removeKeyListener (this);
}

void TextFieldKeyboardFocus::claim (juce::Component& field)
{
    if (claimed.getComponent() != &field)
    {
        if (auto* previous = claimed.getComponent())
            unhook (*previous);

        claimed = &field;

        if (auto* textEditor = dynamic_cast<juce::TextEditor*> (&field))
            textEditor->addListener (this);
        else if (auto* own = dynamic_cast<EditorWidgets::OwnTextField*> (&field))
            own->onKeyboardFocusLost = [this, &field] { fieldFocusLost (field); };

        field.addKeyListener (this);
    }

    lostSinceClaim = false;
    takeBackTried = false;
    leaving = false;

    // A press inside the window asked for the field, but the user may have gone on to another
    // window since: the framework's focus would then ask the window system to take it back.
    auto* peer = editor.getPeer();
    const auto userStayed = peer == nullptr || windowFocus->takeFocus (*peer, WindowFocus::Take::unlessElsewhere);

    if (userStayed && field.isShowing() && ! field.hasKeyboardFocus (false))
        field.grabKeyboardFocus();

    // Window focus events already on their way are handled before this runs; the timer covers a
    // host that moves the focus later.
    triggerAsyncUpdate();
    startTimer (100);
}

void TextFieldKeyboardFocus::mouseEnter (const juce::MouseEvent&)
{
    if (pointerInside)
        return;

    pointerInside = true;

    if (claimed == nullptr)
        if (auto* peer = editor.getPeer())
            windowFocus->rememberHostFocus (*peer);
}

void TextFieldKeyboardFocus::mouseExit (const juce::MouseEvent&)
{
    if (! editor.isMouseOver (true))
        pointerInside = false;
}

void TextFieldKeyboardFocus::mouseDown (const juce::MouseEvent& event)
{
    if (auto* field = findTextField (event.eventComponent, editor))
        claim (*field);
    else if (claimed != nullptr)
        release (true);
}

void TextFieldKeyboardFocus::textEditorFocusLost (juce::TextEditor& field)
{
    fieldFocusLost (field);
}

void TextFieldKeyboardFocus::fieldFocusLost (juce::Component& field)
{
    if (&field != claimed.getComponent())
        return;

    // Taken back before the field's own focus-loss handlers run, which then find it focused.
    if (! field.hasKeyboardFocus (false))
        if (auto* peer = editor.getPeer(); peer == nullptr || ! takeBackFromWindowManager (field, windowFocus->findFocus (*peer)))
            lostSinceClaim = true;

    triggerAsyncUpdate();
}

bool TextFieldKeyboardFocus::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    // Our own text fields are multi-line: Return stays in them.
    auto* textEditor = dynamic_cast<juce::TextEditor*> (origin);
    const auto returnLeaves = textEditor != nullptr && ! textEditor->isMultiLine();

    if (origin != nullptr && origin == claimed.getComponent()
        && (key.isKeyCode (juce::KeyPress::escapeKey) || (key.isKeyCode (juce::KeyPress::returnKey) && returnLeaves)))
    {
        leaving = true;
        triggerAsyncUpdate();
    }

    return false;
}

void TextFieldKeyboardFocus::handleAsyncUpdate()
{
    check();
}

void TextFieldKeyboardFocus::timerCallback()
{
    check();
}

void TextFieldKeyboardFocus::check()
{
    auto* field = claimed.getComponent();

    if (field == nullptr)
    {
        release (false);
        return;
    }

    if (! field->isShowing() || leaving)
    {
        release (true);
        return;
    }

    auto* peer = editor.getPeer();

    if (peer == nullptr)
        return;

    using Place = WindowFocus::Place;
    const auto place = windowFocus->findFocus (*peer);

    // Another window has the keyboard: the user has left. The framework may never have seen our
    // window lose the focus; the field loses it now, as it would have then, and no focus of the
    // framework's is left that would ask the window system for the window again.
    if (place == Place::elsewhere)
    {
        release (false);

        if (field->hasKeyboardFocus (false))
            field->giveAwayKeyboardFocus();

        return;
    }

    // The field may keep the framework's focus while the X input focus has gone: the framework
    // never saw our window focused when the window manager took the focus away again.
    if (field->hasKeyboardFocus (false))
    {
        takeBackFromWindowManager (*field, place);
        return;
    }

    if (lostSinceClaim)
    {
        release (true);
        return;
    }

    // The framework gave its focus back to an older component without telling the field. Only
    // with the X input focus on the window does the field take it again, so that the framework
    // asks the window system for nothing; otherwise a loss report is on its way, or the window
    // manager's focus change is to be undone.
    if (place == Place::window)
        field->grabKeyboardFocus();
    else
        takeBackFromWindowManager (*field, place);
}

bool TextFieldKeyboardFocus::takeBackFromWindowManager (juce::Component& field, WindowFocus::Place place)
{
    auto* peer = editor.getPeer();

    if (place != WindowFocus::Place::host || takeBackTried || peer == nullptr || ! field.isShowing())
        return false;

    // One chance per click, at the first sight of the host's window holding the focus: later the
    // user may have moved on.
    takeBackTried = true;

    if (! windowFocus->takeFocus (*peer, WindowFocus::Take::fromHostUnderPointerOnly))
        return false;

    if (! field.hasKeyboardFocus (false))
    {
        // A field that selects all its text when focused would have the next key replace it all.
        auto* textEditor = dynamic_cast<juce::TextEditor*> (&field);
        const auto caret = textEditor != nullptr ? textEditor->getCaretPosition() : 0;
        const auto selection = textEditor != nullptr ? textEditor->getHighlightedRegion() : juce::Range<int>();

        field.grabKeyboardFocus();

        if (textEditor != nullptr && textEditor->hasKeyboardFocus (false))
        {
            if (selection.isEmpty())
                textEditor->setCaretPosition (caret);
            else
                textEditor->setHighlightedRegion (selection);
        }
    }

    return field.hasKeyboardFocus (false);
}

void TextFieldKeyboardFocus::release (bool giveBack)
{
    stopTimer();

    if (auto* field = claimed.getComponent())
        unhook (*field);

    claimed = nullptr;
    lostSinceClaim = takeBackTried = leaving = false;

    if (giveBack)
        if (auto* peer = editor.getPeer())
            windowFocus->giveFocusBack (*peer);
}

} // namespace Tessary
