/*
 * Supplies the empty default hooks and forwards a precache request through an instance's component
 * slots.
 */
#include "fx/engine/FxComponentBase.h"

#include "fx/runtime/FxInstance.h"

namespace Kestrum {

FxComponentBase::FxComponentBase(const Lumora::ComponentCreationRecord& creation) : Lumora::Component(creation) {}

void FxComponentBase::OnOwnerPostLoad() {}

void FxComponentBase::PrecacheContent(bool) {}

void FxComponentBase::PrecacheInstance(const Lumora::FxInstance& instance, const bool immediately)
{
    for (Lumora::ComponentSlot* slot = instance.GetComponentsBegin(); slot != instance.GetComponentsEnd(); ++slot) {
        // A slot whose component is null or not derived from this class gives null here and is
        // skipped.
        if (auto* const component = dynamic_cast<FxComponentBase*>(slot->component))
            component->PrecacheContent(immediately);
    }
}

} // namespace Kestrum
