/*
 * Derives a spot light's matrices and bounds, then uses them to cast its shadows and to light the
 * scene. UpdateTransform builds the matrices from the cone, the ranges and the owner's transform,
 * and Pose stores the shadow slot. Render reads that slot to choose between the light's own draw
 * and its shadow casters, so Pose has to come first. DrawLight is the callback given to the
 * submitted draw: it copies the light's values into the current effect when the command stream
 * reaches the node.
 */
#include "world/components/SpotLightComponent.h"

#include "core/math/Frustum.h"
#include "render/device/Effect.h"
#include "render/draw/RenderCommandStream.h"
#include "render/draw/RenderPass.h"
#include "render/draw/SubmitDraw.h"
#include "world/level/LevelDataFormat.h"

#include <algorithm>
#include <cmath>

namespace Kestrum {
namespace {

// The largest finite float. Bounds made from it span all of space, and they hold until
// UpdateTransform computes real ones.
constexpr float Infinite = 3.4028235e38f;

} // namespace

// The record gives two cone angles, and the third component is filled with 0. The matrices are not
// set here, so UpdateTransform must run before they are used.
SpotLightComponent::SpotLightComponent(const LevelLightRecord& record)
    : LightComponent(record)
    , m_localBounds(Vector3D(-Infinite, -Infinite, -Infinite), Vector3D(Infinite, Infinite, Infinite))
    , m_attenuation(record.attenuation)
    , m_direction(record.direction)
    , m_position(record.position)
    , m_ranges(record.ranges)
    , m_coneAngles(record.coneAngles.x, record.coneAngles.y, 0.0f)
    , m_shadowColour(record.shadowColour)
{
}

// Private, as it leaves a light with default values that CloneLight then overwrites.
SpotLightComponent::SpotLightComponent()
    : LightComponent(6, String("Unknown Cloned Light"))
    , m_localBounds(Vector3D(-Infinite, -Infinite, -Infinite), Vector3D(Infinite, Infinite, Infinite))
{
}

LightComponent* SpotLightComponent::CloneLight() const
{
    auto* const clone = new (MemoryBudgets::Rendering) SpotLightComponent();
    // The lines below copy the fields this class declares, so a new field needs a line here as
    // well. The copied view and slot are those of the source until the clone has its own
    // UpdateTransform and Pose.
    CopyLightTo(*clone);
    clone->m_projection = m_projection;
    clone->m_view = m_view;
    clone->m_viewProjection = m_viewProjection;
    clone->m_localBounds = m_localBounds;
    clone->m_attenuation = m_attenuation;
    clone->m_direction = m_direction;
    clone->m_position = m_position;
    clone->m_ranges = m_ranges;
    clone->m_coneAngles = m_coneAngles;
    clone->m_shadowColour = m_shadowColour;
    clone->m_shadowSlot = m_shadowSlot;
    return clone;
}

RenderTagMask SpotLightComponent::GetRenderTags() const
{
    // The masks are built on the first call and reused. The shadow tag is added only while the
    // flag is set, so the answer follows a change of the flag.
    static const RenderTagMask spot = GetTag(HString("SpotLight"));
    static const RenderTagMask shadowed = spot | GetTag(HString("ShadowSource"));
    return (m_flags & FlagShadow) ? shadowed : spot;
}

void SpotLightComponent::Pose(float, RenderPass& pass, RenderTagMask, Camera*)
{
    // A negative slot means that none was given; Render and DrawLight both test for it.
    m_shadowSlot = pass.TakeShadowSlot();
}

void SpotLightComponent::UpdateTransform()
{
    const float near = m_ranges.x;
    const float outer = m_coneAngles.y;
    // The far plane is kept at least one unit beyond the near one, since equal planes would divide
    // by zero in the projection. With near 1 and a third range of 1, far becomes 2.
    m_projection = Matrix4D::CreatePerspectiveFromFieldOfView(outer, 1.0f, near, std::max(m_ranges.z, near + 1.0f));
    Vector3D direction = m_direction;
    // A copy is normalised, so GetDirection still returns the direction as it was loaded.
    direction.Normalize();
    // The rotation is applied before the translation, so the light turns about its own position
    // and not about the owner's origin.
    const Matrix4D local = Matrix4D::CreateTranslation(m_position) *
                           Matrix4D::CreateFromDirections(direction, Vector3D(0.0f, 0.0f, -1.0f));
    // The bounds use a projection of their own that ends at the fourth range, while the stored one
    // ends at the third. The owner's transform is left out, which keeps the box in the owner's
    // space.
    const Matrix4D reach = Matrix4D::CreatePerspectiveFromFieldOfView(outer, 1.0f, near, m_ranges.w);
    m_localBounds = Frustum::CreateFromViewProjection(reach, local.Inverse()).GetAABB();
    // The owner's transform times the local one takes light space to world space, and the inverse
    // is the view. It goes stale when the owner moves, until this runs again.
    m_view = (GetOwnerTransform() * local).Inverse();
    m_viewProjection = m_projection * m_view;
}

bool SpotLightComponent::GetLocalBounds(AABB& bounds) const
{
    bounds = m_localBounds;
    return true;
}

void SpotLightComponent::Render(RenderPass& pass, const RenderTagMask tags, Camera* const camera)
{
    static const RenderTagMask spot = GetTag(HString("SpotLight"));
    static const RenderTagMask shadowSource = GetTag(HString("ShadowSource"));
    // The light's own tag is tested first, so a pass with both tags draws the light and not the
    // casters.
    if (tags.Intersects(spot)) {
        // Without a slot the shadow flag is masked out of a copy, which selects an unshadowed
        // technique. The light's own flags stay as they are, so its shadow returns once a later
        // pose gets a slot.
        const std::uint32_t flags = m_shadowSlot < 0 ? m_flags & ~FlagShadow : m_flags;
        SubmitLightDraw(pass, camera, GetTechniqueName(flags), &SpotLightComponent::DrawLight);
    } else if (tags.Intersects(shadowSource) && m_shadowSlot >= 0) {
        // Without a slot the casters would land in another light's shadow map.
        RenderShadowCasters(pass, false);
    }
}

void SpotLightComponent::DrawLight(RenderCommandStream& stream, RenderCommandNode& node)
{
    const auto* const light = reinterpret_cast<const SpotLightComponent*>(node.data);
    Effect* const effect = RenderCommands::GetCurrentEffect();
    if (light && effect) {
        static const HString attenuation("kestrum_LightAttenuation");
        static const HString gobo("kestrum_LightGoboTexture");
        static const HString shadowIndex("kestrum_LightShadowIndex");
        static const HString projection("kestrum_LightProjectionTransform");
        static const HString goboTransform("kestrum_LightGoboTransform");
        static const HString shadowColour("kestrum_LightShadowColor");
        static const HString shadowTexture("kestrum_LightShadowTexture");
        static const HString shadowTransform("kestrum_LightShadowTransform");
        static const HString ranges("kestrum_LightRanges");
        static const HString rangeAttenuation("kestrum_LightRangeAttenuation");
        static const HString spotParameters("kestrum_LightSpotParameters");
        const IPoseable* const viewer = RenderCommands::GetCurrentViewer();
        // The inverse of the view is the light's transform in the world.
        SetCommonParameters(*light, light->m_view.Inverse());
        effect->GetParameterHandle(attenuation).SetVector3D(light->m_attenuation);
        effect->GetParameterHandle(gobo).SetTexture(light->m_goboTexture);
        // These are the conditions under which Render keeps the shadow flag for the technique, so
        // the parameters set here match the technique drawn with.
        const bool shadowed = (light->m_flags & FlagShadow) && light->m_shadowSlot >= 0;
        // The texture itself is checked as well as the handle, because its width and height are
        // read below.
        const bool hasGobo = !light->m_goboTexture.IsEmpty() && light->m_goboTexture.GetTexture();
        // Gobo and shadow share this matrix; they differ in the bias matrix, which depends on the
        // size of the texture sampled.
        const Matrix4D lightToTexture = GetLightToTexture(light->m_viewProjection, viewer);
        if (shadowed)
            effect->GetParameterHandle(shadowIndex).SetInt(light->m_shadowSlot);
        if (shadowed || hasGobo)
            effect->SetMatrix4D(projection, light->m_projection);
        if (hasGobo) {
            const BaseTexture* const texture = light->m_goboTexture.GetTexture();
            effect->SetMatrix4D(goboTransform, CreateBiasMatrix(static_cast<float>(texture->GetWidth()),
                                                                static_cast<float>(texture->GetHeight())) *
                                                   lightToTexture);
        }
        if (shadowed) {
            effect->SetVector4D(shadowColour, light->m_shadowColour);
            float width = 0.0f;
            float height = 0.0f;
            // This call fills in width and height, so it must come before the bias matrix that
            // uses them.
            const TextureHandle texture = GetShadowTexture(width, height);
            if (!texture.IsEmpty())
                effect->SetTexture(shadowTexture, texture);
            effect->SetMatrix4D(shadowTransform, CreateBiasMatrix(width, height) * lightToTexture);
        }
        effect->GetParameterHandle(ranges).SetVector4D(light->m_ranges);
        effect->GetParameterHandle(rangeAttenuation).SetVector2D(ComputeRangeAttenuation(light->m_ranges));
        // The stored angles span the whole cone, while the cosines and the tangent are measured
        // from its axis, hence the halves. A full outer angle of 1.5708 gives a half of 0.7854,
        // with cosine 0.707 and tangent 1.
        const float inner = light->m_coneAngles.x * 0.5f;
        const float outer = light->m_coneAngles.y * 0.5f;
        effect->GetParameterHandle(spotParameters)
            .SetVector3D(Vector3D(std::cos(inner), std::cos(outer), std::tan(outer)));
    }
    // The children run even when the light or the effect is null; only the parameters are skipped
    // then.
    stream.ExecuteChildren(node);
}

} // namespace Kestrum
