#pragma once

#include "core/containers/Vector.h"
#include "core/text/String.h"
#include "engine/gui/Flash.h"

#include <cstdint>

namespace Kestrum {

class GUIScreen;
class LeaderboardEntry;
class LeaderboardMenuHost;

// Which rows a page shows: the user's friends, everybody from a rank, or the ranks around the user's own.
enum class LeaderboardMenuFilter : std::int32_t {
    Friends = 0,
    Overall = 1,
    MyScore = 2,
};
constexpr std::int32_t LeaderboardMenuFilterCount = 3;

// The filter's text key: "lobby_friends", "overall" or "my_score"; "invalid" for any other value.
const char* GetLeaderboardFilterName(std::int32_t filter);

// One stick's vertical step, from its axes and the directions it held (-1, 0 or 1 each, kept by the caller): +1 once
// when it is pushed up, -1 once when it is pushed down, 0 otherwise. A push that leans more sideways than up or down
// steps nothing; the stick steps again only after its direction changed.
std::int32_t GetStickVerticalEdge(float x, float y, std::int32_t& xState, std::int32_t& yState);

// One downloaded row as the menu shows it.
struct LeaderboardMenuEntry {
    // The score columns a board may sort by.
    static constexpr std::int32_t NutsScore = 1;
    static constexpr std::int32_t RobotsScore = 3;

    // Well-formed UTF-8 of at most 63 bytes.
    String name;
    std::int64_t nuts = 0;
    std::int64_t robots = 0;
    // 0 for a row without a rank (a missing one, or one outside 1 to the board's size).
    std::int32_t rank = 0;
    std::uint64_t platformUserId = 0;
    // NutsScore or RobotsScore when that value is the board's sort value, else 0.
    std::int32_t scoreKind = 0;

    // Fills the entry from the row's "GamerTag", "Nuts", "Robots", "Rank" and "PlatformID"; false when the row lacks a
    // "PlatformID" of the unsigned 64-bit type, which makes it no entry.
    bool ReadFromRow(const LeaderboardEntry& row);
    // Ranked entries first, lower rank first; equal ranks by name, byte by byte.
    bool operator<(const LeaderboardMenuEntry& other) const;
};

// The leaderboard menu: one board's rows, ten to a page, for one filter and difficulty, over the plain screen
// "LeaderboardMain". It asks the leaderboard manager for rows and polls it once a frame; while it waits, input that
// changes what is shown is ignored. The application owns it, opens and shows it, updates it every frame and deletes it;
// it closes when its screen goes, when its user signs out, or when told, and then ignores everything.
class LeaderboardMenu {
public:
    static constexpr std::uint32_t RowsPerPage = 10;
    static constexpr std::int32_t NoLeaderboard = -1;
    static constexpr std::uint32_t NoDevice = 4;
    // Request states.
    static constexpr std::int32_t WaitingForRows = 0;
    static constexpr std::int32_t Ready = 1;

    explicit LeaderboardMenu(LeaderboardMenuHost& host);
    virtual ~LeaderboardMenu();
    LeaderboardMenu(const LeaderboardMenu&) = delete;
    LeaderboardMenu& operator=(const LeaderboardMenu&) = delete;

    // 100 for friends, 10 for the others; 0 outside the filters.
    virtual std::int32_t GetRowsPerRequest(std::int32_t filter) const;

    // "LeaderboardMain": the screen and its movie.
    static const char* GetMovieName();

    // The board (NoLeaderboard: the first) and the filter (one outside the filters: friends); the first request.
    void Open(std::uint32_t device, std::int32_t leaderboardId, std::int32_t filter);
    // Pushes the screen, fills it and gives it to the device (when it is one of 0 to 3).
    void ShowScreen(std::uint32_t device);
    void Update(float frameSeconds);
    void Close();

    void NextLeaderboard(std::uint32_t device);
    void PreviousLeaderboard(std::uint32_t device);
    void NextAdventure(std::uint32_t device);
    void PreviousAdventure(std::uint32_t device);
    // The next or previous page of the rows held; past them, the next or previous block of ranks when the board has
    // one.
    void NextPage(std::uint32_t device);
    void PreviousPage(std::uint32_t device);
    void NextFilter(std::uint32_t device);
    void PreviousFilter(std::uint32_t device);
    // One row; past the first or last row of those held, a page.
    void MoveSelectionUp(std::uint32_t device);
    void MoveSelectionDown(std::uint32_t device);
    // 0 normal, 1 hard, 2 insane: the difficulty's boards; nothing when it has none.
    void SetDifficulty(std::int32_t difficulty);
    // The selected row's player card; when it cannot be shown to a user who is not signed in, the sign-in.
    void SelectEntry(std::uint32_t device);
    // A row clip of the page ("LeaderboardData<digit>") was pointed at: that row is selected. A name that does not end
    // in a digit changes nothing.
    void HighlightEntry(const String& rowClipName);

    bool IsClosed() const { return m_closed; }
    bool IsOpened() const { return m_opened; }
    std::int32_t GetLeaderboardId() const { return m_leaderboardId; }
    std::int32_t GetFilter() const { return m_filter; }
    std::int32_t GetDifficulty() const { return m_difficulty; }
    std::int32_t GetRequestState() const { return m_requestState; }
    std::int32_t GetSelection() const { return m_selection; }
    std::uint32_t GetPageStart() const { return static_cast<std::uint32_t>(m_selection) / RowsPerPage * RowsPerPage; }
    const Vector<LeaderboardMenuEntry, MemoryBudgets::UI>& GetRows() const { return m_rows; }
    // The smallest and largest rank received, and what the manager reported of the board.
    std::int32_t GetFirstRank() const { return m_firstRank; }
    std::int32_t GetLastRank() const { return m_lastRank; }
    std::int32_t GetFirstRankAvailable() const { return m_firstRankAvailable; }
    std::int32_t GetLastRankAvailable() const { return m_lastRankAvailable; }
    std::int32_t GetTotalEntries() const { return m_totalEntries; }
    std::int32_t GetScoreColumn() const { return m_scoreColumn; }
    bool IsRefreshPending() const { return m_refreshPending; }
    std::uint32_t GetDevice() const { return m_device; }

private:
    void ReadScoreColumnKind();
    void ResetPaging();
    void RequestRows(std::uint32_t device);
    void CollectRows();
    void OnRowDownloaded(const LeaderboardEntry& row);
    void SetRequestState(std::int32_t state);
    void ClampSelection();
    void MarkSelectOwnRow();
    void SelectOwnRow();
    bool IsOwnRow(const LeaderboardMenuEntry& entry, const String& userName, std::uint64_t userId) const;
    void SetLeaderboard(std::int32_t id, std::uint32_t device);
    void StepFilter(std::uint32_t device, std::int32_t step);
    void HandleStickNavigation();
    void UpdateScreen();
    void RefreshWidgets(GUIScreen& screen);
    void UpdateFilterLabel(const FlashValue& title) const;
    void UpdateTitle(const FlashValue& title) const;
    void UpdatePlayerCount(const FlashValue& title) const;
    void UpdateRows(const FlashValue& main) const;
    void UpdateDifficultySplats(const FlashValue& title) const;
    void BindInput(GUIScreen& screen);

    LeaderboardMenuHost& m_host;
    std::int32_t m_leaderboardId = NoLeaderboard;
    std::int32_t m_filter = static_cast<std::int32_t>(LeaderboardMenuFilter::Overall);
    // The rank the next request starts at; while rows arrive, the smallest received (-1 before the first).
    std::int32_t m_firstRank = 1;
    std::int32_t m_lastRank = 1;
    std::int32_t m_firstRankAvailable = 1;
    std::int32_t m_lastRankAvailable = 1;
    std::int32_t m_totalEntries = 0;
    bool m_requestIssued = false;
    std::int32_t m_scoreColumn = 0;
    Vector<LeaderboardMenuEntry, MemoryBudgets::UI> m_rows;
    std::int32_t m_difficulty = 0;
    bool m_closed = false;
    bool m_opened = false;
    std::int32_t m_requestState = Ready;
    bool m_refreshPending = true;
    std::int32_t m_rowsPerRequest[LeaderboardMenuFilterCount] = {100, 10, 10};
    std::int32_t m_selection = 0;
    bool m_selectOwnRowPending = false;
    std::uint32_t m_device = NoDevice;
    // Left stick X and Y, right stick X and Y.
    std::int32_t m_stickStates[4] = {};
    // The screen whose bindings and listeners are in place.
    const GUIScreen* m_boundScreen = nullptr;
};

} // namespace Kestrum
