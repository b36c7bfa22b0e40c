/*
 * Connects a host and a client inside one process and checks that a melee deflect made on the host
 * reaches the client's copy of the projectile. MakeCopy builds one projectile per side from the
 * same settings, and the shared set id pairs the two. The test gives both copies the same incoming
 * velocity, deflects only the host's, then updates both managers until the client's copy shows the
 * new value.
 */
#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "game/player/Player.h"
#include "game/settings/ProjectileSettings.h"
#include "game/weapons/Projectile.h"
#include "online/NetworkManager.h"
#include "online/ReplicatedVariableSet.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "tests/world/PhysicsWorldTestSupport.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXActorComponent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace Kestrum::Test {
namespace {

// A host and a client in this process on 127.0.0.1, each with its copy of one deflectable projectile under the
// set id 23, both with bodies in one physics scene; the host's player deflects the host's copy.
class PlayerDeflectNetwork : public PhysicsWorldFixture {
protected:
    static constexpr std::uint16_t ProjectileSetId = 23;

    void SetUp() override
    {
        PhysicsWorldFixture::SetUp();
        ASSERT_TRUE(GameEventManager::Create());
        ASSERT_TRUE(ConnectOnLoopback(host, client));
        settings.className = String("Rocket");
        settings.clientsStayInSync = true;
        settings.canBeDeflected = true;
        settings.deflectedSpeed = 900.0f;
        hostsCopy = MakeCopy(host, Vector3D(70.0f, 0.0f, 50.0f));
        // The bodies share one scene, so the copies stand 400 units apart in y, far more than
        // their box size of 5, and cannot touch.
        clientsCopy = MakeCopy(client, Vector3D(70.0f, 400.0f, 50.0f));
        ASSERT_TRUE(hostsCopy && clientsCopy);
        deflector = std::make_unique<PlayerOnObject>(0, true, &host);
        ASSERT_NE(deflector->player, nullptr);
    }
    void TearDown() override
    {
        // The player was built with a pointer to host, so it goes before the host disconnects. The
        // rest is undone in the reverse order of SetUp.
        deflector.reset();
        client.Disconnect();
        host.Disconnect();
        GameEventManager::Destroy();
        PhysicsWorldFixture::TearDown();
    }

    // Returns null when the scene gives no body or the component has no replicated set; SetUp
    // asserts on both results before the deflector is made.
    Projectile* MakeCopy(NetworkManager& network, const Vector3D& position)
    {
        Object& object = MakeObject();
        object.SetObjectType(ObjectType_Projectile);
        auto* const projectile = new Projectile(nullptr, &settings, Vector2D(), Vector2D());
        object.SetGameComponent(projectile);
        PhysXActorComponent* const body = scene->CreateActor(Box(position, Vector3D(5.0f, 5.0f, 5.0f)));
        if (!body)
            return nullptr;
        object.SetPhysXActorComponent(body);
        auto* const online = new OnlineComponent();
        object.SetOnlineComponent(online);
        auto* const set = dynamic_cast<ReplicatedVariableSet*>(online->GetReplicatedVariables());
        if (!set)
            return nullptr;
        // The manager and the id are in place before the projectile registers its variables, so
        // the set is already tied to its own side of the connection.
        set->SetNetworkManager(&network);
        set->SetId(ProjectileSetId);
        projectile->RegisterReplicatedVariables();
        return projectile;
    }

    bool UpdateUntil(const std::function<bool()>& done) { return UpdateBothUntil(host, client, done); }

    NetworkManager client;
    NetworkManager host;
    ProjectileSettings settings;
    Projectile* hostsCopy = nullptr;
    Projectile* clientsCopy = nullptr;
    std::unique_ptr<PlayerOnObject> deflector;
};

// A projectile flying at the host's player comes straight back at the deflected speed, and the client's copy has
// that velocity (and its body moves with it) without waiting for the next periodic send.
TEST_F(PlayerDeflectNetwork, TheClientsCopyTakesTheDeflectedVelocityAtOnce)
{
    const Vector3D incoming(-600.0f, 0.0f, -100.0f);
    hostsCopy->SetLinearVelocity(incoming);
    clientsCopy->SetLinearVelocity(incoming);
    deflector->player->SetFacingDirection(true);
    deflector->player->BroadcastMeleeDeflect(*hostsCopy);

    // The length of (-600, 0, -100) is about 608.3, so the reversed direction times 900 is about
    // (887.8, 0, 148.0).
    const Vector3D deflected = incoming.Normalized() * -settings.deflectedSpeed;
    EXPECT_TRUE(hostsCopy->IsDeflected());
    EXPECT_TRUE(hostsCopy->GetLinearVelocity().Equals(deflected, 0.5f)) << "the host's own value is the one sent";
    ASSERT_TRUE(UpdateUntil([&] { return clientsCopy->GetLinearVelocity().Equals(deflected, 0.5f); }))
        << clientsCopy->GetLinearVelocity().x << " " << clientsCopy->GetLinearVelocity().z;
    EXPECT_TRUE(clientsCopy->IsDeflected());
    // The body is checked apart from the projectile's value: a velocity that stopped at the
    // replicated variable would leave the body flying the old way.
    const auto* const body = static_cast<PhysXActorComponent*>(clientsCopy->GetOwner()->GetPhysXActorComponent());
    EXPECT_TRUE(body->GetLinearVelocity().Equals(deflected, 0.5f));
}

} // namespace
} // namespace Kestrum::Test
