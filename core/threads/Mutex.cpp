/*
 * Forwards locking to the platform mutex, which holds all the state.
 */
#include "core/threads/Mutex.h"

namespace Kestrum {

void Mutex::Lock() { m_mutex.Lock(); }

bool Mutex::TryLock() { return m_mutex.TryLock(); }

void Mutex::Unlock() { m_mutex.Unlock(); }

} // namespace Kestrum
