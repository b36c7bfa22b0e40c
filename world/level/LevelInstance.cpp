/*
 * Turns one placed level data file into live scene objects and then does the same for each
 * placement in it, which yields a tree of instances. Construction does the whole job: the
 * constructor stores its arguments and runs Build, whose steps share the object list, the actor
 * poses and the physics switch and so depend on their order. Maps enter through a root without a
 * file, to which LoadLevelList adds one child per level, carrying a running shift from one to the
 * next. An instance owns its children, while the objects it creates are kept only as handles.
 */
#include "world/level/LevelInstance.h"

#include "core/math/NurbsCurve.h"
#include "core/objects/Object.h"
#include "core/objects/ObjectName.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "core/text/StringUtils.h"
#include "render/draw/Mesh.h"
#include "world/components/LightComponent.h"
#include "world/components/ModelComponent.h"
#include "world/components/MovementComponent.h"
#include "world/physics/PhysXScene.h"
#include "world/scene/DottedNames.h"
#include "world/scene/SceneManager.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// Largest difference per matrix element that RotationsAgree still accepts; BuildMeshes hands the
// same value to IsRigid.
constexpr float RigidTolerance = 0.00001f;

// The movement box of a placed character until the game brings its own: a kinematic box carried to where
// it is moved, sweeping against the scene.
class KinematicBoxMovementComponent : public MovementComponent {
public:
    KinematicBoxMovementComponent(PhysXScene& scene, const Vector3D& extents)
        : MovementComponent(String("Unknown MovementComponent"), scene, extents)
    {
    }

    // A box whose physics scene has gone has nothing to clone into and nothing to sweep against.
    MovementComponent* CloneMovementComponent() const override
    {
        if (!m_scene)
            return nullptr;
        KinematicBoxMovementComponent* const copy =
            new (MemoryBudgets::Game) KinematicBoxMovementComponent(*m_scene, m_vExtents);
        CopyStateTo(*copy);
        return copy;
    }

    bool Sweep(Vector3D& normal, ObjectHandle& hitObject, float& distance, const Vector3D& motion,
               const std::uint32_t groups, const Vector3D& startOffset) override
    {
        if (!m_scene)
            return false;
        // m_vExtents counts as half extents here: a value of (1, 2, 1) sweeps a box of 2 by 4 by
        // 2, centred on the position plus the offset.
        const AABB box = AABB::CreateFromCenterAndHalfExtents(m_vPosition + startOffset, m_vExtents);
        PhysXSweepHitList hits;
        m_scene->SweepBox(box, motion, groups, &hits, false);
        // The sweep starts where the owner stands, so hits on the owner itself are passed over.
        // Without an owner the comparison uses a default handle.
        const ObjectHandle own = GetOwner() ? GetOwner()->GetHandle() : ObjectHandle();
        const PhysXSweepHit* first = nullptr;
        // The hit list is not assumed to be sorted. The smallest time of impact wins, and on a tie
        // the earlier entry stays.
        for (const PhysXSweepHit& hit : hits) {
            if (hit.handle != own && (!first || hit.timeOfImpact < first->timeOfImpact))
                first = &hit;
        }
        // With no hit the three output arguments keep whatever the caller had in them.
        if (!first)
            return false;
        normal = first->normal;
        hitObject = first->handle;
        // The time of impact is a fraction of the motion: 0.25 along a motion of length 8 gives a
        // distance of 2.
        distance = first->timeOfImpact * motion.Length();
        return true;
    }

    // Applies the full displacement without sweeping and ignores the other two arguments. A caller
    // that wants to stop at obstacles has to call Sweep first and shorten the motion.
    void Move(const Vector3D& displacement, std::uint32_t, bool) override { MovePosition(m_vPosition + displacement); }
};

MovementComponent* CreateKinematicBoxMovement(PhysXScene& scene, const Vector3D& position, const Vector3D& size)
{
    MovementComponent* const movement = new (MemoryBudgets::Game) KinematicBoxMovementComponent(scene, size);
    movement->SetPosition(position);
    return movement;
}

// Shared by all instances and never null, because the setter swaps null for the default;
// BuildPhysics relies on that and calls it unchecked.
LevelInstance::MovementComponentFactory s_movementFactory = &CreateKinematicBoxMovement;

// The rotation parts of two matrices agree element by element.
bool RotationsAgree(const Matrix4D& a, const Matrix4D& b)
{
    Matrix3x3 scaleA;
    Matrix3x3 rotationA;
    Matrix3x3 scaleB;
    Matrix3x3 rotationB;
    Vector3D translation;
    // Decomposing first takes scale out of the comparison, so a placement that differs from the
    // mesh only in uniform scale still agrees. A matrix that cannot be decomposed counts as
    // disagreement. The translation is required by the call but not used.
    if (!Matrix4D::Decompose(a, scaleA, rotationA, translation) || !Matrix4D::Decompose(b, scaleB, rotationB, translation))
        return false;
    for (std::uint32_t row = 0; row < 3; ++row) {
        for (std::uint32_t column = 0; column < 3; ++column) {
            if (std::fabs(rotationA.GetElement(row, column) - rotationB.GetElement(row, column)) > RigidTolerance)
                return false;
        }
    }
    return true;
}

} // namespace

// The file's numbers are not the enum's values: 0 maps to SingleMesh, which is 1, and 2 maps to
// SubLevel, which is 3. A cast would therefore pick the wrong kind. Unknown numbers such as 7 or
// -1 become Whole.
LevelInstanceKind GetLevelInstanceKind(const std::int32_t placementKind)
{
    switch (placementKind) {
    case 0:
        return LevelInstanceKind::SingleMesh;
    case 1:
        return LevelInstanceKind::Anchored;
    case 2:
        return LevelInstanceKind::SubLevel;
    default:
        return LevelInstanceKind::Whole;
    }
}

void LevelInstance::SetMovementComponentFactory(const MovementComponentFactory factory)
{
    // Passing null restores the built-in box.
    s_movementFactory = factory ? factory : &CreateKinematicBoxMovement;
}

LevelInstance::MovementComponentFactory LevelInstance::GetMovementComponentFactory() { return s_movementFactory; }

LevelInstance::LevelInstance(SceneManager& scene, const String& name, const FilePath& file, const Matrix4D& transform,
                             const NamedIniKey& settingsKey, const bool isRoot, const LevelInstanceKind kind,
                             const std::int32_t collisionGroup, const CharacterControllerDesc* const controller,
                             const std::uint16_t controllerValue, const bool disablePhysics,
                             LevelInstance* const parent)
    : m_scene(scene)
    , m_parent(parent)
    , m_name(name)
    , m_levelFile(file)
    , m_transform(transform)
    , m_settingsKey(settingsKey)
    , m_isRoot(isRoot)
    , m_kind(kind)
    , m_collisionGroup(collisionGroup)
    , m_controller(controller)
    , m_controllerValue(controllerValue)
    , m_disablePhysics(disablePhysics)
{
    // Must come after all members are set, since Build reads them and may change the name,
    // transform and physics switch. Placements construct their children from here, so the complete
    // subtree exists when the constructor returns.
    Build();
}

LevelInstance::~LevelInstance()
{
    // Each child deletes its own children in turn, so the whole subtree goes.
    for (LevelInstance* const child : m_children)
        delete child;
}

LevelInstance* LevelInstance::CreateRoot(SceneManager& scene)
{
    // With no file Build returns at once, leaving an empty instance. Its group, controller value
    // and physics setting are what AddChild passes on to the levels of the map.
    return new (MemoryBudgets::TBD) LevelInstance(scene, String("root"), FilePath(), Matrix4D::Identity,
                                                   NamedIniKey(), true, LevelInstanceKind::Whole, 1, nullptr, 1,
                                                   false, nullptr);
}

// For "yard.house.door" this is "door". It follows the current name, which Build shortens for an
// Anchored instance.
String LevelInstance::GetLeaf() const { return GetTextAfterLastDot(m_name); }

// The empty root prefix keeps "root" out of the names of everything below it.
String LevelInstance::GetNamePrefix() const { return m_isRoot ? String() : m_name; }

bool LevelInstance::MatchesLeaf(const String& name) const
{
    // Only the argument is trimmed; the leaf is compared as it stands, ignoring ASCII case.
    return TrimWhiteSpace(name).CompareASCIICaseInsensitive(GetLeaf()) == 0;
}

bool LevelInstance::IsFileAboveOrHere(const FilePath& file) const
{
    // Walks from this instance up to the root. Siblings are not looked at, so the same file may be
    // placed many times side by side, but not inside itself. Instances without a valid file are
    // passed over.
    for (const LevelInstance* instance = this; instance; instance = instance->m_parent) {
        if (instance->m_levelFile.IsValid() && instance->m_levelFile == file)
            return true;
    }
    return false;
}

LevelInstance* LevelInstance::AddChild(const String& name, const FilePath& file, const Matrix4D& transform,
                                       const NamedIniKey& settingsKey, const LevelInstanceKind kind)
{
    // An invalid file gets past this test and produces a child with no contents.
    if (file.IsValid() && IsFileAboveOrHere(file)) {
        std::fprintf(stderr, "Kestrum: the level data %s places itself (as %s); the placement is skipped\n",
                     file.GetPathCStr(), name.CStr());
        return nullptr;
    }
    // The child is fully built before it joins the list. It receives the current physics switch,
    // so a parent that turned physics off in BuildMeshes turns it off for its placements too.
    LevelInstance* const child = new (MemoryBudgets::TBD)
        LevelInstance(m_scene, JoinDottedName(GetNamePrefix(), name), file, transform, settingsKey, false, kind,
                      m_collisionGroup, m_controller, m_controllerValue, m_disablePhysics, this);
    m_children.PushBack(child);
    return child;
}

void LevelInstance::CollectObjects(ObjectHandleList& out, const bool recursive) const
{
    // Appends to the caller's list without clearing it.
    for (const ObjectHandle handle : m_objects)
        out.PushBack(handle);
    if (!recursive)
        return;
    for (const LevelInstance* const child : m_children)
        child->CollectObjects(out, true);
}

void LevelInstance::Build()
{
    if (!m_levelFile.IsValid())
        return;
    // Kept in a member, so the reader stays referenced for as long as the instance lives. If
    // loading fails the instance stays in the tree, empty.
    m_levelData = m_scene.FindOrLoadAsset(m_levelFile);
    if (!m_levelData)
        return;
    LevelDataReader& data = *m_levelData;

    if (m_kind == LevelInstanceKind::Anchored) {
        // The mesh named like the placement lands on the placement's transform.
        const String leaf = GetLeaf();
        // This match uses the plain Compare on the untrimmed mesh name, unlike the trimmed,
        // case-insensitive matching for SingleMesh. If no mesh fits, transform and name stay as
        // given.
        for (std::uint32_t i = 0; i < data.GetMeshCount(); ++i) {
            const Mesh& mesh = *data.GetMesh(i);
            if (mesh.GetName().Compare(leaf) == 0) {
                // BuildMeshes later multiplies by the mesh transform again, which cancels this
                // inverse. With the placement at x = 10 and the mesh at x = 3, the instance moves
                // to x = 7 and the mesh lands at 7 + 3 = 10.
                m_transform = m_transform * mesh.GetTransform().Inverse();
                // Drops the leaf so that the mesh "door" of "yard.door" is named "yard.door" and
                // not "yard.door.door".
                m_name = SplitDottedPrefix(m_name);
                break;
            }
        }
    }
    // Meshes go first: this step settles the physics switch and fills the object list and actor
    // poses that BuildPhysics reads. Lights add their objects before physics as well. Placements
    // go last so that children inherit the final switch.
    BuildMeshes(data);
    BuildCurves(data);
    BuildLights(data);
    BuildPhysics(data);
    BuildPlacements(data);
    // Child levels leave the scene's ambient colour alone.
    if (m_isRoot) {
        const Vector3D& ambient = data.GetAmbientColour();
        m_scene.SetAmbientColour(Vector4D(ambient.x, ambient.y, ambient.z, 1.0f));
    }
}

void LevelInstance::BuildMeshes(LevelDataReader& data)
{
    // Only reached while physics is still on, so the settings file can turn it off but cannot undo
    // an inherited "off". A missing registry, key, file, section or value changes nothing.
    if (m_kind != LevelInstanceKind::Whole && !m_disablePhysics) {
        const NamedIniRegistry* const registry = NamedIniRegistry::GetInstance();
        const IniFile* const settings =
            registry && !m_settingsKey.name.IsEmpty() ? registry->Find(m_settingsKey) : nullptr;
        const IniSection* const section = settings ? settings->GetSection(String("DefaultSection")) : nullptr;
        bool disable = false;
        if (section && section->GetValue(String("DisablePhysics"), disable))
            m_disablePhysics = disable;
    }
    // The actors take only rotation and translation, so under a scaled or sheared transform they
    // would no longer fit the drawn meshes; such an instance goes without physics.
    if (data.GetPhysicsCollection() && !m_disablePhysics &&
        (m_kind == LevelInstanceKind::Anchored || m_kind == LevelInstanceKind::SubLevel) &&
        !m_transform.IsRigid(RigidTolerance))
        m_disablePhysics = true;

    m_actorPoses.Clear();
    const String prefix = GetNamePrefix();
    const String leaf = GetLeaf();
    String leafCollision = leaf;
    leafCollision += String("_COL");
    for (std::uint32_t i = 0; i < data.GetMeshCount(); ++i) {
        const Mesh& mesh = *data.GetMesh(i);
        const String meshName = TrimWhiteSpace(mesh.GetName());
        String match;
        // A placement "yard.crate" keeps the meshes "crate" and "crate_COL" in any case. The match
        // takes the placement's spelling, not the mesh's, and is used for the object name below.
        if (m_kind == LevelInstanceKind::SingleMesh) {
            if (meshName.CompareASCIICaseInsensitive(leaf) == 0)
                match = leaf;
            else if (meshName.CompareASCIICaseInsensitive(leafCollision) == 0)
                match = leafCollision;
            else
                continue;
        }
        ModelComponent* const model = new (MemoryBudgets::Rendering) ModelComponent(data, i, m_settingsKey);
        Matrix4D objectTransform;
        String objectName;
        if (m_kind == LevelInstanceKind::SingleMesh) {
            // The placement alone decides where a single mesh stands; the mesh's own transform in
            // the level is ignored.
            objectTransform = m_transform;
            if (!m_disablePhysics) {
                // The physics was authored for the mesh's rotation in the level. If the placement
                // turns it differently, physics goes off for the whole instance, and poses already
                // inserted are not used.
                if (!data.GetPhysicsCollection() || RotationsAgree(m_transform, mesh.GetTransform()))
                    m_actorPoses.Insert(meshName, Matrix4D::Identity);
                else
                    m_disablePhysics = true;
            }
            objectName = JoinDottedName(SplitDottedPrefix(m_name), match);
        } else {
            objectTransform = m_transform * mesh.GetTransform();
            objectName = JoinDottedName(prefix, meshName);
        }
        Object* const object = m_scene.CreateObject(objectName);
        SetObjectTransform(objectTransform, object);
        object->SetModelComponent(model);
        // The order matters: with a controller, BuildPhysics gives the movement component to the
        // first entry.
        m_objects.PushBack(object->GetHandle());
    }
}

void LevelInstance::BuildCurves(const LevelDataReader& data)
{
    const String prefix = GetNamePrefix();
    for (std::uint32_t i = 0; i < data.GetCurveCount(); ++i) {
        const NurbsCurve& source = *data.GetCurve(i);
        if (m_kind == LevelInstanceKind::SingleMesh && !MatchesLeaf(source.GetName()))
            continue;
        // The reader's curve may serve other instances of the same file, so a copy is named and
        // transformed and then given to the scene.
        NurbsCurve* const curve = new (MemoryBudgets::Curves) NurbsCurve();
        curve->CopyControlData(source);
        curve->SetName(JoinDottedName(prefix, source.GetName()));
        curve->SetSettingsKey(data.GetCurveSettingsKey(i));
        curve->Build(m_transform, true);
        m_scene.AddCurve(curve);
    }
}

void LevelInstance::BuildLights(const LevelDataReader& data)
{
    const String prefix = GetNamePrefix();
    for (const LevelLightRecord& record : data.GetLights()) {
        if (m_kind == LevelInstanceKind::SingleMesh && !MatchesLeaf(record.name))
            continue;
        // Works on a copy, as the record belongs to the shared level data.
        LevelLightRecord placed = record;
        if (m_kind == LevelInstanceKind::SingleMesh) {
            // A single placed light ignores its recorded direction and position: it shines along
            // the placement's local -z axis from the placement's origin.
            placed.direction = m_transform.TransformDirection(Vector3D(0.0f, 0.0f, -1.0f)).Normalized();
            placed.position = m_transform.GetTranslation();
        } else {
            placed.direction = m_transform.TransformDirection(record.direction).Normalized();
            placed.position = m_transform.TransformPosition(record.position);
        }
        LightComponent* const light = LightComponent::Create(placed);
        // Checked before the object is created, so a record that yields no light leaves no empty
        // object behind.
        if (!light)
            continue;
        Object* const object = m_scene.CreateObject(JoinDottedName(prefix, light->GetName()));
        object->SetLightComponent(light);
        m_objects.PushBack(object->GetHandle());
    }
}

void LevelInstance::BuildPhysics(const LevelDataReader& data)
{
    const PhysXCollection* const collection = data.GetPhysicsCollection();
    PhysXScene* const physics = m_scene.GetPhysicsScene();
    if (!collection || m_disablePhysics || !physics)
        return;
    const std::uint16_t group = static_cast<std::uint16_t>(m_collisionGroup);
    if (!m_controller) {
        PhysXObjectList objects;
        // Handles whose object has gone are dropped here.
        for (const ObjectHandle handle : m_objects) {
            if (Object* const object = handle.GetPtr())
                objects.PushBack(object);
        }
        // The actors take the instance's rotation and translation; its scale is dropped with the pose.
        collection->InstantiateForObjects(*physics, objects, group, m_transform, &m_actorPoses,
                                          m_kind == LevelInstanceKind::SingleMesh);
        return;
    }
    // Other controller types get neither actors nor a movement component from this method.
    if (m_controller->type != CharacterControllerDesc::MovementType || m_objects.IsEmpty())
        return;
    Object* const first = m_objects[0].GetPtr();
    if (!first)
        return;
    const Vector3D position = m_transform.GetTranslation();
    const Vector3D& size = m_controller->size;
    const Vector3D& scale = m_controller->scale;
    // The size is scaled per axis: size (1, 2, 1) with scale (2, 1, 1) gives (2, 2, 1). Only the
    // translation of the instance is used, not its rotation.
    first->SetMovementComponent(
        s_movementFactory(*physics, position, Vector3D(size.x * scale.x, size.y * scale.y, size.z * scale.z)));
    collection->InstantiateDamageVolumes(*physics, first, position, *m_controller, m_controllerValue);
}

void LevelInstance::BuildPlacements(const LevelDataReader& data)
{
    for (const LevelPlacement& placement : data.GetPlacements()) {
        // Placement transforms are relative to this level, so an Anchored correction made in Build
        // carries over to them. A refused placement returns null and is simply left out.
        AddChild(placement.name, placement.file, m_transform * placement.transform, placement.settingsKey,
                 GetLevelInstanceKind(placement.kind));
    }
}

Matrix4D LevelInstance::StitchLevels(const Matrix4D& shift, const LevelDataReader* const previous,
                                     const LevelDataReader* const current)
{
    // Stitch point 1 of the previous level is its end and point 0 of the current one its start.
    // With no shift, an end at x = 100 and a start at x = 5 give 100 - 5 = 95, which puts the
    // start at 95 + 5 = 100. The translations are applied in the frame of the shift, so they
    // follow its rotation.
    Matrix4D next = shift;
    if (previous && previous->HasStitchPoints())
        next = next * Matrix4D::CreateTranslation(previous->GetStitchPoints()[1].transform.GetTranslation());
    if (current && current->HasStitchPoints())
        next = next * Matrix4D::CreateTranslation(-current->GetStitchPoints()[0].transform.GetTranslation());
    return next;
}

void LevelInstance::LoadLevelList(const FileList& map)
{
    // The readers are held while later files load.
    Matrix4D shift = m_transform;
    SharedPtr<LevelDataReader> previous;
    SharedPtr<LevelDataReader> current;
    for (const FilePath& file : map) {
        if (!file.IsValid())
            continue;
        // Invalid entries are skipped before this line, so the last valid file remains the
        // neighbour to stitch to.
        previous = current;
        current = m_scene.FindOrLoadAsset(file);
        // The shift accumulates: three levels that each start at 0 and end at 100 land at 0, 100
        // and 200. A level that failed to load is null and adds nothing, neither here nor as the
        // previous level of the next round.
        shift = StitchLevels(shift, previous.Get(), current.Get());
        AddChild(file.GetRelativePath(), file, shift, NamedIniKey(), LevelInstanceKind::Whole);
    }
}

} // namespace Kestrum
