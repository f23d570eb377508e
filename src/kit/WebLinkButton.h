#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvern
{

/** A hyperlink button that opens its web address through openInBrowser.

    The framework's own link button hands the address to a shell command line, where an address
    that came from outside (an update feed's download page) could run commands. This one passes it
    as a plain argument to the desktop's opener.
*/
class WebLinkButton : public juce::HyperlinkButton
{
public:
    WebLinkButton() = default;
    WebLinkButton (const juce::String& linkText, const juce::URL& address);

    /** Opens an http or https address in the desktop's default browser, detached from this
        process. Anything else is refused; false when refused or when no opener could be started. */
    static bool openInBrowser (const juce::String& address);

protected:
    // Both forms, so that neither the framework's link action nor a hidden overload remains.
    void clicked() override;
    void clicked (const juce::ModifierKeys&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebLinkButton)
};

} // namespace halvern
