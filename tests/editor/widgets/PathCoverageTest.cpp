#include "editor/widgets/PathCoverage.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using Tessary::EditorWidgets::PathCoverage;

namespace
{

/** Every call an edge table's iteration makes, in order: kind, row, x, width and level. */
struct CallRecorder
{
    using Call = std::array<int, 5>;

    void setEdgeTableYPos (int y)                         { row = y; }
    void handleEdgeTablePixel (int x, int level)          { calls.push_back ({ 0, row, x, 1, level }); }
    void handleEdgeTablePixelFull (int x)                 { calls.push_back ({ 1, row, x, 1, 255 }); }
    void handleEdgeTableLine (int x, int width, int level) { calls.push_back ({ 2, row, x, width, level }); }

    std::vector<Call> calls;
    int row = 0;
};

juce::Path makeShape (int kind, juce::Random& random, juce::Point<float> at)
{
    juce::Path path;
    const auto size = 2.0f + random.nextFloat() * 60.0f;

    switch (kind)
    {
        case 0:
            path.addRoundedRectangle (at.x, at.y, size, 1.0f + random.nextFloat() * 40.0f, random.nextFloat() * 12.0f);
            break;
        case 1:
            // Many edges crossing each row, more than a row holds at first.
            path.addStar (at + juce::Point<float> (size, size), 5 + random.nextInt (20), size * 0.3f, size, random.nextFloat());
            break;
        case 2:
        {
            juce::GlyphArrangement text;
            text.addLineOfText (juce::Font (8.0f + random.nextFloat() * 30.0f), "Wq@8%&", at.x, at.y + 30.0f);
            text.createPath (path);
            break;
        }
        default:
            path.startNewSubPath (at);
            path.quadraticTo (at.x + size, at.y - size * 0.5f, at.x + size, at.y + size);
            path.cubicTo (at.x, at.y + size * 2.0f, at.x + size * 1.5f, at.y, at.x - 3.0f, at.y + size * 0.7f);
            path.lineTo (at.x + size * 0.2f, at.y + size * 0.1f);
            path.closeSubPath();
            break;
    }

    path.setUsingNonZeroWinding (random.nextBool());
    return path;
}

} // namespace

// Rounded rectangles, stars, text and curves of both winding rules, near the origin and far from
// it, moved, scaled and sheared, over areas that cut them: every call of the iteration is the one
// the framework's edge table makes, and rows left out get none while the others keep theirs.
TEST (PathCoverage, IteratesAsTheFrameworksEdgeTable)
{
    juce::Random random (5);
    PathCoverage coverage;   // one for all cases, as the canvas keeps it

    for (int i = 0; i < 2000; ++i)
    {
        const auto far = random.nextBool() ? juce::Point<float> (1000.0f + random.nextFloat() * 2000.0f, 700.0f + random.nextFloat() * 900.0f)
                                           : juce::Point<float>();
        const auto at = far + juce::Point<float> (random.nextFloat() * 40.0f - 10.0f, random.nextFloat() * 40.0f - 10.0f);
        const auto path = makeShape (i % 4, random, at);

        juce::AffineTransform transform;

        switch (random.nextInt (4))
        {
            case 0:  break;
            case 1:  transform = juce::AffineTransform::translation (-far + juce::Point<float> ((float) random.nextInt (9), (float) random.nextInt (9))); break;
            case 2:  transform = juce::AffineTransform::translation (-far).scaled (0.5f + random.nextFloat() * 2.0f).translated (random.nextFloat(), random.nextFloat()); break;
            default: transform = juce::AffineTransform::translation (-far).sheared (0.3f, 0.0f).scaled (1.5f); break;
        }

        const auto shown = path.getBoundsTransformed (transform).getSmallestIntegerContainer();
        const juce::Rectangle<int> area (shown.getX() - 3 + random.nextInt (shown.getWidth() / 2 + 4), shown.getY() - 3 + random.nextInt (shown.getHeight() / 2 + 4),
                                         1 + random.nextInt (shown.getWidth() + 4), 1 + random.nextInt (shown.getHeight() + 4));
        const auto leftOut = random.nextBool() ? juce::Range<int>() : juce::Range<int>::withStartAndLength (area.getY() + random.nextInt (area.getHeight()), random.nextInt (20));

        CallRecorder expected, built;
        const juce::EdgeTable table (area, path, transform);
        table.iterate (expected);
        coverage.build (path, transform, area, leftOut);
        coverage.iterate (built);

        std::vector<CallRecorder::Call> kept;

        for (const auto& call : expected.calls)
            if (! leftOut.contains (call[1]))
                kept.push_back (call);

        ASSERT_EQ (built.calls, kept) << "case " << i << ": kind " << i % 4 << " at " << at.toString() << " area " << area.toString()
                                      << " rows left out " << leftOut.getStart() << " to " << leftOut.getEnd();
    }
}
