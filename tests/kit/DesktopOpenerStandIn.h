#pragma once

#include "support/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace halvern::testing
{

/** Puts stand-ins for the desktop's openers (xdg-open, x-www-browser) first on PATH for the
    object's life. They only append their first argument to a log, so no test opens anything. */
class DesktopOpenerStandIn
{
public:
    DesktopOpenerStandIn()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("tessary-opener-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), "", false);
        folder.createDirectory();
        log = folder.getChildFile ("opened.log");

        for (auto name : { "xdg-open", "x-www-browser" })
        {
            const auto script = folder.getChildFile (name);
            script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + log.getFullPathName().quoted ('\'') + "\n",
                                   false, false, "\n");
            ::chmod (script.getFullPathName().toRawUTF8(), 0700);
        }

        if (const auto* path = std::getenv ("PATH"))
            previousPath = std::string (path);

        const auto path = folder.getFullPathName() + (previousPath ? ":" + juce::String (*previousPath) : juce::String());
        ::setenv ("PATH", path.toRawUTF8(), 1);
    }

    ~DesktopOpenerStandIn()
    {
        if (previousPath)
            ::setenv ("PATH", previousPath->c_str(), 1);
        else
            ::unsetenv ("PATH");

        folder.deleteRecursively();
    }

    /** Every address opened so far, in order. */
    juce::StringArray getOpened() const
    {
        juce::StringArray lines;
        lines.addLines (log.loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    /** Runs the message loop until count addresses were opened or the time is up. The openers
        run in a session of their own, and a new session's first process can wait for the
        processor far longer than others on a machine whose cores are all busy (up to 29 s in 40
        starts measured here, against 0.06 s in the same session): hence four deadlines. */
    juce::StringArray waitForOpened (int count, int timeoutMs = 4 * TessaryTest::waitDeadlineMs) const
    {
        TessaryTest::runMessagesUntil ([this, count] { return getOpened().size() >= count; }, timeoutMs, 20);
        return getOpened();
    }

    const juce::File& getFolder() const noexcept    { return folder; }

private:
    juce::File folder, log;
    std::optional<std::string> previousPath;

    JUCE_DECLARE_NON_COPYABLE (DesktopOpenerStandIn)
};

} // namespace halvern::testing
