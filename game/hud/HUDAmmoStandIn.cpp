/*
 * Keeps the weapon name and ammunition last set for a player's panel and hands them back;
 * UpdateAmmo also prints both, so a name set beforehand appears in its line.
 */
#include "game/hud/HUD.h"

#include <cstdio>

namespace Kestrum {

void HUD::SetWeapon(const std::int32_t playerIndex, const String& className)
{
    if (playerIndex >= 0 && playerIndex < static_cast<std::int32_t>(PanelCount))
        m_weaponNames[playerIndex] = className;
}

void HUD::UpdateAmmo(const std::int32_t playerIndex, const std::int32_t ammo)
{
    if (playerIndex < 0 || playerIndex >= static_cast<std::int32_t>(PanelCount))
        return;
    m_ammo[playerIndex] = ammo;
    std::fprintf(stderr, "HUD: player %d holds \"%s\" with ammunition %d\n", static_cast<int>(playerIndex),
                 m_weaponNames[playerIndex].CStr(), static_cast<int>(ammo));
}

std::int32_t HUD::GetShownAmmo(const std::int32_t playerIndex) const
{
    return playerIndex >= 0 && playerIndex < static_cast<std::int32_t>(PanelCount) ? m_ammo[playerIndex] : 0;
}

const String& HUD::GetShownWeapon(const std::int32_t playerIndex) const
{
    // The function returns a reference, so an index out of range needs an empty string that
    // outlives the call.
    static const String none;
    return playerIndex >= 0 && playerIndex < static_cast<std::int32_t>(PanelCount) ? m_weaponNames[playerIndex] : none;
}

} // namespace Kestrum
