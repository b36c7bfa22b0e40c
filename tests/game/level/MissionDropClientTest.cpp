#include "game/player/Player.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

class MissionDropClientTest : public SampleGameTest {
protected:
    MissionDropClientTest() : SampleGameTest("game-mission-drop-client") {}
};

} // namespace

// The host's announcement of a piece of mission loot is taken only for one of the players and for loot this
// machine knows: an item of the database, a player weapon or the nut cache. Each drop taken is logged with the
// host's id, item, nut value and owner, the line the host logged for it.
TEST_F(MissionDropClientTest, AnnouncedLootIsTakenOnlyForAPlayerAndForKnownLoot)
{
    CorvaneGameApp& application = *m_application;
    const MissionKey mission(HString("Adventure4"), 0);
    application.StartMission(mission);
    ASSERT_TRUE(RunFramesUntil(300, [&] { return application.GetCurrentMissionKey() == mission && application.IsPlaying(); }));
    const Vector3D at = Player::GetPlayer(0)->GetPosition() + Vector3D(0.0f, 0.0f, 100.0f);
    const struct {
        const char* item;
        std::uint32_t nuts;
        std::uint32_t owner;
        bool taken;
    } cases[] = {
        {"platedvest", 0, 1, true},  {"nutcache", 50, 0, true},    {"shotgun", 200, 3, true},
        {"platedvest", 0, 4, false}, {"nosuchitem", 0, 0, false}, {"", 0, 0, false},
    };
    std::uint16_t setId = 900;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item + std::string(" for player ") + std::to_string(c.owner));
        const std::uint32_t refused = application.GetRefusedDropCount();
        testing::internal::CaptureStderr();
        ++setId;
        application.ClientCreateDrop(setId, setId, "rpgpickup", c.item, at, Vector3D(), true, c.nuts, c.owner);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(application.GetRefusedDropCount(), refused + (c.taken ? 0u : 1u)) << log;
        const std::string made = "Corvane: mission drop " + std::to_string(setId) + " \"" + c.item + "\" (" +
                                 std::to_string(c.nuts) + " nuts) made for player " + std::to_string(c.owner);
        EXPECT_EQ(log.find(made) != std::string::npos, c.taken) << log;
    }
}

} // namespace Kestrum::Test
