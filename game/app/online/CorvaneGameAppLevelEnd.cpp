#include "game/app/spine/CorvaneGameApp.h"

#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "game/app/platform/CorvanePC.h"
#include "game/app/spine/CorvaneTitleManager.h"
#include "game/level/CheckpointComponent.h"
#include "game/level/SpawnManager.h"
#include "game/modes/GameMode.h"
#include "game/player/Player.h"
#include "game/progress/AdventureList.h"
#include "game/progress/PlayerProfile.h"
#include "online/GameInfo.h"
#include "online/LeaderboardEntry.h"
#include "online/LeaderboardManager.h"
#include "online/LeaderboardValue.h"

#include <cstdio>

namespace Kestrum {

namespace {

// The leaderboard whose "Nuts" column holds the player's career total rather than the level's.
constexpr std::int32_t CareerNutsLeaderboardId = 1;
constexpr std::int32_t LeaderboardInt32 = 0;

const char* LevelEndPlayerName(const Player& player)
{
    const Object* const owner = player.GetOwner();
    return owner ? owner->GetName().CStr() : "";
}

void FillLevelEndRow(LeaderboardEntry& row, const std::int32_t playerCount, const std::uint32_t nuts,
                     const std::uint32_t robots, const std::int32_t difficulty)
{
    row.SetValue(HString("PlayerCount"),
                 LeaderboardValue(LeaderboardInt32, static_cast<std::uint32_t>(playerCount)));
    row.SetValue(HString("Nuts"), LeaderboardValue(LeaderboardInt32, nuts));
    row.SetValue(HString("Robots"), LeaderboardValue(LeaderboardInt32, robots));
    row.SetValue(HString("Difficulty"), LeaderboardValue(LeaderboardInt32, static_cast<std::uint32_t>(difficulty)));
}

} // namespace

bool CorvaneGameApp::IsHubLevel() const
{
    return m_gameMode ? m_gameMode->IsHubLevel() : m_inVan;
}

bool CorvaneGameApp::QueryGameModeFlag(const bool ask) const
{
    return ask && m_gameMode && m_gameMode->IsHubLevel();
}

void CorvaneGameApp::NotifyCheckpointChanged(const bool changed)
{
    if (changed && m_gameMode)
        m_gameMode->OnCheckpointChanged();
}

void CorvaneGameApp::RequestLevelReload()
{
    if (!IsAuthority()) {
        std::fprintf(stderr, "Corvane: no reload here: the host reloads the level\n");
        return;
    }
    // The level flow ends the level on its next update and, the pending mission being the current one, loads it
    // again; the players start at the active checkpoint's respawn records, which the spawn manager keeps.
    m_missionChangeRequested = true;
    m_playTimeCounting = false;
    ++m_levelReloadRequests;
    // After an earlier reload the checkpoint's object is gone, but its respawn records stay.
    const Object* const checkpoint = m_spawnManager ? m_spawnManager->GetActiveCheckpoint() : nullptr;
    const SpawnManager::RespawnRecord* const record = m_spawnManager ? m_spawnManager->GetRespawnRecord(0) : nullptr;
    if (checkpoint)
        std::fprintf(stderr, "Corvane: the level reloads from checkpoint \"%s\"\n", checkpoint->GetName().CStr());
    else if (record)
        std::fprintf(stderr, "Corvane: the level reloads from the last checkpoint's spawn points (\"%s\" first)\n",
                     record->spawnName.CStr());
    else
        std::fprintf(stderr, "Corvane: the level reloads from its start\n");
}

// Host: the mode ranks the players and shares the level's nuts out; each ranked player takes the mission's
// level-end bonuses, its statistics go to the clients and it hears its rank.
void CorvaneGameApp::RewardRankedPlayers()
{
    if (!m_gameMode)
        return;
    GameMode::PlayerList ranked;
    m_gameMode->GetRankedPlayers(ranked);
    m_gameMode->ComputeNutDistribution(ranked);
    std::uint32_t rank = 0;
    for (Player* const player : ranked) {
        if (!player)
            continue;
        ++rank;
        const PlayerProfile& profile = player->GetProfile();
        const std::uint32_t nutBonus = m_adventureList ? m_adventureList->GetLevelEndNutBonus(profile) : 0u;
        const std::uint32_t experienceBonus =
            m_adventureList ? m_adventureList->GetLevelEndExperienceBonus(profile) : 0u;
        player->SetBonusNuts(player->GetBonusNuts() + nutBonus);
        player->SetLevelEndExperience(experienceBonus);
        player->SendLevelStats();
        player->NotifyLevelEndRank(rank);
        LevelEndRank entry;
        entry.playerId = player->GetPlayerID();
        entry.rank = rank;
        entry.experienceBonus = experienceBonus;
        m_levelEndRanks.PushBack(entry);
    }
}

// The ranks as this machine sees them. The host's mode logged its ranking as it shared the nuts out; a client
// ranks the players by the statistics the host sent (after the share-out) and logs that.
void CorvaneGameApp::LogLevelEndRanks(const bool ranked)
{
    if (!ranked) {
        m_levelEndRanks.Clear();
        if (!m_gameMode)
            return;
        GameMode::PlayerList players;
        m_gameMode->GetRankedPlayers(players);
        m_gameMode->LogRanking(players);
        std::uint32_t rank = 0;
        for (const Player* const player : players) {
            if (!player)
                continue;
            LevelEndRank entry;
            entry.playerId = player->GetPlayerID();
            entry.rank = ++rank;
            m_levelEndRanks.PushBack(entry);
        }
    }
    for (LevelEndRank& entry : m_levelEndRanks) {
        const Player* const player = Player::FindPlayerByID(entry.playerId);
        if (!player)
            continue;
        const PlayerLevelStats& stats = player->GetLevelStats();
        entry.kills = stats.m_uRobotsKilled;
        entry.nuts = stats.m_uNutsCollected;
        entry.bonusNuts = stats.m_uBonusNuts;
        if (ranked)
            std::fprintf(stderr, "Corvane: rank %u %s: %u bonus nuts, %u level-end experience\n", entry.rank,
                         LevelEndPlayerName(*player), entry.bonusNuts, entry.experienceBonus);
    }
}

// Each local player writes one row to every leaderboard of the mission for the player count; true when the
// leaderboard manager accepted any.
bool CorvaneGameApp::WriteLeaderboards(const std::int32_t playerCount)
{
    m_leaderboardWrites = 0;
    Vector<std::int32_t> ids;
    CorvaneTitleManager* const titles = Corvane::GetCorvaneTitleManager();
    const bool found = titles && titles->GetLeaderboardIds(ids, playerCount);
    LeaderboardManager* const leaderboards = LeaderboardManager::GetInstance();
    if (!found || !leaderboards)
        return false;
    std::uint32_t levelNuts = 0;
    for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player)
        levelNuts += (*player)->GetLevelStats().m_uNutsCollected;
    const GameInfo* const gameInfo = GetEngine().GetGameInfo();
    const std::int32_t difficulty = gameInfo ? gameInfo->GetDifficulty() : 0;
    Vector<std::int32_t> levelBoards;
    bool careerBoard = false;
    for (const std::int32_t id : ids) {
        if (id == CareerNutsLeaderboardId)
            careerBoard = true;
        else
            levelBoards.PushBack(id);
    }
    for (Player* const* entry = Player::GetAllPlayersBegin(); entry != Player::GetAllPlayersEnd(); ++entry) {
        const Player& player = **entry;
        if (!player.IsLocalPlayer())
            continue;
        const std::uint32_t robots = player.GetLevelStats().m_uRobotsKilled;
        const auto tag = static_cast<std::int32_t>(player.GetSessionSlot());
        if (careerBoard) {
            const std::uint32_t careerNuts = player.GetProfile().careerNuts;
            LeaderboardEntry row;
            FillLevelEndRow(row, playerCount, careerNuts, robots, difficulty);
            if (leaderboards->UploadScore(CareerNutsLeaderboardId, tag, row))
                ++m_leaderboardWrites;
        }
        LeaderboardEntry row;
        FillLevelEndRow(row, playerCount, levelNuts, robots, difficulty);
        if (!levelBoards.IsEmpty() && leaderboards->UploadScores(levelBoards, tag, row))
            m_leaderboardWrites += levelBoards.GetSize();
    }
    if (m_leaderboardWrites > 0)
        std::fprintf(stderr, "Corvane: %u leaderboard rows written for %d players\n", m_leaderboardWrites,
                     playerCount);
    return m_leaderboardWrites > 0;
}

// Once the leaderboard manager has sent what it was given, this machine's writes are done.
void CorvaneGameApp::FlushLeaderboardWrites()
{
    if (!m_leaderboardFlushPending)
        return;
    LeaderboardManager* const leaderboards = LeaderboardManager::GetInstance();
    if (leaderboards && leaderboards->IsBusy())
        return;
    m_leaderboardFlushPending = false;
    OnLeaderboardWritesDone();
}

} // namespace Kestrum
