#include "TimelineCanvas.h"

#include "ImageShapeFiller.h"

#include "editor/EditorTexts.h"
#include "editor/theme/TessaryTheme.h"
#include "kit/PopupMenuPlacement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace Tessary::EditorWidgets
{

namespace
{
namespace Mocha = TessaryTheme::Mocha;

const juce::String eventLimitMessage { "This Pattern has reached its event limit" };

int floorDiv (int value, int divisor) noexcept
{
    const auto quotient = value / divisor;
    return (value % divisor != 0 && ((value < 0) != (divisor < 0))) ? quotient - 1 : quotient;
}

juce::String dynamicMark (int velocity)
{
    if (velocity < 32)  return "pp";
    if (velocity < 52)  return "p";
    if (velocity < 72)  return "mp";
    if (velocity < 92)  return "mf";
    if (velocity < 112) return "f";
    return "ff";
}

juce::String iconSvg (juce::Colour colour, const juce::String& shapes)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"#"
           + colour.toDisplayString (false).toUpperCase()
           + "\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">" + shapes + "</svg>";
}

// Built once: a font is a shared object whose construction shows in a paint of many notes.
const juce::Font& noteFont()
{
    static const juce::Font font (9.5f, juce::Font::bold);
    return font;
}

/** What a clip with these bounds is narrowed to for painting the area: its rows, and what lies
    right of its left edge. The renderer builds a path's coverage table over the whole height of
    the clip, which for a canvas of small shapes is most of the painting's cost; the clip's right
    edge stays where it was, because the renderer moves a path's edges beyond it onto its last
    pixel column, and a shape must come out the same whether the whole canvas or a strip of it is
    painted. */
juce::Rectangle<int> narrowedClip (juce::Rectangle<float> area, juce::Rectangle<int> clipBounds)
{
    // Two pixels of room for the rounding of a scaled context.
    const auto box = area.getSmallestIntegerContainer().expanded (2);
    return box.withRight (juce::jmax (box.getRight(), clipBounds.getRight() + 2));
}

bool narrowClipTo (juce::Graphics& g, juce::Rectangle<float> area)
{
    return g.reduceClipRegion (narrowedClip (area, g.getClipBounds()));
}

/** A note's solid shapes painted through the framework's renderer. */
struct GraphicsShapes
{
    void setColour (juce::Colour colour)                { g.setColour (colour); }
    void fillRect (juce::Rectangle<float> area)         { g.fillRect (area); }

    void fillPathWithin (const juce::Path& path, juce::Rectangle<float> area)
    {
        const juce::Graphics::ScopedSaveState saved (g);

        if (narrowClipTo (g, area))
            g.fillPath (path);
    }

    void fillRoundedRectangleWithin (juce::Rectangle<float> box, float cornerSize)
    {
        const juce::Graphics::ScopedSaveState saved (g);

        if (narrowClipTo (g, box))
            g.fillRoundedRectangle (box, cornerSize);
    }

    /** An empty path to build a shape in, its storage kept from the last one. */
    juce::Path& emptyPath()                             { scratch.clear(); return scratch; }

    juce::Graphics& g;
    juce::Path scratch {};
};

/** The same shapes written straight into the image the renderer paints, with its pixels. */
struct FilledShapes
{
    void setColour (juce::Colour colour)                { filler.setColour (colour); }
    void fillRect (juce::Rectangle<float> area)         { filler.fillRect (area); }

    void fillPathWithin (const juce::Path& path, juce::Rectangle<float> area)
    {
        filler.fillPath (path, narrowedClip (area, filler.getClipBounds()));
    }

    void fillRoundedRectangleWithin (juce::Rectangle<float> box, float cornerSize)
    {
        filler.fillRoundedRectangle (box, cornerSize, narrowedClip (box, filler.getClipBounds()));
    }

    juce::Path& emptyPath()                             { return filler.emptyPath(); }

    ImageShapeFiller& filler;
};

template <typename Shapes>
void fillSmallRoundedRectangleWith (Shapes& shapes, juce::Rectangle<float> box, float cornerSize)
{
    if (! box.isEmpty())
        shapes.fillRoundedRectangleWithin (box, cornerSize);
}

/** Fills a rounded box as two thin rounded caps and a rectangle between them, split on whole
    pixel rows so no seam shows: the same shape as one rounded rectangle, but the renderer
    rasterises only the caps as paths, which matters for tall notes by the thousand. */
template <typename Shapes>
void fillRoundedBox (Shapes& shapes, juce::Rectangle<float> box, float cornerSize)
{
    const auto corner = juce::jmin (cornerSize, box.getWidth() * 0.5f, box.getHeight() * 0.5f);
    const auto capTop = std::ceil (box.getY() + corner);
    const auto capBottom = std::floor (box.getBottom() - corner);

    if (capBottom - capTop < 4.0f)
    {
        fillSmallRoundedRectangleWith (shapes, box, cornerSize);
        return;
    }

    const auto x = box.getX(), y = box.getY(), right = box.getRight(), bottom = box.getBottom();
    const auto handle = corner * 0.45f;   // the framework's own curve for rounded corners

    auto& top = shapes.emptyPath();
    top.startNewSubPath (x, capTop);
    top.lineTo (x, y + corner);
    top.cubicTo (x, y + handle, x + handle, y, x + corner, y);
    top.lineTo (right - corner, y);
    top.cubicTo (right - handle, y, right, y + handle, right, y + corner);
    top.lineTo (right, capTop);
    top.closeSubPath();
    shapes.fillPathWithin (top, { x, y, box.getWidth(), capTop - y });

    shapes.fillRect (juce::Rectangle<float> (x, capTop, box.getWidth(), capBottom - capTop));

    auto& lower = shapes.emptyPath();
    lower.startNewSubPath (right, capBottom);
    lower.lineTo (right, bottom - corner);
    lower.cubicTo (right, bottom - handle, right - handle, bottom, right - corner, bottom);
    lower.lineTo (x + corner, bottom);
    lower.cubicTo (x + handle, bottom, x, bottom - handle, x, bottom - corner);
    lower.lineTo (x, capBottom);
    lower.closeSubPath();
    shapes.fillPathWithin (lower, { x, capBottom, box.getWidth(), bottom - capBottom });
}

bool isWhole (double value) noexcept
{
    return std::abs (value - std::round (value)) <= 1.0e-9;
}

/** The software renderer keeps its state to itself, but an image drawn in place of shapes must
    be rendered at the very same physical pixels: this reads the state the renderer paints with. */
struct RendererState : juce::LowLevelGraphicsSoftwareRenderer
{
    static juce::RenderingHelpers::SoftwareRendererSavedState* of (juce::Graphics& g)
    {
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
        return renderer != nullptr ? ((*renderer).*(&RendererState::stack)).operator->() : nullptr;
    }
};

/** The renderer's clip where it is a list of rectangles. */
using RendererClip = juce::RenderingHelpers::ClipRegions<juce::RenderingHelpers::SoftwareRendererSavedState>::RectangleListRegion;

/** Draws an image whose every pixel is opaque as Graphics::drawImageAt draws it in a context
    moved by whole pixels and clipped to rectangles, where both images are ARGB: an opaque pixel
    blended over another is that pixel, so the rows are copied. False when the context is any
    other, for the caller to draw the image itself. */
bool copyOpaqueImage (juce::Graphics& g, const juce::Image& image, juce::Point<int> at)
{
    auto* state = RendererState::of (g);

    if (state == nullptr)
        return false;

    if (state->clip == nullptr || ! image.isValid())
        return true;

    auto* region = dynamic_cast<RendererClip*> (state->clip.get());

    if (region == nullptr || ! state->transform.isOnlyTranslated || ! state->fillType.isColour() || ! state->fillType.colour.isOpaque()
        || state->image.getFormat() != juce::Image::ARGB || image.getFormat() != juce::Image::ARGB)
        return false;

    const auto origin = at + state->transform.offset;
    const auto area = juce::Rectangle<int> (origin.x, origin.y, image.getWidth(), image.getHeight()).getIntersection (state->image.getBounds());
    const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData target (state->image, juce::Image::BitmapData::readWrite);

    if (source.pixelStride != 4 || target.pixelStride != 4)
        return false;

    for (const auto& r : region->clip)
    {
        const auto copied = r.getIntersection (area);

        for (int y = copied.getY(); y < copied.getBottom(); ++y)
            std::memcpy (target.getPixelPointer (copied.getX(), y), source.getPixelPointer (copied.getX() - origin.x, y - origin.y),
                         (size_t) copied.getWidth() * 4);
    }

    return true;
}

bool sameNumber (double a, double b) noexcept
{
    return a == b || (std::isnan (a) && std::isnan (b));
}

/** The Pattern has the same lanes, length and grid: where a note lies on the canvas then depends
    on the note alone. */
bool sameLanes (const Tessary::Performance& a, const Tessary::Performance& b) noexcept
{
    if (! sameNumber (a.lengthBeats, b.lengthBeats) || a.quantization != b.quantization || a.voices.size() != b.voices.size())
        return false;

    for (size_t i = 0; i < a.voices.size(); ++i)
        if (a.voices[i].id != b.voices[i].id || a.voices[i].name != b.voices[i].name)
            return false;

    return true;
}

/** The note looks the same on the canvas: everything painting it reads is equal. */
bool looksTheSame (const Tessary::NoteEvent& x, const Tessary::NoteEvent& y) noexcept
{
    return sameNumber (x.startBeat, y.startBeat) && sameNumber (x.durationBeats, y.durationBeats)
        && x.voiceId == y.voiceId && x.velocity == y.velocity && sameNumber (x.chance, y.chance)
        && x.octave == y.octave && x.target.basis == y.target.basis && x.target.index == y.target.index
        && x.target.fixedMidiNote == y.target.fixedMidiNote && x.target.chromaticOffset == y.target.chromaticOffset;
}
/** The notes that look different in a Pattern's edit, by their index before and after it: notes
    edited in place, or the one note added or removed (the others keep their order, so they are
    painted in the same order over each other). False when the notes changed otherwise. */
bool findChangedNotes (const std::vector<Tessary::NoteEvent>& before, const std::vector<Tessary::NoteEvent>& after,
                       std::vector<int>& changedBefore, std::vector<int>& changedAfter)
{
    if (before.size() == after.size())
    {
        for (size_t i = 0; i < after.size(); ++i)
        {
            if (! looksTheSame (before[i], after[i]))
            {
                changedBefore.push_back ((int) i);
                changedAfter.push_back ((int) i);
            }
        }

        return true;
    }

    const auto removed = before.size() == after.size() + 1;

    if (! removed && after.size() != before.size() + 1)
        return false;

    const auto& longer = removed ? before : after;
    const auto& shorter = removed ? after : before;
    size_t odd = 0;

    while (odd < shorter.size() && looksTheSame (longer[odd], shorter[odd]))
        ++odd;

    for (auto i = odd; i < shorter.size(); ++i)
        if (! looksTheSame (longer[i + 1], shorter[i]))
            return false;

    (removed ? changedBefore : changedAfter).push_back ((int) odd);
    return true;
}

} // namespace

//==============================================================================
TimelineCanvas::TimelineCanvas()
{
    setOpaque (true);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
}

TimelineCanvas::~TimelineCanvas() = default;

void TimelineCanvas::setPerformance (const Tessary::Performance& pattern, bool isEditable)
{
    juce::String selectedId;

    if (hasValidSelection())
        selectedId = performance.notes[(size_t) selectedNoteIndex].id;

    performance = pattern;
    editable = isEditable;
    selectedNoteIndex = -1;

    if (selectedId.isNotEmpty())
    {
        for (size_t i = 0; i < performance.notes.size(); ++i)
        {
            if (performance.notes[i].id == selectedId)
            {
                selectedNoteIndex = (int) i;
                break;
            }
        }
    }

    hoveredNoteIndex = mouseOver ? noteIndexAt (lastMousePosition) : -1;
    updateCursor();
    endGesture();
    repaint();
}

void TimelineCanvas::duplicateSelectedNote()
{
    if (! editable || ! hasValidSelection())
        return;

    if (eventCount() >= maxPatternEvents)
    {
        reportEventLimit();
        return;
    }

    if (onEditStarted)
        onEditStarted();

    auto copy = performance.notes[(size_t) selectedNoteIndex];
    copy.id = makeUniqueNoteId();

    const auto grid = gridBeats();
    const auto step = grid > 0.0 ? grid : 0.25;
    auto start = clampedStartBeat (copy.startBeat + step);

    // A note on the last grid position cannot move later: the copy goes one step earlier.
    if (std::abs (start - copy.startBeat) <= 1.0e-9)
        start = clampedStartBeat (copy.startBeat - step);

    copy.startBeat = start;
    performance.notes.push_back (copy);
    selectedNoteIndex = (int) performance.notes.size() - 1;

    if (onSelectionChanged)
        onSelectionChanged();

    if (onPatternEdited)
        onPatternEdited();

    repaint();
}

void TimelineCanvas::deleteSelectedNote()
{
    if (! editable || ! hasValidSelection())
        return;

    if (onEditStarted)
        onEditStarted();

    performance.notes.erase (performance.notes.begin() + selectedNoteIndex);
    selectedNoteIndex = -1;
    // Indices after the deleted note have moved down; the hovered one is found again.
    hoveredNoteIndex = mouseOver ? noteIndexAt (lastMousePosition) : -1;

    if (onSelectionChanged)
        onSelectionChanged();

    if (onPatternEdited)
        onPatternEdited();

    repaint();
}

void TimelineCanvas::endGesture() noexcept
{
    dragMode = DragMode::none;
    gestureChangedPattern = false;
    gestureEditStarted = false;
    drawDragStarted = false;
}

//==============================================================================
juce::Rectangle<float> TimelineCanvas::timelineArea() const noexcept
{
    const auto width = (float) juce::jmax (0, getWidth() - 12);
    const auto height = (float) juce::jmax (0, getHeight() - 12);
    return { 52.0f, 6.0f, juce::jmax (0.0f, width - 46.0f), juce::jmax (0.0f, height - 18.0f) };
}

double TimelineCanvas::displayedBeats() const noexcept
{
    // Short Patterns too: the ruler spans exactly what the mouse maps to, so clicks land on
    // the beat under the pointer.
    return std::isfinite (performance.lengthBeats) ? juce::jmax (0.0, performance.lengthBeats) : 0.0;
}

double TimelineCanvas::beatAt (float x) const noexcept
{
    const auto area = timelineArea();

    if (area.getWidth() <= 0.0f)
        return 0.0;

    return displayedBeats() * juce::jlimit (0.0, 1.0, (double) (x - area.getX()) / (double) area.getWidth());
}

int TimelineCanvas::voiceAt (float y) const noexcept
{
    const auto count = (int) performance.voices.size();

    if (count == 0)
        return 0;

    const auto area = timelineArea();
    const auto laneHeight = area.getHeight() / (float) count;
    const auto row = laneHeight > 0.0f ? juce::jlimit (0, count - 1, (int) ((y - area.getY()) / laneHeight)) : 0;
    return performance.voices[(size_t) (count - 1 - row)].id;
}

juce::Rectangle<float> TimelineCanvas::noteBounds (const Tessary::NoteEvent& note) const noexcept
{
    const auto area = timelineArea();
    const auto count = (int) performance.voices.size();
    const auto laneHeight = area.getHeight() / (float) juce::jmax (1, count);

    int lane = 0;

    for (int i = 0; i < count; ++i)
    {
        if (performance.voices[(size_t) i].id == note.voiceId)
        {
            lane = i;
            break;
        }
    }

    const auto row = (float) juce::jmax (0, count - 1 - lane);
    const auto height = juce::jmax (14.0f, laneHeight - 8.0f);
    const auto y = area.getY() + (row + 0.5f) * laneHeight - height * 0.5f;

    const auto span = displayedBeats();
    const auto startFraction = span > 0.0 ? note.startBeat / span : 0.0;
    const auto lengthFraction = span > 0.0 ? note.durationBeats / span : 0.0;
    const auto x = area.getX() + (float) startFraction * area.getWidth();
    const auto width = juce::jmin (area.getRight() - x, juce::jmax (5.0f, (float) lengthFraction * area.getWidth()));

    return { x, y, juce::jmax (0.0f, width), height };
}

bool TimelineCanvas::isResizeHandleAt (juce::Point<float> position, int index) const noexcept
{
    if (index < 0 || index >= (int) performance.notes.size())
        return false;

    const auto bounds = noteBounds (performance.notes[(size_t) index]);
    const auto reach = juce::jlimit (2.0f, 8.0f, 0.35f * bounds.getWidth());
    return bounds.expanded (2.0f, 3.0f).contains (position) && std::abs (position.x - bounds.getRight()) <= reach;
}

double TimelineCanvas::gridBeats() const noexcept
{
    switch (performance.quantization)
    {
        case Tessary::Quantization::free:         return 0.0;
        case Tessary::Quantization::quarter:      return 1.0;
        case Tessary::Quantization::eighth:       return 0.5;
        case Tessary::Quantization::sixteenth:    return 0.25;
        case Tessary::Quantization::thirtySecond: return 0.125;
        default:                                  return 0.25;
    }
}

double TimelineCanvas::snapped (double beat) const noexcept
{
    const auto grid = gridBeats();
    return grid > 0.0 ? std::round (beat / grid) * grid : beat;
}

double TimelineCanvas::clampedStartBeat (double beat) const noexcept
{
    const auto length = performance.lengthBeats;
    const auto grid = gridBeats();
    auto latest = juce::jmax (length - 0.125, 0.0);

    if (grid > 0.0)
        latest = std::floor ((latest + 1.0e-9) / grid) * grid;

    const auto inside = beat < 0.0 ? 0.0 : juce::jmin (beat, juce::jmax (length, 0.0));
    return juce::jlimit (0.0, latest, snapped (inside));
}

juce::String TimelineCanvas::makeUniqueNoteId() const
{
    const auto isUsed = [this] (const juce::String& id)
    {
        for (const auto& note : performance.notes)
            if (note.id == id)
                return true;

        for (const auto& pedal : performance.pedal)
            if (pedal.id == id)
                return true;

        return false;
    };

    for (auto k = (juce::int64) performance.notes.size() + 1;; ++k)
    {
        const auto candidate = "note-user-" + juce::String (k);

        if (! isUsed (candidate))
            return candidate;
    }
}

int TimelineCanvas::noteIndexAt (juce::Point<float> position) const noexcept
{
    for (auto i = (int) performance.notes.size() - 1; i >= 0; --i)
        if (noteBounds (performance.notes[(size_t) i]).contains (position))
            return i;

    return -1;
}

juce::String TimelineCanvas::laneLabel (const Tessary::Voice& voice, int position)
{
    // Voices that still carry their generated name read as lines A, B, ... from the bottom.
    if (voice.name == "Voice " + juce::String (position + 1))
        return "Line " + juce::String::charToString ((juce::juce_wchar) ('A' + position));

    return voice.name;
}

//==============================================================================
bool TimelineCanvas::hasValidSelection() const noexcept
{
    return selectedNoteIndex >= 0 && selectedNoteIndex < (int) performance.notes.size();
}

int TimelineCanvas::eventCount() const noexcept
{
    return (int) (performance.notes.size() + performance.pedal.size());
}

void TimelineCanvas::beginEditOnce()
{
    if (gestureEditStarted)
        return;

    gestureEditStarted = true;

    if (onEditStarted)
        onEditStarted();
}

void TimelineCanvas::reportEventLimit()
{
    if (onStatusMessage)
        onStatusMessage (eventLimitMessage);
}

void TimelineCanvas::updateCursor()
{
    if (! mouseOver)
        setMouseCursor (juce::MouseCursor::NormalCursor);
    else if (hoveredNoteIndex >= 0 && hoveredNoteIndex < (int) performance.notes.size())
        setMouseCursor (isResizeHandleAt (lastMousePosition, hoveredNoteIndex) ? juce::MouseCursor::LeftRightResizeCursor
                                                                                : juce::MouseCursor::DraggingHandCursor);
    else
        setMouseCursor (timelineArea().contains (lastMousePosition) ? juce::MouseCursor::CrosshairCursor
                                                                     : juce::MouseCursor::NormalCursor);
}

//==============================================================================
juce::PopupMenu TimelineCanvas::makeNoteMenu() const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());

    juce::PopupMenu::Item duplicate ("Duplicate Note");
    duplicate.itemID = 1;
    duplicate.isEnabled = editable;
    duplicate.shortcutKeyDescription = "Cmd/Ctrl+D";
    menu.addItem (std::move (duplicate));

    juce::PopupMenu::Item remove ("Delete Note");
    remove.itemID = 2;
    remove.isEnabled = editable;
    remove.shortcutKeyDescription = "Delete";
    menu.addItem (std::move (remove));

    return menu;
}

void TimelineCanvas::showNoteMenu (int index)
{
    if (index < 0 || index >= (int) performance.notes.size())
        return;

    const auto noteArea = localAreaToGlobal (noteBounds (performance.notes[(size_t) index]).toNearestInt());
    const auto options = halvern::PopupMenuPlacement::placeWithinEditor (juce::PopupMenu::Options()
                                                                             .withTargetComponent (this)
                                                                             .withTargetScreenArea (noteArea));

    makeNoteMenu().showMenuAsync (options, [safeThis = juce::Component::SafePointer<TimelineCanvas> (this)] (int result)
    {
        if (safeThis != nullptr)
            safeThis->handleNoteMenuResult (result);
    });
}

void TimelineCanvas::handleNoteMenuResult (int result)
{
    // The choice acts on the selection as it is now, which a re-sync may have changed.
    if (result == 1)
        duplicateSelectedNote();
    else if (result == 2 && editable && hasValidSelection())
        deleteSelectedNote();
}

//==============================================================================
void TimelineCanvas::mouseMove (const juce::MouseEvent& event)
{
    const auto before = getHoverView();
    mouseOver = true;
    lastMousePosition = event.position;
    hoveredNoteIndex = noteIndexAt (event.position);
    updateCursor();
    repaintHoverChange (before);
}

void TimelineCanvas::mouseExit (const juce::MouseEvent&)
{
    const auto before = getHoverView();
    mouseOver = false;
    hoveredNoteIndex = -1;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaintHoverChange (before);
}

void TimelineCanvas::focusGained (FocusChangeType)
{
    repaint();
}

void TimelineCanvas::focusLost (FocusChangeType)
{
    repaint();
}

//==============================================================================
juce::Rectangle<float> TimelineCanvas::ghostNoteBounds() const noexcept
{
    const auto area = timelineArea();

    if (! editable || ! mouseOver || dragMode != DragMode::none || hoveredNoteIndex >= 0
        || ! area.contains (lastMousePosition) || performance.voices.empty())
        return {};

    Tessary::NoteEvent ghost;
    ghost.startBeat = clampedStartBeat (beatAt (lastMousePosition.x));
    ghost.durationBeats = 0.5;
    ghost.voiceId = voiceAt (lastMousePosition.y);
    return noteBounds (ghost);
}

int TimelineCanvas::hoveredVoiceId() const noexcept
{
    const auto mouseInArea = mouseOver && timelineArea().contains (lastMousePosition);
    return (mouseInArea && ! performance.voices.empty()) ? voiceAt (lastMousePosition.y) : std::numeric_limits<int>::min();
}

TimelineCanvas::HoverView TimelineCanvas::getHoverView() const noexcept
{
    HoverView view;
    view.note = hoveredNoteIndex;
    view.onHandle = mouseOver && isResizeHandleAt (lastMousePosition, hoveredNoteIndex);
    view.voiceId = hoveredVoiceId();
    view.ghost = ghostNoteBounds();
    return view;
}

void TimelineCanvas::repaintHoverChange (const HoverView& before)
{
    const auto now = getHoverView();

    // A note's outline and handle show its hover state; the notes around it are drawn again by
    // the repaint of its box, in their order.
    if (before.note != now.note || before.onHandle != now.onHandle)
    {
        for (const auto index : { before.note, now.note })
            if (index >= 0 && index < (int) performance.notes.size())
                repaintArea (noteBounds (performance.notes[(size_t) index]));
    }

    if (before.voiceId != now.voiceId)
    {
        const auto count = (int) performance.voices.size();

        for (int row = 0; row < count; ++row)
        {
            const auto id = performance.voices[(size_t) (count - 1 - row)].id;

            if (id == before.voiceId || id == now.voiceId)
                repaintArea (laneBounds (row));
        }
    }

    if (before.ghost != now.ghost)
    {
        repaintArea (before.ghost);
        repaintArea (now.ghost);
    }
}

juce::Rectangle<float> TimelineCanvas::laneBounds (int row) const noexcept
{
    // The whole row: its fill, its separator line and its label left of the timeline area.
    const auto area = timelineArea();
    const auto laneHeight = area.getHeight() / (float) juce::jmax (1, (int) performance.voices.size());
    return { 0.0f, area.getY() + (float) row * laneHeight, (float) getWidth(), laneHeight };
}

juce::Rectangle<float> TimelineCanvas::playheadBounds (double beat) const noexcept
{
    const auto span = displayedBeats();

    if (! (beat >= 0.0) || ! (performance.lengthBeats > 0.0) || ! (span > 0.0))
        return {};

    const auto area = timelineArea();
    const auto x = area.getX() + (float) (std::fmod (beat, span) / span) * area.getWidth() - 1.0f;
    return { x, area.getY(), 2.0f, area.getHeight() };
}

void TimelineCanvas::setPlayheadBeat (double beat)
{
    const auto before = playheadBounds (playheadBeat);
    playheadBeat = beat;
    const auto now = playheadBounds (playheadBeat);

    if (before == now)
        return;

    if (! lastPaintBuffered)
    {
        repaintArea (before);
        repaintArea (now);
        return;
    }

    // Below the playhead lies the buffered image: its strips alone change. They keep clear of the
    // focus ring, which a repaint must not cut.
    const auto inside = getLocalBounds().reduced (3, 0);

    for (const auto& strip : { before, now })
        if (! strip.isEmpty())
            repaint (strip.getSmallestIntegerContainer().expanded (2).getIntersection (inside));
}

int TimelineCanvas::repaintLeftEdge (juce::Rectangle<int> box) const
{
    // The lane labels and the bar numbers are text, cut anywhere: such a repaint starts at the left.
    const auto timeline = timelineArea();
    const auto rows = box.toFloat();

    const auto labelsRight = timeline.getX() - 6.0f;
    const auto numbersTop = (float) juce::roundToInt (timeline.getBottom()) + 3.0f;

    if (rows.getX() <= labelsRight || rows.getBottom() > numbersTop)
        return 0;

    std::vector<juce::Range<float>> spans;
    const auto addSpan = [&] (juce::Rectangle<float> shape)
    {
        shape = shape.expanded (1.0f);

        if (! shape.isEmpty() && shape.getY() < rows.getBottom() && shape.getBottom() > rows.getY())
            spans.push_back ({ shape.getX(), shape.getRight() });
    };

    for (const auto& note : performance.notes)
        addSpan (noteBounds (note));

    addSpan (ghostNoteBounds());

    std::sort (spans.begin(), spans.end(), [] (auto a, auto b) { return a.getStart() < b.getStart(); });

    // Shapes that overlap or touch form one run of ink from the first one's left edge.
    auto left = rows.getX();

    for (size_t i = 0; i < spans.size();)
    {
        auto merged = spans[i++];

        while (i < spans.size() && spans[i].getStart() <= merged.getEnd())
            merged = merged.getUnionWith (spans[i++]);

        if (merged.getStart() < left && merged.getEnd() > left)
            left = merged.getStart();
    }

    return juce::jmax (0, (int) std::floor (left));
}

void TimelineCanvas::repaintArea (juce::Rectangle<float> area)
{
    if (area.isEmpty())
        return;

    // The renderer blends the first pixel of an anti-aliased run that a region's left edge cuts
    // other than the same pixel inside the run, and moves a path's edges beyond the region's right
    // edge onto its last column. A repaint of a part therefore begins left of every shape it would
    // cut and reaches the right edge of what shows, so it shows what a repaint of the whole canvas
    // shows.

    // Pixels of margin beyond every anti-aliased edge and outline, and for the rounding of a
    // scaled editor.
    const auto box = area.getSmallestIntegerContainer().expanded (3).getIntersection (getLocalBounds());

    if (box.isEmpty())
        return;

    // What lies below the playhead comes from the buffered image, which renders what changed in
    // it as a full render would: the window needs the box alone.
    if (lastPaintBuffered)
    {
        repaint (box);
        return;
    }

    repaint (box.withLeft (repaintLeftEdge (box)));

    // The same rows at the right edge of what shows of the canvas: one column is enough for the
    // painted region to end there.
    auto visible = getLocalBounds();

    for (auto* parent = getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        visible = visible.getIntersection (getLocalArea (parent, parent->getLocalBounds()));

    if (box.getRight() < visible.getRight())
        repaint (visible.getRight() - 1, box.getY(), 1, box.getHeight());
}

void TimelineCanvas::mouseDown (const juce::MouseEvent& event)
{
    mouseOver = true;
    lastMousePosition = event.position;

    const auto hit = noteIndexAt (event.position);
    const auto& mods = event.mods;
    const auto popupClick = mods.isPopupMenu();
    const auto leftButton = mods.isLeftButtonDown();

    if (hit >= 0)
    {
        if (popupClick)
        {
            grabKeyboardFocus();
            selectedNoteIndex = hit;

            if (onSelectionChanged)
                onSelectionChanged();

            repaint();
            showNoteMenu (hit);
            return;
        }

        if (! leftButton)
            return;

        grabKeyboardFocus();
        endGesture();
        selectedNoteIndex = hit;

        if (editable)
        {
            auto& note = performance.notes[(size_t) hit];
            int wantedVelocity = 0;

            if (mods.isCommandDown())
                wantedVelocity = mods.isShiftDown() ? 127 : 70;
            else if (mods.isShiftDown())
                wantedVelocity = 127;

            if (wantedVelocity > 0 && note.velocity != wantedVelocity)
            {
                beginEditOnce();
                note.velocity = wantedVelocity;
                gestureChangedPattern = true;
            }

            const auto onHandle = isResizeHandleAt (event.position, hit);
            dragMode = onHandle ? DragMode::resize : DragMode::move;
            setMouseCursor (onHandle ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::DraggingHandCursor);
            dragBeatOffset = beatAt (event.position.x) - note.startBeat;
        }

        if (onSelectionChanged)
            onSelectionChanged();

        repaint();
        return;
    }

    if (popupClick || ! leftButton)
        return;

    grabKeyboardFocus();
    endGesture();

    const auto area = timelineArea();
    const auto p = event.position;
    const auto insideArea = p.x >= area.getX() && p.y >= area.getY() && p.x < area.getRight() && p.y < area.getBottom();

    if (! editable || ! insideArea || performance.voices.empty())
    {
        selectedNoteIndex = -1;

        if (onSelectionChanged)
            onSelectionChanged();

        repaint();
        return;
    }

    if (eventCount() >= maxPatternEvents)
    {
        reportEventLimit();
        return;
    }

    gestureEditStarted = true;

    if (onEditStarted)
        onEditStarted();

    Tessary::NoteEvent note;
    note.id = makeUniqueNoteId();
    note.startBeat = clampedStartBeat (beatAt (p.x));
    note.durationBeats = 0.5;
    note.voiceId = voiceAt (p.y);
    note.velocity = mods.isShiftDown() ? 127 : (mods.isCommandDown() ? 70 : 96);
    note.chance = 1.0;
    note.importance = 0.5;
    note.octave = 0;
    note.target.basis = pitchSourceMode == 1 ? Tessary::TargetBasis::scale : Tessary::TargetBasis::chord;
    note.target.index = note.voiceId;
    note.target.fixedMidiNote = 60;
    note.target.chromaticOffset = 0;
    performance.notes.push_back (note);

    dragMode = DragMode::draw;
    selectedNoteIndex = (int) performance.notes.size() - 1;
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
    gestureChangedPattern = true;
    anchorStartBeat = note.startBeat;
    anchorVoiceId = note.voiceId;

    if (onSelectionChanged)
        onSelectionChanged();

    repaint();
}

void TimelineCanvas::mouseDrag (const juce::MouseEvent& event)
{
    if (dragMode == DragMode::none || ! event.mods.isLeftButtonDown() || ! hasValidSelection())
        return;

    setMouseCursor (dragMode == DragMode::resize ? juce::MouseCursor::LeftRightResizeCursor
                    : dragMode == DragMode::move ? juce::MouseCursor::DraggingHandCursor
                                                 : juce::MouseCursor::CrosshairCursor);
    mouseOver = true;
    lastMousePosition = event.position;

    auto& note = performance.notes[(size_t) selectedNoteIndex];
    const auto length = juce::jmax (performance.lengthBeats, 0.0);

    // Snapped first and limited afterwards: on a length off the grid the nearest grid line
    // can lie past the Pattern's end.
    const auto endBeatAtMouse = [&] { return juce::jlimit (0.0, length, snapped (beatAt (event.position.x))); };

    switch (dragMode)
    {
        case DragMode::draw:
        {
            if (! drawDragStarted)
            {
                if (event.getDistanceFromDragStart() <= 2)
                    return;

                drawDragStarted = true;
            }

            auto end = endBeatAtMouse();
            auto start = anchorStartBeat;

            if (end < anchorStartBeat)
            {
                start = clampedStartBeat (end);
                end = anchorStartBeat;
            }

            note.startBeat = start;
            note.voiceId = anchorVoiceId;
            note.durationBeats = juce::jmax (end - start, 0.125);
            break;
        }

        case DragMode::resize:
        {
            const auto duration = juce::jmax (endBeatAtMouse() - note.startBeat, 0.125);

            if (std::abs (duration - note.durationBeats) > 1.0e-9)
            {
                beginEditOnce();
                note.durationBeats = duration;
                gestureChangedPattern = true;
            }
            break;
        }

        case DragMode::move:
        {
            const auto start = clampedStartBeat (beatAt (event.position.x) - dragBeatOffset);
            const auto voice = voiceAt (event.position.y);

            if (std::abs (start - note.startBeat) > 1.0e-9 || voice != note.voiceId)
            {
                beginEditOnce();
                note.voiceId = voice;
                note.startBeat = start;
                gestureChangedPattern = true;
            }
            break;
        }

        case DragMode::none:
        default:
            break;
    }

    repaint();
}

void TimelineCanvas::mouseUp (const juce::MouseEvent&)
{
    const auto commit = dragMode != DragMode::none && gestureChangedPattern;
    endGesture();

    if (commit && onPatternEdited)
        onPatternEdited();

    hoveredNoteIndex = mouseOver ? noteIndexAt (lastMousePosition) : -1;
    updateCursor();
    repaint();
}

bool TimelineCanvas::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto plain = ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
    const auto isDeleteKey = key.isKeyCode (juce::KeyPress::deleteKey) || key.isKeyCode (juce::KeyPress::backspaceKey);

    if (! editable || selectedNoteIndex < 0 || ! isDeleteKey || ! plain)
        return false;

    if (hasValidSelection())
        deleteSelectedNote();

    return true;
}

juce::String TimelineCanvas::getTooltip()
{
    if (hoveredNoteIndex < 0 || hoveredNoteIndex >= (int) performance.notes.size())
        return {};

    const auto& note = performance.notes[(size_t) hoveredNoteIndex];
    const auto& target = note.target;
    const auto fixed = target.basis == Tessary::TargetBasis::fixed;

    auto label = Tessary::EditorTexts::targetFunctionText (note, (Tessary::PitchSourceMode) pitchSourceMode, scaleDegreeCount);

    if (! fixed)
    {
        auto octaves = note.octave;

        if (pitchSourceMode == 1)
            octaves += floorDiv (target.index, juce::jmax (1, scaleDegreeCount));
        else if (target.basis == Tessary::TargetBasis::scale)
            octaves += floorDiv (target.index, 7);

        label << "  |  ";

        if (octaves == 0)
            label << "Original";
        else
            label << (octaves > 0 ? "+" : "") << octaves << (std::abs (octaves) == 1 ? " octave" : " octaves");
    }

    juce::String text = isResizeHandleAt (lastMousePosition, hoveredNoteIndex) ? "Drag this edge to resize"
                                                                                : "Drag to move; right-click for actions";
    text << "  |  " << label;

    if (! fixed)
        text << "  |  Engine index " << target.index;

    text << "  |  " << dynamicMark (note.velocity) << " " << note.velocity
         << "  |  Chance " << juce::roundToInt (100.0 * note.chance) << "%"
         << "  |  Importance " << juce::roundToInt (100.0 * note.importance) << "%";
    return text;
}

//==============================================================================
void TimelineCanvas::paint (juce::Graphics& g)
{
    lastPaintBuffered = buffersStaticLayer && paintStaticLayerFromImage (g);

    if (! lastPaintBuffered)
        paintStaticLayer (g);

    paintOverlays (g);
}

void TimelineCanvas::paintUnbuffered (juce::Graphics& g)
{
    paintStaticLayer (g);
    paintOverlays (g);
}

void TimelineCanvas::lookAndFeelChanged()
{
    // The fonts' typeface comes from the look-and-feel.
    staticLayer.valid = false;
    repaint();
}

void TimelineCanvas::paintStaticLayer (juce::Graphics& g, ImageShapeFiller* filler) const
{
    const auto area = timelineArea();

    // The timeline area has the same opaque colour as the whole canvas: one fill paints both.
    g.fillAll (TessaryTheme::Workspace::card);

    paintLanes (g, area, hoveredVoiceId());

    g.setColour (Mocha::overlay0);
    g.fillRect (area.getX(), (float) juce::roundToInt (area.getBottom()), area.getWidth(), 1.0f);

    paintRuler (g, area);

    if (editable && performance.notes.empty())
    {
        g.setColour (Mocha::subtext0.withAlpha ((juce::uint8) 0xB8));
        g.setFont (juce::Font (13.0f));
        g.drawFittedText ("Click or drag in a line to draw your first note", area.reduced (36.0f).toNearestInt(),
                          juce::Justification::centred, 1);
    }

    paintGhostNote (g);

    // Only the notes inside the region being repainted: a long Pattern is mostly scrolled away.
    const auto clip = g.getClipBounds().toFloat().expanded (2.0f);
    std::vector<std::pair<float, int>> shown;   // the top of each note's box, and the note
    shown.reserve (performance.notes.size());
    auto noteHeight = 0.0f;

    for (int i = 0; i < (int) performance.notes.size(); ++i)
    {
        if (const auto bounds = noteBounds (performance.notes[(size_t) i]); bounds.intersects (clip))
        {
            shown.emplace_back (bounds.getY(), i);
            noteHeight = bounds.getHeight();
        }
    }

    // Into its own image, each lane's notes are painted together, in their order: a dense lane's
    // pixels then stay in the processor's cache while its stacked notes are blended over each
    // other. Where lanes lie further apart than a note is tall, with room for outlines and edges,
    // notes of different lanes share no pixel, so the pixels are those of Pattern order.
    if (filler != nullptr)
    {
        auto byLane = shown;
        std::stable_sort (byLane.begin(), byLane.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
        auto apart = true;

        for (size_t k = 1; k < byLane.size() && apart; ++k)
            apart = byLane[k].first == byLane[k - 1].first || byLane[k].first - byLane[k - 1].first >= noteHeight + 6.0f;

        if (apart)
            shown = std::move (byLane);
    }

    for (const auto& note : shown)
        paintNote (g, filler, note.second);
}

void TimelineCanvas::paintOverlays (juce::Graphics& g) const
{
    if (const auto playhead = playheadBounds (playheadBeat); ! playhead.isEmpty())
    {
        g.setColour (Mocha::lavender);
        g.fillRect (playhead);
    }

    if (editable && hasKeyboardFocus (false))
    {
        g.setColour (Mocha::lavender);
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 7.0f, 2.0f);
    }
}

//==============================================================================
bool TimelineCanvas::LayerLook::operator== (const LayerLook& other) const noexcept
{
    return hover.note == other.hover.note && hover.onHandle == other.hover.onHandle && hover.voiceId == other.hover.voiceId
        && hover.ghost == other.hover.ghost && selectedNote == other.selectedNote && editable == other.editable
        && pitchSourceMode == other.pitchSourceMode && scaleDegreeCount == other.scaleDegreeCount;
}

TimelineCanvas::LayerLook TimelineCanvas::getLayerLook() const noexcept
{
    LayerLook look;
    look.hover = getHoverView();
    look.selectedNote = selectedNoteIndex;
    look.editable = editable;
    look.pitchSourceMode = pitchSourceMode;
    look.scaleDegreeCount = scaleDegreeCount;
    return look;
}

juce::Rectangle<int> TimelineCanvas::visibleArea() const
{
    auto visible = getLocalBounds();

    for (auto* parent = getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        visible = visible.getIntersection (getLocalArea (parent, parent->getLocalBounds()));

    return visible;
}

bool TimelineCanvas::paintStaticLayerFromImage (juce::Graphics& g)
{
    const auto* state = RendererState::of (g);

    if (state == nullptr)
        return false;

    const auto& transform = state->transform;

    // Scaled and moved, nothing else: one physical pixel of the image is one of the context.
    const auto t = transform.getTransform();

    if (t.mat01 != 0.0f || t.mat10 != 0.0f || t.mat00 != t.mat11 || ! (t.mat00 > 0.0f))
        return false;

    const auto clip = g.getClipBounds();

    if (clip.isEmpty())
        return true;

    const auto scale = t.mat00;
    const juce::Point<float> phase (t.mat02 - std::floor (t.mat02), t.mat12 - std::floor (t.mat12));
    const auto translatedOnly = transform.isOnlyTranslated;

    // The image holds what shows of the canvas and begins where a full repaint of the window
    // begins, since the renderer blends the shapes a region's left edge cuts other than whole
    // ones. The clip's bounds, rounded out to local pixels, may stick out by one.
    auto wanted = visibleArea();

    if (! wanted.contains (clip.reduced (1)))
        wanted = wanted.getUnion (clip);

    auto& layer = staticLayer;
    const auto look = getLayerLook();
    const auto sameFrame = layer.valid && layer.area == wanted && layer.size == getLocalBounds() && layer.scale == scale && layer.phase == phase
                        && layer.translatedOnly == translatedOnly
                        && layer.look.editable == look.editable && layer.look.pitchSourceMode == look.pitchSourceMode
                        && layer.look.scaleDegreeCount == look.scaleDegreeCount && sameLanes (layer.pattern, performance);
    std::vector<int> editedBefore, editedAfter;

    if (! (sameFrame && findChangedNotes (layer.pattern.notes, performance.notes, editedBefore, editedAfter)))
    {
        const auto physical = (wanted.toFloat() * scale + phase).getSmallestIntegerContainer();

        layer.valid = false;
        layer.area = wanted;
        layer.size = getLocalBounds();
        layer.scale = scale;
        layer.phase = phase;
        layer.translatedOnly = translatedOnly;
        layer.origin = physical.getPosition();

        if (layer.image.getWidth() != physical.getWidth() || layer.image.getHeight() != physical.getHeight())
            layer.image = juce::Image (juce::Image::ARGB, physical.getWidth(), physical.getHeight(), false);

        layer.pattern = performance;
        renderStaticLayer (wanted);
        layer.valid = true;
    }
    else
    {
        // Notes were edited, added or removed, or the mouse or the selection moved: only the
        // notes, lanes and ghost whose look changed are rendered again, where they were (as the
        // layer holds them) and where they are.
        std::vector<juce::Rectangle<int>> changed;
        const auto addNote = [&] (const Tessary::Performance& pattern, int index)
        {
            if (index >= 0 && index < (int) pattern.notes.size())
                changed.push_back (noteBounds (pattern.notes[(size_t) index]).getSmallestIntegerContainer());
        };

        for (const auto index : editedBefore)
            addNote (layer.pattern, index);

        for (const auto index : editedAfter)
            addNote (performance, index);

        if (layer.look.hover.note != look.hover.note || layer.look.hover.onHandle != look.hover.onHandle)
        {
            addNote (layer.pattern, layer.look.hover.note);
            addNote (performance, look.hover.note);
        }

        if (layer.look.selectedNote != look.selectedNote)
        {
            addNote (layer.pattern, layer.look.selectedNote);
            addNote (performance, look.selectedNote);
        }

        if (! (editedBefore.empty() && editedAfter.empty()))
            layer.pattern = performance;

        if (layer.look.hover.voiceId != look.hover.voiceId)
        {
            const auto count = (int) performance.voices.size();

            for (int row = 0; row < count; ++row)
            {
                const auto id = performance.voices[(size_t) (count - 1 - row)].id;

                if (id == layer.look.hover.voiceId || id == look.hover.voiceId)
                    changed.push_back (laneBounds (row).getSmallestIntegerContainer());
            }
        }

        if (layer.look.hover.ghost != look.hover.ghost)
        {
            changed.push_back (layer.look.hover.ghost.getSmallestIntegerContainer());
            changed.push_back (look.hover.ghost.getSmallestIntegerContainer());
        }

        // Margin for the outlines and the anti-aliased edges. Boxes that overlap, as a note's
        // before and after a drag step do, are rendered as one.
        std::vector<juce::Rectangle<int>> boxes;

        for (const auto& area : changed)
        {
            auto box = area.expanded (3).getIntersection (layer.area);

            if (area.isEmpty() || box.isEmpty())
                continue;

            for (auto other = boxes.begin(); other != boxes.end();)
            {
                if (other->intersects (box))
                {
                    box = box.getUnion (*other);
                    boxes.erase (other);
                    other = boxes.begin();
                }
                else
                {
                    ++other;
                }
            }

            boxes.push_back (box);
        }

        for (const auto& box : boxes)
        {
            // The render begins where no shape is cut, and the same rows of the image's last
            // column make its region end where a full render ends. That column, in a scaled window
            // more than one physical pixel wide, begins where no shape is cut either.
            const auto lastColumn = box.withLeft (layer.area.getRight() - 1).withRight (layer.area.getRight());
            juce::RectangleList<int> region (box.withLeft (juce::jmax (layer.area.getX(), repaintLeftEdge (box))));
            region.add (lastColumn.withLeft (juce::jmax (layer.area.getX(), repaintLeftEdge (lastColumn))));
            renderStaticLayer (region);
        }
    }

    layer.look = look;

    const juce::Graphics::ScopedSaveState saved (g);
    g.setColour (juce::Colours::black);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    // The layer is opaque, as its background is, so where it can be it is copied, not blended.
    if (translatedOnly)
    {
        if (! (TessaryTheme::Workspace::card.isOpaque() && copyOpaqueImage (g, layer.image, layer.origin)))
            g.drawImageAt (layer.image, layer.origin.x, layer.origin.y);
    }
    else
        g.drawImageTransformed (layer.image, juce::AffineTransform::translation ((float) layer.origin.x - phase.x,
                                                                                 (float) layer.origin.y - phase.y)
                                                 .scaled (1.0f / scale));

    return true;
}

void TimelineCanvas::renderStaticLayer (const juce::RectangleList<int>& localArea)
{
    auto& layer = staticLayer;
    juce::Graphics g (layer.image);
    juce::RectangleList<int> physical;

    for (const auto& area : localArea)
        physical.add ((area.toFloat() * layer.scale + layer.phase).getSmallestIntegerContainer() - layer.origin);

    if (! g.reduceClipRegion (physical))
        return;

    if (layer.translatedOnly)
        g.setOrigin (-layer.origin);
    else
        g.addTransform (juce::AffineTransform (layer.scale, 0.0f, layer.phase.x - (float) layer.origin.x,
                                               0.0f, layer.scale, layer.phase.y - (float) layer.origin.y));

    // The notes' shapes go straight into the image, with the renderer's pixels at a fraction of
    // its cost, through the renderer's own transform and clip.
    const auto* state = RendererState::of (g);
    const auto* clip = state != nullptr ? dynamic_cast<const RendererClip*> (state->clip.get()) : nullptr;

    if (clip == nullptr || state->transform.isRotated)
    {
        paintStaticLayer (g);
        return;
    }

    ImageShapeFiller filler (layer.image, state->transform, clip->clip);
    paintStaticLayer (g, &filler);
}

void TimelineCanvas::paintLanes (juce::Graphics& g, juce::Rectangle<float> area, int hoveredVoiceId) const
{
    const auto count = (int) performance.voices.size();
    const auto laneHeight = area.getHeight() / (float) juce::jmax (1, count);

    for (int row = 0; row < count; ++row)
    {
        const auto position = count - 1 - row;
        const auto& voice = performance.voices[(size_t) position];
        const auto top = area.getY() + (float) row * laneHeight;
        const auto hovered = voice.id == hoveredVoiceId;

        if (hovered)
        {
            g.setColour (Mocha::teal.withAlpha ((juce::uint8) 0x0E));
            g.fillRect (area.getX(), top, area.getWidth(), laneHeight);
        }
        else if (row % 2 == 1)
        {
            g.setColour (Mocha::surface0.withAlpha ((juce::uint8) 0x2E));
            g.fillRect (area.getX(), top, area.getWidth(), laneHeight);
        }

        if (area.getWidth() > 0.0f)
        {
            g.setColour (Mocha::surface1.withAlpha ((juce::uint8) 0xB8));
            g.fillRect (area.getX(), (float) juce::roundToInt (top), area.getWidth(), 1.0f);
        }

        g.setColour (hovered ? Mocha::teal : Mocha::subtext0);
        g.setFont (juce::Font (9.5f, hovered ? juce::Font::bold : juce::Font::plain));
        g.drawFittedText (laneLabel (voice, position),
                          { 8, juce::roundToInt (top), juce::roundToInt (area.getX() - 14.0f), juce::roundToInt (laneHeight) },
                          juce::Justification::centredRight, 1, 0.65f);
    }
}

void TimelineCanvas::paintRuler (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto span = displayedBeats();

    if (span <= 0.0)
        return;

    const auto pixelsPerBeat = (double) area.getWidth() / span;
    const auto bigBeats = pixelsPerBeat >= 18.0;
    const auto grid = gridBeats() > 0.0 ? gridBeats() : 0.25;
    const auto lastLine = juce::jmax (1, (int) std::ceil (span / grid));

    for (int k = 0; k <= lastLine; ++k)
    {
        const auto beat = k * grid;

        if (beat > span + 1.0e-9)
            break;

        const auto wholeBeat = isWhole (beat);
        juce::Colour colour;

        if (isWhole (beat / 4.0))
            colour = Mocha::overlay0;
        else if (wholeBeat && bigBeats)
            colour = Mocha::surface2;
        else if (! wholeBeat && grid * pixelsPerBeat >= 8.0)
            colour = Mocha::surface1.withAlpha ((juce::uint8) 0x9E);
        else
            continue;

        const auto x = (int) (area.getX() + (float) (beat / span) * area.getWidth());
        g.setColour (colour);
        g.fillRect ((float) x, area.getY(), 1.0f, area.getHeight());
    }

    const juce::Font numberFont (10.5f, juce::Font::bold);
    g.setFont (numberFont);
    g.setColour (Mocha::subtext0);

    const auto bars = juce::jmax (1, (int) std::ceil (span / 4.0));
    auto lastEnd = area.getX() - 100.0f;

    for (int bar = 0; bar < bars; ++bar)
    {
        const juce::String number (bar + 1);
        const auto x = area.getX() + (float) (4.0 * bar / span) * area.getWidth() + 4.0f;
        const auto width = numberFont.getStringWidthFloat (number) + 8.0f;

        if (x < lastEnd + 6.0f || x + width > area.getRight())
            continue;

        g.drawText (number, juce::Rectangle<float> ((float) juce::roundToInt (x), (float) (juce::roundToInt (area.getBottom()) + 3),
                                                    (float) juce::roundToInt (width), 17.0f),
                    juce::Justification::centredLeft, true);
        lastEnd = x + width;
    }
}

void TimelineCanvas::paintGhostNote (juce::Graphics& g) const
{
    const auto bounds = ghostNoteBounds();

    if (bounds.isEmpty())
        return;

    g.setColour (Mocha::teal.withAlpha ((juce::uint8) 0x1F));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (Mocha::teal.withAlpha ((juce::uint8) 0xC7));
    g.drawRoundedRectangle (bounds.reduced (0.75f), 4.0f, 1.5f);

    if (bounds.getWidth() >= 18.0f)
    {
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawText ("+", bounds.toNearestInt(), juce::Justification::centred, false);
    }
}

namespace
{

/** Paints a note; its solid shapes go to shapes, its texts and outline to g. */
template <typename Shapes>
void paintNoteWith (const TimelineCanvas& canvas, juce::Graphics& g, Shapes& shapes, int index)
{
    const auto& note = canvas.performance.notes[(size_t) index];
    const auto bounds = canvas.noteBounds (note);
    const auto selected = index == canvas.selectedNoteIndex;
    const auto hovered = index == canvas.hoveredNoteIndex;
    const auto onHandle = hovered && canvas.mouseOver && canvas.isResizeHandleAt (canvas.lastMousePosition, index);

    const auto strength = juce::jlimit (0.0f, 1.0f, (float) (note.velocity - 1) / 126.0f);
    shapes.setColour (Mocha::blue.withAlpha (0.34f + 0.66f * strength));
    fillRoundedBox (shapes, bounds, 4.0f);

    auto textBox = bounds.reduced (5.0f, 2.0f).withTrimmedBottom (3.0f);

    if (note.octave != 0 && bounds.getWidth() >= 34.0f && bounds.getHeight() >= 17.0f)
    {
        const auto taken = textBox.removeFromRight (juce::jmin (21.0f, textBox.getWidth()));
        textBox.removeFromRight (juce::jmin (3.0f, textBox.getWidth()));

        const auto badge = juce::Rectangle<float> (21.0f, 14.0f).withCentre (taken.getCentre());
        const auto up = note.octave > 0;
        shapes.setColour (up ? Mocha::peach : Mocha::sapphire);
        fillSmallRoundedRectangleWith (shapes, badge, 7.0f);
        g.setColour (Mocha::base);
        g.setFont (noteFont());
        drawTextUncached (g, juce::String::charToString ((juce::juce_wchar) (up ? 0x2191 : 0x2193)) + juce::String (std::abs (note.octave)),
                          badge, juce::Justification::centred);
    }

    const juce::Rectangle<float> track (bounds.getX() + 2.0f, bounds.getBottom() - 3.0f, juce::jmax (bounds.getWidth() - 4.0f, 0.0f), 2.5f);
    shapes.setColour (Mocha::crust.withAlpha ((juce::uint8) 0x7A));
    fillSmallRoundedRectangleWith (shapes, track, 1.0f);
    shapes.setColour (Mocha::yellow);
    fillSmallRoundedRectangleWith (shapes, track.withWidth (track.getWidth() * (float) juce::jlimit (0.0, 1.0, note.chance)), 1.0f);

    if (selected || hovered)
    {
        g.setColour (selected ? Mocha::mauve : Mocha::lavender);
        const juce::Graphics::ScopedSaveState saved (g);

        if (narrowClipTo (g, bounds.expanded (1.0f)))
            g.drawRoundedRectangle (bounds.reduced (0.75f), 4.0f, selected ? 2.0f : 1.5f);
    }

    const auto handleAlpha = (selected || hovered) ? 0.95f : 0.4f;
    const auto handleHeight = juce::jmax (bounds.getHeight() - 8.0f, 1.0f);
    const auto handleWidth = onHandle ? 2.5f : (selected ? 1.75f : 1.25f);
    shapes.setColour ((onHandle ? Mocha::teal : Mocha::text).withAlpha (handleAlpha));
    fillSmallRoundedRectangleWith (shapes, { bounds.getRight() - 3.0f, bounds.getY() + 4.0f, handleWidth, handleHeight }, handleWidth * 0.5f);

    if (textBox.getWidth() >= 42.0f && bounds.getHeight() >= 13.0f)
    {
        g.setColour (Mocha::crust.withAlpha ((selected || hovered) ? 0.92f : 0.72f));
        g.setFont (noteFont());
        drawFittedTextUncached (g, Tessary::EditorTexts::targetFunctionText (note, (Tessary::PitchSourceMode) canvas.pitchSourceMode, canvas.scaleDegreeCount),
                                textBox.toNearestInt(), juce::Justification::centredLeft, 1, 0.8f);
    }
}

} // namespace

void TimelineCanvas::paintNote (juce::Graphics& g, ImageShapeFiller* filler, int index) const
{
    if (filler != nullptr)
    {
        FilledShapes shapes { *filler };
        paintNoteWith (*this, g, shapes, index);
    }
    else
    {
        GraphicsShapes shapes { g };
        paintNoteWith (*this, g, shapes, index);
    }
}

//==============================================================================
void fillSmallRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> box, float cornerSize)
{
    GraphicsShapes shapes { g };
    fillSmallRoundedRectangleWith (shapes, box, cornerSize);
}

void drawTextUncached (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Justification justification)
{
    if (text.isEmpty() || ! g.clipRegionIntersects (area.getSmallestIntegerContainer()))
        return;

    juce::GlyphArrangement arrangement;
    arrangement.addCurtailedLineOfText (g.getCurrentFont(), text, 0.0f, 0.0f, area.getWidth(), false);
    arrangement.justifyGlyphs (0, arrangement.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(), justification);
    arrangement.draw (g);
}

void drawFittedTextUncached (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification,
                             int maximumLines, float minimumHorizontalScale)
{
    if (text.isEmpty() || area.isEmpty() || ! g.clipRegionIntersects (area))
        return;

    const auto box = area.toFloat();
    juce::GlyphArrangement arrangement;
    arrangement.addFittedText (g.getCurrentFont(), text, box.getX(), box.getY(), box.getWidth(), box.getHeight(), justification,
                               maximumLines, minimumHorizontalScale);
    arrangement.draw (g);
}

//==============================================================================
juce::String duplicateNoteIconSvg (juce::Colour colour)
{
    return iconSvg (colour, "<rect x=\"8\" y=\"8\" width=\"12\" height=\"12\" rx=\"2\"/><path d=\"M16 8V4H4V16H8\"/>");
}

juce::String deleteNoteIconSvg (juce::Colour colour)
{
    return iconSvg (colour, "<path d=\"M4 6H20M9 6V3H15V6M6 6L7 21H17L18 6M10 10V17M14 10V17\"/>");
}

} // namespace Tessary::EditorWidgets
