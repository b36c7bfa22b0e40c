#include "tests/engine/EngineTestSupport.h"
#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;

namespace {

const std::string WritesDone = "Corvane: this machine's leaderboard writes are done at frame ([0-9]+)";
const std::string EveryMachineDone = "Corvane: every machine's leaderboard writes are done at frame ([0-9]+)";
const std::string ReportReceived = "Corvane: machine [0-9a-f]+ reports its leaderboard writes done at frame ([0-9]+)";
const std::string ReportSent = "Corvane: the host hears that this machine's leaderboard writes are done";
const std::string TallyFinished = "Corvane: the tally is finished";
const std::string PanelShown = "Tally: leaderboard ([0-9]+ \"[^\"]*\") shows ([0-9]+) rows(: (.*))?";

// The frame a line of the process logged, from its first group; -1 without the line.
long FrameOfLine(const GameProcess& process, const int index, const std::string& pattern)
{
    std::smatch match;
    const std::string line = process.Line(static_cast<std::size_t>(index));
    const std::regex expression(pattern);
    return index >= 0 && std::regex_match(line, match, expression) ? std::strtol(match[1].str().c_str(), nullptr, 10)
                                                                   : -1;
}

// Waits for each pattern in turn, each after the line of the one before; the lines, -1 from the first missing on.
std::vector<int> WaitForHandshakeSteps(GameProcess& process, const std::vector<std::string>& patterns,
                                       const std::size_t from)
{
    std::vector<int> lines;
    std::size_t next = from;
    for (const std::string& pattern : patterns) {
        const bool going = lines.empty() || lines.back() >= 0;
        const int line = going ? process.WaitForLine(pattern, GameProcess::DefaultWait, next) : -1;
        lines.push_back(line);
        if (line >= 0)
            next = static_cast<std::size_t>(line) + 1;
    }
    return lines;
}

bool AllFound(const std::vector<int>& lines)
{
    return !lines.empty() && lines.back() >= 0;
}

// What a tally's leaderboard panel showed: its board, the count it gave and its rows ("rank name nuts") in order.
struct TallyPanel {
    int lines = 0;
    std::string board;
    unsigned long count = 0;
    std::vector<std::string> rows;

    bool HasRankedRow(const std::string& name) const
    {
        const std::regex ranked("[0-9]+ " + name + " [0-9]+");
        return std::any_of(rows.begin(), rows.end(),
                           [&](const std::string& row) { return std::regex_match(row, ranked); });
    }
};

std::ostream& operator<<(std::ostream& out, const TallyPanel& panel)
{
    out << panel.lines << " panel lines, board " << panel.board << ", " << panel.count << " rows:";
    for (const std::string& row : panel.rows)
        out << " [" << row << "]";
    return out;
}

// The panel a process's tally showed between two of its lines (the last one when it logged more).
TallyPanel PanelBetween(const GameProcess& process, const int from, const int to)
{
    TallyPanel panel;
    const std::vector<std::string> lines = process.Lines();
    const std::regex expression(PanelShown);
    for (int index = std::max(from, 0); index < to && index < static_cast<int>(lines.size()); ++index) {
        std::smatch match;
        if (!std::regex_match(lines[static_cast<std::size_t>(index)], match, expression))
            continue;
        ++panel.lines;
        panel.board = match[1].str();
        panel.count = std::strtoul(match[2].str().c_str(), nullptr, 10);
        panel.rows.clear();
        const std::string rows = match[4].str();
        for (std::size_t start = 0; start < rows.size();) {
            const std::size_t end = std::min(rows.find("; ", start), rows.size());
            panel.rows.push_back(rows.substr(start, end - start));
            start = end + 2;
        }
    }
    return panel;
}

// A player's Enter ("UI.Continue") every half second from the script clock's start second to its end second: the
// tally's phases go on once every machine's writes are long done.
std::string TallyPresses(const double from, const double to)
{
    std::string lines;
    char line[64];
    for (double at = from; at <= to; at += 0.5) {
        std::snprintf(line, sizeof line, "%.2f key Enter 1\n%.2f key Enter 0\n", at, at + 0.1);
        lines += line;
    }
    return lines;
}

} // namespace

// The host completes the crate mission once a client joined it and another joined it late. Neither machine's tally
// goes on before the other machines' writes are done: the host hears both clients' reports after their writes and
// tells everybody only once its own writes are done too; each client goes on only after its own writes. The host's
// tally loads the van behind it, where the late machine's wait ends as its mission starts and the client, without
// players for the moment, waits in the lobby again; the host's players come in once its tally is finished. The
// tally's panel reads the mission's board as the player's friends see it, and the three users are friends: the host's
// and the client's panels show the same rows, their own among them.
TEST(TallyHandshakeProcess, EveryTallyWaitsForEveryMachinesWritesAndTheClientsComeBackToTheVan)
{
    const Kestrum::Test::TemporaryFolder folder("tally-handshake-process");
    const std::string hostScript = (folder.GetPath() / "complete.input").string();
    const std::string clientScript = (folder.GetPath() / "client.input").string();
    const std::string lateScript = (folder.GetPath() / "late.input").string();
    Kestrum::Test::WriteTextFile(hostScript, "players 2\npeers 2\n1.00 show CompleteLevel\n" + TallyPresses(8.0, 20.0));
    Kestrum::Test::WriteTextFile(clientScript, "mission Adventure1 0\n" + TallyPresses(8.0, 20.0));
    Kestrum::Test::WriteTextFile(lateScript, "mission Adventure1 0\n" + TallyPresses(8.0, 20.0));
    GamePair pair;
    std::string why;
    ASSERT_TRUE(
        pair.Start({"-SteamName=Ann", "-SteamFriends=2,3", "-inputscript=" + hostScript, "-Mission=Adventure1:0"},
                   {"-SteamId=2", "-SteamName=Bob", "-SteamFriends=1,3", "-inputscript=" + clientScript}, why))
        << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    const int playing = host.WaitForLine("Corvane: every machine has level \"Adventure1\"; play begins");
    ASSERT_GE(playing, 0) << pair.Logs();
    GameProcess late;
    ASSERT_TRUE(late.Start({"-Join=127.0.0.1:" + std::to_string(pair.port), "-SteamId=3", "-SteamName=Cy",
                            "-SteamFriends=1,2", "-inputscript=" + lateScript}));
    const auto logs = [&] { return late.Log("late") + pair.Logs(); };
    ASSERT_GE(late.WaitForLine("Corvane: the level is running; waiting to join it"), 0) << logs();

    const std::vector<int> onHost = WaitForHandshakeSteps(
        host,
        {"Corvane: level \"Adventure1\" completed for [0-9] players", EveryMachineDone,
         "Corvane: level \"Van\" loaded .*", TallyFinished, "Corvane: the van's players come in after the tally"},
        static_cast<std::size_t>(playing));
    ASSERT_TRUE(AllFound(onHost)) << logs();
    const auto completed = static_cast<std::size_t>(onHost[0]);
    // Both clients reported and the host's own writes ended before the host told everybody.
    const std::vector<std::string> reports = host.Matching(ReportReceived);
    ASSERT_EQ(reports.size(), 2u) << logs();
    const int ownWrites = host.WaitForLine(WritesDone, GameProcess::DefaultWait, completed);
    const int firstReport = host.WaitForLine(ReportReceived, GameProcess::DefaultWait, completed);
    const int lastReport =
        host.WaitForLine(ReportReceived, GameProcess::DefaultWait, static_cast<std::size_t>(firstReport) + 1);
    ASSERT_GE(ownWrites, 0) << logs();
    ASSERT_GE(lastReport, 0) << logs();
    EXPECT_LT(ownWrites, onHost[1]) << logs();
    EXPECT_LT(lastReport, onHost[1]) << logs();

    const std::vector<int> steps = WaitForHandshakeSteps(
        client, {"Corvane: level \"Adventure1\" completed for [0-9] players", WritesDone, ReportSent, EveryMachineDone,
                 TallyFinished},
        0);
    ASSERT_TRUE(AllFound(steps)) << logs();
    std::printf("frames from this machine's writes done to every machine's: %ld on the client, %ld on the host "
                "after its last report\n",
                FrameOfLine(client, steps[3], EveryMachineDone) - FrameOfLine(client, steps[1], WritesDone),
                FrameOfLine(host, onHost[1], EveryMachineDone) - FrameOfLine(host, lastReport, ReportReceived));
    // Both tallies reached their panel, each read after every machine's writes: the same board and rows on both,
    // with the rows the host's and the client's players wrote.
    const TallyPanel hostPanel = PanelBetween(host, onHost[1], onHost[3]);
    const TallyPanel clientPanel = PanelBetween(client, steps[3], steps[4]);
    EXPECT_EQ(hostPanel.lines, 1) << hostPanel << "\n" << logs();
    EXPECT_EQ(hostPanel.count, hostPanel.rows.size()) << hostPanel;
    EXPECT_TRUE(hostPanel.HasRankedRow("Ann") && hostPanel.HasRankedRow("Bob")) << hostPanel << "\n" << logs();
    EXPECT_EQ(clientPanel.lines, 1) << clientPanel << "\n" << logs();
    EXPECT_EQ(clientPanel.board, hostPanel.board) << clientPanel << "\n" << hostPanel;
    EXPECT_EQ(clientPanel.rows, hostPanel.rows) << clientPanel << "\n" << hostPanel;
    std::cout << "the host's panel: " << hostPanel << "\n";

    // The late machine, which plays no part in the mission, reports after its writes; its tally may end before
    // every machine's writes are done.
    const std::vector<int> lateSteps = WaitForHandshakeSteps(
        late, {"Corvane: level \"Adventure1\" completed for [0-9] players", WritesDone, ReportSent}, 0);
    ASSERT_TRUE(AllFound(lateSteps)) << logs();
    EXPECT_GE(late.WaitForLine(TallyFinished, GameProcess::DefaultWait, static_cast<std::size_t>(lateSteps[0])), 0)
        << logs();

    // The late machine's wait ends with the start of its own mission, the van.
    const int lateVan = late.WaitForLevelLoaded("Van");
    ASSERT_GE(lateVan, 0) << logs();
    EXPECT_GE(late.WaitForLine("Corvane: this machine's mission starts; the wait is over", GameProcess::DefaultWait,
                               static_cast<std::size_t>(lateVan)),
              0)
        << logs();
    EXPECT_EQ(late.Matching("Corvane: this machine's mission starts; the wait is over").size(), 1u) << logs();
    // Back in the van without players yet, the client waits in the lobby again.
    const int clientVan = client.WaitForLevelLoaded("Van");
    ASSERT_GE(clientVan, 0) << logs();
    EXPECT_GE(client.WaitForLine("Lobby: this client waits in the lobby for the host's start", GameProcess::DefaultWait,
                                 static_cast<std::size_t>(clientVan)),
              0)
        << logs();

    EXPECT_EQ(late.Stop(), 0) << logs();
    EXPECT_EQ(client.Stop(), 0) << logs();
    EXPECT_EQ(host.Stop(), 0) << logs();
}

// The client leaves as the host completes the mission: the host's tally does not wait for its report and the host
// takes the game back to the van.
TEST(TallyHandshakeProcess, TheHostGoesOnWhenTheClientLeavesDuringTheTally)
{
    const Kestrum::Test::TemporaryFolder folder("tally-handshake-leave");
    const std::string hostScript = (folder.GetPath() / "complete.input").string();
    Kestrum::Test::WriteTextFile(hostScript, "players 2\npeers 1\n1.00 show CompleteLevel\n" + TallyPresses(8.0, 20.0));
    GamePair pair;
    std::string why;
    int hostLevel = -1;
    int clientLevel = -1;
    ASSERT_TRUE(pair.StartOnLevel({"-inputscript=" + hostScript, "-Mission=Adventure1:0"},
                                  {"-SteamId=2", "-SteamName=Bob"}, "Adventure1", hostLevel, clientLevel, why))
        << why;
    GameProcess& host = pair.host;
    const int completed = host.WaitForLine("Corvane: level \"Adventure1\" completed for 2 players",
                                           GameProcess::DefaultWait, static_cast<std::size_t>(hostLevel));
    ASSERT_GE(completed, 0) << pair.Logs();
    EXPECT_EQ(pair.client.Stop(), 0) << pair.Logs();
    const std::vector<int> steps =
        WaitForHandshakeSteps(host, {EveryMachineDone, "Corvane: level \"Van\" loaded .*", TallyFinished,
                                     "Corvane: the van's players come in after the tally"},
                              static_cast<std::size_t>(completed));
    EXPECT_TRUE(AllFound(steps)) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
}
