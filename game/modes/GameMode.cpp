#include "game/modes/GameMode.h"

#include "core/memory/MemoryManager.h"
#include "game/player/Player.h"

namespace Kestrum {

namespace {

GameModeHost* s_host = nullptr;
std::uint32_t s_partyWipeCount = 0;

const String& StaticName(const char* text, String& storage)
{
    if (storage.IsEmpty())
        storage = String(text);
    return storage;
}

} // namespace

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
}

std::int32_t GameMode::GetProgressPercent() const
{
    return 50;
}

void GameMode::Update(const float frameSeconds)
{
    m_seconds += frameSeconds;
}

void GameMode::OnWipeTimerExpired() {}

void GameMode::AdvanceToNextLevel()
{
    if (s_host)
        s_host->RequestLevelComplete();
}

bool GameMode::GetNextScoreToBeat(std::uint32_t, ScoreEntry&)
{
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

const String& TraversalGameMode::GetName() const
{
    static String name;
    return StaticName("Traversal", name);
}

void TraversalGameMode::LoadTables(const IniSection*) {}

void TraversalGameMode::GetRankedPlayers(PlayerList& out) const
{
    out.Clear();
    for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player)
        out.PushBack(*player);
}

void TraversalGameMode::ComputeNutDistribution(const PlayerList&) {}

std::int32_t TraversalGameMode::GetTeamTotal() const
{
    std::int32_t total = 0;
    for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player)
        total += static_cast<std::int32_t>((*player)->GetLevelStats().m_uNutsCollected);
    return total;
}

const String& ObjectiveGameMode::GetName() const
{
    static String name;
    return StaticName("Objective", name);
}

const String& SurvivalGameMode::GetName() const
{
    static String name;
    return StaticName("Survival", name);
}

const String& CaravanGameMode::GetName() const
{
    static String name;
    return StaticName("Caravan", name);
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
