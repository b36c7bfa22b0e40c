#pragma once

#include "core/containers/HashTable.h"
#include "core/containers/Vector.h"
#include "core/text/String.h"
#include "engine/gui/FxDelegate.h"
#include "engine/gui/LobbyRecord.h"

#include <cstdint>

namespace Kestrum {

// The rows of the matchmaking screen's game list, one per lobby found, served to the movie's list through
// ExternalInterface: "Matchmaking.requestLength" (target, method) is answered by target[method](count) and
// "Matchmaking.requestItemRange" (first, last, target, method) by target[method](rows).
class MatchmakingDataStore final : public FxDelegateHandler {
public:
    static constexpr const char* RequestItemRangeMethod = "Matchmaking.requestItemRange";
    static constexpr const char* RequestLengthMethod = "Matchmaking.requestLength";
    // Rows answered per range request at most.
    static constexpr std::uint32_t MaxRowsPerRequest = 256;
    // Rows AddLobbyRow keeps at most, and the characters of a host name it shows.
    static constexpr std::uint32_t MaxLobbyRows = 64;
    static constexpr std::uint32_t MaxHostNameCharacters = 32;

    void Accept(CallbackProcessor& processor) override;

    // A lobby reported by the network: false, with nothing added, when a row of its address is listed already
    // or MaxLobbyRows are; else its host name is made safe to show (SanitizeHostName) and the row appended.
    bool AddLobbyRow(const LobbyRecord& record);
    // Whether AddLobbyRow would take a lobby of the address: fewer than MaxLobbyRows rows and none of it.
    bool CanAddLobbyRow(const String& address) const;
    // Appends the record as it is, one text to each column.
    void FormatLobbyRow(const LobbyRecord& record);
    void Clear();
    // The name without control characters or broken UTF-8, cut to MaxHostNameCharacters characters.
    static String SanitizeHostName(const String& name);
    // Null past the last row.
    const LobbyRecord* GetLobby(std::uint32_t index) const;
    std::uint32_t GetRowCount() const { return m_records.GetSize(); }

    static void OnRequestLength(const FxDelegateArgs& call);
    // The range is cut to the rows that exist and to MaxRowsPerRequest rows; a range whose first row is past
    // its last one is refused (no answer).
    static void OnRequestItemRange(const FxDelegateArgs& call);

private:
    Vector<LobbyRecord> m_records;
    // The addresses of the rows AddLobbyRow added, in ASCII lower case.
    HashTable<String, std::uint32_t, MemoryBudgets::UI> m_addresses;
    Vector<String> m_hosts;
    Vector<String> m_levels;
    Vector<String> m_difficulties;
    Vector<String> m_playerCounts;
    Vector<String> m_versions;
};

} // namespace Kestrum
