#pragma once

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

    void Accept(CallbackProcessor& processor) override;

    void FormatLobbyRow(const LobbyRecord& record);
    void Clear();
    // Null past the last row.
    const LobbyRecord* GetLobby(std::uint32_t index) const;
    std::uint32_t GetRowCount() const { return m_records.GetSize(); }

    static void OnRequestLength(const FxDelegateArgs& call);
    // The range is cut to the rows that exist and to MaxRowsPerRequest rows; a range whose first row is past
    // its last one is refused (no answer).
    static void OnRequestItemRange(const FxDelegateArgs& call);

private:
    Vector<LobbyRecord> m_records;
    Vector<String> m_hosts;
    Vector<String> m_levels;
    Vector<String> m_difficulties;
    Vector<String> m_playerCounts;
    Vector<String> m_versions;
};

} // namespace Kestrum
