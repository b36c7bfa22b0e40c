/*
 * Builds lights from level records, keeps their flag word and effective colour, and submits their
 * draws and shadow passes. The flag word picks the technique and the effective colour decides
 * whether the light is bright enough to draw, so the setters keep these two current. A shadow pass
 * queries the scene with the light's own frustum and renders each caster through the light's
 * shadow viewer, which answers with the light's matrices. The static parameter helpers take the
 * current effect, viewer and pass from the renderer, so their results depend on when they are
 * called.
 */
#include "world/components/LightComponent.h"

#include "core/math/AABB.h"
#include "core/math/Frustum.h"
#include "core/objects/Object.h"
#include "render/device/Effect.h"
#include "render/device/RenderTarget.h"
#include "render/draw/Material.h"
#include "render/draw/MaterialParameter.h"
#include "render/draw/RenderPass.h"
#include "render/draw/SubmitDraw.h"
#include "render/draw/TextureManager.h"
#include "world/components/DirectionalLightComponent.h"
#include "world/components/PointLightComponent.h"
#include "world/components/SpotLightComponent.h"
#include "world/level/LevelDataFormat.h"
#include "world/scene/kdTreeSceneManager.h"

namespace Kestrum {
namespace {

// Ranges narrower than this count as empty, which keeps ComputeRangeAttenuation from dividing by
// zero.
constexpr float RangeEpsilon = 0.000001f;
constexpr float DefaultShadowSize = 512.0f;

// Carried through the scene query as an integer holding its address. It lives on the stack of
// RenderShadowCasters, so it is valid only while that call runs.
struct CasterContext {
    RenderPass* pass;
    LightComponent* light;
    Camera* viewer;
    bool skipUnpartitioned;
};

void RenderCaster(IPoseable* const part, const std::uintptr_t userA, std::uintptr_t)
{
    const CasterContext& context = *reinterpret_cast<const CasterContext*>(userA);
    // An unpartitioned caster is left out on request, but one that is also always drawn still
    // casts its shadow.
    if (context.skipUnpartitioned && part->IsUnpartitioned() && !part->IsAlwaysDrawn())
        return;
    static const RenderTagMask caster = LightComponent::GetTag(HString("ShadowCaster"));
    part->Render(*context.pass, caster, context.viewer);
}

} // namespace

// The signed distance of the box's centre from the light's near plane, less the box's radius along
// the plane's normal. A centre at 10 with a radius of 3 gives 7; a centre at 2 gives -1, meaning
// the box crosses the plane.
float LightShadowViewer::GetNearPlaneDistance(const AABB& bounds) const
{
    const Frustum frustum = Frustum::CreateFromViewProjection(m_light.GetProjectionMatrix(), m_light.GetViewMatrix());
    const Plane& nearPlane = frustum.GetPlane(Frustum::NearPlane);
    return nearPlane.DistanceTo(bounds.GetCenter()) -
           bounds.GetProjectedRadius(Vector3D(nearPlane.a, nearPlane.b, nearPlane.c));
}

const Matrix4D& LightShadowViewer::GetProjectionMatrix() const { return m_light.GetProjectionMatrix(); }
const Matrix4D& LightShadowViewer::GetViewMatrix() const { return m_light.GetViewMatrix(); }
const Matrix4D& LightShadowViewer::GetViewProjectionMatrix() const { return m_light.GetViewProjectionMatrix(); }

bool LightShadowViewer::GetShadowTechniqueIndex(std::int32_t& index) const
{
    return m_light.GetShadowTechniqueIndex(index);
}

// The caller receives a newly allocated light and has to handle null, which a record type outside
// 1 to 6 produces.
LightComponent* LightComponent::Create(const LevelLightRecord& record)
{
    switch (record.type) {
    case 1:
    case 4:
        return new (MemoryBudgets::Rendering) DirectionalLightComponent(record);
    case 2:
    case 5:
        return new (MemoryBudgets::Rendering) PointLightComponent(record);
    case 3:
    case 6:
        return new (MemoryBudgets::Rendering) SpotLightComponent(record);
    default:
        return nullptr;
    }
}

// The effective colour can start as the plain colour because the intensity starts at 1. The gobo
// bit of the record's flags does not survive by itself: flags 0xA without a texture end up as 0x2.
LightComponent::LightComponent(const LevelLightRecord& record)
    : Component(ComponentTypes::Light, record.name)
    , m_flags(static_cast<std::uint32_t>(record.flags))
    , m_colour(record.colour)
    , m_effectiveColour(record.colour)
    , m_lightType(record.type)
{
    // The handle stays empty when the record names no texture or there is no texture manager. It
    // is still passed on, so that the gobo bit is cleared in that case.
    TextureHandle texture;
    if (record.texture.IsValid())
        if (TextureManager* const textures = TextureManager::GetCurrent())
            texture = textures->GetTexture(record.texture);
    UseGoboTexture(texture);
}

LightComponent::LightComponent(const std::int32_t lightType, const String& name)
    : Component(ComponentTypes::Light, name)
    , m_lightType(lightType)
{
}

LightComponent::~LightComponent()
{
    m_goboTexture = TextureHandle();
}

// Keeps the gobo bit in step with the texture, because the bit selects a gobo technique. Flags 0x3
// with a texture become 0xB, which is "kestrum_DiffuseGoboShadow".
void LightComponent::UseGoboTexture(const TextureHandle texture)
{
    m_goboTexture = texture;
    if (m_goboTexture.IsEmpty())
        m_flags &= ~FlagGobo;
    else
        m_flags |= FlagGobo;
}

// Flags and texture are copied together, so they still agree in the clone. The shadow viewer is
// left out because it refers to its own light, and the clone's viewer was bound to the clone when
// it was constructed.
void LightComponent::CopyLightTo(LightComponent& clone) const
{
    clone.m_flags = m_flags;
    clone.m_colour = m_colour;
    clone.m_effectiveColour = m_effectiveColour;
    clone.m_intensity = m_intensity;
    clone.m_lightType = m_lightType;
    clone.m_goboTexture = m_goboTexture;
}

void LightComponent::SetColor(const Vector4D& colour)
{
    m_colour = colour;
    RefreshEffectiveColor();
}

void LightComponent::SetIntensity(const float intensity)
{
    m_intensity = intensity;
    RefreshEffectiveColor();
}

// White (1, 1, 1, 1) at intensity 2 becomes (2, 2, 2, 2). Anything that changes the colour or the
// intensity has to call this, since visibility and the shader read only the product.
void LightComponent::RefreshEffectiveColor()
{
    m_effectiveColour = Vector4D(m_colour.x * m_intensity, m_colour.y * m_intensity, m_colour.z * m_intensity,
                                 m_colour.w * m_intensity);
}

Vector4D LightComponent::GetShaderColor() const
{
    static const HString scaleName("DirectLightingScale");
    const IMaterialParameter* const scale = GetGlobalMaterialParameter(scaleName);
    // The kind is checked before the static cast below. A missing parameter or one of another kind
    // means no scaling.
    if (!scale || scale->GetType() != MaterialParameterKind::Float)
        return m_effectiveColour;
    const float s = static_cast<const FloatMaterialParameter*>(scale)->GetValue();
    // The global scale leaves w alone, unlike the intensity, which is already multiplied into it.
    return Vector4D(m_effectiveColour.x * s, m_effectiveColour.y * s, m_effectiveColour.z * s, m_effectiveColour.w);
}

bool LightComponent::IsPoseable() const
{
    if (GetTechniqueName(m_flags).IsEmpty() || (m_flags & FlagHidden))
        return false;
    // The weights add up to 1, so a grey has its own value as luminance. Pure red at 0.03 gives
    // about 0.009 and is not drawn, while pure green at 0.03 gives about 0.018 and is.
    const float luminance =
        0.299f * m_effectiveColour.x + 0.587f * m_effectiveColour.y + 0.114f * m_effectiveColour.z;
    return luminance > VisibleLuminance;
}

// The flag word is the table index: 0x7 (shadow, diffuse and specular) gives
// "kestrum_SpecularDiffuseShadow". Entries 0, 1, 8 and 9 are empty because they have neither
// diffuse nor specular. Changing a flag's bit means reordering the table.
HString LightComponent::GetTechniqueName(const std::uint32_t flags)
{
    static const HString names[16] = {HString(),
                                      HString(),
                                      HString("kestrum_Diffuse"),
                                      HString("kestrum_DiffuseShadow"),
                                      HString("kestrum_Specular"),
                                      HString("kestrum_SpecularShadow"),
                                      HString("kestrum_SpecularDiffuse"),
                                      HString("kestrum_SpecularDiffuseShadow"),
                                      HString(),
                                      HString(),
                                      HString("kestrum_DiffuseGobo"),
                                      HString("kestrum_DiffuseGoboShadow"),
                                      HString("kestrum_SpecularGobo"),
                                      HString("kestrum_SpecularGoboShadow"),
                                      HString("kestrum_SpecularDiffuseGobo"),
                                      HString("kestrum_SpecularDiffuseGoboShadow")};
    // The whole word counts: a word above 15 (hidden included) names no technique.
    return flags < 16 ? names[flags] : HString();
}

// Ranges (2, 4, 10, 20) give (0.5, 0.1). Only the size of a range is tested, so a reversed one
// keeps its negative sign.
Vector2D LightComponent::ComputeRangeAttenuation(const Vector4D& ranges)
{
    const float near = ranges.y - ranges.x;
    const float far = ranges.w - ranges.z;
    return Vector2D(std::fabs(near) < RangeEpsilon ? 1.0f : 1.0f / near,
                    std::fabs(far) < RangeEpsilon ? 1.0f : 1.0f / far);
}

// Clip x from -1 to 1 maps to 0 to 1, and y is flipped so that clip y of 1 lands at the top. For a
// width of 512, x of -1 becomes 0.5 / 512, about 0.00098. The offsets sit in the column multiplied
// by w, so they survive the perspective divide. Neither size may be zero.
Matrix4D LightComponent::CreateBiasMatrix(const float width, const float height)
{
    return Matrix4D(0.5f, 0.0f, 0.0f, 0.5f + 0.5f / width, 0.0f, -0.5f, 0.0f, 0.5f + 0.5f / height, 0.0f, 0.0f, 1.0f,
                    0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}

RenderTagMask LightComponent::GetTag(const HString name)
{
    return RenderTagMask::FromName(name);
}

bool LightComponent::IsUnpartitioned() const
{
    const Object* const owner = GetOwner();
    return owner && owner->IsUnpartitioned();
}

bool LightComponent::IsAlwaysDrawn() const
{
    const Object* const owner = GetOwner();
    return owner && owner->IsAlwaysDrawn();
}

// The index is written in both cases, so on false it holds the negative value.
bool LightComponent::GetShadowTechniqueIndex(std::int32_t& index) const
{
    index = GetShadowIndex();
    return index >= 0;
}

// False, with the output untouched, when the light has no local bounds to transform.
bool LightComponent::GetRenderBounds(AABB& bounds) const
{
    AABB local;
    if (!GetLocalBounds(local))
        return false;
    bounds = AABB::Transform(Object::GetWorldTransform(GetOwner()), local);
    return true;
}

void LightComponent::SetHidden(const bool hidden)
{
    if (hidden)
        Hide();
    else
        Show();
}

// An owner held by something other than a spatial scene manager falls through to the current
// scene, which may itself be of another kind and then gives null.
kdTreeSceneManager* LightComponent::FindSceneManager() const
{
    if (const Object* const owner = GetOwner())
        if (auto* const scene = dynamic_cast<kdTreeSceneManager*>(owner->GetOwner()))
            return scene;
    return dynamic_cast<kdTreeSceneManager*>(RenderScene::GetCurrent());
}

// Uses rotation and position alone, whereas GetRenderBounds goes through the owner's world
// transform.
Matrix4D LightComponent::GetOwnerTransform() const
{
    const Object* const owner = GetOwner();
    return owner ? Matrix4D::CreateFromRotationAndTranslation(owner->GetRotation(), owner->GetPosition())
                 : Matrix4D::Identity;
}

void LightComponent::SubmitLightDraw(RenderPass& pass, Camera* const camera, const HString technique,
                                     const RenderCommand command)
{
    if (!pass.GetEffect() || !pass.GetMaterial())
        return;
    DrawRecord record;
    // The geometry comes from the pass, so the record names no buffers. The technique comes from
    // the record because it varies with each light's flags.
    record.flags = DrawRecord::UsePassGeometry | DrawRecord::UseRecordTechnique;
    record.customCommand = command;
    // The command gets the light back from this plain address, so the light has to outlive the
    // command.
    record.customCommandData = reinterpret_cast<std::uintptr_t>(this);
    record.viewer = camera;
    record.technique = technique;
    SubmitDraw(record, pass);
}

void LightComponent::RenderShadowCasters(RenderPass& pass, const bool skipUnpartitionedCasters)
{
    kdTreeSceneManager* const scene = FindSceneManager();
    if (scene) {
        const Frustum frustum = Frustum::CreateFromViewProjection(GetProjectionMatrix(), GetViewMatrix());
        CasterContext context{&pass, this, &m_shadowViewer, skipUnpartitionedCasters};
        static const RenderTagMask caster = GetTag(HString("ShadowCaster"));
        kdTreeSceneManager::AddQueryStats(
            scene->QueryObjects(frustum, &RenderCaster, caster, reinterpret_cast<std::uintptr_t>(&context),
                                reinterpret_cast<std::uintptr_t>(this), false),
            pass.GetStats());
    }
    // This runs without a scene too, so a pass that collected next to nothing still has its target
    // submitted.
    if (pass.GetCommandStream().GetCount() < 2)
        SubmitPassTarget(pass);
}

void LightComponent::SetCommonParameters(const LightComponent& light, const Matrix4D& world)
{
    Effect* const effect = RenderCommands::GetCurrentEffect();
    if (!effect)
        return;
    static const HString colourName("kestrum_LightColor");
    static const HString worldName("kestrum_World");
    static const HString directionName("kestrum_LightDirectionViewSpace");
    static const HString positionName("kestrum_LightPositionViewSpace");
    const IPoseable* const viewer = RenderCommands::GetCurrentViewer();
    // Without a viewer the world matrix stands in, and the view-space parameters below then hold
    // world-space values.
    const Matrix4D viewWorld = viewer ? viewer->GetViewMatrix() * world : world;
    effect->SetVector4D(colourName, light.GetShaderColor());
    effect->SetMatrix4D(worldName, world);
    // A light shines along its local -Z axis. It is transformed as a direction, so the light's
    // position does not affect it.
    effect->GetParameterHandle(directionName).SetVector3D(viewWorld.TransformDirection(Vector3D(0.0f, 0.0f, -1.0f)));
    effect->GetParameterHandle(positionName).SetVector3D(viewWorld.GetTranslation());
}

TextureHandle LightComponent::GetShadowTexture(float& width, float& height)
{
    // The sizes are written before any early return, so a caller can divide by them even when the
    // returned handle is empty.
    width = DefaultShadowSize;
    height = DefaultShadowSize;
    const RenderPass* const pass = RenderPass::GetCurrent();
    RenderTarget2D* const target = pass ? pass->GetShadowTarget() : nullptr;
    if (!target)
        return TextureHandle();
    width = static_cast<float>(target->GetWidth());
    height = static_cast<float>(target->GetHeight());
    return TextureHandle(target);
}

// The inverse view takes a view-space position back to the world before the light's matrix
// applies; without a viewer, positions are taken as world space. The short inverse is right only
// for a view made of rotation and translation.
Matrix4D LightComponent::GetLightToTexture(const Matrix4D& viewProjection, const IPoseable* const viewer)
{
    return viewer ? viewProjection * viewer->GetViewMatrix().OrthonormalInverse() : viewProjection;
}

} // namespace Kestrum
