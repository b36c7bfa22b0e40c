#pragma once

#include "fx/runtime/Component.h"

namespace Lumora {
class FxInstance;
}

namespace Kestrum {

// Base of the engine's and the game's effect components. Adds two operations after the runtime's: one run
// for the components of a freshly created campfire instance after level load, and one that loads the content
// a component will need before its effect plays. Both do nothing by default.
class FxComponentBase : public Lumora::Component {
public:
    explicit FxComponentBase(const Lumora::ComponentCreationRecord& creation);

    virtual void OnOwnerPostLoad();
    virtual void PrecacheContent(bool immediately);

    // PrecacheContent on each of the instance's components that is one of these.
    static void PrecacheInstance(const Lumora::FxInstance& instance, bool immediately);
};

} // namespace Kestrum
