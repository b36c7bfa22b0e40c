/*
 * Reads the records for attached objects, robots, lights and material textures from inline tables,
 * and makes the light object an owner carries. Loading changes just the record, whereas
 * CreateLight works through process-wide function pointers that other code installs. The creating
 * function has to be installed before CreateLight can return a light; the effect function is
 * optional.
 */
#include "game/settings/AttachmentSettings.h"

#include "core/objects/Object.h"

namespace Kestrum {

namespace {

AttachedLightSettings::CreateAttachedObjectsFunction g_createAttachedObjects = nullptr;
AttachedLightSettings::DestroyObjectFunction g_destroyObject = nullptr;
AttachedLightSettings::SpawnFxOnObjectFunction g_spawnFxOnObject = nullptr;

} // namespace

void AttachedObjectSettings::Load(const String& text)
{
    IniSection table(String("AttachedObject"));
    if (!table.ParseInlineTable(text))
        return;
    String file;
    // The name is read into a local string first, so the content folder is applied just to a name
    // found in this text and an absent key leaves the earlier path alone.
    if (table.GetValue(String("QuenFile"), file))
        objectFile = MakeSettingsFilePath(SettingsFolder::Content, file);
    table.GetValue(String("TargetBone"), targetBone);
    table.GetValue(String("PositionOffset"), positionOffset);
    Vector3D degrees;
    if (table.GetValue(String("RotationOffset"), degrees))
        rotationOffset = MakeDegreeRotation(degrees);
}

void AttachedRobotSettings::Load(const String& text)
{
    // The same text is parsed twice: the base takes the shared keys, and the second table serves
    // Robot alone.
    AttachedObjectSettings::Load(text);
    IniSection table(String("AttachedRobot"));
    if (table.ParseInlineTable(text))
        table.GetValue(String("Robot"), robot);
}

void MaterialOverrideSettings::Load(const String& text)
{
    IniSection table(String("MaterialOverride"));
    if (!table.ParseInlineTable(text))
        return;
    String file;
    if (table.GetValue(String("Texture"), file))
        texture = MakeSettingsFilePath(SettingsFolder::Content, file);
    table.GetValue(String("MaterialID"), materialId);
}

void AttachedLightSettings::SetObjectFunctions(const CreateAttachedObjectsFunction create,
                                               const DestroyObjectFunction destroy)
{
    g_createAttachedObjects = create;
    g_destroyObject = destroy;
}

void AttachedLightSettings::SetSpawnFxOnObjectFunction(const SpawnFxOnObjectFunction function)
{
    g_spawnFxOnObject = function;
}

void AttachedLightSettings::Load(const String& text)
{
    IniSection table(String("AttachedLight"));
    if (!table.ParseInlineTable(text))
        return;
    String value;
    if (table.GetValue(String("Light"), value))
        light.Load(value);
    if (table.GetValue(String("LightEffect"), value))
        lightEffect.Parse(value);
}

ObjectHandle AttachedLightSettings::CreateLight(Object& owner, const bool hidden) const
{
    if (!light.objectFile.IsValid() || !g_createAttachedObjects)
        return ObjectHandle();
    Vector<ObjectHandle, MemoryBudgets::Game> created;
    g_createAttachedObjects(light, owner, created);
    if (created.GetSize() == 1) {
        Object* const object = created[0].GetPtr();
        if (object && object->GetLightComponent()) {
            // The effect function's result is ignored, so a light whose effect does not play is
            // still returned.
            if (lightEffect.IsValid() && g_spawnFxOnObject)
                g_spawnFxOnObject(lightEffect, *object);
            object->SetHidden(hidden);
            return created[0];
        }
    }
    // Reached when the count is not one, or when the single object is gone or has no light. With
    // two objects made, both go to the destroy function, even if one carries a light.
    for (const ObjectHandle& handle : created) {
        Object* const object = handle.GetPtr();
        if (object && g_destroyObject)
            g_destroyObject(*object);
    }
    return ObjectHandle();
}

} // namespace Kestrum
