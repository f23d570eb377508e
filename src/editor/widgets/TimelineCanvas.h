#pragma once

#include "core/Performance.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Tessary::EditorWidgets
{

class ImageShapeFiller;

/** The note editor of one Pattern: voices as lanes over a beat grid, notes as boxes that are
    drawn, selected, moved, resized, duplicated and deleted with the mouse, the keys and a menu.

    It edits its own copy of the Pattern and never talks to the processor: the owner hears of
    every change through the callbacks and commits the copy. One gesture (mouse-down, drags,
    mouse-up) calls onEditStarted at most once, before the first change, and onPatternEdited
    once at the end, so the owner can make it a single undo step. */
class TimelineCanvas : public juce::Component,
                       public juce::TooltipClient
{
public:
    /** What the running gesture does. */
    enum DragMode : int
    {
        none = 0,
        move = 1,
        resize = 2,
        draw = 3
    };

    /** The most events (notes and pedal events) a Pattern may hold. */
    static constexpr int maxPatternEvents = 2048;

    TimelineCanvas();
    ~TimelineCanvas() override;

    std::function<void()> onEditStarted;
    std::function<void()> onPatternEdited;
    std::function<void()> onSelectionChanged;
    std::function<void (const juce::String&)> onStatusMessage;

    Tessary::Performance performance;
    int pitchSourceMode = 0;
    int scaleDegreeCount = 7;
    int selectedNoteIndex = -1;
    int hoveredNoteIndex = -1;
    bool editable = false;
    bool mouseOver = false;
    bool gestureChangedPattern = false;
    bool gestureEditStarted = false;
    bool drawDragStarted = false;
    DragMode dragMode = DragMode::none;
    double dragBeatOffset = 0.0;
    double anchorStartBeat = 0.0;
    int anchorVoiceId = 0;
    juce::Point<float> lastMousePosition;
    double playheadBeat = -1.0;

    /** Takes a copy of the Pattern, keeps the selected note by its id and ends any gesture. */
    void setPerformance (const Tessary::Performance& pattern, bool isEditable);

    void duplicateSelectedNote();
    void deleteSelectedNote();

    /** Ends a running gesture without committing it. */
    void endGesture() noexcept;

    /** Moves the playhead (negative hides it), repainting only the strips it left and entered. */
    void setPlayheadBeat (double beat);

    //==============================================================================
    // Geometry, in local coordinates.
    juce::Rectangle<float> timelineArea() const noexcept;
    double beatAt (float x) const noexcept;
    int voiceAt (float y) const noexcept;
    juce::Rectangle<float> noteBounds (const Tessary::NoteEvent& note) const noexcept;
    bool isResizeHandleAt (juce::Point<float> position, int index) const noexcept;
    double clampedStartBeat (double beat) const noexcept;
    juce::String makeUniqueNoteId() const;

    /** The playhead's bar at a beat; empty when it is hidden. */
    juce::Rectangle<float> playheadBounds (double beat) const noexcept;

    /** The topmost note under the point; -1 when none. */
    int noteIndexAt (juce::Point<float> position) const noexcept;

    /** Beats between grid lines (0 on the free grid) and a beat moved onto that grid. */
    double gridBeats() const noexcept;
    double snapped (double beat) const noexcept;

    /** The beats the ruler and the mouse span: the Pattern's length. */
    double displayedBeats() const noexcept;

    /** The caption of a voice's lane. */
    static juce::String laneLabel (const Tessary::Voice& voice, int position);

    /** The right-click menu of a note (1 duplicate, 2 delete) and what a choice does. */
    juce::PopupMenu makeNoteMenu() const;
    void showNoteMenu (int index);
    void handleNoteMenuResult (int result);

    //==============================================================================
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void lookAndFeelChanged() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

    juce::String getTooltip() override;

    /** Paints as paint() does, but draws everything below the playhead afresh instead of taking it
        from the buffered image: what that image must show, pixel for pixel. */
    void paintUnbuffered (juce::Graphics& g);

    /** False paints everything afresh every time, as paintUnbuffered does. */
    bool buffersStaticLayer = true;

private:
    /** What the mouse position shows: the hovered note and its handle, the hovered lane and the
        ghost note. Painting depends on the mouse through these alone. */
    struct HoverView
    {
        int note = -1;
        bool onHandle = false;
        int voiceId = 0;
        juce::Rectangle<float> ghost;
    };

    HoverView getHoverView() const noexcept;
    /** The voice whose lane is lit under the mouse; the lowest int when none is. */
    int hoveredVoiceId() const noexcept;
    /** The ghost note's box; empty when none shows. */
    juce::Rectangle<float> ghostNoteBounds() const noexcept;
    /** Repaints what differs between the view before a mouse event and the view now. */
    void repaintHoverChange (const HoverView& before);
    juce::Rectangle<float> laneBounds (int row) const noexcept;
    /** Where a repaint of the box has to begin so that it cuts no shape. */
    int repaintLeftEdge (juce::Rectangle<int> box) const;
    void repaintArea (juce::Rectangle<float> area);

    bool hasValidSelection() const noexcept;
    int eventCount() const noexcept;
    void beginEditOnce();
    void updateCursor();
    void reportEventLimit();

    /** What decides how the layer below the playhead looks besides the Pattern and the geometry:
        the mouse, the selection and the texts' settings. */
    struct LayerLook
    {
        HoverView hover;
        int selectedNote = -1;
        bool editable = false;
        int pitchSourceMode = 0;
        int scaleDegreeCount = 7;

        bool operator== (const LayerLook& other) const noexcept;
    };

    /** The layer below the playhead (background, grid, lanes, notes, ghost), rendered once at the
        painting context's physical resolution and drawn from there until something in it changes. */
    struct StaticLayer
    {
        juce::Image image;
        juce::Rectangle<int> area;         // local area the image holds
        juce::Rectangle<int> size;         // the canvas's bounds it was rendered for
        float scale = 0.0f;                // physical pixels per local pixel
        juce::Point<float> phase;          // fraction of a physical pixel the local origin lies at
        juce::Point<int> origin;           // physical pixel of the image's top-left, relative to the phase
        LayerLook look;
        Tessary::Performance pattern;      // what the image shows of the Pattern
        bool translatedOnly = true;        // the context was moved by whole pixels alone
        bool valid = false;
    };

    LayerLook getLayerLook() const noexcept;
    /** The part of the canvas that shows through its parents. */
    juce::Rectangle<int> visibleArea() const;
    /** Draws the static layer from its image, rendering the image first where it is out of date;
        false when the context does not allow it (the caller then paints afresh). */
    bool paintStaticLayerFromImage (juce::Graphics& g);
    void renderStaticLayer (const juce::RectangleList<int>& localArea);
    /** filler, when given, takes the notes' solid shapes (the image g paints, at whole pixels). */
    void paintStaticLayer (juce::Graphics& g, ImageShapeFiller* filler = nullptr) const;
    void paintOverlays (juce::Graphics& g) const;

    void paintLanes (juce::Graphics& g, juce::Rectangle<float> area, int hoveredVoiceId) const;
    void paintRuler (juce::Graphics& g, juce::Rectangle<float> area) const;
    void paintGhostNote (juce::Graphics& g) const;
    void paintNote (juce::Graphics& g, ImageShapeFiller* filler, int index) const;

    StaticLayer staticLayer;
    /** The last paint drew the static layer from its image: a repaint needs no margin for cut shapes. */
    bool lastPaintBuffered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimelineCanvas)
};

/** The same pixels as Graphics::fillRoundedRectangle, made cheap for small shapes painted by
    the thousand. */
void fillSmallRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> box, float cornerSize);

/** Graphics::drawText (without ellipses) and Graphics::drawFittedText, laid out and drawn as the
    framework does but past its layout cache: that cache is keyed by place as well, so thousands
    of note labels only fill and empty it, which took a quarter of a dense canvas's painting. */
void drawTextUncached (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Justification justification);
void drawFittedTextUncached (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification,
                             int maximumLines, float minimumHorizontalScale);

/** The Selected Note page's button icons, as SVG text in the given colour. */
juce::String duplicateNoteIconSvg (juce::Colour colour);
juce::String deleteNoteIconSvg (juce::Colour colour);

} // namespace Tessary::EditorWidgets
