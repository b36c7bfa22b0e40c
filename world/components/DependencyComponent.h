#pragma once

#include "core/containers/Vector.h"
#include "core/objects/Component.h"
#include "core/objects/ObjectHandle.h"

namespace Kestrum {

// Objects that belong to the owner; those marked so are destroyed when the owner shuts down.
class DependencyComponent : public Component {
public:
    DependencyComponent();
    ~DependencyComponent() override;

    void BeginShutdown() override;

    bool AddDependency(ObjectHandle object, bool destroyWithOwner);
    std::uint32_t GetDependencyCount() const { return m_dependencies.GetSize(); }
    // Null past the end or once the object is gone.
    Object* GetDependency(std::uint32_t index) const;
    void ReleaseDependencies();

private:
    struct Dependency {
        ObjectHandle object;
        bool destroyWithOwner;
    };
    Vector<Dependency, MemoryBudgets::Game> m_dependencies;
};

} // namespace Kestrum
