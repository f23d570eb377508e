#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Tessary::ProjectFiles
{

/** A thread beside the message thread for a library save's work that the message thread need
    not wait for in turn: writing and flushing the text, or hashing it, while the rest of it is
    still being made; the last close of the file a save replaced, which frees its blocks (a
    millisecond and more for a project of megabytes); the flush of the folder that makes a finished
    rename durable. Jobs run one after the other in the order given. Started at the first job; the
    destructor runs every job handed over and ends it. Where no thread can be started, jobs run at
    once on the caller's thread. */
class ProjectSaveWorker
{
public:
    ProjectSaveWorker() = default;
    ~ProjectSaveWorker();

    void post (std::function<void()> job);

    /** Returns once every job given so far has run. */
    void waitUntilIdle();

    /** Takes over an open descriptor and closes it on the thread, after flushing it to disk
        when asked to (whose outcome nobody hears: use it only where the flush adds durability to
        a step that has already succeeded). */
    void closeLater (int descriptor, bool flushFirst = false);

private:
    void run();

    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    bool running = false, stopping = false;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (ProjectSaveWorker)
};

} // namespace Tessary::ProjectFiles
