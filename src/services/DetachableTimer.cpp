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

    // Also from the message thread, where this may run inside the ticker's own callback.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr
        || ! juce::MessageManager::callAsync ([toDelete = ticker] { delete toDelete; }))
        delete ticker;
}

void DetachableTimer::startTimer (int intervalMs)  { ticker->startTimer (intervalMs); }
void DetachableTimer::stopTimer()                  { ticker->stopTimer(); }
bool DetachableTimer::isTimerRunning() const       { return ticker->isTimerRunning(); }
void DetachableTimer::detach()                     { ticker->detach(); }

} // namespace halvern
