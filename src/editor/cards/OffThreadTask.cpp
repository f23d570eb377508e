/*
 * Runs the most recently started work on one worker thread and hands its outcome to the message
 * thread through an async update. A generation counter is bumped by start, cancel and the
 * destructor, and each job is tied to the value it began with. Once the counter moves, that job's
 * shouldStop turns true, and its outcome is dropped instead of delivered. The lock guards pending,
 * ready and their generations. busy is written only on the message thread.
 */
#include "editor/cards/OffThreadTask.h"

namespace Tessary
{

OffThreadTask::OffThreadTask() : juce::Thread ("Tessary card worker") {}

OffThreadTask::~OffThreadTask()
{
    // Bumping the generation makes the running job's shouldStop hold, and notify wakes a worker
    // idling in wait.
    ++generation;
    signalThreadShouldExit();
    notify();

    // The work ends by itself at its next look at shouldStop; the limit is only a last resort.
    stopThread (60000);
    cancelPendingUpdate();
}

void OffThreadTask::start (Work work)
{
    {
        const juce::ScopedLock guard (lock);
        pending = std::move (work);
        pendingGeneration = ++generation;
        ready = nullptr;
    }

    busy = true;

    if (! isThreadRunning())
        startThread();

    notify();
}

void OffThreadTask::cancel()
{
    // The dropped work and outcome are moved out so they are destroyed at the end of this method,
    // after the lock is released.
    Work dropped;
    Finish droppedFinish;

    {
        const juce::ScopedLock guard (lock);
        ++generation;
        dropped = std::move (pending);
        droppedFinish = std::move (ready);
        pending = nullptr;
        ready = nullptr;
    }

    busy = false;
}

void OffThreadTask::run()
{
    while (! threadShouldExit())
    {
        Work work;
        std::uint64_t workGeneration = 0;

        {
            const juce::ScopedLock guard (lock);
            work = std::move (pending);
            pending = nullptr;
            workGeneration = pendingGeneration;
        }

        if (work == nullptr)
        {
            // Sleeps until start or the destructor calls notify.
            wait (-1);
            continue;
        }

        const std::function<bool()> shouldStop = [this, workGeneration]
        {
            return threadShouldExit() || generation.load() != workGeneration;
        };

        auto finish = work (shouldStop);

        // What the work held (the text, parsed data) is freed here, not on the message thread.
        work = nullptr;

        {
            const juce::ScopedLock guard (lock);

            // The outcome is kept only if no start or cancel came since this job began. Otherwise
            // it stays in finish and is destroyed on the worker just below.
            if (workGeneration == generation.load())
            {
                std::swap (ready, finish);
                readyGeneration = workGeneration;
            }
        }

        finish = nullptr;
        triggerAsyncUpdate();
    }
}

void OffThreadTask::handleAsyncUpdate()
{
    Finish finish;

    {
        const juce::ScopedLock guard (lock);

        // A stale outcome, or one left after cancel cleared busy, is never run.
        if (readyGeneration != generation.load() || ! busy)
            return;

        finish = std::move (ready);
        ready = nullptr;
    }

    busy = false;

    if (finish != nullptr)
        finish();
}

} // namespace Tessary
