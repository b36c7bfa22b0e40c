#include "engine/sound/SoundManager.h"
#include "game/player/Player.h"
#include "platform/sound/EventSystem.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// Sounds that no device mixes stay playing once started, so that what a frame started is seen however long the
// frame took.
struct ManualSoundOutput {
    const ScopedEnvironmentVariable output{"KESTRUM_SOUND_OUTPUT", "manual"};
};

class CharacterFootstepSampleGame : private ManualSoundOutput, public SampleGameTest {
protected:
    CharacterFootstepSampleGame() : SampleGameTest("game-footsteps", "mission Adventure2 0\n0.20 key D 1\n6.00 key D 0\n") {}

    // The footstep sound playing in the sound layer.
    static bool IsFootstepPlaying()
    {
        const SoundManager* const sound = SoundManager::GetInstance();
        if (!sound || !sound->GetEventSystem())
            return false;
        std::vector<Audio::PlayingEventRecord> records;
        sound->GetEventSystem()->GetPlayingEvents(records);
        for (const Audio::PlayingEventRecord& record : records) {
            if (record.event.find("Footstep") != std::string::npos)
                return true;
        }
        return false;
    }
};

} // namespace

// The player walking on the sample level steps with its walk animation's foot events, and the sound layer
// plays its footstep sound.
TEST_F(CharacterFootstepSampleGame, AWalkingPlayerIsHeardStepping)
{
    ASSERT_EQ(Player::GetPlayerCount(), 1u);
    Player& player = *Player::GetPlayer(0);
    ASSERT_TRUE(player.GetFootstepSound().HasEvent()) << "the player's settings name the footstep sound";
    EXPECT_FALSE(IsFootstepPlaying()) << "standing still";
    const std::uint32_t before = player.GetFootstepCount();
    const float startX = player.GetPosition().x;
    bool heard = false;
    for (int frame = 0; frame < 150 && !heard; ++frame) {
        RunFrames(1);
        heard = IsFootstepPlaying();
    }
    EXPECT_TRUE(heard);
    EXPECT_GT(player.GetFootstepCount(), before);
    EXPECT_GT(player.GetPosition().x, startX) << "walking right";
}

} // namespace Kestrum::Test
