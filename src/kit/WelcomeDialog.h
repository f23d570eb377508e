#pragma once

#include "kit/WebLinkButton.h"
#include "services/TelemetryClient.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace halvern
{

/** The first-run card over the whole editor: a welcome message and the telemetry consent toggle
    (ticked by default). "Continue" is the only way out; it stores the choice and the welcome
    version through the telemetry client. While shown, the scrim takes every click, so the editor
    beneath cannot be used.
*/
class WelcomeDialog : public juce::Component
{
public:
    struct Config
    {
        juce::String message;
        juce::String termsUrl;
    };

    WelcomeDialog (TelemetryClient& telemetry, Config config);
    ~WelcomeDialog() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Shows the card, with the toggle ticked again, when the current welcome version has not
        been acknowledged; true when it was shown. */
    bool showIfNeeded();

    /** The card's rectangle within the given area: centred, as high as its texts need. */
    juce::Rectangle<int> getDialogBounds (juce::Rectangle<int> area) const;

    std::function<void (bool consent)> onComplete;

private:
    class DialogButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&,
                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    class ToggleLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    class LinkButton : public WebLinkButton
    {
    public:
        LinkButton (const juce::String& linkText, const juce::URL& address);

        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    void complete();

    TelemetryClient& telemetry;
    juce::String productName;
    juce::String message;
    DialogButtonLookAndFeel dialogButtonLookAndFeel;
    ToggleLookAndFeel toggleLookAndFeel;
    juce::ToggleButton consentToggle;
    LinkButton termsLink;
    juce::TextButton continueButton { "Continue" };
    juce::Rectangle<int> messageArea, privacyHeadingArea, disclosureArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WelcomeDialog)
};

} // namespace halvern
