#include "ImageShapeFiller.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace Tessary::EditorWidgets
{

namespace
{

/** Blends a colour over a run of pixels with the arithmetic of PixelARGB::blend: every channel
    becomes min (255, source + destination * (256 - source alpha) / 256), the division a shift. */
void blendLine (juce::PixelARGB* dest, juce::PixelARGB colour, int width) noexcept
{
   #if defined(__SSE2__)
    const auto source = _mm_set1_epi32 ((int) colour.getNativeARGB());
    const auto kept = _mm_set1_epi16 ((short) (0x100 - colour.getAlpha()));
    const auto zero = _mm_setzero_si128();

    for (; width >= 4; width -= 4, dest += 4)
    {
        const auto d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (dest));
        const auto low = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (d, zero), kept), 8);
        const auto high = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (d, zero), kept), 8);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest), _mm_adds_epu8 (_mm_packus_epi16 (low, high), source));
    }
   #endif

    for (; width > 0; --width)
        (dest++)->blend (colour);
}

/** The framework's solid colour filler for ARGB images (blending, never replacing), with its
    runs blended several pixels at a time. One row of what it is given can be painted down a band
    of rows below it as well, for rows known to be alike. */
class SolidBlend
{
public:
    SolidBlend (const juce::Image::BitmapData& image, juce::PixelARGB colourToFill, int repeatedRow = -1, int repeatCount = 1) noexcept
        : pixels (image), colour (colourToFill), repeatedRowIndex (repeatedRow), repeats (repeatCount) {}

    void setEdgeTableYPos (int y) noexcept
    {
        lineY = y;
        line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
        rows = y == repeatedRowIndex ? repeats : 1;
    }

    void handleEdgeTablePixel (int x, int alphaLevel) const noexcept
    {
        for (int i = 0; i < rows; ++i)
            pixelAt (x, i)->blend (colour, (juce::uint32) alphaLevel);
    }

    void handleEdgeTablePixelFull (int x) const noexcept
    {
        for (int i = 0; i < rows; ++i)
            pixelAt (x, i)->blend (colour);
    }

    void handleEdgeTableLine (int x, int width, int alphaLevel) const noexcept
    {
        auto p = colour;
        p.multiplyAlpha (alphaLevel);
        fillRows (x, lineY, width, rows, p);
    }

    void handleEdgeTableLineFull (int x, int width) const noexcept  { fillRows (x, lineY, width, rows, colour); }

    void handleEdgeTableRectangle (int x, int y, int width, int height, int alphaLevel) noexcept
    {
        auto p = colour;
        p.multiplyAlpha (alphaLevel);
        setEdgeTableYPos (y);
        fillRows (x, y, width, height, p);
    }

    void handleEdgeTableRectangleFull (int x, int y, int width, int height) noexcept
    {
        handleEdgeTableRectangle (x, y, width, height, 255);
    }

private:
    static constexpr int rowsAhead = 8;

    juce::PixelARGB* pixelAt (int x, int rowBelow) const noexcept
    {
        return reinterpret_cast<juce::PixelARGB*> (reinterpret_cast<juce::uint8*> (line + x) + rowBelow * pixels.lineStride);
    }

    static void prefetch (const juce::uint8* address) noexcept
    {
       #if defined(__SSE2__)
        _mm_prefetch (reinterpret_cast<const char*> (address), _MM_HINT_T0);
       #else
        juce::ignoreUnused (address);
       #endif
    }

    void fillRows (int x, int y, int width, int height, juce::PixelARGB p) const noexcept
    {
        const auto stride = pixels.lineStride;
        const auto bytes = std::max (width, 1) * 4;

        for (auto* row = pixels.getLinePointer (y) + x * 4; --height >= 0; row += stride)
        {
            // A box's rows lie a whole image line apart, too far for the processor to guess:
            // fetching a few rows ahead keeps the blending from waiting on memory.
            if (height >= rowsAhead)
                for (int b = 0; b < bytes; b += 64)
                    prefetch (row + rowsAhead * stride + b);

            fillLine (reinterpret_cast<juce::PixelARGB*> (row), p, width);
        }
    }

    static void fillLine (juce::PixelARGB* dest, juce::PixelARGB p, int width) noexcept
    {
        // The framework's pixel loops touch one pixel even for a width below one.
        width = std::max (width, 1);

        if (p.getAlpha() >= 0xff)
            std::fill_n (dest, width, p);
        else
            blendLine (dest, p, width);
    }

    const juce::Image::BitmapData& pixels;
    juce::PixelARGB colour;
    const int repeatedRowIndex, repeats;
    juce::PixelARGB* line = nullptr;
    int lineY = 0, rows = 1;
};

/** What the framework's clip regions need of a renderer's state, with every solid fill going
    through SolidBlend; the filler has no other fills. */
struct BlendingState
{
    template <typename Iterator>
    void fillWithSolidColour (Iterator& iterator, juce::PixelARGB colour, bool replaceContents) const
    {
        juce::ignoreUnused (replaceContents);
        jassert (! replaceContents);
        SolidBlend filler (pixels, colour);
        iterator.iterate (filler);
    }

    template <typename... Arguments> void fillWithGradient (Arguments&&...) const          { jassertfalse; }
    template <typename... Arguments> void renderImageTransformed (Arguments&&...) const    { jassertfalse; }
    template <typename... Arguments> void renderImageUntransformed (Arguments&&...) const  { jassertfalse; }

    const juce::Image::BitmapData& pixels;
};

using RectangleListRegion = juce::RenderingHelpers::ClipRegions<BlendingState>::RectangleListRegion;

} // namespace

ImageShapeFiller::ImageShapeFiller (const juce::Image& image, const juce::RenderingHelpers::TranslationOrTransform& rendererTransform,
                                    const juce::RectangleList<int>& clipRegion)
    : pixels (image, juce::Image::BitmapData::readWrite),
      transform (rendererTransform),
      pathTransform (rendererTransform.getTransformWith ({})),
      clip (clipRegion)
{
    jassert (image.getFormat() == juce::Image::ARGB && pixels.pixelStride == 4 && ! transform.isRotated);
}

juce::Rectangle<int> ImageShapeFiller::getClipBounds() const noexcept
{
    return transform.deviceSpaceToUserSpace (clip.getBounds());
}

void ImageShapeFiller::setColour (juce::Colour newColour) noexcept
{
    colour = newColour.getPixelARGB();
}

void ImageShapeFiller::fillRect (juce::Rectangle<float> area)
{
    if (clip.isEmpty())
        return;

    BlendingState state { pixels };
    const RectangleListRegion region (clip);
    region.fillRectWithColour (state, toImage (area), colour);
}

bool ImageShapeFiller::fillPath (const juce::Path& path, juce::Rectangle<int> within)
{
    const auto box = toImage (within);

    if (clip.getNumRectangles() == 1)
    {
        // The common case, a clip of one rectangle, without a list to allocate.
        const auto narrowed = clip.getRectangle (0).getIntersection (box);

        if (narrowed.isEmpty())
            return false;

        if (! path.isEmpty() && intersects (path, narrowed))
            fillRows (path, narrowed);

        return true;
    }

    juce::RectangleList<int> narrowed (clip);
    narrowed.clipTo (box);

    if (narrowed.isEmpty())
        return false;

    if (path.isEmpty() || ! intersects (path, narrowed.getBounds()))
        return true;

    juce::EdgeTable table (narrowed.getBounds(), path, pathTransform);
    juce::RectangleList<int> outside (table.getMaximumBounds());

    if (outside.subtract (narrowed))
        for (const auto& r : outside)
            table.excludeRectangle (r);

    if (! table.isEmpty())
    {
        SolidBlend filler (pixels, colour);
        table.iterate (filler);
    }

    return true;
}

bool ImageShapeFiller::fillRoundedRectangle (juce::Rectangle<float> box, float cornerSize, juce::Rectangle<int> within)
{
    scratchPath.clear();
    scratchPath.addRoundedRectangle (box, cornerSize);

    if (clip.getNumRectangles() != 1)
        return fillPath (scratchPath, within);

    const auto narrowed = clip.getRectangle (0).getIntersection (toImage (within));

    if (narrowed.isEmpty())
        return false;

    if (scratchPath.isEmpty() || ! intersects (scratchPath, narrowed))
        return true;

    // Between its corners a rounded rectangle's rows are alike, two vertical edges each, in any
    // transform that does not rotate. The renderer's coverage of a row does not depend on the
    // rows around it, so the band's first row is worked out and painted down the band, which
    // stops a row short of the corners at each end for safety.
    const auto corner = juce::jmin (cornerSize, box.getHeight() * 0.5f);
    auto x = box.getX(), top = box.getY() + corner, bottom = box.getBottom() - corner;
    pathTransform.transformPoint (x, top);
    pathTransform.transformPoint (x, bottom);
    const auto bandTop = juce::jmax (narrowed.getY(), (int) std::ceil ((double) juce::jmin (top, bottom)) + 1);
    const auto bandBottom = juce::jmin (narrowed.getBottom(), (int) std::floor ((double) juce::jmax (top, bottom)) - 1);

    if (bandBottom - bandTop < 2)
        fillRows (scratchPath, narrowed);
    else
        fillRows (scratchPath, narrowed, bandTop, bandBottom - bandTop);

    return true;
}

bool ImageShapeFiller::intersects (const juce::Path& path, juce::Rectangle<int> clipBounds) const
{
    // The renderer's test before it builds a path's coverage table.
    return path.getBoundsTransformed (pathTransform).getSmallestIntegerContainer().intersects (clipBounds);
}

void ImageShapeFiller::fillRows (const juce::Path& path, juce::Rectangle<int> rows, int repeatedRow, int repeatCount)
{
    coverage.build (path, pathTransform, rows, { repeatedRow + 1, repeatedRow + repeatCount });
    SolidBlend filler (pixels, colour, repeatedRow, repeatCount);
    coverage.iterate (filler);
}

} // namespace Tessary::EditorWidgets
