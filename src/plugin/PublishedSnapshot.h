#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace Tessary
{

/** An immutable object published by writer threads and read without locks by the audio thread.

    Writers (message thread, host state thread) are serialised by the caller. The audio thread
    pins the object it reads in a hazard slot, so a replaced object is never freed under it and
    never freed on it either: replaced objects stay on the writing side until reclaim() finds the
    audio thread no longer holds them. Other threads read through get(), which takes a short lock. */
template <typename Value>
class PublishedSnapshot
{
public:
    using Pointer = std::shared_ptr<const Value>;

    PublishedSnapshot() = default;
    PublishedSnapshot (const PublishedSnapshot&) = delete;
    PublishedSnapshot& operator= (const PublishedSnapshot&) = delete;

    /** Writer side: makes value the current object; the previous one waits for reclaim(). */
    void publish (Pointer value)
    {
        {
            const std::lock_guard<std::mutex> guard (readLock);
            current.store (value.get(), std::memory_order_seq_cst);
            retired.push_back (std::move (owner));
            owner = std::move (value);
        }

        reclaim();
    }

    /** Any thread but the audio thread: a reference of its own to the current object. */
    Pointer get() const
    {
        const std::lock_guard<std::mutex> guard (readLock);
        return owner;
    }

    /** Audio thread only, once per block: pins and returns the current object (may be null).
        Lock-free and allocation-free; the object stays valid until the next pin or unpin. */
    const Value* pinForAudio() noexcept
    {
        for (;;)
        {
            auto* value = current.load (std::memory_order_seq_cst);
            hazard.store (value, std::memory_order_seq_cst);

            if (current.load (std::memory_order_seq_cst) == value)
                return value;
        }
    }

    /** Audio thread only: the pinned object is no longer used. */
    void unpinForAudio() noexcept
    {
        hazard.store (nullptr, std::memory_order_seq_cst);
    }

    /** Writer side: frees replaced objects the audio thread does not hold. */
    void reclaim()
    {
        std::vector<Pointer> released;

        {
            const std::lock_guard<std::mutex> guard (readLock);
            const auto* pinned = hazard.load (std::memory_order_seq_cst);

            for (auto it = retired.begin(); it != retired.end();)
            {
                if (*it == nullptr || it->get() != pinned)
                {
                    released.push_back (std::move (*it));
                    it = retired.erase (it);
                }
                else
                {
                    ++it;
                }
            }
        }

        // Destroyed here, outside the lock, on the writing thread.
        released.clear();
    }

    /** Writer side: how many replaced objects still wait for the audio thread to let go. */
    size_t getNumWaiting() const
    {
        const std::lock_guard<std::mutex> guard (readLock);
        return retired.size();
    }

private:
    std::atomic<const Value*> current { nullptr };
    std::atomic<const Value*> hazard { nullptr };
    Pointer owner;
    std::vector<Pointer> retired;
    mutable std::mutex readLock;
};

} // namespace Tessary
