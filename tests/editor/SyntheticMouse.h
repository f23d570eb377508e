#pragma once

#include "support/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace TessaryTest
{

/** Sends mouse events through a desktop window's peer, as the window system would: the framework
    works out enter, exit, drag, click counts and double clicks itself. Event times are made up,
    so a test decides what counts as a double click. Positions are in the given component's
    coordinates. */
class SyntheticMouse
{
public:
    explicit SyntheticMouse (juce::Component& componentOnDesktop)
        : window (*componentOnDesktop.getTopLevelComponent()), time (juce::Time::currentTimeMillis())
    {
    }

    void move (juce::Component& c, juce::Point<int> p)              { send (c, p, {}); }
    void press (juce::Component& c, juce::Point<int> p)             { send (c, p, juce::ModifierKeys::leftButtonModifier); }
    void dragTo (juce::Component& c, juce::Point<int> p)            { send (c, p, juce::ModifierKeys::leftButtonModifier); }
    void release (juce::Component& c, juce::Point<int> p)           { send (c, p, {}); }
    void rightPress (juce::Component& c, juce::Point<int> p)        { send (c, p, juce::ModifierKeys::rightButtonModifier); }

    void click (juce::Component& c, juce::Point<int> p)
    {
        press (c, p);
        release (c, p);
    }

    void doubleClick (juce::Component& c, juce::Point<int> p)
    {
        click (c, p);
        click (c, p);
    }

    /** Lets enough made-up time pass that the next press starts a new click sequence. */
    void pause()    { time += 2000; }

private:
    void send (juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods)
    {
        time += 30;
        const auto inWindow = window.getLocalPoint (&c, p).toFloat();

        if (auto* peer = window.getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow, mods,
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, time);
    }

    juce::Component& window;
    juce::int64 time;
};

} // namespace TessaryTest
