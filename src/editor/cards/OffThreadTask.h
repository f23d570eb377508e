#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace Tessary
{

/** Runs one piece of slow work at a time on a thread of its own and hands its outcome back on
    the message thread. Work that is dropped (by cancel, by newer work or by destruction) is told
    to stop and its outcome is never delivered, so an outcome never reaches an owner that is gone
    or no longer waiting for it. */
class OffThreadTask : private juce::Thread,
                      private juce::AsyncUpdater
{
public:
    /** Runs on the message thread when the work is done. */
    using Finish = std::function<void()>;
    /** Runs on the worker; returns the step to finish with, or nothing. It should look at
        shouldStop between its steps and return early once it holds. */
    using Work = std::function<Finish (const std::function<bool()>& shouldStop)>;

    OffThreadTask();
    /** Drops the work in progress and waits for it to return, which it does at its next look
        at shouldStop. */
    ~OffThreadTask() override;

    /** Message thread: starts the work; work still in progress is dropped. */
    void start (Work work);
    /** Message thread: drops the work in progress. */
    void cancel();
    /** Message thread: work was started and its outcome is neither delivered nor dropped. */
    bool isBusy() const noexcept { return busy; }

private:
    void run() override;
    void handleAsyncUpdate() override;

    juce::CriticalSection lock;
    Work pending;
    Finish ready;
    std::uint64_t pendingGeneration = 0, readyGeneration = 0;
    std::atomic<std::uint64_t> generation { 0 };
    bool busy = false;

    JUCE_DECLARE_NON_COPYABLE (OffThreadTask)
};

} // namespace Tessary
