/*
 * Spawns the sample rocket on the host and checks that the spawn line on standard error names the
 * same network id that the rocket's online component holds.
 */
#include "core/objects/Object.h"
#include "game/player/Player.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/ProjectileSettings.h"
#include "game/weapons/Projectile.h"
#include "tests/game/GameTestSupport.h"
#include "world/components/OnlineComponent.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

class ProjectileSpawnLog : public SampleGameTest {
protected:
    // The string sets this suite's sample game apart from the other suites'.
    ProjectileSpawnLog() : SampleGameTest("game-projectile-spawn-log") {}
};

// The host's synchronised projectile logs the network id it goes by, as a client's copy of it logs its own.
TEST_F(ProjectileSpawnLog, AHostsSynchronisedProjectileLogsItsNetworkId)
{
    Player& player = *Player::GetPlayer(0);
    const ProjectileSettings* const rocket = m_application->GetLevelSettings().GetProjectileSettings(String("Rocket"));
    ASSERT_NE(rocket, nullptr);
    ASSERT_TRUE(rocket->clientsStayInSync);
    testing::internal::CaptureStderr();
    Object* const spawned = Projectile::Spawn(rocket, &player, 0, player.GetPosition() + Vector3D(60.0f, 0.0f, 80.0f),
                                              Quaternion::Identity, Vector3D(300.0f, 0.0f, 0.0f), Vector2D(1.0f, 2.0f),
                                              Vector2D(3.0f, 4.0f), false, 1.0f, nullptr, 0.0f, 0.0f);
    // The capture ends before the pointer is checked, so a failed spawn cannot leave standard
    // error redirected.
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(spawned, nullptr);
    // The cast gives null for a component of another type, which the next assertion catches before
    // the id is read.
    const auto* const online = dynamic_cast<const OnlineComponent*>(spawned->GetOnlineComponent());
    ASSERT_NE(online, nullptr);
    const Net::NetworkIDObject* const id = online->GetNetworkObject(Projectile::NetworkObjectIndex);
    ASSERT_NE(id, nullptr);
    // The closing newline pins the whole number; without it, id 23 would also be found in a line
    // that names 230.
    const std::string line = "Projectile: Rocket spawned with network id " + std::to_string(id->GetNetworkID()) + "\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;
}

} // namespace
} // namespace Kestrum::Test
