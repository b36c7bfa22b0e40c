/*
 * Wraps the platform's recursive mutex and adds two scope guards that release it in their
 * destructors. Lock waits for the mutex, while ScopedTryLock tries once and may hold nothing. Both
 * guards keep a reference, so the mutex must outlive them.
 */
#pragma once

#include "platform/os/OsMutex.h"

namespace Kestrum {

// Re-entrant: the owning thread may lock again and must unlock as often.
class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    bool TryLock();
    void Unlock();

private:
    OS::RecursiveMutex m_mutex;
};

class Lock {
public:
    explicit Lock(Mutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~Lock() { m_mutex.Unlock(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    Mutex& m_mutex;
};

class ScopedTryLock {
public:
    explicit ScopedTryLock(Mutex& mutex) : m_mutex(mutex), m_locked(mutex.TryLock()) {}
    ~ScopedTryLock()
    {
        // After a failed try this guard owns nothing, so unlocking would break the mutex's
        // ownership count.
        if (m_locked)
            m_mutex.Unlock();
    }
    ScopedTryLock(const ScopedTryLock&) = delete;
    ScopedTryLock& operator=(const ScopedTryLock&) = delete;

    bool IsLocked() const { return m_locked; }

private:
    Mutex& m_mutex;
    bool m_locked;
};

} // namespace Kestrum
