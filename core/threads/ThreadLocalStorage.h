#pragma once

#include "platform/os/OsThreadLocal.h"

namespace Kestrum {

// One thread-local slot: each thread sees its own value, null until it sets one.
// A slot still allocated when the object is destroyed is freed then.
class ThreadLocalStorage {
public:
    ThreadLocalStorage() = default;
    ThreadLocalStorage(const ThreadLocalStorage&) = delete;
    ThreadLocalStorage& operator=(const ThreadLocalStorage&) = delete;

    // False when already allocated or when no slot is left.
    bool Allocate();
    void Free();
    bool IsAllocated() const;

    void* GetValue() const;
    void SetValue(void* value);

private:
    OS::ThreadLocalSlot m_slot;
};

} // namespace Kestrum
