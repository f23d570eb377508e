#pragma once

#include "core/Sha256.h"
#include "editor/ProjectSaveWorker.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <optional>
#include <sys/types.h>

namespace Tessary::ProjectFiles
{

/** An output stream whose bytes become a file's new content. They go to a new hidden file beside
    the target (created exclusively, never through a link) while they are still being written:
    the disk worker writes and flushes each stretch of them as it fills, and the hash worker takes
    it into their SHA-256, so little of either is left by the time the last byte is written.
    commit then finishes both and renames the file over the target. On any failure, and when the
    stream ends uncommitted, the hidden file is removed and the target stays as it was. The bytes
    also stay in memory, for the caller to read. */
class StagedFileStream final : public juce::OutputStream
{
public:
    /** expectedSize is the room reserved at once: growing past it waits for the workers. */
    StagedFileStream (const juce::File& target, ProjectSaveWorker& diskWorker, ProjectSaveWorker& hashWorker, size_t expectedSize);
    ~StagedFileStream() override;

    /** False when the hidden file could not be created: nothing will be written. */
    bool openedOk() const noexcept          { return file >= 0; }

    bool write (const void* data, size_t numBytes) override;
    void flush() override                   {}
    juce::int64 getPosition() override      { return (juce::int64) size; }
    bool setPosition (juce::int64) override { return false; }

    const char* getData() const noexcept    { return bytes.get(); }
    size_t getDataSize() const noexcept     { return size; }

    /** Which file stands under a name: the one a save looked at, told apart from any file put
        there since (every writer that renames a new file into place makes another inode; one that
        writes in place changes the times). */
    struct Identity
    {
        dev_t device {};
        ino_t inode {};
        off_t size {};
        struct timespec modified {}, changed {};

        /** The file the name leads to (a link is followed); none when nothing readable as a file's
            status is there. */
        static std::optional<Identity> of (const juce::File& file);

        bool operator== (const Identity& other) const noexcept;
        bool operator!= (const Identity& other) const noexcept  { return ! operator== (other); }
    };

    enum class Outcome
    {
        committed,
        nameTaken,      // a new name, and something came to stand under it meanwhile: left as it is
        targetChanged,  // the file to replace is no longer the one expected (another, or none)
        failed
    };

    /** Writes and flushes the rest, then puts the finished file under the target's name (the
        replaced file and the folder's flush are left to the disk worker). replacing is the file
        the caller found there: the rename replaces exactly that file, or, with none, creates the
        name and never replaces anything that has come to stand under it. Library saves in every
        process serialise this last step on the folder, so two of them cannot both replace the
        file they checked. No bytes may be written after it. */
    Outcome commit (const std::optional<Identity>& replacing);

    /** The SHA-256 of the bytes, once committed. */
    const juce::String& getSha256() const noexcept  { return sha256; }

private:
    void handOver (bool last);
    void waitForWorkers();
    void removeHiddenFile();
    Outcome placeFile (const std::optional<Identity>& replacing);

    ProjectSaveWorker &diskWorker, &hashWorker;
    juce::String hiddenName, targetName, sha256;
    Sha256 hash;
    int folder = -1, file = -1;
    juce::HeapBlock<char> bytes;
    size_t capacity = 0, size = 0;
    /** What the disk worker may write, and what it has written (its own). */
    std::atomic<size_t> handedOverToDisk { 0 };
    size_t writtenToDisk = 0;
    bool hiddenFileCreated = false, finished = false, committed = false;
    std::atomic<bool> failed { false };

    JUCE_DECLARE_NON_COPYABLE (StagedFileStream)
};

} // namespace Tessary::ProjectFiles
