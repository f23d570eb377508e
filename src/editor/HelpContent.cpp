/*
 * Builds the content of the editor's help dialog: the product name, version, a guide page address
 * from the maker website helper, six help sections and the MCP description text. Five sections
 * carry body text only, and the last carries only a shortcuts table. The editor's HelpOverlay
 * passes this configuration straight to its HelpDialog base, so what the dialog shows is fixed
 * when the overlay is constructed.
 */
#include "TessaryAudioProcessorEditor.h"

#include "editor/HelpContent.h"
#include "kit/MakerWebsite.h"

namespace Tessary::HelpContent
{
halvern::HelpDialogConfig makeHelpDialogConfig()
{
    halvern::HelpDialogConfig config;
    config.productName = "Tessary";
    config.version = "1.3.6";
    config.guideUrl = halvern::MakerWebsite::getPageUrl ("/tessary/guide/");
    // Each section is a title, a body text and a list of key and action pairs. Empty braces leave
    // that part empty, so Shortcuts has a table and no body.
    config.sections = {
        { "Quick start",
          "Route Tessary's MIDI output to an instrument, then start the DAW transport. Choose a performance in PERFORMANCE DICTIONARY to replace the selected Pattern.",
          {} },
        { "Pitch source",
          "MIDI Chords follows held notes. Scale plays without input. Choosing a dictionary performance arms audition with the preview chord when no notes are held.",
          {} },
        { "Patterns",
          "Click or drag to draw. Drag notes to move; drag the right edge to resize. Right-click to duplicate or delete. Pattern Options sets length, grid and sustain.",
          {} },
        { "Sections",
          "Patterns play in order with repeats. Auto-Advance follows the DAW timeline; Section clicks change the editing view. With it off, clicks queue a Section after the current one finishes.",
          {} },
        { "Save & export",
          "Save in Projects. Use {} to copy or apply a complete project. Drag the export icon, or right-click for Copy / Save to Disk. Export covers the active Section; it skips Pattern Feel, Chance, Importance and Quantization.",
          {} },
        { "Shortcuts",
          {},
          { { "Cmd/Ctrl + Z", "Undo" },
            { "Cmd/Ctrl + Shift + Z", "Redo" },
            { "Cmd/Ctrl + D", "Duplicate selected note" },
            { "Delete / Backspace", "Delete selected note" } } },
    };
    config.mcpDescription = "Connect an AI client to edit Tessary or manage saved Projects. Use this instance ID to select the right plugin.";
    return config;
}
} // namespace Tessary::HelpContent

// The dialog base gets a fresh configuration each time an overlay is constructed.
TessaryAudioProcessorEditor::HelpOverlay::HelpOverlay()
    : halvern::HelpDialog (Tessary::HelpContent::makeHelpDialogConfig())
{
}
