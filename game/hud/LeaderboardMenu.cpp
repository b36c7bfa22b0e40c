/*
 * Runs a leaderboard screen: it asks the online manager for a block of ranks, keeps the returned
 * rows sorted and draws one page of them in a Flash movie. Open starts the first request; Update
 * then polls for its end, collects the rows and redraws when m_refreshPending is set. Navigation
 * either moves m_selection within the loaded rows or starts another request, and is ignored while
 * one is running. ShowScreen must have put the movie up before an opened menu first redraws, since
 * a missing screen closes the menu.
 */
#include "game/hud/LeaderboardMenu.h"

#include "core/events/GameEventManager.h"
#include "core/loc/LocManager.h"
#include "core/text/HString.h"
#include "core/text/Utf8.h"
#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "engine/input/InputManager.h"
#include "game/hud/HUDMovie.h"
#include "game/services/GUIFormatKeys.h"
#include "game/services/LeaderboardMenuHost.h"
#include "online/LeaderboardManager.h"
#include "online/SteamLeaderboardManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace Kestrum {

namespace {

// Names both the pushed screen and the clip under the movie's root.
constexpr const char* MovieName = "LeaderboardMain";
// Type codes compared with LeaderboardValue::GetType: the first marks a value read as unsigned
// 64-bit, the second the column that ReadFromRow takes as the score.
constexpr std::int32_t PlatformIdType = 2;
constexpr std::int32_t SortValueType = 4;

// Indexed by filter number, so the order must follow LeaderboardMenuFilter. The strings are also
// the localization keys of the filter label.
constexpr const char* FilterNames[LeaderboardMenuFilterCount] = {"lobby_friends", "overall", "my_score"};

// The GUI events the screen's bindings and movie items raise.
struct BindingEvent {
    const char* binding;
    const char* event;
};
// BindInput looks each event up by name and passes over a row whose event is not registered, so a
// misspelt name leaves that button unbound.
constexpr BindingEvent BindingEvents[] = {
    {"UI.Back", "GUI.Leaderboards.Back"},
    {"UI.BumperRight", "GUI.Leaderboards.NextLeaderboard"},
    {"UI.BumperLeft", "GUI.Leaderboards.PrevLeaderboard"},
    {"UI.TriggerRight", "GUI.Leaderboards.NextLeaderboardAdventure"},
    {"UI.TriggerLeft", "GUI.Leaderboards.PrevLeaderboardAdventure"},
    {"UI.Down", "GUI.Leaderboards.NextPage"},
    {"UI.Up", "GUI.Leaderboards.PrevPage"},
    {"UI.Right", "GUI.Leaderboards.NextFilter"},
    {"UI.Left", "GUI.Leaderboards.PrevFilter"},
    {"UI.Select", "GUI.Leaderboards.Select"},
};

struct ItemEvent {
    const char* path;
    const char* type;
    const char* event;
};
constexpr ItemEvent ItemEvents[] = {
    {"LeaderboardMain.TitleMC.ButtonShadows.$helpbar_back", "click", "GUI.Leaderboards.MouseBack"},
    {"LeaderboardMain.TitleMC.next", "click", "GUI.Leaderboards.NextLeaderboardMouse"},
    {"LeaderboardMain.TitleMC.prev", "click", "GUI.Leaderboards.PrevLeaderboardMouse"},
    {"LeaderboardMain.TitleMC.next_adventure", "click", "GUI.Leaderboards.NextLeaderboardAdventureMouse"},
    {"LeaderboardMain.TitleMC.prev_adventure", "click", "GUI.Leaderboards.PrevLeaderboardAdventureMouse"},
    {"LeaderboardMain.Stats.pg_down", "click", "GUI.Leaderboards.NextPageMouse"},
    {"LeaderboardMain.Stats.pg_up", "click", "GUI.Leaderboards.PrevPageMouse"},
    {"LeaderboardMain.TitleMC.ButtonShadows.$leaderboard_next_filter", "click", "GUI.Leaderboards.NextFilterMouse"},
    {"LeaderboardMain.TitleMC.ButtonShadows.$leaderboard_prev_filter", "click", "GUI.Leaderboards.PrevFilterMouse"},
    {"_root", "select", "GUI.Leaderboards.MouseSelect"},
    {"_root", "highlight", "GUI.Leaderboards.Highlight"},
    {"LeaderboardMain.TitleMC.$difficulty_normal", "click", "GUI.Leaderboards.NormalAdventures"},
    {"LeaderboardMain.TitleMC.$difficulty_hard", "click", "GUI.Leaderboards.HardAdventures"},
    {"LeaderboardMain.TitleMC.$difficulty_insane", "click", "GUI.Leaderboards.InsaneAdventures"},
};

// Indexed by difficulty, 0 to 2, the range SetDifficulty accepts.
constexpr const char* DifficultyButtons[] = {"$difficulty_normal", "$difficulty_hard", "$difficulty_insane"};

// The name is built on the first call and the same object is returned afterwards; the other column
// functions work alike.
const HString& RankColumn()
{
    static const HString name("Rank");
    return name;
}

const HString& GamerTagColumn()
{
    static const HString name("GamerTag");
    return name;
}

const HString& NutsColumn()
{
    static const HString name("Nuts");
    return name;
}

const HString& RobotsColumn()
{
    static const HString name("Robots");
    return name;
}

const HString& PlatformIdColumn()
{
    static const HString name("PlatformID");
    return name;
}

// Signed 32-bit numbers widened, 64-bit ones as they are, the unsigned one's bits; 0 for the other types.
std::int64_t ToInt64(const LeaderboardValue& value)
{
    return value.GetType() == PlatformIdType ? static_cast<std::int64_t>(value.GetUInt64()) : value.GetInt64();
}

// A rank in 1 to the largest Int32; 0 for anything else.
std::int32_t ReadRank(const LeaderboardEntry& row)
{
    LeaderboardValue value;
    if (!row.GetValue(RankColumn(), value))
        return 0;
    // The range is tested at 64 bits, before narrowing, so 4294967301 gives 0 and not a believable
    // rank of 5.
    const std::int64_t rank = ToInt64(value);
    return rank >= 1 && rank <= INT32_MAX ? static_cast<std::int32_t>(rank) : 0;
}

std::int32_t SignOf(const float value)
{
    return value > 0.0f ? 1 : value < 0.0f ? -1 : 0;
}

void SetText(const FlashValue& field, const String& text)
{
    HUDMovie::SetText(field, std::string_view(text.CStr(), text.GetSize()));
}

String LocalizeKey(const char* key)
{
    return Localize(HString(key));
}

} // namespace

const char* GetLeaderboardFilterName(const std::int32_t filter)
{
    return filter >= 0 && filter < LeaderboardMenuFilterCount ? FilterNames[filter] : "invalid";
}

// Turns a held stick into single steps: the result is 1 or -1 when y takes a new sign and 0 while
// it keeps it. From rest, x = 0 and y = -0.8 return -1 and store -1 in yState; the same reading
// next time returns 0. The caller must keep a separate pair of states for each stick.
std::int32_t GetStickVerticalEdge(const float x, const float y, std::int32_t& xState, std::int32_t& yState)
{
    const std::int32_t xSign = SignOf(x);
    const std::int32_t ySign = SignOf(y);
    const bool leansSideways = std::fabs(y) < std::fabs(x);
    if (xSign != xState) {
        // x is recorded from rest only on a sideways lean, and it has no part in the returned
        // step.
        if (xState != 0)
            xState = xSign;
        if (leansSideways && xSign != 0)
            xState = xSign;
    }
    if (ySign == yState)
        return 0;
    if (yState != 0)
        yState = ySign;
    // A sideways lean holds a step back without using it up: from rest, x = 0.9 and y = 0.3 leave
    // yState at 0, so x = 0.1 and y = 0.3 afterwards still return 1.
    if (leansSideways || ySign == 0)
        return 0;
    yState = ySign;
    return ySign;
}

bool LeaderboardMenuEntry::ReadFromRow(const LeaderboardEntry& row)
{
    LeaderboardValue value;
    // A row without a platform id is refused, since SelectEntry and IsOwnRow identify the player
    // by it.
    if (!row.GetValue(PlatformIdColumn(), value) || value.GetType() != PlatformIdType)
        return false;
    platformUserId = value.GetUInt64();
    // The limit counts bytes, not characters. A row without a gamer tag is kept with an empty
    // name.
    name = row.GetValue(GamerTagColumn(), value)
               ? MakeBoundedUTF8(value.ToString().CStr(), SteamLeaderboardManager::MaxGamerTagBytes)
               : String();
    scoreKind = 0;
    nuts = 0;
    robots = 0;
    // Both numbers are read when present, but only a column of the sort type sets scoreKind. If
    // both have that type, robots wins as the later test.
    if (row.GetValue(NutsColumn(), value)) {
        nuts = ToInt64(value);
        if (value.GetType() == SortValueType)
            scoreKind = NutsScore;
    }
    if (row.GetValue(RobotsColumn(), value)) {
        robots = ToInt64(value);
        if (value.GetType() == SortValueType)
            scoreKind = RobotsScore;
    }
    rank = ReadRank(row);
    return true;
}

// Sorts by rising rank, unranked rows last and equal ranks by name: 3, 0, 1 becomes 1, 3, 0.
// std::sort needs a strict ordering, so rows equal in rank and name must compare false both ways.
bool LeaderboardMenuEntry::operator<(const LeaderboardMenuEntry& other) const
{
    if (rank == other.rank)
        return std::strcmp(name.CStr(), other.name.CStr()) < 0;
    if (rank == 0)
        return false;
    if (other.rank == 0)
        return true;
    return rank < other.rank;
}

LeaderboardMenu::LeaderboardMenu(LeaderboardMenuHost& host)
    : m_host(host)
    , m_leaderboardId(host.GetFirstLeaderboardId())
{
}

LeaderboardMenu::~LeaderboardMenu()
{
    // Close queues its GUI request on each call, so a menu already closed is left alone.
    if (!m_closed)
        Close();
}

std::int32_t LeaderboardMenu::GetRowsPerRequest(const std::int32_t filter) const
{
    return filter >= 0 && filter < LeaderboardMenuFilterCount ? m_rowsPerRequest[filter] : 0;
}

const char* LeaderboardMenu::GetMovieName()
{
    return MovieName;
}

// The order matters: the board is set before its score column is read, the filter before
// MarkSelectOwnRow tests it, and the paging before RequestRows takes its start rank from it. A
// filter out of range falls back to friends.
void LeaderboardMenu::Open(const std::uint32_t device, const std::int32_t leaderboardId, const std::int32_t filter)
{
    m_device = device;
    m_leaderboardId = leaderboardId == NoLeaderboard ? m_host.GetFirstLeaderboardId() : leaderboardId;
    ReadScoreColumnKind();
    m_filter = filter >= 0 && filter < LeaderboardMenuFilterCount
                   ? filter
                   : static_cast<std::int32_t>(LeaderboardMenuFilter::Friends);
    ResetPaging();
    MarkSelectOwnRow();
    RequestRows(device);
    // UpdateScreen does nothing until this is set, so a menu not yet opened is not closed for want
    // of a screen.
    m_opened = true;
}

// The kind stays 0 when the board's info or a known score column is missing; UpdateRows then hides
// the header and prints 0 as the score of ranked rows.
void LeaderboardMenu::ReadScoreColumnKind()
{
    m_scoreColumn = 0;
    const LeaderboardManager* const manager = LeaderboardManager::GetInstance();
    const LeaderboardInfo* const info = manager ? manager->GetLeaderboardInfo(m_leaderboardId) : nullptr;
    const LeaderboardInfo::Column* const column = info ? info->FindScoreColumn() : nullptr;
    if (!column)
        return;
    if (column->name == NutsColumn())
        m_scoreColumn = LeaderboardMenuEntry::NutsScore;
    else if (column->name == RobotsColumn())
        m_scoreColumn = LeaderboardMenuEntry::RobotsScore;
}

// Prepares a fresh query from rank 1. Clearing m_requestIssued makes the next "my score" request
// look around the user again instead of paging through everybody.
void LeaderboardMenu::ResetPaging()
{
    m_firstRank = 1;
    m_lastRank = 1;
    m_firstRankAvailable = 1;
    m_lastRankAvailable = 1;
    m_totalEntries = 0;
    m_requestIssued = false;
    m_refreshPending = true;
}

void LeaderboardMenu::ShowScreen(const std::uint32_t device)
{
    GUIManager* const gui = GUIManager::GetInstance();
    GUIScreen* const screen = gui ? dynamic_cast<GUIScreen*>(gui->PushScreen(String(MovieName))) : nullptr;
    if (!screen)
        return;
    // Fills the widgets and binds the input at once, without waiting for an Update.
    RefreshWidgets(*screen);
    if (device < NoDevice)
        screen->SetControllingDevice(static_cast<std::int32_t>(device));
}

// The first request of "my score" asks for the rows around the user; the pages after it ask for everybody's ranks from
// a start rank.
void LeaderboardMenu::RequestRows(const std::uint32_t device)
{
    if (m_requestState != Ready)
        return;
    m_rows.Clear();
    const std::int32_t kind = m_requestIssued && m_filter == static_cast<std::int32_t>(LeaderboardMenuFilter::MyScore)
                                  ? static_cast<std::int32_t>(LeaderboardMenuFilter::Overall)
                                  : m_filter;
    const std::int32_t start = m_firstRank;
    // As unsigned, -1 is 4294967295, so the first rank to arrive replaces it in OnRowDownloaded.
    // The start rank has to be saved before this line overwrites it.
    m_firstRank = -1;
    LeaderboardManager* const manager = LeaderboardManager::GetInstance();
    const std::int32_t result =
        manager ? manager->RequestScores(device, m_leaderboardId, start, kind, GetRowsPerRequest(kind))
                : LeaderboardManager::RequestFailed;
    // A request that fails to start leaves the state at Ready with no rows and the paging back at
    // rank 1, so the screen shows NoResults and the next attempt begins afresh.
    m_requestIssued = result == LeaderboardManager::RequestStarted;
    if (m_requestIssued)
        SetRequestState(WaitingForRows);
    else
        ResetPaging();
}

void LeaderboardMenu::Update(float)
{
    if (m_closed)
        return;
    if (!m_host.IsLocalUserSignedIn(m_device)) {
        Close();
        return;
    }
    // The stick is not read while rows load, so its stored states stand still: a stick held down
    // throughout a load does not count as a new push when the rows arrive.
    if (m_requestState == Ready && !m_rows.IsEmpty())
        HandleStickNavigation();
    if (m_requestState == WaitingForRows) {
        LeaderboardManager* const manager = LeaderboardManager::GetInstance();
        // A missing manager counts as finished, so CollectRows ends the wait with a failed read
        // and the menu does not stay on Loading.
        if (!manager || !manager->IsBusy())
            CollectRows();
    }
    // Redrawing comes last, so one pass shows what both the stick and the collected rows changed.
    if (m_refreshPending)
        UpdateScreen();
}

void LeaderboardMenu::CollectRows()
{
    LeaderboardManager* const manager = LeaderboardManager::GetInstance();
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t total = 0;
    // The rows come in through OnRowDownloaded, which fills m_rows and widens the loaded rank
    // range.
    const std::int32_t result =
        manager
            ? manager->ReadScores(LeaderboardManager::RowCallback::FromMember<&LeaderboardMenu::OnRowDownloaded>(this),
                                  first, last, total)
            : LeaderboardManager::ReadFailed;
    // After a failed read there are no ranks to page to, and with a total of 0 the loop below
    // takes the rank from any rows that did arrive.
    if (result != LeaderboardManager::ReadDone) {
        first = 0;
        last = 0;
        total = 0;
    }
    m_firstRankAvailable = first;
    m_lastRankAvailable = last;
    m_totalEntries = total;
    // A rank beyond the board's size is no rank the board has.
    for (LeaderboardMenuEntry& entry : m_rows)
        if (entry.rank > total)
            entry.rank = 0;
    // Sorted only after the loop has cleared ranks, so those rows go to the end with the unranked
    // ones.
    std::sort(m_rows.begin(), m_rows.end());
    std::fprintf(stderr, "GUI: leaderboard %d: %u rows, ranks %d to %d of %d\n", static_cast<int>(m_leaderboardId),
                 static_cast<unsigned>(m_rows.GetSize()), static_cast<int>(first), static_cast<int>(last),
                 static_cast<int>(total));
    // Has to follow the sort, because it may call SelectOwnRow, which stores an index into m_rows.
    SetRequestState(Ready);
}

// The rank range follows the rows that carry a rank; the first rank starts at -1, the largest as unsigned.
void LeaderboardMenu::OnRowDownloaded(const LeaderboardEntry& row)
{
    const std::int32_t rank = ReadRank(row);
    // With m_lastRank at 0 beforehand, ranks 12, 11 and 13 leave a range of 11 to 13. A row that
    // ReadFromRow refuses still counts here, so the next block starts beyond it.
    if (rank > 0) {
        if (static_cast<std::uint32_t>(rank) < static_cast<std::uint32_t>(m_firstRank))
            m_firstRank = rank;
        if (rank > m_lastRank)
            m_lastRank = rank;
    }
    LeaderboardMenuEntry entry;
    if (entry.ReadFromRow(row))
        m_rows.PushBack(entry);
}

// A change of state asks for a redraw. On the way to WaitingForRows the rows are already cleared,
// so ClampSelection also puts the selection back to 0.
void LeaderboardMenu::SetRequestState(const std::int32_t state)
{
    if (state != m_requestState) {
        m_refreshPending = true;
        if (state == Ready && m_selectOwnRowPending)
            SelectOwnRow();
    }
    m_requestState = state;
    ClampSelection();
}

void LeaderboardMenu::ClampSelection()
{
    const std::int32_t before = m_selection;
    // The empty case is handled apart because std::clamp is undefined when the upper bound, here
    // -1, is below the lower one.
    m_selection = m_rows.IsEmpty() ? 0 : std::clamp(m_selection, 0, static_cast<std::int32_t>(m_rows.GetSize()) - 1);
    if (m_selection != before)
        m_refreshPending = true;
}

// The user's row can only be looked for once rows have arrived, so the wish is kept in a flag that
// SetRequestState acts on when the state turns to Ready.
void LeaderboardMenu::MarkSelectOwnRow()
{
    if (m_filter == static_cast<std::int32_t>(LeaderboardMenuFilter::MyScore))
        m_selectOwnRowPending = true;
}

// Settles on the first row when there is no device or the user is not among the loaded rows.
void LeaderboardMenu::SelectOwnRow()
{
    m_selectOwnRowPending = false;
    m_selection = 0;
    if (m_device >= NoDevice)
        return;
    const String userName = m_host.GetLocalUserName(m_device);
    const std::uint64_t userId = m_host.GetPlatformUserId(m_device);
    for (std::uint32_t index = 0; index < m_rows.GetSize(); ++index) {
        if (IsOwnRow(m_rows[index], userName, userId)) {
            m_selection = static_cast<std::int32_t>(index);
            return;
        }
    }
}

// Names are the players' own choice and may repeat: the platform id tells the user's row when the user has one.
bool LeaderboardMenu::IsOwnRow(const LeaderboardMenuEntry& entry, const String& userName,
                               const std::uint64_t userId) const
{
    return userId != 0 ? entry.platformUserId == userId : entry.name == userName;
}

void LeaderboardMenu::UpdateScreen()
{
    if (m_closed || !m_opened)
        return;
    ClampSelection();
    GUIManager* const gui = GUIManager::GetInstance();
    GUIScreen* const screen = gui ? gui->FindGUIScreen(String(MovieName)) : nullptr;
    if (!screen)
        Close();
    else
        RefreshWidgets(*screen);
}

// Once m_closed is set, Update and UpdateScreen return at once. The log line is written on the
// first call only, while the screen request is queued on each.
void LeaderboardMenu::Close()
{
    if (!m_closed)
        std::fprintf(stderr, "GUI: leaderboard menu closed\n");
    m_closed = true;
    if (GUIManager* const gui = GUIManager::GetInstance())
        gui->QueueScreenRequestByName(String(MovieName));
}

// Redraws every widget from the current state, so one flag is enough for any kind of change.
void LeaderboardMenu::RefreshWidgets(GUIScreen& screen)
{
    const FlashValue main = HUDMovie::Child(screen.GetFlash().GetRoot(), MovieName);
    const FlashValue title = HUDMovie::Child(main, "TitleMC");
    UpdateFilterLabel(title);
    UpdateTitle(title);
    UpdatePlayerCount(title);
    UpdateRows(main);
    UpdateDifficultySplats(title);
    BindInput(screen);
    m_refreshPending = false;
}

void LeaderboardMenu::UpdateFilterLabel(const FlashValue& title) const
{
    const FlashValue filter = HUDMovie::Child(title, "Filter");
    if (!filter.IsObject())
        return;
    const String text = LocalizeKey(GetLeaderboardFilterName(m_filter));
    SetText(HUDMovie::Child(filter, "Filter0"), text);
    SetText(HUDMovie::Child(filter, "Filter1"), text);
}

void LeaderboardMenu::UpdateTitle(const FlashValue& title) const
{
    const LeaderboardManager* const manager = LeaderboardManager::GetInstance();
    const LeaderboardInfo* const info = manager ? manager->GetLeaderboardInfo(m_leaderboardId) : nullptr;
    // A board without info gets a fixed title, so the previous board's name does not stay up.
    const String name = info ? info->GetDisplayName() : String(SteamLeaderboardManager::InvalidLeaderboardName);
    const FlashValue level = HUDMovie::Child(title, "LevelTitle");
    SetText(HUDMovie::Child(level, "LevelTitle0"), name);
    SetText(HUDMovie::Child(level, "LevelTitle1"), name);
}

void LeaderboardMenu::UpdatePlayerCount(const FlashValue& title) const
{
    // The count is the size of the whole board as last read, not the number of loaded rows; after
    // ResetPaging it is 0 until a read succeeds.
    const String text = FormatGUIText(HString("leaderboard_player_count"), m_totalEntries);
    const FlashValue count = HUDMovie::Child(title, "PlayerCount");
    SetText(HUDMovie::Child(count, "PlayerCount0"), text);
    SetText(HUDMovie::Child(count, "PlayerCount1"), text);
}

void LeaderboardMenu::UpdateRows(const FlashValue& main) const
{
    const FlashValue stats = HUDMovie::Child(main, "Stats");
    if (!stats.IsObject())
        return;
    const FlashValue header = HUDMovie::Child(stats, "LeaderboardHeader");
    if (header.IsObject()) {
        const FlashValue rank = HUDMovie::Child(header, "Rank");
        const FlashValue gamerTag = HUDMovie::Child(header, "Gamertag");
        const FlashValue score = HUDMovie::Child(header, "Nuts");
        // The header appears complete or not at all: an unknown score kind or one missing field
        // hides it.
        const bool shown = m_scoreColumn != 0 && rank.IsObject() && gamerTag.IsObject() && score.IsObject();
        HUDMovie::SetVisible(header, shown);
        if (shown) {
            SetText(rank, LocalizeKey("leaderboard_rank"));
            SetText(gamerTag, LocalizeKey("gamertag"));
            SetText(score, LocalizeKey(m_scoreColumn == LeaderboardMenuEntry::NutsScore ? "leaderboard_nuts"
                                                                                        : "leaderboard_robotskilled"));
        }
    }
    // Tested before the empty case, because RequestRows clears the rows and a running request
    // would otherwise show as NoResults.
    if (m_requestState == WaitingForRows) {
        stats.GotoAndStop("Loading");
        return;
    }
    if (m_rows.IsEmpty()) {
        stats.GotoAndStop("NoResults");
        return;
    }
    stats.GotoAndStop("Default");
    // Without a device the name is empty and the id 0, which IsOwnRow would match to a nameless
    // row; hence the second device test before Highlight is chosen.
    const String userName = m_device < NoDevice ? m_host.GetLocalUserName(m_device) : String();
    const std::uint64_t userId = m_device < NoDevice ? m_host.GetPlatformUserId(m_device) : 0;
    const std::uint32_t pageStart = GetPageStart();
    for (std::uint32_t slot = 0; slot < RowsPerPage; ++slot) {
        char clipName[32];
        // Slot 3 gives LeaderboardData3. HighlightEntry reads the slot back from the last digit,
        // so the two must stay in step.
        std::snprintf(clipName, sizeof(clipName), "LeaderboardData%u", static_cast<unsigned>(slot));
        const FlashValue clip = HUDMovie::Child(stats, clipName);
        if (!clip.IsObject())
            continue;
        const std::uint32_t index = pageStart + slot;
        if (index >= m_rows.GetSize()) {
            // Without this, a short last page would go on showing rows of the page before.
            HUDMovie::SetVisible(clip, false);
            continue;
        }
        HUDMovie::SetVisible(clip, true);
        const LeaderboardMenuEntry& entry = m_rows[index];
        String rankText("--");
        String scoreText("--");
        if (entry.rank > 0) {
            const std::int64_t score = m_scoreColumn == LeaderboardMenuEntry::NutsScore     ? entry.nuts
                                       : m_scoreColumn == LeaderboardMenuEntry::RobotsScore ? entry.robots
                                                                                            : 0;
            rankText.Printf("%d", static_cast<int>(entry.rank));
            // Prints the low 32 bits of the score as a signed number.
            scoreText.Printf("%d", static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(score))));
            clip.GotoAndStop(m_device < NoDevice && IsOwnRow(entry, userName, userId) ? "Highlight" : "Default");
        } else {
            clip.GotoAndStop("NoScore");
        }
        // Comes after the other frame changes so that Selected wins over Highlight, Default and
        // NoScore.
        if (static_cast<std::int32_t>(index) == m_selection)
            clip.GotoAndStop("Selected");
        // Looked up after the frame change, since a Flash frame can hold text fields of its own.
        const FlashValue rank = HUDMovie::Child(clip, "Rank");
        const FlashValue gamerTag = HUDMovie::Child(clip, "Gamertag");
        const FlashValue score = HUDMovie::Child(clip, "Nuts");
        if (rank.IsObject() && gamerTag.IsObject() && score.IsObject()) {
            SetText(gamerTag, entry.name);
            SetText(rank, rankText);
            SetText(score, scoreText);
        }
    }
}

// Hides all three marks before showing one, so the earlier choice does not stay lit. A difficulty
// outside 0 to 2 leaves none shown.
void LeaderboardMenu::UpdateDifficultySplats(const FlashValue& title) const
{
    for (std::int32_t difficulty = 0; difficulty < 3; ++difficulty)
        HUDMovie::SetVisible(HUDMovie::Child(HUDMovie::Child(title, DifficultyButtons[difficulty]), "splat"), false);
    if (m_difficulty >= 0 && m_difficulty < 3)
        HUDMovie::SetVisible(HUDMovie::Child(HUDMovie::Child(title, DifficultyButtons[m_difficulty]), "splat"), true);
}

// Each binding and listener replaces the earlier one of the same binding or item, so a screen is bound once.
void LeaderboardMenu::BindInput(GUIScreen& screen)
{
    GameEventManager* const events = GameEventManager::GetInstance();
    // Without an event manager m_boundScreen is left as it was, so a later redraw tries again.
    if (!events || m_boundScreen == &screen)
        return;
    m_boundScreen = &screen;
    for (const BindingEvent& binding : BindingEvents) {
        const std::int32_t id = events->FindEvent(String(binding.event));
        if (id != GameEventManager::InvalidEventId)
            screen.RegisterCallback(String(binding.binding), id);
    }
    Flash flash = screen.GetFlash();
    for (const ItemEvent& item : ItemEvents) {
        const std::int32_t id = events->FindEvent(String(item.event));
        if (id != GameEventManager::InvalidEventId)
            flash.AddEventListener(String(item.path), String(item.type), id);
    }
}

void LeaderboardMenu::HandleStickNavigation()
{
    const InputManager* const input = InputManager::GetInstance();
    if (!input || m_device >= NoDevice)
        return;
    static const String names[4] = {String("UI.MovementX"), String("UI.MovementY"), String("UI.RightThumbstickX"),
                                    String("UI.RightThumbstickY")};
    float axes[4];
    for (std::uint32_t axis = 0; axis < 4; ++axis)
        axes[axis] = input->GetBindingAxisValue(names[axis], m_device);
    // Both sticks are evaluated before either is acted on, so a push on each in the same update is
    // used up together and moves one row, not two.
    const std::int32_t left = GetStickVerticalEdge(axes[0], axes[1], m_stickStates[0], m_stickStates[1]);
    const std::int32_t right = GetStickVerticalEdge(axes[2], axes[3], m_stickStates[2], m_stickStates[3]);
    // When the sticks disagree, down wins.
    if (left == -1 || right == -1)
        MoveSelectionDown(m_device);
    else if (left == 1 || right == 1)
        MoveSelectionUp(m_device);
}

void LeaderboardMenu::MoveSelectionUp(const std::uint32_t device)
{
    if (m_requestState != Ready || m_rows.IsEmpty())
        return;
    if (m_selection > 0) {
        --m_selection;
        m_refreshPending = true;
    } else {
        // Above the first loaded row, PreviousPage asks for the ranks before this block, if the
        // board has them.
        PreviousPage(device);
    }
    ClampSelection();
}

void LeaderboardMenu::MoveSelectionDown(const std::uint32_t device)
{
    if (m_requestState != Ready || m_rows.IsEmpty())
        return;
    if (m_selection < static_cast<std::int32_t>(m_rows.GetSize()) - 1) {
        ++m_selection;
        m_refreshPending = true;
    } else {
        // Below the last loaded row, NextPage asks for the next block or, at the end of the board,
        // stays on the last row.
        NextPage(device);
    }
    ClampSelection();
}

// A block of rows may hold several pages: they are shown before the next block of ranks is asked for.
void LeaderboardMenu::NextPage(const std::uint32_t device)
{
    if (m_requestState != Ready)
        return;
    const std::uint32_t nextPageStart = GetPageStart() + RowsPerPage;
    if (nextPageStart < m_rows.GetSize()) {
        m_selection = static_cast<std::int32_t>(nextPageStart);
        m_refreshPending = true;
    } else if (m_lastRank < m_lastRankAvailable) {
        // With ranks 1 to 100 loaded out of 250, the next request starts at 101. m_lastRank drops
        // to 0 so that OnRowDownloaded can find the largest rank of the new block.
        m_firstRank = m_lastRank + 1;
        m_lastRank = 0;
        m_selection = 0;
        RequestRows(device);
    } else {
        // Nothing follows, so this index lies past the end and ClampSelection brings it back to
        // the last row.
        m_selection = static_cast<std::int32_t>(nextPageStart);
        m_refreshPending = true;
    }
    ClampSelection();
}

void LeaderboardMenu::PreviousPage(const std::uint32_t device)
{
    if (m_requestState != Ready)
        return;
    const std::uint32_t pageStart = GetPageStart();
    if (pageStart > 0) {
        // The last row of the page before.
        m_selection = static_cast<std::int32_t>(pageStart) - 1;
        m_refreshPending = true;
    } else if (m_firstRankAvailable < m_firstRank) {
        // Steps back by one block but not past the first available rank: from 31, with ranks from
        // 1 and blocks of 100, it takes off 30 and starts at 1.
        m_firstRank -= std::min(m_firstRank - m_firstRankAvailable, GetRowsPerRequest(m_filter));
        m_lastRank = 0;
        RequestRows(device);
    } else {
        m_selection = 0;
        m_refreshPending = true;
    }
    ClampSelection();
}

void LeaderboardMenu::NextFilter(const std::uint32_t device)
{
    StepFilter(device, 1);
}

void LeaderboardMenu::PreviousFilter(const std::uint32_t device)
{
    // One step back is written as two forward, because -1 % 3 is -1 in C++: from filter 0, (0 + 2)
    // % 3 gives 2.
    StepFilter(device, LeaderboardMenuFilterCount - 1);
}

// Forward by the step, round the three filters.
void LeaderboardMenu::StepFilter(const std::uint32_t device, const std::int32_t step)
{
    if (m_requestState != Ready)
        return;
    m_selection = 0;
    m_filter = (m_filter + step) % LeaderboardMenuFilterCount;
    ResetPaging();
    // Has to follow the change of m_filter, which it tests.
    MarkSelectOwnRow();
    RequestRows(device);
}

// This and the three methods below test the state because SetLeaderboard does not: during a
// request it would change the board while RequestRows declined to start, and the old board's rows
// would appear under the new title.
void LeaderboardMenu::NextLeaderboard(const std::uint32_t device)
{
    if (m_requestState == Ready)
        SetLeaderboard(m_host.GetNextLeaderboardId(m_leaderboardId, m_difficulty), device);
}

void LeaderboardMenu::PreviousLeaderboard(const std::uint32_t device)
{
    if (m_requestState == Ready)
        SetLeaderboard(m_host.GetPreviousLeaderboardId(m_leaderboardId, m_difficulty), device);
}

void LeaderboardMenu::NextAdventure(const std::uint32_t device)
{
    if (m_requestState == Ready)
        SetLeaderboard(m_host.GetNextAdventureLeaderboardId(m_leaderboardId, m_difficulty), device);
}

void LeaderboardMenu::PreviousAdventure(const std::uint32_t device)
{
    if (m_requestState == Ready)
        SetLeaderboard(m_host.GetPreviousAdventureLeaderboardId(m_leaderboardId, m_difficulty), device);
}

void LeaderboardMenu::SetLeaderboard(const std::int32_t id, const std::uint32_t device)
{
    // When the host returns the current board, the loaded rows and the selection are kept.
    if (id == m_leaderboardId)
        return;
    m_leaderboardId = id;
    MarkSelectOwnRow();
    m_selection = 0;
    ResetPaging();
    ReadScoreColumnKind();
    RequestRows(device);
}

void LeaderboardMenu::SetDifficulty(const std::int32_t difficulty)
{
    if (m_requestState != Ready || difficulty == m_difficulty || difficulty < 0 || difficulty > 2)
        return;
    const std::int32_t id = m_host.GetLeaderboardIdForDifficulty(difficulty);
    // When the host answers with its first board, the difficulty stays as it was too.
    if (id == m_host.GetFirstLeaderboardId())
        return;
    m_difficulty = difficulty;
    SetLeaderboard(id, m_device);
    // The marks are updated directly because SetLeaderboard asks for no redraw when the board is
    // unchanged.
    GUIManager* const gui = GUIManager::GetInstance();
    if (GUIScreen* const screen = gui ? gui->FindGUIScreen(String(MovieName)) : nullptr)
        UpdateDifficultySplats(HUDMovie::Child(HUDMovie::Child(screen->GetFlash().GetRoot(), MovieName), "TitleMC"));
}

void LeaderboardMenu::SelectEntry(const std::uint32_t device)
{
    if (m_requestState != Ready || m_selection < 0 || static_cast<std::uint32_t>(m_selection) >= m_rows.GetSize())
        return;
    // Sign-in is requested only if the card could not be shown and the device has no signed-in
    // user; for a signed-in user a failed card ends the matter.
    if (!m_host.ShowPlayerCard(device, m_rows[static_cast<std::uint32_t>(m_selection)].platformUserId) &&
        !m_host.IsLocalUserSignedIn(device))
        m_host.RequestSignIn(device);
}

void LeaderboardMenu::HighlightEntry(const String& rowClipName)
{
    if (m_requestState != Ready || rowClipName.IsEmpty())
        return;
    // The row is known by the last character of its clip name, so the empty name is turned away
    // first. A single digit covers slots 0 to 9; a name ending in 12 would be read as slot 2.
    const char last = rowClipName.CStr()[rowClipName.GetSize() - 1];
    if (last < '0' || last > '9')
        return;
    // With a page starting at row 10, LeaderboardData3 selects row 13. ClampSelection corrects a
    // slot beyond the last row.
    m_selection = static_cast<std::int32_t>(GetPageStart()) + (last - '0');
    m_refreshPending = true;
    ClampSelection();
}

} // namespace Kestrum
