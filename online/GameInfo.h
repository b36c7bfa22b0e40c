#pragma once

#include "core/containers/Vector.h"
#include "core/text/HString.h"
#include "core/text/String.h"
#include "engine/SessionPlayer.h"
#include "platform/net/NetTypes.h"
#include "platform/net/NetworkIDObject.h"

#include <cstdint>

namespace Kestrum {

class NetworkManager;

// What every machine of a network game agrees on: the level the host runs (name and mission index) and the
// one before it, the difficulty, and which clients have loaded the level. It greets each new client with
// the host's build version (a client whose version differs leaves) and relays the host's kicks. The engine
// creates it, gives it its network object (id 0) once the network manager exists, ticks it every frame and
// takes the object away before the network manager goes.
//
// Main thread only; the handlers run inside the network manager's packet handling.
class GameInfo {
public:
    static constexpr const char* ClientLoadedLevelEventName = "GameInfo.ClientLoadedLevel";
    static constexpr const char* JoinedGameEventName = "GameInfo.JoinedGame";
    static constexpr const char* KickedEventName = "Online.Kicked";
    static constexpr const char* ReceivedLevelNameEventName = "Online.ReceivedLevelName";
    static constexpr const char* ReceivedDifficultyEventName = "Online.ReceivedDifficultyLevel";
    // The network id of its network object on every machine.
    static constexpr Net::NetworkID NetworkId = 0;
    static constexpr std::uint32_t BuildVersion[3] = {0, 1, 90538};
    static constexpr std::int16_t NoMission = -1;

    // Registers "GameInfo.ClientLoadedLevel" (the client's GUID) and "GameInfo.JoinedGame".
    GameInfo();
    ~GameInfo();

    GameInfo(const GameInfo&) = delete;
    GameInfo& operator=(const GameInfo&) = delete;

    // Creates its network object (network id 0) in the process's network manager, or the one given, binds
    // its six calls there and asks to be told of connections.
    void Initialize();
    void Initialize(NetworkManager& network);
    // Frees the network object.
    void Shutdown();
    bool HasNetworkObject() const { return m_network != nullptr; }

    // Triggers "Online.Kicked" when a kick is pending, and clears it.
    void Tick();

    // From the network manager.
    void OnNetworkStarted() {}
    void Reset();
    void OnClientConnected(Net::NetworkGuid machine);
    void OnConnectionLost(Net::NetworkGuid machine);

    // The host's level: the current pair becomes the previous one, the loaded set empties and every client
    // is told.
    void SetLevel(HString name, std::int16_t missionIndex);
    // Every machine, when it has loaded a level: a client reports the host's current level to the host.
    void ReportLevelLoaded(HString name, std::int16_t missionIndex);
    void SetDifficulty(std::int32_t difficulty);
    // The host removes a client: the kick call goes out and the connection closes in the next frame.
    void Kick(Net::NetworkGuid machine);

    bool HaveAllClientsLoadedLevel() const;
    bool HasPlayerLoadedLevel(const SessionPlayerHandle& player) const;
    bool HasMachineLoadedLevel(Net::NetworkGuid machine) const { return m_loadedMachines.Contains(machine); }

    HString GetLevelName() const { return m_levelName; }
    std::int16_t GetMissionIndex() const { return m_missionIndex; }
    HString GetPreviousLevelName() const { return m_previousLevelName; }
    std::int16_t GetPreviousMissionIndex() const { return m_previousMissionIndex; }
    std::int32_t GetDifficulty() const { return m_difficulty; }
    std::uint32_t GetLoadedMachineCount() const { return m_loadedMachines.GetSize(); }
    // The machines that have reported the current level, in the order they did.
    Net::NetworkGuid GetLoadedMachine(std::uint32_t index) const { return m_loadedMachines[index]; }
    bool IsKickPending() const { return m_kicked; }
    // The text of the last build-version mismatch; empty when none.
    const String& GetVersionMismatchText() const { return m_versionMismatch; }

    // The six calls' handlers.
    void ClientReceiveBuildVersion(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    void ClientReceiveLevelNameAndMissionIndex(const char* name, std::uint16_t missionIndex);
    void ClientReceivePreviousLevelNameAndMissionIndex(const char* name, std::uint16_t missionIndex);
    void ClientReceiveDifficultyLevel(std::uint32_t difficulty);
    void ServerFinishedLoadingLevel(const char* name, std::uint16_t missionIndex);
    void ClientKicked();

private:
    bool IsAuthority() const;
    void TriggerNamedEvent(const char* name) const;

    NetworkManager* m_network = nullptr;
    Net::NetworkIDObject m_object;
    HString m_levelName;
    std::int16_t m_missionIndex = NoMission;
    HString m_previousLevelName;
    std::int16_t m_previousMissionIndex = NoMission;
    std::int32_t m_difficulty = 0;
    Vector<Net::NetworkGuid, MemoryBudgets::Network> m_loadedMachines;
    std::int32_t m_clientLoadedLevelEvent = -1;
    std::int32_t m_joinedGameEvent = -1;
    bool m_kicked = false;
    String m_versionMismatch;
};

} // namespace Kestrum
