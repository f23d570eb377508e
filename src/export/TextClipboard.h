#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

namespace halvern
{

/** Text on the desktop clipboard, through the process's one clipboard thread and its own X11
    connection (the one that serves copied files), never through the framework's clipboard. On
    that connection another program's misdeeds come back as error values, so no requestor can end
    the host, and text travels whole in both directions, in pieces where one request cannot carry
    it. Text read from other programs must be valid UTF-8 (or ISO 8859-1 where they offer only
    that) without a NUL character; anything else is refused, never altered. */
class TextClipboard
{
public:
    enum class Outcome
    {
        done,          // copied, or text read
        noText,        // the clipboard is empty, or offers nothing as text
        tooLarge,      // more bytes than the reader takes
        invalidUtf8,
        containsNul,
        noAnswer,      // the owner did not answer, or stopped answering
        noDisplay,     // no X11 display to reach
        refused        // the clipboard could not be taken
    };

    struct Result
    {
        Outcome outcome = Outcome::noDisplay;
        juce::String text;      // the text read
        juce::String message;   // what to tell the user; empty when done

        bool ok() const noexcept { return outcome == Outcome::done; }
    };

    /** The largest text any field takes from the clipboard: the project limit. */
    static constexpr size_t maximumReadBytes = 4194304;

    /** Puts the text on the clipboard; done gets the outcome later on the message thread (never
        when the process shuts down first). Message thread. */
    static void copy (const juce::String& text, std::function<void (Result)> done);

    /** Reads the clipboard's text, at most maximumBytes of UTF-8; done gets it later on the
        message thread (never when the process shuts down first). Message thread. */
    static void read (size_t maximumBytes, std::function<void (Result)> done);

    /** The same read for a worker thread that may wait: returns once the text has arrived, or
        with noAnswer as soon as shouldStop holds. Never on the message thread, whose own
        clipboard may be the one asked. */
    static Result readAndWait (size_t maximumBytes, const std::function<bool()>& shouldStop);

    /** Checks bytes as another program gave them, in UTF-8 or (latin1) ISO 8859-1, and makes
        them text; refuses invalid UTF-8 and NUL characters. */
    static Result fromClipboardBytes (const std::string& bytes, bool latin1, size_t maximumBytes);

    /** The text in ISO 8859-1 for requestors that ask for STRING; what it cannot hold becomes '?'. */
    static std::string toLatin1 (const std::string& utf8);

    /** A result that is not done, with its text for the user. */
    static Result failure (Outcome outcome);

    TextClipboard() = delete;
};

} // namespace halvern
