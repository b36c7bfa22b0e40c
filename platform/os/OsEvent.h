#pragma once

#include <pthread.h>

#include <cstdint>

namespace Kestrum::OS {

// Auto-reset event: Set releases one waiter, or the next one to wait; initially not set.
class AutoResetEvent {
public:
    static constexpr std::uint32_t Infinite = 0xFFFFFFFF;

    AutoResetEvent();
    ~AutoResetEvent();
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void Set();
    // True when set within the time (Infinite waits without limit); the event is then reset.
    bool Wait(std::uint32_t milliseconds);

private:
    pthread_mutex_t m_mutex;
    pthread_cond_t m_condition;
    bool m_set = false;
};

} // namespace Kestrum::OS
