#pragma once

#include "core/containers/HashTable.h"
#include "core/containers/SharedPtr.h"
#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/math/Matrix4D.h"
#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "core/settings/NamedIniRegistry.h"
#include "core/text/String.h"
#include "world/level/LevelDataReader.h"
#include "world/physics/PhysXCollection.h"

#include <cstdint>

namespace Kestrum {

class MovementComponent;
class PhysXScene;
class SceneManager;

enum class LevelInstanceKind : std::int32_t {
    // Map levels, the root, spawned instances and placements of any other kind.
    Whole = 0,
    // Placement kind 0: only the mesh (and its "_COL" mesh), curve and light named like the placement.
    SingleMesh = 1,
    // Placement kind 1: the mesh named like the placement lands on the placement's transform.
    Anchored = 2,
    // Placement kind 2.
    SubLevel = 3,
};

LevelInstanceKind GetLevelInstanceKind(std::int32_t placementKind);

// One placed copy of a level data file turned into live objects: an object with a model per mesh, a copy of
// every curve given to the scene manager, an object with a light per light, the actors of the level's
// physics collection and, recursively, a child instance per placement. The objects belong to the scene
// manager; the instance only records their handles. Main thread only.
class LevelInstance {
public:
    using ObjectHandleList = Vector<ObjectHandle, MemoryBudgets::Game>;
    using FileList = Vector<FilePath, MemoryBudgets::Game>;
    // Makes the movement box of a character placed with a controller description.
    using MovementComponentFactory = MovementComponent* (*)(PhysXScene& scene, const Vector3D& position,
                                                              const Vector3D& size);

    // Stores the arguments and builds everything. The controller, when given, must outlive the instance's
    // construction.
    LevelInstance(SceneManager& scene, const String& name, const FilePath& file, const Matrix4D& transform,
                  const NamedIniKey& settingsKey, bool isRoot, LevelInstanceKind kind, std::int32_t collisionGroup,
                  const CharacterControllerDesc* controller, std::uint16_t controllerValue, bool disablePhysics,
                  LevelInstance* parent);
    // The objects stay; the children go.
    ~LevelInstance();

    LevelInstance(const LevelInstance&) = delete;
    LevelInstance& operator=(const LevelInstance&) = delete;

    // The root of a map: "root", no file, identity, group 1, controller value 1.
    static LevelInstance* CreateRoot(SceneManager& scene);

    // On the root: one Whole child per valid file of the map, each shifted so that its start point lies on
    // the previous level's end point.
    void LoadLevelList(const FileList& map);
    // The shift of the next level of a map: the previous level's end point added, the current level's start
    // point taken away (translations only; a level without stitch points changes nothing).
    static Matrix4D StitchLevels(const Matrix4D& shift, const LevelDataReader* previous,
                                 const LevelDataReader* current);
    // A child named after this instance's prefix and name that inherits the group, controller and physics
    // setting. Null, with a message, when the file is this instance's own or that of an instance above it
    // (a level that places itself would never end).
    LevelInstance* AddChild(const String& name, const FilePath& file, const Matrix4D& transform,
                            const NamedIniKey& settingsKey, LevelInstanceKind kind);
    // This instance's handles, then (recursive) those of each child, depth first.
    void CollectObjects(ObjectHandleList& out, bool recursive) const;

    const String& GetName() const { return m_name; }
    // The text after the last dot of the name.
    String GetLeaf() const;
    // The prefix of the names of this instance's contents: empty for the root, else the name.
    String GetNamePrefix() const;
    const FilePath& GetLevelFile() const { return m_levelFile; }
    const Matrix4D& GetTransform() const { return m_transform; }
    LevelInstanceKind GetKind() const { return m_kind; }
    bool IsRoot() const { return m_isRoot; }
    bool IsPhysicsDisabled() const { return m_disablePhysics; }
    LevelInstance* GetParent() const { return m_parent; }
    std::uint32_t GetChildCount() const { return m_children.GetSize(); }
    LevelInstance* GetChild(std::uint32_t index) const { return m_children[index]; }
    const ObjectHandleList& GetObjects() const { return m_objects; }
    const LevelDataReader* GetLevelData() const { return m_levelData.Get(); }

    // The factory SpawnController's characters get their movement box from; a plain kinematic box
    // until the game installs its own.
    static void SetMovementComponentFactory(MovementComponentFactory factory);
    static MovementComponentFactory GetMovementComponentFactory();

private:
    bool IsFileAboveOrHere(const FilePath& file) const;
    void Build();
    void BuildMeshes(LevelDataReader& data);
    void BuildCurves(const LevelDataReader& data);
    void BuildLights(const LevelDataReader& data);
    void BuildPhysics(const LevelDataReader& data);
    void BuildPlacements(const LevelDataReader& data);
    // SingleMesh instances keep only what is named like the leaf.
    bool MatchesLeaf(const String& name) const;

    SceneManager& m_scene;
    Vector<LevelInstance*, MemoryBudgets::Game> m_children;
    ObjectHandleList m_objects;
    SharedPtr<LevelDataReader> m_levelData;
    LevelInstance* m_parent;
    String m_name;
    FilePath m_levelFile;
    Matrix4D m_transform;
    NamedIniKey m_settingsKey;
    bool m_isRoot;
    LevelInstanceKind m_kind;
    std::int32_t m_collisionGroup;
    const CharacterControllerDesc* m_controller;
    std::uint16_t m_controllerValue;
    PhysXNamedPoses m_actorPoses;
    bool m_disablePhysics;
};

} // namespace Kestrum
