#include "game/level/SpawnManager.h"
#include "online/NetworkManager.h"
#include "tests/game/WeaponTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Kestrum::Test {
namespace {

// The weapons on a client: a network manager started as a client (its host never answers), and the spawn
// manager that keeps the ids of projectiles the client heard end before it heard them start.
class WeaponSkippedProjectileTest : public WeaponTest {
protected:
    void SetUp() override
    {
        WeaponTest::SetUp();
        client = std::make_unique<NetworkManager>();
        ASSERT_TRUE(client->Initialize());
        client->SetPort(0);
        client->Connect(String("127.0.0.1|1"));
        ASSERT_FALSE(client->IsServer());
        world.network = client.get();
        world.spawns = &spawns;
    }
    void TearDown() override
    {
        world.network = nullptr;
        world.spawns = nullptr;
        client->Disconnect();
        client.reset();
        WeaponTest::TearDown();
    }

    static std::uint16_t Announcement(const std::uint64_t id)
    {
        ProjectileSpawnInfo info;
        info.networkId = id;
        info.completesShot = false;
        return Weapon::PackProjectileSpawnInfo(info);
    }

    std::unique_ptr<NetworkManager> client;
    SpawnManager spawns;
};

} // namespace

// An announced projectile whose end already arrived is not made, and its id is forgotten; other ids, and the
// same id announced again, are made.
TEST_F(WeaponSkippedProjectileTest, AProjectileThatAlreadyEndedIsNotMade)
{
    Weapon& launcher = Make("launcher");
    spawns.RememberEarlyDestroyedNetworkId(30);
    spawns.RememberEarlyDestroyedNetworkId(31);
    const std::uint32_t before = holder->GetFiredProjectileCount();

    testing::internal::CaptureStderr();
    launcher.ClientCreateProjectile(Announcement(30), Vector2D(0.0f, 50.0f), Vector2D(500.0f, 0.0f), 0.0f, 1.0f, 2.0f);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("network id 30 of \"launcher\" had already ended"), std::string::npos) << log;
    EXPECT_EQ(holder->GetFiredProjectileCount(), before);
    EXPECT_EQ(spawns.GetEarlyDestroyedIdCount(), 1u) << "31 is still remembered";

    const struct {
        std::uint64_t id;
        const char* why;
    } made[] = {{32, "an id never skipped"}, {30, "the skipped id announced again"}};
    for (const auto& announcement : made) {
        const std::uint32_t fired = holder->GetFiredProjectileCount();
        launcher.ClientCreateProjectile(Announcement(announcement.id), Vector2D(0.0f, 50.0f), Vector2D(500.0f, 0.0f),
                                        0.0f, 1.0f, 2.0f);
        EXPECT_EQ(holder->GetFiredProjectileCount(), fired + 1) << announcement.why;
    }
    EXPECT_EQ(spawns.GetEarlyDestroyedIdCount(), 1u) << "31 waits for its own announcement";
    EXPECT_TRUE(spawns.IsEarlyDestroyedNetworkId(31));
}

} // namespace Kestrum::Test
