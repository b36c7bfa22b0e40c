/*
 * Ends a component in two steps, destructor then Deallocate, to match the factory's Allocate and
 * placement new.
 */
#include "fx/engine/FxFactory.h"

#include "fx/runtime/Component.h"

namespace Kestrum {

void DestroyFxComponent(Lumora::Component* component) {
    if (component == nullptr) {
        return;
    }
    component->~Component();
    MemoryManager::Deallocate(component);
}

} // namespace Kestrum
