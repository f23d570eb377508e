#pragma once

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace TessaryTest
{

/** Colours compare with a small tolerance per channel: blending and anti-aliasing round
    differently from one code path to another. */
inline bool isNear (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    return std::abs ((int) actual.getRed() - (int) expected.getRed()) <= tolerance
        && std::abs ((int) actual.getGreen() - (int) expected.getGreen()) <= tolerance
        && std::abs ((int) actual.getBlue() - (int) expected.getBlue()) <= tolerance;
}

/** top drawn over below, as the screen shows it. */
inline juce::Colour over (juce::Colour top, juce::Colour below)
{
    return below.overlaidWith (top);
}

/** The pixel at a point is the expected colour (within the tolerance); the failure names both. */
inline ::testing::AssertionResult pixelIs (const juce::Image& image, juce::Point<int> at, juce::Colour expected, int tolerance = 3)
{
    if (! image.getBounds().contains (at))
        return ::testing::AssertionFailure() << at.toString() << " lies outside the " << image.getWidth() << " x " << image.getHeight() << " picture";

    const auto actual = image.getPixelAt (at.x, at.y);

    if (isNear (actual, expected, tolerance))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel " << at.toString() << " is " << actual.toDisplayString (false)
                                         << ", expected " << expected.toDisplayString (false);
}

/** How many pixels of the region match the condition. */
inline int countPixels (const juce::Image& image, juce::Rectangle<int> region, const std::function<bool (juce::Colour)>& matches)
{
    int count = 0;
    region = region.getIntersection (image.getBounds());

    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (matches (image.getPixelAt (x, y)))
                ++count;

    return count;
}

/** How many pixels of the region show the colour (within the tolerance). */
inline int countNear (const juce::Image& image, juce::Rectangle<int> region, juce::Colour colour, int tolerance = 3)
{
    return countPixels (image, region, [colour, tolerance] (juce::Colour c) { return isNear (c, colour, tolerance); });
}

/** How many pixels of the region differ between two pictures of the same size. */
inline int countDifferences (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> region)
{
    int count = 0;
    region = region.getIntersection (a.getBounds()).getIntersection (b.getBounds());

    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++count;

    return count;
}

/** The mean of red, green and blue over the region, 0 to 255. */
inline double meanBrightness (const juce::Image& image, juce::Rectangle<int> region)
{
    double sum = 0.0;
    int count = 0;
    region = region.getIntersection (image.getBounds());

    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            sum += (c.getRed() + c.getGreen() + c.getBlue()) / 3.0;
            ++count;
        }

    return count > 0 ? sum / count : 0.0;
}

/** Whether anything but the background colour is drawn in the region (text, a line, a mark). */
inline bool hasInk (const juce::Image& image, juce::Rectangle<int> region, juce::Colour background, int tolerance = 3)
{
    return countNear (image, region, background, tolerance) < region.getIntersection (image.getBounds()).getWidth()
                                                                  * region.getIntersection (image.getBounds()).getHeight();
}

} // namespace TessaryTest
