#pragma once

#include "core/objects/Handle.h"

namespace Kestrum {

// The base the handle table keeps pointers to.
class HandleableBase {
public:
    virtual ~HandleableBase() = default;
};

// A T that carries its own handle: allocated from the global handle table when the base is constructed
// (the invalid handle when there is no table or it is full) and freed when it is destroyed.
template <typename T>
class Handleable : public HandleableBase {
public:
    Handleable()
    {
        if (HandleTable* const table = HandleTable::GetInstance())
            m_handle = THandle<T>(table->Allocate(this));
    }
    ~Handleable() override
    {
        if (HandleTable* const table = HandleTable::GetInstance())
            table->Free(m_handle.GetValue());
    }
    Handleable(const Handleable&) = delete;
    Handleable& operator=(const Handleable&) = delete;

    THandle<T> GetHandle() const { return m_handle; }

private:
    THandle<T> m_handle;
};

} // namespace Kestrum
