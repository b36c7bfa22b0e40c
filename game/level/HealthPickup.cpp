/*
 * Heals the collecting player on the authority alone, by using a health pack that is not drawn
 * from the player's stock, and then finishes the collection.
 */
#include "game/level/HealthPickup.h"

#include "core/memory/MemoryManager.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"

#include <cstdio>

namespace Kestrum {

GameComponent* HealthPickup::CloneGameComponent() const
{
    auto* const copy = new (MemoryBudgets::Game) HealthPickup();
    CopyTo(*copy);
    return copy;
}

void HealthPickup::OnPickup(Player& player)
{
    if (IsShuttingDown())
        return;
    if (GameServices::IsAuthority()) {
        const float before = player.GetHealth();
        // A pack from the ground, not from the player's stock.
        player.UseHealthPack(false);
        std::fprintf(stderr, "Loot: player %d healed by a health pickup, health %.1f to %.1f\n", player.GetPlayerID(),
                     static_cast<double>(before), static_cast<double>(player.GetHealth()));
    }
    // Calls Pickup directly, passing over the immediate base BuffPickup and whatever that would do
    // on collection.
    Pickup::OnPickup(player);
}

} // namespace Kestrum
