#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "engine/SessionInterface.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/level/CheckpointComponent.h"
#include "game/level/CheckpointEventComponent.h"
#include "game/level/SpawnManager.h"
#include "game/level/TouchTriggerComponent.h"
#include "game/player/Player.h"
#include "game/progress/MissionKey.h"
#include "tests/game/GameTestSupport.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXScene.h"
#include "world/physics/PhysXShapeDesc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Kestrum::Test {
namespace {

// The sample game with a second local user, who joins in the van as the game joins its first user; both then
// play the movement test level, where the test places a checkpoint on the floor at x 250, reached through a touch
// trigger around it that fires the checkpoint event.
class CheckpointSampleGameTest : public SampleGameTest {
protected:
    CheckpointSampleGameTest() : SampleGameTest("checkpoint-second-user") {}

    // The component of the section "[name]" with the keys on a new level object of that name, loaded.
    template <class Type>
    Type* Make(const std::string& name, const std::string& keys, const Vector3D& position)
    {
        if (!sections.ParseText(String(("[" + name + "]\n" + keys).c_str()), String("test"), false))
            return nullptr;
        Object* const object = GetScene().CreateObject(String(name.c_str()));
        object->SetPosition(position);
        auto* const component = static_cast<Type*>(Type::CreateForLevelObject(*object));
        component->LoadSettings(*sections.GetSection(String(name.c_str())));
        return component;
    }
    // A touch trigger firing the event, on a box of the half extents around the point.
    TouchTriggerComponent* MakeTrigger(const char* name, const char* event, const Vector3D& centre,
                                       const Vector3D& halfExtents)
    {
        auto* const trigger = Make<TouchTriggerComponent>(
            name, std::string("TriggeredEvents=") + event + "\nMaxTriggerCount=1\n", centre);
        if (!trigger)
            return nullptr;
        PhysXShapeDesc desc;
        desc.kind = PhysXShapeDesc::Box;
        desc.position = centre;
        desc.halfExtents = halfExtents;
        desc.density = 1.0f;
        desc.owner = trigger->GetOwner()->GetHandle();
        PhysXActorComponent* const body = GetPhysicsScene()->CreateActor(desc);
        if (!body)
            return nullptr;
        body->MakeKinematic();
        trigger->GetOwner()->SetPhysXActorComponent(body);
        return trigger;
    }

    IniFile sections;
};

TEST_F(CheckpointSampleGameTest, ASecondPlayerDownedBeforeACheckpointIsRevivedBesideTheFirst)
{
    SessionInterface& session = *m_application->GetEngine().GetSession();
    session.SetLocalPlayerUser(1, true);
    session.JoinGame(1);
    ASSERT_TRUE(RunFramesUntil(300, [] { return Player::FindBySlot(1) && Player::FindBySlot(1)->GetOwner(); }));
    m_application->RequestMission(MissionKey::FromNetworkText(String("Adventure2"), 0));
    ASSERT_TRUE(RunFramesUntil(600, [&] {
        return m_application->GetLevelLoadCount() == 2 && m_application->IsPlaying() && Player::GetPlayerCount() == 2 &&
               Player::FindBySlot(0)->GetOwner() && Player::FindBySlot(1)->GetOwner();
    }));
    Player& first = *Player::FindBySlot(0);
    Player& second = *Player::FindBySlot(1);
    ASSERT_TRUE(first.IsLocalPlayer() && second.IsLocalPlayer());

    // The second player goes down behind the first.
    second.TeleportToPosition(Vector3D(-100.0f, 0.0f, second.GetPosition().z), true, false);
    RunFrames(2);
    second.SetHealth(0.0f);
    ASSERT_TRUE(RunFramesUntil(100, [&] { return second.GetDeaths() == 1u; })) << "the game downs the player";
    ASSERT_TRUE(second.IsDead());
    const Vector3D downedAt = second.GetPosition();

    const Vector3D checkpointAt(250.0f, 0.0f, first.GetPosition().z);
    Object* const flag = GetScene().CreateObject(String("Route.Checkpoint1Flag"));
    flag->SetPosition(checkpointAt + Vector3D(0.0f, 40.0f, 0.0f));
    CheckpointComponent* const checkpoint = Make<CheckpointComponent>(
        "Route.Checkpoint1",
        "Spawns=Spawn_Player01, Spawn_Player02\nActivatedEffectObjectName=Checkpoint1Flag\n"
        "IdleEffect=(EffectBank=Fx\\\\Corvane.fxb, EffectName=Checkpoint.Idle)\n"
        "ActivatedEffect=(EffectBank=Fx\\\\Corvane.fxb, EffectName=Checkpoint.Activated)\n"
        "IdleSound=(SoundProject=Audio\\\\Corvane.fev, SoundName=World/CheckpointIdle)\n"
        "ActivatedSound=(SoundProject=Audio\\\\Corvane.fev, SoundName=World/CheckpointActivated)\n",
        checkpointAt);
    CheckpointEventComponent* const event =
        Make<CheckpointEventComponent>("Route.ReachCheckpoint1", "EventName=Checkpoint1Reached\nCheckpoint=Checkpoint1\n",
                                       checkpointAt);
    TouchTriggerComponent* const trigger =
        MakeTrigger("Route.Checkpoint1Trigger", "Checkpoint1Reached", checkpointAt, Vector3D(60.0f, 200.0f, 300.0f));
    ASSERT_TRUE(checkpoint && event && trigger);
    checkpoint->OnPostLoad();
    event->OnPostLoad();
    trigger->OnPostLoad();
    ASSERT_EQ(event->GetCheckpointObject(), checkpoint->GetOwner()->GetHandle());
    ASSERT_EQ(checkpoint->GetEffectObject(), flag->GetHandle());
    // The sample effects and sounds: the idle beacon and hum play on the flag while nobody has come.
    RunFrames(5);
    const auto* const particles = dynamic_cast<const FxParticleComponent*>(flag->GetParticleComponent());
    ASSERT_NE(particles, nullptr);
    ASSERT_NE(particles->FindEndlessFx(), nullptr);
    EXPECT_STREQ(particles->FindEndlessFx(), "Checkpoint.Idle");
    EXPECT_TRUE(checkpoint->GetIdleSound().IsActive());
    EXPECT_TRUE(checkpoint->GetActivatedSound().HasEvent());
    EXPECT_FALSE(checkpoint->IsActivated()) << "nobody has reached it";
    EXPECT_TRUE(second.IsDead());

    // The first player comes to the checkpoint: the trigger fires its event and the checkpoint revives the
    // second player beside the first.
    first.TeleportToPosition(checkpointAt, true, true);
    ASSERT_TRUE(RunFramesUntil(200, [&] { return checkpoint->IsActivated(); }));
    EXPECT_EQ(trigger->GetTriggerCount(), 1);
    EXPECT_EQ(SpawnManager::GetInstance()->GetActiveCheckpoint(), checkpoint->GetOwner());
    EXPECT_FALSE(second.IsDead());
    EXPECT_FALSE(first.IsDead());
    const Vector3D revivedAt = second.GetPosition();
    EXPECT_LT(std::fabs(revivedAt.x - first.GetPosition().x), 1.0f)
        << "revived at x " << revivedAt.x << " beside the first player at " << first.GetPosition().x << ", downed at "
        << downedAt.x;
    EXPECT_GT(std::fabs(revivedAt.x - downedAt.x), 300.0f);
    // The flag's burst replaces its beacon; the hum fades.
    EXPECT_FALSE(checkpoint->GetIdleSound().IsActive());
    EXPECT_EQ(particles->FindEndlessFx(), nullptr);
    EXPECT_GT(particles->GetEffectCount(), 0u);

    // It stays revived and in play.
    RunFrames(30);
    EXPECT_FALSE(second.IsDead());
    EXPECT_EQ(second.GetDeaths(), 1u);
}

} // namespace
} // namespace Kestrum::Test
