/*
 * Collects the vibrations that register themselves and, when asked for a player's motor speeds,
 * adds up those that are running and affect that player. The list holds plain pointers without
 * owning them, so a component must remove itself before it dies. Pausing the game silences the
 * result but leaves the list intact.
 */
#include "fx/engine/FxControllerVibrationManager.h"

#include "engine/Engine.h"
#include "engine/GameApp.h"
#include "engine/SessionInterface.h"
#include "fx/engine/FxControllerVibration.h"
#include "fx/engine/FxFactoryHandOver.h"

#include <algorithm>

namespace Kestrum {

void FxControllerVibrationManager::Enable()
{
    ControllerVibrationManager::Enable();
    // The flag is passed along so that enabling again after Disable does not hand over a second
    // factory.
    HandOverFxFactoryOnce<FxControllerVibration>(m_factoryHandedOver);
}

void FxControllerVibrationManager::Disable()
{
    ControllerVibrationManager::Disable();
    m_vibrations.Clear();
}

void FxControllerVibrationManager::GetVibration(const std::uint32_t player, float& first, float& second)
{
    first = 0.0f;
    second = 0.0f;
    if (!IsActive() || !IsPlayerEnabled(player))
        return;
    for (const FxControllerVibration* const vibration : m_vibrations) {
        if (!vibration->IsRunning() || !Affects(*vibration, player))
            continue;
        float vibrationFirst = 0.0f;
        float vibrationSecond = 0.0f;
        vibration->GetMotorSpeeds(vibrationFirst, vibrationSecond);
        first += vibrationFirst;
        second += vibrationSecond;
    }
    // Clamped after the loop, so that overlapping effects add up first: 0.7 and 0.6 make 1.3,
    // which becomes 1.
    first = std::clamp(first, 0.0f, 1.0f);
    second = std::clamp(second, 0.0f, 1.0f);
}

bool FxControllerVibrationManager::IsActive() const
{
    GameApp* const app = GameApp::GetInstance();
    // Without an application nothing counts as paused, and IsAllowed alone decides.
    return IsAllowed() && !(app && app->IsPaused());
}

void FxControllerVibrationManager::AddVibration(FxControllerVibration* const vibration)
{
    if (vibration && !m_vibrations.Contains(vibration))
        m_vibrations.PushBack(vibration);
}

void FxControllerVibrationManager::RemoveVibration(FxControllerVibration* const vibration)
{
    const auto found = m_vibrations.Find(vibration);
    // Disable may already have emptied the list while the component lived on, so finding nothing
    // is a normal case.
    if (found != m_vibrations.End())
        m_vibrations.Erase(found);
}

bool FxControllerVibrationManager::Affects(const FxControllerVibration& vibration, const std::uint32_t player)
{
    if (!vibration.IsForSpawningPlayerOnly())
        return true;
    // Matching the number is not enough: without an application or session no player is local, and
    // such a vibration adds nothing.
    return player == vibration.GetPlayer() && IsLocalPlayer(player);
}

bool FxControllerVibrationManager::IsLocalPlayer(const std::uint32_t player)
{
    GameApp* const app = GameApp::GetInstance();
    const SessionInterface* const session = app ? app->GetEngine().GetSession() : nullptr;
    return session && session->IsLocalPlayerUser(player);
}

FxControllerVibrationManager* FxControllerVibrationManager::GetInstance()
{
    // Gives null for a manager of another kind too, in which case components skip listing
    // themselves.
    return dynamic_cast<FxControllerVibrationManager*>(ControllerVibrationManager::GetInstance());
}

} // namespace Kestrum
