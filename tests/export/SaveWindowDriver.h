#pragma once

#include "export/SaveBrowser.h"
#include "support/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvern::testing
{

/** The open save window, found on the desktop as a user would see it; null when none is open. */
inline juce::DialogWindow* findSaveWindow()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (window->getName() == "Export MIDI" && window->isVisible())
                return window;

    return nullptr;
}

inline SaveBrowser* findSaveBrowser()
{
    auto* window = findSaveWindow();
    return window != nullptr ? dynamic_cast<SaveBrowser*> (window->getContentComponent()) : nullptr;
}

/** The first visible-or-not descendant with that component ID. */
template <typename ComponentType = juce::Component>
ComponentType* findById (juce::Component& parent, const juce::String& id)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getComponentID() == id)
            if (auto* typed = dynamic_cast<ComponentType*> (child))
                return typed;

        if (auto* nested = findById<ComponentType> (*child, id))
            return nested;
    }

    return nullptr;
}

/** Input given to a window the way the windowing system hands it over: mouse events through
    the window's peer (so hit-testing, modality and focus apply) and key presses through the
    peer's key handling (key listeners first, then the focused component). */
class WindowInput
{
public:
    static void click (juce::Component& target, juce::Point<int> local, bool rightButton = false, int clicks = 1)
    {
        auto* peer = target.getPeer();

        if (peer == nullptr)
            return;

        const auto position = peer->getComponent().getLocalPoint (&target, local).toFloat();
        const auto button = rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;

        // Separate clicks lie far apart in time, so only asked-for double clicks count as such.
        clockMs += 5000;

        for (int i = 0; i < clicks; ++i)
        {
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(), 0.0f, 0.0f, clockMs);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys (button),
                                    juce::MouseInputSource::defaultPressure, 0.0f, clockMs + 10);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(), 0.0f, 0.0f, clockMs + 20);
            clockMs += 60;
        }

        TessaryTest::runMessagesFor (30);
    }

    static void click (juce::Component& target, bool rightButton = false, int clicks = 1)
    {
        click (target, target.getLocalBounds().getCentre(), rightButton, clicks);
    }

    static bool press (juce::Component& anyInWindow, const juce::KeyPress& key)
    {
        auto* peer = anyInWindow.getPeer();
        const auto used = peer != nullptr && peer->handleKeyPress (key);
        TessaryTest::runMessagesFor (30);
        return used;
    }

    static void type (juce::Component& anyInWindow, const juce::String& text)
    {
        for (auto character : text)
            if (auto* peer = anyInWindow.getPeer())
                peer->handleKeyPress (juce::KeyPress ((int) character, juce::ModifierKeys(), character));

        TessaryTest::runMessagesFor (30);
    }

    /** Selects everything in the focused field and types over it. */
    static void replaceText (juce::TextEditor& field, const juce::String& text)
    {
        click (field);
        press (field, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
        press (field, juce::KeyPress (juce::KeyPress::backspaceKey));
        type (field, text);
    }

private:
    static inline juce::int64 clockMs = juce::Time::currentTimeMillis();
};

/** Waits until the browser's folder has been read, so the list shows what a user would see. */
inline bool waitForListing (SaveBrowser& browser)
{
    return TessaryTest::runMessagesUntil ([&browser] { return ! browser.getDirectoryList().isStillLoading(); });
}

} // namespace halvern::testing
