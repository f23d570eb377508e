#pragma once

#include <juce_core/juce_core.h>

namespace halvern
{

/** The private folders that exported files are written to, in the shared temporary folder.

    Each export gets a new folder <temporary folder>/Halvern MIDI Exports-<uid>/<app>/<uuid>. Anyone
    can make any name in a shared temporary folder first, so an existing level counts only when it
    is a directory of the user's own that nobody else may enter; anything else standing at the
    user's names (a link, which is never followed, a file, a FIFO, another user's folder, a folder
    open to others), at any level, sends the export to a fresh private folder
    "Halvern MIDI Exports-<uid>-XXXXXX" beside them, kept for the rest of the process. The
    temporary folder is TMPDIR when that is an absolute path to an existing folder the export can
    be made in, else /tmp; it is never created.
*/
class ExportDirectory
{
public:
    /** A new private folder for one export; an empty File when none can be made safely. */
    static juce::File createNew (const juce::String& appName);

    ExportDirectory() = delete;
};

} // namespace halvern
