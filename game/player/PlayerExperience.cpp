/*
 * Turns experience into a player level and reacts when that level changes, from the start of a
 * level to the recording of its results. Experience lives in two places, the profile's career
 * total and the current level's stats, and m_bLevelResultsRecorded decides whether the second
 * still counts. Changes to either pass through UpdateExperience, which derives the level again and
 * calls OnLevelChanged if it differs. The rest opens the level select and inventory screens and
 * raises tutorial events from the player's input.
 */
#include "game/player/Player.h"

#include "engine/Engine.h"
#include "engine/SessionInterface.h"
#include "engine/SessionPlayer.h"
#include "game/progress/AdventureList.h"
#include "game/services/GameServices.h"
#include "game/services/ScreenRequests.h"
#include "game/services/PlayerHUD.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/PlayerLevelTables.h"
#include "online/NetworkManager.h"
#include "world/components/RPCName.h"

#include <algorithm>
#include <cstdio>

namespace Kestrum {

namespace {

constexpr std::uint32_t DefaultMilestoneLevel = 50;

// Without a level service the default of 50 applies, so the milestone can still be reached.
std::uint32_t GetMilestoneLevel()
{
    const LevelService* const application = GameServices::Level();
    return application ? application->GetLevelSettings().GetHappy50thTobrinAchievementLevel() : DefaultMilestoneLevel;
}

PlayerHUD* GetPlayerHUD()
{
    const ViewService* const application = GameServices::View();
    return application ? application->GetGameHUD() : nullptr;
}

} // namespace

// Lowering m_bLevelResultsRecorded comes before UpdateExperience, because GetTotalExperience
// leaves out the level's experience while the flag is up. Health is filled after UpdateMaxHealth
// so that it reaches the new maximum.
void Player::BeginLevel()
{
    ++m_levelsBegun;
    m_bLevelResultsRecorded = false;
    if (IsLocalPlayer()) {
        // One player from another machine is enough to turn this false.
        bool everyPlayerLocal = true;
        for (Player* const* player = GetAllPlayersBegin(); player != GetAllPlayersEnd(); ++player)
            everyPlayerLocal = everyPlayerLocal && (*player)->IsLocalPlayer();
        m_oProfile.RememberLastLocalMission(everyPlayerLocal);
        if (const AdventureList* const list = AdventureList::GetInstance())
            m_oProfile.MarkMissionPlayed(list->GetCurrentMission());
    }
    UpdateExperience(false);
    UpdateAbilityFlags();
    UpdateMaxHealth();
    SetHealth(GetMaxHealth());
    GiveLevelLoadout();
    if (IsLocalPlayer() && m_pSettings) {
        PlayAttachedEffect(m_pSettings->spawnEffect);
        StartPlayerSound(m_aSounds[PlayerSoundSpawn]);
    }
    std::fprintf(stderr, "Corvane: player %d begins the level at level %u (%u experience)\n", m_iPlayerIndex,
                 m_uPlayerLevel, GetTotalExperience());
}

// The level's experience is stored twice, inside the stats and as levelExperience; on restoring,
// the separate value wins.
PlayerStateSnapshot Player::TakeStateSnapshot() const
{
    PlayerStateSnapshot snapshot;
    snapshot.levelStats = m_oLevelStats;
    snapshot.levelExperience = m_oLevelStats.m_uExperience;
    snapshot.healthPacks = m_iHealthPacks;
    return snapshot;
}

void Player::RestoreStateSnapshot(const PlayerStateSnapshot& snapshot)
{
    m_oLevelStats = snapshot.levelStats;
    m_oLevelStats.m_uExperience = snapshot.levelExperience;
    const std::int32_t capacity = GetHealthPackCapacity();
    // A negative capacity becomes 0 because std::clamp needs its lower bound to be no higher than
    // its upper. Five saved packs with a capacity of 3 come back as 3.
    m_iHealthPacks = std::clamp(snapshot.healthPacks, 0, capacity > 0 ? capacity : 0);
    // The restored experience can mean another level than the present one, so it is derived again,
    // without sound or HUD message.
    UpdateExperience(false);
}

void Player::AddExperience(const std::uint32_t amount)
{
    std::uint32_t& experience = m_oLevelStats.m_uExperience;
    // The sum stops at the highest 32-bit value instead of wrapping round to a small one: at
    // 0xFFFFFFF0 the room is 15, so adding 20 adds 15.
    const std::uint32_t room = 0xFFFFFFFFu - experience;
    experience += amount < room ? amount : room;
    UpdateExperience(true);
}

// Career plus current level, until the results are recorded; from then on the level's share is in
// the career and would count twice. The sum is made in 64 bits so it cannot wrap, then capped at
// what the highest player level needs, or at the 32-bit maximum without a level table.
std::uint32_t Player::GetTotalExperience() const
{
    const std::uint32_t level = m_bLevelResultsRecorded ? 0u : m_oLevelStats.m_uExperience;
    const std::uint64_t total = static_cast<std::uint64_t>(m_oProfile.careerExperience) + level;
    const std::uint32_t highest = GetMaxPlayerLevel();
    if (highest == 0)
        return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(total);
    const std::uint32_t cap = GetExperienceForPlayerLevel(highest);
    return total < cap ? static_cast<std::uint32_t>(total) : cap;
}

// Progress from the present level's threshold to the next one's: with thresholds of 1000 and 1500
// and a total of 1200, 200 * 100 / 500 gives 40. At the highest level there is no next threshold,
// so the answer is 0.
std::uint32_t Player::GetLevelProgressPercent() const
{
    const std::uint32_t highest = GetMaxPlayerLevel();
    if (highest == 0 || m_uPlayerLevel >= highest)
        return 0;
    const std::uint32_t level = m_uPlayerLevel < 1 ? 1u : m_uPlayerLevel;
    const std::uint32_t current = GetExperienceForPlayerLevel(level);
    const std::uint32_t next = GetExperienceForPlayerLevel(level + 1);
    const std::uint32_t total = GetTotalExperience();
    // Guards the unsigned subtractions below against wrapping and the division against a zero
    // divisor.
    if (next <= current || total <= current)
        return 0;
    const std::uint64_t percent = static_cast<std::uint64_t>(total - current) * 100u / (next - current);
    return percent > 100u ? 100u : static_cast<std::uint32_t>(percent);
}

// Only reads, so it can be called before the results are recorded as well as by RecordLevelResults
// itself.
LevelResults Player::GetLevelResults() const
{
    const PlayerLevelStats& stats = m_oLevelStats;
    LevelResults results;
    results.experience = stats.m_uExperience;
    results.nuts = stats.m_uNutsCollected;
    results.bonusNuts = stats.m_uBonusNuts;
    results.bonusExperience = m_uLevelEndExperience;
    results.robotKills = stats.m_uRobotsKilled;
    results.revives = stats.m_uRevives;
    results.damageTaken = stats.m_fDamageTaken;
    results.bulletsDeflected = stats.m_uMeleeDeflects;
    // In the profile's flag order; making many friends is earned by invitations, not in a level.
    const bool feats[CareerStats::AchievementCount] = {
        m_bLevelMilestone,          stats.m_bPinkTankOutfit,      stats.m_bFatherhoodOutfit,
        stats.m_bFlawlessHardLevel, stats.m_bPunchedBulletsFeat, stats.m_bEnvironmentalistMap,
        false,                      stats.m_bWonFourPlayerGame,
    };
    for (std::uint32_t index = 0; index < CareerStats::AchievementCount; ++index)
        results.achievements[index] = feats[index];
    return results;
}

// Moves the level's results into the profile once per level; the flag blocks further calls until
// BeginLevel lowers it. The profile must take the results before the flag goes up, or the level's
// experience would be missing from both sides.
void Player::RecordLevelResults(const std::uint32_t playerCount, const std::uint32_t teamTotal)
{
    if (!IsLocalPlayer())
        return;
    if (m_bLevelResultsRecorded)
        return;
    m_oProfile.RecordLevelResults(GetLevelResults(), playerCount, teamTotal);
    // The level's experience is the career's now.
    m_bLevelResultsRecorded = true;
    UpdateExperience(true);
    std::fprintf(stderr, "Progress: player %d career %u experience, %u robots, %u levels\n", m_iPlayerIndex,
                 m_oProfile.careerExperience, m_oProfile.careerRobotKills, m_oProfile.levelsCompleted);
}

// The level is always worked out from the total, not counted up, so it can also fall. A gain that
// crosses several thresholds, say from level 3 to 6, makes one call to OnLevelChanged.
void Player::UpdateExperience(const bool showEffects)
{
    std::uint32_t level = GetPlayerLevelForExperience(GetTotalExperience());
    if (level < 1)
        level = 1;
    if (level != m_uPlayerLevel) {
        m_uPlayerLevel = level;
        OnLevelChanged(showEffects);
    }
    // Tested even when the level did not change, so a player who starts above the milestone has
    // the feat too. Nothing here takes it back.
    if (m_uPlayerLevel >= GetMilestoneLevel())
        m_bLevelMilestone = true;
}

// Runs on a fall as well as a rise, and refills health either way; showEffects governs just the
// sound, the effect, the HUD message and the log line.
void Player::OnLevelChanged(const bool showEffects)
{
    ++m_uLevelChanges;
    if (showEffects) {
        StartPlayerSound(m_aSounds[PlayerSoundLevelUp]);
        if (m_pSettings)
            PlayAttachedEffect(m_pSettings->levelUpEffect);
        ++m_uLevelUpEffects;
        // A negative index would become a huge number in the cast to unsigned.
        if (PlayerHUD* const hud = GetPlayerHUD(); hud && m_iPlayerIndex >= 0)
            hud->ShowLevelUp(static_cast<std::uint32_t>(m_iPlayerIndex));
        std::fprintf(stderr, "Corvane: player %d reached level %u\n", m_iPlayerIndex, m_uPlayerLevel);
    }
    UpdateMaxHealth();
    SetHealth(GetMaxHealth());
}

// A local player's id is looked up by slot in the session, another machine's is read from the
// session's entry for that slot. Without a session the default-constructed id is returned.
PlatformUserId Player::GetScreenUser() const
{
    PlatformUserId user;
    const GameStateService* const application = GameServices::State();
    const SessionInterface* const session = application ? application->GetEngine().GetSession() : nullptr;
    if (session && IsLocalPlayer())
        user.value = session->GetPlatformUserIdOrZero(static_cast<std::int32_t>(m_slot));
    else if (session)
        user = session->GetPlayerInSlot(static_cast<std::int32_t>(m_slot)).GetPlatformUserId();
    return user;
}

// A local player's screen opens here. For another machine's player the host sends the call
// instead, provided there is a call target and at least one connection; on other machines nothing
// happens.
void Player::ShowLevelSelectScreen()
{
    if (IsLocalPlayer()) {
        if (m_bUseMetaMap)
            OpenMetaMapScreen(static_cast<std::int32_t>(GetLocalUserIndex()));
        else
            OpenLevelSelectScreen(static_cast<std::int32_t>(GetLocalUserIndex()));
        return;
    }
    NetworkManager* const network = GetNetworkManager();
    if (IsHostHere() && network && GetCallTarget() && network->GetConnectionCount() > 0)
        network->CallRPC(GetRPCName(RPCNames::Player_ShowLevelSelectScreen), GetCallTarget(),
                         Net::UnassignedNetworkGuid);
}

void Player::ShowInventoryScreen()
{
    if (IsLocalPlayer()) {
        const GameStateService* const application = GameServices::State();
        const SessionInterface* const session = application ? application->GetEngine().GetSession() : nullptr;
        // The first slot with its flag set decides: if that player is local, no screen opens; if
        // not, or if no slot has the flag, the inventory opens.
        for (std::int32_t index = 0; session && index < SessionInterface::PlayerCount; ++index) {
            const SessionPlayerHandle player(index, session);
            if (player.GetFlag()) {
                if (player.IsLocal())
                    return;
                break;
            }
        }
        OpenInventoryScreen(static_cast<std::int32_t>(GetLocalUserIndex()));
        return;
    }
    NetworkManager* const network = GetNetworkManager();
    if (IsHostHere() && network && GetCallTarget() && network->GetConnectionCount() > 0)
        network->CallRPC(GetRPCName(RPCNames::Player_ShowInventoryScreen), GetCallTarget(),
                         Net::UnassignedNetworkGuid);
}

const EventNameList& Player::GetTutorialEventNames()
{
    static EventNameList names;
    if (names.IsEmpty()) {
        // The order matters: the methods below pick names by position, from 0 for melee to 6 for
        // the right bumper. The list is filled on the first call and shared by all players.
        for (const char* const name : {"TutorialMelee", "TutorialChangeWeapon", "TutorialLeftTrigger",
                                       "TutorialJump", "TutorialDoubleJump", "TutorialSlide", "TutorialRightBumper"})
            names.PushBack(String(name));
    }
    return names;
}

void Player::RegisterTutorialEvents()
{
    RegisterEventNames(GetTutorialEventNames());
}

void Player::UnregisterTutorialEvents()
{
    UnregisterEventNames(GetTutorialEventNames());
}

void Player::UpdateTutorialPrompts()
{
    const PlayerInput& input = m_oInput;
    EventNameList raised;
    const EventNameList& names = GetTutorialEventNames();
    if (input.m_bNextWeapon)
        raised.PushBack(names[1]);
    if (input.m_bMelee)
        raised.PushBack(names[0]);
    // Raised only on the poll where the stance turns on, as holding it keeps both flags set. This
    // relies on PollPlayerInput saving the previous value first.
    if (input.m_bTacticalStance && !input.m_bTacticalStancePrev)
        raised.PushBack(names[2]);
    if (input.m_bUse)
        raised.PushBack(names[6]);
    // Names raised in the same update go out together in one call, and nothing is sent when there
    // are none.
    if (!raised.IsEmpty())
        TriggerEventNames(raised);
}

void Player::RaiseTutorialJumpEvent(const bool doubleJump)
{
    EventNameList raised;
    raised.PushBack(GetTutorialEventNames()[doubleJump ? 4 : 3]);
    TriggerEventNames(raised);
}

void Player::RaiseTutorialSlideEvent()
{
    EventNameList raised;
    raised.PushBack(GetTutorialEventNames()[5]);
    TriggerEventNames(raised);
}

// The player level's deflection multiplier for the number of players in the game (the table's columns for one
// to four players); 1 without a level table.
float Player::GetDeflectedDamageLevelFactor() const
{
    const std::uint32_t levels = GetMaxPlayerLevel();
    if (levels == 0)
        return 1.0f;
    // Counts outside the table's columns use the nearest one: 0 players read column 1 and 6 read
    // column 4. The level is clamped to the table in the same way.
    const std::uint32_t players = std::clamp(GetPlayerCount(), 1u, 4u);
    return GetPlayerLevelValue(std::clamp(m_uPlayerLevel, 1u, levels), players);
}

} // namespace Kestrum
