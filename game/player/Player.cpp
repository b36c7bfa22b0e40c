#include "game/player/Player.h"

#include "core/memory/MemoryManager.h"

namespace Kestrum {

namespace {

Vector<Player*, MemoryBudgets::Game>& GetPlayers()
{
    static Vector<Player*, MemoryBudgets::Game> players;
    return players;
}

} // namespace

Player* Player::Create(const std::uint32_t slot, const bool local)
{
    if (slot >= MaxPlayers || FindBySlot(slot))
        return nullptr;
    Player* const player = new (MemoryBudgets::Game) Player(slot, local);
    GetPlayers().PushBack(player);
    return player;
}

void Player::DestroyAll()
{
    for (Player* const player : GetPlayers())
        delete player;
    GetPlayers().Clear();
}

std::uint32_t Player::GetPlayerCount()
{
    return GetPlayers().GetSize();
}

Player* Player::GetPlayer(const std::uint32_t index)
{
    return index < GetPlayers().GetSize() ? GetPlayers()[index] : nullptr;
}

Player* Player::FindBySlot(const std::uint32_t slot)
{
    for (Player* const player : GetPlayers()) {
        if (player->GetPlayerIndex() == slot)
            return player;
    }
    return nullptr;
}

} // namespace Kestrum
