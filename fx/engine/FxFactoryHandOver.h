#pragma once

#include "core/memory/MemoryManager.h"
#include "fx/engine/FxFactory.h"

namespace Kestrum {

// Takes ownership of a registered effect-component factory: the effects manager's AddFactory, which keeps
// the factory registered until it shuts down, after the last component the factory made is gone.
using FxFactoryOwner = void (*)(Lumora::ComponentFactory* factory);

// Installed by whoever creates the effects manager, and cleared (null) when it goes.
void SetFxFactoryOwner(FxFactoryOwner owner);
FxFactoryOwner GetFxFactoryOwner();

// Says that a factory of that type could not be handed over, so no such components are made.
void ReportNoFxFactoryOwner(const char* typeName);

// Creates a factory of T and hands it to the owner unless this caller did so before, so enabling a manager
// again never adds a second factory. Without an owner nothing is created and a later call tries again.
template <typename T>
void HandOverFxFactoryOnce(bool& handedOver)
{
    if (handedOver)
        return;
    const FxFactoryOwner owner = GetFxFactoryOwner();
    if (!owner) {
        ReportNoFxFactoryOwner(T::kFxTypeName);
        return;
    }
    owner(new (MemoryBudgets::TBD) FxFactory<T>());
    handedOver = true;
}

} // namespace Kestrum
