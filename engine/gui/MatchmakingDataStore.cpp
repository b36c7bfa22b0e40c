#include "engine/gui/MatchmakingDataStore.h"

#include "engine/gui/Flash.h"
#include "platform/flash/MovieView.h"

#include <cmath>

namespace Kestrum {

void MatchmakingDataStore::Accept(CallbackProcessor& processor)
{
    processor.Process(String(RequestItemRangeMethod), &MatchmakingDataStore::OnRequestItemRange);
    processor.Process(String(RequestLengthMethod), &MatchmakingDataStore::OnRequestLength);
}

void MatchmakingDataStore::FormatLobbyRow(const LobbyRecord& record)
{
    m_records.PushBack(record);
    String text;
    text.Printf("%s", record.hostName.CStr());
    m_hosts.PushBack(text);
    text.Printf("%u", record.level);
    m_levels.PushBack(text);
    m_difficulties.PushBack(String("Normal"));
    text.Printf("%u/4", record.playerCount);
    m_playerCounts.PushBack(text);
    text.Printf("%u.%u.%u", record.versionMajor, record.versionMinor, record.versionBuild);
    m_versions.PushBack(text);
}

void MatchmakingDataStore::Clear()
{
    m_records.Clear();
    m_hosts.Clear();
    m_levels.Clear();
    m_difficulties.Clear();
    m_playerCounts.Clear();
    m_versions.Clear();
}

const LobbyRecord* MatchmakingDataStore::GetLobby(std::uint32_t index) const
{
    return index < m_records.GetSize() ? &m_records[index] : nullptr;
}

void MatchmakingDataStore::OnRequestLength(const FxDelegateArgs& call)
{
    const auto* store = static_cast<const MatchmakingDataStore*>(call.handler);
    if (!store || call.argCount < 2 || !call.args[0].IsObject()) {
        return;
    }
    const FlashValue count = MakeNumber(store->GetRowCount());
    call.args[0].Invoke(call.args[1].GetString(), nullptr, &count, 1);
}

void MatchmakingDataStore::OnRequestItemRange(const FxDelegateArgs& call)
{
    const auto* store = static_cast<const MatchmakingDataStore*>(call.handler);
    if (!store || !call.movie || call.argCount < 4 || !call.args[2].IsObject()) {
        return;
    }
    const double firstNumber = call.args[0].GetNumber();
    const double lastNumber = call.args[1].GetNumber();
    if (!std::isfinite(firstNumber) || !std::isfinite(lastNumber) || std::trunc(firstNumber) > std::trunc(lastNumber)) {
        return;
    }
    const double rowCount = store->GetRowCount();
    const double first = std::max(0.0, std::trunc(firstNumber));
    const double last = std::min({std::trunc(lastNumber), rowCount - 1.0, first + MaxRowsPerRequest - 1.0});
    FlashValue rows;
    call.movie->CreateArray(&rows);
    for (double at = first; at <= last; at += 1.0) {
        const auto i = static_cast<std::uint32_t>(at);
        FlashValue row;
        call.movie->CreateObject(&row);
        row.SetMember("Host", MakeString(store->m_hosts[i]));
        row.SetMember("Level", MakeString(store->m_levels[i]));
        row.SetMember("Difficulty", MakeString(store->m_difficulties[i]));
        row.SetMember("PlayerCount", MakeString(store->m_playerCounts[i]));
        row.SetMember("Version", MakeString(store->m_versions[i]));
        rows.PushBack(row);
    }
    call.args[2].Invoke(call.args[3].GetString(), nullptr, &rows, 1);
}

} // namespace Kestrum
