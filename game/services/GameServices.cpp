/*
 * Keeps the registry pointer that the GameServices accessors read, and answers authority.
 */
#include "game/services/GameServices.h"

#include "online/NetworkManager.h"

namespace Kestrum {

namespace {
GameServices* g_gameServices = nullptr;
}

GameServices* GameServices::Get()
{
    return g_gameServices;
}

void GameServices::Set(GameServices* const services)
{
    g_gameServices = services;
}

bool GameServices::IsAuthority()
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    // Without a network manager the game counts as offline, so authority holds.
    return !network || network->IsServer();
}

} // namespace Kestrum
