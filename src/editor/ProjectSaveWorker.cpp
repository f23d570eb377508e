/*
 * Queues jobs for one thread, started by the first post, which runs them in order. One lock guards
 * the queue and both flags, and one condition variable wakes the thread for work or shutdown and
 * wakes waiters after each job.
 */
#include "editor/ProjectSaveWorker.h"

#include <system_error>
#include <unistd.h>

namespace Tessary::ProjectFiles
{

ProjectSaveWorker::~ProjectSaveWorker()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        // The thread leaves only once the queue is empty, so jobs queued before this still run
        // before the join returns.
        stopping = true;
    }

    changed.notify_all();

    if (thread.joinable())
        thread.join();
}

void ProjectSaveWorker::post (std::function<void()> job)
{
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (! thread.joinable() && ! stopping)
        {
            try
            {
                thread = std::thread ([this] { run(); });
            }
            catch (const std::system_error&)
            {
            }
        }

        if (thread.joinable())
        {
            jobs.push_back (std::move (job));
            changed.notify_all();
            return;
        }
    }

    // Runs outside the lock, so a job that posts again cannot deadlock on it.
    job();
}

void ProjectSaveWorker::waitUntilIdle()
{
    std::unique_lock<std::mutex> guard (lock);
    changed.wait (guard, [this] { return jobs.empty() && ! running; });
}

void ProjectSaveWorker::closeLater (int descriptor, bool flushFirst)
{
    if (descriptor < 0)
        return;

    post ([descriptor, flushFirst]
    {
        if (flushFirst)
            ::fsync (descriptor);

        ::close (descriptor);
    });
}

void ProjectSaveWorker::run()
{
    std::unique_lock<std::mutex> guard (lock);

    for (;;)
    {
        changed.wait (guard, [this] { return stopping || ! jobs.empty(); });

        if (jobs.empty())
            return;

        auto next = std::move (jobs.front());
        jobs.pop_front();
        running = true;
        // Unlocked while the job runs, so posts and waits are not held up by it.
        guard.unlock();
        next();
        guard.lock();
        running = false;
        changed.notify_all();
    }
}

} // namespace Tessary::ProjectFiles
