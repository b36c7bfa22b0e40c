#include "game/characters/AttachedObjects.h"

#include "core/objects/IObjectOwner.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/settings/AttachmentSettings.h"
#include "world/components/AttachmentComponent.h"
#include "world/components/LevelComponentFactory.h"
#include "world/scene/SceneManager.h"

namespace Kestrum {

namespace {

// An object of the file whose settings name a component type (a fuel tank's hazard, say) gets its components as
// a level's objects do; the others stay as the file made them.
void CreateNamedComponents(Object& object)
{
    IniFile settings;
    if (object.GetGameComponent() || !object.GetSettings(settings))
        return;
    static const String objectType("ObjectType");
    for (const auto& entry : settings.GetSections()) {
        String typeName;
        if (entry.value && entry.value->GetValue(objectType, typeName) && !typeName.IsEmpty()) {
            CreateComponentsFromIni(object, settings, false);
            return;
        }
    }
}

} // namespace

void CreateAttachedObjects(const AttachedObjectSettings& settings, Object& owner,
                           Vector<ObjectHandle, MemoryBudgets::Game>& created)
{
    created.Clear();
    auto* const scene = dynamic_cast<SceneManager*>(owner.GetOwner());
    if (!scene || !settings.objectFile.IsValid())
        return;
    const Matrix4D offset = Matrix4D::CreateFromRotationAndTranslation(settings.rotationOffset, settings.positionOffset);
    scene->SpawnLevelFile(settings.objectFile, Object::GetWorldTransform(&owner) * offset, 0, created, true);
    const String point("DefaultAttachment");
    for (const ObjectHandle& handle : created) {
        Object* const object = handle.GetPtr();
        if (!object)
            continue;
        CreateNamedComponents(*object);
        auto* attachment = dynamic_cast<AttachmentComponent*>(object->GetAttachmentComponent());
        if (!attachment) {
            attachment = new (MemoryBudgets::Game) AttachmentComponent();
            object->SetAttachmentComponent(attachment);
        }
        if (attachment->FindPointIndex(point) < 0)
            attachment->AddPoint(offset, settings.targetBone, point, false);
        else
            attachment->SetPointOffset(point, offset);
        attachment->AttachTo(owner.GetHandle(), point);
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
