/*
 * Keeps the listed lobbies as parallel columns of ready-made text and hands them to the movie on
 * request. AddLobbyRow turns away duplicates, cleans the host name and passes the record to
 * FormatLobbyRow, which extends every column by one. The static request handlers find their store
 * in the call and answer by invoking the method the movie named. One index means the same lobby in
 * all columns, so they must grow and clear together.
 */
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

namespace {

// Lets the address look-ups skip building a lowered copy when there is nothing to lower.
bool HasUpperCaseASCII(const String& text)
{
    for (std::uint32_t i = 0; i < text.GetSize(); ++i) {
        if (text[i] >= 'A' && text[i] <= 'Z')
            return true;
    }
    return false;
}

} // namespace

bool MatchmakingDataStore::CanAddLobbyRow(const String& address) const
{
    if (m_records.GetSize() >= MaxLobbyRows)
        return false;
    // The key must be formed exactly as in AddLobbyRow, or the two would disagree about
    // duplicates.
    return !(HasUpperCaseASCII(address) ? m_addresses.Contains(address.ToLowerASCII()) : m_addresses.Contains(address));
}

bool MatchmakingDataStore::AddLobbyRow(const LobbyRecord& record)
{
    // Tested before the insertion below, so a lobby refused for lack of room leaves no address
    // behind.
    if (m_records.GetSize() >= MaxLobbyRows)
        return false;
    const String& address = record.address;
    const std::uint32_t row = m_records.GetSize();
    // The insertion is the duplicate test and the registration in one step.
    if (!(HasUpperCaseASCII(address) ? m_addresses.Insert(address.ToLowerASCII(), row) : m_addresses.Insert(address, row))
             .isNew)
        return false;
    // The stored record gets the cleaned name too, so GetLobby does not return the raw one.
    LobbyRecord safe = record;
    safe.hostName = SanitizeHostName(record.hostName);
    FormatLobbyRow(safe);
    return true;
}

String MatchmakingDataStore::SanitizeHostName(const String& name)
{
    // Read as unsigned, since bytes from 0x80 up would be negative where char is signed.
    const auto* const bytes = reinterpret_cast<const unsigned char*>(name.CStr());
    const std::uint32_t size = name.GetSize();
    String safe;
    std::uint32_t characters = 0;
    // The limit counts characters, not bytes: 32 four-byte characters take 128 bytes.
    for (std::uint32_t at = 0; at < size && characters < MaxHostNameCharacters;) {
        const unsigned char lead = bytes[at];
        std::uint32_t length = 1;
        std::uint32_t code = lead;
        if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07u;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0Fu;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0x80) {
            ++at; // a stray continuation byte or an invalid lead
            continue;
        }
        // A sequence cut off by the end of the name fails here, before its missing bytes are read.
        bool whole = at + length <= size;
        for (std::uint32_t i = 1; whole && i < length; ++i) {
            whole = (bytes[at + i] & 0xC0u) == 0x80u;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            code = (code << 6) | (bytes[at + i] & 0x3Fu);
        }
        // Refuses overlong forms, such as E0 80 AF for "/". Two-byte forms need no floor, because
        // a lead of C2 already gives at least 0x80.
        const std::uint32_t smallest = length == 4 ? 0x10000u : length == 3 ? 0x800u : 0u;
        const bool valid = whole && code >= smallest && code <= 0x10FFFFu && (code < 0xD800u || code > 0xDFFFu);
        if (!valid) {
            // Only the lead is dropped, so in E2 41 the "A" is still read as a character of its
            // own.
            ++at;
            continue;
        }
        // Besides the control ranges this drops the Unicode line and paragraph separators. Dropped
        // characters do not use up the limit.
        const bool control = code < 0x20u || (code >= 0x7Fu && code <= 0x9Fu) || code == 0x2028u || code == 0x2029u;
        if (!control) {
            safe.Append(name.CStr() + at, length);
            ++characters;
        }
        at += length;
    }
    return safe;
}

void MatchmakingDataStore::FormatLobbyRow(const LobbyRecord& record)
{
    m_records.PushBack(record);
    String text;
    // The name goes in as an argument, so a percent sign in it is plain text.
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
    // If the addresses outlived the rows, lobbies listed before would be refused as duplicates.
    m_addresses.Clear();
    m_hosts.Clear();
    m_levels.Clear();
    m_difficulties.Clear();
    m_playerCounts.Clear();
    m_versions.Clear();
}

const LobbyRecord* MatchmakingDataStore::GetLobby(std::uint32_t index) const
{
    // The pointer leads into the store's own rows; do not keep it across an added row or Clear.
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
    // The ends are compared after truncation, so 3.9 to 3.1 asks for row 3 alone. NaN and
    // infinities get no answer.
    if (!std::isfinite(firstNumber) || !std::isfinite(lastNumber) || std::trunc(firstNumber) > std::trunc(lastNumber)) {
        return;
    }
    const double rowCount = store->GetRowCount();
    const double first = std::max(0.0, std::trunc(firstNumber));
    // With 10 rows, a request for -5 to 20 becomes 0 to 9. An empty store gives a last of -1,
    // possible because the count is a double, and the movie receives an empty array.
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
