/*
 * Wraps a pthread mutex of the recursive type: its owner may lock it again, and every Lock or
 * successful TryLock needs a matching Unlock before another thread can enter.
 */
#include "platform/os/OsMutex.h"

namespace Kestrum::OS {

RecursiveMutex::RecursiveMutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

RecursiveMutex::~RecursiveMutex() { pthread_mutex_destroy(&m_mutex); }

void RecursiveMutex::Lock() { pthread_mutex_lock(&m_mutex); }

bool RecursiveMutex::TryLock() { return pthread_mutex_trylock(&m_mutex) == 0; }

void RecursiveMutex::Unlock() { pthread_mutex_unlock(&m_mutex); }

} // namespace Kestrum::OS
