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

// A host and a client manager in this process joined on 127.0.0.1, with four players: the host's own player and
// its mirror on the client share a call id and a set id; the client's own player and its copy on the host, owned
// by the client, share the next ones. The manager made last is the process's one: the client's unless the host is
// asked for.
class LoopbackPlayers {
public:
    enum class ProcessManager { Client, Host };

    explicit LoopbackPlayers(const ProcessManager processManager = ProcessManager::Client)
        : m_madeFirst(std::make_unique<NetworkManager>())
        , m_madeLast(std::make_unique<NetworkManager>())
        , host(processManager == ProcessManager::Host ? *m_madeLast : *m_madeFirst)
        , client(processManager == ProcessManager::Host ? *m_madeFirst : *m_madeLast)
    {
    }

    // Connects the managers and makes the four players; true once both see each other and every player exists.
    bool ConnectPlayers()
    {
        if (!ConnectOnLoopback(host, client))
            return false;
        hostsOwn = std::make_unique<PlayerOnObject>(0, true, &host);
        mirror = std::make_unique<PlayerOnObject>(1, false, &client);
        clientsOwn = std::make_unique<PlayerOnObject>(2, true, &client);
        hostsCopy = std::make_unique<PlayerOnObject>(3, false, &host);
        return hostsOwn->player && mirror->player && clientsOwn->player && hostsCopy->player;
    }

    // The host's pair takes the call id and set id given, the client's pair the next ones.
    bool AttachPlayers(const Net::NetworkID callId, const std::uint16_t setId)
    {
        hostsCopy->player->SetOwnerPeer(client.GetLocalGUID());
        const Net::NetworkID clientsCallId = static_cast<Net::NetworkID>(callId + 1);
        const auto clientsSetId = static_cast<std::uint16_t>(setId + 1);
        return hostsOwn->Attach(callId, setId) && mirror->Attach(callId, setId) &&
               clientsOwn->Attach(clientsCallId, clientsSetId) && hostsCopy->Attach(clientsCallId, clientsSetId);
    }

    // The players go first, then both managers disconnect.
    void ReleasePlayers()
    {
        hostsCopy.reset();
        clientsOwn.reset();
        mirror.reset();
        hostsOwn.reset();
        client.Disconnect();
        host.Disconnect();
    }

    bool UpdateUntil(const std::function<bool()>& done) { return UpdateBothUntil(host, client, done); }

private:
    std::unique_ptr<NetworkManager> m_madeFirst;
    std::unique_ptr<NetworkManager> m_madeLast;

public:
    NetworkManager& host;
    NetworkManager& client;
    std::unique_ptr<PlayerOnObject> hostsOwn;
    std::unique_ptr<PlayerOnObject> mirror;
    std::unique_ptr<PlayerOnObject> clientsOwn;
    std::unique_ptr<PlayerOnObject> hostsCopy;
};

} // namespace Kestrum::Test
