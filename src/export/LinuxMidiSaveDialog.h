#pragma once

#include "export/MidiExportHistory.h"
#include "export/MidiFileSaveController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace halvern
{

/** The save hooks of this platform: a save window of our own (the save browser in the export
    theme), opened in the export history's folder, modal and in front of the host's window, which
    asks before replacing a file, shows write failures and lets the history record each saved
    file. At most one window per backend is open. */
MidiFileSaveController::Backend createLinuxMidiSaveBackend (MidiExportHistory history);

namespace LinuxMidiSaveDialog
{
    /** Where the save window goes and how far it may be resized. */
    struct Placement
    {
        juce::Rectangle<int> bounds;
        int minimumWidth = 0, minimumHeight = 0, maximumWidth = 0, maximumHeight = 0;
    };

    /** Kept 12 pixels inside the user area of the owner's display (fixed limits without one),
        centred on the owner as far as the screen allows. */
    Placement placeWindow (std::optional<juce::Rectangle<int>> userArea, juce::Rectangle<int> ownerScreenBounds,
                           int width, int height);

    /** The host's top-level client window above the given one: the first window on the way up
        that carries WM_STATE, else the one just below the root, and never more than 32 levels up. */
    std::uint32_t findHostTopLevelWindow (xcb_connection_t*, std::uint32_t start);
}

} // namespace halvern
