#include "tests/game/ui/DialogTestSupport.h"

#include "core/jobs/SimpleFileReadJob.h"
#include "engine/PCSessionNetwork.h"
#include "engine/gui/MatchmakingDataStore.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIOptionsFlows.h"
#include "game/ui/GUIScreen_Credits.h"
#include "game/ui/GUIScreen_Matchmaking.h"
#include "game/ui/GUIScreen_OptionsHowToPlay.h"
#include "platform/BuildVersion.h"

#include <string>
#include <vector>

namespace Kestrum {
namespace {

using Test::DialogFixture;

// The how-to-play slides, the credits and the matchmaking list over the built UI package.
class HelpScreensTest : public DialogFixture {
protected:
    GUIScreen_OptionsHowToPlay* HowToPlay() const { return FindOptionsHowToPlayScreen(*m_gui); }
    GUIScreen_Credits* Credits() const { return FindCreditsScreen(*m_gui); }
    GUIScreen_Matchmaking* Matchmaking() const { return FindMatchmakingScreen(*m_gui); }

    static std::int32_t ShownSlide(const GUIScreen& screen)
    {
        return GetInt(screen.GetFlash().GetVariable(String("_root.shownSlide")));
    }
    static void MarkSlide(const GUIScreen& screen, const std::int32_t value)
    {
        screen.GetFlash().GetRoot().SetMember("shownSlide", MakeNumber(value));
    }
    void WriteCredits(const std::string& text) const
    {
        Kestrum::Test::WriteTextFile(m_folder.GetPath() / "Data" / "Config" / "Loc" / "English" / "credits.html", text);
    }
    static std::string CreditsText(const GUIScreen& screen) { return Text(screen, "_root.creditsText"); }
};

// Steps on the slides: 'S' and 'B' are the Select and Back events, 'n', 'b' and 'x' mouse clicks on the movie's
// "next", "back" and "$helpbar_back".
TEST_F(HelpScreensTest, SlidesPageBothWaysAndCloseAtTheEnds)
{
    const struct {
        const char* name;
        const char* steps;
        bool open;
        std::int32_t slide;
    } cases[] = {
        {"ten on show the last slide", "SSSSSSSSSS", true, 10},
        {"the eleventh step on closes", "SSSSSSSSSSS", false, 0},
        {"back on the first slide closes", "B", false, 0},
        {"on and back return to the first", "SB", true, 0},
        {"on, on and back", "SSB", true, 1},
        {"the mouse pages too", "nnb", true, 1},
        {"the mouse past the last slide closes", "nnnnnnnnnnn", false, 0},
        {"the mouse back on the first slide closes", "b", false, 0},
        {"help-bar back on the first slide", "x", false, 0},
        {"help-bar back in the middle", "SSSSSx", false, 0},
        {"help-bar back on the last slide", "SSSSSSSSSSx", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShowOptionsHowToPlay(0);
        Frame();
        GUIScreen_OptionsHowToPlay* const screen = HowToPlay();
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(ShownSlide(*screen), 0);
        for (const char* step = c.steps; *step; ++step) {
            switch (*step) {
            case 'S': OnOptionsHowToPlaySelect(nullptr); break;
            case 'B': OnOptionsHowToPlayBack(nullptr); break;
            case 'n': Click(*screen, 900.0f, 564.0f); break;
            case 'b': Click(*screen, 380.0f, 564.0f); break;
            case 'x': Click(*screen, 640.0f, 564.0f); break;
            default: FAIL() << *step;
            }
        }
        Frame();
        ASSERT_EQ(HowToPlay() != nullptr, c.open);
        if (c.open) {
            EXPECT_EQ(screen->GetCurrentSlide(), c.slide);
            EXPECT_EQ(ShownSlide(*screen), c.slide);
            m_gui->QueueScreenRequest(screen);
            Frame();
        }
        ASSERT_EQ(HowToPlay(), nullptr);
    }
}

// The first slide is played again every frame while it is the current one; a later slide stays where the movie
// is. Back on the first slide closes without playing any slide.
TEST_F(HelpScreensTest, TheFirstSlideIsHeldEveryFrameAndBackThereLeavesTheMovieAlone)
{
    ShowOptionsHowToPlay(4);
    Frame();
    GUIScreen_OptionsHowToPlay* const screen = HowToPlay();
    ASSERT_NE(screen, nullptr);
    const FlashValue root = screen->GetFlash().GetRoot();

    OnOptionsHowToPlaySelect(nullptr);
    ASSERT_EQ(ShownSlide(*screen), 1);
    root.GotoAndStop(std::string_view("wide"));
    MarkSlide(*screen, -7);
    Frame();
    EXPECT_EQ(ShownSlide(*screen), -7) << "slide 1 is not held";

    OnOptionsHowToPlayBack(nullptr);
    EXPECT_EQ(ShownSlide(*screen), 0);
    for (int frame = 0; frame < 3; ++frame) {
        root.GotoAndStop(std::string_view("wide"));
        MarkSlide(*screen, -7);
        Frame();
        EXPECT_EQ(ShownSlide(*screen), 0) << "frame " << frame;
    }

    MarkSlide(*screen, -7);
    OnOptionsHowToPlayBack(nullptr);
    EXPECT_EQ(ShownSlide(*screen), -7);
    EXPECT_EQ(screen->GetCurrentSlide(), 0);
    Frame();
    EXPECT_EQ(HowToPlay(), nullptr);
    // With the screen gone the handlers do nothing.
    OnOptionsHowToPlaySelect(nullptr);
    OnOptionsHowToPlayMouseClose(0, nullptr);
    Frame();
}

// The text comes from the read job in a frame after the one that started it, never earlier, however fast the job
// is; it goes in as HTML and the movie scrolls it.
TEST_F(HelpScreensTest, CreditsArriveFromTheJobAFrameAfterItStartedAndScroll)
{
    WriteCredits("<p><font color=\"#30a0e0\">Team</font></p>\r\n<p>Ada</p>\r\n<p>Thank you for playing!</p>\r\n");
    ShowCredits(0);
    Frame();
    GUIScreen_Credits* const screen = Credits();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->IsReadStarted());
    ASSERT_NE(screen->GetReadJob(), nullptr);
    const_cast<SimpleFileReadJob*>(screen->GetReadJob())->WaitUntilJobIsNotRunning();
    EXPECT_FALSE(screen->IsTextShown());
    EXPECT_EQ(CreditsText(*screen), "");
    EXPECT_FALSE(GetBool(screen->GetFlash().GetVariable(String("_root.scrolling"))));

    Frame();
    ASSERT_TRUE(screen->IsTextShown());
    EXPECT_TRUE(screen->IsScrollingStarted());
    const std::string text = CreditsText(*screen);
    EXPECT_NE(text.find("Team"), std::string::npos) << text;
    EXPECT_NE(text.find("Thank you for playing!"), std::string::npos) << text;
    EXPECT_EQ(text.find('<'), std::string::npos) << "taken as HTML: " << text;
    EXPECT_TRUE(GetBool(screen->GetFlash().GetVariable(String("_root.scrolling"))));
    const float start = GetNumber(screen->GetFlash().GetVariable(String("_root.creditsText._y")));
    for (int frame = 0; frame < 5; ++frame)
        Frame();
    EXPECT_LT(GetNumber(screen->GetFlash().GetVariable(String("_root.creditsText._y"))), start);

    OnCreditsClose(nullptr);
    Frame();
    EXPECT_EQ(Credits(), nullptr);
}

// A missing file gives an empty text that still scrolls; a file over the cap is taken only up to its last whole
// line within the cap.
TEST_F(HelpScreensTest, CreditsOfAMissingOrOversizedFile)
{
    std::string line = "<p>";
    line.append(1000, 'x');
    line += "</p>\n";
    std::string oversized;
    while (oversized.size() <= 2 * GUIScreen_Credits::MaximumTextBytes)
        oversized += line;
    const struct {
        const char* name;
        bool write;
        const std::string* text;
    } cases[] = {{"missing", false, nullptr}, {"two mebibytes", true, &oversized}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.write)
            WriteCredits(*c.text);
        ShowCredits(1);
        Frame();
        GUIScreen_Credits* const screen = Credits();
        ASSERT_NE(screen, nullptr);
        const_cast<SimpleFileReadJob*>(screen->GetReadJob())->WaitUntilJobIsNotRunning();
        Frame();
        ASSERT_TRUE(screen->IsTextShown());
        EXPECT_TRUE(screen->IsScrollingStarted());
        const SimpleFileReadJob& job = *screen->GetReadJob();
        if (!c.write) {
            EXPECT_FALSE(job.WasOpened());
            EXPECT_EQ(CreditsText(*screen), "");
        } else {
            EXPECT_TRUE(job.WasTruncated());
            const std::uint32_t size = job.GetData().GetSize();
            EXPECT_LE(size, GUIScreen_Credits::MaximumTextBytes);
            EXPECT_EQ(size % line.size(), 0u) << "whole lines only";
            EXPECT_GT(size, GUIScreen_Credits::MaximumTextBytes - line.size());
        }
        OnCreditsMouseClose(0, nullptr);
        Frame();
        ASSERT_EQ(Credits(), nullptr);
    }
}

// The packed movies as the screens show them, both layouts: the slide's text and the scrolled credits in white
// inside their panels, the panel blue-dark, and the credits' lines still below the window hidden under its mask.
TEST_F(HelpScreensTest, ThePackedMoviesDrawTheSlideAndTheScrolledCreditsInBothLayouts)
{
    std::string names;
    for (int line = 0; line < 30; ++line)
        names += "<p>WWWWWWWWWWWWWWWWWWWW " + std::to_string(line) + "</p>\n";
    WriteCredits(names);
    ShowOptionsHowToPlay(0);
    Frame();
    GUIScreen_OptionsHowToPlay* const slides = HowToPlay();
    ASSERT_NE(slides, nullptr);
    OnOptionsHowToPlaySelect(nullptr);
    Frame();
    for (const std::uint32_t width : {1280u, 1024u}) {
        Movie::PixelBufferRenderer target(width, width == 1280u ? 720u : 768u);
        Draw(*slides, target);
        EXPECT_GT(CountWhite(target, 290.0f, 250.0f, 990.0f, 470.0f), 100) << width;
        const Movie::Rgba panel = StagePixel(target, 260.0f, 500.0f);
        EXPECT_GT(panel.b, panel.r) << width;
        EXPECT_LT(panel.r, 0x30) << width;
    }
    m_gui->QueueScreenRequest(slides);

    ShowCredits(0);
    Frame();
    GUIScreen_Credits* const credits = Credits();
    ASSERT_NE(credits, nullptr);
    const_cast<SimpleFileReadJob*>(credits->GetReadJob())->WaitUntilJobIsNotRunning();
    for (int frame = 0; frame < 120; ++frame)
        Frame();
    ASSERT_TRUE(credits->IsScrollingStarted());
    for (const std::uint32_t width : {1280u, 1024u}) {
        Movie::PixelBufferRenderer target(width, width == 1280u ? 720u : 768u);
        Draw(*credits, target);
        EXPECT_GT(CountWhite(target, 290.0f, 140.0f, 990.0f, 590.0f), 100) << width;
        EXPECT_EQ(CountWhite(target, 290.0f, 592.0f, 500.0f, 660.0f), 0) << width;
    }
}

NetworkSearchResult MakeReply(const char* host, std::uint16_t port, const std::string& name, std::uint32_t players,
                              std::uint32_t level)
{
    NetworkSearchResult result;
    result.host = String(host);
    result.port = port;
    result.name = String(name.data(), static_cast<std::uint32_t>(name.size()));
    result.values[0] = players;
    result.values[1] = level;
    result.values[2] = 1;
    return result;
}

// Replies through the "GameSearchResult" event reach the open list: one row per address, whatever the letter case
// of the host; names made safe; every row "Normal" with its players of 4 and this build's version. The movie's list
// reads the rows through its data provider.
TEST_F(HelpScreensTest, MatchmakingRowsFromSearchRepliesWithDuplicatesAndFloods)
{
    GameEventManager* const events = GameEventManager::GetInstance();
    const std::int32_t searchEvent =
        events->RegisterTypedEvent<NetworkSearchResult>(String(PCSessionNetwork::GameSearchResultEventName));
    ASSERT_GE(searchEvent, 0);
    ASSERT_NE(m_gui->PushScreen(String("Matchmaking")), nullptr);
    Frame();
    GUIScreen_Matchmaking* const screen = Matchmaking();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->GetDataStore(), nullptr);

    const std::string longName = "A host with a name much longer than thirty-two characters";
    const struct {
        NetworkSearchResult reply;
        bool added;
        const char* host;
        const char* players;
        const char* level;
    } replies[] = {
        {MakeReply("192.168.1.20", 60001, "Ada's game", 2, 13), true, "Ada's game", "2/4", "13"},
        {MakeReply("192.168.1.20", 60001, "Ada's game", 3, 13), false, "", "", ""},
        {MakeReply("HOST.example", 60001, "cased", 1, 13), true, "cased", "1/4", "13"},
        {MakeReply("host.EXAMPLE", 60001, "cased again", 1, 13), false, "", "", ""},
        {MakeReply("192.168.1.20", 60002, "second port", 4, 7), true, "second port", "4/4", "7"},
        {MakeReply("10.0.0.1", 60001, longName, 1, 13), true, "A host with a name much longer t", "1/4", "13"},
        {MakeReply("10.0.0.2", 60001, "tab\there\r\nbell\a\x7f", 0, 13), true, "tabherebell", "0/4", "13"},
        {MakeReply("10.0.0.3", 60001, "caf\xc3\xa9 \xe2\x82\xac\xff\xc3", 9, 13), true,
         "caf\xc3\xa9 \xe2\x82\xac", "4/4", "13"},
    };
    std::uint32_t rows = 0;
    for (const auto& r : replies) {
        SCOPED_TRACE(r.reply.name.CStr());
        events->TriggerEvent(searchEvent, r.reply);
        if (!r.added) {
            EXPECT_EQ(screen->GetDataStore()->GetRowCount(), rows);
            continue;
        }
        ASSERT_EQ(screen->GetDataStore()->GetRowCount(), ++rows);
        // The list was reset: its length and shown rows are read back from the movie.
        const std::string row = "_root.games.list.row" + std::to_string(rows - 1) + ".";
        EXPECT_EQ(GetInt(screen->GetFlash().GetVariable(String("_root.games.list.length"))),
                  static_cast<std::int32_t>(rows));
        EXPECT_EQ(Text(*screen, (row + "host").c_str()), r.host);
        EXPECT_EQ(Text(*screen, (row + "players").c_str()), r.players);
        EXPECT_EQ(Text(*screen, (row + "level").c_str()), r.level);
        EXPECT_EQ(Text(*screen, (row + "difficulty").c_str()), "Normal");
        EXPECT_EQ(Text(*screen, (row + "version").c_str()),
                  std::to_string(BuildMajorVersion) + "." + std::to_string(BuildMinorVersion) + "." +
                      std::to_string(BuildNumber));
        const LobbyRecord* const record = screen->GetDataStore()->GetLobby(rows - 1);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->address, r.reply.ToConnectText());
    }

    // A flood of answers from many machines, each answering twice: the list stops at its cap.
    for (std::uint32_t i = 0; i < 300; ++i) {
        const std::string host = "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250);
        events->TriggerEvent(searchEvent, MakeReply(host.c_str(), 60001, "flood", 1, 13));
        events->TriggerEvent(searchEvent, MakeReply(host.c_str(), 60001, "flood", 1, 13));
    }
    EXPECT_EQ(screen->GetDataStore()->GetRowCount(), MatchmakingDataStore::MaxLobbyRows);
    EXPECT_EQ(GetInt(screen->GetFlash().GetVariable(String("_root.games.list.length"))),
              static_cast<std::int32_t>(MatchmakingDataStore::MaxLobbyRows));

    // Gone, the screen hears no more answers.
    m_gui->QueueScreenRequest(screen);
    Frame();
    ASSERT_EQ(Matchmaking(), nullptr);
    events->TriggerEvent(searchEvent, MakeReply("10.9.9.9", 60001, "late", 1, 13));
}

} // namespace
} // namespace Kestrum
