// The staged file of a library save: its bytes go to disk on the save worker while they are still
// being written. Also run under ThreadSanitizer with the concurrency tests.

#include "editor/StagedFileStream.h"
#include "support/FileSizeLimit.h"
#include "support/ScopedTemporaryTmpdir.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using TessaryTest::FileSizeLimit;

namespace
{

int hiddenFilesIn (const juce::File& folder)
{
    int count = 0;

    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        count += file.getFileName().startsWithChar ('.') ? 1 : 0;

    return count;
}

} // namespace

TEST (StagedFileStream, ReplacesItsTargetWithEveryByteOnlyWhenCommittedWhole)
{
    const TessaryTest::ScopedTemporaryTmpdir temporary ("staged-file");
    const auto& folder = temporary.folder;
    const auto target = folder.getChildFile ("Staged.json");

    // 2.5 MB in uneven pieces: several stretches for the worker, and far past the room reserved.
    std::vector<std::string> pieces;
    std::string expected;
    juce::Random random (7);

    while (expected.size() < 2500000)
    {
        std::string piece ((size_t) (1 + random.nextInt (70000)), ' ');

        for (size_t i = 0; i < piece.size(); ++i)
            piece[i] = (char) ('a' + (expected.size() + i) * 7 % 26);

        expected += piece;
        pieces.push_back (std::move (piece));
    }

    struct Case
    {
        const char* label;
        rlim_t fileSizeLimit;   // 0: none
        bool commit, replaced;
    };

    const Case cases[] = {
        { "committed", 0, true, true },
        { "ended uncommitted with stretches on disk", 0, false, false },
        { "the disk fills up in the second stretch", 700000, true, false },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (target.replaceWithText ("old"));

        {
            Tessary::ProjectFiles::ProjectSaveWorker diskWorker, hashWorker;
            std::optional<FileSizeLimit> limit;

            if (c.fileSizeLimit > 0)
                limit.emplace (c.fileSizeLimit);

            Tessary::ProjectFiles::StagedFileStream stream (target, diskWorker, hashWorker, 4096);
            ASSERT_TRUE (stream.openedOk()) << c.label;

            for (const auto& piece : pieces)
            {
                ASSERT_TRUE (stream.write (piece.data(), piece.size())) << c.label;
            }

            ASSERT_EQ (stream.getDataSize(), expected.size()) << c.label;
            EXPECT_TRUE (std::string (stream.getData(), stream.getDataSize()) == expected) << c.label;

            if (c.commit)
            {
                EXPECT_EQ (stream.commit(), c.replaced) << c.label;
            }

            if (c.replaced)
            {
                EXPECT_EQ (stream.getSha256(), juce::SHA256 (expected.data(), expected.size()).toHexString()) << c.label;
            }
        }

        juce::MemoryBlock content;
        ASSERT_TRUE (target.loadFileAsData (content));
        EXPECT_TRUE (std::string ((const char*) content.getData(), content.getSize()) == (c.replaced ? expected : std::string ("old")))
            << c.label;
        EXPECT_EQ (hiddenFilesIn (folder), 0) << c.label;
    }

    // Nothing can be staged in a folder that is not there.
    Tessary::ProjectFiles::ProjectSaveWorker diskWorker, hashWorker;
    Tessary::ProjectFiles::StagedFileStream stream (folder.getChildFile ("missing").getChildFile ("Staged.json"), diskWorker, hashWorker, 4096);
    EXPECT_FALSE (stream.openedOk());
    EXPECT_FALSE (stream.write ("x", 1));
    EXPECT_FALSE (stream.commit());
}
