/*
 * Draws one mesh of a level data file at its owner's transform, with the file's shared materials
 * or private copies of them. The first parameter change clones the whole material list, and
 * drawing uses the copies until SetMesh drops them. UpdateTransform has to run before drawing,
 * since it fills in the world matrices that the draw and the world bounds read. Render submits a
 * record for each matching primitive group with a pointer to the model, and DrawModel reads the
 * model's values back when the command executes.
 */
#include "world/components/ModelComponent.h"

#include "core/math/Matrix3x4.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "render/device/Effect.h"
#include "render/device/RenderDevice.h"
#include "render/draw/Camera.h"
#include "render/draw/Material.h"
#include "render/draw/Mesh.h"
#include "render/draw/RenderPass.h"
#include "render/draw/RenderSurface.h"
#include "render/draw/SubmitDraw.h"
#include "world/animation/AnimationComponent.h"
#include "world/level/LevelDataReader.h"
#include "world/scene/SceneManager.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {
namespace {

// The number of matrices sent to a skinned effect when the owner has no animation.
constexpr std::uint32_t SkinningMatrixCount = 64;

// Only whether the area is finite matters, not its size. Large boxes can fail as well: two extents
// of 1e20 multiply to 1e40, which overflows a float to infinity.
bool IsDegenerate(const AABB& bounds)
{
    const Vector3D size = bounds.GetExtents();
    const float area = 2.5f * 2.0f * (size.x * size.y + size.y * size.z + size.z * size.x);
    return std::isnan(area) || std::isinf(area) || !bounds.IsValid();
}

// The matrix for normals: a scale of 2 along x becomes 0.5, which keeps normals perpendicular to a
// stretched surface. The translation is removed first because transposing would move it into the
// bottom row, and is put back afterwards.
Matrix4D InverseTransposeWithTranslation(const Matrix4D& world)
{
    Matrix4D rotationScale = world;
    rotationScale.SetTranslation(Vector3D::Zero);
    Matrix4D result = rotationScale.Inverse().Transpose();
    result.SetTranslation(world.GetTranslation());
    return result;
}

// Lets the animation write its matrices through the skinning interface straight into an effect
// parameter.
class EffectSkinningTarget : public ISkinningTarget {
public:
    explicit EffectSkinningTarget(const EffectParameter& parameter) : m_parameter(parameter) {}
    void SetSkinningMatrices(const Matrix3x4* matrices, std::uint32_t count) override
    {
        m_parameter.SetMatrix3x4Array(matrices, count);
    }

private:
    EffectParameter m_parameter;
};

// The model parameters' handles in the effect models last drew with. Models draw effect by effect, so one
// entry serves runs of draws; the effect's serial, not its address, says whether the entry is its own.
struct ModelParameterHandles {
    std::uint64_t effectSerial = 0;
    EffectParameter effectColour;
    EffectParameter fade;
    EffectParameter textureTransform;
    EffectParameter world;
    EffectParameter worldInverseTranspose;
    EffectParameter skinning;
};

// Each thread has its own entry, so no lock is needed. The returned reference is refilled by the
// next call with another effect on the same thread, so use the handles before then.
const ModelParameterHandles& GetModelParameterHandles(const Effect& effect)
{
    thread_local ModelParameterHandles handles;
    if (handles.effectSerial != effect.GetSerial()) {
        static const HString effectColour("kestrum_EffectColor");
        static const HString fade("kestrum_Fade");
        static const HString textureTransform("kestrum_TextureTransform");
        static const HString world("kestrum_World");
        static const HString worldInverseTranspose("kestrum_Wit");
        static const HString skinning("kestrum_Skinning");
        handles.effectSerial = effect.GetSerial();
        handles.effectColour = effect.GetParameterHandle(effectColour);
        handles.fade = effect.GetParameterHandle(fade);
        handles.textureTransform = effect.GetParameterHandle(textureTransform);
        handles.world = effect.GetParameterHandle(world);
        handles.worldInverseTranspose = effect.GetParameterHandle(worldInverseTranspose);
        handles.skinning = effect.GetParameterHandle(skinning);
    }
    return handles;
}

} // namespace

ModelComponent::ModelComponent(const String& name)
    : Component(ComponentTypes::Model, name)
{
}

ModelComponent::ModelComponent(LevelDataReader& data, const std::uint32_t meshIndex, const NamedIniKey& settingsKey)
    : Component(ComponentTypes::Model, data.GetLevelFile().GetRelativePath())
    , m_settingsKey(settingsKey)
{
    // The mesh has to be taken first: the bounds test and the render tags below both read what it
    // sets.
    TakeMesh(data, meshIndex);
    m_unbounded = m_mesh && IsDegenerate(m_mesh->GetBounds());
    RecomputeRenderTags();
}

ModelComponent::~ModelComponent()
{
    m_visible = false;
    m_unbounded = false;
    m_data = SharedPtr<LevelDataReader>();
    m_mesh = nullptr;
    m_settingsKey = NamedIniKey();
    m_ownMaterials.Clear();
}

// An index past the last mesh leaves the model without a mesh and hidden. The data is kept as well
// as the mesh because the materials and the skeleton come from it.
void ModelComponent::TakeMesh(LevelDataReader& data, const std::uint32_t meshIndex)
{
    m_data = SharedPtr<LevelDataReader>(&data);
    m_mesh = meshIndex < data.GetMeshCount() ? data.GetMesh(meshIndex) : nullptr;
    // A mesh flagged in the file is hidden until something shows it.
    m_visible = m_mesh && !m_mesh->GetFlag();
}

// The level data and mesh are shared, but private materials are cloned again, so changing a
// parameter on one model does not show on the other. An empty private list stays empty, and the
// clone goes on using the file's materials.
Component* ModelComponent::Clone() const
{
    ModelComponent* const copy = new (MemoryBudgets::Rendering) ModelComponent(String("Unknown ModelComponent"));
    copy->m_worldInverseTranspose = m_worldInverseTranspose;
    copy->m_world = m_world;
    copy->m_textureTransform = m_textureTransform;
    copy->m_effectColour = m_effectColour;
    copy->m_fade = m_fade;
    copy->m_data = m_data;
    copy->m_mesh = m_mesh;
    for (const SharedPtr<Material>& material : m_ownMaterials)
        copy->m_ownMaterials.PushBack(SharedPtr<Material>(material ? material->Clone() : nullptr));
    copy->m_visible = m_visible;
    copy->m_renderTags = m_renderTags;
    copy->m_unbounded = m_unbounded;
    copy->m_transformSmoothing = m_transformSmoothing;
    copy->m_hasPreviousTransform = m_hasPreviousTransform;
    return copy;
}

void ModelComponent::SetMesh(LevelDataReader& data, const std::uint32_t meshIndex)
{
    // The private copies belong to the old mesh. They go first, or the render tags below would be
    // gathered from them instead of from the new data; parameters set on them are lost.
    m_ownMaterials.Clear();
    TakeMesh(data, meshIndex);
    RecomputeRenderTags();
    BindOwnerAnimationToSkeleton();
}

// Hands the animation the bone names in the model's own order. It has to run again whenever the
// mesh changes, since another skeleton may order its bones differently.
void ModelComponent::BindOwnerAnimationToSkeleton() const
{
    const Object* const owner = GetOwner();
    auto* const animation = owner ? dynamic_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
    if (!animation)
        return;
    const Skeleton* const skeleton = m_data ? m_data->GetSkeleton() : nullptr;
    if (!skeleton || skeleton->GetBoneCount() == 0) {
        // A model without bones is skinned in the rig's own order.
        animation->SetModelSkeleton(nullptr, 0);
        return;
    }
    // This list is local, so its array lasts only until the function returns; the characters
    // belong to the skeleton.
    Vector<const char*, MemoryBudgets::Rendering> names;
    for (std::uint32_t bone = 0; bone < skeleton->GetBoneCount(); ++bone)
        names.PushBack(skeleton->GetBone(bone).name.CStr());
    animation->SetModelSkeleton(names.GetData(), names.GetSize());
}

void ModelComponent::LoadSettings(const IniSection& section)
{
    Component::LoadSettings(section);
    String mesh;
    // Settings without a "Mesh" entry leave the current mesh in place.
    if (!section.GetValue(String("Mesh"), mesh))
        return;
    Object* const owner = GetOwner();
    SceneManager* const scene = owner ? dynamic_cast<SceneManager*>(owner->GetOwner()) : nullptr;
    if (!scene) {
        std::fprintf(stderr, "Kestrum: the model %s names the mesh %s but its object is in no scene\n",
                     GetName().CStr(), mesh.CStr());
        return;
    }
    // The scene manager puts a new model in the owner's slot; this one is handed back to it for deletion
    // after the frame.
    scene->AttachModel(*owner, FilePath::CreateContentFilePath(mesh), Matrix4D::Identity, 1, true);
}

// Null materials are kept as null entries, so an index means the same material here as in the
// file's list, which the primitive groups rely on.
void ModelComponent::CloneMaterials()
{
    m_ownMaterials.Clear();
    if (!m_data)
        return;
    for (const SharedPtr<Material>& material : m_data->GetMaterials())
        m_ownMaterials.PushBack(SharedPtr<Material>(material ? material->Clone() : nullptr));
}

// The private list replaces the file's list as a whole, never entry by entry, so it has to be
// complete. The pointer leads to a list owned by the model or its data and must not be kept across
// a mesh change.
const ModelComponent::MaterialList* ModelComponent::GetMaterialsInUse() const
{
    if (!m_ownMaterials.IsEmpty())
        return &m_ownMaterials;
    return m_data ? &m_data->GetMaterials() : nullptr;
}

// The union of the tags of the materials in use; with no materials the mask stays empty.
void ModelComponent::RecomputeRenderTags()
{
    m_renderTags = RenderTagMask();
    if (const MaterialList* const materials = GetMaterialsInUse()) {
        for (const SharedPtr<Material>& material : *materials) {
            if (material)
                m_renderTags |= material->GetRenderTags();
        }
    }
}

// Applies the function to one material, or to all of them for part -1. With three materials, part
// 2 reaches the last one, while 3 and -2 return false. A part whose material is null still returns
// true, though nothing was changed.
template <typename Function>
bool ModelComponent::ForOwnMaterials(const std::int32_t part, const Function& function)
{
    const std::uint32_t count = m_data ? m_data->GetMaterials().GetSize() : 0u;
    if (part < -1 || (part >= 0 && static_cast<std::uint32_t>(part) >= count))
        return false;
    // The file's materials are shared with other models, so the first change clones them. The part
    // was checked above, so a refused call clones nothing.
    if (m_ownMaterials.IsEmpty())
        CloneMaterials();
    for (std::uint32_t index = 0; index < m_ownMaterials.GetSize(); ++index) {
        Material* const material = m_ownMaterials[index].Get();
        if (material && (part == -1 || index == static_cast<std::uint32_t>(part)))
            function(*material);
    }
    return true;
}

bool ModelComponent::SetTextureParameter(const TextureHandle texture, const std::int32_t part, const HString name)
{
    return ForOwnMaterials(part, [&](Material& material) { material.SetTexture(name, texture); });
}

// An id out of range means every material, where SetTextureParameter would refuse it. With two
// materials, id 5 sets the texture on both.
void ModelComponent::SetMaterialTexture(const HString name, const TextureHandle texture, const std::int32_t materialId)
{
    const bool one = materialId >= 0 && static_cast<std::uint32_t>(materialId) < GetMaterialCount();
    ForOwnMaterials(one ? materialId : -1, [&](Material& material) { material.SetTexture(name, texture); });
}

std::uint32_t ModelComponent::GetMaterialCount() const
{
    return m_data ? m_data->GetMaterials().GetSize() : 0u;
}

bool ModelComponent::SetFloatParameter(const float value, const std::int32_t part, const HString name)
{
    return ForOwnMaterials(part, [&](Material& material) { material.SetFloat(name, value); });
}

Material* ModelComponent::GetMaterialForGroup(const std::uint32_t index) const
{
    const MaterialList* const materials = GetMaterialsInUse();
    return materials && index < materials->GetSize() ? (*materials)[index].Get() : nullptr;
}

// Gives the mesh's box even for an unbounded model, for which GetLocalBounds returns false.
bool ModelComponent::GetMeshBounds(AABB& out) const
{
    if (!m_mesh)
        return false;
    out = m_mesh->GetBounds();
    return true;
}

RenderTagMask ModelComponent::GetRenderTags() const
{
    return SelectModelRenderTags(GetTagState(), m_renderTags);
}

std::uint32_t ModelComponent::GetPrimitiveCount() const
{
    std::uint32_t count = 0;
    if (m_mesh) {
        for (std::uint32_t index = 0; index < m_mesh->GetPrimitiveGroupCount(); ++index)
            count += m_mesh->GetPrimitiveGroup(index)->GetPrimitiveCount();
    }
    return count;
}

// With smoothing, each update moves halfway to the owner's transform: from 0 towards 8 the
// position goes to 4, 6, then 7. The first update has nothing to blend from and takes the
// transform as it is. The matrix for normals is built from the blended result, so lighting matches
// the drawn pose.
void ModelComponent::UpdateTransform()
{
    Matrix4D world = Object::GetWorldTransform(GetOwner());
    if (m_transformSmoothing && m_hasPreviousTransform)
        world = Matrix4D::Lerp(m_world, world, 0.5f);
    m_world = world;
    m_worldInverseTranspose = InverseTransposeWithTranslation(world);
    m_hasPreviousTransform = true;
}

bool ModelComponent::GetLocalBounds(AABB& bounds) const
{
    if (m_unbounded || !m_mesh)
        return false;
    bounds = m_mesh->GetBounds();
    return true;
}

bool ModelComponent::IsUnpartitioned() const
{
    const Object* const owner = GetOwner();
    return owner && owner->IsUnpartitioned();
}

bool ModelComponent::IsAlwaysDrawn() const
{
    const Object* const owner = GetOwner();
    return owner && owner->IsAlwaysDrawn();
}

std::int32_t ModelComponent::GetRenderRecordCount() const
{
    return m_mesh ? static_cast<std::int32_t>(m_mesh->GetPrimitiveGroupCount()) : 0;
}

// The box follows the matrix of the last UpdateTransform, so it matches what is drawn, including
// smoothing, and not the owner's latest move.
bool ModelComponent::GetRenderBounds(AABB& bounds) const
{
    if (m_unbounded || !m_mesh)
        return false;
    bounds = AABB::Transform(m_world, m_mesh->GetBounds());
    return true;
}

NamedIniKey ModelComponent::GetMeshSettingsKey() const
{
    return m_mesh ? m_mesh->GetSettingsKey() : NamedIniKey();
}

void ModelComponent::Render(RenderPass& pass, const RenderTagMask tags, Camera* const camera)
{
    if (!camera || !m_mesh)
        return;
    // An unbounded model has no usable box to measure, so it sorts at a fixed depth.
    float depth = UnboundedDepth;
    if (!m_unbounded) {
        AABB bounds;
        const Object* const owner = GetOwner();
        if (owner && owner->GetRenderBounds(bounds))
            depth = camera->GetNearPlaneDistance(bounds);
        else
            depth = camera->GetNearPlaneDistance(m_mesh->GetBounds());
    }
    // One key is computed for the whole model, so its groups sort together and not by their own
    // depth.
    m_lastSortKey = SelectSortKey(tags, depth);
    const ModelTagState state = GetTagState();
    for (std::uint32_t index = 0; index < m_mesh->GetPrimitiveGroupCount(); ++index) {
        const MeshPrimitiveGroup* const group = m_mesh->GetPrimitiveGroup(index);
        // A negative material index turns into a huge unsigned one, which is out of range and
        // gives null, so the group is skipped.
        Material* const material = GetMaterialForGroup(static_cast<std::uint32_t>(group->GetMaterialIndex()));
        if (!material || !ShouldDrawModelMaterial(state, material->GetRenderTags(), tags))
            continue;
        DrawRecord record;
        record.sortKey = m_lastSortKey;
        record.drawData = group;
        record.vertexFormat = m_mesh->GetVertexFormat();
        record.vertexBuffer = m_mesh->GetVertexBuffer().Get();
        record.material = material;
        record.effect = material->GetEffect();
        record.viewer = camera;
        record.customCommand = &ModelComponent::DrawModel;
        // Only the address is stored. The model has to live until the command runs, and changes to
        // its colour, fade or matrices before then show in this draw.
        record.customCommandData = reinterpret_cast<std::uintptr_t>(this);
        SubmitDraw(record, pass);
    }
}

// Runs when the command executes, not when Render submits it. It sets the effect's parameters for
// this model and then runs the node's children.
void ModelComponent::DrawModel(RenderCommandStream& stream, RenderCommandNode& node)
{
    const ModelComponent* const model = reinterpret_cast<const ModelComponent*>(node.data);
    Effect* const effect = RenderCommands::GetCurrentEffect();
    const Object* const owner = model ? model->GetOwner() : nullptr;
    auto* const animation = owner ? dynamic_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
    if (model && effect) {
        const ModelParameterHandles& handles = GetModelParameterHandles(*effect);
        handles.effectColour.SetVector4D(model->m_effectColour);
        handles.fade.SetFloat(model->m_fade);
        // An effect may lack this parameter, and skinning below, so the handle is tested before
        // the value is set.
        if (handles.textureTransform.GetHandle())
            handles.textureTransform.SetMatrix4D(model->m_textureTransform);
        handles.world.SetMatrix4D(model->m_world);
        handles.worldInverseTranspose.SetMatrix4D(model->m_worldInverseTranspose);
        if (handles.skinning.GetHandle()) {
            if (animation) {
                EffectSkinningTarget target(handles.skinning);
                animation->ApplySkinning(target);
            } else {
                // Built once and shared by the models without an animation. Sending it replaces
                // the matrices that an animated model drawn earlier may have left in the same
                // effect.
                static const Vector<Matrix3x4, MemoryBudgets::Rendering> identities = [] {
                    Vector<Matrix3x4, MemoryBudgets::Rendering> matrices;
                    for (std::uint32_t index = 0; index < SkinningMatrixCount; ++index)
                        matrices.PushBack(Matrix3x4());
                    return matrices;
                }();
                handles.skinning.SetMatrix3x4Array(identities);
            }
        }
        // The material's own setters come last: what the material sets wins over the model's values.
        if (const Material* const material = RenderCommands::GetCurrentMaterial())
            material->ApplyParameters(*effect);
    }
    // A mirrored pose turns the triangles' winding over; culling follows it for this draw.
    RenderDevice* const device = animation && animation->GetMirrorMode() != 0 ? GetRenderDeviceForRenderer() : nullptr;
    if (device)
        device->FlipCullMode();
    // The children run between the two flips, so they draw with the turned culling and later draws
    // get the usual one back. They run even when the model or the effect is missing.
    stream.ExecuteChildren(node);
    if (device)
        device->FlipCullMode();
}

} // namespace Kestrum
