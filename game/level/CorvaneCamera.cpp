#include "game/level/CorvaneCamera.h"

#include "core/math/MathFunctions.h"
#include "core/objects/Object.h"
#include "game/player/Player.h"
#include "world/components/MovementComponent.h"

#include <cmath>

namespace Kestrum {

CorvaneCamera::CorvaneCamera() : Camera(true)
{
    ApplySettings(m_settings, 4.0f / 3.0f);
}

void CorvaneCamera::ApplySettings(const CameraSettings& settings, const float aspect)
{
    m_settings = settings;
    SetPerspective(DegreesToRadians(settings.fieldOfView), aspect, settings.nearPlane, settings.farPlane);
    ResetToPosition(m_target);
}

void CorvaneCamera::ResetToPosition(const Vector3D& target)
{
    m_target = target;
    SetPosition(target + m_settings.offset);
    LookAt(target);
}

void CorvaneCamera::Update(const float dt)
{
    for (std::uint32_t index = 0; index < Player::GetPlayerCount(); ++index) {
        Player* const player = Player::GetPlayer(index);
        const Object* const owner = player->GetOwner();
        if (!owner)
            continue;
        const auto* const movement = static_cast<const MovementComponent*>(owner->GetMovementComponent());
        const Vector3D extents = movement ? movement->GetExtents() : player->GetBaseCollisionSize();
        const AABB box = AABB::CreateFromCenterAndHalfExtents(player->GetPosition(), extents);
        if (GetFrustum().Intersects(box) != Frustum::Outside) {
            player->SetOffScreen(false);
            player->SetOffScreenTime(0.0f);
            continue;
        }
        player->SetOffScreen(true);
        if (std::isfinite(dt) && dt > 0.0f)
            player->SetOffScreenTime(player->GetOffScreenTime() + dt);
    }
}

void CorvaneCamera::ClearLevelCameras()
{
    m_sceneCameras.Clear();
    m_volumes.Clear();
}

void CorvaneCamera::SetZoomRatio(const float ratio)
{
    if (std::isfinite(ratio))
        m_zoomRatio = ratio < 0.0f ? 0.0f : (ratio > 1.0f ? 1.0f : ratio);
}

} // namespace Kestrum
