/*
 * Checks the help dialog's fixed configuration from HelpContent and what the editor's help overlay
 * shows once opened. The first test reads product fields, the six section titles in order, which
 * sections carry prose and which carry shortcut rows, and the opening text. The second test opens
 * the overlay through a real editor so the guide icon, the MCP block and the update link can be
 * checked against the processor.
 */
#include "EditorTestFixture.h"

#include "editor/HelpContent.h"

using TessaryTest::EditorFixture;

TEST (HelpContent, SixSectionsEndingWithTheShortcutsTable)
{
    const auto config = Tessary::HelpContent::makeHelpDialogConfig();

    EXPECT_EQ (config.productName, "Tessary");
    EXPECT_EQ (config.version, "1.3.6");
    EXPECT_TRUE (config.guideUrl.startsWith ("https://"));
    EXPECT_EQ (config.mcpDescription, "Connect an AI client to edit Tessary or manage saved Projects. Use this instance ID to select the right plugin.");

    // Nothing beyond the dialog's own notices and links.
    EXPECT_TRUE (config.thirdPartyNotice.isEmpty());
    EXPECT_TRUE (config.extraLinkText.isEmpty());
    EXPECT_TRUE (config.extraLinkUrl.isEmpty());

    juce::StringArray titles;

    for (const auto& section : config.sections)
        titles.add (section.title);

    // Joining the titles with a bar checks both their count and their order in one comparison, so
    // an added or reordered section fails here.
    EXPECT_EQ (titles.joinIntoString ("|"), "Quick start|Pitch source|Patterns|Sections|Save & export|Shortcuts");

    // Prose sections have text and no rows; the shortcuts have rows and no text.
    for (size_t i = 0; i + 1 < config.sections.size(); ++i)
    {
        // The loop condition i + 1 < size stops before the last section, which keeps the shortcuts
        // table out of the prose check. The streamed index names the failing section.
        EXPECT_TRUE (config.sections[i].text.isNotEmpty()) << i;
        EXPECT_TRUE (config.sections[i].rows.empty()) << i;
    }

    const auto& shortcuts = config.sections.back();
    EXPECT_TRUE (shortcuts.text.isEmpty());
    const std::vector<std::pair<juce::String, juce::String>> rows {
        { "Cmd/Ctrl + Z", "Undo" },
        { "Cmd/Ctrl + Shift + Z", "Redo" },
        { "Cmd/Ctrl + D", "Duplicate selected note" },
        { "Delete / Backspace", "Delete selected note" },
    };
    // Comparing the whole vector checks the order of the four rows as well as their key and action
    // texts.
    EXPECT_EQ (shortcuts.rows, rows);

    EXPECT_EQ (config.sections[0].text, "Route Tessary's MIDI output to an instrument, then start the DAW transport. "
                                        "Choose a performance in PERFORMANCE DICTIONARY to replace the selected Pattern.");
}

namespace
{
class HelpOverlayTest : public EditorFixture
{
};
} // namespace

TEST_F (HelpOverlayTest, OpensWithGuideIconMcpBlockAndNoUpdateCard)
{
    auto& view = openEditor();
    view.openHelpOverlay();

    // helpOverlay is dereferenced straight after opening, so openHelpOverlay must already have
    // created it.
    auto& help = *view.helpOverlay;
    ASSERT_TRUE (help.isVisible());

    // The guide page has an address, so its icon shows.
    auto* guide = halvern::testing::findButton (help, "Documentation");
    ASSERT_NE (guide, nullptr);
    EXPECT_TRUE (guide->isVisible());

    // The MCP block with this instance's id; no update is known here.
    EXPECT_TRUE (help.content.copyIdButton.isVisible());
    EXPECT_TRUE (help.content.copyIdButton.isEnabled());
    // The label must show the same id that the processor's MCP bridge reports for this instance.
    EXPECT_EQ (help.content.instanceIdLabel.getText(), processor->mcpBridge->getInstanceId());
    EXPECT_FALSE (help.content.downloadUpdateLink.isVisible());
}
