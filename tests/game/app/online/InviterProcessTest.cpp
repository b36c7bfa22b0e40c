#include "game/app/spine/CorvaneGameApp.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "platform/steam/SteamClient.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/game/ForgingMachine.h"
#include "tests/game/GameProcess.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

using Testing::ForgingMachine;
using Testing::GameProcess;

std::string InviterTestUserId(const std::uint32_t account)
{
    return std::to_string(Steam::MakeUserId(account));
}

// The games of a test keep their platform store and saves in a folder of their own, so that no earlier run has
// granted anything.
class InviterProcessTest : public ::testing::Test {
protected:
    const TemporaryFolder m_userData{"inviter-process"};
    const ScopedEnvironmentVariable m_dataHome{"XDG_DATA_HOME", m_userData.GetPath().string()};
    Testing::MachineTurn m_turn;
};

} // namespace

// The host invites its friend, whose game joins through the invitation and tells the host who invited it: the
// host's user is credited and earns the invitation achievement.
TEST_F(InviterProcessTest, AnInviteeMachinesReportEarnsTheHostsUserTheInvitationAchievement)
{
    m_turn.Take();
    GameProcess host;
    ASSERT_TRUE(host.Start({"-Host", "-Port=0", "-SteamId=11", "-SteamName=Hosting", "-SteamFriends=12",
                            "-Invite=12"}));
    ASSERT_GE(host.WaitForLine("Kestrum: " + InviterTestUserId(12) + " was invited"), 0) << host.Log("host");
    // The guest's "-AcceptInvites" answers the invitation's question with yes.
    GameProcess client;
    ASSERT_TRUE(client.Start({"-SteamId=12", "-SteamName=Guest", "-SteamFriends=11", "-AcceptInvites"}));
    const auto logs = [&] { return host.Log("host") + client.Log("client"); };
    ASSERT_GE(client.WaitForLine("Corvane: an invitation to .* waits for the user's answer"), 0) << logs();
    ASSERT_GE(client.WaitForLine("Corvane: the invitation was accepted"), 0) << logs();
    // The guest's game was at its title screen: the menus give way to the invitation's game.
    EXPECT_GE(client.WaitForLine("Corvane: the menus close for the invitation's game"), 0) << logs();
    ASSERT_GE(client.WaitForLine("Achievements: invited by " + InviterTestUserId(11) + ", told the host"), 0)
        << logs();
    EXPECT_GE(host.WaitForLine("Achievements: user 0 invited a friend into the game"), 0) << logs();
    EXPECT_GE(host.WaitForLine(R"(Achievements: user 0 earned "MakeManyFriends" \(ACH_MAKE_MANY_FRIENDS\))"), 0)
        << logs();
    EXPECT_TRUE(client.Matching("Achievements: user [0-9] invited a friend.*").empty()) << logs();
    EXPECT_TRUE(host.Matching("Achievements: inviter .* refused: .*").empty()) << logs();
    EXPECT_EQ(client.Stop(), 0) << logs();
    EXPECT_EQ(host.Stop(), 0) << logs();
}

// A machine that plays no user the host invited claims the host's user invited it: refused, nothing credited.
TEST_F(InviterProcessTest, AForgedReportFromAMachineThatWasNotInvitedIsRefused)
{
    m_turn.Take();
    GameProcess host;
    ASSERT_TRUE(host.Start({"-Host", "-Port=0", "-SteamId=11", "-SteamName=Hosting"}));
    const std::uint16_t port = host.WaitForHostPort();
    ASSERT_NE(port, 0) << host.Log("host");
    ForgingMachine forger;
    ASSERT_TRUE(forger.Start(port, CorvaneGameApp::NetworkId)) << host.Log("host");
    PlatformUserId hosts;
    hosts.value = Steam::MakeUserId(11);
    EXPECT_TRUE(forger.network.CallRPC(GetRPCName(RPCNames::CorvaneGameApp_AddSuccessfulInviter), &forger.target,
                                       hosts, Net::UnassignedNetworkGuid));
    const std::string refused = "Achievements: inviter " + InviterTestUserId(11) + " from machine [0-9]+ refused: .*";
    EXPECT_TRUE(forger.PumpUntil([&] { return !host.Matching(refused).empty(); })) << host.Log("host");
    EXPECT_TRUE(host.Matching("Achievements: user [0-9] invited a friend.*").empty()) << host.Log("host");
    EXPECT_TRUE(host.IsRunning()) << host.Log("host");
    EXPECT_EQ(host.Stop(), 0) << host.Log("host");
}

} // namespace Kestrum::Test
