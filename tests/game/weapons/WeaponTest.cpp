/*
 * Checks weapons, and the players that carry them, by stepping them by hand and reading their
 * state after each step. Fire leaves a request on the weapon, and a tick in a later frame turns it
 * into a burst, so a test that fires this way has to move the frame on before it counts rounds.
 * FireRound goes past the request and the burst and fires one round at once, which suits the tests
 * of hits, beams and projectiles. The later tests go through a Player instead, where input, buffs
 * and movement states reach the weapon in hand. Time passes only by the seconds handed to each
 * call, so the expected counts follow from those numbers.
 */
#include "core/files/FileManager.h"
#include "core/objects/Object.h"
#include "core/settings/SettingsFileCache.h"
#include "game/characters/Character.h"
#include "game/player/Player.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/PlayerLevelTables.h"
#include "game/settings/PlayerWeaponTables.h"
#include "game/weapons/HitscanHitCollector.h"
#include "game/weapons/HitscanTracerComponent.h"
#include "game/weapons/IndirectFireProjectile.h"
#include "game/weapons/Projectile.h"
#include "game/weapons/Weapon.h"
#include "game/weapons/WeaponAmmo.h"
#include "tests/core/files/FileTestSupport.h"
#include "tests/game/WeaponTestSupport.h"
#include "tests/world/PhysicsWorldTestSupport.h"
#include "world/components/ScrollingTextureComponent.h"
#include "world/scene/BasicSceneManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// Each row of the table is the fire event type with the same number as its index, so the order of
// the rows matters. The name in a row serves only as the failure message.
TEST_F(WeaponTest, FireModesAgainstTheFireEventType)
{
    Weapon& weapon = Make("rifle");
    const struct {
        const char* type;
        bool pressed;
        bool released;
        bool held;
    } table[] = {{"ButtonPressed", true, false, false}, {"ButtonReleased", false, true, false},
                 {"ButtonRepeat", true, false, true}};
    const WeaponSettings& rifle = *settings->GetWeaponSettings(HString("rifle"));
    // One copy of the settings per type, so the rifle entry the fixture loaded keeps its own fire
    // event type.
    std::vector<WeaponSettings> copies(3, rifle);
    for (std::int32_t type = 0; type < 3; ++type) {
        WeaponSettings& copy = copies[type];
        copy.fireEventType = type;
        Weapon& probe = weapon;
        probe.Initialize(copy);
        EXPECT_EQ(probe.MatchesFireEventType(Weapon::ModePressed), table[type].pressed) << table[type].type;
        EXPECT_EQ(probe.MatchesFireEventType(Weapon::ModeReleased), table[type].released) << table[type].type;
        EXPECT_EQ(probe.MatchesFireEventType(Weapon::ModeHeld), table[type].held) << table[type].type;
        // 7 is none of the three modes, and an unknown mode has to match no type.
        EXPECT_FALSE(probe.MatchesFireEventType(7)) << table[type].type;
    }
}

// Separates the frame of the request from the frames that fire. A plain Tick stays in the current
// frame, while Frame moves on to the next one.
TEST_F(WeaponTest, TheBurstStartsOneFrameAfterTheRequestAndKeepsItsInterval)
{
    Weapon& weapon = Make("rifle");
    weapon.Tick(1.0f);
    weapon.Fire(Weapon::ModePressed);
    // The second press in the same frame adds nothing: the burst below still ends after three
    // rounds, not six.
    weapon.Fire(Weapon::ModePressed);
    EXPECT_TRUE(weapon.IsRequestPending());
    weapon.Tick(0.25f);
    EXPECT_EQ(weapon.GetRoundsFired(), 0u) << "the request's own frame fires nothing";
    // Two whole intervals fit in 0.25 s, so rounds fall at 0.1 and 0.2 s and 0.05 s is carried
    // over. The third round comes in the next frame and ends the burst, leaving 30 - 3 = 27
    // rounds.
    Frame(weapon, 0.25f);
    EXPECT_EQ(weapon.GetRoundsFired(), 2u) << "interval 0.1 s: a 0.25 s frame fires rounds 1 and 2";
    EXPECT_TRUE(weapon.IsBurstInProgress());
    Frame(weapon, 0.25f);
    EXPECT_EQ(weapon.GetRoundsFired(), 3u);
    EXPECT_FALSE(weapon.IsBurstInProgress());
    EXPECT_EQ(weapon.GetAmmo(), 27);
    // Refire delays: a press waits 0.3 s, holding 0.1 s.
    Frame(weapon, 0.2f);
    // 0.2 s have been counted since the frame of the last round, which is past the 0.1 s for
    // holding and short of the 0.3 s for a press.
    EXPECT_FALSE(weapon.CanFire(Weapon::ModePressed));
    EXPECT_TRUE(weapon.CanFire(Weapon::ModeHeld));
}

// Fires two rifles with different holders side by side and compares the direction of each round.
// They can agree only if each weapon draws from a sequence of its own that starts and advances
// alike; a shared generator would hand them different numbers.
TEST_F(WeaponTest, TwoWeaponsDrawTheSameSpreadSequence)
{
    Weapon& first = Make("rifle");
    Character* const other = new Character();
    Object* const otherObject = scenes->CreateObject(String("Other"));
    otherObject->SetGameComponent(other);
    other->SetMaxHealth(1.0f);
    other->SetHealth(1.0f);
    Weapon& second = Make("rifle", other);
    std::vector<Vector3D> ends[2];
    Weapon* const weapons[2] = {&first, &second};
    for (int shot = 0; shot < 3; ++shot) {
        for (Weapon* weapon : weapons) {
            weapon->Tick(1.0f);
            weapon->Fire(Weapon::ModePressed);
        }
        // A burst needs three frames at one round per 0.1 s, and the fourth leaves room for
        // rounding. The steps must not be longer than the interval, because only the end of the
        // last round can be read after a tick.
        for (int frame = 0; frame < 4; ++frame) {
            // Raised once for the pair, so both weapons tick in the same frame, and that frame is
            // later than the one of their requests.
            ++world.frameNumber;
            for (int index = 0; index < 2; ++index) {
                const std::uint32_t before = weapons[index]->GetRoundsFired();
                weapons[index]->Tick(0.1f);
                // An end is recorded only when a round left in this tick. The fire position is
                // taken off so that where the two holders stand does not enter the comparison.
                if (weapons[index]->GetRoundsFired() != before)
                    ends[index].push_back(weapons[index]->GetLastHitscanEnd() - weapons[index]->GetFirePosition());
            }
        }
    }
    // Three shots of three rounds each.
    ASSERT_EQ(ends[0].size(), 9u);
    ASSERT_EQ(ends[1].size(), 9u);
    bool spread = false;
    for (std::size_t round = 0; round < ends[0].size(); ++round) {
        EXPECT_NEAR(ends[0][round].z, ends[1][round].z, 1e-3f) << round;
        // Guards against an empty pass: two weapons with no spread at all would agree as well.
        spread = spread || std::fabs(ends[0][round].z) > 1.0f;
    }
    EXPECT_TRUE(spread) << "later rounds of a burst are spread";
    // Three bursts of two draws make 6, one draw fewer per burst than it has rounds.
    EXPECT_EQ(first.GetRandom().GetIndex(), 6u) << "two draws per burst of three";
    EXPECT_EQ(first.GetRandom().GetIndex(), second.GetRandom().GetIndex());
}

// Robots stand every 100 units along the line of fire. Each robot passed takes a quarter of the
// full damage off the round, and the fourth value, which would be 25, is raised to the minimum of
// 40.
TEST_F(WeaponTest, PenetrationFalloffAndTheFinishRuleOnBoxes)
{
    // Depth 4, falloff 0.25, minimum 0.4, damage 100: 100, 75, 50, 40.
    Object* robots[5];
    for (int index = 0; index < 5; ++index)
        robots[index] = &Box(ObjectType_Robot, 100.0f + 100.0f * static_cast<float>(index), 1000.0f);
    // The boxes have to exist before this frame of the physics world, and the round is fired after
    // it. The wall added later needs a frame of its own for the same reason.
    PhysicsWorldFixture::Frame();
    Weapon& rifle = Make("rifle");
    rifle.SetAimAngle(0.0f);
    rifle.Tick(1.0f);
    rifle.FireRound(0.0f);
    const float taken[5] = {100.0f, 75.0f, 50.0f, 40.0f, 0.0f};
    for (int index = 0; index < 5; ++index)
        EXPECT_FLOAT_EQ(1000.0f - Health(*robots[index]), taken[index]) << "robot " << index;
    // The round ends on the near face of the box at 400, five units before its centre. The fifth
    // robot, at 500, is past the depth of 4 and takes nothing.
    EXPECT_NEAR(rifle.GetLastHitscanEnd().x, 395.0f, 0.5f) << "the limit is reached at the fourth robot";

    // A wall between the second and third robots stops the round there.
    Object& wall = Box(ObjectType_WorldGeometry, 250.0f);
    PhysicsWorldFixture::Frame();
    rifle.FireRound(0.0f);
    // Damage adds up over both rounds: the first robot has taken 100 twice and the second 75
    // twice, while the third keeps the 50 of the first round. The wall at 250 ends the round on
    // its near face, at 245.
    EXPECT_FLOAT_EQ(1000.0f - Health(*robots[0]), 200.0f);
    EXPECT_FLOAT_EQ(1000.0f - Health(*robots[1]), 150.0f);
    EXPECT_FLOAT_EQ(1000.0f - Health(*robots[2]), 50.0f) << "behind the wall";
    EXPECT_NEAR(rifle.GetLastHitscanEnd().x, 245.0f, 0.5f);
    (void)wall;
}

// One robot does not use up the penetration depth of this weapon, so the round has to end at its
// range of 1000 units from the fire position and not at the robot it damaged.
TEST_F(WeaponTest, AHitscanRoundThatPassesARobotUnderItsLimitEndsAtFullRange)
{
    Object& robot = Box(ObjectType_Robot, 200.0f, 1000.0f);
    PhysicsWorldFixture::Frame();
    Weapon& deep = Make("deep");
    deep.Tick(1.0f);
    deep.FireRound(0.0f);
    EXPECT_LT(Health(robot), 1000.0f);
    EXPECT_NEAR(deep.GetLastHitscanEnd().x, deep.GetFirePosition().x + 1000.0f, 0.5f);
}

// Feeds the collector by hand, without a physics world, so the order and the distances of the
// reports are known exactly.
TEST_F(WeaponTest, TheCollectorKeepsTheNearestDistinctObjectsInOrder)
{
    std::vector<Object*> objects;
    for (int index = 0; index < 20; ++index) {
        objects.push_back(scenes->CreateObject(String("Robot")));
        objects.back()->SetObjectType(ObjectType_Robot);
    }
    HitscanHitList hits;
    // Room for 15 hits, with the last of the 20 objects as the firer. The list has its full
    // capacity from here on, which lets the test below see whether Finish reallocates.
    HitscanHitCollector collector(15, Vector3D(), hits, objects[19]->GetHandle());
    EXPECT_EQ(hits.GetCapacity(), 15u);
    // Reported far to near, each object twice (the nearer report second for the even ones), and the firer.
    for (int index = 18; index >= 0; --index) {
        const float distance = 10.0f * static_cast<float>(index + 1);
        collector.AddHit(objects[index]->GetHandle(), Vector3D(distance, 0, 0), distance + (index % 2 ? -1.0f : 1.0f));
        collector.AddHit(objects[index]->GetHandle(), Vector3D(distance, 0, 0), distance);
        // At 0.5 the firer would be nearer than any robot, so if it were not skipped it would take
        // the first place in the list.
        collector.AddHit(objects[19]->GetHandle(), Vector3D(), 0.5f);
    }
    const std::uint32_t capacity = hits.GetCapacity();
    collector.Finish();
    ASSERT_EQ(hits.GetSize(), 15u);
    EXPECT_EQ(hits.GetCapacity(), capacity) << "nothing was reallocated";
    for (int index = 0; index < 15; ++index) {
        EXPECT_EQ(hits[index].object, objects[index]->GetHandle()) << index;
        EXPECT_EQ(collector.GetDistance(index), 10.0f * static_cast<float>(index + 1) - (index % 2 ? 1.0f : 0.0f))
            << "the nearer report of an object stays";
    }

    // Far, middle, near with room for five; a wall in the middle ends the list there.
    objects[1]->SetObjectType(ObjectType_WorldGeometry);
    HitscanHitList short_;
    HitscanHitCollector small(5, Vector3D(), short_, ObjectHandle());
    small.AddHit(objects[2]->GetHandle(), Vector3D(), 30.0f);
    small.AddHit(objects[1]->GetHandle(), Vector3D(), 20.0f);
    small.AddHit(objects[0]->GetHandle(), Vector3D(), 10.0f);
    // The wall does not cut anything while hits are still coming in, since a nearer one may
    // follow. Finish makes the cut: the hits at 10 and 20 stay, the wall's own included, and the
    // one at 30 goes.
    EXPECT_EQ(small.GetCount(), 3);
    small.Finish();
    ASSERT_EQ(short_.GetSize(), 2u);
    EXPECT_EQ(short_[0].object, objects[0]->GetHandle());
    EXPECT_EQ(short_[1].object, objects[1]->GetHandle());

    // Each object keeps the volume of its nearest hit, the part its damage names: an arm in front of the body,
    // reported after the body.
    HitscanHitList parts;
    // The part has to move together with the distance when a nearer report replaces an older one.
    // Object 3 goes from Body at 50 to RightArmVolume at 40, and the finished order is 30, 40, 60.
    HitscanHitCollector byPart(5, Vector3D(), parts, ObjectHandle());
    byPart.OnRaycastHit(objects[3]->GetHandle(), "Body", Vector3D(), 50.0f);
    byPart.OnRaycastHit(objects[3]->GetHandle(), "RightArmVolume", Vector3D(), 40.0f);
    byPart.OnRaycastHit(objects[4]->GetHandle(), "HeadVolume", Vector3D(), 60.0f);
    byPart.OnRaycastHit(objects[2]->GetHandle(), "LeftArmVolume", Vector3D(), 30.0f);
    byPart.Finish();
    ASSERT_EQ(parts.GetSize(), 3u);
    EXPECT_STREQ(parts[0].part, "LeftArmVolume");
    EXPECT_STREQ(parts[1].part, "RightArmVolume");
    EXPECT_STREQ(parts[2].part, "HeadVolume");
}

// Runs through every 16-bit word, so no bit pattern from the network can unpack to an id outside
// 23..534. Those 512 ids take nine bits and the two flags two more, which is why only the low
// eleven bits come back.
TEST_F(WeaponTest, SpawnInfoPacksAndUnpacksEveryValue)
{
    for (std::uint32_t word = 0; word <= 0xFFFF; ++word) {
        const ProjectileSpawnInfo info = Weapon::UnpackProjectileSpawnInfo(static_cast<std::uint16_t>(word));
        ASSERT_GE(info.networkId, 23u);
        ASSERT_LE(info.networkId, 534u);
        ASSERT_EQ(Weapon::PackProjectileSpawnInfo(info), word & 0x7FFu) << word;
    }
    ProjectileSpawnInfo info;
    info.networkId = 24;
    info.critical = true;
    info.completesShot = true;
    // The id is stored as its distance from 23, so 24 gives 1. The two flags add 0x0600.
    EXPECT_EQ(Weapon::PackProjectileSpawnInfo(info), 0x0601);
    // A full turn is 65535 steps: three quarters of it is 49151.25, stored as 49151. Decoding
    // therefore gives 4.712365 and not the exact 4.712389.
    EXPECT_EQ(Weapon::EncodeAngle(3.0f * 3.1415927f / 2.0f), 49151);
    EXPECT_NEAR(Weapon::DecodeAngle(49151), 4.712365f, 1e-5f);
    EXPECT_EQ(Weapon::EncodeAngle(-3.1415927f / 2.0f), 49151) << "wrapped into 0..2 pi";
}

// Follows a clip from full through empty to full again. The turret is tested without a holder, so
// neither firing nor reloading may depend on one.
TEST_F(WeaponTest, ReloadRefillsTheClipOnlyWhileItRuns)
{
    Weapon& turret = Make("turret");
    turret.SetHolder(ObjectHandle());
    turret.Tick(1.0f);
    // One round per frame: the clip of six empties and starts a one-second reload.
    for (int round = 0; round < 6; ++round) {
        ASSERT_TRUE(turret.CanFire(Weapon::ModeHeld)) << round;
        // Each request is fired by the frame that follows it, so the loop has to ask again for
        // each round.
        turret.Fire(Weapon::ModeHeld);
        Frame(turret);
    }
    EXPECT_EQ(turret.GetRoundsFired(), 6u);
    EXPECT_TRUE(turret.IsReloading());
    EXPECT_EQ(turret.GetRoundsLeftInClip(), 0);
    EXPECT_FALSE(turret.CanFire(Weapon::ModeHeld));
    // Frames last about a thirtieth of a second, so 29 of them come to roughly 0.97 s, just short
    // of the reload. Two more go past one second with room for rounding.
    for (int frame = 0; frame < 29; ++frame)
        Frame(turret);
    EXPECT_TRUE(turret.IsReloading());
    Frame(turret);
    Frame(turret);
    EXPECT_FALSE(turret.IsReloading());
    EXPECT_EQ(turret.GetRoundsLeftInClip(), 6);
    EXPECT_TRUE(turret.CanFire(Weapon::ModeHeld));
}

TEST_F(WeaponTest, CriticalWindowsAndMuzzleLightTimers)
{
    Weapon& deep = Make("deep");
    deep.TryStartCrit();
    EXPECT_TRUE(deep.IsCritActive()) << "chance 1";
    EXPECT_FLOAT_EQ(deep.GetCritTimeLeft(), 0.5f);
    // Sixteen frames are about 0.53 s, which ends the window but not the cooldown.
    for (int frame = 0; frame < 16; ++frame)
        Frame(deep);
    EXPECT_FALSE(deep.IsCritActive());
    deep.TryStartCrit();
    EXPECT_FALSE(deep.IsCritActive()) << "the check waits out its one-second cooldown";
    // These 31 frames last more than a second by themselves, so the check is free again whether
    // the cooldown is counted from the start of the window or from its end.
    for (int frame = 0; frame < 31; ++frame)
        Frame(deep);
    deep.TryStartCrit();
    EXPECT_TRUE(deep.IsCritActive());

    Weapon& rifle = Make("rifle");
    // The light times are changed in a copy, which leaves the settings shared by other weapons of
    // this name as they were.
    WeaponSettings lit = *rifle.GetSettings();
    lit.muzzleFlashLightOnDuration = 0.05f;
    lit.muzzleFlashLightOffDuration = 0.2f;
    rifle.Initialize(lit);
    Object* const light = scenes->CreateObject(String("Light"));
    rifle.SetMuzzleLight(light->GetHandle());
    rifle.OnRoundFired();
    EXPECT_TRUE(rifle.IsMuzzleLightOn());
    // 0.1 s is longer than the on time of 0.05 s and shorter than the off time of 0.2 s, so the
    // light is out and the next round may not light it. The 0.25 s further down clears the off
    // time.
    Frame(rifle, 0.1f);
    EXPECT_FALSE(rifle.IsMuzzleLightOn());
    rifle.OnRoundFired();
    EXPECT_FALSE(rifle.IsMuzzleLightOn()) << "within the off time of the last flash";
    Frame(rifle, 0.25f);
    rifle.OnRoundFired();
    EXPECT_TRUE(rifle.IsMuzzleLightOn());
}

TEST_F(WeaponTest, ProjectileRoundsTracersAndTheBeam)
{
    Weapon& launcher = Make("launcher");
    launcher.SetAimAngle(0.0f);
    launcher.Tick(1.0f);
    // Counting live objects shows what a round creates without a handle to it. The count is taken
    // right before the call, so objects made earlier do not matter.
    const std::uint32_t before = Object::GetLiveObjectCount();
    launcher.FireRound(0.0f);
    EXPECT_EQ(Object::GetLiveObjectCount(), before + 1) << "one projectile";
    EXPECT_EQ(launcher.GetAmmo(), 4);

    // A tracer over 100 units at 1000 per second in 0.05 s ticks: 50, 100, finished, gone.
    Object* const tracerObject = scenes->CreateObject(String("Tracer"));
    auto* const tracer = new HitscanTracerComponent(Vector3D(), Vector3D(100.0f, 0.0f, 0.0f), 1000.0f);
    tracerObject->AddComponent(tracer);
    const float expected[] = {50.0f, 100.0f, 100.0f};
    for (float x : expected) {
        tracer->Tick(0.05f);
        EXPECT_FLOAT_EQ(tracerObject->GetPosition().x, x);
    }
    // Arriving and being deleted are separate steps: the third tick finds the tracer at its end
    // and marks it finished, and only the tick after that deletes its object.
    EXPECT_TRUE(tracer->IsFinished());
    EXPECT_FALSE(tracerObject->IsPendingDeletion());
    tracer->Tick(0.05f);
    EXPECT_TRUE(tracerObject->IsPendingDeletion());

    // The beam stretches to what it hits; no tracer goes backwards.
    Box(ObjectType_WorldGeometry, 200.0f);
    PhysicsWorldFixture::Frame();
    Weapon& beam = Make("beamgun");
    beam.Tick(1.0f);
    beam.FireRound(0.0f);
    Object* const beamObject = beam.GetBeamObject().GetPtr();
    ASSERT_NE(beamObject, nullptr);
    const float length = beam.GetLastHitscanEnd().x - beam.GetMuzzlePosition().x;
    // The near face of the wall at 200 is at 195, and the beam starts at the muzzle.
    EXPECT_NEAR(length, 195.0f, 0.5f);
    EXPECT_NEAR(beamObject->GetLocalMatrix().m[0], length, 0.5f) << "a beam mesh one unit long";
    auto* const scrolling =
        static_cast<ScrollingTextureComponent*>(beamObject->GetComponentByType(ComponentTypes::ScrollingTexture));
    ASSERT_NE(scrolling, nullptr);
    // The texture repeats twice per unit of length, about 390 times here, so it keeps its density
    // when the beam changes length.
    EXPECT_NEAR(scrolling->GetUVScale().x, 2.0f * length, 1.0f);
    const std::uint32_t objects = Object::GetLiveObjectCount();
    // From x = 100 to x = 0 is a step of -100 along the direction given, so no tracer object may
    // be made.
    beam.CreateHitscanTracer(Vector3D(100.0f, 0, 0), Vector3D(0, 0, 0), Vector3D(1.0f, 0, 0));
    EXPECT_EQ(Object::GetLiveObjectCount(), objects) << "behind the muzzle";
}

// A missing projectile is reported when the settings are loaded, yet the weapon can still be made
// and ticked. It refuses at CanFire, and Fire leaves no request behind that a later frame could
// try to serve.
TEST_F(WeaponTest, AWeaponWithoutItsProjectileIsReportedAndNeverFires)
{
    EXPECT_NE(loadMessages.find("weapon \"dud\" names no projectile \"Nothing\""), std::string::npos) << loadMessages;
    Weapon& dud = Make("dud");
    dud.Tick(1.0f);
    EXPECT_EQ(dud.GetProjectileSettings(), nullptr);
    EXPECT_FALSE(dud.CanFire(Weapon::ModePressed));
    dud.Fire(Weapon::ModePressed);
    Frame(dud);
    EXPECT_FALSE(dud.IsRequestPending());
    EXPECT_EQ(dud.GetRoundsFired(), 0u);
}

// Goes through the reasons for which the host turns down a fire request from another machine. The
// first call is accepted, and the ones after it change one thing at a time, so each refusal has a
// single cause.
TEST_F(WeaponTest, TheHostObeysOnlyTheOwnerOfAWeaponWithinItsLimits)
{
    Player* const remote = Player::Create(1, false);
    Object* const remoteObject = scenes->CreateObject(String("Remote"));
    remoteObject->SetGameComponent(remote);
    remote->SetMaxHealth(10.0f);
    remote->SetHealth(10.0f);
    remote->SetOwnerPeer(Net::NetworkGuid{42});
    Weapon& rifle = Make("rifle", remote);
    rifle.Tick(1.0f);
    EXPECT_TRUE(rifle.AcceptServerFire(Net::NetworkGuid{42}, 0.5f, Weapon::ModeHeld));
    EXPECT_FALSE(rifle.AcceptServerFire(Net::NetworkGuid{43}, 0.5f, Weapon::ModeHeld)) << "another machine";
    // An angle that is not finite is refused even from the owner, before it could reach any aiming
    // calculation.
    EXPECT_FALSE(rifle.AcceptServerFire(Net::NetworkGuid{42}, std::nanf(""), Weapon::ModeHeld));
    EXPECT_FALSE(rifle.AcceptServerFire(Net::NetworkGuid{42}, INFINITY, Weapon::ModeHeld));
    // This rifle belongs to the fixture's own holder, so the peer that was accepted for the other
    // rifle has no say over it.
    Weapon& mine = Make("rifle");
    EXPECT_FALSE(mine.AcceptServerFire(Net::NetworkGuid{42}, 0.5f, Weapon::ModeHeld)) << "not a player of that machine";

    // Refire: a press 0.25 s after a shot (delay 0.3 s) is within the allowance, 0.15 s is not.
    rifle.OnRoundFired();
    // The allowance has to cover the missing 0.05 s of a press at 0.25 s, but not the 0.15 s
    // missing here. It makes up for timing differences between the machines without letting a
    // client fire at will.
    rifle.Tick(0.15f);
    EXPECT_FALSE(rifle.AcceptServerFire(Net::NetworkGuid{42}, 0.5f, Weapon::ModePressed));
    rifle.Tick(0.1f);
    EXPECT_TRUE(rifle.AcceptServerFire(Net::NetworkGuid{42}, 0.5f, Weapon::ModePressed));
    WeaponSettings slow = *rifle.GetSettings();
    slow.reloadDuration = 1.0f;
    slow.clipSize = 2;
    rifle.Initialize(slow);
    rifle.StartReload();
    // A sixtieth of a second leaves nearly the whole one-second reload to go.
    rifle.Tick(1.0f / 60.0f);
    EXPECT_TRUE(rifle.IsReloading());
    EXPECT_FALSE(rifle.AcceptServerFire(Net::NetworkGuid{42}, 0.5f, Weapon::ModePressed)) << "reloading";

    testing::internal::CaptureStderr();
    // One call has a bad first vector and the other a bad second one. Either value would spread
    // through the movement of a projectile, so the call is dropped with a message.
    rifle.ClientCreateProjectile(0, Vector2D(std::nanf(""), 0.0f), Vector2D(), 0.0f, 1.0f, 2.0f);
    rifle.ClientCreateProjectile(0, Vector2D(), Vector2D(INFINITY, 0.0f), 0.0f, 1.0f, 2.0f);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("out of range was dropped"), std::string::npos) << messages;
}

TEST_F(WeaponTest, OutOfAmmunitionIsToldOncePerPress)
{
    Weapon& rifle = Make("rifle");
    WeaponSettings empty = *rifle.GetSettings();
    // Without refire delays, the lack of ammunition is the one thing that can stop these calls.
    empty.refireDelay = 0.0f;
    empty.buttonPressRefireDelay = 0.0f;
    empty.ammo = 0;
    empty.maxAmmo = 20;
    rifle.Initialize(empty);
    // Fires the modes in order and counts how often the message appears in what they logged. Each
    // call captures its own output, so messages from an earlier group are not counted again.
    const auto countMessages = [&](const std::vector<std::int32_t>& modes) {
        testing::internal::CaptureStderr();
        for (const std::int32_t mode : modes)
            rifle.Fire(mode);
        const std::string messages = testing::internal::GetCapturedStderr();
        std::size_t count = 0;
        for (std::size_t at = messages.find("out of ammunition"); at != std::string::npos;
             at = messages.find("out of ammunition", at + 1))
            ++count;
        return count;
    };
    // The press tells and the two held calls after it stay silent; otherwise a held trigger would
    // repeat the message frame after frame.
    EXPECT_EQ(countMessages({Weapon::ModePressed, Weapon::ModeHeld, Weapon::ModeHeld}), 1u);
    EXPECT_EQ(countMessages({Weapon::ModePressed, Weapon::ModeHeld}), 1u) << "a new press tells again";
    EXPECT_FALSE(rifle.IsRequestPending());
    rifle.SetAmmo(50);
    EXPECT_EQ(rifle.GetAmmo(), 20) << "held to the maximum";

    WeaponSettings unlimited = empty;
    // A maximum of -1 means there is no limit: an ammo count of 0 is not reported as empty, and
    // SetAmmo takes 50 as it is.
    unlimited.maxAmmo = -1;
    rifle.Initialize(unlimited);
    EXPECT_EQ(countMessages({Weapon::ModePressed}), 0u) << "no maximum: nothing to tell";
    rifle.SetAmmo(50);
    EXPECT_EQ(rifle.GetAmmo(), 50);
}

} // namespace
} // namespace Kestrum::Test

namespace Kestrum::Test {
namespace {

// A local player on an object of the test scene, alive, carrying the weapons named.
class PlayerWeaponsTest : public WeaponTest {
protected:
    // The slot also goes into the object's name, which keeps the players of one test apart. Health
    // is set so that the player counts as alive.
    Player& MakePlayer(std::uint32_t slot, bool local)
    {
        Player* const player = Player::Create(slot, local);
        Object* const object = scenes->CreateObject(String(("Player" + std::to_string(slot)).c_str()));
        object->SetObjectType(ObjectType_Player);
        object->SetGameComponent(player);
        player->SetMaxHealth(100.0f);
        player->SetHealth(100.0f);
        return *player;
    }
    // Joins the weapon names in slot order, as in "rifle,beamgun", so one comparison checks both
    // the set and the order. A slot whose weapon cannot be found shows as "?".
    static std::string Carried(const Player& player)
    {
        std::string names;
        for (std::uint32_t index = 0; index < player.GetWeaponCount(); ++index) {
            const Weapon* const weapon = player.GetWeaponComponent(index);
            names += (names.empty() ? "" : ",") + std::string(weapon ? weapon->GetName().CStr() : "?");
        }
        return names;
    }
    // Runs one input update with the buttons down and then lets go of them, so the next update of
    // the test does not see them still pressed.
    static void Press(Player& player, bool previous, bool next)
    {
        PlayerInput& input = player.GetInputForUpdate();
        input.m_bPrevWeapon = previous;
        input.m_bNextWeapon = next;
        player.UpdateWeaponInput(WeaponFrameSeconds);
        input.m_bPrevWeapon = input.m_bNextWeapon = false;
    }
};

TEST_F(PlayerWeaponsTest, SlotsKeepThePrimaryFirstAndANewWeaponReplacesItsSlot)
{
    Player& player = MakePlayer(0, true);
    player.CreateWeapon(HString("beamgun"), true);
    player.CreateWeapon(HString("rifle"), true);
    EXPECT_EQ(Carried(player), "rifle,beamgun") << "the primary weapon comes first";
    player.CreateWeapon(HString("launcher"), true);
    EXPECT_EQ(Carried(player), "rifle,beamgun,launcher");
    const ObjectHandle oldRifle = player.GetWeapon(0);
    player.CreateWeapon(HString("rifle"), true);
    // The old rifle leaves its slot and the new one goes to the end, so a replaced primary weapon
    // does not return to the front. Index 0 now means the beamgun, which has to be equipped in its
    // place.
    EXPECT_EQ(Carried(player), "beamgun,launcher,rifle");
    // Deletion may be put off, so a handle that still resolves is fine as long as its object is
    // marked for it.
    EXPECT_TRUE(oldRifle.GetPtr() == nullptr || oldRifle.GetPtr()->IsPendingDeletion()) << "the old rifle goes";
    EXPECT_EQ(player.GetCurrentWeaponIndex(), 0u);
    EXPECT_EQ(player.GetCurrentWeaponComponent()->IsHolstered(), Weapon::Equipped);
    EXPECT_TRUE(player.GetWeapon(1).GetPtr()->IsHidden()) << "weapons not in hand are hidden";
}

TEST_F(PlayerWeaponsTest, CyclingWrapsBothWaysAndOneWeaponStays)
{
    Player& player = MakePlayer(0, true);
    player.CreateWeapon(HString("rifle"), true);
    Press(player, false, true);
    EXPECT_EQ(player.GetCurrentWeaponIndex(), 0u) << "one weapon: nothing to cycle";
    player.CreateWeapon(HString("beamgun"), true);
    player.CreateWeapon(HString("launcher"), true);
    // Picking up weapons left the rifle in hand at index 0, so one step back wraps to the last of
    // three, and one step forward returns to 0.
    Press(player, true, false);
    EXPECT_EQ(player.GetCurrentWeaponIndex(), 2u);
    Press(player, false, true);
    EXPECT_EQ(player.GetCurrentWeaponIndex(), 0u);
    Press(player, true, true);
    EXPECT_EQ(player.GetCurrentWeaponIndex(), 2u) << "previous wins";
    EXPECT_EQ(player.GetCurrentWeaponComponent()->IsHolstered(), Weapon::Equipped);
    EXPECT_EQ(player.GetWeaponComponent(0)->IsHolstered(), Weapon::Holstered);
}

// Two groups of two shells: the groups wait 0.5 and 1.5 s in a drawn order, each shell 0.1 to 0.3 s more.
TEST_F(PlayerWeaponsTest, IndirectFireShellsWaitTheirLaunchDelays)
{
    // Projectiles far from every player go; this one stands where they fall.
    Player& player = MakePlayer(0, true);
    // The player is the holder, and the shells are found through its list of fired projectiles.
    Weapon& mortar = Make("mortar", &player);
    mortar.SetAimAngle(0.0f);
    mortar.Tick(1.0f);
    mortar.FireRound(0.0f);
    ASSERT_EQ(player.GetFiredProjectileCount(), 4u);
    std::vector<IndirectFireProjectile*> early;
    std::vector<IndirectFireProjectile*> late;
    for (std::uint32_t index = 0; index < 4; ++index) {
        Object* const object = player.GetFiredProjectile(index).GetPtr();
        ASSERT_NE(object, nullptr);
        auto* const shell = dynamic_cast<IndirectFireProjectile*>(object->GetGameComponent());
        ASSERT_NE(shell, nullptr);
        const float delay = shell->GetLaunchDelay();
        // The bounds are the group's wait plus the shell's own: 0.5 + 0.1 to 0.5 + 0.3, and 1.5 +
        // 0.1 to 1.5 + 0.3. Shells are sorted by delay because the order of the groups is drawn,
        // so an index says nothing about the group.
        if (delay >= 0.6f && delay <= 0.8f)
            early.push_back(shell);
        else if (delay >= 1.6f && delay <= 1.8f)
            late.push_back(shell);
        else
            ADD_FAILURE() << "launch delay " << delay;
    }
    ASSERT_EQ(early.size(), 2u);
    ASSERT_EQ(late.size(), 2u);
    // Thirty frames are about one second, past the longest early delay of 0.8 s and well before
    // the shortest late one of 1.6 s.
    for (int frame = 0; frame < 30; ++frame) {
        for (IndirectFireProjectile* shell : early)
            shell->Tick(WeaponFrameSeconds);
        for (IndirectFireProjectile* shell : late)
            shell->Tick(WeaponFrameSeconds);
    }
    for (const IndirectFireProjectile* shell : early)
        EXPECT_EQ(shell->GetState(), IndirectFireProjectile::Falling);
    for (const IndirectFireProjectile* shell : late)
        EXPECT_EQ(shell->GetState(), IndirectFireProjectile::Waiting);
}

// A weapon without a chance of its own fires critical rounds while its holder's crit buff lasts.
TEST_F(PlayerWeaponsTest, TheCritBuffForcesCriticalRounds)
{
    Player& player = MakePlayer(0, true);
    player.CreateWeapon(HString("rifle"), true);
    Weapon& rifle = *player.GetCurrentWeaponComponent();
    rifle.TryStartCrit();
    EXPECT_FALSE(rifle.IsCritActive()) << "crit chance 0";
    player.AddBuff(BuffCrit, 0.5f, 1.0f);
    // One update with the buff running is enough to make the weapon critical, and the weapon
    // itself is not ticked in this test.
    player.UpdateBuffs(WeaponFrameSeconds);
    EXPECT_TRUE(rifle.IsCritActive());
    EXPECT_FLOAT_EQ(rifle.GetCritTimeLeft(), 0.0f) << "no window of the weapon's own";
    // Twenty frames are about 0.67 s, longer than the 0.5 s of the buff.
    for (int frame = 0; frame < 20; ++frame)
        player.UpdateBuffs(WeaponFrameSeconds);
    EXPECT_FALSE(rifle.IsCritActive()) << "the buff ran out";
}

// A melee swing (or a robot's grab) takes the fire press away and stops the weapon's request and burst.
TEST_F(PlayerWeaponsTest, CancellingFireInputStopsTheRequestAndTheBurst)
{
    Player& player = MakePlayer(0, true);
    player.CreateWeapon(HString("rifle"), true);
    Weapon& rifle = *player.GetCurrentWeaponComponent();
    rifle.Tick(1.0f);
    rifle.Fire(Weapon::ModePressed);
    player.GetInputForUpdate().m_bFire = true;
    player.CancelFireInput();
    EXPECT_FALSE(player.GetInputForUpdate().m_bFire);
    EXPECT_FALSE(rifle.IsRequestPending());

    // Moves on a full second, so the refire delay cannot hold back the next press.
    Frame(rifle, 1.0f);
    rifle.Fire(Weapon::ModePressed);
    rifle.Tick(0.25f);
    // 0.15 s hold one interval of 0.1 s, so one round is out and two are left. The 0.25 s after
    // the cancel would be enough to fire both.
    Frame(rifle, 0.15f);
    ASSERT_TRUE(rifle.IsBurstInProgress());
    const std::uint32_t fired = rifle.GetRoundsFired();
    player.CancelFireInput();
    EXPECT_FALSE(rifle.IsBurstInProgress());
    Frame(rifle, 0.25f);
    EXPECT_EQ(rifle.GetRoundsFired(), fired) << "the rest of the burst is not fired";

    // Grabbed by a robot in the middle of a burst.
    PlayerSettings tuning;
    tuning.health = 100.0f;
    player.ApplySettings(tuning, PlayerSetupContext());
    Frame(rifle, 1.0f);
    rifle.Fire(Weapon::ModePressed);
    rifle.Tick(0.25f);
    Frame(rifle, 0.15f);
    ASSERT_TRUE(rifle.IsBurstInProgress());
    // CancelFireInput is not called here: entering the held state has to stop the burst by itself.
    ASSERT_TRUE(player.GetMovementStateManager()->SetState(MovementStateType::HeldByRobot));
    EXPECT_FALSE(rifle.IsBurstInProgress()) << "grabbed";
}

TEST_F(PlayerWeaponsTest, AimAndFireComeFromTheInputRecord)
{
    Player& player = MakePlayer(0, true);
    player.CreateWeapon(HString("rifle"), true);
    Weapon& rifle = *player.GetCurrentWeaponComponent();
    rifle.Tick(1.0f);
    PlayerInput& input = player.GetInputForUpdate();
    input.m_fAimX = 0.0f;
    input.m_fAimY = -1.0f;
    input.m_bFire = true;
    player.UpdateWeaponInput(WeaponFrameSeconds);
    // Straight down is -pi/2 as an angle and is stored as 3 pi/2.
    EXPECT_FLOAT_EQ(player.GetAimAngle(), 3.0f * 3.1415927f / 2.0f) << "in 0..2 pi";
    EXPECT_FLOAT_EQ(rifle.GetAimAngle(), player.GetAimAngle());
    EXPECT_TRUE(rifle.IsRequestPending()) << "pressed";
    // No aim input and no snapping: the weapon's angle stays.
    input.m_fAimY = 0.0f;
    input.m_bFire = false;
    player.UpdateWeaponInput(WeaponFrameSeconds);
    EXPECT_FLOAT_EQ(player.GetAimAngle(), 3.0f * 3.1415927f / 2.0f);
    player.SetWeaponHidden(true);
    player.FireWeapon(Weapon::ModeHeld);
    EXPECT_FALSE(player.IsWeaponHidden()) << "firing shows the weapon";

    // A remote copy neither fires nor cycles by input.
    Player& remote = MakePlayer(1, false);
    remote.CreateWeapon(HString("rifle"), false);
    remote.CreateWeapon(HString("beamgun"), false);
    remote.GetCurrentWeaponComponent()->Tick(1.0f);
    // Both the fire button and the next-weapon button are set on the remote player's record, and
    // neither may have an effect, since its weapons are not driven by input on this machine.
    remote.GetInputForUpdate().m_bFire = true;
    Press(remote, false, true);
    EXPECT_FALSE(remote.GetCurrentWeaponComponent()->IsRequestPending());
    EXPECT_EQ(remote.GetCurrentWeaponIndex(), 0u);
}

} // namespace
} // namespace Kestrum::Test

namespace Kestrum::Test {
namespace {

// Four cases share one table: a normal gain, a negative count, a weapon without a maximum and a
// weapon that is not carried.
TEST_F(WeaponTest, AnAmmoPickupFillsTheCarriedWeaponsItNames)
{
    Weapon& rifle = Make("rifle");
    Weapon& launcher = Make("launcher");
    Weapon& deep = Make("deep");
    rifle.SetAmmo(50);
    launcher.SetAmmo(1);
    AmmoTable box;
    box.Insert(HString("rifle"), 7);
    box.Insert(HString("launcher"), -3);
    box.Insert(HString("deep"), 9);
    // Nobody carries a pistol here; its entry must be passed over without disturbing the others.
    box.Insert(HString("pistol"), 4);
    GiveAmmoFromTable(holder, box);
    EXPECT_EQ(rifle.GetAmmo(), 57);
    EXPECT_EQ(launcher.GetAmmo(), 1) << "negative rounds are never handed out";
    EXPECT_EQ(deep.GetAmmo(), -1) << "no maximum: takes nothing";
    GiveAmmoFromTable(holder, box);
    // 57 + 7 would be 64, and the maximum is 60.
    EXPECT_EQ(rifle.GetAmmo(), 60) << "held to the maximum";
    // A missing receiver and an empty table are both accepted and change nothing.
    GiveAmmoFromTable(nullptr, box);
    GiveAmmoFromTable(holder, AmmoTable());
    EXPECT_EQ(rifle.GetAmmo(), 60);
}

} // namespace
} // namespace Kestrum::Test
