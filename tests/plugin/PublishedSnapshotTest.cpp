/*
 * Tests PublishedSnapshot, which holds a current shared const value that a writer publishes and an
 * audio side pins and unpins. A replaced value that is not pinned is freed at once. A pinned one
 * waits in a list until the audio side lets go and the writer reclaims it, and it is then
 * destroyed on the writer's thread. Value's destructor clears its alive flag and logs its id and
 * thread in Destructions, so tests can check whether, when and where each value was freed.
 */
#include "plugin/PublishedSnapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

/** Records on which thread each value is destroyed. */
struct Destructions
{
    // Locked because values may be destroyed on different threads while the test thread queries
    // the log.
    void record (int id)
    {
        const std::lock_guard<std::mutex> guard (lock);
        entries.push_back ({ id, std::this_thread::get_id() });
    }

    bool destroyed (int id) const
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (const auto& e : entries)
            if (e.first == id)
                return true;
        return false;
    }

    // Returns a default-constructed id when the value was never destroyed.
    std::thread::id threadOf (int id) const
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (const auto& e : entries)
            if (e.first == id)
                return e.second;
        return {};
    }

    // Mutable so the const queries can still take the lock.
    mutable std::mutex lock;
    std::vector<std::pair<int, std::thread::id>> entries;
};

struct Value
{
    Value (int valueId, Destructions& log) : id (valueId), destructions (log) {}
    ~Value() { alive = false; destructions.record (id); }

    int id;
    Destructions& destructions;
    std::atomic<bool> alive { true };
};

using Snapshot = Tessary::PublishedSnapshot<Value>;

TEST (PublishedSnapshot, freesAReplacedValueAtOnceWhenTheAudioSideDoesNotHoldIt)
{
    Destructions destructions;
    Snapshot snapshot;
    // An empty snapshot pins nullptr, and unpinning when nothing useful was pinned must still be
    // accepted.
    EXPECT_EQ (snapshot.pinForAudio(), nullptr);
    snapshot.unpinForAudio();
    EXPECT_EQ (snapshot.get(), nullptr);

    snapshot.publish (std::make_shared<const Value> (1, destructions));
    snapshot.publish (std::make_shared<const Value> (2, destructions));

    // Value 1 was never pinned, so publishing 2 frees it immediately and leaves nothing waiting.
    EXPECT_TRUE (destructions.destroyed (1));
    EXPECT_EQ (snapshot.getNumWaiting(), 0u);
    EXPECT_EQ (snapshot.get()->id, 2);
}

TEST (PublishedSnapshot, keepsAPinnedValueUntilTheAudioSideLetsGoAndFreesItOnTheWritingSide)
{
    Destructions destructions;
    Snapshot snapshot;
    snapshot.publish (std::make_shared<const Value> (1, destructions));

    std::atomic<bool> pinned { false }, released { false }, letGo { false };
    std::thread::id audioThreadId;
    const Value* seen = nullptr;

    std::thread audio ([&]
    {
        audioThreadId = std::this_thread::get_id();
        seen = snapshot.pinForAudio();
        pinned = true;

        while (! letGo)
            std::this_thread::yield();

        EXPECT_TRUE (seen->alive.load());   // still intact after being replaced twice
        snapshot.unpinForAudio();
        released = true;
    });

    while (! pinned)
        std::this_thread::yield();

    // Value 1 is pinned now, so these two publishes must keep it; 2 is replaced by 3 while
    // unpinned and goes at once.
    snapshot.publish (std::make_shared<const Value> (2, destructions));
    snapshot.publish (std::make_shared<const Value> (3, destructions));

    ASSERT_NE (seen, nullptr);
    EXPECT_EQ (seen->id, 1);
    EXPECT_FALSE (destructions.destroyed (1));
    EXPECT_TRUE (destructions.destroyed (2));      // never pinned
    // Only the pinned value 1 is waiting to be freed.
    EXPECT_EQ (snapshot.getNumWaiting(), 1u);

    letGo = true;

    while (! released)
        std::this_thread::yield();

    audio.join();

    // Letting go frees nothing on the audio side; the writer's next reclaim does.
    EXPECT_FALSE (destructions.destroyed (1));
    snapshot.reclaim();
    EXPECT_TRUE (destructions.destroyed (1));
    // The destructor ran on the test thread, which called reclaim, rather than the audio thread,
    // which unpinned.
    EXPECT_EQ (destructions.threadOf (1), std::this_thread::get_id());
    EXPECT_NE (destructions.threadOf (1), audioThreadId);
    EXPECT_EQ (snapshot.getNumWaiting(), 0u);
}

TEST (PublishedSnapshot, neverHandsTheAudioSideAFreedValueWhileWritersReplaceIt)
{
    Destructions destructions;
    Snapshot snapshot;
    snapshot.publish (std::make_shared<const Value> (0, destructions));

    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 };
    std::thread::id audioThreadId;

    std::thread audio ([&]
    {
        audioThreadId = std::this_thread::get_id();
        auto lastId = 0;

        while (! done)
        {
            const auto* value = snapshot.pinForAudio();
            ASSERT_NE (value, nullptr);
            EXPECT_TRUE (value->alive.load());
            EXPECT_GE (value->id, lastId);   // published values only move forward
            lastId = value->id;
            std::this_thread::yield();
            EXPECT_TRUE (value->alive.load());
            snapshot.unpinForAudio();
            ++reads;
        }
    });

    // Every 100 publishes, the writer waits until the audio side has completed i / 100 reads, so
    // pins keep overlapping with replacements throughout.
    for (int i = 1; i <= 2000; ++i)
    {
        snapshot.publish (std::make_shared<const Value> (i, destructions));

        if (i % 100 == 0)
            while (reads.load() < i / 100)
                std::this_thread::yield();
    }

    done = true;
    audio.join();
    snapshot.reclaim();

    EXPECT_EQ (snapshot.getNumWaiting(), 0u);

    const std::lock_guard<std::mutex> guard (destructions.lock);
    // Values 0 to 1999 were each replaced, giving 2000 destructions; value 2000 is still current
    // and alive.
    EXPECT_EQ (destructions.entries.size(), 2000u);

    // Each destruction happened away from the audio thread.
    for (const auto& entry : destructions.entries)
        EXPECT_NE (entry.second, audioThreadId) << entry.first;
}

} // namespace
