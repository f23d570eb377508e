#include "kit/WebLinkButton.h"

#include "kit/DesktopOpener.h"

namespace halvern
{
namespace
{
bool isWebAddress (const juce::String& address)
{
    return address.startsWithIgnoreCase ("https://") || address.startsWithIgnoreCase ("http://");
}
} // namespace

WebLinkButton::WebLinkButton (const juce::String& linkText, const juce::URL& address)
    : juce::HyperlinkButton (linkText, address)
{
}

void WebLinkButton::clicked()
{
    openInBrowser (getURL().toString (true));
}

void WebLinkButton::clicked (const juce::ModifierKeys&)
{
    clicked();
}

bool WebLinkButton::openInBrowser (const juce::String& address)
{
    if (! isWebAddress (address))
        return false;

    // The address reaches the opener as "$1" and is never parsed by the shell. The opener runs in
    // the background, so this shell ends at once: the browser outlives the host without leaving a
    // zombie behind, and the message thread waits only for the fork.
    static constexpr const char* script =
        "(xdg-open \"$1\" || x-www-browser \"$1\") </dev/null >/dev/null 2>&1 &";

    return DesktopOpener::run ({ "/bin/sh", "-c", script, "sh", address });
}

} // namespace halvern
