/*
 * Builds readable names for leaderboards and keeps their descriptions by id. A LeaderboardInfo
 * turns its token into a display name once, in its constructor, so the text is whatever LocManager
 * answers at that moment. The manager owns the descriptions handed to it and deletes them when it
 * dies, while one global pointer tells callers which manager is current.
 */
#include "online/LeaderboardManager.h"

#include "core/loc/LocManager.h"

#include <cstdio>

namespace Kestrum {

namespace {

LeaderboardManager* g_leaderboardManager = nullptr;

String Localize(const String& key)
{
    // Without a LocManager the key itself becomes the text, so a name can be built with no
    // localisation running.
    const LocManager* const loc = LocManager::GetInstance();
    return loc ? loc->Localize(HString(key)) : key;
}

} // namespace

LeaderboardInfo::LeaderboardInfo(const String& nameToken, const std::int32_t id)
    : m_displayName(MakeDisplayName(nameToken))
    , m_id(id)
{
}

String LeaderboardInfo::MakeDisplayName(const String& nameToken)
{
    static const String adventurePrefix("leaderboard_adventure");
    static const std::uint32_t leaderboardPrefixSize = 12; // "leaderboard_"
    const std::uint32_t found = nameToken.Find(adventurePrefix);
    if (found == String::NotFound)
        return Localize(nameToken);
    // Skips only "leaderboard_": "leaderboard_adventure13_castle_oneplayer" leaves
    // "adventure13_castle_oneplayer", whose last part is "oneplayer" and whose key becomes
    // "Adventure13_castle".
    const String rest = nameToken.Substring(found + leaderboardPrefixSize);
    const std::uint32_t lastSeparator = rest.FindLast(static_cast<UniChar>('_'));
    const String lastPart = lastSeparator == String::NotFound ? String() : rest.Substring(lastSeparator + 1);
    const std::uint32_t keyEnd = lastSeparator == String::NotFound ? rest.GetSize() : lastSeparator;
    String missionKey("A");
    missionKey += rest.Substring(1, keyEnd - 1);

    int adventure = 0;
    // Reads at most two digits, so the key above gives 13 and insane; a key without a number
    // counts as 0 and so as normal.
    if (std::sscanf(missionKey.CStr(), "Adventure%2d_", &adventure) != 1)
        adventure = 0;
    const char* const difficulty = adventure >= 13 ? "difficulty_insane"
                                   : adventure < 7 ? "difficulty_normal"
                                                   : "difficulty_hard";
    const char* const players = lastPart == String("oneplayer")   ? "leaderboard_player_count_one"
                                : lastPart == String("twoplayer") ? "leaderboard_player_count_two"
                                                                  : "leaderboard_player_count_threefour";
    String name = Localize(missionKey);
    name += "-";
    name += Localize(String(difficulty));
    name += "-";
    name += Localize(String(players));
    return name;
}

const LeaderboardInfo::Column* LeaderboardInfo::FindScoreColumn() const
{
    for (const Column& column : m_columns)
        if (column.kind == ScoreColumnKind)
            return &column;
    return nullptr;
}

LeaderboardManager::~LeaderboardManager()
{
    for (auto& node : m_infos)
        delete node.value;
    m_infos.Clear();
    // A manager already replaced through SetInstance must not clear its successor's pointer.
    if (g_leaderboardManager == this)
        g_leaderboardManager = nullptr;
}

LeaderboardManager* LeaderboardManager::GetInstance()
{
    return g_leaderboardManager;
}

void LeaderboardManager::SetInstance(LeaderboardManager* const manager)
{
    g_leaderboardManager = manager;
}

void LeaderboardManager::AddLeaderboardInfo(LeaderboardInfo* const info)
{
    if (!info)
        return;
    // Ownership passes either way, so the caller must not use info afterwards: a refused one is
    // already deleted.
    if (!m_infos.Insert(info->GetId(), info).isNew)
        delete info;
}

LeaderboardInfo* LeaderboardManager::GetLeaderboardInfo(const std::int32_t id) const
{
    LeaderboardInfo* info = nullptr;
    return m_infos.GetValue(id, info) ? info : nullptr;
}

} // namespace Kestrum
