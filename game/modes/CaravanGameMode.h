#pragma once

#include "core/objects/ObjectHandle.h"
#include "game/modes/GameMode.h"
#include "game/services/GameServices.h"
#include "platform/net/NetworkIDObject.h"

#include <cstdint>
#include <memory>

namespace Kestrum {

class CaravanComponent;
class NetworkManager;
class ReplicatedVariableSet;

// Levels won by escorting the level's caravan to the end of its path within the time limit. The host counts the
// time and decides: arrival completes the level, running out of time fails the run and kills the party, whose
// wipe then reloads the level. Time and progress reach the clients as "ElapsedTime" and "ReplicatedProgress";
// the outcome through "CaravanGameMode::ClientCaravanCompleted" and "CaravanGameMode::ClientCaravanFailed".
// Ranks players and shares nuts as the traversal mode does.
class CaravanGameMode : public TraversalGameMode, public CaravanTracker {
public:
    static constexpr std::uint64_t NetworkId = 21;
    static constexpr float ReplicationPeriod = 0.1f;

    CaravanGameMode();
    ~CaravanGameMode() override;
    CaravanGameMode(const CaravanGameMode&) = delete;
    CaravanGameMode& operator=(const CaravanGameMode&) = delete;

    const String& GetName() const override;
    // The nut table, then a fresh run.
    void LoadTables(const IniSection* section) override;
    std::int32_t GetProgressPercent() const override { return GameMode::GetProgressPercent(); }
    void Update(float frameSeconds) override;
    void OnWipeTimerExpired() override { GameMode::OnWipeTimerExpired(); }
    void OnCheckpointChanged() override { GameMode::OnCheckpointChanged(); }
    void AdvanceToNextLevel() override;
    void UpdateHUD(PlayerHUD& hud) override;

    // The caravan's component on its object: that caravan is the run's, placed at the run's progress. Null
    // forgets the caravan.
    void SetCaravan(Object* caravan) override;
    void SetTimeLimit(float seconds) override;
    // Host only; 0..1.
    void SetProgress(float progress) override;

    // Progress and time 0, the run open, the caravan (when one is registered) back at the start.
    void ResetCaravan();
    CaravanComponent* GetCaravanComponent() const;
    void OnCaravanCompleted();
    void OnCaravanFailed();

    // A replicated value arrived (client): one that is not a number, or out of range (progress outside 0..100,
    // time below 0 or beyond the limit), is put back and counted.
    void HandleEvent(HString name);
    // The handlers of the two calls: only on a client, only from the host, finite values.
    void ReceiveCaravanCompleted(float progress, float elapsed);
    void ReceiveCaravanFailed(float progress, float elapsed);

    // Joins the manager's ids under the fixed id 21 and binds the calls there (once per manager); null leaves.
    void AttachToNetwork(NetworkManager* network);
    const Net::NetworkIDObject& GetNetworkObject() const { return m_networkObject; }
    ReplicatedVariableSet* GetReplicatedSet() const { return m_variables.get(); }

    float GetProgress() const { return m_progress; }
    float GetTimeLimit() const { return m_timeLimit; }
    float GetElapsedTime() const { return m_elapsedTime; }
    float GetReplicatedProgress() const { return m_replicatedProgress; }
    ObjectHandle GetCaravanObject() const { return m_caravanObject; }
    bool IsCaravanRunning() const { return m_caravanRunning; }
    bool IsHUDPanelIdle() const { return m_hudPanelIdle; }
    std::uint32_t GetRefusedCallCount() const { return m_refusedCalls; }
    std::uint32_t GetRefusedValueCount() const { return m_refusedValues; }

private:
    bool IsHost() const;
    NetworkManager* GetNetwork() const;
    bool AcceptCall(const char* call, float progress, float elapsed);
    void Broadcast(std::uint32_t call);
    void ResetAllPlayersAfterFailure();
    // A client takes the host's outcome values, its cart's progress included.
    void StoreHostOutcome(float progress, float elapsed);

    std::unique_ptr<ReplicatedVariableSet> m_variables;
    Net::NetworkIDObject m_networkObject;
    NetworkManager* m_network = nullptr;
    float m_progress = 0.0f;
    ObjectHandle m_caravanObject;
    float m_timeLimit = 0.0f;
    float m_elapsedTime = 0.0f;
    float m_replicatedProgress = 0.0f;
    bool m_hudPanelIdle = true;
    bool m_caravanRunning = true;
    // The last good replicated values, for putting back a bad one.
    float m_goodElapsedTime = 0.0f;
    float m_goodReplicatedProgress = 0.0f;
    bool m_panelHidden = false;
    std::uint32_t m_refusedCalls = 0;
    std::uint32_t m_refusedValues = 0;
};

} // namespace Kestrum
