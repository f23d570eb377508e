#pragma once

#include "kit/PopupMenuPlacement.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace TessaryTheme
{

// The colours every painting routine of the editor takes by name. They are built when the module
// loads (the framework's colour type is not a literal type here), so no other static initialiser
// may read them.
namespace Mocha
{
inline const juce::Colour rosewater { 0xfff5e0dc };
inline const juce::Colour flamingo { 0xfff2cdcd };
inline const juce::Colour pink { 0xfff5c2e7 };
inline const juce::Colour mauve { 0xffcba6f7 };
inline const juce::Colour red { 0xfff38ba8 };
inline const juce::Colour maroon { 0xffeba0ac };
inline const juce::Colour peach { 0xfffab387 };
inline const juce::Colour yellow { 0xfff9e2af };
inline const juce::Colour green { 0xffa6e3a1 };
inline const juce::Colour teal { 0xff94e2d5 };
inline const juce::Colour sky { 0xff89dceb };
inline const juce::Colour sapphire { 0xff74c7ec };
inline const juce::Colour blue { 0xff89b4fa };
inline const juce::Colour lavender { 0xffb4befe };
inline const juce::Colour text { 0xffcdd6f4 };
inline const juce::Colour subtext1 { 0xffbac2de };
inline const juce::Colour subtext0 { 0xffa6adc8 };
inline const juce::Colour overlay2 { 0xff9399b2 };
inline const juce::Colour overlay1 { 0xff7f849c };
inline const juce::Colour overlay0 { 0xff6c7086 };
inline const juce::Colour surface2 { 0xff585b70 };
inline const juce::Colour surface1 { 0xff45475a };
inline const juce::Colour surface0 { 0xff313244 };
inline const juce::Colour base { 0xff1e1e2e };
inline const juce::Colour mantle { 0xff181825 };
inline const juce::Colour crust { 0xff11111b };
} // namespace Mocha

namespace Workspace
{
inline const juce::Colour background { 0xff181926 };
inline const juce::Colour panel { 0xff24273a };
inline const juce::Colour border { 0xff494d64 };
inline const juce::Colour card = background.interpolatedWith (panel, 0.52f);
inline const juce::Colour updateBackground { 0xfff5bde6 };
inline const juce::Colour updateHover { 0xfff0c6c6 };
} // namespace Workspace

/** The two lines of a selector combo box: a small caption above the large main text. A pitch
    selector splits its text at the first middle dot; a fixed note's "  MIDI n" joins the caption. */
struct SelectorTexts
{
    juce::String caption;
    juce::String main;
};

SelectorTexts splitSelectorText (const juce::String& text, bool pitchSelector);

/** The editor's look-and-feel, installed on the editor so that every child and every pop-up
    menu they open use it. Combo-box pop-ups open inside the editor.

    Widgets choose their looks through flags and texts in their component properties, read on
    every draw ("primary", "danger", "quiet", "sourceSelector", "visualKind", ...); a missing
    property, or a flag set to false, is the default look. */
class LookAndFeel : public halvern::PopupMenuPlacement::LookAndFeel<juce::LookAndFeel_V4>
{
public:
    LookAndFeel();
    ~LookAndFeel() override;

    int getDefaultScrollbarWidth() override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle style, juce::Slider& slider) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPos, float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};

} // namespace TessaryTheme
