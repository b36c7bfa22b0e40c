#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/characters/Character.h"
#include "game/level/WorldDamageComponent.h"
#include "game/player/CorvaneMovementComponent.h"
#include "game/settings/EffectSettings.h"
#include "tests/fx/engine/FxManagerTestSupport.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "tests/game/robots/RobotTestDoubles.h"
#include "tests/world/PhysicsWorldTestSupport.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXActorComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// A character that says whether it is the local player of this machine.
class LocalCharacter : public Character {
public:
    bool IsLocalPlayer() const override { return local; }
    bool local = false;
};

// Characters on objects of a physics scene, with a movement box or with only a physics actor.
class CharacterPhysicsTest : public PhysicsWorldFixture {
protected:
    template <typename T = LocalCharacter>
    T& WithMovementBox(const Vector3D& position = Vector3D(0.0f, 0.0f, 50.0f))
    {
        Object& object = MakeObject();
        MovementComponent* const movement =
            CorvaneMovementComponent::Create(*scene, position, Vector3D(20.0f, 20.0f, 40.0f));
        EXPECT_NE(movement, nullptr);
        object.SetMovementComponent(movement);
        auto* const character = new T();
        object.SetGameComponent(character);
        return *character;
    }

    LocalCharacter& WithActorOnly(const Vector3D& position)
    {
        Object& object = MakeObject();
        PhysXActorComponent* const actor =
            scene->AddActorComponent(StaticBox(position, Vector3D(20.0f, 20.0f, 40.0f), object.GetHandle(), 4));
        EXPECT_NE(actor, nullptr);
        object.SetPhysXActorComponent(actor);
        auto* const character = new LocalCharacter();
        object.SetGameComponent(character);
        return *character;
    }

    static std::uint16_t MovementGroup(const Character& character)
    {
        return static_cast<const MovementComponent*>(character.GetOwner()->GetMovementComponent())->GetCollisionGroup();
    }
};

// On a client (the process's manager joined to a host), with sets that record their variables' addresses.
class CharacterPhysicsClientTest : public CharacterPhysicsTest {
protected:
    void SetUp() override
    {
        CharacterPhysicsTest::SetUp();
        ASSERT_TRUE(loopback.Connect());
        SetOnlineServices(&onlineServices);
    }
    void TearDown() override
    {
        objects.clear();
        SetOnlineServices(nullptr);
        loopback.Disconnect();
        CharacterPhysicsTest::TearDown();
    }
    // The character's replicated variables, registered with a new online component of its object.
    RecordingVariables& Replicate(Character& character)
    {
        auto* const online = new OnlineComponent();
        character.GetOwner()->SetOnlineComponent(online);
        online->SetReplicationId(1500);
        character.RegisterReplicatedVariables();
        return RecordedVariablesOf(*character.GetOwner());
    }

    RecordingOnlineServices onlineServices;
    LoopbackClient loopback;
};

} // namespace

// The host's group goes to the movement box.
TEST_F(CharacterPhysicsTest, TheHostsGroupGoesToTheMovementBox)
{
    LocalCharacter& walker = WithMovementBox();
    walker.SetCollisionGroup(16);
    EXPECT_EQ(walker.GetCollisionGroup(), 16u);
    EXPECT_EQ(MovementGroup(walker), 16u);
}

// A client does not choose a group: it takes the host's "CollisionGroup" as it arrives, the local player's included;
// a group outside 0 to 31 is refused.
TEST_F(CharacterPhysicsClientTest, AClientsGroupIsTheHostsAsItArrives)
{
    for (const bool local : {false, true}) {
        LocalCharacter& character = WithMovementBox();
        character.local = local;
        RecordingVariables& variables = Replicate(character);
        const std::uint16_t before = character.GetCollisionGroup();
        const std::uint16_t boxBefore = MovementGroup(character);
        character.SetCollisionGroup(16);
        EXPECT_EQ(character.GetCollisionGroup(), before) << "local " << local;
        EXPECT_EQ(MovementGroup(character), boxBefore) << "local " << local;

        auto* const received = variables.Find<std::int32_t>("CollisionGroup");
        ASSERT_NE(received, nullptr);
        *received = 16;
        character.HandleEvent(HString("CollisionGroup"));
        EXPECT_EQ(character.GetCollisionGroup(), 16u) << "local " << local;
        EXPECT_EQ(MovementGroup(character), 16u) << "local " << local;

        *received = 40;
        testing::internal::CaptureStderr();
        character.HandleEvent(HString("CollisionGroup"));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(MovementGroup(character), 16u) << "local " << local;
    }
}

// Contacts of a character's physics go on to its object's world damage, which hurts the character met; without
// one nothing happens.
TEST_F(CharacterPhysicsTest, ContactsGoOnToTheObjectsWorldDamage)
{
    LocalCharacter& hazard = WithActorOnly(Vector3D(0.0f, 0.0f, 50.0f));
    LocalCharacter& plain = WithActorOnly(Vector3D(-300.0f, 0.0f, 50.0f));
    LocalCharacter& victim = WithMovementBox(Vector3D(300.0f, 0.0f, 50.0f));
    victim.SetHealth(100.0f);
    EXPECT_EQ(hazard.GetWorldDamageComponent(), nullptr);

    auto* const damage = new WorldDamageComponent();
    hazard.GetOwner()->AddComponent(damage);
    IniFile data;
    ASSERT_TRUE(data.ParseText(String("[Spikes]\nDamage = 15\n"), String("Spikes"), false));
    ASSERT_NE(data.GetSection(String("Spikes")), nullptr);
    damage->LoadSettings(*data.GetSection(String("Spikes")));
    EXPECT_EQ(hazard.GetWorldDamageComponent(), damage);
    EXPECT_EQ(plain.GetWorldDamageComponent(), nullptr);

    testing::internal::CaptureStderr();
    plain.OnContact(victim.GetOwner(), "Body", "Plain", 2u, Vector3D(1.0f, 0.0f, 0.0f), Vector3D(), Vector3D());
    EXPECT_EQ(victim.GetHealth(), 100.0f);
    hazard.OnContact(victim.GetOwner(), "Body", "Spikes", 2u, Vector3D(1.0f, 0.0f, 0.0f), Vector3D(), Vector3D());
    EXPECT_EQ(victim.GetHealth(), 85.0f);
    hazard.OnContact(nullptr, "", "Spikes", 2u, Vector3D(), Vector3D(), Vector3D());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(victim.GetHealth(), 85.0f);
}

// A hazard without a body of its own hurts the characters its box holds, robots by their boxes: those meeting
// players (6) and those passing them (11), not a corpse's (17).
TEST_F(CharacterPhysicsTest, AHazardsVolumeFindsTheBoxesOfLivingRobots)
{
    Object& hazard = MakeObject();
    hazard.SetPosition(Vector3D(0.0f, 0.0f, 50.0f));
    hazard.SetBounds(AABB(Vector3D(-500.0f, -50.0f, -50.0f), Vector3D(500.0f, 50.0f, 50.0f)));
    auto* const damage = new WorldDamageComponent();
    hazard.AddComponent(damage);
    IniFile data;
    ASSERT_TRUE(data.ParseText(String("[Blades]\nDamage = 10\n"), String("Blades"), false));
    damage->LoadSettings(*data.GetSection(String("Blades")));
    damage->SetPhysicsScene(scene);
    damage->OnPostLoad();
    ASSERT_TRUE(damage->IsVolumeMode());

    const struct {
        std::uint16_t group;
        float health;
    } cases[] = {{6, 90.0f}, {11, 90.0f}, {17, 100.0f}};
    std::vector<LocalCharacter*> robots;
    float x = -300.0f;
    for (const auto& each : cases) {
        Object& object = MakeObject();
        object.SetPosition(Vector3D(x, 0.0f, 50.0f));
        PhysXShapeDesc body = Box(Vector3D(x, 0.0f, 50.0f), Vector3D(20.0f, 20.0f, 40.0f), object.GetHandle());
        body.collisionGroup = each.group;
        Physics::Actor* const actor = scene->CreateShapeActor(body);
        ASSERT_NE(actor, nullptr);
        actor->RaiseBodyFlag(Physics::BodyFlags::Kinematic);
        robots.push_back(new LocalCharacter());
        object.SetGameComponent(robots.back());
        x += 300.0f;
    }
    PhysicsWorldFixture::Frame();
    testing::internal::CaptureStderr();
    damage->Tick(0.1f);
    testing::internal::GetCapturedStderr();
    for (std::size_t index = 0; index < robots.size(); ++index)
        EXPECT_EQ(robots[index]->GetHealth(), cases[index].health) << "group " << cases[index].group;
}

} // namespace Kestrum::Test

namespace Kestrum {
namespace {

const char* const CharacterEffectsBank = R"(
    bank CharacterEffects
    type Probe { property Scale Float default 1 }
    fx "Smoke" id 1 duration 100 { component Probe start 0 end 100 { } }
    fx "Sparks" id 2 duration 100 { component Probe start 0 end 100 { } })";

class CharacterEffectsTest : public FxTest::FxManagerFixture {
protected:
    // The core start-up of the fixture makes the handle table the object needs.
    void SetUp() override
    {
        FxTest::FxManagerFixture::SetUp();
        object = std::make_unique<Object>();
    }
    void TearDown() override
    {
        object.reset();
        FxTest::FxManagerFixture::TearDown();
    }
    // Plays the effect on the component, loading its bank first.
    bool Play(FxParticleComponent& particles, const FxReference& effect)
    {
        if (m_fx->SpawnFx(effect, &particles, String()))
            return true;
        m_content->WaitUntilIdle();
        return m_fx->SpawnFx(effect, &particles, String());
    }

    std::unique_ptr<Object> object;
};

} // namespace

// Stopping an effect by its settings ends every running effect of that name on the character's particles and no
// other; without an effect named or without particles nothing is asked and the answer is false.
TEST_F(CharacterEffectsTest, StoppingAnEffectEndsOnlyThatEffect)
{
    WriteBank("Character.fxb", CharacterEffectsBank);
    AddFactory("Probe");
    auto* const character = new Character();
    object->SetGameComponent(character);
    EffectSettings smoke;
    smoke.effect = Reference("Character.fxb", "Smoke");
    EXPECT_FALSE(character->StopParticleEffect(smoke)) << "no particles";

    auto* const particles = new FxParticleComponent();
    object->SetParticleComponent(particles);
    ASSERT_TRUE(Play(*particles, smoke.effect));
    ASSERT_TRUE(Play(*particles, smoke.effect));
    ASSERT_TRUE(Play(*particles, Reference("Character.fxb", "Sparks")));
    ASSERT_EQ(particles->GetEffectCount(), 3u);

    EXPECT_FALSE(character->StopParticleEffect(EffectSettings())) << "no effect named";
    EXPECT_TRUE(character->StopParticleEffect(smoke));
    for (int step = 0; step < 100 && particles->GetEffectCount() > 1; ++step) {
        m_fx->Update(0.1f);
        particles->Tick(0.1f);
    }
    EXPECT_EQ(particles->GetEffectCount(), 1u) << "the sparks play on";
}

} // namespace Kestrum
