#include "game/hud/LeaderboardMenu.h"
#include "core/memory/MemoryManager.h"
#include "game/services/LeaderboardMenuHost.h"
#include "game/services/MenuService.h"
#include "online/LeaderboardManager.h"
#include "tests/game/ui/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// Ranks and scores are stored as unsigned 32-bit values, so a rank of -4 goes in as 0xFFFFFFFC and
// reaches the menu as a rank it has to reject. The platform id is stored with type 2, the unsigned
// type without which the menu drops the row.
void FillLeaderboardRow(LeaderboardEntry& row, const std::int32_t rank, const std::string& name,
                        const std::int32_t nuts, const std::uint64_t id)
{
    row.SetValue(HString("Rank"), LeaderboardValue(0, static_cast<std::uint32_t>(rank)));
    row.SetValue(HString("GamerTag"), LeaderboardValue(String(name.c_str())));
    row.SetValue(HString("Nuts"), LeaderboardValue(0, static_cast<std::uint32_t>(nuts)));
    row.SetValue(HString("PlatformID"), LeaderboardValue(2, id));
}

// A board of scores that answers requests as a platform would: friends all at once, overall the ranks from the start
// rank, around the user the ranks about the user's own; what it reports of the board follows the same rules.
class LeaderboardBoardStandIn final : public LeaderboardManager {
public:
    // The rank is kept apart from the place in the list, so a test can add rows with rank 0, a
    // negative rank or one beyond the size of the board.
    struct Score {
        std::int32_t rank;
        std::string name;
        std::int32_t nuts;
        std::uint64_t id;
    };
    struct Request {
        std::int32_t id;
        std::int32_t start;
        std::int32_t kind;
        std::int32_t count;
    };

    // Board 3 scores by "Robots", board 4 has no score column and the others score by "Nuts",
    // which covers the header's three cases. Ids outside 1 to 5 have no info, which is how a test
    // gets an unknown board.
    LeaderboardBoardStandIn()
    {
        for (std::int32_t id = 1; id <= 5; ++id) {
            auto* const info = new (MemoryBudgets::TBD) LeaderboardInfo(String("board"), id);
            if (id == 3)
                info->AddColumn(HString("Robots"), LeaderboardInfo::ScoreColumnKind);
            else if (id != 4)
                info->AddColumn(HString("Nuts"), LeaderboardInfo::ScoreColumnKind);
            AddLeaderboardInfo(info);
        }
    }

    // Rank r gets the name P and r in two digits, 1001 - r nuts and the id 99 + r. Rank 13, for
    // example, is "P13" with 988 nuts and id 112; the expected values in the tests below follow
    // from this.
    void Fill(std::int32_t count)
    {
        scores.clear();
        for (std::int32_t index = 0; index < count; ++index) {
            char name[16];
            std::snprintf(name, sizeof(name), "P%02d", static_cast<int>(index + 1));
            scores.push_back({index + 1, name, 1000 - index, 100u + static_cast<std::uint64_t>(index)});
        }
    }

    std::int32_t RequestScores(std::uint32_t, std::int32_t id, std::int32_t start, std::int32_t kind,
                               std::int32_t count) override
    {
        // A refused request is neither recorded nor left pending, so the length of requests counts
        // only the accepted ones.
        if (requestAnswer != RequestStarted)
            return requestAnswer;
        requests.push_back({id, start, kind, count});
        m_pending = true;
        return RequestStarted;
    }
    std::int32_t ReadScores(const RowCallback& callback, std::int32_t& firstRank, std::int32_t& lastRank,
                            std::int32_t& total) override
    {
        // Busy is answered before the pending mark is looked at, so a busy read keeps the request
        // for a later one. Each accepted request can be read once; another read without a new
        // request fails.
        if (busy)
            return ReadBusy;
        if (!m_pending)
            return ReadFailed;
        m_pending = false;
        // The answer is built from the latest request, so a test may clear requests only when none
        // is waiting to be read.
        const Request& request = requests.back();
        std::int32_t low = 1;
        std::int32_t high = static_cast<std::int32_t>(scores.size());
        if (request.kind == GlobalRequest) {
            low = request.start;
            high = request.start + request.count - 1;
        } else if (request.kind == AroundUserRequest) {
            // An even count puts one rank fewer before the user than after. For user rank 13 and a
            // count of 10 the block is 13 - 5 + 1 = 9 to 13 + 5 = 18. Near the top the low end may
            // fall below 1, which merely matches fewer rows.
            low = userRank - request.count / 2 + 1;
            high = userRank + request.count / 2;
        }
        std::int32_t smallest = 0;
        std::int32_t largest = 0;
        for (const Score& score : scores) {
            // Friends are passed on whatever their rank, so this is the kind of request that lets
            // unranked rows through to the menu.
            if (request.kind != FriendsRequest && (score.rank < low || score.rank > high))
                continue;
            LeaderboardEntry row;
            FillLeaderboardRow(row, score.rank, score.name, score.nuts, score.id);
            callback(row);
            // An unranked row is delivered but kept out of the reported range. Zero in smallest
            // means that no ranked row has been seen yet, and without this test a rank of 0 would
            // look like that again.
            if (score.rank < 1)
                continue;
            smallest = smallest == 0 ? score.rank : std::min(smallest, score.rank);
            largest = std::max(largest, score.rank);
        }
        // Friends report the lowest and highest rank among them, while the other kinds report the
        // whole board, 1 to its size, and not the block asked for. The menu needs that last rank
        // to know where paging ends.
        firstRank = request.kind == FriendsRequest ? smallest : 1;
        lastRank = request.kind == FriendsRequest ? largest : static_cast<std::int32_t>(scores.size());
        total = static_cast<std::int32_t>(scores.size());
        // With readAnswer set to ReadFailed the rows, ranks and total have been handed over all
        // the same, so a test can see that the menu does not keep the reported ranks.
        return readAnswer;
    }
    bool UploadScores(const Vector<std::int32_t>&, std::int32_t, const LeaderboardEntry&) override { return false; }
    bool UploadScore(std::int32_t, std::int32_t, const LeaderboardEntry&) override { return false; }
    // The hold counts only while a request is pending. ReadScores does not look at holdRows, so
    // the hold depends on the caller asking here before it reads.
    bool IsBusy() override { return busy || (m_pending && holdRows); }

    std::vector<Score> scores;
    std::vector<Request> requests;
    std::int32_t requestAnswer = RequestStarted;
    std::int32_t readAnswer = ReadDone;
    // Used only for requests around the user; it is set apart from the host's user name and id, so
    // a test must keep them in agreement.
    std::int32_t userRank = 1;
    bool busy = false;
    // The download of a request stays under way.
    bool holdRows = false;

private:
    bool m_pending = false;
};

// Boards 1 to 5 in a ring; the difficulties lead to boards 2 and 3, insane to none. Every user question is answered
// from the fields, and the card and sign-in calls are written down.
class LeaderboardHostStandIn final : public LeaderboardMenuHost {
public:
    std::int32_t GetFirstLeaderboardId() override { return 1; }
    std::int32_t GetLeaderboardIdForDifficulty(std::int32_t difficulty) override
    {
        // Difficulty 2 and values outside the range get 1, the same id as the first board, and the
        // menu is expected to leave its difficulty alone for them.
        return difficulty == 0 ? 2 : difficulty == 1 ? 3 : 1;
    }
    // The ring closes at both ends: 5 % 5 + 1 = 1 going forward, and (1 + 3) % 5 + 1 = 5 going
    // back. Adding 3 instead of subtracting 2 keeps the left side of the remainder from going
    // negative, which in C++ would give a negative result.
    std::int32_t GetNextLeaderboardId(std::int32_t id, std::int32_t) override { return id % 5 + 1; }
    std::int32_t GetPreviousLeaderboardId(std::int32_t id, std::int32_t) override { return (id + 3) % 5 + 1; }
    // Board 1 leads to 4, outside the order of the ring, so a test can tell a change of adventure
    // from a change of board.
    std::int32_t GetNextAdventureLeaderboardId(std::int32_t id, std::int32_t) override { return id == 1 ? 4 : 9; }
    std::int32_t GetPreviousAdventureLeaderboardId(std::int32_t id, std::int32_t) override { return id; }
    // The device number is checked before it indexes the array, so a device past 3 counts as
    // signed out.
    bool IsLocalUserSignedIn(std::uint32_t device) override { return device < 4 && signedIn[device]; }
    String GetLocalUserName(std::uint32_t) override { return String(userName.c_str()); }
    std::uint64_t GetPlatformUserId(std::uint32_t) override { return userId; }
    bool ShowPlayerCard(std::uint32_t device, std::uint64_t id) override
    {
        calls.push_back("card " + std::to_string(device) + " " + std::to_string(id));
        return cardShown;
    }
    void RequestSignIn(std::uint32_t device) override { calls.push_back("sign in " + std::to_string(device)); }

    // Devices 0 and 1 are signed in, 2 and 3 are not; the sign-in test relies on both kinds.
    bool signedIn[4] = {true, true, false, false};
    // This is the name of rank 13 on a filled board. While userId is 0 the menu finds the user's
    // own row by this name.
    std::string userName = "P13";
    // Zero stands for no platform id; any other value makes the menu match its user by id instead
    // of by name.
    std::uint64_t userId = 0;
    bool cardShown = true;
    // The calls are written as text in the order they came, so one comparison checks the order,
    // the device and the id together.
    std::vector<std::string> calls;
};

// The application's forwarding of the leaderboard events, to the one menu of the test.
class LeaderboardMenusStandIn final : public MenuService {
public:
    void LeaderboardChangeBoard(std::uint32_t user, bool forward) override
    {
        forward ? menu->NextLeaderboard(user) : menu->PreviousLeaderboard(user);
    }
    void LeaderboardChangeAdventure(std::uint32_t user, bool forward) override
    {
        forward ? menu->NextAdventure(user) : menu->PreviousAdventure(user);
    }
    void LeaderboardChangePage(std::uint32_t user, bool forward) override
    {
        forward ? menu->NextPage(user) : menu->PreviousPage(user);
    }
    void LeaderboardChangeFilter(std::uint32_t user, bool forward) override
    {
        forward ? menu->NextFilter(user) : menu->PreviousFilter(user);
    }
    void LeaderboardMoveSelection(std::uint32_t user, bool up) override
    {
        up ? menu->MoveSelectionUp(user) : menu->MoveSelectionDown(user);
    }
    void LeaderboardSetDifficulty(std::int32_t difficulty) override { menu->SetDifficulty(difficulty); }
    void LeaderboardSelectEntry(std::uint32_t user) override { menu->SelectEntry(user); }
    void LeaderboardHighlightEntry(const String& row) override { menu->HighlightEntry(row); }
    // This closes the menu but does not delete it, so a test can still ask it whether it is
    // closed.
    void CloseLeaderboardMenu() override { menu->Close(); }
    void AdvanceTally() override {}
    void ShowTallyLeaderboard(std::uint32_t) override {}
    void PlayTallyItemUnlockSound() override {}
    bool IsLocalUserInSession(std::uint32_t) const override { return false; }
    void SetTutorialPopupReadyForInput() override {}
    void OnSplashScreenDone() override {}

    // The test owns the menu and this only points to it. The forwarding calls use it unchecked, so
    // a test that makes a new menu has to set it again before any event can arrive.
    LeaderboardMenu* menu = nullptr;
};

// The menu over the packed "LeaderboardMain" movie, a board of 25 scores and user 0 signed in.
class LeaderboardMenuTest : public DialogFixture {
protected:
    void SetUp() override
    {
        Start("leaderboard_player_count=%d players\n");
        // The board is filled and made the manager's instance before the menu is made, and the
        // service is connected last, once there is a menu for it to forward to.
        board.Fill(25);
        LeaderboardManager::SetInstance(&board);
        menu = std::make_unique<LeaderboardMenu>(host);
        menus.menu = menu.get();
        m_services.menus = &menus;
    }
    void TearDown() override
    {
        // The menu goes first, while the board is still the manager's instance and the fixture's
        // screens still exist.
        menu.reset();
        LeaderboardManager::SetInstance(nullptr);
        DialogFixture::TearDown();
    }

    // Opened for device 0 and shown, the first rows in.
    void Show(std::int32_t filter, std::int32_t id = 1)
    {
        menu->Open(0, id, filter);
        menu->ShowScreen(0);
        Step();
    }
    // A frame of the menu and of the screens.
    void Step()
    {
        // The menu is updated ahead of the screens, so rows read in this update are already in the
        // movie when the same Step ends.
        menu->Update(1.0f / 30.0f);
        Frame();
    }
    const GUIScreen& Screen() const
    {
        const GUIScreen* const screen = Find("LeaderboardMain");
        EXPECT_NE(screen, nullptr);
        return *screen;
    }
    // Only the ten clips of the visible page can be asked for, slots 0 to 9; the row behind a slot
    // is the page start plus the slot.
    FlashValue Row(std::uint32_t slot) const
    {
        return Screen().GetFlash().GetVariable(
            String(("LeaderboardMain.Stats.LeaderboardData" + std::to_string(slot)).c_str()));
    }
    // A missing field gives an empty string, which no expected text in these tests equals.
    std::string RowText(std::uint32_t slot, const char* field) const
    {
        std::string text;
        FlashValue value;
        if (Row(slot).GetMember(field, &value))
            value.GetText(&text);
        return text;
    }
    // 1 Default, 2 Highlight, 3 NoScore, 4 Selected.
    std::int32_t RowFrame(std::uint32_t slot) const
    {
        // Flash counts frames from 1, so these numbers are one more than an index into the looks
        // would be.
        return GetInt(GetFlashMember(Row(slot), String("_currentframe")));
    }
    bool RowShown(std::uint32_t slot) const { return GetBool(GetFlashMember(Row(slot), String("_visible"))); }
    // Frame 1 is the loading panel and 2 the one without results.
    std::int32_t StatsFrame() const
    {
        return GetInt(Screen().GetFlash().GetVariable(String("LeaderboardMain.Stats._currentframe")));
    }
    // The pointer moved to the stage point, the movie shown 1280 x 720.
    static void Point(const GUIScreen& screen, float x, float y)
    {
        Movie::MovieView* const movie = screen.GetMovie();
        ASSERT_NE(movie, nullptr);
        // The viewport is given the stage's own size, so the coordinates passed in are stage
        // points without any scaling.
        movie->SetViewport(1280, 720, 0, 0, 1280, 720);
        Movie::InputEvent event;
        event.type = Movie::InputEvent::Type::MouseMove;
        event.x = x;
        event.y = y;
        movie->HandleEvent(event);
    }
    // Taken from the menu's rows and not from the movie, in the order they are shown; unranked
    // rows come out as 0.
    std::vector<std::int32_t> Ranks() const
    {
        std::vector<std::int32_t> ranks;
        for (const LeaderboardMenuEntry& entry : menu->GetRows())
            ranks.push_back(entry.rank);
        return ranks;
    }

    // Members are destroyed in reverse order, so the menu, declared last, goes before the board,
    // the host and the service it works with.
    LeaderboardBoardStandIn board;
    LeaderboardHostStandIn host;
    LeaderboardMenusStandIn menus;
    std::unique_ptr<LeaderboardMenu> menu;
};

// Names are compared byte by byte, so capitals come before small letters: among the three rows of
// rank 5 "Bob" is ahead of "ann", and "ann" ahead of "bob". Rank 0 means unranked and sorts behind
// every real rank, although it is the smallest number.
TEST(LeaderboardMenuEntry, RankedRowsComeFirstLowestRankFirstAndEqualRanksByName)
{
    const struct {
        std::vector<std::pair<std::int32_t, const char*>> rows;
        std::vector<std::string> order;
    } cases[] = {
        {{{3, "c"}, {0, "z"}, {1, "a"}}, {"a", "c", "z"}},
        {{{5, "bob"}, {5, "Bob"}, {2, "x"}, {5, "ann"}}, {"x", "Bob", "ann", "bob"}},
        {{{0, "b"}, {0, "a"}, {7, "c"}}, {"c", "a", "b"}},
    };
    for (const auto& entry : cases) {
        std::vector<LeaderboardMenuEntry> rows;
        for (const auto& [rank, name] : entry.rows) {
            LeaderboardMenuEntry row;
            row.rank = rank;
            row.name = String(name);
            rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> order;
        for (const LeaderboardMenuEntry& row : rows)
            order.push_back(row.name.CStr());
        EXPECT_EQ(order, entry.order);
    }
}

// Rows come from the platform and from other players' names: a rank outside 1 to 2^31 - 1 is no rank, a name is cut to
// 63 bytes between characters and bytes that are no UTF-8 become U+FFFD, and a row without a platform id of the
// unsigned type is no entry.
TEST(LeaderboardMenuEntry, RowsAreReadWithCheckedRanksNamesAndIds)
{
    // These are the three UTF-8 bytes of U+FFFD.
    const std::string replacement = "\xEF\xBF\xBD";
    const struct {
        const char* what;
        LeaderboardValue rank;
        std::string name;
        std::int32_t platformIdType;
        bool kept;
        std::int32_t expectedRank;
        std::string expectedName;
    } cases[] = {
        {"plain", LeaderboardValue(0, 4), "Ann", 2, true, 4, "Ann"},
        {"negative rank", LeaderboardValue(0, 0xFFFFFFFBu), "Ann", 2, true, 0, "Ann"},
        {"rank beyond 32 bits", LeaderboardValue(1, std::uint64_t{1} << 40), "Ann", 2, true, 0, "Ann"},
        {"long name", LeaderboardValue(0, 1), std::string(80, 'n'), 2, true, 1, std::string(63, 'n')},
        {"two-byte letter across the cut", LeaderboardValue(0, 1), std::string(62, 'n') + "\xC3\xA9", 2, true, 1,
         std::string(62, 'n')},
        {"stray continuation byte", LeaderboardValue(0, 1), "a\x80z", 2, true, 1, "a" + replacement + "z"},
        {"overlong slash and a surrogate", LeaderboardValue(0, 1), "\xC0\xAF-\xED\xA0\x80", 2, true, 1,
         replacement + replacement + "-" + replacement + replacement + replacement},
        {"cut sequence at the end", LeaderboardValue(0, 1), "ab\xE2\x82", 2, true, 1, "ab" + replacement + replacement},
        {"signed platform id", LeaderboardValue(0, 1), "Ann", 1, false, 0, ""},
    };
    // The letter across the cut takes bytes 63 and 64, so it goes as a whole and 62 letters
    // remain. Each bad byte is replaced on its own: the overlong slash gives two marks, the
    // surrogate three, and the sequence that ends too early two. The rank 0xFFFFFFFB is -5 as a
    // signed number, and 2^40 has only zeros in its low 32 bits; both rows are kept, but as
    // unranked.
    for (const auto& entry : cases) {
        LeaderboardEntry row;
        row.SetValue(HString("Rank"), entry.rank);
        row.SetValue(HString("GamerTag"), LeaderboardValue(String(entry.name.c_str())));
        row.SetValue(HString("PlatformID"), LeaderboardValue(entry.platformIdType, 77));
        LeaderboardMenuEntry read;
        EXPECT_EQ(read.ReadFromRow(row), entry.kept) << entry.what;
        // A refused row has no values worth comparing, so the case ends here.
        if (!entry.kept)
            continue;
        EXPECT_EQ(read.rank, entry.expectedRank) << entry.what;
        EXPECT_EQ(std::string(read.name.CStr()), entry.expectedName) << entry.what;
        EXPECT_EQ(read.platformUserId, 77u) << entry.what;
    }
    LeaderboardEntry withoutId;
    withoutId.SetValue(HString("Rank"), LeaderboardValue(0, 1));
    LeaderboardMenuEntry read;
    EXPECT_FALSE(read.ReadFromRow(withoutId));
}

// A push up gives 1 and a push down -1. Going from 0.9 straight to -0.9 counts as a new push
// without a stop at rest, while 0.9, 1.0 and 0.5 are a single one. At (0.9, 0.4) the sideways part
// is the larger and gives nothing, and the step comes once the stick stands at (0.2, 0.9).
TEST(LeaderboardMenuStick, OneStepPerPushAndNoneForASidewaysLean)
{
    const struct {
        const char* what;
        std::vector<std::pair<float, float>> positions;
        std::vector<std::int32_t> steps;
    } cases[] = {
        {"held up", {{0.0f, 0.9f}, {0.0f, 1.0f}, {0.0f, 0.5f}}, {1, 0, 0}},
        {"up, back to rest, up", {{0.0f, 0.9f}, {0.0f, 0.0f}, {0.0f, 0.8f}}, {1, 0, 1}},
        {"up then straight down", {{0.0f, 0.9f}, {0.0f, -0.9f}, {0.0f, -0.7f}}, {1, -1, 0}},
        {"leaning sideways, then upright", {{0.9f, 0.4f}, {0.2f, 0.9f}}, {0, 1}},
        {"sideways only", {{-1.0f, 0.0f}, {1.0f, 0.0f}}, {0, 0}},
    };
    for (const auto& entry : cases) {
        // The two states carry the last position from call to call. They start at rest for each
        // case and must be kept through it, or a held stick would step every time.
        std::int32_t xState = 0;
        std::int32_t yState = 0;
        std::vector<std::int32_t> steps;
        for (const auto& [x, y] : entry.positions)
            steps.push_back(GetStickVerticalEdge(x, y, xState, yState));
        EXPECT_EQ(steps, entry.steps) << entry.what;
    }
}

// The values just outside the range, -1 and 3, must give a name as well, since a menu can be
// opened with any number as its filter.
TEST(LeaderboardMenuFilterNames, EachFilterHasItsKeyAndOtherValuesAreInvalid)
{
    const std::pair<std::int32_t, std::string> cases[] = {
        {0, "lobby_friends"}, {1, "overall"}, {2, "my_score"}, {3, "invalid"}, {-1, "invalid"}};
    for (const auto& [filter, name] : cases)
        EXPECT_EQ(GetLeaderboardFilterName(filter), name) << filter;
}

// Friends come in one download of 25: the pages are rows 0-9, 10-19 and 20-24, turned without a new request, and the
// last page hides the five clips it has no rows for.
TEST_F(LeaderboardMenuTest, FriendsPagesTurnInsideTheDownloadedRows)
{
    // Friends are asked for with a count of 100; the board has 25, so a single request brings them
    // all.
    Show(0);
    ASSERT_EQ(board.requests.size(), 1u);
    EXPECT_EQ(board.requests[0].kind, 0);
    EXPECT_EQ(board.requests[0].count, 100);
    ASSERT_EQ(menu->GetRows().GetSize(), 25u);
    EXPECT_EQ(RowText(0, "Rank"), "1");
    EXPECT_EQ(RowText(0, "Gamertag"), "P01");
    EXPECT_EQ(RowText(0, "Nuts"), "1000");

    // Ten steps down from row 0 end on row 10, the first one past the page, and the page follows
    // the selection without a call to NextPage.
    for (int row = 0; row < 10; ++row)
        menu->MoveSelectionDown(0);
    EXPECT_EQ(menu->GetSelection(), 10);
    EXPECT_EQ(menu->GetPageStart(), 10u);
    menu->NextPage(0);
    Step();
    EXPECT_EQ(menu->GetPageStart(), 20u);
    EXPECT_EQ(board.requests.size(), 1u);
    // Slot 4 of the page starting at 20 is row 24, the last of the 25.
    EXPECT_EQ(RowText(4, "Gamertag"), "P25");
    for (std::uint32_t slot = 5; slot < 10; ++slot)
        EXPECT_FALSE(RowShown(slot)) << slot;
    menu->NextPage(0);
    EXPECT_EQ(menu->GetSelection(), 24) << "past the last page the selection stays on the last row";
    menu->PreviousPage(0);
    EXPECT_EQ(menu->GetSelection(), 19) << "the last row of the page before";
    EXPECT_EQ(board.requests.size(), 1u);
}

// Overall asks for ten ranks at a time: the next page asks from the rank after the last received, the previous one from
// the block before; once the block reaches the board's last rank the pages stay in it. Nothing is asked while a request
// is under way.
TEST_F(LeaderboardMenuTest, OverallPagesAskForTheNextAndPreviousRanks)
{
    // With 35 scores the blocks are 1-10, 11-20, 21-30 and a short one, 31-35.
    board.Fill(35);
    Show(1);
    ASSERT_EQ(board.requests.size(), 1u);
    EXPECT_EQ(board.requests[0].start, 1);
    EXPECT_EQ(board.requests[0].count, 10);
    EXPECT_EQ(Ranks().front(), 1);
    EXPECT_EQ(menu->GetLastRankAvailable(), 35);

    // The hold is set before the page turns, so the new request is accepted but its rows do not
    // come in during the next Step.
    board.holdRows = true;
    menu->NextPage(0);
    ASSERT_EQ(board.requests.size(), 2u);
    EXPECT_EQ(board.requests[1].start, 11);
    EXPECT_EQ(board.requests[1].kind, 1);
    Step();
    EXPECT_EQ(menu->GetRequestState(), LeaderboardMenu::WaitingForRows);
    EXPECT_EQ(StatsFrame(), 1) << "Loading";
    // Paging, filter and board are each tried while the rows are outstanding, and none of them may
    // add a request.
    menu->NextPage(0);
    menu->NextFilter(0);
    menu->NextLeaderboard(0);
    EXPECT_EQ(board.requests.size(), 2u);
    board.holdRows = false;
    Step();
    EXPECT_EQ(Ranks().front(), 11);
    EXPECT_EQ(RowText(0, "Rank"), "11");

    menu->PreviousPage(0);
    ASSERT_EQ(board.requests.size(), 3u);
    EXPECT_EQ(board.requests[2].start, 1);
    Step();
    EXPECT_EQ(Ranks().front(), 1);

    // Starting from rank 1, three turns ask from 11, 21 and 31; each needs its Step, since a turn
    // during a request is ignored.
    for (int page = 0; page < 3; ++page) {
        menu->NextPage(0);
        Step();
    }
    EXPECT_EQ(Ranks().front(), 31);
    EXPECT_EQ(menu->GetRows().GetSize(), 5u);
    const std::size_t asked = board.requests.size();
    // Rank 35 has been received, so nothing is left to ask for and the selection moves to the last
    // row of the block, index 4.
    menu->NextPage(0);
    EXPECT_EQ(board.requests.size(), asked);
    EXPECT_EQ(menu->GetSelection(), 4);
}

// "My score" first asks for the ranks around the user and selects the user's own row; the pages after it ask for
// everybody's ranks before or after that block.
TEST_F(LeaderboardMenuTest, MyScoreSelectsTheOwnRowAndPagesThroughOverallRanks)
{
    // Ten ranks around 13 are 9 to 18, so "P13" lies at index 4 of the block.
    board.userRank = 13;
    Show(2);
    ASSERT_EQ(board.requests.size(), 1u);
    EXPECT_EQ(board.requests[0].kind, 2);
    ASSERT_EQ(menu->GetRows().GetSize(), 10u);
    EXPECT_EQ(Ranks().front(), 9);
    EXPECT_EQ(menu->GetSelection(), 4);
    EXPECT_EQ(RowFrame(4), 4) << "the selection shows over the user's own look";
    // Moving the selection away uncovers the look beneath it, which for the user's own row is
    // Highlight.
    menu->MoveSelectionDown(0);
    Step();
    EXPECT_EQ(RowFrame(4), 2) << "Highlight: the user's own row";

    menu->NextPage(0);
    ASSERT_EQ(board.requests.size(), 2u);
    EXPECT_EQ(board.requests[1].kind, 1);
    // The block ended at rank 18, so the next one starts at 19; going back from there by ten ranks
    // gives 9 again.
    EXPECT_EQ(board.requests[1].start, 19);
    Step();
    menu->PreviousPage(0);
    ASSERT_EQ(board.requests.size(), 3u);
    EXPECT_EQ(board.requests[2].kind, 1);
    EXPECT_EQ(board.requests[2].start, 9);

    // With a platform id the user's row is the one with that id, whatever the names.
    Step();
    host.userId = 101;
    board.userRank = 2;
    // Three turns go from filter 2 through 0 and 1 back to 2, which makes the menu ask around the
    // user again with the new id and rank. The Step in each turn lets the request finish, because
    // a filter change is ignored while one is under way.
    for (int turn = 0; turn < 3; ++turn) {
        menu->NextFilter(0);
        Step();
    }
    ASSERT_EQ(menu->GetFilter(), 2);
    // Id 101 belongs to rank 2, "P02", while the host still names the user "P13".
    EXPECT_EQ(menu->GetRows()[static_cast<std::uint32_t>(menu->GetSelection())].platformUserId, 101u);
}

TEST_F(LeaderboardMenuTest, FiltersCycleAndStartAfresh)
{
    // The filters run 0, 1, 2 and round again in both directions. A menu opened with 7 or -3 goes
    // on to 1, just as one opened with 0 does.
    const struct {
        std::int32_t opened;
        bool forward;
        std::int32_t filter;
        std::int32_t kind;
    } cases[] = {
        {1, true, 2, 2},  {2, true, 0, 0}, {0, true, 1, 1},  {1, false, 0, 0},
        {0, false, 2, 2}, {7, true, 1, 1}, {-3, true, 1, 1},
    };
    for (const auto& entry : cases) {
        menu = std::make_unique<LeaderboardMenu>(host);
        menus.menu = menu.get();
        // Cleared so that each case counts exactly two requests: the one on opening and the one
        // for the new filter.
        board.requests.clear();
        Show(entry.opened);
        // The selection is moved first, so that finding it at 0 afterwards shows a reset.
        menu->MoveSelectionDown(0);
        entry.forward ? menu->NextFilter(0) : menu->PreviousFilter(0);
        EXPECT_EQ(menu->GetFilter(), entry.filter) << entry.opened;
        EXPECT_EQ(menu->GetSelection(), 0) << entry.opened;
        ASSERT_EQ(board.requests.size(), 2u) << entry.opened;
        EXPECT_EQ(board.requests[1].kind, entry.kind) << entry.opened;
        EXPECT_EQ(board.requests[1].start, 1) << entry.opened;
        Step();
        EXPECT_EQ(GetString(Screen().GetFlash().GetVariable(String("LeaderboardMain.TitleMC.Filter.Filter0.text"))),
                  String(GetLeaderboardFilterName(entry.filter)));
        // The old menu goes and a frame runs before the next case shows a screen of the same name.
        menu.reset();
        Frame();
    }
}

// Unranked rows, and rows whose rank the board cannot have, show "--" and the "NoScore" look and come last; the header
// names the board's score column and the title the board.
TEST_F(LeaderboardMenuTest, RowsShowRanksScoresAndLooks)
{
    // The board counts five entries, so rank 99 cannot exist on it and is treated like 0 and -4.
    // The three unranked rows then sort by name alone: Far, Neg, Zed.
    board.scores = {{1, "Ann", 50, 1}, {0, "Zed", 7, 2}, {-4, "Neg", 9, 3}, {2, "P13", 40, 4}, {99, "Far", 8, 5}};
    host.signedIn[0] = true;
    Show(0);
    ASSERT_EQ(Ranks(), (std::vector<std::int32_t>{1, 2, 0, 0, 0}));
    const std::string names[] = {"Ann", "P13", "Far", "Neg", "Zed"};
    const std::string ranks[] = {"1", "2", "--", "--", "--"};
    // The unranked rows do have scores, 8, 9 and 7 nuts, but the menu hides them.
    const std::string scores[] = {"50", "40", "--", "--", "--"};
    // Row 0 is selected, row 1 is the user's own, since the host's name is "P13", and the others
    // have no rank.
    const std::int32_t frames[] = {4, 2, 3, 3, 3};
    for (std::uint32_t slot = 0; slot < 5; ++slot) {
        EXPECT_TRUE(RowShown(slot)) << slot;
        EXPECT_EQ(RowText(slot, "Gamertag"), names[slot]) << slot;
        EXPECT_EQ(RowText(slot, "Rank"), ranks[slot]) << slot;
        EXPECT_EQ(RowText(slot, "Nuts"), scores[slot]) << slot;
        EXPECT_EQ(RowFrame(slot), frames[slot]) << slot;
    }
    EXPECT_FALSE(RowShown(5));
    const Flash flash = Screen().GetFlash();
    EXPECT_EQ(GetString(flash.GetVariable(String("LeaderboardMain.Stats.LeaderboardHeader.Nuts.text"))),
              String("leaderboard_nuts"));
    EXPECT_EQ(GetString(flash.GetVariable(String("LeaderboardMain.TitleMC.LevelTitle.LevelTitle0.text"))),
              String("board"));
    EXPECT_EQ(GetString(flash.GetVariable(String("LeaderboardMain.TitleMC.PlayerCount.PlayerCount1.text"))),
              String("5 players"));

    // A board scored by robots names that column; one without a score column hides the header; an unknown board has no
    // name.
    const struct {
        std::int32_t id;
        std::int32_t column;
        bool header;
        const char* title;
    } boards[] = {{3, 3, true, "board"}, {4, 0, false, "board"}, {9, 0, false, "<INVALID LEADERBOARD>"}};
    // Each board gets a menu of its own. The old one is closed and a frame run first, so that the
    // lookups by name find the new screen. Column 0 means that the board has no score column,
    // which is also the answer for board 9, for which there is no info.
    for (const auto& entry : boards) {
        menu->Close();
        Frame();
        menu = std::make_unique<LeaderboardMenu>(host);
        menus.menu = menu.get();
        Show(0, entry.id);
        EXPECT_EQ(menu->GetScoreColumn(), entry.column) << entry.id;
        EXPECT_EQ(GetBool(Screen().GetFlash().GetVariable(String("LeaderboardMain.Stats.LeaderboardHeader._visible"))),
                  entry.header)
            << entry.id;
        EXPECT_EQ(
            GetString(Screen().GetFlash().GetVariable(String("LeaderboardMain.TitleMC.LevelTitle.LevelTitle1.text"))),
            String(entry.title))
            << entry.id;
    }
}

// A refused request leaves no rows and the paging at its start, and the panel says there are none; a failed read
// reports no ranks and no entries.
TEST_F(LeaderboardMenuTest, RefusedRequestsAndFailedReadsShowNoResults)
{
    // Nothing is pending after a refusal, so the menu has to become Ready by itself; if it waited
    // for rows it would stay on the loading panel.
    board.requestAnswer = LeaderboardManager::RequestBusy;
    Show(1);
    EXPECT_EQ(menu->GetRequestState(), LeaderboardMenu::Ready);
    EXPECT_TRUE(menu->GetRows().IsEmpty());
    EXPECT_EQ(menu->GetFirstRank(), 1);
    EXPECT_EQ(menu->GetLastRank(), 1);
    EXPECT_EQ(StatsFrame(), 2) << "NoResults";

    board.requestAnswer = LeaderboardManager::RequestStarted;
    board.readAnswer = LeaderboardManager::ReadFailed;
    menu->NextFilter(0);
    Step();
    EXPECT_EQ(menu->GetRequestState(), LeaderboardMenu::Ready);
    EXPECT_EQ(menu->GetFirstRankAvailable(), 0);
    EXPECT_EQ(menu->GetLastRankAvailable(), 0);
    EXPECT_EQ(menu->GetTotalEntries(), 0);
}

// The row under the pointer is the page's row of the clip name's last digit; a name without one changes nothing.
TEST_F(LeaderboardMenuTest, HighlightSelectsTheRowOfTheClipsDigit)
{
    Show(0);
    menu->NextPage(0);
    menu->NextPage(0);
    ASSERT_EQ(menu->GetPageStart(), 20u);
    // The cases build on each other, as a name without a digit must leave the selection of the
    // case before. Digit 3 gives 20 + 3 = 23, and digit 9 would give 29 but stops at the last row,
    // 24. The characters ':' and '/' are the direct neighbours of '9' and '0' in ASCII and test
    // both ends of the digit check.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"LeaderboardData3", 23}, {"LeaderboardDataX", 23}, {"", 23},
        {"LeaderboardData:", 23}, {"LeaderboardData0", 20}, {"LeaderboardData9", 24},
        {"LeaderboardData/", 24},
    };
    for (const auto& [name, selection] : cases) {
        menu->HighlightEntry(String(name));
        EXPECT_EQ(menu->GetSelection(), selection) << name;
    }
}

TEST_F(LeaderboardMenuTest, BoardsAdventuresAndDifficultiesChangeTheBoard)
{
    // The user rank stays at 1, so the block around it holds ranks 1 to 6 and "P02" is in it at
    // index 1.
    host.userName = "P02";
    Show(2);
    // This leaves the user's own row, so finding it selected again after the change of board shows
    // that the new board looked for it afresh.
    menu->MoveSelectionDown(0);
    menu->NextLeaderboard(0);
    EXPECT_EQ(menu->GetLeaderboardId(), 2);
    ASSERT_EQ(board.requests.size(), 2u);
    EXPECT_EQ(board.requests[1].id, 2);
    EXPECT_EQ(board.requests[1].kind, 2) << "a new board starts afresh";
    Step();
    EXPECT_EQ(menu->GetRows()[static_cast<std::uint32_t>(menu->GetSelection())].name, String("P02"));
    menu->PreviousLeaderboard(0);
    EXPECT_EQ(menu->GetLeaderboardId(), 1);
    // Each change of board sends a request, and the next change would be ignored until its rows
    // are in.
    Step();
    menu->NextAdventure(0);
    EXPECT_EQ(menu->GetLeaderboardId(), 4);
    Step();

    const std::size_t asked = board.requests.size();
    // Both values are answered with the first board's id. The menu must keep its difficulty and
    // must not ask for scores again.
    menu->SetDifficulty(2);
    menu->SetDifficulty(5);
    EXPECT_EQ(menu->GetDifficulty(), 0) << "insane has no boards here";
    EXPECT_EQ(board.requests.size(), asked);
    menu->SetDifficulty(1);
    EXPECT_EQ(menu->GetDifficulty(), 1);
    EXPECT_EQ(menu->GetLeaderboardId(), 3);
    // The marks are read without a Step in between, so the change of difficulty has to reach the
    // movie within the call itself.
    const Flash flash = Screen().GetFlash();
    EXPECT_TRUE(GetBool(flash.GetVariable(String("LeaderboardMain.TitleMC.$difficulty_hard.splat._visible"))));
    EXPECT_FALSE(GetBool(flash.GetVariable(String("LeaderboardMain.TitleMC.$difficulty_normal.splat._visible"))));
}

TEST_F(LeaderboardMenuTest, SelectingARowShowsItsCardOrAsksASignedOutUserToSignIn)
{
    // The sign-in request needs two things together: the card could not be shown and the device
    // has no signed-in user. Device 1 is signed in, so its failed card leads to nothing more.
    const struct {
        bool cardShown;
        std::uint32_t device;
        std::vector<std::string> calls;
    } cases[] = {
        {true, 0, {"card 0 102"}},
        {false, 1, {"card 1 102"}},
        {false, 2, {"card 2 102", "sign in 2"}},
    };
    Show(0);
    // Two steps down select row 2, "P03", whose id is 102; SelectEntry leaves the selection there
    // for all three cases.
    menu->MoveSelectionDown(0);
    menu->MoveSelectionDown(0);
    for (const auto& entry : cases) {
        host.cardShown = entry.cardShown;
        host.calls.clear();
        menu->SelectEntry(entry.device);
        EXPECT_EQ(host.calls, entry.calls) << entry.device;
    }
}

// The menu closes when its user signs out or its screen goes, removes its screen, and then ignores everything.
TEST_F(LeaderboardMenuTest, ClosesOnSignOutOrAMissingScreenAndThenIgnoresInput)
{
    Show(0);
    host.signedIn[0] = false;
    Step();
    EXPECT_TRUE(menu->IsClosed());
    Frame();
    EXPECT_EQ(Find("LeaderboardMain"), nullptr);
    // An update after closing must not ask the board again, so the count stays at the one request
    // from opening.
    menu->Update(0.0f);
    EXPECT_EQ(board.requests.size(), 1u);

    host.signedIn[0] = true;
    menu = std::make_unique<LeaderboardMenu>(host);
    menus.menu = menu.get();
    Show(0);
    ASSERT_NE(Find("LeaderboardMain"), nullptr);
    // Here the screen is taken away without the menu being told, while its user stays signed in,
    // so the missing screen is the only reason left to close.
    m_gui->QueueScreenRequestByName(String("LeaderboardMain"));
    Frame();
    menu->NextPage(0);
    Step();
    EXPECT_TRUE(menu->IsClosed());
}

// The packed movie, wide and narrow: the clicks on its buttons and rows raise the menu's events for the screen's user,
// and the rows it shows are drawn.
TEST_F(LeaderboardMenuTest, TheMoviesButtonsAndRowsReachTheMenu)
{
    Show(0);
    const GUIScreen& screen = Screen();
    EXPECT_EQ(screen.GetControllingDevice(), 0);
    // One wide and one narrow target, since the movie has to place its rows for both shapes. The
    // test looks for more than ten white pixels where the first name should be, not for an exact
    // picture.
    for (const auto& [width, height] : {std::pair{1280u, 720u}, std::pair{1024u, 768u}}) {
        Movie::PixelBufferRenderer target(width, height);
        Draw(screen, target);
        EXPECT_GT(CountWhite(target, 330.0f, 255.0f, 450.0f, 275.0f), 10) << width << ": the first row's name";
    }
    // The friends' rows are all downloaded, so the page turns within the click and no Step is
    // needed before the check.
    Click(screen, 1070.0f, 620.0f);
    EXPECT_EQ(menu->GetPageStart(), 10u) << "pg_down";
    Click(screen, 1070.0f, 280.0f);
    EXPECT_EQ(menu->GetPageStart(), 0u) << "pg_up";
    Point(screen, 640.0f, 388.0f);
    EXPECT_EQ(menu->GetSelection(), 3) << "the pointer over row 3";
    host.calls.clear();
    // Row 3 was selected by the pointer just before, and its id is 100 + 3.
    Click(screen, 640.0f, 388.0f);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"card 0 103"}));
    // The host leads from board 1 to 4 for an adventure; the plain next board would have been 2,
    // so the click must have raised the right event.
    Click(screen, 1075.0f, 118.0f);
    EXPECT_EQ(menu->GetLeaderboardId(), 4) << "next_adventure";
    Click(screen, 1030.0f, 680.0f);
    EXPECT_TRUE(menu->IsClosed()) << "$helpbar_back";
}

} // namespace
} // namespace Kestrum::Test
