/*
 * Spawns a level file's objects into an owner's scene and hangs them on the owner. The scene is
 * reached through the owner's own owner, so an owner outside a scene leaves the list empty.
 * Spawned handles pass through component creation, attachment and listing in the owner's
 * dependency component, in that order. The light variant builds on the general one and undoes the
 * whole spawn when the result is not a single light.
 */
#include "game/characters/AttachedObjects.h"

#include "core/objects/IObjectOwner.h"
#include "core/objects/Object.h"
#include "core/memory/MemoryManager.h"
#include "game/settings/AttachmentSettings.h"
#include "world/components/AttachmentComponent.h"
#include "world/components/DependencyComponent.h"
#include "world/components/LevelComponentFactory.h"
#include "world/scene/SceneManager.h"

namespace Kestrum {

namespace {

// The owner's dependency component, made when it has none.
DependencyComponent& FindOrAddDependencies(Object& owner)
{
    if (auto* const found = dynamic_cast<DependencyComponent*>(owner.FindComponentOfType18()))
        return *found;
    auto* const made = new (MemoryBudgets::Game) DependencyComponent();
    owner.AddComponent(made);
    return *made;
}

} // namespace

void CreateAttachedObjects(const AttachedObjectSettings& settings, Object& owner,
                           Vector<ObjectHandle, MemoryBudgets::Game>& created)
{
    created.Clear();
    auto* const scene = dynamic_cast<SceneManager*>(owner.GetOwner());
    // The list was emptied above, so on this way out the caller sees no handles from an earlier
    // call.
    if (!scene || !settings.objectFile.IsValid())
        return;
    scene->SpawnLevelFile(settings.objectFile, Matrix4D::Identity, 0, created, true);
    DependencyComponent& dependencies = FindOrAddDependencies(owner);
    const Matrix4D offset = Matrix4D::CreateFromRotationAndTranslation(settings.rotationOffset, settings.positionOffset);
    const String point("DefaultAttachment");
    for (const ObjectHandle& handle : created) {
        // A handle may resolve to null; it is then skipped but stays in the list, so callers have
        // to check handles too.
        Object* const object = handle.GetPtr();
        if (!object)
            continue;
        // The components must exist before the attachment test below, or an attachment named by
        // the object's data would be missed and a second one made.
        CreateObjectComponents(*object);
        // An object whose data gives it an attachment of its own keeps it as it is.
        if (!object->GetAttachmentComponent()) {
            auto* const attachment = new (MemoryBudgets::Game) AttachmentComponent();
            object->SetAttachmentComponent(attachment);
            // The point is added first because AttachTo refers to it by name.
            attachment->AddPoint(offset, settings.targetBone, point, false);
            attachment->AttachTo(owner.GetHandle(), point);
        }
        // Listed, not owned: the owner's code decides when they go.
        dependencies.AddDependency(handle, false);
    }
}

void DestroyAttachedObject(Object& object)
{
    Object* destroyed = &object;
    if (IObjectOwner* const owner = object.GetOwner())
        owner->DestroyObject(destroyed);
}

ObjectHandle CreateAttachedLight(const AttachedObjectSettings& settings, Object& owner)
{
    Vector<ObjectHandle, MemoryBudgets::Game> created;
    CreateAttachedObjects(settings, owner, created);
    // Two spawned lights fail this test just as none does: the size must be exactly 1, and then
    // both are destroyed below.
    const Object* const only = created.GetSize() == 1 ? created[0].GetPtr() : nullptr;
    if (only && only->GetLightComponent())
        return created[0];
    for (const ObjectHandle& handle : created) {
        if (Object* const object = handle.GetPtr())
            DestroyAttachedObject(*object);
    }
    return ObjectHandle();
}

} // namespace Kestrum
