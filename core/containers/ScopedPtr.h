#pragma once

#include "core/containers/SafeDelete.h"

#include <cassert>

namespace Kestrum {

// The single owner of one object, which it deletes (SafeDelete) on Reset and on destruction.
template <typename T>
class ScopedPtr {
public:
    ScopedPtr() = default;
    explicit ScopedPtr(T* object)
        : m_object(object)
    {
    }
    ScopedPtr(ScopedPtr&& other) noexcept
        : m_object(other.Detach())
    {
    }
    ~ScopedPtr() { SafeDelete(m_object); }

    ScopedPtr(const ScopedPtr&) = delete;
    ScopedPtr& operator=(const ScopedPtr&) = delete;
    ScopedPtr& operator=(ScopedPtr&& other) noexcept
    {
        if (this != &other)
            Reset(other.Detach());
        return *this;
    }

    // Deletes the held object and holds the new one, which must be another object.
    void Reset(T* object = nullptr)
    {
        assert(!object || object != m_object);
        SafeDelete(m_object);
        m_object = object;
    }

    // Gives up ownership without deleting: the caller now owns the result.
    T* Detach()
    {
        T* const object = m_object;
        m_object = nullptr;
        return object;
    }

    T* Get() const { return m_object; }
    T* operator->() const
    {
        assert(m_object);
        return m_object;
    }
    T& operator*() const
    {
        assert(m_object);
        return *m_object;
    }
    bool IsNull() const { return m_object == nullptr; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

} // namespace Kestrum
