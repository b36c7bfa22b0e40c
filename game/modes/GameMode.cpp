/*
 * Provides what the level modes share, and the traversal mode that is the default. Each frame
 * GameMode::Update polls for requested leaderboard rows and watches for a party wipe, whose timer
 * ends in the virtual OnWipeTimerExpired, where a mode chooses between a reload and something
 * else. At the end of a level, players are ranked by their stats and the team's nuts are shared
 * out by rank from a table. Requests to reload or to complete a level go to a host object
 * registered with SetHost, and only from the machine with authority. The wipe count belongs to no
 * mode object, so replacing the mode does not clear it.
 */
#include "game/modes/GameMode.h"

#include "core/files/FilePath.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/CSVFile.h"
#include "game/characters/PlayerCharacter.h"
#include "game/level/SpawnManager.h"
#include "game/modes/CaravanGameMode.h"
#include "game/modes/ChangeLevelEventComponent.h"
#include "game/modes/ObjectiveGameMode.h"
#include "game/modes/SurvivalGameMode.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "game/services/PlayerHUD.h"
#include "game/settings/LevelSettings.h"
#include "online/LeaderboardManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Kestrum {

namespace {

// Stored as a bare pointer and null until SetHost is called, so each use tests it first.
GameModeHost* s_host = nullptr;
std::uint32_t s_partyWipeCount = 0;

// A frame time that can be counted down: not a number or below 0 counts as 0.
float CountableSeconds(const float seconds)
{
    return std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
}

PlayerHUD* FindModeHUD()
{
    ViewService* const view = GameServices::View();
    return view ? view->GetGameHUD() : nullptr;
}

String ModePlayerName(const Player& player)
{
    if (const Object* const object = player.GetOwner(); object && !object->GetName().IsEmpty())
        return object->GetName();
    String name;
    name.Printf("Player_%u", static_cast<unsigned>(player.GetSessionSlot()));
    return name;
}

} // namespace

// Case does not matter, and a name that matches none of the three gives the traversal mode rather
// than an error.
GameMode::Kind GameMode::KindFromName(const String& name)
{
    if (name.CompareASCIICaseInsensitive("Objective") == 0)
        return Kind::Objective;
    if (name.CompareASCIICaseInsensitive("Survival") == 0)
        return Kind::Survival;
    if (name.CompareASCIICaseInsensitive("Caravan") == 0)
        return Kind::Caravan;
    return Kind::Traversal;
}

// The caller owns the new object. Traversal leaves the switch and shares the final return, so a
// kind without a case of its own also gets a mode and not null.
GameMode* GameMode::Create(const Kind kind)
{
    switch (kind) {
    case Kind::Objective:
        return new (MemoryBudgets::Game) ObjectiveGameMode();
    case Kind::Survival:
        return new (MemoryBudgets::Game) SurvivalGameMode();
    case Kind::Caravan:
        return new (MemoryBudgets::Game) CaravanGameMode();
    case Kind::Traversal:
        break;
    }
    return new (MemoryBudgets::Game) TraversalGameMode();
}

void GameMode::SetHost(GameModeHost* const host)
{
    s_host = host;
}

GameModeHost* GameMode::GetHost()
{
    return s_host;
}

HString GameMode::GetTallyHeadline() const
{
    return HString("tally_congratulations");
}

HString GameMode::GetTallySubtext() const
{
    return HString("tally_youwin");
}

void GameMode::OnLevelStarted()
{
    ++m_levelStarts;
    // Arms the wipe watch again; WatchPartyWipe counts one wipe and then ignores a party that
    // stays down until this is cleared.
    m_wipeCounted = false;
    std::int32_t id = -1;
    if (!s_host || !s_host->GetLeaderboardIdForCurrentGame(id)) {
        m_scoreRows.Clear();
        m_leaderboardId = NoLeaderboard;
        return;
    }
    // The same leaderboard as before, as when a level restarts, keeps its rows and saves a new
    // request.
    if (static_cast<std::uint32_t>(id) == m_leaderboardId)
        return;
    // The old rows go before the new request, so if it can't be made or is refused there is no
    // score to beat, rather than one from another leaderboard.
    m_scoreRows.Clear();
    m_leaderboardId = static_cast<std::uint32_t>(id);
    std::uint32_t user = 0;
    LeaderboardManager* const leaderboards = LeaderboardManager::GetInstance();
    if (m_leaderboardId == NoLeaderboard || !leaderboards || !s_host->GetSignedInLocalUser(user))
        return;
    // Friends' rows from the first, as many as the score to beat may need.
    if (leaderboards->RequestScores(user, id, 1, LeaderboardManager::FriendsRequest, ScoreRowRequestCount) ==
        LeaderboardManager::RequestStarted)
        m_scoreRowsRead = false;
    else
        std::fprintf(stderr, "GameMode: the rows of leaderboard %d were refused; no score to beat\n",
                     static_cast<int>(id));
}

std::int32_t GameMode::GetProgressPercent() const
{
    return 50;
}

void GameMode::Update(const float frameSeconds)
{
    const float seconds = CountableSeconds(frameSeconds);
    m_seconds += seconds;
    // Polled on each update from the moment OnLevelStarted has a request accepted until
    // ReadScoreRows sets the flag.
    if (!m_scoreRowsRead)
        ReadScoreRows();
    // The player count is tested as well, so a level that has no players yet is not taken for a
    // wipe.
    WatchPartyWipe(seconds, Player::GetPlayerCount() > 0 && AreAllPlayersDown());
}

// Returning with the flag still false means trying again on the next update, which is what both
// busy cases do.
void GameMode::ReadScoreRows()
{
    LeaderboardManager* const leaderboards = LeaderboardManager::GetInstance();
    if (!leaderboards) {
        m_scoreRowsRead = true;
        return;
    }
    if (leaderboards->IsBusy())
        return;
    std::int32_t firstRank = 0;
    std::int32_t lastRank = 0;
    std::int32_t total = 0;
    const LeaderboardManager::RowCallback callback =
        LeaderboardManager::RowCallback::FromMember<GameMode>(this, &GameMode::AddScoreRow);
    if (leaderboards->ReadScores(callback, firstRank, lastRank, total) == LeaderboardManager::ReadBusy)
        return;
    // Any result other than busy ends the polling, so a failed read is not repeated. Sorting comes
    // before the HUD request, because GetNextScoreToBeat relies on the order.
    m_scoreRowsRead = true;
    SortScoreRows(m_scoreRows);
    if (PlayerHUD* const hud = FindModeHUD())
        hud->RequestBestScoreUpdate();
}

// Called for a row of the read. A row that can't be converted or has no positive rank is dropped
// and does not reach the sort.
void GameMode::AddScoreRow(const LeaderboardEntry& row)
{
    ScoreEntry entry;
    if (ReadScoreEntry(row, entry) && entry.Rank > 0)
        m_scoreRows.PushBack(entry);
}

// Puts the worst rank first, so ranks 1, 3 and 2 end up as 3, 2, 1. Walking forward then meets the
// lowest scores first, as GetNextScoreToBeat needs. Equal ranks go by name, to keep their order
// fixed.
void GameMode::SortScoreRows(ScoreRowList& rows)
{
    std::sort(rows.begin(), rows.end(), [](const ScoreEntry& a, const ScoreEntry& b) {
        if (a.Rank != b.Rank)
            return a.Rank > b.Rank;
        return std::strcmp(a.Name.CStr(), b.Name.CStr()) < 0;
    });
}

// A timer below 0 is idle. The first update with the whole party down counts the wipe and starts
// the delay; after that the timer runs on even if somebody gets up again.
void GameMode::WatchPartyWipe(const float frameSeconds, const bool partyDown)
{
    if (partyDown && !m_wipeCounted) {
        m_wipeTimer = GetResetOnDeathDelay();
        m_wipeCounted = true;
        AddPartyWipe();
        std::fprintf(stderr, "GameMode: party wipe %u, the level restarts in %g s\n", GetPartyWipeCount(),
                     static_cast<double>(m_wipeTimer));
    }
    if (m_wipeTimer < 0.0f)
        return;
    m_wipeTimer -= CountableSeconds(frameSeconds);
    if (m_wipeTimer < 0.0f) {
        // Made idle before the handler runs, so the handler is called once per wipe.
        m_wipeTimer = -1.0f;
        OnWipeTimerExpired();
    }
}

// The timer runs on every machine that updates a mode, but only the one with authority asks for
// the reload.
void GameMode::OnWipeTimerExpired()
{
    if (s_host && GameServices::IsAuthority())
        s_host->RequestLevelReload();
}

void GameMode::AdvanceToNextLevel()
{
    if (s_host && GameServices::IsAuthority())
        s_host->RequestLevelComplete();
}

// Relies on the rows being sorted worst rank first, so the first higher score is also the nearest.
// With 100, 250 and 400 in the list, a score of 180 gets 250. An equal score does not count as one
// to beat, and "out" is left untouched when nothing is found.
bool GameMode::GetNextScoreToBeat(const std::uint32_t score, ScoreEntry& out)
{
    for (const ScoreEntry& row : m_scoreRows) {
        if (row.Nuts > static_cast<std::uint64_t>(score)) {
            out.Nuts = row.Nuts;
            out.Name = row.Name;
            out.Found = true;
            return true;
        }
    }
    return false;
}

void GameMode::UpdateHUD(PlayerHUD&) {}

void GameMode::OnPeerJoined(std::uint64_t) {}

bool GameMode::IsHubLevel() const
{
    return s_host && s_host->IsHubLevel();
}

void GameMode::OnCheckpointChanged() {}

bool GameMode::LimitsLiveRobotsWhenCongested() const
{
    return false;
}

float GameMode::GetResetOnDeathDelay()
{
    const LevelService* const level = GameServices::Level();
    const float delay = level ? level->GetLevelSettings().GetResetOnDeathDelayTime() : 0.0f;
    // An unusable delay becomes 0, so the timers started from it never begin below 0, where they
    // would count as idle.
    return std::isfinite(delay) && delay > 0.0f ? delay : 0.0f;
}

std::uint32_t GameMode::GetMaxQuickMatchWipes()
{
    const LevelService* const level = GameServices::Level();
    // Without a level service the limit falls back to 3.
    return level ? level->GetLevelSettings().GetMaxPartyWipesPerCheckpointInQuickmatchGame() : 3u;
}

// Compares kills, then nuts, then fewer deaths, then damage, and the session index settles what is
// left. An absent player ranks behind a present one, and two absent ones are equal.
bool GameMode::RanksBefore(const RankKey& a, const RankKey& b)
{
    if (!a.present || !b.present)
        return a.present && !b.present;
    if (a.kills != b.kills)
        return a.kills > b.kills;
    if (a.nuts != b.nuts)
        return a.nuts > b.nuts;
    if (a.deaths != b.deaths)
        return a.deaths < b.deaths;
    // Damage decides only when it differs by at least 1: 100.9 against 100.2 gives 0.7, which
    // truncates to 0 and leaves the decision to the session index.
    const double damageDifference = std::trunc(static_cast<double>(a.damage) - static_cast<double>(b.damage));
    if (damageDifference != 0.0)
        return damageDifference > 0.0;
    return a.sessionIndex < b.sessionIndex;
}

// Null gives the default key, which RanksBefore handles through "present". Damage that is not
// finite becomes 0, since a NaN difference would make the comparison meaningless.
GameMode::RankKey GameMode::MakeRankKey(const Player* const player)
{
    RankKey key;
    if (!player)
        return key;
    const PlayerLevelStats& stats = player->GetLevelStats();
    key.present = true;
    key.kills = stats.m_uRobotsKilled;
    key.nuts = stats.m_uNutsCollected;
    key.deaths = stats.m_uDeaths;
    key.damage = std::isfinite(stats.m_fDamageDealt) ? stats.m_fDamageDealt : 0.0f;
    key.sessionIndex = player->GetSessionPlayerIndex() >= 0 ? player->GetSessionPlayerIndex() : -1;
    return key;
}

// An insertion sort, which keeps equal entries in their order. Ties on truncated damage need not
// carry over: 100.0 ties with 100.7 and 100.7 with 101.4, yet 100.0 loses to 101.4. std::sort
// demands an ordering where they do, so it can't simply replace this loop.
void GameMode::SortRanked(PlayerList& players)
{
    for (std::uint32_t index = 1; index < players.GetSize(); ++index) {
        Player* const moving = players[index];
        const RankKey movingKey = MakeRankKey(moving);
        std::uint32_t place = index;
        while (place > 0 && RanksBefore(movingKey, MakeRankKey(players[place - 1]))) {
            players[place] = players[place - 1];
            --place;
        }
        players[place] = moving;
    }
}

// Splits the total by weight, with entry n of the shares belonging to entry n of the weights, so
// that the shares add up to exactly the total. Weights 2, 1, 1 and a total of 10 give 5, 2 and 2
// after truncation, and the nut left over goes to the first, making 6, 2, 2. With no players or no
// nuts the result is empty.
void GameMode::ComputeNutShares(const Vector<float, MemoryBudgets::Game>& weights, const std::uint64_t total,
                                Vector<std::uint64_t, MemoryBudgets::Game>& shares)
{
    shares.Clear();
    const std::uint32_t count = weights.GetSize();
    if (count == 0 || total == 0)
        return;
    // The weights are normalised as the table's floats; each share is then taken in double precision.
    const auto usable = [](const float weight) { return std::isfinite(weight) && weight > 0.0f ? weight : 0.0f; };
    float sum = 0.0f;
    for (const float weight : weights)
        sum += usable(weight);
    // Written as a negated comparison so that a NaN sum also counts as equal shares. Without any
    // usable weight, three players share 10 nuts as 4, 3, 3.
    const bool equal = !(std::fabs(sum) >= FLT_EPSILON) || !std::isfinite(sum);
    std::uint64_t given = 0;
    for (const float weight : weights) {
        const float fraction = equal ? 1.0f / static_cast<float>(count) : usable(weight) / sum;
        const double exact = std::trunc(static_cast<double>(total) * static_cast<double>(fraction));
        std::uint64_t share = exact >= static_cast<double>(total) ? total : static_cast<std::uint64_t>(exact);
        // Rounding can push a share slightly up. Capping it at what is left keeps the sum within
        // the total and the unsigned subtractions from wrapping.
        share = std::min(share, total - given);
        given += share;
        shares.PushBack(share);
    }
    if (given < total)
        shares[0] += total - given;
}

// Works in either direction, because the signs cancel: from 100 to 0 with the players at 75 gives
// 25. Players behind the start count as 0 and those past the end as 100. A level with no length
// gives the neutral 50, tested before the quotient is used.
std::int32_t GameMode::ComputeProgressPercent(const float startX, const float endX, const float playersX)
{
    const double span = static_cast<double>(endX) - static_cast<double>(startX);
    const double percent = (static_cast<double>(playersX) - static_cast<double>(startX)) * 100.0 / span;
    if (span == 0.0 || !std::isfinite(percent))
        return 50;
    return static_cast<std::int32_t>(std::clamp(std::trunc(percent), 0.0, 100.0));
}

// The party's score is the sum of the nuts in the list, so ComputeNutDistribution calls this after
// writing the shares. Null entries are skipped but keep their rank number.
void GameMode::LogRanking(const PlayerList& ranked)
{
    std::uint64_t total = 0;
    for (std::uint32_t index = 0; index < ranked.GetSize(); ++index) {
        const Player* const player = ranked[index];
        if (!player)
            continue;
        const PlayerLevelStats& stats = player->GetLevelStats();
        total += stats.m_uNutsCollected;
        std::fprintf(stderr, "GameMode: rank %u %s kills %u nuts %u deaths %u damage %.1f\n", index + 1,
                     ModePlayerName(*player).CStr(), stats.m_uRobotsKilled, stats.m_uNutsCollected, stats.m_uDeaths,
                     static_cast<double>(stats.m_fDamageDealt));
    }
    // Summed in 64 bits and capped, so a huge sum can't wrap round to a small score.
    const std::uint32_t score =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max()));
    ScoreEntry next;
    if (GetNextScoreToBeat(score, next))
        std::fprintf(stderr, "GameMode: score to beat %llu by %s (the party has %u)\n",
                     static_cast<unsigned long long>(next.Nuts), next.Name.CStr(), score);
    else
        std::fprintf(stderr, "GameMode: score to beat none (the party has %u, %u leaderboard rows)\n", score,
                     m_scoreRows.GetSize());
}

const String& TraversalGameMode::GetName() const
{
    static String name;
    return StaticName("Traversal", name);
}

void TraversalGameMode::LoadTables(const IniSection*)
{
    // Emptied first, so that nothing from a table loaded earlier remains. Without a table all
    // weights are 0, which ComputeNutShares turns into equal shares.
    m_nutDistribution.Clear();
    // GetName is virtual, so a derived mode that calls this, such as the caravan mode, reads the
    // table from the folder of its own name.
    const String path = String("GameModes\\") + GetName() + String("\\NutDistribution.csv");
    const FilePath file = FilePath::CreateConfigFilePath(path);
    CSVFile reader;
    if (!file.IsValid() || !reader.Parse(m_nutDistribution, file, 1, 0))
        std::fprintf(stderr, "GameMode: \"%s\" could not be read; the nuts are shared equally\n", path.CStr());
}

// The row is the number of players and the column the rank: three players read "Rank_1" to
// "Rank_3" of row "3". A cell that can't be read weighs 0, so the list has one weight per player
// whatever the table holds.
void TraversalGameMode::ReadNutWeights(const std::uint32_t playerCount,
                                       Vector<float, MemoryBudgets::Game>& weights) const
{
    weights.Clear();
    String row;
    row.Printf("%u", static_cast<unsigned>(playerCount));
    for (std::uint32_t rank = 1; rank <= playerCount; ++rank) {
        String column;
        column.Printf("Rank_%u", static_cast<unsigned>(rank));
        CSVTableKey key;
        key.Add(row);
        key.Add(column);
        float weight = 0.0f;
        weights.PushBack(m_nutDistribution.GetFloat(key, weight) ? weight : 0.0f);
    }
}

void TraversalGameMode::GetRankedPlayers(PlayerList& out) const
{
    out.Clear();
    for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player)
        out.PushBack(*player);
    SortRanked(out);
}

// Takes the team's nuts as one pot and replaces each player's count with a share of it. The list
// must already be in rank order, because position alone decides which weight a player gets.
void TraversalGameMode::ComputeNutDistribution(const PlayerList& ranked)
{
    std::uint64_t total = 0;
    for (const Player* const player : ranked)
        total += player ? player->GetLevelStats().m_uNutsCollected : 0u;
    Vector<float, MemoryBudgets::Game> weights;
    ReadNutWeights(ranked.GetSize(), weights);
    Vector<std::uint64_t, MemoryBudgets::Game> shares;
    ComputeNutShares(weights, total, shares);
    for (std::uint32_t index = 0; index < shares.GetSize(); ++index) {
        if (Player* const player = ranked[index])
            player->GetLevelStats().m_uNutsCollected = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(shares[index], std::numeric_limits<std::uint32_t>::max()));
    }
    LogRanking(ranked);
}

std::int32_t TraversalGameMode::GetTeamTotal() const
{
    std::uint64_t total = 0;
    for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player)
        total += (*player)->GetLevelStats().m_uNutsCollected;
    // Capped at the largest signed value, as a plain cast of a bigger sum could turn negative.
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>(total, static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())));
}

// Measures along x only, from the first player spawn to the change-level component's object, using
// the average of the players that have an object. With the start at 0, the end at 200 and players
// at 20 and 60, the average of 40 gives 20 percent. Anything missing gives 50.
std::int32_t TraversalGameMode::GetProgressPercent() const
{
    const LevelService* const level = GameServices::Level();
    const SpawnManager* const spawns = level ? level->GetSpawnManager() : nullptr;
    const Object* const start = spawns ? spawns->FindPlayerSpawnObject(0) : nullptr;
    const ChangeLevelEventComponent* const end = ChangeLevelEventComponent::FindFirstInLevel();
    if (!start || !end || !end->GetOwner())
        return 50;
    double sum = 0.0;
    std::uint32_t count = 0;
    for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player) {
        if (const Object* const object = (*player)->GetOwner()) {
            sum += static_cast<double>(object->GetPosition().x);
            ++count;
        }
    }
    if (count == 0)
        return 50;
    return ComputeProgressPercent(start->GetPosition().x, end->GetOwner()->GetPosition().x,
                                  static_cast<float>(sum / static_cast<double>(count)));
}

void TraversalGameMode::Update(const float frameSeconds)
{
    // The wipe handler may start the quick-match timer inside this call, in which case the code
    // below already takes this frame off it.
    GameMode::Update(frameSeconds);
    // A running timer is any value of 0 or more, so that a delay of 0 still leaves the game.
    if (m_quickMatchEndTimer < 0.0f)
        return;
    m_quickMatchEndTimer -= CountableSeconds(frameSeconds);
    if (m_quickMatchEndTimer > 0.0f)
        return;
    m_quickMatchEndTimer = -1.0f;
    // Done before the authority test, so the wipe count starts over on clients too.
    ResetPartyWipeCount();
    GameModeHost* const host = GetHost();
    if (host && GameServices::IsAuthority() && host->IsQuickMatchActive()) {
        std::fprintf(stderr, "GameMode: the quick match moves on; back to the lobby\n");
        // The quick match is moved on before the exit to the lobby is asked for.
        host->AdvanceQuickMatch();
        host->ExitToLobby();
    }
}

void TraversalGameMode::OnWipeTimerExpired()
{
    GameModeHost* const host = GetHost();
    const std::uint32_t limit = GetMaxQuickMatchWipes();
    // The count already includes the wipe whose timer has just run out. With a limit of 3, three
    // wipes still restart the level and the fourth loses the quick match.
    if (GetPartyWipeCount() > limit && host && host->IsQuickMatchActive()) {
        std::fprintf(stderr, "GameMode: the quick match is lost (%u party wipes since the checkpoint, %u allowed)\n",
                     GetPartyWipeCount(), limit);
        // The survival panel carries the lost banner; a traversal level shows it for that alone.
        if (PlayerHUD* const hud = FindModeHUD()) {
            hud->ShowSurvivalWave(1, 1);
            hud->ShowSurvivalLost(true);
        }
        // Waits the same delay once more so the banner can be read; Update leaves the game
        // afterwards. Returning here skips the level reload.
        m_quickMatchEndTimer = GetResetOnDeathDelay();
        return;
    }
    GameMode::OnWipeTimerExpired();
}

void TraversalGameMode::OnCheckpointChanged()
{
    // The quick-match limit applies per checkpoint, so reaching a new one forgives the earlier
    // wipes.
    ResetPartyWipeCount();
}

// Fills the storage on the first call and returns a reference to it, so the storage must outlive
// the callers; each GetName passes a static of its own, because sharing one would give every mode
// the first name stored.
const String& GameMode::StaticName(const char* text, String& storage)
{
    if (storage.IsEmpty())
        storage = String(text);
    return storage;
}

std::uint32_t GetPartyWipeCount()
{
    return s_partyWipeCount;
}

void AddPartyWipe()
{
    ++s_partyWipeCount;
}

void ResetPartyWipeCount()
{
    s_partyWipeCount = 0;
}

} // namespace Kestrum
