#include "core/events/GameEventManager.h"
#include "core/math/AABB.h"
#include "core/math/GlobalRandom.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/ai/FatboyLimbControls.h"
#include "game/ai/RobotBehaviorFatboy.h"
#include "game/characters/DamageInfo.h"
#include "game/player/Player.h"
#include "game/robots/StationaryRobot.h"
#include "game/services/GameServices.h"
#include "game/settings/PlayerSettings.h"
#include "game/settings/RobotSettings.h"
#include "platform/physics/Actor.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/physics/Scene.h"
#include "tests/world/AnimationTestSupport.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/AttachmentComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXDamageCollisionComponent.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"

#include "tests/game/robots/RobotTestDoubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace Kestrum::Test {
namespace {

using Arm = FatboyLimbControls;
using Fatboy = RobotBehaviorFatboy;

// A fatboy's rig: each arm bone above its side of the body, each hand below its arm.
const char* const FatboyArmBundle = "kbundle 1\n"
                                    "asset 1 600\n"
                                    "bone Root -1 1 0 0 0 0 0 0\n"
                                    "bone RightArm 0 1 0 0 0 -150 0 300\n"
                                    "bone RightHand 1 1 0 0 0 -150 0 -200\n"
                                    "bone LeftArm 0 1 0 0 0 150 0 300\n"
                                    "bone LeftHand 3 1 0 0 0 150 0 -200\n"
                                    "end\n"
                                    "asset 9 601\nfile 0 Walk\nend\n"
                                    "asset 0 602\n"
                                    "rig 600\nanimationset 0 0\n"
                                    "animation 10 Walk 0 loop\nroot 10\n"
                                    "end\n";

// The value the next GlobalRandom::Rand() returns: the generator's state is set so that its next step gives it.
void SeedNextRand(const std::int32_t value)
{
    constexpr std::uint32_t multiplier = 214013u;
    std::uint32_t inverse = multiplier;
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - multiplier * inverse;
    const std::uint32_t next = static_cast<std::uint32_t>(value) << 16;
    GlobalRandom::Seed((next - 2531011u) * inverse);
}

// The fatboy with its AI state set directly (the phase machine is not under test here), its phase fields open,
// and the fixture's physics scene for the grabs.
class OpenFatboy : public RobotBehaviorFatboy {
public:
    using RobotBehaviorFatboy::RobotBehaviorFatboy;
    void SetAIState(const std::int32_t state) override
    {
        aiStates.push_back(state);
        RobotBehavior::SetState(state);
    }
    PhysXScene* GetArmPhysicsScene() const override { return scene; }
    void SetDurations(const float swipe, const float pound)
    {
        m_fSwipeDuration = swipe;
        m_fPoundDuration = pound;
    }
    void SetPhase(const std::uint32_t phase) { m_uPhase = phase; }
    std::int32_t GetBreaths() const { return m_iBreaths; }
    float GetBreathDelay() const { return m_fBreathDelay; }
    void SetBreaths(const std::int32_t breaths, const float delay)
    {
        m_iBreaths = breaths;
        m_fBreathDelay = delay;
    }

    PhysXScene* scene = nullptr;
    std::vector<std::int32_t> aiStates;
};

// Every area effect asked for, without applying it.
class RecordingAreaEffects : public AreaEffectService {
public:
    struct Call {
        Object* excluded;
        Character* source;
        Vector3D centre;
        AreaOfEffectDamageSettings settings;
        std::int32_t damageType;
        float extraScale;
    };
    std::uint32_t ApplyAreaEffect(Object* excluded, Character* source, const Vector3D& centre,
                                  const AreaOfEffectDamageSettings& settings, std::uint32_t, AreaEffectHits&, Object*,
                                  std::int32_t damageType, float extraScale) override
    {
        calls.push_back({excluded, source, centre, settings, damageType, extraScale});
        return 0;
    }
    std::vector<Call> calls;
};

// A fatboy standing at x 1000 on an object of its own with the arm rig above, its arms set up from a record of its
// own (robot health 1000, each arm a quarter of it); players on objects of their own with a box in the physics
// scene; offline, so this machine decides.
class FatboyArmTest : public AnimationTest::AnimationFixture {
protected:
    static constexpr float Step = 0.125f;

    void SetUp() override
    {
        AnimationFixture::SetUp();
        Write("FatboyArms.mor", FatboyArmBundle);
        m_ownHandles = HandleTable::Create();
        ASSERT_TRUE(GameEventManager::Create());
        ASSERT_TRUE(physics.Initialize());
        ASSERT_TRUE(physics.CreateScene(Vector3D(0.0f, 0.0f, -981.0f),
                                        AABB(Vector3D(-20000.0f, -20000.0f, -20000.0f), Vector3D(20000.0f, 20000.0f, 20000.0f)),
                                        PhysXGroupCollisionList()));
        SetOnlineServices(&onlineServices);
        services.areaEffects = &areaEffects;
        GameServices::Set(&services);
        GlobalRandom::Seed(1);
        playerSettings.health = 100.0f;

        settings.SetName(String("Fatboy"));
        settings.useGravity = false;
        settings.hitEffectDuration = 0.5f;
        RobotDifficultySettings row;
        for (std::uint32_t players = 0; players < RobotDifficultySettings::PlayerCounts; ++players) {
            row.health[players] = 1000.0f;
            row.deathBlowGibThreshold[players] = 100000.0f;
        }
        row.meleeDamage = 12.0f;
        row.otherDamageMin = 2.0f;
        row.otherDamageMax = 7.0f;
        for (std::uint32_t difficulty = 0; difficulty < RobotSettings::DifficultyCount; ++difficulty)
            settings.difficultyRows.PushBack(row);
        FatboyRobotSettings& fatboy = settings.fatboy;
        fatboy.armHealthPctOfMaxHealth = 0.25f;
        fatboy.destroyedArmDamagePercent = 20.0f;
        fatboy.rightHandBoneName = String("RightHand");
        fatboy.leftHandBoneName = String("LeftHand");
        fatboy.rightArmBoneName = String("RightArm");
        fatboy.leftArmBoneName = String("LeftArm");
        fatboy.handSwipeExtents = Vector3D(100.0f, 100.0f, 100.0f);
        fatboy.playerHoldTime = 3.0f;
        fatboy.playerShakeTimeInterval = 1.0f;
        fatboy.armDamageDropThreshold = 40.0f;
        fatboy.rightArmDamageStateMaterialId = 1;
        fatboy.leftArmDamageStateMaterialId = 2;
        fatboy.rightArmDestroyedVelocity = Vector3D(-1.0f, 0.0f, 1.0f);
        fatboy.leftArmDestroyedVelocity = Vector3D(1.0f, 0.0f, 1.0f);
        fatboy.groundPoundDamageSettings.damageMax = 30.0f;
        fatboy.groundPoundDamageSettings.damageMin = 15.0f;
        fatboy.groundPoundDamageSettings.outerRadius = 300.0f;
        fatboy.groundPoundDamageTimer = 0.25f;
        fatboy.armAIPercents.Allocate();
        fatboy.armAIPercentsNoLiveUnheldPlayers.Allocate();
        for (std::uint32_t i = 0; i < FatboyArmAITable::RowCount; ++i) {
            for (FatboyArmAITable* table : {&fatboy.armAIPercents, &fatboy.armAIPercentsNoLiveUnheldPlayers}) {
                (*table)[i].rightHand = i / 3;
                (*table)[i].leftHand = i % 3;
            }
        }

        robotObjectStore = std::make_unique<Object>(true);
        Object& robotObject = *robotObjectStore;
        robotObject.SetObjectType(ObjectType_Robot);
        robotObject.SetName(String("Fatboy_1"));
        robotObject.SetPosition(Vector3D(1000.0f, 0.0f, 0.0f));
        robotObject.SetRelevant(true);
        auto* const animation = new AnimationComponent();
        robotObject.SetAnimationComponent(animation);
        ASSERT_TRUE(animation->SetNetwork(BundlePath("FatboyArms"), true));
        auto* const online = new OnlineComponent();
        robotObject.SetOnlineComponent(online);
        online->SetReplicationId(1501);
        robot = new (MemoryBudgets::Game) StationaryRobot();
        robotObject.SetGameComponent(robot);
        robot->SetSettings(&settings);
        robot->ApplyRobotSettings();
        NewFatboy();
    }
    // A fresh behaviour on the robot, Idle, with both arms set up.
    void NewFatboy()
    {
        fatboy_ = new (MemoryBudgets::Game) OpenFatboy(*robot);
        fatboy_->scene = physics.GetScene();
        robot->SetBehavior(fatboy_);
        robot->RegisterReplicatedVariables();
        robot->InitializeAnimationControlParameters();
        fatboy_->SetAIState(Fatboy::Idle);
        fatboy_->SetDurations(0.5f, 0.5f);
        Right().SetUp(*robot, settings.fatboy, true);
        Left().SetUp(*robot, settings.fatboy, false);
        Right().LookUpAnimationIds(*robot, true);
        Left().LookUpAnimationIds(*robot, false);
    }
    void TearDown() override
    {
        ClearPlayers();
        playerObjects.clear();
        robotObjectStore.reset();
        GameServices::Set(nullptr);
        SetOnlineServices(nullptr);
        physics.Shutdown();
        GameEventManager::Destroy();
        if (m_ownHandles)
            HandleTable::Destroy();
        AnimationFixture::TearDown();
    }

    Arm& Right() { return fatboy_->GetRightArm(); }
    Arm& Left() { return fatboy_->GetLeftArm(); }
    Arm& ArmOf(const bool right) { return right ? Right() : Left(); }

    // A living player on an object of its own, with a box of 30 x 30 x 60 in the physics scene.
    Player& AddPlayer(const Vector3D& position)
    {
        Player* const player = Player::Create(Player::GetPlayerCount(), true);
        player->ApplySettings(playerSettings, PlayerSetupContext());
        playerObjects.push_back(std::make_unique<Object>());
        Object& object = *playerObjects.back();
        object.SetObjectType(ObjectType_Player);
        object.SetName(String(("Player_" + std::to_string(Player::GetPlayerCount())).c_str()));
        object.SetAttachmentComponent(new AttachmentComponent());
        object.SetGameComponent(player);
        object.SetPosition(position);
        Physics::ActorDesc desc;
        desc.globalPose.position = Physics::Vec3{position.x, position.y, position.z};
        Physics::ShapeDesc shape;
        shape.dimensions = Physics::Vec3{15.0f, 15.0f, 30.0f};
        desc.shapes.push_back(shape);
        desc.userData = static_cast<std::int32_t>(object.GetHandle().GetValue());
        actors.push_back(physics.GetScene()->GetNxScene()->CreateActor(desc));
        return *player;
    }
    // Every player goes, with his box.
    void ClearPlayers()
    {
        for (Physics::Actor* const actor : actors) {
            if (actor)
                physics.GetScene()->GetNxScene()->ReleaseActor(*actor);
        }
        actors.clear();
        Player::DestroyAll();
    }
    Vector3D HandOf(Arm& arm)
    {
        EXPECT_TRUE(arm.RefreshHandPosition());
        return arm.GetHandPosition();
    }
    // The arm in Swipe with the player in its hand, the AI in that arm's swipe.
    Player& SwipeAndGrab(Arm& arm, const Vector3D& offsetFromHand = Vector3D())
    {
        Player& player = AddPlayer(HandOf(arm) + offsetFromHand);
        fatboy_->SetAIState(arm.IsRightArm() ? Fatboy::RightArm_Swipe : Fatboy::LeftArm_Swipe);
        arm.SetState(Arm::Swipe);
        arm.SetArmTimer(0.5f);
        fatboy_->UpdateArmSwipeGrab(arm);
        return player;
    }
    std::optional<std::int32_t> Choose()
    {
        std::int32_t state = -77;
        if (!fatboy_->ChooseArmAttack(state))
            return std::nullopt;
        return state;
    }

    bool m_ownHandles = false;
    PhysXManager physics;
    RecordingOnlineServices onlineServices;
    RecordingAreaEffects areaEffects;
    GameServices services;
    PlayerSettings playerSettings;
    RobotSettings settings;
    std::unique_ptr<Object> robotObjectStore;
    StationaryRobot* robot = nullptr;
    OpenFatboy* fatboy_ = nullptr;
    std::vector<std::unique_ptr<Object>> playerObjects;
    std::vector<Physics::Actor*> actors;
};

// The draw r = Rand() / 32768 x 100 against the running sums of the shares in the order RSwipe, RPound, RFire,
// LSwipe, LPound, LFire; the first sum >= r picks. "RPound" starts the left arm's pound and "LPound" the right's.
// A draw past the row's total, or arms whose states no row names, choose nothing.
TEST_F(FatboyArmTest, TheArmAttackComesFromThePercentageRowOfTheArmsStates)
{
    struct Case {
        const char* what;
        FatboyArmAIPercents shares;
        std::int32_t draw;
        std::uint32_t rightState;
        std::optional<std::int32_t> expected;
    };
    const auto row = [](float rs, float rp, float rf, float ls, float lp, float lf) {
        FatboyArmAIPercents r;
        r.rightSwipe = rs;
        r.rightPound = rp;
        r.rightFire = rf;
        r.leftSwipe = ls;
        r.leftPound = lp;
        r.leftFire = lf;
        return r;
    };
    const Case cases[] = {
        {"a draw of exactly the first share", row(25, 25, 0, 0, 0, 50), 8192, Arm::Idle, Fatboy::RightArm_Swipe},
        {"just past the first share", row(25, 25, 0, 0, 0, 50), 8193, Arm::Idle, Fatboy::LeftArm_Pound},
        {"only RPound: the left arm pounds", row(0, 100, 0, 0, 0, 0), 0, Arm::Idle, Fatboy::LeftArm_Pound},
        {"a draw of 0 skips the empty shares", row(0, 0, 0, 0, 0, 5), 0, Arm::Idle, Fatboy::BreathFireLeft},
        {"only LPound: the right arm pounds", row(0, 0, 0, 0, 100, 0), 32767, Arm::Idle, Fatboy::RightArm_Pound},
        {"six equal shares, r 56.25", row(10, 10, 10, 10, 10, 10), 18432, Arm::Idle, Fatboy::BreathFireLeft},
        {"six equal shares, r 25", row(10, 10, 10, 10, 10, 10), 8192, Arm::Idle, Fatboy::BreathFireRight},
        {"r 37.5 in the left swipe", row(10, 10, 10, 10, 10, 10), 12288, Arm::Idle, Fatboy::LeftArm_Swipe},
        {"a total of 60, r 75: nothing", row(10, 10, 10, 10, 10, 10), 24576, Arm::Idle, std::nullopt},
        {"an all-zero row: nothing", row(0, 0, 0, 0, 0, 0), 0, Arm::Idle, std::nullopt},
        {"an arm tracking: no row", row(100, 0, 0, 0, 0, 0), 0, Arm::Track_Swipe, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FatboyArmAIPercents& entry = settings.fatboy.armAIPercents[0];
        const FatboyArmAIPercents keep = entry;
        entry = c.shares;
        entry.rightHand = keep.rightHand;
        entry.leftHand = keep.leftHand;
        Right().SetState(c.rightState);
        SeedNextRand(c.draw);
        EXPECT_EQ(Choose(), c.expected);
        Right().SetState(Arm::Idle);
    }

    // Rows that match no arm indices choose nothing.
    for (std::uint32_t i = 0; i < FatboyArmAITable::RowCount; ++i)
        settings.fatboy.armAIPercents[i].rightHand = 9;
    EXPECT_EQ(fatboy_->FindArmAIPercents(), nullptr);
    EXPECT_EQ(Choose(), std::nullopt);
}

// With a player in the right hand and a second one alive and free, the ordinary rows apply; once the second dies,
// the "_No_Live_Unheld_Players" rows. A destroyed left arm picks the rows of its index.
TEST_F(FatboyArmTest, TheRowsSwitchWhenNoLivingPlayerIsLeftFree)
{
    const FatboyRobotSettings& record = settings.fatboy;
    SwipeAndGrab(Right());
    ASSERT_TRUE(Right().IsHoldingPlayer());
    Right().SetState(Arm::Hold);
    Player& free = AddPlayer(Vector3D(-500.0f, 0.0f, 0.0f));
    EXPECT_EQ(fatboy_->FindArmAIPercents(), &record.armAIPercents[3]) << "RH_LE, ordinary";
    free.SetHealth(0.0f);
    EXPECT_EQ(fatboy_->FindArmAIPercents(), &record.armAIPercentsNoLiveUnheldPlayers[3]) << "RH_LE, no free player";
    Left().ApplyDamage(Left().GetMaxHealth());
    ASSERT_EQ(Left().GetState(), Arm::Disabled);
    EXPECT_EQ(fatboy_->FindArmAIPercents(), &record.armAIPercentsNoLiveUnheldPlayers[5]) << "RH_LD";
    Right().DropHeldPlayer();
    EXPECT_EQ(fatboy_->FindArmAIPercents(), &record.armAIPercents[2]) << "RE_LD: nobody held, ordinary rows";
}

// A list [1.0, 0.75, 0.5]: the shown state is the last whose share of the arm's maximum health is at or above its
// health. Health at 60% shows state 1; at 40% state 2, with state 2's texture kept. The index never goes back.
TEST_F(FatboyArmTest, TheDamageStateFollowsTheArmsHealth)
{
    const auto state = [](float share, const char* texture) {
        RobotDamageStateSettings entry;
        entry.percentHealth = share;
        entry.name = String(texture);
        entry.diffuseTexture = FilePath::CreateFromPath(GameDirectory::Content, String(texture));
        return entry;
    };
    settings.fatboy.rightArmDamageStates.PushBack(state(1.0f, "Full.dds"));
    settings.fatboy.rightArmDamageStates.PushBack(state(0.75f, "Dented.dds"));
    settings.fatboy.rightArmDamageStates.PushBack(state(0.5f, "Cracked.dds"));
    struct Case {
        const char* what;
        std::vector<float> healthShares;
        std::int32_t index;
        const char* texture;
    };
    const Case cases[] = {
        {"60%", {0.6f}, 1, "Dented.dds"},
        {"40% at once", {0.4f}, 2, "Cracked.dds"},
        {"60% then 40%", {0.6f, 0.4f}, 2, "Cracked.dds"},
        {"40%, then a hit of nothing", {0.4f, 0.4f}, 2, "Cracked.dds"},
        {"exactly 75%", {0.75f}, 1, "Dented.dds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Arm arm;
        arm.SetUp(*robot, settings.fatboy, true);
        ASSERT_FLOAT_EQ(arm.GetMaxHealth(), 250.0f);
        EXPECT_EQ(arm.GetDamageStateIndex(), -1);
        for (const float share : c.healthShares)
            arm.ApplyDamage(arm.GetHealth() - share * arm.GetMaxHealth());
        EXPECT_EQ(arm.GetDamageStateIndex(), c.index);
        EXPECT_EQ(arm.GetDamageStateTextureFile(),
                  FilePath::CreateFromPath(GameDirectory::Content, String(c.texture)));
    }

    // An arm that follows the body's health shows the texture of the last state at or above the fraction, with no
    // index of its own.
    for (const auto& [fraction, texture] : {std::pair{0.6f, "Dented.dds"}, std::pair{0.5f, "Cracked.dds"}}) {
        Arm follower;
        follower.SetUp(*robot, settings.fatboy, true);
        follower.ApplyDamageStateForHealthFraction(fraction);
        EXPECT_EQ(follower.GetDamageStateIndex(), -1);
        EXPECT_EQ(follower.GetDamageStateTextureFile(), FilePath::CreateFromPath(GameDirectory::Content, String(texture)))
            << fraction;
    }

    // Without a material index the arm shows no damage state.
    settings.fatboy.rightArmDamageStateMaterialId = 0xFFFFFFFFu;
    Arm plain;
    plain.SetUp(*robot, settings.fatboy, true);
    plain.ApplyDamage(200.0f);
    EXPECT_EQ(plain.GetDamageStateIndex(), -1);
}

// Health reaching exactly 0 destroys the arm: the robot takes the destroyed damage (20% of the arm's 250) as
// explosive self-damage. A destroyed arm takes nothing more: no health change, no hit flash.
TEST_F(FatboyArmTest, AnArmAtNoHealthIsDestroyedAndTakesNothingMore)
{
    struct Case {
        const char* what;
        std::vector<float> hits;
        float health;
        bool disabled;
        float robotHealth;
    };
    const Case cases[] = {
        {"one short of destroyed", {249.0f}, 1.0f, false, 1000.0f},
        {"exactly to 0", {100.0f, 150.0f}, 0.0f, true, 950.0f},
        {"past 0, then more", {300.0f, 50.0f, 10.0f}, -50.0f, true, 950.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        robot->SetHealth(1000.0f);
        Arm arm;
        arm.SetUp(*robot, settings.fatboy, false);
        ASSERT_FLOAT_EQ(arm.GetDestroyedDamage(), 50.0f);
        for (const float hit : c.hits) {
            arm.TickHitEffect(1.0f);
            arm.ApplyDamage(hit);
        }
        EXPECT_FLOAT_EQ(arm.GetHealth(), c.health);
        EXPECT_EQ(arm.GetState() == Arm::Disabled, c.disabled);
        EXPECT_FLOAT_EQ(robot->GetHealth(), c.robotHealth);
        if (c.disabled) {
            arm.TickHitEffect(1.0f);
            arm.ApplyDamage(10.0f);
            EXPECT_FLOAT_EQ(arm.GetHealth(), c.health) << "a destroyed arm takes no damage";
            EXPECT_FLOAT_EQ(arm.GetHitEffectTimeLeft(), 0.0f) << "nor a hit flash";
            EXPECT_FLOAT_EQ(robot->GetHealth(), c.robotHealth) << "nor is the robot hurt again";
            EXPECT_FALSE(arm.SetState(Arm::Idle)) << "Disabled is final";
            arm.ReleaseHeldPlayer();
            EXPECT_EQ(arm.GetState(), Arm::Disabled);
        } else {
            EXPECT_FLOAT_EQ(arm.GetHitEffectTimeLeft(), 0.5f);
        }
    }
}

// An arm destroyed in the middle of its attack lets its player go where he is, with no velocity, and hands the AI
// back to Idle at the next update, whichever arm and whichever step of the attack; the other arm's attack stays.
TEST_F(FatboyArmTest, AnArmDestroyedMidAttackDropsItsPlayerAndEndsItsAttack)
{
    struct Case {
        const char* what;
        bool rightArm;
        std::uint32_t armState;
        std::int32_t aiState;
        bool holding;
        std::int32_t aiAfter;
    };
    const Case cases[] = {
        {"right, swiping with a player", true, Arm::Swipe, Fatboy::RightArm_Swipe, true, Fatboy::Idle},
        {"left, holding a player", false, Arm::Hold, Fatboy::Idle, true, Fatboy::Idle},
        {"left, tracking a pound", false, Arm::Track_Pound, Fatboy::LeftArm_Pound, false, Fatboy::Idle},
        {"right, pounding", true, Arm::Pound, Fatboy::RightArm_Pound, false, Fatboy::Idle},
        {"right destroyed in the left's swipe", true, Arm::Idle, Fatboy::LeftArm_Swipe, false, Fatboy::LeftArm_Swipe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewFatboy();
        Arm& arm = ArmOf(c.rightArm);
        Player* player = nullptr;
        if (c.holding) {
            player = &SwipeAndGrab(arm);
            ASSERT_TRUE(arm.IsHoldingPlayer());
            ASSERT_EQ(player->GetAttachedTo(), robotObjectStore->GetHandle());
        }
        arm.SetState(c.armState);
        fatboy_->SetAIState(c.aiState);
        const Vector3D carried = player ? player->GetPosition() : Vector3D();

        arm.ApplyDamage(1000.0f);
        ASSERT_EQ(arm.GetState(), Arm::Disabled);
        fatboy_->UpdateAI(Step);
        EXPECT_EQ(fatboy_->GetAIState(), c.aiAfter);
        EXPECT_FALSE(arm.IsHoldingPlayer());
        if (player) {
            EXPECT_FALSE(player->GetAttachedTo().IsValid());
            EXPECT_FLOAT_EQ(player->GetPosition().x, carried.x);
            EXPECT_FLOAT_EQ(player->GetPosition().z, carried.z);
            EXPECT_TRUE(player->GetVelocity().IsZero(1.0e-4f));
        }
        ClearPlayers();
        robot->SetHealth(1000.0f);
    }
}

// The swipe grabs: with two players in the hand's box, the first object the overlap query returns is grabbed and
// the other is left alone. At the swipe's end the hand holds him: Hold, the HoldPlayer phase with no breaths,
// the first shake at once (the robot's "Other_Damage_Max", 7), one every interval, and the hold ends by its time.
TEST_F(FatboyArmTest, TheSwipeGrabsTheFirstPlayerFoundAndShakesHimUntilTheHoldEnds)
{
    Arm& arm = Left();
    const Vector3D hand = HandOf(arm);
    Player& one = AddPlayer(hand + Vector3D(-30.0f, 0.0f, 0.0f));
    Player& two = AddPlayer(hand + Vector3D(30.0f, 0.0f, 20.0f));
    AddPlayer(hand + Vector3D(600.0f, 0.0f, 0.0f));
    Vector<ObjectHandle, MemoryBudgets::Physics> found;
    physics.GetScene()->OverlapBox(AABB::CreateFromCenterAndHalfExtents(hand, settings.fatboy.handSwipeExtents),
                                   0xFFFFFFFFu, false, &found, nullptr);
    ASSERT_EQ(found.GetSize(), 2u);

    arm.SetState(Arm::Idle);
    fatboy_->UpdateArmSwipeGrab(arm);
    EXPECT_FALSE(arm.IsHoldingPlayer()) << "an idle hand grabs nobody";
    fatboy_->SetAIState(Fatboy::LeftArm_Swipe);
    fatboy_->SetPhase(Fatboy::Phase_Swipe);
    fatboy_->SetBreaths(3, 2.0f);
    arm.SetState(Arm::Swipe);
    arm.SetArmTimer(0.375f);
    fatboy_->UpdateArmSwipeGrab(arm);
    ASSERT_TRUE(arm.IsHoldingPlayer());
    EXPECT_EQ(arm.GetHeldPlayerObject(), found[0]);
    Player& held = found[0] == one.GetOwner()->GetHandle() ? one : two;
    Player& other = &held == &one ? two : one;
    EXPECT_EQ(held.GetAttachedTo(), robotObjectStore->GetHandle());
    EXPECT_FALSE(other.GetAttachedTo().IsValid());
    fatboy_->UpdateArmSwipeGrab(arm);
    EXPECT_EQ(arm.GetHeldPlayerObject(), found[0]) << "a full hand grabs no second player";

    std::vector<std::uint32_t> states;
    std::vector<float> health;
    for (int update = 0; update < 40 && arm.GetState() != Arm::Idle; ++update) {
        fatboy_->UpdateArm(arm, Step);
        states.push_back(arm.GetState());
        health.push_back(held.GetHealth());
    }
    // 0.375 s of swipe (3 updates), the hold of 3 s with shakes at its start, 1 s and 2 s, then the drop.
    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ(states[1], Arm::Swipe);
    EXPECT_EQ(states[2], Arm::Hold);
    EXPECT_EQ(fatboy_->GetPhase(), static_cast<std::uint32_t>(Fatboy::Phase_HoldPlayer));
    EXPECT_EQ(fatboy_->GetBreaths(), 0);
    EXPECT_FLOAT_EQ(fatboy_->GetBreathDelay(), -1.0f);
    EXPECT_EQ(fatboy_->GetAIState(), Fatboy::Idle) << "the hold runs while the AI is Idle";
    EXPECT_FLOAT_EQ(health[2], 93.0f);
    EXPECT_FLOAT_EQ(held.GetHealth(), 79.0f) << "three shakes of 7";
    EXPECT_EQ(arm.GetState(), Arm::Idle);
    EXPECT_EQ(states.size(), 3u + 24u) << "the hold lasts its 3 s";
    EXPECT_FALSE(arm.IsHoldingPlayer());
    EXPECT_FALSE(held.GetAttachedTo().IsValid());
    EXPECT_FLOAT_EQ(other.GetHealth(), 100.0f);
}

// The hold ends early: a held player who dies is dropped at the next host update; enough damage to the holding
// arm ("ArmDamageDropThreshold", 40, counted from the grab) makes it let go; a player who frees himself leaves
// the hand Idle. A swipe that caught nobody ends Idle.
TEST_F(FatboyArmTest, TheHoldEndsWhenThePlayerDiesTheArmIsHurtOrThePlayerBreaksFree)
{
    struct Case {
        const char* what;
        float armDamageBeforeGrab;
        float armDamageInHold;
        bool playerDies;
        bool breaksFree;
        bool heldAfter;
    };
    const Case cases[] = {
        {"nothing happens", 0.0f, 0.0f, false, false, true},
        {"the player dies", 0.0f, 0.0f, true, false, false},
        {"39 damage in the hold", 35.0f, 39.0f, false, false, true},
        {"40 damage in the hold", 0.0f, 40.0f, false, false, false},
        {"the player breaks free", 0.0f, 0.0f, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewFatboy();
        Arm& arm = Right();
        arm.ApplyDamage(c.armDamageBeforeGrab);
        Player& player = SwipeAndGrab(arm);
        ASSERT_TRUE(arm.IsHoldingPlayer());
        arm.SetArmTimer(0.0f);
        fatboy_->UpdateArm(arm, Step);
        ASSERT_EQ(arm.GetState(), Arm::Hold);
        arm.ApplyDamage(c.armDamageInHold);
        if (c.playerDies)
            player.SetHealth(0.0f);
        if (c.breaksFree)
            player.BreakFreeFromRobot();
        if (c.breaksFree) {
            // The fatboy hears it through ReleaseHeldObject and lets the arm go.
            arm.ReleaseHeldPlayer();
        }
        fatboy_->UpdateArm(arm, Step);
        EXPECT_EQ(arm.IsHoldingPlayer(), c.heldAfter);
        EXPECT_EQ(arm.GetState(), c.heldAfter ? Arm::Hold : Arm::Idle);
        EXPECT_EQ(player.GetAttachedTo().IsValid(), c.heldAfter);
        arm.DropHeldPlayer();
        ClearPlayers();
    }

    Arm& arm = Right();
    fatboy_->SetAIState(Fatboy::RightArm_Swipe);
    arm.SetState(Arm::Swipe);
    arm.SetArmTimer(0.0f);
    fatboy_->UpdateArm(arm, Step);
    EXPECT_EQ(arm.GetState(), Arm::Idle) << "a swipe that caught nobody";
    EXPECT_EQ(fatboy_->GetAIState(), Fatboy::Idle);
}

// A raised arm tracks for "ArmTrackingTimer", then swipes for the swipe duration or pounds for the pound duration;
// the pound ends Idle and hands the AI back. Raising an arm again restarts its tracking.
TEST_F(FatboyArmTest, TrackingLeadsToTheAttackAndThePoundBackToIdle)
{
    settings.fatboy.armTrackingTimer = 0.25f;
    fatboy_->SetDurations(0.375f, 0.5f);
    struct Case {
        std::uint32_t track;
        std::int32_t aiState;
        std::uint32_t attack;
        std::vector<std::uint32_t> states;
    };
    const Case cases[] = {
        {Arm::Track_Swipe, Fatboy::LeftArm_Swipe, Arm::Swipe,
         {Arm::Track_Swipe, Arm::Swipe, Arm::Swipe, Arm::Swipe, Arm::Idle}},
        {Arm::Track_Pound, Fatboy::LeftArm_Pound, Arm::Pound,
         {Arm::Track_Pound, Arm::Pound, Arm::Pound, Arm::Pound, Arm::Pound, Arm::Idle}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Arm::GetStateName(c.track));
        Arm& arm = Left();
        fatboy_->SetAIState(c.aiState);
        arm.SetArmTimer(5.0f);
        ASSERT_TRUE(arm.SetState(c.track));
        EXPECT_FLOAT_EQ(arm.GetArmTimer(), 0.25f);
        std::vector<std::uint32_t> states;
        for (std::size_t update = 0; update < c.states.size(); ++update) {
            fatboy_->UpdateArm(arm, Step);
            states.push_back(arm.GetState());
        }
        EXPECT_EQ(states, c.states);
        EXPECT_EQ(fatboy_->GetAIState(), Fatboy::Idle);
    }
}

// The pound lands once, on the update its timer runs out, at the hand: on the host the area damage takes the
// robot's "Melee_Damage" (12) as its maximum and keeps the record's ratio (15 / 30) for its minimum, explosive.
TEST_F(FatboyArmTest, ThePoundLandsOnceAtTheHandWithTheRobotsMeleeDamage)
{
    Arm& arm = Right();
    const Vector3D hand = HandOf(arm);
    arm.SetGroundPoundTimer(settings.fatboy.groundPoundDamageTimer);
    std::vector<std::size_t> calls;
    for (int update = 0; update < 5; ++update) {
        fatboy_->UpdateArmGroundPound(arm, Step);
        calls.push_back(areaEffects.calls.size());
    }
    EXPECT_EQ(calls, (std::vector<std::size_t>{0, 1, 1, 1, 1}));
    ASSERT_EQ(areaEffects.calls.size(), 1u);
    const RecordingAreaEffects::Call& call = areaEffects.calls[0];
    EXPECT_EQ(call.source, robot);
    EXPECT_TRUE((call.centre - hand).IsZero(1.0e-3f));
    EXPECT_FLOAT_EQ(call.settings.damageMax, 12.0f);
    EXPECT_FLOAT_EQ(call.settings.damageMin, 6.0f);
    EXPECT_FALSE(call.settings.robotSetsDamageRange) << "the robot's other-damage range would replace it";
    EXPECT_EQ(call.damageType, DamageType_Explosive);

    // A record of no damage is passed as it stands.
    settings.fatboy.groundPoundDamageSettings.damageMax = 0.0f;
    arm.SetGroundPoundTimer(0.05f);
    fatboy_->UpdateArmGroundPound(arm, Step);
    ASSERT_EQ(areaEffects.calls.size(), 2u);
    EXPECT_FLOAT_EQ(areaEffects.calls[1].settings.damageMax, 0.0f);
    EXPECT_FLOAT_EQ(areaEffects.calls[1].settings.damageMin, 15.0f);
    EXPECT_TRUE(areaEffects.calls[1].settings.robotSetsDamageRange);
}

// The damage volumes the arm's collision list names go off when the arm is destroyed (shots then pass through
// them) and on again for an arm that is not Disabled; the volumes of the other arm and of the head stay as they are.
TEST_F(FatboyArmTest, ADestroyedArmsDamageVolumesGoOff)
{
    settings.fatboy.rightArmCollision.PushBack(String("RightArmVolume"));
    settings.fatboy.leftArmCollision.PushBack(String("LeftArmVolume"));
    auto* const volumes = new PhysXDamageCollisionComponent();
    robotObjectStore->AddComponent(volumes);
    std::vector<Physics::Actor*> boxes;
    for (const char* name : {"RightArmVolume", "LeftArmVolume", "HeadVolume"}) {
        Physics::ActorDesc desc;
        desc.name = name;
        desc.hasBody = true;
        desc.body.flags = Physics::BodyFlags::Kinematic;
        desc.density = 1.0f;
        Physics::ShapeDesc shape;
        shape.dimensions = Physics::Vec3{20.0f, 20.0f, 20.0f};
        desc.shapes.push_back(shape);
        boxes.push_back(physics.GetScene()->GetNxScene()->CreateActor(desc));
        volumes->AddVolume(String(name), boxes.back(), -1);
    }
    const auto off = [&] {
        std::vector<bool> flags;
        for (const Physics::Actor* box : boxes)
            flags.push_back(box->ReadActorFlag(Physics::ActorFlags::DisableCollision));
        return flags;
    };

    fatboy_->UpdateArmDamageVolumes();
    EXPECT_EQ(off(), (std::vector<bool>{false, false, false})) << "live arms keep theirs";
    Right().ApplyDamage(Right().GetMaxHealth());
    fatboy_->UpdateArmDamageVolumes();
    EXPECT_EQ(off(), (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(Right().AreDamageVolumesEnabled());
    EXPECT_TRUE(Left().AreDamageVolumesEnabled());

    fatboy_->SetArmDamageVolumesEnabled(Left(), settings.fatboy.leftArmCollision, false);
    EXPECT_EQ(off(), (std::vector<bool>{true, true, false}));
    fatboy_->UpdateArmDamageVolumes();
    EXPECT_EQ(off(), (std::vector<bool>{true, false, false})) << "a live arm's volumes come back";
    EXPECT_TRUE(Left().AreDamageVolumesEnabled());
}

// A client's arm word outside the table keeps the last good state; any word leaves the arm inside the table and
// the presentation applied for it.
TEST_F(FatboyArmTest, AClientKeepsTheLastGoodArmState)
{
    Arm& arm = Left();
    *arm.GetReplicatedStateWord() = Arm::Pound;
    fatboy_->UpdateArmPresentation(arm);
    EXPECT_EQ(arm.GetState(), Arm::Pound);
    EXPECT_EQ(arm.GetPresentedState(), static_cast<std::int32_t>(Arm::Pound));
    *arm.GetReplicatedStateWord() = 8;
    fatboy_->UpdateArmPresentation(arm);
    EXPECT_EQ(arm.GetState(), Arm::Pound);
    std::mt19937 random(52);
    for (int step = 0; step < 500; ++step) {
        const std::uint32_t word = step % 3 == 0 ? static_cast<std::uint32_t>(random() % 7) : static_cast<std::uint32_t>(random());
        const std::uint32_t before = arm.GetState();
        *arm.GetReplicatedStateWord() = word;
        fatboy_->UpdateArmPresentation(arm);
        ASSERT_TRUE(Arm::IsValidState(arm.GetState())) << step;
        ASSERT_EQ(arm.GetState(), Arm::IsValidState(word) ? word : before) << step;
        ASSERT_EQ(arm.GetPresentedState(), static_cast<std::int32_t>(arm.GetState())) << step;
    }
}

} // namespace
} // namespace Kestrum::Test
