#include "fx/engine/FxComponentBase.h"

namespace Kestrum {

FxComponentBase::FxComponentBase(const Lumora::ComponentCreationRecord& creation) : Lumora::Component(creation) {}

void FxComponentBase::OnOwnerPostLoad() {}

void FxComponentBase::PrecacheContent(bool) {}

} // namespace Kestrum
