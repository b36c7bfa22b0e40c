#pragma once

// The sample game with a second local user, who joins in the van as the game joins its first user; both then play
// the gameplay test level ("Adventure4").

#include "engine/SessionInterface.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/player/Player.h"
#include "game/progress/MissionKey.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

namespace Kestrum::Test {

class TwoLocalPlayersOnGameplayTest : public SampleGameTest {
protected:
    explicit TwoLocalPlayersOnGameplayTest(const char* const name) : SampleGameTest(name) {}

    // Both players in the level, each with its object; a fatal failure of the caller when they do not get there.
    void StartBothOnTheLevel()
    {
        SessionInterface& session = *m_application->GetEngine().GetSession();
        session.SetLocalPlayerUser(1, true);
        session.JoinGame(1);
        ASSERT_TRUE(RunFramesUntil(300, [] { return Player::FindBySlot(1) && Player::FindBySlot(1)->GetOwner(); }));
        m_application->RequestMission(MissionKey::FromNetworkText(String("Adventure4"), 0));
        ASSERT_TRUE(RunFramesUntil(600, [&] {
            return m_application->GetLevelLoadCount() == 2 && m_application->IsPlaying() &&
                   Player::GetPlayerCount() == 2 && Player::FindBySlot(0)->GetOwner() &&
                   Player::FindBySlot(1)->GetOwner();
        }));
        ASSERT_TRUE(Player::FindBySlot(0)->IsLocalPlayer() && Player::FindBySlot(1)->IsLocalPlayer());
    }
};

} // namespace Kestrum::Test
