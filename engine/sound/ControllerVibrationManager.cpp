/*
 * Keeps the process-wide vibration manager and the per-player switches, and supplies a base that
 * reports motors at rest. Construction claims the global pointer only while it is free.
 */
#include "engine/sound/ControllerVibrationManager.h"

namespace Kestrum {

namespace {

ControllerVibrationManager* g_vibrationManager = nullptr;

} // namespace

ControllerVibrationManager::ControllerVibrationManager()
{
    if (!g_vibrationManager)
        g_vibrationManager = this;
}

ControllerVibrationManager::~ControllerVibrationManager()
{
    // Destroying a later manager must not clear the pointer to the registered one.
    if (g_vibrationManager == this)
        g_vibrationManager = nullptr;
}

void ControllerVibrationManager::GetVibration(std::uint32_t, float& left, float& right)
{
    left = 0.0f;
    right = 0.0f;
}

bool ControllerVibrationManager::IsPlayerEnabled(const std::uint32_t playerIndex) const
{
    // The range test runs first, so index 4 gives false without reading the array.
    return playerIndex < PlayerCount && m_playerEnabled[playerIndex];
}

void ControllerVibrationManager::SetPlayerEnabled(const std::uint32_t playerIndex, const bool enabled)
{
    if (playerIndex < PlayerCount)
        m_playerEnabled[playerIndex] = enabled;
}

ControllerVibrationManager* ControllerVibrationManager::GetInstance()
{
    return g_vibrationManager;
}

} // namespace Kestrum
