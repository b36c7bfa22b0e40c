#include "core/objects/Object.h"
#include "game/app/levelflow/LevelSpawnPoints.h"
#include "game/level/CheckpointComponent.h"
#include "game/level/SpawnComponent.h"
#include "game/level/SpawnManager.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

SpawnComponent* FindWalkSpawner(const char* const name)
{
    for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
        if (object->GetShortName() == String(name))
            return dynamic_cast<SpawnComponent*>(object->GetComponentByType(ComponentTypes::Spawn));
    }
    return nullptr;
}

// The walk of data/scripts/GameplayTestWalk.input across the gameplay test level, frame by frame.
class GameplayTestWalkTest : public SampleScriptTest {
protected:
    GameplayTestWalkTest() : SampleScriptTest("gameplay-test-walk", "GameplayTestWalk.input") {}
};

} // namespace

// Walking right across the level: the grunt spawner and the catapult spawn as the player comes near, the catapult's
// robots fly from the launcher and land near its ground point, and the three checkpoints become the active one in
// their order, each time with respawn records that name that checkpoint's spawn points.
TEST_F(GameplayTestWalkTest, TheWalkSpawnsRobotsAndReachesTheCheckpointsInOrder)
{
    SpawnManager* const spawns = m_application->GetSpawnManager();
    ASSERT_NE(spawns, nullptr);
    ASSERT_EQ(spawns->GetCheckpointCount(), 3u);
    SpawnComponent* const grunts = FindWalkSpawner("Spawn_GameplayGrunt_1");
    SpawnComponent* const catapult = FindWalkSpawner("Spawn_GameplayCatapult_1");
    ASSERT_NE(grunts, nullptr);
    ASSERT_NE(catapult, nullptr);
    ASSERT_TRUE(catapult->IsCatapultOn());
    const Vector3D ground = catapult->GetCatapultGroundPoint();
    EXPECT_NEAR(ground.x, 5000.0f, 1.0f);
    EXPECT_NEAR(ground.z, 0.0f, 1.0f) << "the floor's top below the spawner";

    std::vector<std::string> reached;
    std::vector<std::string> recordFaults;
    const Object* active = nullptr;
    // Each catapult robot: whether it was seen in flight, and where it stood when the flight ended.
    struct Flight {
        bool thrown = false;
        bool landed = false;
        Vector3D landing;
    };
    std::map<std::uint16_t, Flight> flights;
    // The level's end object completes the level and the game goes back to the van: the level's objects and the
    // player are read only while the level is on.
    float playerFurthest = 0.0f;
    std::int32_t gruntsSpawned = 0;
    std::int32_t catapultSpawned = 0;
    const auto watch = [&] {
        if (!m_application->IsLevelActive())
            return;
        if (const Player* const player = Player::GetPlayer(0))
            playerFurthest = std::max(playerFurthest, player->GetPosition().x);
        gruntsSpawned = grunts->GetSpawnedCount();
        catapultSpawned = catapult->GetSpawnedCount();
        const Object* const now = spawns->GetActiveCheckpoint();
        if (now && now != active) {
            active = now;
            reached.push_back(GetObjectLocalName(*now).CStr());
            const auto* const checkpoint = dynamic_cast<const CheckpointComponent*>(now->GetGameComponent());
            for (std::int32_t player = 0; player < static_cast<std::int32_t>(SpawnManager::MaxPlayers); ++player) {
                const SpawnManager::RespawnRecord* const record = spawns->GetRespawnRecord(player);
                if (!checkpoint || !record ||
                    record->spawnName != checkpoint->GetSpawnName(static_cast<std::uint32_t>(player)))
                    recordFaults.push_back(reached.back() + " player " + std::to_string(player));
            }
        }
        for (std::uint32_t index = 0; index < catapult->GetSpawnedObjectCount(); ++index) {
            const Object* const object = catapult->GetSpawnedObject(index);
            const auto* const robot = object ? dynamic_cast<const Robot*>(object->GetGameComponent()) : nullptr;
            if (!robot)
                continue;
            Flight& flight = flights[robot->GetNetworkId()];
            if (robot->IsBeingThrown()) {
                flight.thrown = true;
            } else if (flight.thrown && !flight.landed) {
                flight.landed = true;
                flight.landing = object->GetPosition();
            }
        }
    };
    watch();
    PlayScript(1200, 60, watch);

    EXPECT_EQ(reached, (std::vector<std::string>{"Checkpoint1", "Checkpoint2", "Checkpoint3"}));
    EXPECT_TRUE(recordFaults.empty()) << recordFaults.front();
    // Past the last checkpoint the level's end object completes the level, which clears the active checkpoint.
    EXPECT_TRUE(spawns->HasRespawnRecords() || !m_application->IsLevelActive());
    EXPECT_GE(gruntsSpawned, 1);
    EXPECT_GE(catapultSpawned, 1);
    ASSERT_FALSE(flights.empty()) << "a robot was thrown";
    std::uint32_t landed = 0;
    for (const auto& [id, flight] : flights) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(flight.thrown);
        if (!flight.landed)
            continue;
        ++landed;
        EXPECT_NEAR(flight.landing.x, ground.x, 150.0f) << "landed near the ground point";
        EXPECT_NEAR(flight.landing.z, ground.z, 100.0f) << "on the floor, or just above it as the throw ends";
    }
    EXPECT_GE(landed, 1u);
    EXPECT_GT(playerFurthest, 6000.0f) << "the player walked past the last checkpoint";
}

} // namespace Kestrum::Test
