#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Kestrum::TestSupport {

// Long enough for any machine; a wait that runs out means the awaited thing never happened.
constexpr std::chrono::seconds BoundedWait{10};

template <class Predicate>
bool WaitUntil(Predicate predicate)
{
    const auto deadline = std::chrono::steady_clock::now() + BoundedWait;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Holds threads until opened; stays open.
class Gate {
public:
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

    bool Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, BoundedWait, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

} // namespace Kestrum::TestSupport
