#pragma once

#include "core/containers/Vector.h"
#include "core/objects/ObjectHandle.h"
#include "game/settings/AttachmentSettings.h"
#include "world/components/DependencyComponent.h"

namespace Kestrum {

class IniSection;

// Objects a level object brings with it ("AttachedObjects": a lamp on a post, a flag on a cart), each loaded from
// its own level data file and attached to a bone of the owner at post-load. They live as long as the owner: when
// it shuts down, or this component goes, the objects it made are destroyed with it.
class CorvaneDependencyComponent : public DependencyComponent {
public:
    CorvaneDependencyComponent();
    ~CorvaneDependencyComponent() override;

    // The factory's creator: a new component joined as a further component, unless the object already has a
    // dependency component (then nothing).
    static Component* CreateForLevelObject(Object& object);

    // "Objects": a list of parenthesised attachments ("QuenFile", "TargetBone", "PositionOffset",
    // "RotationOffset"); an absent key or one that does not split leaves the list empty.
    void LoadSettings(const IniSection& section) override;
    // Makes the objects of each attachment in list order.
    void OnPostLoad() override;
    void BeginShutdown() override;

    std::uint32_t GetAttachmentCount() const { return m_attachments.GetSize(); }
    const AttachedObjectSettings& GetAttachment(std::uint32_t index) const { return m_attachments[index]; }
    // The objects made at post-load, in the order they were made; gone ones read null.
    std::uint32_t GetCreatedObjectCount() const { return m_created.GetSize(); }
    Object* GetCreatedObject(std::uint32_t index) const;

private:
    void DestroyCreatedObjects();

    Vector<AttachedObjectSettings, MemoryBudgets::Game> m_attachments;
    Vector<ObjectHandle, MemoryBudgets::Game> m_created;
};

} // namespace Kestrum
