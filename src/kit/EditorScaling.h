#pragma once

#include "kit/HostWindowFrame.h"
#include "services/SettingsStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>

namespace halvern
{

/** The size rules of a scalable editor, in logical (unscaled) pixels. */
struct EditorScalingConfig
{
    int baseWidth = 0;
    int baseHeight = 0;
    double minScale = 1.0;
    double maxScale = 1.0;
    double defaultScale = 1.0;

    /** True: resizing changes the logical size at the current scale. False: the logical size
        stays the base size and resizing changes the scale at the base aspect ratio. */
    bool resizableLogicalSize = false;

    int minLogicalWidth = 0;
    int minLogicalHeight = 0;
    int maxLogicalWidth = 0;
    int maxLogicalHeight = 0;
};

namespace EditorScalingPolicy
{
    /** The scale menu's items, in percent. */
    inline constexpr std::array<int, 8> presets { 75, 90, 100, 115, 125, 150, 175, 200 };

    /** The largest editor size, in the editor's pixels, that the screen has room for; nothing
        for no limit. */
    using Room = std::optional<juce::Point<int>>;

    /** The largest logical size, no larger than the wanted one and within the logical limits,
        whose editor at the scale fits the room; nothing when not even the smallest one fits.
        With a fixed logical size, the base size or nothing. */
    std::optional<juce::Point<int>> fitLogicalSize (const EditorScalingConfig& config, juce::Point<int> wanted,
                                                    double scale, Room room);

    /** The scale an editor shows for the chosen one: the chosen scale when its smallest size fits
        the room, otherwise the largest preset below it that fits, otherwise the smallest scale. */
    double scaleThatFits (const EditorScalingConfig& config, double chosenScale, Room room);
}

/** The scale button of an editor's status bar ("UI 100%") and the keeper of the editor's size:
    the editor lays its content out at the logical size and draws it scaled, so its real size is
    the logical size times the scale. The button opens a menu of preset scales; resizing the
    editor changes the logical size (or, with a fixed logical size, the scale). Scale and logical
    size live in section "ui" of the settings, written 250 ms after the last change and when the
    object is destroyed, and read back by the next editor.

    The editor never grows beyond the room its screen has (screenRoom): a chosen scale or size
    that does not fit shows at the largest that does, and the choice stays for a larger screen.

    Calling order: construct, add the button to the editor's content, create the editor's resize
    corner, attachToEditor; then adoptEditorSize first thing in every editor resized(), and
    coverParent from the editor's parentSizeChanged(). Message thread only.
*/
class EditorScaling : public juce::TextButton,
                      public juce::Timer
{
public:
    /** Reads the stored scale and logical size; touches neither the editor nor the constrainer. */
    EditorScaling (juce::Component& editor, juce::ComponentBoundsConstrainer& constrainer,
                   juce::String settingsName, EditorScalingConfig config);
    ~EditorScaling() override;

    /** Sets the constrainer's aspect ratio, applies the stored scale and starts the write timer. */
    void attachToEditor();

    /** Validates the scale, sets the constrainer's limits and sizes the editor to the logical size
        times the scale. Does nothing before attachToEditor. */
    void applyScale (double requestedScale);

    /** Lays the content out at the editor's current size. It becomes the user's logical size only
        while the user resizes (isUserResizing: dragging the corner or the host window's edge): a size
        a host gives on its own (keeping its window through a scale change, restoring a size it
        remembers, making room for its controls) is laid out but not kept. A host window larger
        than the limits allow keeps its size, the content laid out at the largest size beside an
        even background. */
    void adoptEditorSize();

    /** Grows the editor to cover its parent, the host's window, where that is larger: a host
        that keeps its window larger than the editor would otherwise show its own background.
        The timer does the same, a quarter second on, for a parent or a native window of the host
        that holds the editor's window and stays larger. */
    void coverParent();

    /** The room the editor has on screen, asked at every scale change and once the editor is
        first on screen. By default the work area of the editor's screen less the host's window
        and the window manager's frame around the editor (as last measured, or a typical frame
        before that). */
    std::function<EditorScalingPolicy::Room()> screenRoom;

    /** True while the user resizes the editor: by default while a resize corner inside the editor
        is dragged, or while a mouse button is down outside the window that holds the editor
        (dragging the host window's edge). */
    std::function<bool()> isUserResizing;

    double getCurrentScale() const noexcept     { return scale; }
    /** The scale the user chose, which the settings keep; the current scale unless the screen is too small for it. */
    double getChosenScale() const noexcept      { return chosenScale; }
    int getLogicalWidth() const noexcept        { return logicalWidth; }
    int getLogicalHeight() const noexcept       { return logicalHeight; }
    double getDefaultScale() const noexcept     { return config.defaultScale; }

    /** Paint only the button's text, without a background. */
    void setTextOnly (bool shouldPaintTextOnly) noexcept    { textOnly = shouldPaintTextOnly; }

    void showMenu();

    /** Writes a pending change now. */
    void flushSettings();

    void timerCallback() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void focusGained (juce::Component::FocusChangeType cause) override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    /** The scale menu's look: the editor's pop-up colours and font, copied when the menu opens. */
    class MenuLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        ~MenuLookAndFeel() override = default;

        juce::Font getPopupMenuFont() override     { return font; }

        juce::Font font { 14.0f };
    };

    void handleMenuResult (int result);
    /** Shows the chosen scale and the user's logical size as far as the room allows. */
    void applyChosenScale();
    /** Lays the content out at the editor's size; it becomes the user's size when byUser. */
    void followEditorSize (bool byUser);
    void setSizeLimits (EditorScalingPolicy::Room room);
    /** How much larger than the editor the host's window that holds it is. */
    juce::Point<int> hostWindowExcess();
    bool isPresetAvailable (double presetScale, EditorScalingPolicy::Room room) const;
    void noteChange();

    MenuLookAndFeel menuLookAndFeel;
    bool menuOpen = false;
    bool textOnly = false;
    bool showFocusOutline = false;
    juce::Component& editor;
    juce::ComponentBoundsConstrainer& constrainer;
    HostWindowFrame hostWindow;
    SettingsStore settings;
    EditorScalingConfig config;
    int logicalWidth = 0;
    int logicalHeight = 0;
    int userLogicalWidth = 0;
    int userLogicalHeight = 0;
    double scale = 1.0;
    double chosenScale = 1.0;
    EditorScalingPolicy::Room appliedRoom;
    int roomChecksLeft = 8;
    std::optional<juce::uint32> hostWindowLargerSinceMs;
    bool attached = false;
    bool applyingScale = false;
    bool settingsDirty = false;
    juce::uint32 lastChangeMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorScaling)
};

} // namespace halvern
