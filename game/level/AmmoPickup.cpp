/*
 * Swaps the buff pickup's reward for ammunition from the level's table, keeping its collection
 * test and replication but calling the common pickup base directly for settings and collection, so
 * that no buff is read or granted.
 */
#include "game/level/AmmoPickup.h"

#include "core/memory/MemoryManager.h"
#include "core/settings/IniSection.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "game/settings/LevelSettings.h"
#include "game/weapons/WeaponAmmo.h"

#include <cstdio>

namespace Kestrum {

GameComponent* AmmoPickup::CloneGameComponent() const
{
    auto* const copy = new (MemoryBudgets::Game) AmmoPickup();
    // Picks the buff pickup's overload, which knows nothing of the ammo type; that has to be
    // copied separately.
    CopyTo(*copy);
    copy->m_ammoPickupType = m_ammoPickupType;
    return copy;
}

void AmmoPickup::LoadSettings(const IniSection& section)
{
    // The buff's keys mean nothing here.
    Pickup::LoadSettings(section);
    section.GetValue(String("AmmoPickupType"), m_ammoPickupType);
}

void AmmoPickup::OnPickup(Player& player)
{
    if (IsShuttingDown())
        return;
    if (GameServices::IsAuthority()) {
        const LevelService* const level = GameServices::Level();
        const AmmoTable* const depot = level ? &level->GetLevelSettings().GetAmmoAmounts(m_ammoPickupType) : nullptr;
        if (depot && !depot->IsEmpty()) {
            GiveAmmoFromTable(&player, *depot);
            std::fprintf(stderr, "Loot: player %d ammunition from \"%s\"\n", player.GetPlayerID(),
                         m_ammoPickupType.CStr());
        } else {
            std::fprintf(stderr, "Loot: the ammo pickup type \"%s\" has no depot; player %d gets no ammunition\n",
                         m_ammoPickupType.CStr(), player.GetPlayerID());
        }
    }
    // Runs on clients too, and on the host even when no ammunition was found. BuffPickup::OnPickup
    // is bypassed because it would add a buff.
    Pickup::OnPickup(player);
}

} // namespace Kestrum
