/*
 * Draws a directional light and, with the shadow flag, prepares its shadow data. Pose must run
 * first in a frame: it hands the view and projection matrices to the scene manager and stores
 * their product. Render then either submits the light draw or renders the shadow casters,
 * depending on the pass tags. DrawLight is the callback that later fills the effect's parameters
 * from the light.
 */
#include "world/components/DirectionalLightComponent.h"

#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "render/device/Effect.h"
#include "render/draw/RenderCommandStream.h"
#include "render/draw/RenderPass.h"
#include "render/draw/SubmitDraw.h"
#include "world/level/LevelDataFormat.h"
#include "world/scene/kdTreeSceneManager.h"

namespace Kestrum {
namespace {

Matrix4D TurnForwardOnto(const Vector3D& direction)
{
    // Works on a normalised copy, so the stored direction may have any length above zero.
    Vector3D unit = direction;
    unit.Normalize();
    return Matrix4D::CreateFromDirections(unit, Vector3D(0.0f, 0.0f, -1.0f));
}

} // namespace

DirectionalLightComponent::DirectionalLightComponent(const LevelLightRecord& record)
    : LightComponent(record)
    , m_direction(record.direction)
    , m_shadowColour(record.shadowColour)
{
}

DirectionalLightComponent::DirectionalLightComponent()
    : LightComponent(4, String("Unknown Cloned Light"))
{
}

LightComponent* DirectionalLightComponent::CloneLight() const
{
    auto* const clone = new (MemoryBudgets::Rendering) DirectionalLightComponent();
    // The base helper is followed by this class's own five members; a new member has to be copied
    // here as well.
    CopyLightTo(*clone);
    clone->m_direction = m_direction;
    clone->m_projection = m_projection;
    clone->m_view = m_view;
    clone->m_viewProjection = m_viewProjection;
    clone->m_shadowColour = m_shadowColour;
    return clone;
}

Vector3D DirectionalLightComponent::GetWorldDirection() const
{
    Vector3D direction = GetOwnerTransform().TransformDirection(m_direction);
    // The owner's transform may scale, so the length is restored after the turn.
    direction.Normalize();
    return direction;
}

RenderTagMask DirectionalLightComponent::GetRenderTags() const
{
    static const RenderTagMask directional = GetTag(HString("DirectionalLight"));
    // A shadowed light carries both tags, so it is picked for the lighting pass and for the pass
    // that renders its casters.
    static const RenderTagMask shadowed = directional | GetTag(HString("RsmSource"));
    return (m_flags & FlagShadow) ? shadowed : directional;
}

void DirectionalLightComponent::Pose(float, RenderPass&, RenderTagMask, Camera* const camera)
{
    if (!(m_flags & FlagShadow))
        return;
    if (kdTreeSceneManager* const scene = FindSceneManager())
        scene->SetKeyLight(camera, *this, m_view, m_projection);
    // Built after SetKeyLight, which receives both matrices to fit them to the camera; multiplying
    // earlier would use the previous fit.
    m_viewProjection = m_projection * m_view;
}

void DirectionalLightComponent::Render(RenderPass& pass, const RenderTagMask tags, Camera* const camera)
{
    static const RenderTagMask directional = GetTag(HString("DirectionalLight"));
    static const RenderTagMask rsmSource = GetTag(HString("RsmSource"));
    // The lighting tag is tested first, so a mask with both tags submits only the light draw.
    if (tags.Intersects(directional))
        SubmitLightDraw(pass, camera, GetTechniqueName(m_flags), &DirectionalLightComponent::DrawLight);
    else if (tags.Intersects(rsmSource))
        RenderShadowCasters(pass, true);
}

void DirectionalLightComponent::DrawLight(RenderCommandStream& stream, RenderCommandNode& node)
{
    // The node's data is read as this class without a check, so only draws submitted for a
    // directional light may use this callback.
    const auto* const light = reinterpret_cast<const DirectionalLightComponent*>(node.data);
    Effect* const effect = RenderCommands::GetCurrentEffect();
    if (light && effect) {
        if (light->m_flags & FlagShadow) {
            static const HString projection("kestrum_LightProjectionTransform");
            static const HString shadowIndex("kestrum_LightShadowIndex");
            static const HString shadowColour("kestrum_LightShadowColor");
            static const HString ranges("kestrum_LightRanges");
            static const HString shadowTexture("kestrum_LightShadowTexture");
            static const HString shadowTransform("kestrum_LightShadowTransform");
            // The inverse of the view matrix is the light's placement in the world, which keeps
            // lighting and shadow map in agreement.
            SetCommonParameters(*light, light->m_view.Inverse());
            effect->SetMatrix4D(projection, light->m_projection);
            effect->GetParameterHandle(shadowIndex).SetInt(light->GetShadowIndex());
            effect->SetVector4D(shadowColour, light->m_shadowColour);
            float near = 0.0f;
            float far = 0.0f;
            Matrix4D::GetNearFarFromProjection(light->m_projection, near, far);
            // Near and far are each doubled up: 1 and 100 give (1, 1, 100, 100).
            effect->SetVector4D(ranges, Vector4D(near, near, far, far));
            float width = 0.0f;
            float height = 0.0f;
            const TextureHandle texture = GetShadowTexture(width, height);
            if (!texture.IsEmpty())
                effect->SetTexture(shadowTexture, texture);
            // Relies on the product stored by Pose, so lookups match the volume the casters were
            // rendered with.
            effect->SetMatrix4D(shadowTransform,
                                CreateBiasMatrix(width, height) *
                                    GetLightToTexture(light->m_viewProjection, RenderCommands::GetCurrentViewer()));
        } else {
            const Object* const owner = light->GetOwner();
            // Only the owner's rotation counts; its position has no bearing on a light without a
            // place.
            const Matrix4D rotation = owner ? Matrix4D::CreateRotationFromQuaternion(owner->GetRotation())
                                            : Matrix4D::Identity;
            SetCommonParameters(*light, rotation * TurnForwardOnto(light->m_direction));
        }
    }
    // Children run even when the light or effect is missing and no parameters were set.
    stream.ExecuteChildren(node);
}

} // namespace Kestrum
