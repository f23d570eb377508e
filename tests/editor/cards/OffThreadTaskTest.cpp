#include "editor/cards/OffThreadTask.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using Tessary::OffThreadTask;

namespace
{

/** Work that holds until it is released or told to stop, and records what happened to it. */
struct HeldWork
{
    juce::WaitableEvent release { true }, started { true }, returned { true };
    std::atomic<bool> sawStop { false };
    std::atomic<bool> ranOnMessageThread { false };
    int delivered = 0; // message thread

    OffThreadTask::Work make (std::vector<int>& order, int id)
    {
        return [this, &order, id] (const std::function<bool()>& shouldStop) -> OffThreadTask::Finish
        {
            started.signal();

            while (! release.wait (5))
            {
                if (shouldStop())
                {
                    sawStop = true;
                    break;
                }
            }

            returned.signal();
            return [this, &order, id]
            {
                ranOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                ++delivered;
                order.push_back (id);
            };
        };
    }
};

} // namespace

TEST (OffThreadTask, DeliversOnTheMessageThreadAndStaysBusyUntilThen)
{
    std::vector<int> order;
    HeldWork work;
    OffThreadTask task;
    EXPECT_FALSE (task.isBusy());

    task.start (work.make (order, 1));
    EXPECT_TRUE (task.isBusy());
    ASSERT_TRUE (work.started.wait (TessaryTest::waitDeadlineMs));
    work.release.signal();

    EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return work.delivered == 1; }));
    EXPECT_TRUE (work.ranOnMessageThread);
    EXPECT_FALSE (task.isBusy());
    EXPECT_FALSE (work.sawStop);
}

// Cancelled work is told to stop, and what it returns anyway is never run; newer work drops the
// older the same way, so only the last one started is ever delivered.
TEST (OffThreadTask, DroppedWorkStopsAndIsNeverDelivered)
{
    struct Case
    {
        const char* label;
        bool replaceWithNewer;
    };

    for (const auto& c : { Case { "cancelled", false }, Case { "replaced by newer work", true } })
    {
        std::vector<int> order;
        HeldWork first, second;
        second.release.signal();
        OffThreadTask task;

        task.start (first.make (order, 1));
        ASSERT_TRUE (first.started.wait (TessaryTest::waitDeadlineMs)) << c.label;

        if (c.replaceWithNewer)
            task.start (second.make (order, 2));
        else
            task.cancel();

        EXPECT_TRUE (first.returned.wait (TessaryTest::waitDeadlineMs)) << c.label;
        EXPECT_TRUE (first.sawStop) << c.label;

        if (c.replaceWithNewer)
        {
            EXPECT_TRUE (task.isBusy()) << c.label;
            EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return second.delivered == 1; })) << c.label;
        }
        else
        {
            EXPECT_FALSE (task.isBusy()) << c.label;
        }

        // Whatever the dropped work returned had every chance to arrive by now.
        TessaryTest::runMessagesFor (200);
        EXPECT_EQ (first.delivered, 0) << c.label;
        EXPECT_EQ (order, c.replaceWithNewer ? std::vector<int> { 2 } : std::vector<int> {}) << c.label;
        EXPECT_FALSE (task.isBusy()) << c.label;
    }
}

// Destroying the task while its work runs tells the work to stop and waits for it: nothing runs
// afterwards against an owner that is gone.
TEST (OffThreadTask, DestructionStopsTheWorkAndWaitsForIt)
{
    std::vector<int> order;
    HeldWork work;

    {
        OffThreadTask task;
        task.start (work.make (order, 1));
        ASSERT_TRUE (work.started.wait (TessaryTest::waitDeadlineMs));
    }

    EXPECT_TRUE (work.returned.wait (0));
    EXPECT_TRUE (work.sawStop);
    TessaryTest::runMessagesFor (200);
    EXPECT_EQ (work.delivered, 0);
}
