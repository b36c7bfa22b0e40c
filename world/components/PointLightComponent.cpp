/*
 * Describes a point light to the renderer and draws it. The render tags and local bounds say when
 * and where it counts; Render then submits a draw whose command is DrawLight, which later reads
 * the light back from the node and fills the current effect's parameters. Position and ranges are
 * in the owner's space, and GetWorld brings them into the world.
 */
#include "world/components/PointLightComponent.h"

#include "core/math/AABB.h"
#include "render/device/Effect.h"
#include "render/draw/RenderCommandStream.h"
#include "render/draw/RenderPass.h"
#include "render/draw/SubmitDraw.h"
#include "world/level/LevelDataFormat.h"

namespace Kestrum {

PointLightComponent::PointLightComponent(const LevelLightRecord& record)
    : LightComponent(record)
    , m_attenuation(record.attenuation)
    , m_position(record.position)
    , m_ranges(record.ranges)
{
}

PointLightComponent::PointLightComponent()
    : LightComponent(5, String("Unknown Cloned Light"))
{
}

LightComponent* PointLightComponent::CloneLight() const
{
    auto* const clone = new (MemoryBudgets::Rendering) PointLightComponent();
    CopyLightTo(*clone);
    // CopyLightTo is handed only the clone, so the fields this class adds are copied here; a new
    // one needs its own line.
    clone->m_attenuation = m_attenuation;
    clone->m_position = m_position;
    clone->m_ranges = m_ranges;
    return clone;
}

Matrix4D PointLightComponent::GetWorld() const
{
    return GetOwnerTransform() * Matrix4D::CreateTranslation(m_position);
}

RenderTagMask PointLightComponent::GetRenderTags() const
{
    static const RenderTagMask point = GetTag(HString("PointLight"));
    // A light with neither the diffuse nor the specular flag gets an empty mask.
    return (m_flags & (FlagDiffuse | FlagSpecular)) ? point : RenderTagMask();
}

bool PointLightComponent::GetLocalBounds(AABB& bounds) const
{
    // The box is a cube reaching ranges.w each way: position (1, 2, 3) with ranges.w 10 spans (-9,
    // -8, -7) to (11, 12, 13).
    bounds = AABB::CreateFromCenterAndHalfExtents(m_position, Vector3D(m_ranges.w, m_ranges.w, m_ranges.w));
    return true;
}

void PointLightComponent::Render(RenderPass& pass, const RenderTagMask tags, Camera* const camera)
{
    static const RenderTagMask point = GetTag(HString("PointLight"));
    // The shadow bit is masked off, so it has no effect on which technique is chosen.
    if (tags.Intersects(point))
        SubmitLightDraw(pass, camera, GetTechniqueName(m_flags & ~FlagShadow), &PointLightComponent::DrawLight);
}

void PointLightComponent::DrawLight(RenderCommandStream& stream, RenderCommandNode& node)
{
    const auto* const light = reinterpret_cast<const PointLightComponent*>(node.data);
    Effect* const effect = RenderCommands::GetCurrentEffect();
    if (light && effect) {
        static const HString attenuation("kestrum_LightAttenuation");
        static const HString gobo("kestrum_LightGoboTexture");
        static const HString ranges("kestrum_LightRanges");
        static const HString rangeAttenuation("kestrum_LightRangeAttenuation");
        SetCommonParameters(*light, light->GetWorld());
        effect->GetParameterHandle(attenuation).SetVector3D(light->m_attenuation);
        effect->GetParameterHandle(gobo).SetTexture(light->m_goboTexture);
        effect->GetParameterHandle(ranges).SetVector4D(light->m_ranges);
        effect->GetParameterHandle(rangeAttenuation).SetVector2D(ComputeRangeAttenuation(light->m_ranges));
    }
    // The children run even when the light or effect is missing.
    stream.ExecuteChildren(node);
}

} // namespace Kestrum
