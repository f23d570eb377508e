#pragma once

#include "services/SettingsStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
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
}

/** The scale button of an editor's status bar ("UI 100%") and the keeper of the editor's size:
    the editor lays its content out at the logical size and draws it scaled, so its real size is
    the logical size times the scale. The button opens a menu of preset scales; resizing the
    editor changes the logical size (or, with a fixed logical size, the scale). Scale and logical
    size live in section "ui" of the settings, written 250 ms after the last change and when the
    object is destroyed, and read back by the next editor.

    Calling order: construct, add the button to the editor's content, create the editor's resize
    corner, attachToEditor; then adoptEditorSize first thing in every editor resized(). Message
    thread only.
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

    /** Lays the content out at the editor's current size, which becomes the user's logical size
        (a corner drag, or the host resizing the window), unless it is the window a host kept
        through a scale change: that is laid out but not kept, so the next scale change returns
        to the user's size. */
    void adoptEditorSize();

    double getCurrentScale() const noexcept     { return scale; }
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
    /** The user's logical size as the settings keep it: within the work area of the screen. */
    juce::Point<int> sizeToStore() const;
    /** True when the editor has the size it had before the last scale change, as far as the new
        scale's limits allow: the host kept its window rather than take the new size. */
    bool hasWindowKeptThroughScaleChange() const;

    MenuLookAndFeel menuLookAndFeel;
    bool menuOpen = false;
    bool textOnly = false;
    bool showFocusOutline = false;
    juce::Component& editor;
    juce::ComponentBoundsConstrainer& constrainer;
    SettingsStore settings;
    EditorScalingConfig config;
    int logicalWidth = 0;
    int logicalHeight = 0;
    int userLogicalWidth = 0;
    int userLogicalHeight = 0;
    std::optional<juce::Point<int>> windowBeforeScaleChange;
    double scale = 1.0;
    bool attached = false;
    bool applyingScale = false;
    bool settingsDirty = false;
    juce::uint32 lastChangeMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorScaling)
};

} // namespace halvern
