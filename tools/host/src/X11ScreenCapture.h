#pragma once

#include <juce_graphics/juce_graphics.h>

namespace TessaryHost
{

/** Reads what the X server shows. A hosted plug-in draws its editor into an X window of its own,
    embedded in the host's, so the host's component snapshot never contains it: only the screen
    does. */
class X11ScreenCapture
{
public:
    X11ScreenCapture();
    ~X11ScreenCapture();

    /** Creates the window-manager atoms on a connection kept open until the process ends. Call it
        before the framework (the host's or a plug-in's copy) opens its own connection, which looks
        the atoms up once; nothing without a display. */
    static void provideWindowManagerAtoms();

    /** False when no X display could be opened (DISPLAY unset or unreachable). */
    bool isAvailable() const noexcept        { return display != nullptr; }

    /** The screen's pixels in the given area (physical pixels), opaque RGB; an invalid image when
        the area lies outside the screen or the server refuses. */
    juce::Image capture (juce::Rectangle<int> area) const;

private:
    void* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (X11ScreenCapture)
};

} // namespace TessaryHost
