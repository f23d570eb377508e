#include "TextFieldKeyboardFocus.h"

#include "editor/widgets/OwnTextField.h"
#include "kit/X11InputFocus.h"

#include <xcb/xcb.h>

namespace Tessary
{

namespace
{

xcb_window_t windowOf (juce::ComponentPeer& peer)
{
    return (xcb_window_t) (juce::pointer_sized_uint) peer.getNativeHandle();
}

/** The X input focus, asked on a connection of its own: the framework keeps its display to itself. */
class X11WindowFocus : public TextFieldKeyboardFocus::WindowFocus
{
public:
    Place findFocus (juce::ComponentPeer& peer) override
    {
        return focus.open() ? focus.placeOf (focus.currentFocus(), windowOf (peer)) : Place::nowhere;
    }

    void rememberHostFocus (juce::ComponentPeer& peer) override
    {
        if (! focus.open())
            return;

        // A focus in another window (the host's main window, seen as the pointer comes over from
        // it) is not the host's to get back when a field in this window is left.
        const auto current = focus.currentFocus();

        if (focus.placeOf (current, windowOf (peer)) == Place::host)
            hostFocus = current;
    }

    bool takeFocus (juce::ComponentPeer& peer, Take rule) override
    {
        // Without a display of our own the framework's focus is all there is.
        if (! focus.open())
            return true;

        const auto window = windowOf (peer);
        const halvern::X11InputFocus::ScopedServerHold hold (focus);
        const auto current = focus.currentFocus();
        const auto place = focus.placeOf (current, window);

        if (place == Place::window)
            return true;

        if (place == Place::elsewhere)
            return false;

        if (rule == Take::fromHostUnderPointerOnly && (place != Place::host || ! focus.isPointerOver (window)))
            return false;

        if (place == Place::host)
            hostFocus = current;

        focus.setFocus (window);
        return true;
    }

    void giveFocusBack (juce::ComponentPeer& peer) override
    {
        if (! focus.open())
            return;

        const auto window = windowOf (peer);
        const halvern::X11InputFocus::ScopedServerHold hold (focus);

        if (! focus.isInside (focus.currentFocus(), window))
            return;

        const auto target = focus.isViewable (hostFocus) && focus.placeOf (hostFocus, window) == Place::host ? hostFocus
                                                                                                            : focus.hostToplevelOf (window);
        hostFocus = XCB_WINDOW_NONE;

        if (target != XCB_WINDOW_NONE)
            focus.setFocus (target);
    }

private:
    halvern::X11InputFocus focus;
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
