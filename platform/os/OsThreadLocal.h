#pragma once

#include <pthread.h>

namespace Kestrum::OS {

// One thread-local slot; every thread's value is null until it sets one.
class ThreadLocalSlot {
public:
    ThreadLocalSlot() = default;
    ~ThreadLocalSlot();
    ThreadLocalSlot(const ThreadLocalSlot&) = delete;
    ThreadLocalSlot& operator=(const ThreadLocalSlot&) = delete;

    // False when already allocated or when the system has no slot left.
    bool Allocate();
    void Free();
    bool IsAllocated() const { return m_allocated; }

    // Null for a slot that is not allocated.
    void* GetValue() const;
    // Ignored for a slot that is not allocated.
    void SetValue(void* value);

private:
    pthread_key_t m_key{};
    bool m_allocated = false;
};

} // namespace Kestrum::OS
