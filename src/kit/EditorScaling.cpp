#include "EditorScaling.h"

#include "kit/HostWindowFrame.h"
#include "kit/PopupMenuPlacement.h"

#include <cmath>

namespace halvern
{

namespace
{

const juce::Identifier uiSection ("ui");
const juce::Identifier scaleKey ("scale");
const juce::Identifier logicalWidthKey ("logicalWidth");
const juce::Identifier logicalHeightKey ("logicalHeight");

constexpr int presetItemIdOffset = 1000;
constexpr int settingsWriteDelayMs = 250;

/** A stored logical dimension counts only when it lies inside its limits; anything else gives
    the design size, not the nearest limit. */
int readLogicalDimension (const SettingsStore& settings, const juce::Identifier& key,
                          int baseValue, int minimum, int maximum)
{
    const auto stored = settings.getDoubleProperty (uiSection, key, (double) baseValue);

    if (std::isfinite (stored) && minimum <= stored && stored <= maximum)
        return juce::roundToInt (stored);

    return baseValue;
}

/** Around an embedded editor before its window has been measured: a host's bar of controls
    above it and a window manager's title bar and borders. */
const juce::BorderSize<int> typicalHostFrame (64, 8, 8, 8);

/** The host's window around the editor as last measured in this process, message thread only:
    every editor of a host sits in the same kind of window. */
std::optional<juce::BorderSize<int>> lastHostFrame;

/** The editor and every component around it are visible and in a window. Unlike isShowing(), it
    does not ask the window system whether that window is minimised: the checks that run four times
    a second would otherwise wait for its answer each time, and the window measures that follow see
    an unmapped window on their own connection. */
bool isInAVisibleWindow (const juce::Component& editor)
{
    for (auto* component = &editor; component != nullptr; component = component->getParentComponent())
        if (! component->isVisible())
            return false;

    return editor.getPeer() != nullptr;
}

/** The work area of the screen the editor is on (the main screen before it is shown), less the
    host's window around it. */
EditorScalingPolicy::Room roomOnScreen (const juce::Component& editor, HostWindowFrame& hostWindow)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto shown = isInAVisibleWindow (editor);
    const auto* display = shown ? displays.getDisplayForRect (editor.getScreenBounds()) : displays.getPrimaryDisplay();

    if (display == nullptr || display->userArea.isEmpty())
        return {};

    if (shown)
        if (const auto frame = hostWindow.measure (editor))
            lastHostFrame = frame;

    const auto frame = lastHostFrame.value_or (typicalHostFrame);
    return juce::Point<int> (display->userArea.getWidth() - frame.getLeftAndRight(),
                             display->userArea.getHeight() - frame.getTopAndBottom());
}

/** A resize corner inside the editor is being dragged. */
bool isDraggingCornerOf (const juce::Component& editor)
{
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.isDragging())
            if (auto* dragged = dynamic_cast<juce::ResizableCornerComponent*> (source.getComponentUnderMouse()))
                if (editor.isParentOf (dragged))
                    return true;

    return false;
}

/** A mouse button is down with the pointer outside the window that holds the editor: the user
    drags the host window's edge (a click inside the editor, such as on a menu, is no resize). */
bool isDraggingHostWindowEdgeAround (const juce::Component& editor)
{
    if (! editor.isShowing() || ! juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown())
        return false;

    const auto* window = editor.getTopLevelComponent();
    return ! window->getScreenBounds().contains (juce::Desktop::getMousePosition());
}

bool fitsRoom (juce::Point<int> size, EditorScalingPolicy::Room room) noexcept
{
    return ! room.has_value() || (size.x <= room->x && size.y <= room->y);
}

int scaled (int logical, double scale) noexcept
{
    return juce::jmax (1, juce::roundToInt (logical * scale));
}

/** The largest logical length within [minimum, wanted] whose scaled length is at most room. */
int fitLength (int wanted, int minimum, double scale, int room) noexcept
{
    auto length = juce::jlimit (minimum, juce::jmax (minimum, wanted), (int) std::floor (room / scale));

    while (length > minimum && scaled (length, scale) > room)
        --length;

    while (length < wanted && scaled (length + 1, scale) <= room)
        ++length;

    return length;
}

juce::Point<int> smallestLogicalSize (const EditorScalingConfig& config) noexcept
{
    return config.resizableLogicalSize ? juce::Point<int> (config.minLogicalWidth, config.minLogicalHeight)
                                       : juce::Point<int> (config.baseWidth, config.baseHeight);
}

} // namespace

namespace EditorScalingPolicy
{

std::optional<juce::Point<int>> fitLogicalSize (const EditorScalingConfig& config, juce::Point<int> wanted, double scale, Room room)
{
    const auto smallest = smallestLogicalSize (config);

    if (! fitsRoom ({ scaled (smallest.x, scale), scaled (smallest.y, scale) }, room))
        return {};

    if (! config.resizableLogicalSize || ! room.has_value())
        return config.resizableLogicalSize ? wanted : smallest;

    return juce::Point<int> (fitLength (wanted.x, smallest.x, scale, room->x),
                             fitLength (wanted.y, smallest.y, scale, room->y));
}

double scaleThatFits (const EditorScalingConfig& config, double chosenScale, Room room)
{
    const auto smallestFits = [&config, room] (double s) { return fitLogicalSize (config, smallestLogicalSize (config), s, room).has_value(); };

    if (smallestFits (chosenScale))
        return chosenScale;

    for (auto preset = presets.rbegin(); preset != presets.rend(); ++preset)
    {
        const auto s = *preset / 100.0;

        if (s < chosenScale && config.minScale <= s && s <= config.maxScale && smallestFits (s))
            return s;
    }

    return config.minScale;
}

} // namespace EditorScalingPolicy

EditorScaling::EditorScaling (juce::Component& editorToScale, juce::ComponentBoundsConstrainer& editorConstrainer,
                              juce::String settingsName, EditorScalingConfig configToUse)
    : editor (editorToScale),
      constrainer (editorConstrainer),
      settings (std::move (settingsName), juce::File()),
      config (configToUse),
      logicalWidth (config.baseWidth),
      logicalHeight (config.baseHeight),
      scale (config.defaultScale)
{
    // Validated by the first applyScale, once attached.
    scale = settings.getDoubleProperty (uiSection, scaleKey, config.defaultScale);
    chosenScale = scale;

    if (config.resizableLogicalSize)
    {
        logicalWidth = readLogicalDimension (settings, logicalWidthKey, config.baseWidth,
                                             config.minLogicalWidth, config.maxLogicalWidth);
        logicalHeight = readLogicalDimension (settings, logicalHeightKey, config.baseHeight,
                                              config.minLogicalHeight, config.maxLogicalHeight);
    }

    userLogicalWidth = logicalWidth;
    userLogicalHeight = logicalHeight;
    screenRoom = [this] { return roomOnScreen (editor, hostWindow); };
    isUserResizing = [this] { return isDraggingCornerOf (editor) || isDraggingHostWindowEdgeAround (editor); };

    setName ("UI scaling");
    setTooltip ("Choose UI size. Drag the bottom-right corner to resize; double-click it to reset.");
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    onClick = [this] { showMenu(); };
}

EditorScaling::~EditorScaling()
{
    stopTimer();

    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();

    flushSettings();
}

void EditorScaling::attachToEditor()
{
    attached = true;

    const auto aspectRatio = config.resizableLogicalSize || config.baseHeight <= 0
                                 ? 0.0
                                 : (double) config.baseWidth / (double) config.baseHeight;
    constrainer.setFixedAspectRatio (juce::jmax (0.0, aspectRatio));

    applyScale (scale);
    startTimer (settingsWriteDelayMs);
}

void EditorScaling::applyScale (double requestedScale)
{
    if (! attached)
        return;

    // Above the maximum falls back to the default rather than to the maximum.
    auto s = requestedScale;

    if (! std::isfinite (s) || s <= 0.0 || s > config.maxScale)
        s = config.defaultScale;

    chosenScale = juce::jlimit (config.minScale, config.maxScale, s);
    applyChosenScale();
}

void EditorScaling::applyChosenScale()
{
    const juce::ScopedValueSetter<bool> applying (applyingScale, true);

    const auto room = screenRoom != nullptr ? screenRoom() : EditorScalingPolicy::Room();
    appliedRoom = room;

    // A new scale starts from the user's size, as much of it as the screen has room for.
    const auto s = EditorScalingPolicy::scaleThatFits (config, chosenScale, room);
    const auto scaleChanged = s != scale;
    scale = s;

    if (config.resizableLogicalSize)
    {
        const auto fitted = EditorScalingPolicy::fitLogicalSize (config, { userLogicalWidth, userLogicalHeight }, s, room)
                                .value_or (juce::Point<int> (config.minLogicalWidth, config.minLogicalHeight));
        logicalWidth = fitted.x;
        logicalHeight = fitted.y;
    }

    setSizeLimits (room);

    // The editor's resized() runs in here and only lays out, seeing applyingScale. A new scale at
    // the same size (a host's larger window left as it was) still needs the content laid out anew.
    // A host may answer at once with the window it has (Ardour does, and its new size follows
    // later): that answer is laid out when it comes.
    const auto widthBefore = editor.getWidth();
    const auto heightBefore = editor.getHeight();
    editor.setSize (scaled (logicalWidth, s), scaled (logicalHeight, s));

    if (scaleChanged && editor.getWidth() == widthBefore && editor.getHeight() == heightBefore)
        editor.resized();

    // With a fixed logical size the scale follows the whole pixels the editor got.
    if (! config.resizableLogicalSize && config.baseWidth > 0)
        scale = (double) editor.getWidth() / (double) config.baseWidth;

    setButtonText ("UI " + juce::String (juce::roundToInt (scale * 100.0)) + "%");
    noteChange();
}

void EditorScaling::setSizeLimits (EditorScalingPolicy::Room room)
{
    int minimumWidth, minimumHeight, maximumWidth, maximumHeight;

    if (config.resizableLogicalSize)
    {
        minimumWidth = scaled (config.minLogicalWidth, scale);
        minimumHeight = scaled (config.minLogicalHeight, scale);
        maximumWidth = juce::jmax (minimumWidth, juce::roundToInt (config.maxLogicalWidth * scale));
        maximumHeight = juce::jmax (minimumHeight, juce::roundToInt (config.maxLogicalHeight * scale));
    }
    else
    {
        minimumWidth = scaled (config.baseWidth, config.minScale);
        minimumHeight = scaled (config.baseHeight, config.minScale);
        maximumWidth = juce::jmax (minimumWidth, scaled (config.baseWidth, config.maxScale));
        maximumHeight = juce::jmax (minimumHeight, scaled (config.baseHeight, config.maxScale));
    }

    // Dragging stops where the screen ends.
    if (room.has_value())
    {
        maximumWidth = juce::jmax (minimumWidth, juce::jmin (maximumWidth, room->x));
        maximumHeight = juce::jmax (minimumHeight, juce::jmin (maximumHeight, room->y));
    }

    constrainer.setSizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
}

void EditorScaling::noteChange()
{
    settingsDirty = true;
    lastChangeMs = juce::Time::getMillisecondCounter();
}

void EditorScaling::adoptEditorSize()
{
    if (! attached || applyingScale)
        return;

    if (! config.resizableLogicalSize)
    {
        applyScale (juce::jmin ((double) editor.getWidth() / (double) config.baseWidth, config.maxScale));
        return;
    }

    followEditorSize (isUserResizing != nullptr && isUserResizing());
}

void EditorScaling::followEditorSize (bool byUser)
{
    const juce::ScopedValueSetter<bool> applying (applyingScale, true);

    const auto width = editor.getWidth();
    const auto height = editor.getHeight();
    logicalWidth = juce::jlimit (config.minLogicalWidth, config.maxLogicalWidth, juce::roundToInt (width / scale));
    logicalHeight = juce::jlimit (config.minLogicalHeight, config.maxLogicalHeight, juce::roundToInt (height / scale));

    if (byUser)
    {
        userLogicalWidth = logicalWidth;
        userLogicalHeight = logicalHeight;
    }

    // Whole logical pixels, and never below the limits; a host window larger than the limits
    // keeps its size and the editor paints what the content leaves.
    const auto snap = [this] (int size, int logical, int maximum) { return size > maximum ? size : scaled (logical, scale); };
    editor.setSize (snap (width, logicalWidth, constrainer.getMaximumWidth()),
                    snap (height, logicalHeight, constrainer.getMaximumHeight()));
    noteChange();
}

void EditorScaling::coverParent()
{
    auto* parent = editor.getParentComponent();

    if (! attached || parent == nullptr)
        return;

    const auto width = juce::jmax (editor.getWidth(), parent->getWidth());
    const auto height = juce::jmax (editor.getHeight(), parent->getHeight());

    if (width != editor.getWidth() || height != editor.getHeight())
        editor.setSize (width, height);
}

juce::Point<int> EditorScaling::hostWindowExcess()
{
    juce::Point<int> excess;

    if (const auto* parent = editor.getParentComponent())
        excess = { juce::jmax (0, parent->getWidth() - editor.getWidth()), juce::jmax (0, parent->getHeight() - editor.getHeight()) };

    // An embedded window that the host's own window holds at a larger size (suil in Ardour
    // leaves the editor's window as it was when the host's window opens at a size it remembers).
    if (isInAVisibleWindow (editor))
        if (const auto holder = hostWindow.measureHolderExcess (editor))
            excess = { juce::jmax (excess.x, holder->x), juce::jmax (excess.y, holder->y) };

    return excess;
}

void EditorScaling::showMenu()
{
    juce::PopupMenu menu;

    // A preset is ticked within half a logical pixel of width of the current scale.
    const auto tickTolerance = 0.5 / (double) juce::jmax (1, logicalWidth) + 1e-9;
    const auto room = screenRoom != nullptr ? screenRoom() : EditorScalingPolicy::Room();

    for (const auto percent : EditorScalingPolicy::presets)
    {
        const auto presetScale = percent / 100.0;
        menu.addItem (percent + presetItemIdOffset,
                      juce::String (percent) + "%",
                      isPresetAvailable (presetScale, room),
                      std::abs (scale - presetScale) <= tickTolerance);
    }

    auto& editorLookAndFeel = getLookAndFeel();

    for (const auto colourId : { juce::PopupMenu::backgroundColourId,
                                 juce::PopupMenu::textColourId,
                                 juce::PopupMenu::headerTextColourId,
                                 juce::PopupMenu::highlightedBackgroundColourId,
                                 juce::PopupMenu::highlightedTextColourId })
        menuLookAndFeel.setColour (colourId, editorLookAndFeel.findColour (colourId));

    menuLookAndFeel.font = editorLookAndFeel.getPopupMenuFont();
    menu.setLookAndFeel (&menuLookAndFeel);

    menuOpen = true;

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withMaximumNumColumns (1)
                             .withStandardItemHeight (24);

    menu.showMenuAsync (PopupMenuPlacement::placeWithinEditor (options),
                        [button = juce::Component::SafePointer<EditorScaling> (this)] (int result)
                        {
                            if (button != nullptr)
                                button->handleMenuResult (result);
                        });
}

bool EditorScaling::isPresetAvailable (double presetScale, EditorScalingPolicy::Room room) const
{
    // A preset whose smallest size the screen cannot hold would only show a smaller one.
    return config.minScale <= presetScale && presetScale <= config.maxScale
        && EditorScalingPolicy::fitLogicalSize (config, { config.minLogicalWidth, config.minLogicalHeight }, presetScale, room).has_value();
}

void EditorScaling::handleMenuResult (int result)
{
    menuOpen = false;

    for (const auto percent : EditorScalingPolicy::presets)
    {
        if (result != percent + presetItemIdOffset)
            continue;

        const auto presetScale = percent / 100.0;

        if (isPresetAvailable (presetScale, appliedRoom))
            applyScale (presetScale);

        return;
    }
}

void EditorScaling::timerCallback()
{
    // Before the editor was first on screen the host's window around it was a guess: once the
    // window manager has framed it (within the first two seconds on screen), the scale and size
    // are shown again for the room the screen really has, larger or smaller.
    if (roomChecksLeft > 0 && isInAVisibleWindow (editor) && screenRoom != nullptr)
    {
        --roomChecksLeft;

        if (screenRoom() != appliedRoom)
        {
            roomChecksLeft = 0;
            applyChosenScale();
        }
    }

    // A host that resizes its window later than it is asked gets a quarter second to answer
    // before the editor takes a larger window it kept as its own.
    if (const auto excess = hostWindowExcess(); excess.x > 0 || excess.y > 0)
    {
        if (! hostWindowLargerSinceMs.has_value())
            hostWindowLargerSinceMs = juce::Time::getMillisecondCounter();
        else if (juce::Time::getMillisecondCounter() - *hostWindowLargerSinceMs >= (juce::uint32) settingsWriteDelayMs)
            editor.setSize (editor.getWidth() + excess.x, editor.getHeight() + excess.y);
    }
    else
    {
        hostWindowLargerSinceMs.reset();
    }

    // Unsigned difference: correct across the counter's wrap.
    if (juce::Time::getMillisecondCounter() - lastChangeMs >= (juce::uint32) settingsWriteDelayMs)
        flushSettings();
}

void EditorScaling::flushSettings()
{
    if (! settingsDirty || ! attached)
        return;

    // Every key is attempted; a failure keeps the change pending so the next tick writes all again.
    // The user's choices are kept, also where this screen shows less of them.
    auto written = settings.setProperty (uiSection, scaleKey, config.resizableLogicalSize ? chosenScale : scale);

    if (config.resizableLogicalSize)
    {
        written = settings.setProperty (uiSection, logicalWidthKey, userLogicalWidth) && written;
        written = settings.setProperty (uiSection, logicalHeightKey, userLogicalHeight) && written;
    }

    // A failed write can take the settings store a while (the framework retries a failed file
    // replacement for half a second); waiting a full delay from here on keeps the retries from
    // occupying the message thread back to back.
    if (written)
        settingsDirty = false;
    else
        lastChangeMs = juce::Time::getMillisecondCounter();
}

void EditorScaling::mouseDown (const juce::MouseEvent& event)
{
    showFocusOutline = false;
    repaint();
    juce::TextButton::mouseDown (event);
}

void EditorScaling::focusGained (juce::Component::FocusChangeType cause)
{
    // The outline is for keyboard users: shown after tabbing here, not after a click.
    if (cause == juce::Component::focusChangedByTabKey)
        showFocusOutline = true;
    else if (cause == juce::Component::focusChangedByMouseClick)
        showFocusOutline = false;

    juce::TextButton::focusGained (cause);
}

void EditorScaling::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (textOnly)
        getLookAndFeel().drawButtonText (g, *this, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    else
        juce::TextButton::paintButton (g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    if (showFocusOutline && hasKeyboardFocus (false))
    {
        g.setColour (findColour (juce::TextButton::textColourOffId));
        g.drawRect (getLocalBounds().reduced (1), 2);
    }
}

} // namespace halvern
