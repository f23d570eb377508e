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
    object's life. They only append their first argument to a log, so no test opens anything;
    after labelNextOpens, each line begins with the label that was set when the opener started. */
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
            script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"${" + juce::String (labelVariable) + ":+$" + labelVariable + " }$1\" >> " + log.getFullPathName().quoted ('\'') + "\n",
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
        ::unsetenv (labelVariable);

        if (previousPath)
            ::setenv ("PATH", previousPath->c_str(), 1);
        else
            ::unsetenv ("PATH");

        folder.deleteRecursively();
    }

    /** Every address opened so far, in order. An opener may be writing its line while this
        reads: only whole lines count. */
    juce::StringArray getOpened() const
    {
        const auto text = log.loadFileAsString();
        juce::StringArray lines;
        lines.addLines (text.substring (0, text.lastIndexOfChar ('\n') + 1));
        lines.removeEmptyStrings();
        return lines;
    }

    /** Openers started from now on inherit the label through the environment, so that openers
        finishing out of order still say which start they belong to. */
    void labelNextOpens (const juce::String& label) const
    {
        ::setenv (labelVariable, label.toRawUTF8(), 1);
    }

    /** Runs the message loop until count addresses were opened or the time is up. The openers
        run in a session of their own, and on this kernel (autogroup scheduling) a new session's
        processes can stay runnable without being scheduled while every core they may use is busy:
        beside `stress-ng --cpu 2` on the same two cores, opener shells waited up to two minutes
        (0.05 s in the test's own session). Hence a deadline of ten minutes; a passing wait still
        ends as soon as the line is there. */
    juce::StringArray waitForOpened (int count, int timeoutMs = 20 * TessaryTest::waitDeadlineMs) const
    {
        TessaryTest::runMessagesUntil ([this, count] { return getOpened().size() >= count; }, timeoutMs, 20);
        return getOpened();
    }

    const juce::File& getFolder() const noexcept    { return folder; }

private:
    static constexpr const char* labelVariable = "TESSARY_TEST_OPENER_LABEL";
    juce::File folder, log;
    std::optional<std::string> previousPath;

    JUCE_DECLARE_NON_COPYABLE (DesktopOpenerStandIn)
};

} // namespace halvern::testing
