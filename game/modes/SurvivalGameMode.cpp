/*
 * Runs a wave arena around one level object and the killbox component it carries. Loading collects
 * the wave schedules and gives them to the spawn manager; the level start finds the object, fires
 * the start event and passes the same schedules to the killbox, so tables must be loaded before
 * the level starts. Each update turns the killbox's current wave into a progress percentage. When
 * the wipe timer expires, that wave decides between a win, requested at once, and a loss, which
 * starts a second timer that the update runs down before it reloads the level or leaves for the
 * lobby.
 */
#include "game/modes/SurvivalGameMode.h"

#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "game/characters/PlayerCharacter.h"
#include "game/level/KillboxWaveEventComponent.h"
#include "game/level/SpawnManager.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "game/services/PlayerHUD.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

const char* const SurvivalStartEvent = "SurvivalModeStart";

PlayerHUD* FindSurvivalHUD()
{
    ViewService* const view = GameServices::View();
    return view ? view->GetGameHUD() : nullptr;
}

// The level's own spawn manager is preferred; the global instance serves when there is no level
// service or it has no manager.
SpawnManager* FindSurvivalSpawnManager()
{
    const LevelService* const level = GameServices::Level();
    SpawnManager* const spawns = level ? level->GetSpawnManager() : nullptr;
    return spawns ? spawns : SpawnManager::GetInstance();
}

// A game without players does not count as a fallen party.
bool IsSurvivalPartyDown()
{
    return Player::GetPlayerCount() > 0 && AreAllPlayersDown();
}

} // namespace

SurvivalGameMode::SurvivalGameMode() : TraversalGameMode(Kind::Survival)
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events)
        return;
    const String name(SurvivalStartEvent);
    std::int32_t id = events->FindEvent(name);
    // An event that exists already is reused, and either way it ends up enabled, so the trigger in
    // OnLevelStarted does not depend on who registered it.
    if (id < 0 || !events->IsEventRegistered(id))
        id = events->RegisterEvent(name);
    if (id >= 0)
        events->SetEventEnabled(id, true);
}

const String& SurvivalGameMode::GetName() const
{
    static String name;
    return StaticName("Survival", name);
}

void SurvivalGameMode::LoadTables(const IniSection* const section)
{
    TraversalGameMode::LoadTables(section);
    // Cleared before the section is tested, so a level without a section does not keep the last
    // level's schedules.
    m_waveSequences.Clear();
    if (!section)
        return;
    // Numbers may have gaps: with only "Wave1Sequence" and "Wave3Sequence" set, the list holds two
    // entries with waves 1 and 3. That is why each entry stores its wave number and its place in
    // the list is not used for it.
    for (std::int32_t wave = 1; wave <= MaxWaveSequences; ++wave) {
        String key;
        key.Printf("Wave%dSequence", static_cast<int>(wave));
        String text;
        if (!section->GetValue(key, text) || text.IsEmpty())
            continue;
        // Spawn schedules live in the configuration folder, beside the other scripted schedules.
        const FilePath schedule = FilePath::CreateConfigFilePath(text);
        if (!schedule.IsValid()) {
            std::fprintf(stderr, "Survival: \"%s\" names no usable schedule (\"%s\")\n", key.CStr(), text.CStr());
            continue;
        }
        m_waveSequences.PushBack(WaveSequenceEntry{wave, schedule});
    }
    SpawnManager* const spawns = FindSurvivalSpawnManager();
    for (const WaveSequenceEntry& entry : m_waveSequences) {
        if (spawns)
            spawns->AddScheduledSpawns(entry.schedule);
    }
}

KillboxWaveEventComponent* SurvivalGameMode::FindKillboxComponent(const Object* const object)
{
    return object ? KillboxWaveEventComponent::FindOnObject(*object) : nullptr;
}

// Looked up through the handle on every call instead of keeping a pointer, so callers must expect
// null, also when the object exists but carries no killbox.
KillboxWaveEventComponent* SurvivalGameMode::FindLevelKillbox() const
{
    return FindKillboxComponent(m_survivalModeObject.GetPtr());
}

void SurvivalGameMode::OnLevelStarted()
{
    GameMode::OnLevelStarted();
    // State from an earlier start is dropped first, because the early returns below leave these
    // values as the level's final ones.
    m_survivalModeObject = ObjectHandle();
    m_numWaves = 0;
    m_progressPercent = 0;
    m_lostGameEndTimer = -1.0f;
    const String name("SurvivalMode");
    for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
        // A map may scope its objects' names: the name after the scope counts too.
        if (!object->IsPendingDeletion() && (object->GetName().CompareASCIICaseInsensitive(name) == 0 ||
                                             object->GetShortName().CompareASCIICaseInsensitive(name) == 0)) {
            // The first match in the live list is taken; objects waiting for deletion are passed
            // over.
            m_survivalModeObject = object->GetHandle();
            break;
        }
    }
    if (!m_survivalModeObject.IsValid()) {
        std::fprintf(stderr, "Survival: the level has no \"SurvivalMode\" object; no waves are counted\n");
        return;
    }
    // Fired before the killbox is looked up, so listeners hear of the start even when the object
    // carries none.
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        const std::int32_t id = events->FindEvent(String(SurvivalStartEvent));
        if (id >= 0 && events->IsEventRegistered(id))
            events->TriggerEvent(id);
    }
    KillboxWaveEventComponent* const killbox = FindLevelKillbox();
    if (!killbox) {
        std::fprintf(stderr, "Survival: \"SurvivalMode\" carries no killbox; no waves are counted\n");
        return;
    }
    m_numWaves = killbox->GetNumWaves();
    for (const WaveSequenceEntry& entry : m_waveSequences)
        killbox->SetWaveSchedule(entry.wave, entry.schedule);
}

// Counts finished waves, so the wave in progress adds nothing: wave 4 of 10 gives 30, wave 1 gives
// 0, and wave 11 of 10 gives 100. The 64-bit arithmetic keeps the subtraction and the product from
// overflowing for any input.
std::int32_t SurvivalGameMode::ComputeWaveProgress(const std::int32_t currentWave, const std::int32_t numWaves)
{
    if (numWaves <= 0)
        return 0;
    const std::int64_t done = std::max<std::int64_t>(static_cast<std::int64_t>(currentWave) - 1, 0);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(done * 100 / numWaves, 0, 100));
}

void SurvivalGameMode::Update(const float frameSeconds)
{
    GameMode::Update(frameSeconds);
    // Once the object is gone the last percentage stays; if it is there without a killbox the
    // progress is 0.
    if (m_survivalModeObject.IsValid()) {
        const KillboxWaveEventComponent* const killbox = FindLevelKillbox();
        m_progressPercent = killbox ? ComputeWaveProgress(killbox->GetCurrentWave(), m_numWaves) : 0;
    }
    // Written as a negated test so that NaN counts as idle, just like -1.
    if (!(m_lostGameEndTimer > 0.0f))
        return;
    m_lostGameEndTimer -= std::isfinite(frameSeconds) && frameSeconds > 0.0f ? frameSeconds : 0.0f;
    if (m_lostGameEndTimer > 0.0f)
        return;
    // Back to idle before anything is requested, so one lost game asks for one ending.
    m_lostGameEndTimer = -1.0f;
    GameModeHost* const host = GetHost();
    const bool authority = host && GameServices::IsAuthority();
    // The limit itself is still allowed: with a limit of 2, the second wipe reloads the level and
    // the third ends the quick match. Each machine resets its wipe count, but only the authority
    // moves the game on.
    if (GetPartyWipeCount() > GetMaxQuickMatchWipes() && host && host->IsQuickMatchActive()) {
        ResetPartyWipeCount();
        if (authority) {
            std::fprintf(stderr, "GameMode: the quick match moves on; back to the lobby\n");
            host->AdvanceQuickMatch();
            host->ExitToLobby();
        }
        return;
    }
    // The flag already includes a host that is not null, so the pointer needs no test of its own.
    if (authority)
        host->RequestLevelReload();
}

void SurvivalGameMode::OnWipeTimerExpired()
{
    // Without an arena nothing is won or lost: the level restarts as any other would, rather than leaving the
    // fallen party lying there.
    if (!m_survivalModeObject.IsValid()) {
        GameMode::OnWipeTimerExpired();
        return;
    }
    const KillboxWaveEventComponent* const killbox = FindLevelKillbox();
    // The current wave is the one being fought, so one less is cleared. With a target of 5,
    // falling in wave 6 means 5 cleared and a win, falling in wave 5 means 4 cleared and a loss.
    // Without a killbox the wave is 0 and the level is lost.
    const std::int32_t wave = killbox ? killbox->GetCurrentWave() : 0;
    const int cleared = static_cast<int>(std::max(wave - 1, 0));
    GameModeHost* const host = GetHost();
    if (killbox && wave > killbox->GetMissionTargetWave()) {
        std::fprintf(stderr, "Survival: the party fell after wave %d: the level is won\n", cleared);
        if (host && GameServices::IsAuthority())
            host->RequestLevelComplete();
        return;
    }
    std::fprintf(stderr, "Survival: the party fell after wave %d: the level is lost\n", cleared);
    // The same test that Update makes when the timer ends, taken now so that the HUD can announce
    // the outcome beforehand.
    const bool quickMatchOver = GetPartyWipeCount() > GetMaxQuickMatchWipes() && host && host->IsQuickMatchActive();
    if (PlayerHUD* const hud = FindSurvivalHUD())
        hud->ShowSurvivalLost(quickMatchOver);
    m_lostGameEndTimer = GetResetOnDeathDelay();
    // A delay of 0 still ends the lost game on the next update.
    if (!(m_lostGameEndTimer > 0.0f))
        m_lostGameEndTimer = 1.1920929e-7f;
}

// A standing party is settled first, so the killbox matters only for a fallen one; without a
// killbox that is the robots' win.
HString SurvivalGameMode::TallyHeadlineFor(const bool partyDown, const KillboxWaveEventComponent* const killbox)
{
    if (!partyDown)
        return HString("hud_survival_congratulations");
    if (killbox && killbox->GetCurrentWave() >= killbox->GetMissionTargetWave())
        return HString("hud_survival_bonusover");
    return HString("hud_survival_robotswin");
}

HString SurvivalGameMode::GetTallyHeadline() const
{
    return TallyHeadlineFor(IsSurvivalPartyDown(), FindLevelKillbox());
}

HString SurvivalGameMode::GetTallySubtext() const
{
    if (!IsSurvivalPartyDown())
        return HString("hud_survival_congratulations_subtext");
    return HString("");
}

void SurvivalGameMode::OnPeerJoined(const std::uint64_t peer)
{
    // Without a killbox there is no wave to report. Otherwise the wave goes to the joining peer
    // alone, addressed by its id.
    KillboxWaveEventComponent* const killbox = FindLevelKillbox();
    if (!killbox)
        return;
    Net::NetworkGuid recipient;
    recipient.g = peer;
    killbox->SendCurrentWave(recipient);
}

void SurvivalGameMode::OnCheckpointChanged()
{
    // Names GameMode's version to pass over the traversal mode's, so the wipe count that the quick
    // match limit is tested against is kept.
    GameMode::OnCheckpointChanged();
}

} // namespace Kestrum
