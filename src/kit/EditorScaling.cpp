#include "EditorScaling.h"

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

int clampInt (int value, int minimum, int maximum) noexcept
{
    return juce::jmax (minimum, juce::jmin (maximum, value));
}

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

/** The usable part of the screen the component is on (the main screen before it is shown); empty
    without a display. */
juce::Rectangle<int> workAreaFor (const juce::Component& component)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = component.isShowing() ? displays.getDisplayForRect (component.getScreenBounds())
                                                : displays.getPrimaryDisplay();
    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}

/** A logical dimension no larger than the work area, where there is one, but never below its minimum. */
int fitWorkArea (int size, int workAreaSize, int minimum) noexcept
{
    return workAreaSize > 0 ? juce::jmax (minimum, juce::jmin (size, workAreaSize)) : size;
}

} // namespace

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

    if (config.resizableLogicalSize)
    {
        logicalWidth = readLogicalDimension (settings, logicalWidthKey, config.baseWidth,
                                             config.minLogicalWidth, config.maxLogicalWidth);
        logicalHeight = readLogicalDimension (settings, logicalHeightKey, config.baseHeight,
                                              config.minLogicalHeight, config.maxLogicalHeight);

        // A size stored on a larger screen (or by an older version) would open the window taller
        // than this one.
        const auto workArea = workAreaFor (editor);
        logicalWidth = fitWorkArea (logicalWidth, workArea.getWidth(), config.minLogicalWidth);
        logicalHeight = fitWorkArea (logicalHeight, workArea.getHeight(), config.minLogicalHeight);
    }

    userLogicalWidth = logicalWidth;
    userLogicalHeight = logicalHeight;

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

    // The stored scale is no change of scale: the host's first size for the window is the user's.
    applyScale (scale);
    windowBeforeScaleChange.reset();
    startTimer (settingsWriteDelayMs);
}

void EditorScaling::applyScale (double requestedScale)
{
    if (! attached)
        return;

    const juce::ScopedValueSetter<bool> applying (applyingScale, true);

    // Above the maximum falls back to the default rather than to the maximum.
    auto s = requestedScale;

    if (! std::isfinite (s) || s <= 0.0 || s > config.maxScale)
        s = config.defaultScale;

    if (s < config.minScale)
        s = config.minScale;

    if (s > config.maxScale)
        s = config.maxScale;

    // A new scale starts from the user's size. A host that sizes the window itself may keep its
    // window as it was (jalv.gtk3 keeps a larger window when asked for a smaller one): that window
    // is laid out, but taking it as the user's size would grow the editor on every scale change.
    const auto scaleChanged = s != scale;

    if (config.resizableLogicalSize && scaleChanged)
    {
        logicalWidth = userLogicalWidth;
        logicalHeight = userLogicalHeight;
        windowBeforeScaleChange = juce::Point<int> (editor.getWidth(), editor.getHeight());
    }

    scale = s;

    int minimumWidth, minimumHeight, maximumWidth, maximumHeight;

    if (config.resizableLogicalSize)
    {
        minimumWidth = juce::jmax (1, juce::roundToInt (config.minLogicalWidth * s));
        minimumHeight = juce::jmax (1, juce::roundToInt (config.minLogicalHeight * s));
        maximumWidth = juce::jmax (minimumWidth, juce::roundToInt (config.maxLogicalWidth * s));
        maximumHeight = juce::jmax (minimumHeight, juce::roundToInt (config.maxLogicalHeight * s));
    }
    else
    {
        minimumWidth = juce::jmax (1, juce::roundToInt (config.baseWidth * config.minScale));
        minimumHeight = juce::jmax (1, juce::roundToInt (config.baseHeight * config.minScale));
        maximumWidth = juce::jmax (minimumWidth, juce::jmax (1, juce::roundToInt (config.baseWidth * config.maxScale)));
        maximumHeight = juce::jmax (minimumHeight, juce::jmax (1, juce::roundToInt (config.baseHeight * config.maxScale)));
    }

    constrainer.setSizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);

    // The editor's resized() runs in here and only lays out, seeing applyingScale. A new scale at
    // the same size (a host's larger window left as it was) still needs the content laid out anew.
    const auto widthBefore = editor.getWidth();
    const auto heightBefore = editor.getHeight();
    editor.setSize (juce::jmax (1, juce::roundToInt (logicalWidth * s)),
                    juce::jmax (1, juce::roundToInt (logicalHeight * s)));

    if (scaleChanged && editor.getWidth() == widthBefore && editor.getHeight() == heightBefore)
        editor.resized();

    // With a fixed logical size the scale follows the whole pixels the editor got.
    if (! config.resizableLogicalSize && config.baseWidth > 0)
        scale = (double) editor.getWidth() / (double) config.baseWidth;

    setButtonText ("UI " + juce::String (juce::roundToInt (scale * 100.0)) + "%");

    settingsDirty = true;
    lastChangeMs = juce::Time::getMillisecondCounter();
}

void EditorScaling::adoptEditorSize()
{
    if (! attached || applyingScale)
        return;

    const auto width = editor.getWidth();
    const auto height = editor.getHeight();

    if (config.resizableLogicalSize)
    {
        logicalWidth = clampInt (juce::roundToInt (width / scale), config.minLogicalWidth, config.maxLogicalWidth);
        logicalHeight = clampInt (juce::roundToInt (height / scale), config.minLogicalHeight, config.maxLogicalHeight);

        if (! hasWindowKeptThroughScaleChange())
        {
            userLogicalWidth = logicalWidth;
            userLogicalHeight = logicalHeight;
            windowBeforeScaleChange.reset();
        }

        applyScale (scale);
    }
    else
    {
        applyScale (juce::jmin ((double) width / (double) config.baseWidth, config.maxScale));
    }
}

void EditorScaling::showMenu()
{
    juce::PopupMenu menu;

    // A preset is ticked within half a logical pixel of width of the current scale.
    const auto tickTolerance = 0.5 / (double) juce::jmax (1, logicalWidth) + 1e-9;

    for (const auto percent : EditorScalingPolicy::presets)
    {
        const auto presetScale = percent / 100.0;
        menu.addItem (percent + presetItemIdOffset,
                      juce::String (percent) + "%",
                      config.minScale <= presetScale && presetScale <= config.maxScale,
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

void EditorScaling::handleMenuResult (int result)
{
    menuOpen = false;

    for (const auto percent : EditorScalingPolicy::presets)
    {
        if (result != percent + presetItemIdOffset)
            continue;

        const auto presetScale = percent / 100.0;

        if (config.minScale <= presetScale && presetScale <= config.maxScale)
            applyScale (presetScale);

        return;
    }
}

void EditorScaling::timerCallback()
{
    // Unsigned difference: correct across the counter's wrap.
    if (juce::Time::getMillisecondCounter() - lastChangeMs >= (juce::uint32) settingsWriteDelayMs)
        flushSettings();
}

void EditorScaling::flushSettings()
{
    if (! settingsDirty || ! attached)
        return;

    // Every key is attempted; a failure keeps the change pending so the next tick writes all again.
    auto written = settings.setProperty (uiSection, scaleKey, scale);

    if (config.resizableLogicalSize)
    {
        const auto size = sizeToStore();
        written = settings.setProperty (uiSection, logicalWidthKey, size.x) && written;
        written = settings.setProperty (uiSection, logicalHeightKey, size.y) && written;
    }

    // A failed write can take the settings store a while (the framework retries a failed file
    // replacement for half a second); waiting a full delay from here on keeps the retries from
    // occupying the message thread back to back.
    if (written)
        settingsDirty = false;
    else
        lastChangeMs = juce::Time::getMillisecondCounter();
}

bool EditorScaling::hasWindowKeptThroughScaleChange() const
{
    if (! windowBeforeScaleChange.has_value())
        return false;

    const auto kept = *windowBeforeScaleChange;
    return editor.getWidth() == juce::jlimit (constrainer.getMinimumWidth(), constrainer.getMaximumWidth(), kept.x)
        && editor.getHeight() == juce::jlimit (constrainer.getMinimumHeight(), constrainer.getMaximumHeight(), kept.y);
}

juce::Point<int> EditorScaling::sizeToStore() const
{
    const auto workArea = workAreaFor (editor);
    return { fitWorkArea (userLogicalWidth, workArea.getWidth(), config.minLogicalWidth),
             fitWorkArea (userLogicalHeight, workArea.getHeight(), config.minLogicalHeight) };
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
