#pragma once

#include "core/objects/ObjectHandle.h"
#include "fx/engine/FxReference.h"
#include "game/settings/SettingsBase.h"

#include <cstdint>

namespace Kestrum {

class Object;

// An object made from a level data file and attached to its owner's bone. Every key is read directly, and a
// key the text leaves out keeps its field.
class AttachedObjectSettings : public SettingsBase {
public:
    FilePath objectFile;
    String targetBone;
    Vector3D positionOffset;
    Quaternion rotationOffset = Quaternion::Identity;

    // "QuenFile" (content folder), "TargetBone", "PositionOffset" (the numbers it holds), "RotationOffset"
    // (degrees; only a value of three numbers). A text that is not an inline table changes nothing.
    virtual void Load(const String& text);
};

// The same, naming a robot kind ("Robot").
class AttachedRobotSettings : public AttachedObjectSettings {
public:
    String robot;

    void Load(const String& text) override;
};

// A texture swapped on a model's material.
class MaterialOverrideSettings : public SettingsBase {
public:
    static constexpr std::uint32_t NoMaterial = 0xFFFFFFFFu;

    FilePath texture;
    std::uint32_t materialId = NoMaterial;

    void Load(const String& text);
};

// An attached object that carries a light, with an effect played on it.
class AttachedLightSettings : public SettingsBase {
public:
    // Makes the objects of an attached-object record for an owner and attaches them; their handles are
    // appended to the list. Installed by the code that instances level data (none: nothing is made).
    using CreateAttachedObjectsFunction = void (*)(const AttachedObjectSettings& settings, Object& owner,
                                                   Vector<ObjectHandle, MemoryBudgets::Game>& created);
    // Destroys an object made by it.
    using DestroyObjectFunction = void (*)(Object& object);
    // Plays an effect on an object; installed by whoever owns the effects manager.
    using SpawnFxOnObjectFunction = bool (*)(const FxReference& reference, Object& object);

    static void SetObjectFunctions(CreateAttachedObjectsFunction create, DestroyObjectFunction destroy);
    static void SetSpawnFxOnObjectFunction(SpawnFxOnObjectFunction function);

    AttachedObjectSettings light;
    FxReference lightEffect;

    // "Light" (an attached-object table) and "LightEffect" (an effect reference; one that does not parse or
    // lacks a key resets it).
    void Load(const String& text);
    // The light object for the owner, hidden or shown, with the light effect played on it when there is one.
    // The null handle, and every object made destroyed, unless exactly one object with a light was made.
    ObjectHandle CreateLight(Object& owner, bool hidden) const;
};

} // namespace Kestrum
