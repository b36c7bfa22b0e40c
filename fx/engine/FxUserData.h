#pragma once

#include "core/objects/ObjectHandle.h"

namespace Kestrum {

// Host data handed through the effects runtime to the factories of an instance's components.
class IFxUserData {
public:
    virtual ~IFxUserData() = default;
};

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
