/*
 * Runs a survival mode as a numbered series of waves, driven by firings of this event component.
 * On the authority the first ClientActivate arms a countdown, Tick starts the wave when it runs
 * out, and a later firing ends that wave and arms the next pause. StartWave and EndWave act
 * locally on the HUD, sounds, spawn schedules and level events, and RunAndSend repeats them on the
 * clients by remote call. All of these steps share m_currentWave, which is raised in EndWave and
 * not in StartWave. Calls that arrive from the network enter through the Receive methods, which
 * check them before running the same steps.
 */
#include "game/level/KillboxWaveEventComponent.h"

#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "engine/sound/SoundManager.h"
#include "game/level/SpawnManager.h"
#include "game/services/GameServices.h"
#include "game/services/PlayerHUD.h"
#include "online/NetworkManager.h"
#include "platform/net/NetworkIDMember.h"
#include "world/components/EventNames.h"
#include "world/components/LevelComponentFactory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace Kestrum {

namespace {

// Every live killbox, so that the survival mode finds the one on its object among the object's components.
std::vector<KillboxWaveEventComponent*>& LiveKillboxes()
{
    // Being local to the function, the list is built at its first use, so it exists before the
    // first constructor adds itself.
    static std::vector<KillboxWaveEventComponent*> live;
    return live;
}

PlayerHUD* FindKillboxHUD()
{
    ViewService* const view = GameServices::View();
    return view ? view->GetGameHUD() : nullptr;
}

// Prefers the level's own spawn manager and falls back to the global instance when there is no
// level service or it has none.
SpawnManager* FindKillboxSpawnManager()
{
    const LevelService* const level = GameServices::Level();
    SpawnManager* const spawns = level ? level->GetSpawnManager() : nullptr;
    return spawns ? spawns : SpawnManager::GetInstance();
}

void SetKillboxWavesActive(const bool active)
{
    if (LevelService* const level = GameServices::Level())
        level->SetSurvivalWavesActive(active);
}

void LoadKillboxSound(const IniSection& section, const char* const key, SoundEvent& sound)
{
    // Reset comes first, so loading again without the key, or with an invalid one, leaves no sound
    // from the earlier settings.
    sound.Reset();
    SoundEventRef reference;
    const SoundManager* const manager = SoundManager::GetInstance();
    if (manager && GetValue(section, String(key), reference) && reference.IsValid())
        manager->PrepareSoundEvent(reference, sound);
}

} // namespace

KillboxWaveEventComponent::KillboxWaveEventComponent() : EventComponent(String("Unknown KillboxWaveEventComponent"))
{
    m_calls.Attach(this);
    LiveKillboxes().push_back(this);
}

KillboxWaveEventComponent::~KillboxWaveEventComponent()
{
    auto& live = LiveKillboxes();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    ReleaseWaveEvents();
}

// The Receive methods are bound, not the steps themselves, so that a remote call has to pass
// AcceptFromHost before it changes the wave.
void KillboxWaveEventComponent::BindRemoteCalls(NetworkManager& network)
{
    network.BindRPC<RPCNames::KillboxWaveEventComponent_StartWave>(&KillboxWaveEventComponent::ReceiveStartWave);
    network.BindRPC<RPCNames::KillboxWaveEventComponent_EndWave>(&KillboxWaveEventComponent::ReceiveEndWave);
    network.BindRPC<RPCNames::KillboxWaveEventComponent_ClientReceiveCurrentWave>(
        &KillboxWaveEventComponent::ReceiveCurrentWave);
}

void KillboxWaveEventComponent::SetNetworkManager(NetworkManager* const network)
{
    m_calls.SetNetworkManager(network);
}

NetworkManager* KillboxWaveEventComponent::GetNetworkManager() const
{
    return m_calls.GetNetworkManager();
}

// Pads to two digits: wave 3 gives "Wave03" and wave 12 gives "Wave12". LoadSettings registers and
// StartWave looks up by this same form, so a change here moves both together.
String KillboxWaveEventComponent::MakeWaveEventName(const std::int32_t wave)
{
    String name;
    name.Printf("Wave%02d", static_cast<int>(wave));
    return name;
}

// The names are released while the list still holds them; clearing first would leave their
// registrations behind.
void KillboxWaveEventComponent::ReleaseWaveEvents()
{
    ReleaseEventNames(m_waveEventNames);
    m_waveEventNames.Clear();
}

void KillboxWaveEventComponent::LoadSettings(const IniSection& section)
{
    EventComponent::LoadSettings(section);
    ReleaseWaveEvents();
    m_numWaves = 0;
    section.GetValue(String("NumWaves"), m_numWaves);
    // Limited before the loop below, which registers one event name for each wave from 1 to
    // m_numWaves.
    if (m_numWaves < 0 || m_numWaves > MaxWaves) {
        std::fprintf(stderr, "Level: killbox \"%s\" has %d waves; %d is the most it counts\n", GetOwnerName(),
                     static_cast<int>(m_numWaves), static_cast<int>(MaxWaves));
        m_numWaves = m_numWaves < 0 ? 0 : MaxWaves;
    }
    for (std::int32_t wave = 1; wave <= m_numWaves; ++wave)
        m_waveEventNames.PushBack(QualifyEventName(MakeWaveEventName(wave), GetOwner()));
    RegisterEventNames(m_waveEventNames);
    section.GetValue(String("TimeBetweenWaves"), m_timeBetweenWaves);
    section.GetValue(String("StartupDelayTime"), m_startupDelay);
    section.GetValue(String("MissionTargetWave"), m_missionTargetWave);
    // Tick takes a countdown below 0 as not running, so a negative pause would keep the next wave
    // from ever starting, and an infinite one would never run out. Both delays therefore become 0.
    if (!std::isfinite(m_timeBetweenWaves) || m_timeBetweenWaves < 0.0f)
        m_timeBetweenWaves = 0.0f;
    if (!std::isfinite(m_startupDelay) || m_startupDelay < 0.0f)
        m_startupDelay = 0.0f;
    LoadKillboxSound(section, "BeginMissionWaveSoundEvent", m_missionWaveSound);
    LoadKillboxSound(section, "BeginBonusWaveSoundEvent", m_bonusWaveSound);
    LoadKillboxSound(section, "EndWaveSoundEvent", m_endWaveSound);
    std::fprintf(stderr, "Survival: killbox \"%s\" counts %d waves, target %d, network id %llu\n", GetOwnerName(),
                 static_cast<int>(m_numWaves), static_cast<int>(m_missionTargetWave),
                 static_cast<unsigned long long>(m_calls.GetIdentity().GetNetworkID()));
}

void KillboxWaveEventComponent::ClientActivate()
{
    if (!IsWaveAuthority())
        return;
    if (m_currentWave == 0) {
        // A second firing while the first countdown runs changes nothing.
        if (m_countdown < 0.0f)
            m_countdown = m_startupDelay;
        else
            ++m_ignoredActivations;
        return;
    }
    // Past the last wave the waves are over: the outro played once.
    if (m_currentWave > m_numWaves) {
        ++m_ignoredActivations;
        return;
    }
    // Decided before EndWave raises the count. With 3 waves, ending wave 2 arms the pause before
    // wave 3, while ending wave 3 arms nothing and leads to the outro.
    if (m_currentWave != m_numWaves)
        m_countdown = m_timeBetweenWaves;
    RunAndSend(&KillboxWaveEventComponent::EndWave, RPCNames::KillboxWaveEventComponent_EndWave);
}

void KillboxWaveEventComponent::Tick(const float seconds)
{
    if (m_countdown < 0.0f)
        return;
    // A negative or non-finite frame time counts as 0, so it can neither lengthen the countdown
    // nor spoil it.
    m_countdown -= std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
    // The wave starts when the countdown drops below 0, not at 0: from 0.5, two ticks of 0.25
    // reach 0 and the third starts it. The negative value left behind also marks the countdown as
    // stopped, so the wave starts once.
    if (m_countdown >= 0.0f)
        return;
    if (IsWaveAuthority())
        RunAndSend(&KillboxWaveEventComponent::StartWave, RPCNames::KillboxWaveEventComponent_StartWave);
}

bool KillboxWaveEventComponent::IsWaveAuthority() const
{
    const NetworkManager* const network = GetNetworkManager();
    return !network || network->IsServer();
}

// The step runs here first and is then sent, if this is a server with connections. The calls carry
// no wave number, so a client stays in agreement only by running the same steps from the same
// count; SendCurrentWave supplies that count.
void KillboxWaveEventComponent::RunAndSend(void (KillboxWaveEventComponent::*step)(), const RPCNames::Id call)
{
    (this->*step)();
    NetworkManager* const network = GetNetworkManager();
    if (network && network->IsServer() && network->GetConnectionCount() > 0)
        network->CallRPC(GetRPCName(call), &m_calls.GetIdentity(), Net::UnassignedNetworkGuid);
}

void KillboxWaveEventComponent::StartWave()
{
    PlayerHUD* const hud = FindKillboxHUD();
    // Covers the first start, where the count is still 0. For later waves EndWave has already
    // moved the count on, so it is not raised here.
    if (m_currentWave <= 1) {
        m_currentWave = 1;
        SetKillboxWavesActive(true);
        if (hud)
            hud->ShowSurvivalWave(1, m_missionTargetWave);
    } else if (m_currentWave > m_missionTargetWave) {
        // Bonus waves are numbered from the target: with a target of 10 out of 15 waves, wave 12
        // is shown as 2 of 5.
        if (hud)
            hud->ShowSurvivalNextWave(m_currentWave - m_missionTargetWave, m_numWaves - m_missionTargetWave,
                                      String("hud_survival_bonusround"), true);
        PlaySound(m_bonusWaveSound);
    } else {
        if (hud)
            hud->ShowSurvivalNextWave(m_currentWave, m_missionTargetWave, String("hud_survival_reinforcements"), false);
        PlaySound(m_missionWaveSound);
    }
    std::fprintf(stderr, "Survival: wave %d of %d starts\n", static_cast<int>(m_currentWave),
                 static_cast<int>(m_numWaves));
    if (SpawnManager* const spawns = FindKillboxSpawnManager()) {
        // The previous wave's schedule is dropped before this wave's is started, so the two do not
        // run side by side. A wave without an entry in m_waveSchedules starts none.
        spawns->ClearCurrentSchedule();
        for (const WaveSchedule& entry : m_waveSchedules) {
            if (entry.wave == m_currentWave)
                spawns->StartSchedule(GetOwner(), entry.schedule);
        }
    }
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        const std::int32_t id = events->FindEvent(QualifyEventName(MakeWaveEventName(m_currentWave), GetOwner()));
        if (id >= 0 && events->IsEventRegistered(id))
            events->TriggerEvent(id);
    }
}

void KillboxWaveEventComponent::EndWave()
{
    if (m_currentWave > m_numWaves) {
        // Told again after the end (a repeated call): nothing more to count or show.
        return;
    }
    const std::int32_t cleared = m_currentWave;
    ++m_currentWave;
    PlayerHUD* const hud = FindKillboxHUD();
    if (m_currentWave > m_numWaves) {
        if (hud)
            hud->ShowSurvivalOutro();
        SetKillboxWavesActive(false);
        std::fprintf(stderr, "Survival: wave %d cleared\n", static_cast<int>(cleared));
        std::fprintf(stderr, "Survival: the waves are over\n");
        return;
    }
    // The count is already raised here. With a target of 10, clearing wave 10 makes it 11, which
    // is the target plus 1 and shows the mission as complete; other waves get the ordinary
    // message.
    if (hud)
        hud->ShowSurvivalWaveComplete(String(m_currentWave == m_missionTargetWave + 1 ? "hud_survival_missioncomplete"
                                                                                      : "hud_survival_goodjob"));
    PlaySound(m_endWaveSound);
    std::fprintf(stderr, "Survival: wave %d cleared\n", static_cast<int>(cleared));
}

// Takes over the count without replaying HUD, sounds, schedules or events. Counts before the first
// wave or after the last leave the level's wave state as it is.
void KillboxWaveEventComponent::ClientReceiveCurrentWave(const std::int32_t wave)
{
    m_currentWave = wave;
    if (wave >= 1 && wave <= m_numWaves)
        SetKillboxWavesActive(true);
}

void KillboxWaveEventComponent::SendCurrentWave(const Net::NetworkGuid recipient)
{
    NetworkManager* const network = GetNetworkManager();
    if (!network || !network->IsServer() || !recipient.IsAssigned())
        return;
    network->CallRPC(GetRPCName(RPCNames::KillboxWaveEventComponent_ClientReceiveCurrentWave), &m_calls.GetIdentity(),
                     m_currentWave, recipient);
}

// Keeps one entry for each wave by replacing the path of a known one, so StartWave does not start
// two schedules for the same wave.
void KillboxWaveEventComponent::SetWaveSchedule(const std::int32_t wave, const FilePath& schedule)
{
    for (WaveSchedule& entry : m_waveSchedules) {
        if (entry.wave == wave) {
            entry.schedule = schedule;
            return;
        }
    }
    m_waveSchedules.PushBack(WaveSchedule{wave, schedule});
}

void KillboxWaveEventComponent::PlaySound(SoundEvent& sound)
{
    if (sound.HasEvent())
        sound.Start(Vector3D(0.0f, 0.0f, 0.0f), Vector3D(0.0f, 0.0f, 0.0f), false);
}

const char* KillboxWaveEventComponent::GetOwnerName() const
{
    const Object* const owner = GetOwner();
    return owner ? owner->GetShortName().CStr() : "";
}

void KillboxWaveEventComponent::Refuse(const char* const call, const Net::NetworkGuid sender, const char* const reason)
{
    ++m_refusedCalls;
    std::fprintf(stderr, "Survival: %s from %016llx refused: %s\n", call, static_cast<unsigned long long>(sender.g),
                 reason);
}

bool KillboxWaveEventComponent::AcceptFromHost(const char* const call)
{
    const NetworkManager* const network = GetNetworkManager();
    const Net::NetworkGuid sender = network ? network->GetRPCSender() : Net::UnassignedNetworkGuid;
    // A null reason means the call is accepted; the sender looked up above serves only the log
    // line of a refusal.
    if (const char* const reason = NetworkManager::GetHostCallRefusal(network)) {
        Refuse(call, sender, reason);
        return false;
    }
    return true;
}

void KillboxWaveEventComponent::ReceiveStartWave()
{
    if (AcceptFromHost("StartWave"))
        StartWave();
}

void KillboxWaveEventComponent::ReceiveEndWave()
{
    if (AcceptFromHost("EndWave"))
        EndWave();
}

void KillboxWaveEventComponent::ReceiveCurrentWave(const std::int32_t wave)
{
    if (!AcceptFromHost("ClientReceiveCurrentWave"))
        return;
    // Both ends are real states: 0 is before the first wave and m_numWaves + 1 is after the last.
    // With 10 waves, 0 to 11 are accepted.
    if (wave < 0 || wave > m_numWaves + 1) {
        const NetworkManager* const network = GetNetworkManager();
        Refuse("ClientReceiveCurrentWave", network ? network->GetRPCSender() : Net::UnassignedNetworkGuid,
               "the wave is out of range");
        return;
    }
    ClientReceiveCurrentWave(wave);
}

// Compares owner addresses over the live list, which constructor and destructor keep current; null
// when no killbox belongs to the object.
KillboxWaveEventComponent* KillboxWaveEventComponent::FindOnObject(const Object& object)
{
    for (KillboxWaveEventComponent* const component : LiveKillboxes()) {
        if (component->GetOwner() == &object)
            return component;
    }
    return nullptr;
}

Component* KillboxWaveEventComponent::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<KillboxWaveEventComponent>(object);
}

} // namespace Kestrum
