/*
 * Wraps one pthread key, with m_allocated guarding its use, so Free can run repeatedly and the
 * slot can be allocated again.
 */
#include "platform/os/OsThreadLocal.h"

namespace Kestrum::OS {

ThreadLocalSlot::~ThreadLocalSlot() { Free(); }

bool ThreadLocalSlot::Allocate()
{
    if (m_allocated)
        return false;
    // A null destructor leaves cleanup of stored values to the callers.
    m_allocated = pthread_key_create(&m_key, nullptr) == 0;
    return m_allocated;
}

void ThreadLocalSlot::Free()
{
    if (!m_allocated)
        return;
    pthread_key_delete(m_key);
    m_allocated = false;
}

void* ThreadLocalSlot::GetValue() const { return m_allocated ? pthread_getspecific(m_key) : nullptr; }

void ThreadLocalSlot::SetValue(void* value)
{
    if (m_allocated)
        pthread_setspecific(m_key, value);
}

} // namespace Kestrum::OS
