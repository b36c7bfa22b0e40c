#pragma once

#include "core/threads/Atomic32.h"

#include <cassert>
#include <cstdint>

namespace Kestrum {

// The base of objects held by SharedPtr: the object carries its own reference count, starting at 0.
// A copy of the object starts its own count at 0 as well.
class RefCounted {
public:
    std::int32_t GetReferenceCount() const { return m_referenceCount.Get(); }

protected:
    RefCounted() = default;
    RefCounted(const RefCounted&) {}
    RefCounted& operator=(const RefCounted&) { return *this; }
    virtual ~RefCounted() = default;

private:
    template <typename T>
    friend class SharedPtr;

    void AddReference() { m_referenceCount.Increment(); }
    // True when this was the last reference.
    bool ReleaseReference() { return m_referenceCount.Decrement() == 0; }

    Atomic32 m_referenceCount;
};

// A counted reference to a RefCounted object, which is deleted when its last reference goes.
// The count changes with full-barrier interlocked operations, so references may be taken on any thread.
template <typename T>
class SharedPtr {
public:
    SharedPtr() = default;
    SharedPtr(T* object)
        : m_object(object)
    {
        AddRef(m_object);
    }
    SharedPtr(const SharedPtr& other)
        : SharedPtr(other.m_object)
    {
    }
    SharedPtr(SharedPtr&& other) noexcept
        : m_object(other.m_object)
    {
        other.m_object = nullptr;
    }
    ~SharedPtr() { Release(m_object); }

    SharedPtr& operator=(const SharedPtr& other)
    {
        Reset(other.m_object);
        return *this;
    }
    SharedPtr& operator=(SharedPtr&& other) noexcept
    {
        if (this != &other) {
            Release(m_object);
            m_object = other.m_object;
            other.m_object = nullptr;
        }
        return *this;
    }
    SharedPtr& operator=(T* object)
    {
        Reset(object);
        return *this;
    }

    // Holds object instead of the current target. The new reference is taken before the old one goes,
    // so resetting to the object already held never deletes it.
    void Reset(T* object = nullptr)
    {
        AddRef(object);
        T* const previous = m_object;
        m_object = object;
        Release(previous);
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
    bool operator==(const SharedPtr& other) const { return m_object == other.m_object; }

private:
    static void AddRef(T* object)
    {
        if (object)
            object->AddReference();
    }
    static void Release(T* object)
    {
        if (object && object->ReleaseReference())
            delete object;
    }

    T* m_object = nullptr;
};

} // namespace Kestrum
