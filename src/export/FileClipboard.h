#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace halvern
{

/** Puts a prepared file on the desktop clipboard and makes the private folders that exported files
    are written to.

    On X11 one background thread per process owns the CLIPBOARD selection and serves the file's
    URI to other programs for as long as it holds it; without an X11 display and with a Wayland
    display set, the URI is handed to wl-copy instead. Every copy ends with one completion call
    on the message thread.
*/
class FileClipboard
{
public:
    struct Result
    {
        bool copied = false;
        juce::String stage;
        juce::String detail;

        /** The text the editor shows, e.g. "Section MIDI file copied to clipboard.". */
        juce::String message (const juce::String& subject) const;
    };

    /** A new folder <temporary folder>/Halvern MIDI Exports-<uid>/<appName>/<uuid>, every level
        private to the user (ExportDirectory). When anything but the user's private folders stands
        at those names, a fresh private "Halvern MIDI Exports-<uid>-XXXXXX" beside them takes their
        place. An empty File when no folder can be made safely. */
    static juce::File createExportDirectory (const juce::String& appName);

    /** "file://" and the absolute path, each component percent-encoded byte by byte in UTF-8. */
    static juce::String fileUri (const juce::File& file);

    /** Offers the file on the clipboard; the callback gets the outcome later on the message
        thread (never when the process shuts down first). The owner plays no part. Message thread. */
    static void copyFile (const juce::File& file, juce::Component* owner, std::function<void (Result)> callback);

    /** Drags the URIs out of the process with the pointer, from the clipboard thread's own X11
        window, while a mouse button is held; false when it could not start. finished runs once on
        the message thread when the drag is over (never when the process shuts down first).
        Message thread. */
    static bool dragUris (const juce::StringArray& uris, std::function<void()> finished);

    FileClipboard() = delete;
};

} // namespace halvern
