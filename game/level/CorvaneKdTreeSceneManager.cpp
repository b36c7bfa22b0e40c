/*
 * Derives the scene's centre and radius from the tree's boxes, tests objects against player
 * positions and builds the key light's shadow volume. A tree rebuild sets the centre, the radius
 * and the compact flag; CanBeginTickQuery then moves the centre with the camera on levels that are
 * not compact, and copies the player positions. IsObjectRelevant reads that copy, so it must be
 * made before the query starts. SetKeyLight uses the centre and radius as they stand and publishes
 * its results through the current renderer; without a renderer they are dropped.
 */
#include "game/level/CorvaneKdTreeSceneManager.h"

#include "core/objects/Object.h"
#include "game/level/CorvaneCamera.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "render/draw/Camera.h"
#include "render/draw/MaterialParameter.h"
#include "render/draw/Renderer.h"
#include "render/particles/PrecipitationRenderer.h"
#include "world/components/DirectionalLightComponent.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Kestrum {

CorvaneKdTreeSceneManager::CorvaneKdTreeSceneManager(const Engine* engine)
    : kdTreeSceneManager(engine)
{
}

CorvaneKdTreeSceneManager::~CorvaneKdTreeSceneManager() = default;

const Camera* CorvaneKdTreeSceneManager::FindFollowedCamera() const
{
    // The pointer is not owned. Whoever sets a camera must reset it to null before that camera is
    // destroyed, because it is used again on the next tick.
    if (m_followedCamera)
        return m_followedCamera;
    const ViewService* const view = GameServices::View();
    return view ? view->GetCamera() : nullptr;
}

std::uint32_t CorvaneKdTreeSceneManager::GatherPlayerPositions(std::array<Vector3D, MaxTrackedPlayers>& positions) const
{
    // Entries that are null or have no object take no slot, so the filled positions stay
    // contiguous from index 0. Slots from the returned count onwards keep whatever they held
    // before.
    std::uint32_t count = 0;
    for (Player* const* entry = Player::GetAllPlayersBegin(); entry != Player::GetAllPlayersEnd(); ++entry) {
        const Object* const object = *entry ? (*entry)->GetOwner() : nullptr;
        if (!object)
            continue;
        // Tested only once a further player with an object turns up: the seventeenth such player
        // ends the loop instead of writing past the array.
        if (count == MaxTrackedPlayers)
            break;
        positions[count++] = object->GetPosition();
    }
    return count;
}

bool CorvaneKdTreeSceneManager::CanBeginTickQuery()
{
    if (!m_compactBounds) {
        if (const Camera* const camera = FindFollowedCamera()) {
            // The game camera's position lies on the plane of the players' focus; a plain camera has none.
            const auto* const gameCamera = dynamic_cast<const CorvaneCamera*>(camera);
            const Vector3D position = gameCamera ? gameCamera->GetPosition() : camera->GetCameraPosition();
            // A position that is not finite is ignored and the previous centre stays. The y of the
            // centre is not touched here; it remains the one ComputeSceneBounds found.
            if (std::isfinite(position.x) && std::isfinite(position.z)) {
                m_sceneCentre.x = position.x;
                m_sceneCentre.z = position.z;
            }
        }
    }
    // The query job reads this copy, never the players themselves.
    m_playerCount = std::min(GatherPlayerPositions(m_playerPositions), MaxTrackedPlayers);
    return true;
}

void CorvaneKdTreeSceneManager::ComputeSceneBounds()
{
    // The corners start inverted, so the first box that counts replaces them. The two flags record
    // whether that happened, for lower and upper separately, because a box may add to one and not
    // the other.
    Vector3D lower(FLT_MAX, FLT_MAX, FLT_MAX);
    Vector3D upper(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    bool anyLower = false;
    bool anyUpper = false;
    const Tree& tree = GetTree();
    for (std::uint32_t node = 0; node < tree.GetNodeCount(); ++node) {
        for (const Tree::Entry& entry : tree.GetNode(node).entries) {
            const AABB& box = entry.box;
            // A box wholly beyond either limit is backdrop; one across a limit adds only its corner inside.
            if (box.max.y <= -BoundsLimit || box.min.y >= BoundsLimit)
                continue;
            // With a limit of 5500, a box from y -6000 to 200 raises only the upper corner, and
            // one from -6000 to 6000 adds to neither. The x and z of a skipped corner are left out
            // along with its y.
            if (box.min.y > -BoundsLimit) {
                lower = Vector3D(std::min(lower.x, box.min.x), std::min(lower.y, box.min.y),
                                 std::min(lower.z, box.min.z));
                anyLower = true;
            }
            if (box.max.y < BoundsLimit) {
                upper = Vector3D(std::max(upper.x, box.max.x), std::max(upper.y, box.max.y),
                                 std::max(upper.z, box.max.z));
                anyUpper = true;
            }
        }
    }
    const Vector3D half = (upper - lower) * 0.5f;
    // The corners may come from different boxes, so both flags can be set while lower still
    // exceeds upper on some axis. A negative half extent catches that case and falls back to the
    // default volume.
    const bool usable = anyLower && anyUpper && half.x >= 0.0f && half.y >= 0.0f && half.z >= 0.0f &&
                        std::isfinite(half.x) && std::isfinite(half.y) && std::isfinite(half.z);
    if (!usable) {
        // Nothing bounds the scene: a default volume at the origin that follows the camera.
        m_sceneCentre = Vector3D::Zero;
        m_compactBounds = false;
        m_sceneRadius = MinimumSceneRadius;
        return;
    }
    m_sceneCentre = (lower + upper) * 0.5f;
    float radius = 0.0f;
    // A compact level gets a sphere round the whole box: half extents of 3000, 4000 and 0 give a
    // radius of 5000. On a wide level only the height counts, as the centre travels along x and z
    // with the camera: a half height of 2000 gives 2000, however long the level is.
    if (half.x <= BoundsLimit && half.z <= BoundsLimit) {
        m_compactBounds = true;
        radius = half.Length();
    } else {
        m_compactBounds = false;
        radius = (upper.y - lower.y) * 0.5f;
    }
    // Small scenes are held at the minimum, so a computed radius of 500 becomes 1000.
    m_sceneRadius = std::max(radius, MinimumSceneRadius);
}

bool CorvaneKdTreeSceneManager::IsObjectRelevant(const Object& object) const
{
    const AABB& bounds = object.GetBounds();
    if (!bounds.IsValid())
        return false;
    // Distance is measured from the centre of the bounds, not their nearest edge, so a large
    // object can reach close to a player and still be out of range. Exactly 7000 units still
    // counts, and with no players copied no object is relevant.
    const Vector3D centre = bounds.GetCenter();
    for (std::uint32_t index = 0; index < m_playerCount; ++index) {
        if ((centre - m_playerPositions[index]).LengthSquared() <= RelevanceRadiusSquared)
            return true;
    }
    return false;
}

void CorvaneKdTreeSceneManager::BuildKeyLightMatrices(const Vector3D& direction, const Vector3D& centre,
                                                      const float radius, Matrix4D& view, Matrix4D& projection)
{
    // For a radius of 1000 the volume reaches 800 to each side, the eye stands 800 before the
    // centre, and depth runs from 1 to 1100, which is 300 past the centre. The direction must be
    // of unit length, or the eye's distance scales with it.
    const float extent = 0.8f * radius;
    const Vector3D eye = centre - direction * extent;
    // The device's views look down -z: the light's rotation turns -z onto its direction.
    const Matrix4D lightWorld =
        Matrix4D::CreateTranslation(eye) * Matrix4D::CreateFromDirections(direction, Vector3D(0.0f, 0.0f, -1.0f));
    view = lightWorld.OrthonormalInverse();
    projection = Matrix4D::CreateOrthographicOffCenter(-extent, extent, -extent, extent, 1.0f, 1.1f * radius);

    // The world origin lands on a whole texel, so the shadow's edges do not crawl as the volume moves.
    const Vector3D origin = projection.TransformPosition(view.TransformPosition(Vector3D::Zero));
    // Projected x and y run from -1 to 1, so 256 texels make up each half. An origin at 0.3 lies
    // at texel 76.8; it rounds to 77 and the offset is 0.2 / 256.
    const float x = origin.x * ShadowTexelsHalf;
    const float y = origin.y * ShadowTexelsHalf;
    const float offsetX = (std::round(x) - x) / ShadowTexelsHalf;
    const float offsetY = (std::round(y) - y) / ShadowTexelsHalf;
    // Multiplied from the left, the shift applies after the projection. An orthographic projection
    // leaves w at 1, so every point moves by the same amount.
    projection = Matrix4D::CreateTranslation(offsetX, offsetY, 0.0f) * projection;
}

void CorvaneKdTreeSceneManager::SetKeyLight(const IPoseable*, const DirectionalLightComponent& light, Matrix4D& view,
                                            Matrix4D& projection)
{
    static const HString shadowDistanceName("KeyLightShadowDistance");
    static const HString colourName("KeyLightColor");
    static const HString directionName("KeyLightWorldDirection");
    static const HString inverseViewName("KeyLightInverseViewTransform");
    static const HString projectionName("KeyLightProjectionTransform");
    static const HString extentsName("KeyLightVolumeExtents");
    static const HString centreName("KeyLightVolumeWorldSpaceCenter");

    const Vector3D direction = light.GetWorldDirection();
    // An unusable direction leaves the matrices, the global parameters and the frustum as they
    // were.
    if (!std::isfinite(direction.x) || !std::isfinite(direction.y) || !std::isfinite(direction.z) ||
        direction.LengthSquared() < 0.5f)
        return;
    float radius = m_sceneRadius;
    // The type is checked before the cast, so a parameter of another kind under this name is
    // ignored. The limit can only shrink the volume: with a radius of 5000, a distance of 2000 is
    // used and one of 8000 is not. It may also go below the minimum scene radius.
    if (const IMaterialParameter* const limit = GetGlobalMaterialParameter(shadowDistanceName);
        limit && limit->GetType() == MaterialParameterKind::Float) {
        const float distance = static_cast<const FloatMaterialParameter*>(limit)->GetValue();
        // A distance that is not positive would fold the volume away.
        if (distance > 0.0f && distance < radius)
            radius = distance;
    }
    BuildKeyLightMatrices(direction, m_sceneCentre, radius, view, projection);

    const Vector4D& colour = light.GetColor();
    SetGlobalMaterialParameter(colourName, Vector3D(colour.x, colour.y, colour.z));
    SetGlobalMaterialParameter(directionName, direction);
    SetGlobalMaterialParameter(inverseViewName, view.OrthonormalInverse());
    SetGlobalMaterialParameter(projectionName, projection);
    SetGlobalMaterialParameter(extentsName, Vector3D(radius, radius, radius));
    SetGlobalMaterialParameter(centreName, m_sceneCentre);

    // Built from the snapped projection, so that the frustum covers the same volume as the
    // published matrices.
    SetKeyLightFrustum(Frustum::CreateFromViewProjection(projection, view));
    SetKeyLightFrustumEnabled(true);
}

void CorvaneKdTreeSceneManager::SetGlobalMaterialParameter(const HString name, const bool value)
{
    if (Renderer* const renderer = Renderer::GetCurrent())
        renderer->SetGlobalMaterialParameter(name, value);
}

void CorvaneKdTreeSceneManager::SetGlobalMaterialParameter(const HString name, const float value)
{
    if (Renderer* const renderer = Renderer::GetCurrent())
        renderer->SetGlobalMaterialParameter(name, value);
}

void CorvaneKdTreeSceneManager::SetGlobalMaterialParameter(const HString name, const Vector2D& value)
{
    if (Renderer* const renderer = Renderer::GetCurrent())
        renderer->SetGlobalMaterialParameter(name, value);
}

void CorvaneKdTreeSceneManager::SetGlobalMaterialParameter(const HString name, const Vector4D& value)
{
    if (Renderer* const renderer = Renderer::GetCurrent())
        renderer->SetGlobalMaterialParameter(name, value);
}

void CorvaneKdTreeSceneManager::SetGlobalMaterialParameter(const HString name, const TextureHandle value)
{
    if (Renderer* const renderer = Renderer::GetCurrent())
        renderer->SetGlobalMaterialParameter(name, value);
}

PrecipitationRenderer* CorvaneKdTreeSceneManager::GetPrecipitationRenderer()
{
    // The cast is unchecked: the renderer's object must really be a PrecipitationRenderer.
    const Renderer* const renderer = Renderer::GetCurrent();
    return renderer ? static_cast<PrecipitationRenderer*>(renderer->GetPrecipitationRenderer()) : nullptr;
}

TextureHandle CorvaneKdTreeSceneManager::GetNullTexture()
{
    const Renderer* const renderer = Renderer::GetCurrent();
    BaseTexture* const texture = renderer ? renderer->GetNullTexture() : nullptr;
    return texture ? TextureHandle(texture) : TextureHandle();
}

void CorvaneKdTreeSceneManager::SetGlobalMaterialParameter(const HString name, const Vector3D& value)
{
    if (Renderer* const renderer = Renderer::GetCurrent())
        renderer->SetGlobalMaterialParameter(name, value);
}

void CorvaneKdTreeSceneManager::SetGlobalMaterialParameter(const HString name, const Matrix4D& value)
{
    if (Renderer* const renderer = Renderer::GetCurrent())
        renderer->SetGlobalMaterialParameter(name, value);
}

const IMaterialParameter* CorvaneKdTreeSceneManager::GetGlobalMaterialParameter(const HString name)
{
    const Renderer* const renderer = Renderer::GetCurrent();
    return renderer ? renderer->FindGlobalMaterialParameter(name) : nullptr;
}

} // namespace Kestrum
