#include "core/objects/Object.h"
#include "engine/SessionPlayer.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/player/Player.h"
#include "platform/net/NetworkIDMember.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace Kestrum::Test {
namespace {

class PlayerIdUpdateFrameTest : public SampleGameTest {
protected:
    PlayerIdUpdateFrameTest() : SampleGameTest("player-id-update-frame", nullptr, {"-Host", "-Port=0"})
    {
    }

    // The game's frames as its main loop runs them: the engine's subsystems, then the game.
    bool Run(const std::function<bool()>& condition)
    {
        return TestSupport::WaitUntil([&] {
            m_application->GetEngine().Tick();
            m_application->Update(1.0f / 60.0f);
            return condition();
        });
    }
};

// The host's round of player ids after a level's start carries where its copy of each player stood, a round
// trip ago: this machine's own player keeps the place its prediction gave it (the host's word on it comes as
// move corrections).
TEST_F(PlayerIdUpdateFrameTest, TheHostsPlayerIdsLeaveThisMachinesOwnPlayerWhereItIs)
{
    ASSERT_TRUE(Run([] { return Player::GetPlayerCount() > 0; }));
    Player& player = *Player::GetPlayer(0);
    ASSERT_TRUE(player.IsLocalPlayer());
    ASSERT_NE(player.GetOwner(), nullptr);
    const Vector3D before = player.GetOwner()->GetPosition();
    ASSERT_TRUE(SessionPlayerHandle(player.GetSessionPlayerIndex()).IsValid());
    m_application->ClientReceiveUpdatedPlayerID(static_cast<std::uint32_t>(player.GetSessionPlayerIndex()), 1700, 1700,
                                                NoNetworkObjectId, 0, NoNetworkObjectId, 0,
                                                before + Vector3D(-40.0f, 0.0f, 30.0f));
    const Vector3D after = player.GetOwner()->GetPosition();
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.z, before.z);
}

} // namespace
} // namespace Kestrum::Test
