/*
 * Tests for MidiExportHistory, which remembers the folders MIDI files were saved to. It keeps them
 * as a list of path strings under "midiExport"/"recentDirectories" in a SettingsStore. recordSave
 * puts the saved file's parent folder first, removes repeats and keeps five entries.
 * recentDirectories returns only usable folders, and initialDirectory falls back to the documents
 * folder, then home. Each test gets fresh folders A to G and its own settings folder, so every
 * history starts empty.
 */
#include "export/MidiExportHistory.h"

#include "export/ExportTestFolder.h"
#include "services/ScopedTemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
using halvern::MidiExportHistory;
using halvern::SettingsStore;

class MidiExportHistoryTest : public ::testing::Test
{
protected:
    MidiExportHistoryTest()
    {
        // Seven folders because the limit test records six and then one more.
        for (auto name : { "A", "B", "C", "D", "E", "F", "G" })
            (folders / name).createDirectory();
    }

    juce::File folder (const char* name) const     { return folders / name; }
    // The file itself need not exist; the history records its parent, so expectations compare
    // against folder (name).
    juce::File fileIn (const char* name) const     { return folder (name).getChildFile ("take.mid"); }

    juce::var storedList() const
    {
        // Reads the stored value directly, bypassing the history's filtering, so tests see exactly
        // what was written, including entries the history would skip.
        return store.getProperty ("midiExport", "recentDirectories");
    }

    juce::StringArray storedTexts() const
    {
        juce::StringArray texts;
        const auto list = storedList();

        // getArray is null when the stored value is not an array, so such a value yields an empty
        // list.
        if (const auto* entries = list.getArray())
            for (const auto& entry : *entries)
                texts.add (entry.toString());

        return texts;
    }

    juce::StringArray paths (std::initializer_list<const char*> names) const
    {
        juce::StringArray result;

        for (auto* name : names)
            result.add (folder (name).getFullPathName());

        return result;
    }

    // Lets tests plant malformed lists that recordSave would never write.
    void storeRaw (const juce::var& list) const
    {
        store.setProperty ("midiExport", "recentDirectories", list);
    }

    halvern::testing::ExportTestFolder settingsFolder;
    halvern::testing::ExportTestFolder folders;
    // Member order matters: store needs settingsFolder, and history needs store, both already
    // built when they are initialised.
    SettingsStore store { "MidiExport", settingsFolder.get() };
    MidiExportHistory history { store };
};

// Recording C again while it is first changes nothing; recording A moves it from last to first:
// C,B,A becomes A,C,B.
TEST_F (MidiExportHistoryTest, NewestFolderFirstWithoutRepeats)
{
    for (auto name : { "A", "B", "C" })
        ASSERT_TRUE (history.recordSave (fileIn (name)));

    EXPECT_EQ (storedTexts(), paths ({ "C", "B", "A" }));

    history.recordSave (fileIn ("C"));
    EXPECT_EQ (storedTexts(), paths ({ "C", "B", "A" }));

    history.recordSave (fileIn ("A"));
    EXPECT_EQ (storedTexts(), paths ({ "A", "C", "B" }));
    EXPECT_EQ (history.recentDirectories(), juce::Array<juce::File> ({ folder ("A"), folder ("C"), folder ("B") }));
    EXPECT_EQ (history.initialDirectory(), folder ("A"));
}

// Deleting D leaves five stored entries but four readable ones. The next save drops the invalid D
// rather than the oldest valid B, giving G,F,E,C,B.
TEST_F (MidiExportHistoryTest, KeepsFiveAndDropsInvalidEntriesFirst)
{
    for (auto name : { "A", "B", "C", "D", "E" })
        history.recordSave (fileIn (name));

    history.recordSave (fileIn ("F"));
    EXPECT_EQ (storedTexts(), paths ({ "F", "E", "D", "C", "B" }));

    folder ("D").deleteRecursively();
    EXPECT_EQ (history.recentDirectories().size(), 4);

    history.recordSave (fileIn ("G"));
    EXPECT_EQ (storedTexts(), paths ({ "G", "F", "E", "C", "B" }));
}

// Of the six planted entries, reading keeps only A. The number, object, relative path and missing
// folder go, and the trailing-slash spelling counts as A again.
TEST_F (MidiExportHistoryTest, EntriesOfTheWrongKindAreSkippedAndRemovedAtTheNextSave)
{
    juce::Array<juce::var> list;
    list.add (42);
    list.add (new juce::DynamicObject());
    list.add ("relative/folder");
    list.add (folder ("A").getFullPathName());
    list.add ((folders / "missing").getFullPathName());
    list.add (folder ("A").getFullPathName() + "/");   // the same folder written differently
    storeRaw (list);
    store.setProperty ("midiExport", "other", "kept");
    store.setProperty ("elsewhere", "value", 7);

    EXPECT_EQ (history.recentDirectories(), juce::Array<juce::File> ({ folder ("A") }));

    // After the save the stored list still holds A's trailing-slash text as a third entry, while
    // recentDirectories returns only B and A. Sibling keys in the same and other sections survive
    // the rewrite.
    history.recordSave (fileIn ("B"));
    auto expected = paths ({ "B", "A" });
    expected.add (folder ("A").getFullPathName() + "/");
    EXPECT_EQ (storedTexts(), expected);
    EXPECT_EQ (history.recentDirectories(), juce::Array<juce::File> ({ folder ("B"), folder ("A") }));
    EXPECT_EQ (store.getProperty ("midiExport", "other").toString(), "kept");
    EXPECT_EQ ((int) store.getProperty ("elsewhere", "value"), 7);
}

// Unparseable JSON and a non-list value both read as empty. A top-level array is replaced on the
// next save by an object holding schema 1 and one other property.
TEST_F (MidiExportHistoryTest, DamagedFileReadsEmptyAndIsReplacedAtTheNextSave)
{
    const auto file = store.getSettingsFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("{ not json");

    EXPECT_TRUE (history.recentDirectories().isEmpty());

    storeRaw ("not a list");
    EXPECT_TRUE (history.recentDirectories().isEmpty());

    file.replaceWithText ("[1, 2]");
    ASSERT_TRUE (history.recordSave (fileIn ("A")));
    const auto root = juce::JSON::parse (file);
    ASSERT_NE (root.getDynamicObject(), nullptr);
    EXPECT_EQ (root.getDynamicObject()->getProperties().size(), 2);
    EXPECT_EQ ((int) root["schema"], 1);
    EXPECT_EQ (storedTexts(), paths ({ "A" }));
}

TEST_F (MidiExportHistoryTest, DisabledStoreRecordsNothing)
{
    // A store built with an empty name records nothing, and recordSave reports that with false.
    EXPECT_FALSE (MidiExportHistory (SettingsStore ({}, settingsFolder.get())).recordSave (fileIn ("A")));
}

TEST (MidiExportHistoryStart, EmptyHistoryStartsInDocumentsElseHome)
{
    halvern::testing::ScopedTemporaryHome home;
    // The slash in the store name becomes folders below the configuration folder, as the
    // settings.json check further down shows.
    const MidiExportHistory history (SettingsStore ("Halvern/MidiExport"));
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    // With no documents folder at all, the start is the home folder.
    EXPECT_EQ (history.initialDirectory(), home.getFolder());

    documents.replaceWithText ("a file, not a folder");
    EXPECT_EQ (history.initialDirectory(), home.getFolder());

    documents.deleteFile();
    documents.createDirectory();
    EXPECT_EQ (history.initialDirectory(), documents);

    // The history of the save window lives in its own file below the configuration folder.
    const auto saved = home.getFolder().getChildFile ("Music/take.mid");
    saved.getParentDirectory().createDirectory();
    ASSERT_TRUE (history.recordSave (saved));
    EXPECT_TRUE (home.getConfigFolder().getChildFile ("Halvern/MidiExport/settings.json").existsAsFile());
    EXPECT_EQ (history.initialDirectory(), saved.getParentDirectory());
}

} // namespace
