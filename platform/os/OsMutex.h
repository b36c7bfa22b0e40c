#pragma once

#include <pthread.h>

namespace Kestrum::OS {

// A recursive mutex that allocates nothing, so the memory manager itself may use it.
class RecursiveMutex {
public:
    RecursiveMutex();
    ~RecursiveMutex();
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void Lock();
    bool TryLock();
    void Unlock();

private:
    pthread_mutex_t m_mutex;
};

} // namespace Kestrum::OS
