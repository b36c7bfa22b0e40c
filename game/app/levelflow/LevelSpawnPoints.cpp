/*
 * Turns the named objects and curves of a built level into camera volumes, spawners and player
 * spawn points. An object's local name picks its role in ReadSpawnPointsOf, and its settings come
 * from the named settings registry for camera volumes or from the spawn file for spawners. Mesh
 * settings therefore have to be registered before the objects are read. Curves take a separate
 * path, straight from the scene to the camera.
 */
#include "game/app/levelflow/LevelSpawnPoints.h"

#include "core/math/NurbsCurve.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "core/settings/NamedIniRegistry.h"
#include "game/level/CorvaneCamera.h"
#include "game/level/SpawnComponent.h"
#include "game/level/SpawnManager.h"
#include "world/components/LevelComponentFactory.h"
#include "world/components/ModelComponent.h"
#include "world/scene/SceneManager.h"

namespace Kestrum {

namespace {

// The cast gives null for an object without a model component or with one of another kind, and
// such an object is left as it is.
void HideModel(Object& object)
{
    if (auto* const model = dynamic_cast<ModelComponent*>(object.GetModelComponent()))
        model->SetVisible(false);
}

// A camera volume object's settings: the "Camera" section of its mesh's registered settings over the camera's
// defaults; false when its mesh has no settings.
bool ReadBoxVolumeSettings(const Object& object, const CameraSettings& defaults, CameraSettings& settings)
{
    const auto* const model = dynamic_cast<const IObjectModelSettings*>(object.GetModelComponent());
    const NamedIniRegistry* const registry = NamedIniRegistry::GetInstance();
    if (!model || !registry)
        return false;
    const NamedIniKey key = model->GetMeshSettingsKey();
    // An empty key name counts as a mesh without settings and skips the lookup; on every false
    // return the caller's settings stay untouched.
    const IniFile* const file = key.name.IsEmpty() ? nullptr : registry->Find(key);
    if (!file)
        return false;
    settings.Load(*file, defaults);
    return true;
}

} // namespace

bool IsCameraCurveName(const String& name)
{
    static const String prefix("Camera");
    const std::uint32_t dot = name.FindLast('.');
    // Only the last part of the path counts: "Level.CameraPath" is tested as "CameraPath" and
    // passes, while "Camera.Path" is tested as "Path" and does not.
    return (dot == String::NotFound ? name : name.Substring(dot + 1)).StartsWith(prefix);
}

void AddSceneSplineVolumes(const SceneManager& scene, CorvaneCamera& camera)
{
    for (std::uint32_t index = 0; index < scene.GetCurveCount(); ++index) {
        const NurbsCurve* const curve = scene.GetCurve(index);
        if (curve && IsCameraCurveName(curve->GetName()))
            camera.AddSplineVolume(curve);
    }
}

String GetObjectLocalName(const Object& object)
{
    const String& name = object.GetName();
    const std::uint32_t dot = name.FindLast('.');
    return dot == String::NotFound ? name : name.Substring(dot + 1);
}

bool SplitSpawnName(const String& name, String& kind, String& type)
{
    // For "Spawn_Grunt_01" the underscores are at 5 and 11, so kind is the first 5 characters,
    // "Spawn", and type the 11 - 5 - 1 = 5 from index 6, "Grunt". A type cannot hold an underscore
    // itself: "Spawn_Big_Grunt_01" gives "Big". Both outputs are written only on success.
    const std::uint32_t first = name.Find('_');
    if (first == String::NotFound)
        return false;
    const std::uint32_t second = name.Find('_', first + 1);
    if (second == String::NotFound)
        return false;
    kind = name.Substring(0, first);
    type = name.Substring(first + 1, second - first - 1);
    return true;
}

void ReadSpawnPointsOf(Object* const* const objects, const std::uint32_t count, const IniFile* const spawns,
                       CorvaneCamera* const camera, SpawnManager& spawnManager)
{
    static const String cameraVolume("cameravolume");
    static const String spawnKind("Spawn");
    static const String spawnSection("Spawn_");
    static const String playerSpawn("Spawn_Player");
    String kind;
    String type;
    String sectionName;
    CameraSettings volumeSettings;
    for (std::uint32_t index = 0; index < count; ++index) {
        Object& object = *objects[index];
        const String name = GetObjectLocalName(object);
        // The name alone settles this branch: without a camera or mesh settings the object gets no
        // volume, and it does not fall back to CreateObjectComponents either.
        if (name.StartsWithASCIICaseInsensitive(cameraVolume)) {
            if (camera && ReadBoxVolumeSettings(object, camera->GetDefaultSettings(), volumeSettings)) {
                // The scene keeps an object's bounds in world space already.
                camera->AddBoxVolume(object.GetName(), object.GetBounds(), volumeSettings);
                HideModel(object);
            }
        } else if (spawns && SplitSpawnName(name, kind, type) && kind == spawnKind) {
            sectionName = spawnSection;
            sectionName += type;
            // Without its section the object gets no components at all.
            if (const IniSection* const section = spawns->GetSection(sectionName)) {
                auto* const spawner = new (MemoryBudgets::Game) SpawnComponent();
                object.AddComponent(spawner);
                spawner->LoadSettings(*section);
                HideModel(object);
            }
        } else {
            CreateObjectComponents(object);
        }
        // Tested apart from the chain above, so a player spawn has already been handled there as a
        // spawner or an ordinary object. "Spawn_Player" with a single underscore fails
        // SplitSpawnName, gets its own components and still becomes a spawn point.
        if (name.StartsWith(playerSpawn)) {
            object.SetHidden(true);
            spawnManager.AddPlayerSpawn(object.GetHandle());
        }
    }
}

} // namespace Kestrum
