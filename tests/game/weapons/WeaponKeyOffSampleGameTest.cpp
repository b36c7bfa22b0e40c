#include "core/objects/Object.h"
#include "engine/sound/SoundManager.h"
#include "game/player/Player.h"
#include "game/weapons/Weapon.h"
#include "platform/sound/EventSystem.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// Sounds that no device mixes move only when the test mixes them.
struct ManualSoundOutput {
    const ScopedEnvironmentVariable output{"KESTRUM_SOUND_OUTPUT", "manual"};
};

// The sample game with the suppressor's gun in the first player's hands: a stream of rounds whose whirr (the
// sample sound with a sustain section, held by its "spin" parameter) runs as long as the stream does.
class WeaponKeyOffSampleGame : private ManualSoundOutput, public SampleGameTest {
protected:
    WeaponKeyOffSampleGame() : SampleGameTest("weapon-keyoff") {}

    static Audio::EventSystem* Sound()
    {
        const SoundManager* const sound = SoundManager::GetInstance();
        return sound ? sound->GetEventSystem() : nullptr;
    }
    // The whirrs playing in the sound layer.
    static std::vector<Audio::PlayingEventRecord> Whirrs()
    {
        std::vector<Audio::PlayingEventRecord> records;
        std::vector<Audio::PlayingEventRecord> whirrs;
        Sound()->GetPlayingEvents(records);
        for (const Audio::PlayingEventRecord& record : records) {
            if (record.event.find("GunWhirr") != std::string::npos)
                whirrs.push_back(record);
        }
        return whirrs;
    }
    static void Mix(const float seconds)
    {
        std::vector<float> stereo(2 * 1024);
        auto frames = static_cast<std::uint32_t>(seconds * static_cast<float>(Audio::EventSystem::OutputRate));
        while (frames > 0) {
            const std::uint32_t chunk = frames < 1024u ? frames : 1024u;
            Sound()->Mix(stereo.data(), chunk);
            frames -= chunk;
        }
    }
};

// The stream's whirr holds while the gun fires; the stop keys its sustain parameter off instead of stopping it (or
// setting the parameter), so it leaves its held section, plays its wind-down without a fade and ends by itself.
TEST_F(WeaponKeyOffSampleGame, AStoppedStreamKeysOffItsWhirrWhichPlaysOnToItsEnd)
{
    ASSERT_NE(Sound(), nullptr);
    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    Object* const object = player->CreateWeapon(HString("suppressorgun"), true);
    ASSERT_NE(object, nullptr) << "the sample's suppressor gun";
    auto* const gun = dynamic_cast<Weapon*>(object->GetGameComponent());
    ASSERT_NE(gun, nullptr);
    for (int frame = 0; frame < 60 && !gun->AreContinuousEffectsActive(); ++frame) {
        gun->Fire(Weapon::ModeHeld);
        RunFrames(1);
    }
    ASSERT_TRUE(gun->AreContinuousEffectsActive());
    ASSERT_EQ(Whirrs().size(), 1u);
    EXPECT_TRUE(Whirrs()[0].held);

    Mix(1.5f);
    ASSERT_EQ(Whirrs().size(), 1u) << "held past its 0.7 s of waves";
    EXPECT_TRUE(Whirrs()[0].held);

    gun->StopFiring();
    EXPECT_FALSE(gun->AreContinuousEffectsActive());
    ASSERT_EQ(Whirrs().size(), 1u) << "keyed off, not stopped";
    EXPECT_FALSE(Whirrs()[0].held);
    EXPECT_FALSE(Whirrs()[0].stopping);
    Mix(0.3f);
    EXPECT_EQ(Whirrs().size(), 1u) << "winding down";
    Mix(1.0f);
    EXPECT_TRUE(Whirrs().empty()) << "played to its end";
}

} // namespace
} // namespace Kestrum::Test
