#pragma once

#include "kit/X11InputFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Tessary
{

/** Keeps typing in the editor's text fields working when the editor lives in a host's window, and
    keeps the keys away from the plug-in once the user has gone to another window.

    Embedded in a host, the plug-in's window gets keys only while the X input focus is on it (or on
    the host's window with the pointer over ours), and hosts and window managers move that focus on
    every click. The framework (7.0.5) also hands its own keyboard focus back to whatever had it
    before a window focus change, even when a field was focused in between. So a field the user
    clicks into, or a rename field that opens, is claimed here: the plug-in's window takes the X
    input focus and the field gets the keyboard focus back whenever the framework moved it away
    without the field losing it. A window manager may handle the click into the field only after
    that and move the X input focus to the host's window that contains ours; the first time that is
    seen after a click it is undone, while the pointer is still over our window.

    The focus is only ever taken from the host's own window: once another top-level window (another
    program's, or another of the host's) holds it, the user has left, and however late the window
    events say so, nothing here takes it back; the field loses its keyboard focus as on any focus
    loss. Each look at the focus and the move that follows it are one step for the display's other
    clients, so a window manager's focus change for a later click is never overridden. When the
    field is left (it loses the focus, closes, or Return or Escape ends it) the X input focus goes
    back to the window that had it before. Clicks elsewhere in the editor take nothing from the host.

    Message thread only. */
class TextFieldKeyboardFocus : private juce::MouseListener,
                               private juce::TextEditor::Listener,
                               private juce::KeyListener,
                               private juce::AsyncUpdater,
                               private juce::Timer
{
public:
    /** The desktop side: finds and moves the X input focus between the editor's window and the host. */
    struct WindowFocus
    {
        /** Where the X input focus is, seen from the window. */
        using Place = halvern::X11InputFocus::Place;

        /** When `takeFocus` may move the focus. */
        enum class Take
        {
            unlessElsewhere,            ///< from anywhere but another top-level window
            fromHostUnderPointerOnly    ///< only from the host's window, while the pointer is over ours
        };

        virtual ~WindowFocus() = default;
        virtual Place findFocus (juce::ComponentPeer& peer) = 0;
        /** Notes where the X input focus is when it is not on the window, to give it back there. */
        virtual void rememberHostFocus (juce::ComponentPeer& peer) = 0;
        /** Moves the X input focus to the window when the rule allows it; false when the rule leaves
            it where it is. Looking and moving are one step for the display's other clients. */
        virtual bool takeFocus (juce::ComponentPeer& peer, Take rule) = 0;
        /** Gives the focus back to the host's window holding ours, if the window still holds it. */
        virtual void giveFocusBack (juce::ComponentPeer& peer) = 0;
    };

    /** Watches the clicks inside the editor; the X11 window focus unless another is given. */
    explicit TextFieldKeyboardFocus (juce::Component& editor, std::unique_ptr<WindowFocus> windowFocus = nullptr);
    ~TextFieldKeyboardFocus() override;

    /** The field (a text editor or one of our own text fields) takes the keyboard focus, and the
        window the X input focus, for typing. */
    void claim (juce::Component& field);

    /** The field being typed into, or null. */
    juce::Component* getClaimedField() const noexcept { return claimed.getComponent(); }

private:
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void textEditorFocusLost (juce::TextEditor& field) override;
    void fieldFocusLost (juce::Component& field);
    void unhook (juce::Component& field);
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    /** Looks at the claimed field once the pending window events have been handled. */
    void check();
    /** Undoes the window manager moving the X input focus to the host's window after the click into
        the field took it; tried the first time that is seen after a claim, never later. */
    bool takeBackFromWindowManager (juce::Component& field, WindowFocus::Place place);
    void release (bool giveBack);

    juce::Component& editor;
    std::unique_ptr<WindowFocus> windowFocus;
    juce::Component::SafePointer<juce::Component> claimed;
    bool lostSinceClaim = false;
    bool takeBackTried = false;
    bool leaving = false;
    bool pointerInside = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextFieldKeyboardFocus)
};

} // namespace Tessary
