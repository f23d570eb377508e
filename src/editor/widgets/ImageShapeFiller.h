#pragma once

#include "PathCoverage.h"

#include <juce_graphics/juce_graphics.h>

namespace Tessary::EditorWidgets
{

/** Fills solid shapes straight into an ARGB software image, as a juce::Graphics on that image
    would in the same state (moved or scaled, not rotated), with the very same pixels: the
    framework's own coverage code (its edge tables and rectangle rasterising), its blend
    arithmetic done four pixels at a time, and none of the renderer's copies of its state and clip
    for every shape. Made for the thousands of small shapes of a dense canvas rendered into an
    image of its own; the caller keeps painting text and strokes through the Graphics, which
    writes into the same pixels. */
class ImageShapeFiller
{
public:
    /** transform and clip: what the Graphics's software renderer holds (its clip in image
        pixels). The image must be ARGB and outlive the filler. */
    ImageShapeFiller (const juce::Image& image, const juce::RenderingHelpers::TranslationOrTransform& transform,
                      const juce::RectangleList<int>& clip);

    /** As Graphics::getClipBounds, in local coordinates. */
    juce::Rectangle<int> getClipBounds() const noexcept;

    void setColour (juce::Colour colour) noexcept;

    /** As Graphics::fillRect. */
    void fillRect (juce::Rectangle<float> area);

    /** As Graphics::fillPath after Graphics::reduceClipRegion (within) in a saved state; false
        when that clip would be empty. */
    bool fillPath (const juce::Path& path, juce::Rectangle<int> within);

    /** An empty path to build a shape in before filling it, its storage kept from the last one. */
    juce::Path& emptyPath()  { shapePath.clear(); return shapePath; }

    /** As fillPath of Path::addRoundedRectangle (box, cornerSize). */
    bool fillRoundedRectangle (juce::Rectangle<float> box, float cornerSize, juce::Rectangle<int> within);

private:
    /** Where the renderer puts a rectangle: a shape's, or one it reduces its clip to. */
    template <typename Type>
    juce::Rectangle<Type> toImage (juce::Rectangle<Type> area) const noexcept
    {
        return transform.isOnlyTranslated ? transform.translated (area) : transform.transformed (area);
    }

    bool intersects (const juce::Path& path, juce::Rectangle<int> clipBounds) const;

    /** Fills the path's coverage over the rows (a part of a clip of one rectangle); the coverage
        of repeatedRow is painted on the repeatCount - 1 rows below it in place of their own. */
    void fillRows (const juce::Path& path, juce::Rectangle<int> rows, int repeatedRow = -1, int repeatCount = 1);

    juce::Image::BitmapData pixels;
    juce::RenderingHelpers::TranslationOrTransform transform;
    juce::AffineTransform pathTransform;
    juce::RectangleList<int> clip;
    juce::PixelARGB colour;
    juce::Path scratchPath, shapePath;   // kept to spare allocations per shape
    PathCoverage coverage;               // likewise
};

} // namespace Tessary::EditorWidgets
