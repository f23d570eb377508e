#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Tessary
{

/** Keeps typing in the editor's text fields working when the editor lives in a host's window.

    Embedded in a host, the plug-in's window gets keys only while the X input focus is on it, and
    hosts and window managers move that focus on every click. The framework (7.0.5) also hands its
    own keyboard focus back to whatever had it before a window focus change, even when a field was
    focused in between. So a field the user clicks into, or a rename field that opens, is claimed
    here: the plug-in's window takes the X input focus and the field gets the keyboard focus back
    whenever it was moved away without the field losing it. A window manager may handle the click
    into the field only after that and move the X input focus to the host's window that contains
    ours; that is undone once per click, while the pointer is still over our window. When the field is left (it loses the
    focus, closes, or Return or Escape ends it) the X input focus goes back to the window that had
    it before. Clicks elsewhere in the editor take nothing from the host.

    Message thread only. */
class TextFieldKeyboardFocus : private juce::MouseListener,
                               private juce::TextEditor::Listener,
                               private juce::KeyListener,
                               private juce::AsyncUpdater,
                               private juce::Timer
{
public:
    /** The desktop side: moves the X input focus between the editor's window and the host. */
    struct WindowFocus
    {
        virtual ~WindowFocus() = default;
        /** Whether the X input focus is on the window or inside it. */
        virtual bool hasFocus (juce::ComponentPeer& peer) = 0;
        /** Notes where the X input focus is when it is not on the window, to give it back there. */
        virtual void rememberHostFocus (juce::ComponentPeer& peer) = 0;
        virtual void takeFocus (juce::ComponentPeer& peer) = 0;
        virtual void giveFocusBack (juce::ComponentPeer& peer) = 0;
        /** Whether the X input focus sits on a window that contains the window (the host's own
            top-level or the window manager's frame of it) while the pointer is over the window:
            what a window manager's late handling of a click into the window leaves behind. */
        virtual bool isFocusOnContainerUnderPointer (juce::ComponentPeer& peer) = 0;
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
    /** Undoes, once per click, the window manager moving the X input focus to the host's window
        after the click into the field took it. */
    bool takeBackFromWindowManager (juce::Component& field);
    void release (bool giveBack);

    juce::Component& editor;
    std::unique_ptr<WindowFocus> windowFocus;
    juce::Component::SafePointer<juce::Component> claimed;
    bool lostSinceClaim = false;
    bool takenBackSinceClaim = false;
    bool leaving = false;
    bool pointerInside = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextFieldKeyboardFocus)
};

} // namespace Tessary
