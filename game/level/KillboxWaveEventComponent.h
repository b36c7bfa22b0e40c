#pragma once

#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/text/String.h"
#include "engine/sound/SoundEvent.h"
#include "platform/net/NetTypes.h"
#include "game/level/StaticCallIdentity.h"
#include "world/components/RPCName.h"
#include "world/components/EventComponent.h"

#include <cstdint>

namespace Kestrum {

class IniSection;
class NetworkManager;
class Object;

// Counts a survival arena's numbered waves ("KillboxWaveEvent"). Its event fires when the current wave is
// cleared (the first firing lets the waves begin); after a delay the next wave is announced on the HUD, its
// scripted schedule starts and the event "Wave%02d" of its number fires in the owner's scope. Waves past the
// mission target are bonus waves. The authority runs the clock and tells the clients each wave start and end;
// a client that joins later is told the current wave. The network identity is given in the order the level
// builds its components, so every peer addresses the same one.
class KillboxWaveEventComponent : public EventComponent {
public:
    struct WaveSchedule {
        std::int32_t wave = 0;
        FilePath schedule;
    };
    using WaveScheduleList = Vector<WaveSchedule, MemoryBudgets::Game>;

    // "NumWaves" is capped here: the wave events take entries of the event table.
    static constexpr std::int32_t MaxWaves = 99;

    KillboxWaveEventComponent();
    // Releases the wave events and the network identity.
    ~KillboxWaveEventComponent() override;

    bool NeedsTick() const override { return true; }
    // "EventName", "NumWaves" (registering "Wave01".. in the owner's scope), "TimeBetweenWaves",
    // "StartupDelayTime", "MissionTargetWave" and the three sounds.
    void LoadSettings(const IniSection& section) override;
    // Authority only: the first firing starts the start-up countdown; later ones end the current wave (and,
    // before the last wave, start the countdown to the next). Firings after the last wave are ignored.
    void ClientActivate() override;
    // The countdown; at its end the authority starts the wave here and on every client.
    void Tick(float seconds) override;

    // The wave steps every peer runs: the banners, sounds, schedule and wave event; the next wave counted.
    void StartWave();
    void EndWave();
    // A late joiner's wave.
    void ClientReceiveCurrentWave(std::int32_t wave);
    // Authority: tells one machine the current wave.
    void SendCurrentWave(Net::NetworkGuid recipient);
    // Replaces the schedule of the wave's entry, else appends one.
    void SetWaveSchedule(std::int32_t wave, const FilePath& schedule);

    // The remote calls' handlers ("KillboxWaveEventComponent::StartWave", "::EndWave",
    // "::ClientReceiveCurrentWave"): each runs its step on a client for a call from the host; a wave outside
    // 0 to NumWaves + 1 is refused. Refused calls are counted and logged.
    void ReceiveStartWave();
    void ReceiveEndWave();
    void ReceiveCurrentWave(std::int32_t wave);

    std::int32_t GetNumWaves() const { return m_numWaves; }
    std::int32_t GetCurrentWave() const { return m_currentWave; }
    std::int32_t GetMissionTargetWave() const { return m_missionTargetWave; }
    float GetStartupDelayTime() const { return m_startupDelay; }
    float GetTimeBetweenWaves() const { return m_timeBetweenWaves; }
    float GetCountdown() const { return m_countdown; }
    const Vector<String, MemoryBudgets::Game>& GetWaveEventNames() const { return m_waveEventNames; }
    const WaveScheduleList& GetWaveSchedules() const { return m_waveSchedules; }
    std::uint32_t GetRefusedCallCount() const { return m_refusedCalls; }
    std::uint32_t GetIgnoredActivationCount() const { return m_ignoredActivations; }
    // "Wave%02d" for the wave, unqualified.
    static String MakeWaveEventName(std::int32_t wave);

    // The manager the component calls through (the process's one until set) and registers its identity with;
    // binds the three calls there.
    void SetNetworkManager(NetworkManager* network);
    NetworkManager* GetNetworkManager() const;
    Net::NetworkIDObject& GetNetworkIdentity() { return m_calls.GetIdentity(); }

    // The object's killbox (its first when it carries several); null without one.
    static KillboxWaveEventComponent* FindOnObject(const Object& object);
    static Component* CreateForLevelObject(Object& object);
    static void BindRemoteCalls(NetworkManager& network);

private:
    // The authority runs the step here and sends it to every client.
    void RunAndSend(void (KillboxWaveEventComponent::*step)(), RPCNames::Id call);
    bool IsWaveAuthority() const;
    bool AcceptFromHost(const char* call);
    void Refuse(const char* call, Net::NetworkGuid sender, const char* reason);
    void ReleaseWaveEvents();
    void PlaySound(SoundEvent& sound);
    const char* GetOwnerName() const;

    StaticCallIdentity m_calls{&BindRemoteCalls};
    Vector<String, MemoryBudgets::Game> m_waveEventNames;
    std::int32_t m_numWaves = 0;
    std::int32_t m_currentWave = 0;
    std::int32_t m_missionTargetWave = 0;
    float m_startupDelay = 0.0f;
    float m_timeBetweenWaves = 0.0f;
    float m_countdown = -1.0f;
    WaveScheduleList m_waveSchedules;
    SoundEvent m_missionWaveSound;
    SoundEvent m_bonusWaveSound;
    SoundEvent m_endWaveSound;
    std::uint32_t m_refusedCalls = 0;
    std::uint32_t m_ignoredActivations = 0;
};

} // namespace Kestrum
