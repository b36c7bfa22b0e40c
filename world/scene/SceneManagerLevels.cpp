/*
 * Level files enter the table of loaded readers through the content load manager: FindOrLoadAsset
 * asks for a load, the static callbacks store the finished reader, and a second lookup fetches it.
 * The table belongs to the manager in s_levelHandler, and lookups made on another manager are
 * redirected there. World bounds and model attachment get their data by this lookup, while level
 * lists and run-time spawns are handed to a LevelInstance. Readers are reference counted, so one
 * dropped from the table lives on while someone else holds a reference.
 */
#include "core/content/ContentLoadManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "core/settings/NamedIniRegistry.h"
#include "engine/Engine.h"
#include "render/draw/Mesh.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/LevelComponentFactory.h"
#include "world/components/ModelComponent.h"
#include "world/level/LevelInstance.h"
#include "world/level/QuenDataContentLoader.h"
#include "world/physics/PhysXCollection.h"
#include "world/physics/PhysXManager.h"
#include "world/scene/SceneManager.h"

#include <algorithm>
#include <cstdio>

// The level side of the scene manager: the loaded level data it keeps as the "QuenData" content handler,
// the map's instance tree, the world bounds and spawning level files at run time.

namespace Kestrum {

namespace {

// The content callbacks carry no context: they serve the scene manager that registered them.
SceneManager* s_levelHandler = nullptr;

// Built on first use, so the string is not made during static initialization. Registering,
// unregistering and loading must all use this same key.
const HString& QuenType()
{
    static const HString type(QuenDataContentLoader::ContentType);
    return type;
}

} // namespace

const AABB SceneManager::DefaultWorldBounds =
    AABB::CreateFromMinAndMax(Vector3D(-100000.0f, -100000.0f, -100000.0f), Vector3D(100000.0f, 100000.0f, 100000.0f));

void SceneManager::RegisterLevelHandler()
{
    ContentLoadManager* const content = ContentLoadManager::GetInstance();
    if (!content)
        return;
    // The callbacks are static and look up s_levelHandler when called, so the existing
    // registration stays valid and only the pointer has to change.
    if (s_levelHandler) {
        // The newest scene manager takes the role and the loaded levels over: the engine makes the new one
        // before it deletes the one it replaces.
        for (const auto& entry : s_levelHandler->m_loadedLevels)
            m_loadedLevels.Insert(entry.key, entry.value);
        s_levelHandler->m_loadedLevels.Clear();
        // With its flag cleared, the old manager returns early from UnregisterLevelHandler and so
        // cannot remove the registration its successor now uses.
        s_levelHandler->m_handlesLevelData = false;
        s_levelHandler = this;
        m_handlesLevelData = true;
        return;
    }
    // The type is registered although no scene manager holds the role, so that registration is
    // left in place and this manager does not become the handler.
    if (content->IsContentTypeRegistered(QuenType()))
        return;
    ContentTypeCallbacks callbacks;
    callbacks.createLoader = &CreateLevelLoader;
    callbacks.onLoaded = &OnLevelLoaded;
    callbacks.onUnloaded = &OnLevelUnloaded;
    content->RegisterContentType(QuenType(), callbacks);
    s_levelHandler = this;
    m_handlesLevelData = true;
}

void SceneManager::UnregisterLevelHandler()
{
    // The flag is true only for the manager in s_levelHandler, so the pointer reset below cannot
    // take the role from another one.
    if (!m_handlesLevelData)
        return;
    if (ContentLoadManager* const content = ContentLoadManager::GetInstance())
        content->UnregisterContentType(QuenType());
    s_levelHandler = nullptr;
    m_handlesLevelData = false;
}

const SceneManager& SceneManager::GetLevelTableOwner() const
{
    // Without a handler a manager falls back to its own table, so callers need no special case.
    return s_levelHandler ? *s_levelHandler : *this;
}

BaseContentLoader* SceneManager::CreateLevelLoader(const ContentId& id, ContentState* const state)
{
    *state = ContentState::Loading;
    // Ownership passes out with the pointer; OnLevelLoaded deletes the loader.
    return new (MemoryBudgets::Content) QuenDataContentLoader(id);
}

void SceneManager::OnLevelLoaded(const ContentId& id, BaseContentLoader*& loader, ContentState* const state)
{
    QuenDataContentLoader* const quen = static_cast<QuenDataContentLoader*>(loader);
    // This reference keeps the reader alive after the loader is deleted below. A null loader gives
    // an empty reader and ends as Failed.
    const SharedPtr<LevelDataReader> reader = quen ? quen->GetResult() : SharedPtr<LevelDataReader>();
    // A file that cannot be opened or read is reported failed and not kept.
    const bool loaded = quen && quen->GetStepCode() == ContentLoadStep::Done && reader &&
                        reader->GetState() == LevelDataReader::Valid;
    if (loaded && s_levelHandler) {
        // Erasing first makes a repeated load replace the old reader, whatever Insert does with a
        // key already present. Only non-null, valid readers get here, which is why
        // GetLoadedMeshBytes can use the entries unchecked.
        s_levelHandler->m_loadedLevels.Erase(id.GetFilePath());
        s_levelHandler->m_loadedLevels.Insert(id.GetFilePath(), reader);
    }
    *state = loaded ? ContentState::Loaded : ContentState::Failed;
    delete quen;
    loader = nullptr;
}

bool SceneManager::OnLevelUnloaded(const ContentId& id)
{
    return s_levelHandler && s_levelHandler->m_loadedLevels.Erase(id.GetFilePath());
}

LevelDataReader* SceneManager::FindLoadedLevel(const FilePath& file) const
{
    const auto& table = GetLevelTableOwner().m_loadedLevels;
    const auto found = table.Find(file);
    // The bare pointer holds no reference, so it lasts only as long as the table entry unless the
    // caller takes one.
    return found == table.End() ? nullptr : found.GetValue().Get();
}

std::uint32_t SceneManager::GetLoadedLevelCount() const { return GetLevelTableOwner().m_loadedLevels.GetSize(); }

LevelDataReader* SceneManager::FindOrLoadAsset(const FilePath& file)
{
    if (!file.IsValid())
        return nullptr;
    if (LevelDataReader* const loaded = FindLoadedLevel(file))
        return loaded;
    // The outcome is judged by the lookup that follows: a failed load stores nothing, so the
    // result is null and a later call asks again.
    if (ContentLoadManager* const content = ContentLoadManager::GetInstance())
        content->LoadSync(QuenType(), ContentId(file));
    return FindLoadedLevel(file);
}

std::uint64_t SceneManager::GetLoadedMeshBytes() const
{
    std::uint64_t bytes = 0;
    for (const auto& entry : GetLevelTableOwner().m_loadedLevels)
        bytes += entry.value->GetMeshBytes();
    return bytes;
}

PhysXScene* SceneManager::GetPhysicsScene() const
{
    if (m_physicsScene)
        return m_physicsScene;
    const PhysXManager* const physics = m_engine ? m_engine->GetPhysicsManager() : nullptr;
    return physics ? physics->GetScene() : nullptr;
}

void SceneManager::DeleteRootInstance()
{
    delete m_rootInstance;
    m_rootInstance = nullptr;
}

void SceneManager::LoadLevels(const LevelFileList& map)
{
    DeleteRootInstance();
    ForgetReportedLevelComponentTypes();
    // An empty map is therefore a plain unload that leaves no root instance.
    if (map.IsEmpty())
        return;
    // The root is stored before its levels load, so GetRootInstance already returns it during the
    // load.
    m_rootInstance = LevelInstance::CreateRoot(*this);
    m_rootInstance->LoadLevelList(map);
}

void SceneManager::ComputeWorldBounds(const LevelFileList& map, const float marginScale)
{
    AABB bounds = AABB::Empty;
    // The readers are held while later files load.
    Matrix4D shift = Matrix4D::Identity;
    SharedPtr<LevelDataReader> previous;
    SharedPtr<LevelDataReader> current;
    for (const FilePath& file : map) {
        // Skipping before the readers shift means the next valid file is stitched to the last
        // valid one. The first file has a null previous reader.
        if (!file.IsValid())
            continue;
        previous = current;
        current = FindOrLoadAsset(file);
        shift = LevelInstance::StitchLevels(shift, previous.Get(), current.Get());
        AccumulateLevelBounds(bounds, file, shift, LevelInstanceKind::Whole);
    }
    if (!bounds.IsValid()) {
        std::fprintf(stderr, "Kestrum: the map's levels give no world bounds; the default world box is used\n");
        m_worldBounds = DefaultWorldBounds;
        return;
    }
    const Vector3D extents = bounds.max - bounds.min;
    const float largest = std::max({extents.x * marginScale, extents.y * marginScale, extents.z * marginScale});
    // Half the margin goes on each side. Extents of 4000, 2000 and 500 with scale 0.1 give a
    // largest value of 400, so each side moves out by 200 and x grows to 4400. Small maps get at
    // least 50 a side.
    const float half = std::max(100.0f, largest) * 0.5f;
    const Vector3D margin(half, half, half);
    m_worldBounds = AABB::CreateFromMinAndMax(bounds.min - margin, bounds.max + margin);
}

void SceneManager::AccumulateLevelBounds(AABB& bounds, const FilePath& file, const Matrix4D& transform,
                                         LevelInstanceKind)
{
    // Each call starts an empty chain, so a file listed twice in a map is measured at both places.
    LevelFileList placing;
    AccumulateLevelBounds(bounds, file, transform, placing);
}

// Walks the placements depth first. The list holds the files open on the current path, not every
// file seen: if A places B twice, both copies count, but in A, B, A the second A is skipped.
void SceneManager::AccumulateLevelBounds(AABB& bounds, const FilePath& file, const Matrix4D& transform,
                                         LevelFileList& placing)
{
    if (!file.IsValid())
        return;
    if (placing.Contains(file)) {
        std::fprintf(stderr, "Kestrum: the level data %s places itself; the placement is skipped\n",
                     file.GetPathCStr());
        return;
    }
    // The reference keeps the reader, and the placements being iterated, alive while nested files
    // load and change the table.
    const SharedPtr<LevelDataReader> data = FindOrLoadAsset(file);
    if (!data)
        return;
    for (std::uint32_t i = 0; i < data->GetMeshCount(); ++i) {
        const Mesh& mesh = *data->GetMesh(i);
        // The outer transform stands on the left, here and for placements, so a mesh is placed
        // within its file first and the file within its parent after.
        bounds = AABB::Merge(bounds, AABB::Transform(transform * mesh.GetTransform(), mesh.GetBounds()));
    }
    placing.PushBack(file);
    for (const LevelPlacement& placement : data->GetPlacements())
        AccumulateLevelBounds(bounds, placement.file, transform * placement.transform, placing);
    // Must match the push above, or a later sibling placing the same file would be taken for a
    // cycle.
    placing.PopBack();
}

void SceneManager::SpawnLevelFile(const FilePath& file, const Matrix4D& transform, const std::int32_t collisionGroup,
                                  ObjectHandleList& out, const bool disablePhysics)
{
    String name;
    // The counter only rises, giving Dynamic_0, Dynamic_1 and so on, so names from one manager do
    // not repeat until it wraps.
    name.Printf("Dynamic_%d", m_dynamicSpawnCount++);
    LevelInstance* const instance = new (MemoryBudgets::TBD)
        LevelInstance(*this, name, file, transform, NamedIniKey(), false, LevelInstanceKind::Whole, collisionGroup,
                      nullptr, static_cast<std::uint16_t>(collisionGroup), disablePhysics, m_rootInstance);
    out.Clear();
    // The handles must be gathered before the instance is deleted. The list was cleared first, so
    // it holds this spawn's objects only.
    instance->CollectObjects(out, true);
    delete instance;
}

bool SceneManager::SpawnController(ObjectHandle& out, const FilePath& file, const Vector3D& position,
                                   const CharacterControllerDesc& controller, const std::uint16_t controllerValue)
{
    String name;
    name.Printf("Controller_%d", m_controllerSpawnCount++);
    LevelInstance* const instance = new (MemoryBudgets::TBD) LevelInstance(
        *this, name, file, Matrix4D::CreateFromRotationAndTranslation(controller.rotation, position), NamedIniKey(),
        false, LevelInstanceKind::Whole, controller.collisionGroup, &controller, controllerValue, false,
        m_rootInstance);
    // Checked before the first element is read, and kept because the instance is gone by the
    // return.
    const bool made = !instance->GetObjects().IsEmpty();
    out = made ? instance->GetObjects()[0] : ObjectHandle();
    if (!made)
        std::fprintf(stderr, "Kestrum: the character file %s makes no object\n", file.GetPathCStr());
    delete instance;
    return made;
}

void SceneManager::AttachModel(Object& object, const FilePath& file, const Matrix4D& transform,
                               const std::int32_t collisionGroup, const bool withPhysics)
{
    if (!file.IsValid())
        return;
    LevelDataReader* const data = FindOrLoadAsset(file);
    // Mesh 0 is used for both the model and the settings key, so a file without meshes must stop
    // here, before the object is changed.
    if (!data || data->GetMeshCount() == 0)
        return;
    // A model already there goes to this manager for deletion after the frame.
    object.SetModelComponent(new (MemoryBudgets::Rendering) ModelComponent(*data, 0, NamedIniKey()), true);

    // Each missing link passes null to the next, so a mesh without settings simply gets no
    // animation network.
    const NamedIniRegistry* const registry = NamedIniRegistry::GetInstance();
    const IniFile* const settings = registry ? registry->Find(data->GetMesh(0)->GetSettingsKey()) : nullptr;
    const IniSection* const section = settings ? settings->GetSection(String("DefaultSection")) : nullptr;
    String network;
    if (section && section->GetValue(String("AnimationNetwork"), network)) {
        const FilePath networkFile = AnimationComponent::GetNetworkSettingPath(network);
        if (networkFile.IsValid())
            object.CreateAnimationComponent(networkFile);
    }

    const PhysXCollection* const collection = data->GetPhysicsCollection();
    PhysXScene* const physics = GetPhysicsScene();
    // The transform places only the physics actors; the model component is not given it.
    if (collection && withPhysics && physics)
        collection->Instantiate(*physics, &object, static_cast<std::uint16_t>(collisionGroup), transform);
}

} // namespace Kestrum
