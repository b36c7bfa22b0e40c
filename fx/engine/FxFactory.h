#pragma once

#include "core/memory/MemoryManager.h"
#include "fx/runtime/ComponentFactory.h"

#include <new>

namespace Kestrum {

// Shared by every FxFactory instantiation: deletes through the component's virtual destructor.
void DestroyFxComponent(Lumora::Component* component);

// Registers itself with the effects runtime on construction and unlinks on destruction. T names its
// component type in `static constexpr const char* kFxTypeName` and is constructed from
// (creation record, user-data pointer).
template <typename T>
class FxFactory : public Lumora::ComponentFactory {
public:
    FxFactory() : Lumora::ComponentFactory(true) {}

    const char* GetTypeName() const override { return T::kFxTypeName; }

    Lumora::Component* Create(const Lumora::ComponentCreationRecord& creation, void* userData) override {
        void* memory = MemoryManager::Allocate(sizeof(T), MemoryBudgets::TBD);
        if (memory == nullptr) {
            return nullptr;
        }
        return new (memory) T(creation, userData);
    }

    void Destroy(Lumora::Component* component) override { DestroyFxComponent(component); }
};

} // namespace Kestrum
