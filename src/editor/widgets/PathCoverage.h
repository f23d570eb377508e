#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace Tessary::EditorWidgets
{

/** A path's coverage of a rectangle of pixel rows, with the very values the framework's edge
    table gives for the same path, transform and rectangle: the same flattening of curves, the
    same fixed-point edges and levels, handed to a callback in the same calls as EdgeTable::iterate
    makes. Unlike an edge table it keeps its storage from one path to the next and can leave rows
    out, so the thousands of small shapes of a dense canvas cost no allocation each. */
class PathCoverage
{
public:
    /** Works out the coverage of the path, transformed, over area; rows from rowsLeftOut's start
        to its end get none (for rows the caller paints from another one). */
    void build (const juce::Path& path, const juce::AffineTransform& transform, juce::Rectangle<int> area,
                juce::Range<int> rowsLeftOut = {});

    /** Calls what juce::EdgeTable::iterate calls on the callback, for the same coverage. */
    template <typename Callback>
    void iterate (Callback& callback) const noexcept
    {
        for (int y = 0; y < bounds.getHeight(); ++y)
        {
            const auto* point = points.data() + y * pointsPerRow;
            int numPoints = counts[(size_t) y];

            if (--numPoints <= 0)
                continue;

            int x = point->x;
            int levelAccumulator = 0;
            callback.setEdgeTableYPos (bounds.getY() + y);

            while (--numPoints >= 0)
            {
                const int level = point->level;
                const int endX = (++point)->x;
                const int endOfRun = endX / scale;

                if (endOfRun == x / scale)
                {
                    // Within one pixel: kept for the next run's first pixel.
                    levelAccumulator += (endX - x) * level;
                }
                else
                {
                    levelAccumulator += (0x100 - (x & 0xff)) * level;
                    levelAccumulator /= scale;
                    x /= scale;

                    if (levelAccumulator > 0)
                    {
                        if (levelAccumulator >= 255)
                            callback.handleEdgeTablePixelFull (x);
                        else
                            callback.handleEdgeTablePixel (x, levelAccumulator);
                    }

                    if (level > 0)
                    {
                        const int numPix = endOfRun - ++x;

                        if (numPix > 0)
                            callback.handleEdgeTableLine (x, numPix, level);
                    }

                    levelAccumulator = (endX & 0xff) * level;
                }

                x = endX;
            }

            levelAccumulator /= scale;

            if (levelAccumulator > 0)
            {
                x /= scale;

                if (levelAccumulator >= 255)
                    callback.handleEdgeTablePixelFull (x);
                else
                    callback.handleEdgeTablePixel (x, levelAccumulator);
            }
        }
    }

private:
    static constexpr int scale = 256;

    struct Point
    {
        int x, level;   // the level is a winding until the levels are settled

        bool operator< (const Point& other) const noexcept  { return x < other.x; }
    };

    void addLine (float x1, float y1, float x2, float y2);
    void addQuadratic (float x1, float y1, float x2, float y2, float x3, float y3);
    void addCubic (float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);
    void addEdgePoint (int x, int row, int winding);
    void makeRoomOnRows (int pointsPerRow);
    void settleLevels (bool nonZeroWinding) noexcept;

    std::vector<Point> points;   // pointsPerRow for each row
    std::vector<int> counts;     // the points each row holds
    juce::Rectangle<int> bounds;
    juce::Range<int> skippedRows;
    int pointsPerRow = 0;
    float toleranceSquared = 0.0f;
};

} // namespace Tessary::EditorWidgets
