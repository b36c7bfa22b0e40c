#pragma once

#include "core/objects/ObjectHandle.h"

namespace Kestrum {

// Host data handed through the effects runtime to the factories of an instance's components. The runtime
// carries it as void*: every spawn path passes an IFxUserData* (ToFxUserData), and every reader takes it
// back with FxUserDataAs, which yields null for data of another kind.
class IFxUserData {
public:
    virtual ~IFxUserData() = default;
};

inline void* ToFxUserData(IFxUserData* const data) { return data; }

template <typename T>
T* FxUserDataAs(void* const userData)
{
    return dynamic_cast<T*>(static_cast<IFxUserData*>(userData));
}

// Tells a component which level object its effect plays on.
class FxObjHandleData : public IFxUserData {
public:
    FxObjHandleData() = default;
    explicit FxObjHandleData(ObjectHandle handle) : object(handle) {}
    FxObjHandleData(const FxObjHandleData&) = default;
    FxObjHandleData& operator=(const FxObjHandleData&) = default;

    ObjectHandle object;
};

} // namespace Kestrum
