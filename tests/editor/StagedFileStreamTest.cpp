// The staged file of a library save: its bytes go to disk on the save worker while they are still
// being written. Also run under ThreadSanitizer with the concurrency tests.

#include "editor/StagedFileStream.h"
#include "support/FileSizeLimit.h"
#include "support/MessageLoop.h"
#include "support/ScopedTemporaryTmpdir.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using TessaryTest::FileSizeLimit;
using Tessary::ProjectFiles::ProjectSaveWorker;
using Tessary::ProjectFiles::StagedFileStream;

namespace
{

juce::String textOf (const juce::File& file)
{
    juce::MemoryBlock content;
    file.loadFileAsData (content);
    return content.toString();
}

/** Stages "new" for the target, lets something happen to the folder, and commits. */
StagedFileStream::Outcome stageAndCommit (const juce::File& target, const std::optional<StagedFileStream::Identity>& replacing,
                                          const std::function<void()>& meanwhile = {})
{
    ProjectSaveWorker diskWorker, hashWorker;
    StagedFileStream stream (target, diskWorker, hashWorker, 4096);

    if (! stream.openedOk() || ! stream.write ("new", 3))
        return StagedFileStream::Outcome::failed;

    if (meanwhile)
        meanwhile();

    return stream.commit (replacing);
}

/** Makes renameat2 fail with the given error on the calling thread (and threads it starts), as on
    a file system without it. False where the kernel takes no such filter. */
bool refuseRenameat2OnThisThread (int error)
{
#if defined(__x86_64__) && defined(SYS_renameat2)
    sock_filter filter[] = {
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, arch)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 1),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ((unsigned) error & SECCOMP_RET_DATA)),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program { (unsigned short) std::size (filter), filter };

    // Without the thread-sync flag a filter binds only the calling thread.
    return ::prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
    juce::ignoreUnused (error);
    return false;
#endif
}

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
            ProjectSaveWorker diskWorker, hashWorker;
            std::optional<FileSizeLimit> limit;

            if (c.fileSizeLimit > 0)
                limit.emplace (c.fileSizeLimit);

            StagedFileStream stream (target, diskWorker, hashWorker, 4096);
            ASSERT_TRUE (stream.openedOk()) << c.label;

            for (const auto& piece : pieces)
            {
                ASSERT_TRUE (stream.write (piece.data(), piece.size())) << c.label;
            }

            ASSERT_EQ (stream.getDataSize(), expected.size()) << c.label;
            EXPECT_TRUE (std::string (stream.getData(), stream.getDataSize()) == expected) << c.label;

            if (c.commit)
            {
                EXPECT_EQ (stream.commit (StagedFileStream::Identity::of (target)) == StagedFileStream::Outcome::committed, c.replaced)
                    << c.label;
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
    ProjectSaveWorker diskWorker, hashWorker;
    StagedFileStream stream (folder.getChildFile ("missing").getChildFile ("Staged.json"), diskWorker, hashWorker, 4096);
    EXPECT_FALSE (stream.openedOk());
    EXPECT_FALSE (stream.write ("x", 1));
    EXPECT_EQ (stream.commit (std::nullopt), StagedFileStream::Outcome::failed);
}

// A new name is made, never put over whatever came to stand under it while the file was written:
// also where the file system lacks the rename that refuses to replace.
TEST (StagedFileStream, ANewNameNeverReplacesWhatCameMeanwhile)
{
    const TessaryTest::ScopedTemporaryTmpdir temporary ("staged-new-name");
    const auto& folder = temporary.folder;

    struct Case
    {
        const char* label;
        std::function<void (const juce::File&)> meanwhile;
        StagedFileStream::Outcome outcome;
        const char* content; // of the name afterwards; empty for a folder
    };

    const Case cases[] = {
        { "nothing came", {}, StagedFileStream::Outcome::committed, "new" },
        { "another save made the file", [] (const juce::File& f) { ASSERT_TRUE (f.replaceWithText ("theirs")); },
          StagedFileStream::Outcome::nameTaken, "theirs" },
        { "a folder came", [] (const juce::File& f) { ASSERT_TRUE (f.createDirectory().wasOk()); },
          StagedFileStream::Outcome::nameTaken, "" },
    };

    // As it is here, then as on file systems whose rename takes no flags or whose kernel lacks it.
    for (const auto renameError : { 0, EINVAL, ENOSYS })
    {
        for (const auto& c : cases)
        {
            const auto label = juce::String (c.label) + ", rename error " + juce::String (renameError);
            const auto target = folder.getChildFile ("New.json");
            std::optional<StagedFileStream::Outcome> outcome;

            std::thread saver ([&]
            {
                if (renameError != 0 && ! refuseRenameat2OnThisThread (renameError))
                    return;

                outcome = stageAndCommit (target, std::nullopt, c.meanwhile ? std::function<void()> ([&] { c.meanwhile (target); })
                                                                            : std::function<void()>());
            });
            saver.join();

            if (! outcome.has_value())
                GTEST_SKIP() << "this kernel takes no system call filter";

            EXPECT_EQ (*outcome, c.outcome) << label;

            if (juce::String (c.content).isEmpty())
            {
                EXPECT_TRUE (target.isDirectory()) << label;
            }
            else
            {
                EXPECT_EQ (textOf (target), c.content) << label;
            }

            EXPECT_EQ (hiddenFilesIn (folder), 0) << label;
            EXPECT_TRUE (target.deleteRecursively()) << label;
        }
    }
}

// A file found under the name is replaced only while it is still that file: not once another
// save has put its own file there, nor after a change in place, nor after it was removed.
TEST (StagedFileStream, ReplacesOnlyTheFileItFound)
{
    const TessaryTest::ScopedTemporaryTmpdir temporary ("staged-replace");
    const auto target = temporary.folder.getChildFile ("Found.json");

    struct Case
    {
        const char* label;
        std::function<void()> meanwhile;
        StagedFileStream::Outcome outcome;
        const char* content; // empty: no file
    };

    const Case cases[] = {
        { "unchanged", {}, StagedFileStream::Outcome::committed, "new" },
        { "another save replaced it", [&] { ASSERT_TRUE (target.replaceWithText ("theirs")); },
          StagedFileStream::Outcome::targetChanged, "theirs" },
        { "changed in place", [&] { ASSERT_TRUE (target.appendText ("+")); }, StagedFileStream::Outcome::targetChanged, "found+" },
        { "removed", [&] { ASSERT_TRUE (target.deleteFile()); }, StagedFileStream::Outcome::targetChanged, "" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (target.replaceWithText ("found"));
        const auto found = StagedFileStream::Identity::of (target);
        ASSERT_TRUE (found.has_value());

        EXPECT_EQ (stageAndCommit (target, found, c.meanwhile), c.outcome) << c.label;
        EXPECT_EQ (target.existsAsFile(), juce::String (c.content).isNotEmpty()) << c.label;
        EXPECT_EQ (textOf (target), c.content) << c.label;
        EXPECT_EQ (hiddenFilesIn (temporary.folder), 0) << c.label;
    }
}

// Two saves never check and rename at once: while another holds the folder's lock, the rename
// waits for it.
TEST (StagedFileStream, TheLastStepWaitsForTheFolderLock)
{
    const TessaryTest::ScopedTemporaryTmpdir temporary ("staged-lock");
    const auto target = temporary.folder.getChildFile ("Locked.json");
    ASSERT_TRUE (target.replaceWithText ("found"));
    const auto found = StagedFileStream::Identity::of (target);

    const auto folder = ::open (temporary.folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE (folder, 0);

    if (::flock (folder, LOCK_EX) != 0)
    {
        ::close (folder);
        GTEST_SKIP() << "the file system here takes no folder lock";
    }

    juce::WaitableEvent committing;
    std::atomic<juce::uint32> committingAt { 0 };
    std::optional<StagedFileStream::Outcome> outcome;
    std::thread saver ([&]
    {
        outcome = stageAndCommit (target, found, [&]
        {
            committingAt = juce::Time::getMillisecondCounter();
            committing.signal();
        });
    });

    ASSERT_TRUE (committing.wait (TessaryTest::waitDeadlineMs));
    juce::Thread::sleep (300);
    const auto whileHeld = textOf (target);

    // Only while the save cannot have given up on the lock yet (it waits a second for a holder).
    if (juce::Time::getMillisecondCounter() - committingAt.load() < 1000)
    {
        EXPECT_EQ (whileHeld, "found");
    }

    ::flock (folder, LOCK_UN);
    ::close (folder);
    saver.join();
    EXPECT_EQ (outcome, StagedFileStream::Outcome::committed);
    EXPECT_EQ (textOf (target), "new");
}
