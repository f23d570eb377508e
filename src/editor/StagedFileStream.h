#pragma once

#include "editor/ProjectSaveWorker.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace Tessary::ProjectFiles
{

/** An output stream whose bytes become a file's new content. They go to a new hidden file beside
    the target (created exclusively, never through a link) while they are still being written:
    the worker writes and flushes each stretch of them as it fills, so most of the flushing is done
    by the time the last byte is written. commit then flushes the rest and renames the file over
    the target. On any failure, and when the stream ends uncommitted, the hidden file is removed
    and the target stays as it was. The bytes also stay in memory, for the caller to read. */
class StagedFileStream final : public juce::OutputStream
{
public:
    /** expectedSize is the room reserved at once: growing past it waits for the worker. */
    StagedFileStream (const juce::File& target, ProjectSaveWorker& worker, size_t expectedSize);
    ~StagedFileStream() override;

    /** False when the hidden file could not be created: nothing will be written. */
    bool openedOk() const noexcept          { return file >= 0; }

    bool write (const void* data, size_t numBytes) override;
    void flush() override                   {}
    juce::int64 getPosition() override      { return (juce::int64) size; }
    bool setPosition (juce::int64) override { return false; }

    const char* getData() const noexcept    { return bytes.get(); }
    size_t getDataSize() const noexcept     { return size; }

    /** Hands the last stretch to the worker, which writes and flushes it while the caller goes
        on; commit waits for it. No bytes may be written after this. */
    void finishWriting();

    /** Waits for the worker, then renames the finished file over the target (the replaced file
        and the folder's flush are left to the worker). False on any failure of the stream. */
    bool commit();

private:
    void handOver (bool last);
    void removeHiddenFile();

    ProjectSaveWorker& worker;
    juce::String hiddenName, targetName;
    int folder = -1, file = -1;
    juce::HeapBlock<char> bytes;
    size_t capacity = 0, size = 0, handedOver = 0;
    bool hiddenFileCreated = false, finished = false, committed = false;
    std::atomic<bool> failed { false };

    JUCE_DECLARE_NON_COPYABLE (StagedFileStream)
};

} // namespace Tessary::ProjectFiles
