#pragma once

#include <cassert>

namespace Kestrum {

// The engine's owning slot for one subsystem manager. The engine names the manager's type without
// seeing its definition (managers of lower layers), so the slot keeps, beside the object, the function
// that releases it; that function is made where the object is handed over and its type is complete.
template <typename T>
class EngineHolder {
public:
    using ReleaseFunction = void (*)(T* object);

    EngineHolder() = default;
    ~EngineHolder() { Clear(); }

    EngineHolder(const EngineHolder&) = delete;
    EngineHolder& operator=(const EngineHolder&) = delete;

    // Releases the held object and holds the new one, deleted through its own type when released.
    template <typename Object>
    void Reset(Object* object)
    {
        Reset(object, object ? &DeleteAs<Object> : nullptr);
    }

    // Releases the held object and holds the new one with its own release function.
    void Reset(T* object, ReleaseFunction release)
    {
        assert(!object || (object != m_object && release));
        Clear();
        m_object = object;
        m_release = release;
    }

    // Empties the slot first, then releases what it held. Nothing when empty.
    void Clear()
    {
        T* const object = m_object;
        const ReleaseFunction release = m_release;
        m_object = nullptr;
        m_release = nullptr;
        if (object)
            release(object);
    }

    T* Get() const { return m_object; }
    T* operator->() const
    {
        assert(m_object);
        return m_object;
    }
    bool IsNull() const { return m_object == nullptr; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    template <typename Object>
    static void DeleteAs(T* object)
    {
        delete static_cast<Object*>(object);
    }

    T* m_object = nullptr;
    ReleaseFunction m_release = nullptr;
};

} // namespace Kestrum
