#pragma once

#include "core/objects/Object.h"
#include "game/player/Player.h"
#include "online/NetworkManager.h"
#include "online/ReplicatedVariableSet.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "world/components/OnlineComponent.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace Kestrum::Test {

// Runs both managers a frame at a time until the condition holds; false when it did not within the bounded
// wait.
inline bool UpdateBothUntil(NetworkManager& host, NetworkManager& client, const std::function<bool()>& done)
{
    return TestSupport::WaitUntil([&] {
        host.Update(0.016f);
        client.Update(0.016f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    });
}

// Starts the host on a system-chosen port and connects the client to it on 127.0.0.1; true once each sees the
// other.
inline bool ConnectOnLoopback(NetworkManager& host, NetworkManager& client)
{
    for (NetworkManager* network : {&host, &client}) {
        if (!network->Initialize())
            return false;
        network->SetPort(0);
    }
    if (!host.StartServer())
        return false;
    client.Connect(String(("127.0.0.1|" + std::to_string(host.GetListeningPort())).c_str()));
    return UpdateBothUntil(host, client,
                           [&] { return host.GetConnectionCount() == 1 && client.GetConnectionCount() == 1; });
}

// A host and a client manager joined on loopback: the client's manager is the process's own, so what this process
// makes follows the host as a client's does.
struct LoopbackClient {
    std::unique_ptr<NetworkManager> host;
    std::unique_ptr<NetworkManager> client;

    // True once both see each other and this process is the client.
    bool Connect()
    {
        host = std::make_unique<NetworkManager>();
        client = std::make_unique<NetworkManager>();
        return ConnectOnLoopback(*host, *client) && !NetworkManager::GetInstance()->IsServer();
    }
    void Disconnect()
    {
        if (client)
            client->Disconnect();
        if (host)
            host->Disconnect();
        client.reset();
        host.reset();
    }
};

// One player from default settings on an object with an online component, calling through the network
// manager given (the process's one for null); its replicated set sends and receives through that manager.
struct PlayerOnObject {
    PlayerOnObject(std::uint32_t slot, bool local, NetworkManager* network) : object(std::make_unique<Object>(true))
    {
        player = Player::Create(slot, local);
        if (!player)
            return;
        player->SetNetworkManager(network);
        object->SetGameComponent(player);
        online = new OnlineComponent();
        object->SetOnlineComponent(online);
        player->ApplySettings(settings, PlayerSetupContext());
        auto* const set = dynamic_cast<ReplicatedVariableSet*>(online->GetReplicatedVariables());
        if (set && network)
            set->SetNetworkManager(network);
    }
    ~PlayerOnObject()
    {
        Player::Destroy(player);
        object.reset();
    }
    PlayerOnObject(const PlayerOnObject&) = delete;
    PlayerOnObject& operator=(const PlayerOnObject&) = delete;

    // Gives the player its call id and set id, then registers its variables.
    bool Attach(Net::NetworkID callId, std::uint16_t setId)
    {
        if (!player->AttachNetworkObject(callId) || !online->GetReplicatedVariables())
            return false;
        online->GetReplicatedVariables()->SetId(setId);
        player->RegisterReplicatedVariables();
        return true;
    }
    ReplicatedVariables& Set() { return *online->GetReplicatedVariables(); }

    PlayerSettings settings;
    std::unique_ptr<Object> object;
    OnlineComponent* online = nullptr;
    Player* player = nullptr;
};

} // namespace Kestrum::Test
