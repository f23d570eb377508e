#include "services/DetachableTimer.h"

namespace halvern
{

class DetachableTimer::Ticker : public juce::Timer
{
public:
    explicit Ticker (std::function<void()> callback) : onTick (std::move (callback)) {}
    ~Ticker() override { stopTimer(); }

    void timerCallback() override
    {
        const juce::ScopedLock sl (lock);

        if (onTick == nullptr)
            return;

        ticking = true;
        onTick();
        ticking = false;

        // Detached from inside the callback: the function could not go while it ran.
        if (detached)
            onTick = nullptr;
    }

    bool isTicking() const
    {
        const juce::ScopedLock sl (lock);
        return ticking;
    }

    void detach()
    {
        stopTimer();
        const juce::ScopedLock sl (lock);
        detached = true;

        if (! ticking)
            onTick = nullptr;
    }

private:
    juce::CriticalSection lock;
    std::function<void()> onTick;
    bool ticking = false, detached = false;
};

DetachableTimer::DetachableTimer (std::function<void()> onTick)
    : ticker (new Ticker (std::move (onTick)))
{
}

DetachableTimer::~DetachableTimer()
{
    detach();

    // Callbacks run only on the message thread, so there, outside the ticker's own callback, none
    // can be under way. Elsewhere the message that follows any call under way deletes it; a message
    // the queue drops unrun at shutdown deletes it too, so nothing leaks when the loop never runs again.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || (messageManager->isThisTheMessageThread() && ! ticker->isTicking()))
    {
        delete ticker;
        return;
    }

    juce::MessageManager::callAsync ([owned = std::shared_ptr<Ticker> (ticker)] {});
}

void DetachableTimer::startTimer (int intervalMs)  { ticker->startTimer (intervalMs); }
void DetachableTimer::stopTimer()                  { ticker->stopTimer(); }
bool DetachableTimer::isTimerRunning() const       { return ticker->isTimerRunning(); }
void DetachableTimer::detach()                     { ticker->detach(); }

} // namespace halvern
