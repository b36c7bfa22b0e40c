/*
 * Sums the offsets of the listed shakes for the camera. Shakes add and remove themselves through
 * GetInstance, and the list holds their pointers without owning them.
 */
#include "fx/engine/FxScreenShakeManager.h"

#include "fx/engine/FxFactoryHandOver.h"
#include "fx/engine/FxScreenShake.h"

namespace Kestrum {

void FxScreenShakeManager::Enable()
{
    ScreenShakeManager::Enable();
    HandOverFxFactoryOnce<FxScreenShake>(m_factoryHandedOver);
}

void FxScreenShakeManager::Disable()
{
    ScreenShakeManager::Disable();
    // Shakes destroyed after this are no longer listed, which RemoveShake accepts by doing
    // nothing.
    m_shakes.Clear();
}

void FxScreenShakeManager::GetShake(Vector3D& position, Vector3D& rotation)
{
    if (!IsAllowed())
        return;
    for (const FxScreenShake* const shake : m_shakes) {
        // A paused shake passes this test but adds zero, because ComputeShake checks the pause
        // itself.
        if (!shake->IsRunning())
            continue;
        Vector3D shakePosition;
        Vector3D shakeRotation;
        shake->ComputeShake(shakePosition, shakeRotation);
        position += shakePosition;
        rotation += shakeRotation;
    }
}

void FxScreenShakeManager::AddShake(FxScreenShake* const shake)
{
    if (shake && !m_shakes.Contains(shake))
        m_shakes.PushBack(shake);
}

void FxScreenShakeManager::RemoveShake(FxScreenShake* const shake)
{
    const auto found = m_shakes.Find(shake);
    if (found != m_shakes.End())
        m_shakes.Erase(found);
}

FxScreenShakeManager* FxScreenShakeManager::GetInstance()
{
    return dynamic_cast<FxScreenShakeManager*>(ScreenShakeManager::GetInstance());
}

} // namespace Kestrum
