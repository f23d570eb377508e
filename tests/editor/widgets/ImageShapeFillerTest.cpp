/*
 * Checks that ImageShapeFiller, built from an image, a TranslationOrTransform and a clip list,
 * paints rectangles, paths and rounded rectangles with exactly the bytes a juce::Graphics on the
 * same image produces. The first test draws seeded random cases. Each case makes a noisy
 * background and copies it twice. One copy is painted through Graphics with the same clip, origin
 * or transform, plus an extra clip for the non-rectangle shapes. The other copy is painted through
 * the filler, and the two are compared byte by byte. The second test checks that the filler's clip
 * bounds and its report of an emptied clip agree with Graphics.
 */
#include "editor/widgets/ImageShapeFiller.h"

#include <gtest/gtest.h>

#include <cstring>

using Tessary::EditorWidgets::ImageShapeFiller;

namespace
{

// Kept small, so shapes and clips placed with margins around it often cross its edges.
constexpr int imageWidth = 96, imageHeight = 72;

/** Premultiplied pixels of every opacity, so each blend's rounding shows. */
juce::Image makeBackground (juce::Random& random)
{
    juce::Image image (juce::Image::ARGB, imageWidth, imageHeight, false);
    // The image is created without clearing, so this loop must write every pixel.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < imageHeight; ++y)
    {
        for (int x = 0; x < imageWidth; ++x)
        {
            // A quarter of the pixels are opaque and the rest have any alpha, so blends onto both
            // solid and translucent backgrounds are compared.
            const auto alpha = (juce::uint8) (random.nextInt (4) == 0 ? 255 : random.nextInt (256));
            pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                                       (juce::uint8) random.nextInt (256), alpha));
        }
    }

    return image;
}

juce::Rectangle<float> randomBox (juce::Random& random, float maxWidth, float maxHeight)
{
    // The 0.2 floor keeps every box non-empty; widths run from 0.2 to 0.2 plus maxWidth.
    const auto w = 0.2f + random.nextFloat() * maxWidth;
    const auto h = 0.2f + random.nextFloat() * maxHeight;
    // Positions start at -8, so boxes can begin off the left or top edge, and they can reach past
    // the right and bottom edges.
    return { -8.0f + random.nextFloat() * (imageWidth + 8.0f), -8.0f + random.nextFloat() * (imageHeight + 8.0f), w, h };
}

juce::RectangleList<int> randomClip (juce::Random& random)
{
    juce::RectangleList<int> clip;
    // One clip in three has 1 to 3 rectangles (1 + nextInt (3)); the others have one.
    const auto pieces = random.nextInt (3) == 0 ? 1 + random.nextInt (3) : 1;

    for (int i = 0; i < pieces; ++i)
    {
        const auto x = random.nextInt (imageWidth), y = random.nextInt (imageHeight);
        // Each piece starts up to 40 px left of and above a random point and measures 8–97 by
        // 8–77, so it may stick out of the image.
        clip.add ({ x - 40 + random.nextInt (40), y - 40 + random.nextInt (40), 8 + random.nextInt (90), 8 + random.nextInt (70) });
    }

    return clip;
}

/** Pixels whose bytes differ between the two images. */
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    // Only a's size is walked, so both images must be ARGB of the same size; comparing the 4 raw
    // bytes makes any rounding difference in a premultiplied channel count.
    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly), second (b, juce::Image::BitmapData::readOnly);
    int count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += std::memcmp (first.getPixelPointer (x, y), second.getPixelPointer (x, y), 4) != 0 ? 1 : 0;

    return count;
}

} // namespace

// Rectangles, paths and rounded rectangles of every size the canvas paints (tall thin handles
// with many alike rows, bars, badges, note bodies) at fractional places, in colours from clear to
// opaque, under clips of one and of several rectangles, moved by whole pixels or scaled and moved
// by fractions of one: every pixel the same as a Graphics on the image gives the same calls.
TEST (ImageShapeFiller, FillsEveryShapeWithTheFrameworksPixels)
{
    enum Shape { rectangle, path, roundedRectangle, shapeCount };
    const char* const shapeNames[] = { "rectangle", "path", "rounded rectangle" };
    // A fixed seed makes every case reproducible from the case number in the failure message, as
    // long as the order of random draws below is kept.
    juce::Random random (11);

    for (int i = 0; i < 3000; ++i)
    {
        // Cycling the shapes gives each of the three 1000 of the 3000 cases.
        const auto shape = (Shape) (i % shapeCount);
        const auto tall = random.nextBool();
        // A third of the shapes lie far from the origin, as on a long timeline, where the same
        // fractions round differently.
        const auto far = random.nextInt (3) == 0 ? juce::Point<int> (1300 + random.nextInt (1500), 800 + random.nextInt (900)) : juce::Point<int>();
        // Tall boxes are at most 4.2 wide and 80.2 high; the others are at most 60.2 by 30.2.
        const auto box = randomBox (random, tall ? 4.0f : 60.0f, tall ? 80.0f : 30.0f) + far.toFloat();
        // One box in five gets a corner of half its width, giving round ends; the rest get corners
        // of 0 to 9.
        const auto corner = random.nextInt (5) == 0 ? box.getWidth() * 0.5f : random.nextFloat() * 9.0f;
        // A quarter of the cases use a rectangle hugging the box, grown by 0 to 3 px, so it cuts
        // the shape. The rest use a rectangle around the whole image, shifted by far, so it still
        // surrounds a far shape.
        const auto within = random.nextInt (4) == 0 ? box.getSmallestIntegerContainer().expanded (random.nextInt (4))
                                                    : juce::Rectangle<int> (-20, -20, imageWidth + 40, imageHeight + 40) + far;
        // The range {-6, 7} yields -6 to 6; subtracting far brings far shapes back over the image.
        const juce::Point<int> origin (random.nextInt ({ -6, 7 }) - far.x, random.nextInt ({ -6, 7 }) - far.y);
        const float scales[] = { 0.75f, 1.25f, 1.5f, 2.0f };
        const auto scaled = random.nextBool();
        const auto scale = scales[random.nextInt (4)];
        // The shape is moved back from far, scaled, then shifted by a fraction between -2 and 2,
        // so its edges land between pixels.
        const auto scaling = juce::AffineTransform::translation (-far.toFloat())
                                 .scaled (scale)
                                 .translated (random.nextFloat() * 4.0f - 2.0f, random.nextFloat() * 4.0f - 2.0f);
        // Receives the same choice of transform or origin that the Graphics gets below, so both
        // paint in the same coordinates.
        juce::RenderingHelpers::TranslationOrTransform transform;

        if (scaled)
            transform.addTransform (scaling);
        else
            transform.setOrigin (origin);

        const auto clip = randomClip (random);
        const juce::Colour colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                   (juce::uint8) (random.nextInt (5) == 0 ? 255 : random.nextInt (256)));

        juce::Path outline;
        outline.addRoundedRectangle (box, corner);
        outline.addTriangle (box.getTopLeft(), box.getBottomRight(), box.getBottomLeft().translated (-3.0f, 0.0f));
        outline.startNewSubPath (box.getCentre());
        outline.quadraticTo (box.getTopRight().translated (4.0f, -2.0f), box.getBottomRight());
        outline.lineTo (box.getCentreX(), box.getBottom() + 1.5f);
        outline.setUsingNonZeroWinding (random.nextBool());

        const auto background = makeBackground (random);
        auto expected = background.createCopy();
        auto filled = background.createCopy();

        {
            juce::Graphics g (expected);

            // The clip is applied in image coordinates before any transform; if it leaves nothing,
            // nothing is drawn.
            if (g.reduceClipRegion (clip))
            {
                if (scaled)
                    g.addTransform (scaling);
                else
                    g.setOrigin (origin);

                g.setColour (colour);

                if (shape == rectangle)
                {
                    g.fillRect (box);
                }
                else
                {
                    const juce::Graphics::ScopedSaveState saved (g);

                    // Applied after the origin or transform, so within is in the shape's own
                    // coordinates, as the filler's within argument is.
                    if (g.reduceClipRegion (within))
                    {
                        if (shape == path)
                            g.fillPath (outline);
                        else
                            g.fillRoundedRectangle (box, corner);
                    }
                }
            }
        }

        // The filler takes the clip already cut to the image. When that leaves nothing, the filler
        // is skipped and the image must still equal the untouched Graphics copy.
        juce::RectangleList<int> held (expected.getBounds());
        held.clipTo (clip);

        if (! held.isEmpty())
        {
            ImageShapeFiller filler (filled, transform, held);
            filler.setColour (colour);

            if (shape == rectangle)
                filler.fillRect (box);
            else if (shape == path)
                filler.fillPath (outline, within);
            else
                filler.fillRoundedRectangle (box, corner, within);
        }

        ASSERT_EQ (differingPixels (expected, filled), 0)
            << "case " << i << ": " << shapeNames[shape] << " " << box.toString() << " corner " << corner << " within " << within.toString()
            << " transform " << transform.getTransform().mat00 << " " << transform.getTransform().mat02 << " " << transform.getTransform().mat12
            << " clip of " << clip.getNumRectangles() << " " << clip.getBounds().toString()
            << " colour " << colour.toDisplayString (true);
    }
}

// What a filler reports about its clip is what the Graphics would: the bounds in local
// coordinates, and whether a narrowed clip is left with anything.
TEST (ImageShapeFiller, ReportsItsClipAsTheGraphicsWould)
{
    juce::Image image (juce::Image::ARGB, imageWidth, imageHeight, true);
    juce::RectangleList<int> clip ({ 10, 5, 30, 20 });
    clip.add ({ 50, 40, 10, 10 });

    // With origin {-4, 3}, local coordinates are image ones plus (4, -3): the clip's bounds (10,
    // 5) to (60, 50) become (14, 2, 50, 45).
    ImageShapeFiller filler (image, juce::RenderingHelpers::TranslationOrTransform ({ -4, 3 }), clip);
    juce::Graphics g (image);
    g.reduceClipRegion (clip);
    g.setOrigin ({ -4, 3 });

    EXPECT_EQ (filler.getClipBounds(), g.getClipBounds());
    // Within {44, 0, 8, 36} is image x 40–48, y 3–39. The first piece ends before x 40 and the
    // second starts at x 50, so nothing is left and the call returns false.
    EXPECT_FALSE (filler.fillRoundedRectangle ({ 20.0f, 20.0f, 5.0f, 5.0f }, 2.0f, { 44, 0, 8, 36 }));
    // Within is image x 36–56, y 33–53, which meets the second piece at x 50–56, y 40–50, so the
    // call returns true even though the box itself lies outside that area.
    EXPECT_TRUE (filler.fillRoundedRectangle ({ 20.0f, 20.0f, 5.0f, 5.0f }, 2.0f, { 40, 30, 20, 20 }));
}
