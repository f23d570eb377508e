#include "X11ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace TessaryHost
{
namespace
{
Display* asDisplay (void* display)
{
    return static_cast<Display*> (display);
}

/** The 8-bit value of one colour channel of a pixel, from the visual's channel mask. */
juce::uint8 channel (unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;

    auto shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;

    const auto maximum = mask >> shift;
    return (juce::uint8) (((pixel & mask) >> shift) * 255 / maximum);
}
} // namespace

void X11ScreenCapture::provideWindowManagerAtoms()
{
    // A window manager would have made these. The framework looks them up without creating them
    // and then sets a window property under WM_PROTOCOLS regardless: on a bare X server the first
    // window dies of a BadAtom error. The server forgets atoms when their last client leaves, so
    // this connection stays open.
    static Display* const keeper = []
    {
        auto* connection = XOpenDisplay (nullptr);

        if (connection != nullptr)
        {
            for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE" })
                XInternAtom (connection, name, False);

            XSync (connection, False);
        }

        return connection;
    }();

    juce::ignoreUnused (keeper);
}

X11ScreenCapture::X11ScreenCapture()
{
    provideWindowManagerAtoms();
    display = XOpenDisplay (nullptr);
}

X11ScreenCapture::~X11ScreenCapture()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

juce::Image X11ScreenCapture::capture (juce::Rectangle<int> area) const
{
    if (display == nullptr)
        return {};

    auto* x = asDisplay (display);
    const auto screen = DefaultScreen (x);
    const juce::Rectangle<int> screenArea (DisplayWidth (x, screen), DisplayHeight (x, screen));
    area = area.getIntersection (screenArea);

    if (area.isEmpty())
        return {};

    XSync (x, False);
    auto* xImage = XGetImage (x, RootWindow (x, screen), area.getX(), area.getY(), (unsigned int) area.getWidth(),
                              (unsigned int) area.getHeight(), AllPlanes, ZPixmap);

    if (xImage == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int row = 0; row < area.getHeight(); ++row)
        {
            for (int column = 0; column < area.getWidth(); ++column)
            {
                const auto pixel = XGetPixel (xImage, column, row);
                pixels.setPixelColour (column, row, juce::Colour (channel (pixel, xImage->red_mask),
                                                                  channel (pixel, xImage->green_mask),
                                                                  channel (pixel, xImage->blue_mask)));
            }
        }
    }

    XDestroyImage (xImage);
    return image;
}

} // namespace TessaryHost
