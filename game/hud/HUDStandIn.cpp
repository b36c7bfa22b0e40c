/*
 * Records the latest HUD values and counts display events in members, drawing nothing itself;
 * slots at or beyond PanelCount are ignored.
 */
#include "game/hud/HUD.h"

#include <cstdio>

namespace Kestrum {

void HUD::ShowComboLevelChange(const std::uint32_t previousLevel, const std::uint32_t newLevel)
{
    if (newLevel == previousLevel)
        return;
    // A rise names the new level, a fall the level being left: 2 to 3 gives Level3_Intro, 3 to 2
    // gives Level3_Drop.
    std::snprintf(m_comboClip, sizeof(m_comboClip), newLevel > previousLevel ? "Level%u_Intro" : "Level%u_Drop",
                  newLevel > previousLevel ? newLevel : previousLevel);
    ++m_comboChanges;
}

void HUD::UpdateComboMeter(const float progress)
{
    m_comboProgress = progress;
}

void HUD::ShowLevelUp(const std::uint32_t slot)
{
    if (slot < PanelCount)
        ++m_levelUps[slot];
}

void HUD::UpdateAmmo(const std::uint32_t slot, const std::int32_t rounds, const bool unlimited)
{
    if (slot < PanelCount)
        m_ammo[slot] = unlimited ? -2 : rounds;
}

void HUD::FlashAmmo(const std::uint32_t slot)
{
    if (slot < PanelCount)
        ++m_ammoFlashes[slot];
}

} // namespace Kestrum
