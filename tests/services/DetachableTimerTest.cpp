#include "services/DetachableTimer.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using halvern::DetachableTimer;

TEST (DetachableTimer, TicksOnTheMessageThreadUntilStopped)
{
    int ticks = 0;
    bool onMessageThread = true;
    DetachableTimer timer ([&]
    {
        ++ticks;
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    });

    EXPECT_FALSE (timer.isTimerRunning());
    timer.startTimer (5);
    EXPECT_TRUE (timer.isTimerRunning());
    EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return ticks >= 3; }));
    EXPECT_TRUE (onMessageThread);

    timer.stopTimer();
    const auto stoppedAt = ticks;
    TessaryTest::runMessagesFor (50);
    EXPECT_EQ (ticks, stoppedAt);
}

// A host may drop an instance on any thread while the message thread runs its timers: the owner
// goes, and with it what the callback reaches. No call may run on it afterwards (with the
// framework's own timer this called a pure virtual function now and then).
TEST (DetachableTimer, OwnersDestroyedOnAnotherThreadGetNoCallAfterwards)
{
    for (int round = 0; round < 200; ++round)
    {
        SCOPED_TRACE (round);

        struct Owner
        {
            std::atomic<bool> alive { true };
            std::atomic<bool> calledWhenGone { false };
            std::atomic<int> ticks { 0 };
            DetachableTimer timer { [this]
            {
                if (! alive)
                    calledWhenGone = true;

                ++ticks;
                std::this_thread::yield();
            } };

            ~Owner()
            {
                timer.detach();
                alive = false;
            }
        };

        auto owner = std::make_unique<Owner>();
        owner->timer.startTimer (1);
        auto* watched = owner.get();
        ASSERT_TRUE (TessaryTest::runMessagesUntil ([watched] { return watched->ticks > 0; }));

        // Checked from inside the destructor's last moment, before the memory goes.
        std::atomic<bool> gone { false }, calledWhenGone { false };
        std::thread dropper ([&]
        {
            owner->timer.detach();
            owner->alive = false;
            const auto ticksAtDetach = owner->ticks.load();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
            calledWhenGone = owner->calledWhenGone.load() || owner->ticks.load() != ticksAtDetach;
            owner.reset();
            gone = true;
        });

        EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return gone.load(); }));
        dropper.join();
        EXPECT_FALSE (calledWhenGone.load());
    }

    // The framework's timer objects that were handed to the message thread are deleted there.
    TessaryTest::runMessagesFor (20);
}

TEST (DetachableTimer, MayBeDetachedFromInsideItsOwnCallback)
{
    std::unique_ptr<DetachableTimer> timer;
    int ticks = 0;
    timer = std::make_unique<DetachableTimer> ([&]
    {
        ++ticks;
        timer->detach();
    });

    timer->startTimer (1);
    EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return ticks > 0; }));
    TessaryTest::runMessagesFor (30);
    EXPECT_EQ (ticks, 1);
    EXPECT_FALSE (timer->isTimerRunning());
    timer.reset();
    TessaryTest::runMessagesFor (10);
}

// An owner may go inside its own timer's tick (a host's last reference dropped there); the
// framework's timer must outlive the call it is in.
TEST (DetachableTimer, MayBeDestroyedFromInsideItsOwnCallback)
{
    std::unique_ptr<DetachableTimer> timer;
    int ticks = 0;
    timer = std::make_unique<DetachableTimer> ([&]
    {
        ++ticks;
        timer.reset();
    });

    timer->startTimer (1);
    EXPECT_TRUE (TessaryTest::runMessagesUntil ([&] { return timer == nullptr; }));
    TessaryTest::runMessagesFor (30);
    EXPECT_EQ (ticks, 1);
}
