/*
 * Builds, for one path, the per-row edge points and coverage levels that the framework's edge
 * table would hold for the same area, reusing its vectors from one call to the next. build resets
 * the row counts, then flattens each path element through addLine, addQuadratic and addCubic,
 * which all end in addEdgePoint, and finishes with settleLevels, which turns windings into levels
 * that iterate in the header reads. Storage is one flat grid of pointsPerRow slots per row, which
 * makeRoomOnRows widens for every row when any row fills. The counts must be reset for every row
 * of the area before the first edge is added.
 */
#include "PathCoverage.h"

#include <algorithm>
#include <cmath>

namespace Tessary::EditorWidgets
{

void PathCoverage::build (const juce::Path& path, const juce::AffineTransform& transform, juce::Rectangle<int> area,
                          juce::Range<int> rowsLeftOut)
{
    bounds = area;
    // Rows left out are moved into the area's frame, the same frame as the indices of counts: an
    // area at y 100 with rows [110, 120) left out gives [10, 20).
    skippedRows = rowsLeftOut - area.getY();
    toleranceSquared = juce::Path::defaultToleranceForMeasurement * juce::Path::defaultToleranceForMeasurement;

    // A negative height counts as zero rows.
    const auto rows = (size_t) juce::jmax (0, bounds.getHeight());

    // Both vectors only ever grow. Entries past this area's rows keep stale values, but no loop
    // reads past bounds.getHeight().
    if (counts.size() < rows)
        counts.resize (rows);

    std::fill_n (counts.begin(), rows, 0);

    if (pointsPerRow == 0)
        pointsPerRow = 8;

    if (points.size() < rows * (size_t) pointsPerRow)
        points.resize (rows * (size_t) pointsPerRow);

    // The counts are already zeroed here, so an empty area leaves nothing for iterate to read.
    if (bounds.isEmpty())
        return;

    const auto identity = transform.isIdentity();
    auto place = [&] (float& x, float& y)
    {
        if (! identity)
            transform.transformPoint (x, y);
    };

    // The current point and the start of the sub-path, as the framework's flattening keeps them.
    float x = 0.0f, y = 0.0f, startX = 0.0f, startY = 0.0f;

    for (juce::Path::Iterator element (path); element.next();)
    {
        auto x1 = element.x1, y1 = element.y1;

        switch (element.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                place (x1, y1);
                x = startX = x1;
                y = startY = y1;
                break;

            case juce::Path::Iterator::lineTo:
                place (x1, y1);
                addLine (x, y, x1, y1);
                x = x1;
                y = y1;
                break;

            case juce::Path::Iterator::quadraticTo:
            {
                auto x2 = element.x2, y2 = element.y2;
                place (x1, y1);
                place (x2, y2);
                addQuadratic (x, y, x1, y1, x2, y2);
                x = x2;
                y = y2;
                break;
            }

            case juce::Path::Iterator::cubicTo:
            {
                auto x2 = element.x2, y2 = element.y2, x3 = element.x3, y3 = element.y3;
                place (x1, y1);
                place (x2, y2);
                place (x3, y3);
                addCubic (x, y, x1, y1, x2, y2, x3, y3);
                x = x3;
                y = y3;
                break;
            }

            case juce::Path::Iterator::closePath:
                if (x != startX || y != startY)
                {
                    addLine (x, y, startX, startY);
                    x = startX;
                    y = startY;
                }
                break;

            default:
                break;
        }
    }

    // The path's own fill rule decides how windings become levels.
    settleLevels (path.isUsingNonZeroWinding());
}

void PathCoverage::addLine (float x1, float y1, float x2, float y2)
{
    // The framework's edge arithmetic to the letter, in 24.8 fixed point, so every level matches.
    const auto topLimit = scale * bounds.getY();
    // Heights go to 24.8 fixed point, so y 1.5 becomes 384. An edge whose two ends round to the
    // same height adds nothing.
    auto top = juce::roundToInt (y1 * 256.0f);
    auto bottom = juce::roundToInt (y2 * 256.0f);

    if (top == bottom)
        return;

    top -= topLimit;
    bottom -= topLimit;
    const auto startY = top;
    // An edge running downwards adds -1 per unit of height; an upward edge is swapped so that it
    // runs downwards and adds +1.
    int direction = -1;

    if (top > bottom)
    {
        std::swap (top, bottom);
        direction = 1;
    }

    // The edge is clipped to the area's rows, both given in fixed point.
    top = juce::jmax (top, 0);
    bottom = juce::jmin (bottom, scale * bounds.getHeight());

    if (top >= bottom)
        return;

    const auto leftLimit = scale * bounds.getX();
    const auto rightLimit = scale * bounds.getRight();
    const double startX = 256.0f * x1;
    // Each edge's x is worked out from the unclipped start, so clipping does not move it.
    const double multiplier = (x2 - x1) / (y2 - y1);
    // Shallow edges are sampled more than once per row: a slope of 3 gives 256 / 4 = 64, so four
    // samples a row, while steep edges take one sample per row.
    const auto stepSize = juce::jlimit (1, 256, 256 / (1 + (int) std::abs (multiplier)));

    do
    {
        const auto row = top / scale;

        // If the end of the rows left out lies past bottom, the loop ends there.
        if (skippedRows.contains (row))
        {
            // Stepping starts afresh on every row's boundary, so jumping to one changes nothing below.
            top = skippedRows.getEnd() * scale;
            continue;
        }

        // A step never crosses a row's boundary, because top & 255 is the offset within the row; x
        // is sampled at the middle of the step.
        const auto step = juce::jmin (stepSize, bottom - top, 256 - (top & 255));
        auto edgeX = juce::roundToInt (startX + multiplier * ((top + (step >> 1)) - startY));

        // The x is clamped so that every point lies in [leftLimit, rightLimit) of the area.
        if (edgeX < leftLimit)
            edgeX = leftLimit;
        else if (edgeX >= rightLimit)
            edgeX = rightLimit - 1;

        // The winding is weighted by the step's height, so an edge crossing a whole row adds ±256
        // to it.
        addEdgePoint (edgeX, row, direction * step);
        top += step;
    }
    while (top < bottom);
}

void PathCoverage::addQuadratic (float x1, float y1, float x2, float y2, float x3, float y3)
{
    // The framework's subdivision, in its order, halving until within its tolerance.
    const auto m1x = (x1 + x2) * 0.5f, m1y = (y1 + y2) * 0.5f;
    const auto m2x = (x2 + x3) * 0.5f, m2y = (y2 + y3) * 0.5f;
    const auto m3x = (m1x + m2x) * 0.5f, m3y = (m1y + m2y) * 0.5f;
    const auto errorX = m3x - x2, errorY = m3y - y2;

    const auto outsideTolerance = errorX * errorX + errorY * errorY > toleranceSquared;
    // Recursion stops once the float midpoints no longer separate, even if the tolerance is still
    // exceeded.
    const auto canBeSubdivided = (m3x != m1x && m3x != m2x) || (m3y != m1y && m3y != m2y);

    if (outsideTolerance && canBeSubdivided)
    {
        addQuadratic (x1, y1, m1x, m1y, m3x, m3y);
        addQuadratic (m3x, m3y, m2x, m2y, x3, y3);
    }
    else
    {
        addLine (x1, y1, m3x, m3y);
        addLine (m3x, m3y, x3, y3);
    }
}

void PathCoverage::addCubic (float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4)
{
    const auto m1x = (x1 + x2) * 0.5f, m1y = (y1 + y2) * 0.5f;
    const auto m2x = (x3 + x2) * 0.5f, m2y = (y3 + y2) * 0.5f;
    const auto m3x = (x3 + x4) * 0.5f, m3y = (y3 + y4) * 0.5f;
    const auto m4x = (m1x + m2x) * 0.5f, m4y = (m1y + m2y) * 0.5f;
    const auto m5x = (m3x + m2x) * 0.5f, m5y = (m3y + m2y) * 0.5f;

    const auto error1X = m4x - x2, error1Y = m4y - y2;
    const auto error2X = m5x - x3, error2Y = m5y - y3;

    const auto outsideTolerance = error1X * error1X + error1Y * error1Y > toleranceSquared
                               || error2X * error2X + error2Y * error2Y > toleranceSquared;
    const auto canBeSubdivided = (m4x != m1x && m4x != m2x) || (m4y != m1y && m4y != m2y)
                              || (m5x != m3x && m5x != m2x) || (m5y != m3y && m5y != m2y);

    if (outsideTolerance && canBeSubdivided)
    {
        // The curve is split at its parametric midpoint, and each half is tested again.
        const auto midX = (m4x + m5x) * 0.5f, midY = (m4y + m5y) * 0.5f;
        addCubic (x1, y1, m1x, m1y, m4x, m4y, midX, midY);
        addCubic (midX, midY, m5x, m5y, m3x, m3y, x4, y4);
    }
    else
    {
        addLine (x1, y1, m4x, m4y);
        addLine (m4x, m4y, m5x, m5y);
        addLine (m5x, m5y, x4, y4);
    }
}

void PathCoverage::addEdgePoint (int x, int row, int winding)
{
    auto& count = counts[(size_t) row];

    // Widening re-lays every row but leaves counts alone, so the reference count stays valid for
    // the increment below.
    if (count >= pointsPerRow)
        makeRoomOnRows (pointsPerRow * 2);

    points[(size_t) (row * pointsPerRow + count++)] = { x, winding };
}

void PathCoverage::makeRoomOnRows (int newPointsPerRow)
{
    const auto rows = (size_t) juce::jmax (0, bounds.getHeight());
    std::vector<Point> grown (rows * (size_t) newPointsPerRow);

    // Only each row's used points are copied into the wider grid.
    for (size_t y = 0; y < rows; ++y)
        std::copy_n (points.begin() + (std::ptrdiff_t) (y * (size_t) pointsPerRow), counts[y], grown.begin() + (std::ptrdiff_t) (y * (size_t) newPointsPerRow));

    points.swap (grown);
    pointsPerRow = newPointsPerRow;
}

void PathCoverage::settleLevels (bool nonZeroWinding) noexcept
{
    // From windings at each edge to the coverage level of the run that starts there.
    for (int y = 0; y < bounds.getHeight(); ++y)
    {
        const auto count = counts[(size_t) y];

        if (count <= 0)
            continue;

        auto* row = points.data() + y * pointsPerRow;
        std::sort (row, row + count);   // points at the same x are summed, in whatever order

        int written = 0, level = 0;

        for (int i = 0; i < count;)
        {
            const auto x = row[i].x;

            // The level is a running sum across the row: each x adds its windings to what came
            // before it, so the run that starts there carries the total.
            for (; i < count && row[i].x == x; ++i)
                level += row[i].level;

            // A winding of 256 is full coverage. Under non-zero winding anything at or above 256
            // becomes 255. Under even-odd the value folds with period 512 and mirrors above 255,
            // so 300 becomes 211 and 512 becomes 0.
            auto corrected = std::abs (level);

            if (corrected / scale != 0)
            {
                if (nonZeroWinding)
                {
                    corrected = 255;
                }
                else
                {
                    corrected &= 511;

                    if (corrected / scale != 0)
                        corrected = 511 - corrected;
                }
            }

            row[written++] = { x, corrected };
        }

        counts[(size_t) y] = written;
        // There is at least one written point, since count was positive. Zeroing the last one
        // leaves no coverage after the row's final edge.
        row[written - 1].level = 0;   // as the framework does, in case the windings did not close
    }
}

} // namespace Tessary::EditorWidgets
