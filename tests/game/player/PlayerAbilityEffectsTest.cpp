/*
 * Calls the player's ability methods directly and checks what each leaves behind: objects found by
 * name in the global object list, effects held by particle components, calls recorded by the HUD,
 * and the camera's last focus. The fixture looks the player up once the base set-up has the game
 * running, and the tests work on that one player. Counts are mostly compared with a reading taken
 * just before the action, so effects that are already there do not disturb them.
 */
#include "core/objects/Object.h"
#include "fx/engine/FxEffectListener.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/hud/HUD.h"
#include "game/level/CorvaneCamera.h"
#include "game/player/EquippedItems.h"
#include "game/player/Player.h"
#include "game/settings/RPGItemManager.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "tests/game/GameTestSupport.h"
#include "world/components/MovementComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The game on the packed sample content, headless, with its player on the movement test level: the effects,
// HUD lines and camera moves of the abilities as that game shows them.
class PlayerAbilityEffectsTest : public SampleGameTest {
protected:
    PlayerAbilityEffectsTest() : SampleGameTest("player-ability-effects", "mission Adventure2 0\n") {}

    void SetUp() override
    {
        SampleGameTest::SetUp();
        ASSERT_EQ(Player::GetPlayerCount(), 1u);
        player = Player::GetPlayer(0);
        // The tests dereference the owner and the settings without checking them again.
        ASSERT_NE(player->GetOwner(), nullptr);
        ASSERT_NE(player->GetSettings(), nullptr);
    }

    // Gives the first object with that name, or null when the list holds none; a second object of
    // the same name would not be noticed.
    static Object* FindNamed(const char* const name)
    {
        for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
            if (object->GetName() == name)
                return object;
        }
        return nullptr;
    }
    // Counts the effects still in the list, those already ending included. A missing component, or
    // one of another type, gives 0 because the cast then yields null.
    static std::uint32_t CountEffects(const Object& object)
    {
        const auto* const particles = dynamic_cast<const FxParticleComponent*>(object.GetParticleComponent());
        return particles ? particles->GetEffectCount() : 0u;
    }
    // The player's effects of that name that have not been told to stop (a stop takes them to their end).
    std::uint32_t CountRunning(const EffectSettings& effect) const
    {
        const auto* const particles =
            dynamic_cast<const FxParticleComponent*>(player->GetOwner()->GetParticleComponent());
        std::uint32_t running = 0;
        // The null test sits in the loop condition, so a player without such a component counts 0.
        for (std::uint32_t i = 0; particles && i < particles->GetEffectCount(); ++i) {
            const FxEffectListener* const listener = particles->GetEffect(i);
            const Lumora::FxInstance& instance = listener->GetInstance();
            // A stopped effect can stay in the list for a while, so one whose time has reached its
            // duration is left out: at time 2.0 of 2.0 it no longer counts.
            if (listener->GetReference().name == effect.effect.name && !instance.IsFinished() &&
                instance.GetTime(true) < instance.GetDuration())
                ++running;
        }
        return running;
    }

    Player* player = nullptr;
};

TEST_F(PlayerAbilityEffectsTest, LandingImpactAndDeflectEffectsStartWhereTheyHappen)
{
    // Read before any ability runs, as the expected points below are all offsets from it.
    const Vector3D position = player->GetPosition();
    const auto* const movement = static_cast<const MovementComponent*>(player->GetOwner()->GetMovementComponent());
    ASSERT_NE(movement, nullptr);

    player->BodySlamLand();
    const Object* const landing = FindNamed("BodySlamLandEffect");
    ASSERT_NE(landing, nullptr);
    // The landing effect belongs one vertical extent below the player's position: with z at 100
    // and an extent of 45, at z 55.
    EXPECT_TRUE(landing->GetPosition().Equals(position - Vector3D(0.0f, 0.0f, movement->GetExtents().z), 0.01f))
        << "at the feet";
    EXPECT_GE(CountEffects(*landing), 1u);

    Object* const target = GetScene().CreateObject(String("RobotStandIn"));
    target->SetObjectType(ObjectType_Robot);
    auto* const robot = new (MemoryBudgets::Game) GroundRobot();
    target->SetGameComponent(robot);
    // Starting from a known 100 lets any damage show as a lower value; the amount itself is not
    // checked.
    robot->SetMaxHealth(100.0f);
    robot->SetHealth(100.0f);
    // Kept well away from the player, so an effect started at the player's own position would miss
    // the 0.01 tolerance.
    const Vector3D point = position + Vector3D(40.0f, 0.0f, 50.0f);
    player->MeleeHit(*robot, player->GetSettings()->meleeStates[0], point);
    EXPECT_LT(robot->GetHealth(), 100.0f);
    const Object* const impact = FindNamed("MeleeImpactEffect");
    ASSERT_NE(impact, nullptr);
    EXPECT_TRUE(impact->GetPosition().Equals(point, 0.01f));
    // The effect turns about Y by the negated aim angle. For an aim of 0.5, w is cos(0.25), about
    // 0.969, whichever way it turns; only y tells the sign, so both are compared.
    const Quaternion aim = Quaternion::CreateFromRotationY(-player->GetAimAngle());
    EXPECT_NEAR(impact->GetRotation().w, aim.w, 1e-5f);
    EXPECT_NEAR(impact->GetRotation().y, aim.y, 1e-5f);

    // On the other side of the player from the melee hit, and with a rotation unrelated to the
    // aim, so neither value can be left over from that hit.
    const Vector3D deflected = position + Vector3D(-30.0f, 0.0f, 80.0f);
    const Quaternion turned = Quaternion::CreateFromRotationY(0.5f);
    player->PlayMeleeDeflectEffects(deflected, turned);
    const Object* const deflect = FindNamed("MeleeDeflectEffect");
    ASSERT_NE(deflect, nullptr);
    EXPECT_TRUE(deflect->GetPosition().Equals(deflected, 0.01f));
    EXPECT_NEAR(deflect->GetRotation().y, turned.y, 1e-5f);
    EXPECT_EQ(player->GetMeleeDeflectEffectCount(), 1u);
}

TEST_F(PlayerAbilityEffectsTest, TrailsAndItemEffectsRunWithTheirAbility)
{
    const PlayerSettings& settings = *player->GetSettings();
    player->OnSlideStarted();
    // Compared by address: the effect must be the settings' own entry, not an equal copy.
    EXPECT_EQ(player->GetLastAttachedEffect(), &settings.slideDashParticleTrailEffect);
    player->PlayBodySlamFallEffects();
    EXPECT_EQ(player->GetLastAttachedEffect(), &settings.bodySlamFallParticleEffect);

    // The sample hover pack, a Head item, shows its hang-time effect on the player while hang time lasts.
    const RPGItem& hoverPack = RPGItemManager::Get().FindItem(HString("hoverpack"));
    ASSERT_EQ(hoverPack.abilityEffects.GetSize(), 1u);
    EXPECT_EQ(hoverPack.abilityEffects[0].ability, AbilityHangTime);
    const EffectSettings& itemEffect = hoverPack.abilityEffects[0].effect;
    ASSERT_TRUE(player->GetEquippedItems().Equip(hoverPack));
    const std::uint32_t before = CountRunning(itemEffect);
    player->StartHangTimeAbilityEffects();
    EXPECT_EQ(CountRunning(itemEffect), before + 1);
    // Starting another ability must add nothing, which shows that the item's effects are picked by
    // ability.
    player->GetEquippedItems().StartAbilityEffects(AbilitySlide);
    EXPECT_EQ(CountRunning(itemEffect), before + 1) << "only the hang time's";
    player->StopHangTimeAbilityEffects();
    // Stopping leaves no running effect of that name, whatever the count was before.
    EXPECT_EQ(CountRunning(itemEffect), 0u);
}

// The sample spark knuckles, a Melee item with a mesh: wearing them attaches their object to the player, which
// shows only while the gun is away and plays their body-slam sparks; taking them off takes the object away.
TEST_F(PlayerAbilityEffectsTest, AMeleeItemsMeshIsAttachedWhileWornAndPlaysItsAbilityEffects)
{
    const HString name("sparkknuckles");
    const RPGItem& knuckles = RPGItemManager::Get().FindItem(name);
    ASSERT_EQ(knuckles.GetSlot(), SlotMelee);
    ASSERT_EQ(knuckles.GetMeshes().GetSize(), 1u);
    ASSERT_EQ(knuckles.abilityEffects.GetSize(), 1u);
    EquippedItems& items = player->GetEquippedItems();
    // Goes through the profile and the player's own equip call, while the hover pack above is put
    // straight into the equipped items.
    ASSERT_TRUE(player->AddRPGItemToProfile(name));
    player->EquipRPGItem(name);
    ASSERT_TRUE(player->IsRPGItemEquipped(name));
    ASSERT_FALSE(items.GetAttachedObjects(SlotMelee).IsEmpty());
    // The handle is kept for the end of the test: it reads null once the object is gone, when the
    // raw pointer may no longer be used.
    const ObjectHandle handle = items.GetAttachedObjects(SlotMelee)[0];
    Object* const attached = handle.GetPtr();
    ASSERT_NE(attached, nullptr);
    EXPECT_TRUE(attached->IsHidden()) << "the gun is out";
    player->SetWeaponHidden(true);
    EXPECT_FALSE(attached->IsHidden()) << "the gun is away";

    // Both objects are counted, to prove that the sparks start on the item's mesh and not on the
    // player.
    const std::uint32_t onPlayer = CountEffects(*player->GetOwner());
    const std::uint32_t onItem = CountEffects(*attached);
    items.StartAbilityEffects(AbilityBodySlam);
    EXPECT_EQ(CountEffects(*attached), onItem + 1);
    EXPECT_EQ(CountEffects(*player->GetOwner()), onPlayer);
    items.StartAbilityEffects(AbilityHangTime);
    EXPECT_EQ(CountEffects(*attached), onItem + 1) << "only the body slam's";

    player->ClearRPGItems();
    EXPECT_TRUE(items.GetAttachedObjects(SlotMelee).IsEmpty());
    // The slot is empty at once, but the object is only expected to be gone after two more frames.
    RunFrames(2);
    EXPECT_EQ(handle.GetPtr(), nullptr);
}

TEST_F(PlayerAbilityEffectsTest, GoingDownAndBeingRevivedShowOnTheHUDAndSnapTheCamera)
{
    HUD* const hud = m_application->GetGameHUD();
    auto* const camera = static_cast<CorvaneCamera*>(m_application->GetCamera());
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(camera, nullptr);
    const std::uint32_t index = static_cast<std::uint32_t>(player->GetPlayerID());
    // Drops earlier calls, because the whole list is compared below.
    hud->ClearRecordedCalls();

    player->Died();
    // Moved 900 units off after the death, so that the focus can only match if the revival brings
    // the camera back.
    camera->ResetToPosition(player->GetPosition() + Vector3D(900.0f, 0.0f, 0.0f));
    player->Revived(false);
    std::vector<std::string> lines;
    for (const String& line : hud->GetRecordedCalls())
        lines.emplace_back(line.CStr());
    const std::string slot = std::to_string(index);
    // Order and number both count, so one extra HUD call fails the test. For player 0 the lines
    // are "SetPlayerDead 0 1", "SetPlayerDead 0 0" and "HideReviveMarker 0 0".
    const std::vector<std::string> expected = {"SetPlayerDead " + slot + " 1", "SetPlayerDead " + slot + " 0",
                                               "HideReviveMarker " + slot + " 0"};
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(camera->GetLastFocus().Equals(player->GetPosition(), 0.01f)) << "the one local player alive";
    EXPECT_EQ(player->GetLastAttachedEffect(), &player->GetSettings()->reviverCompletedEffect);
}

} // namespace
} // namespace Kestrum::Test
