/*
 * Holds one shared pointer that starts null; Set replaces it without deleting the previous
 * service, and Set(nullptr) clears it.
 */
#include "game/services/ClientLobbyService.h"

namespace Kestrum {

namespace {

ClientLobbyService* g_clientLobbyService = nullptr;

} // namespace

ClientLobbyService* ClientLobbyService::Get()
{
    return g_clientLobbyService;
}

void ClientLobbyService::Set(ClientLobbyService* const service)
{
    g_clientLobbyService = service;
}

} // namespace Kestrum
