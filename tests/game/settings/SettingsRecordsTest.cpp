/*
 * Loads effect, attachment, camera, player and projectile records from small ini texts and checks
 * what each one holds afterwards. The records differ in what a missing or short value does: some
 * reset the field, some keep it, and some start again from defaults, so many tests load the same
 * record several times and look at what is left over. Values that are clamped, squared or
 * converted on loading are checked in their stored form. The light test also installs static hooks
 * that stand in for making, destroying and decorating objects, and it needs the handle table to
 * exist first.
 */
#include "core/objects/HandleTable.h"
#include "core/settings/IniFile.h"
#include "tests/core/objects/ObjectTestSupport.h"
#include "game/settings/AttachmentSettings.h"
#include "game/settings/CameraSettings.h"
#include "game/settings/EffectSettings.h"
#include "game/settings/PlayerSettings.h"
#include "game/settings/ProjectileSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The sine and cosine of 45 degrees, which are the two non-zero parts of a quaternion for a 90
// degree turn.
constexpr float HalfSqrt2 = 0.70710678f;

// A parsed file of ini text.
class ParsedFile {
public:
    explicit ParsedFile(const std::string& text) { EXPECT_TRUE(m_file.ParseText(String(text.c_str()), String("test"), false)); }
    const IniFile& Get() const { return m_file; }
    const IniSection& operator[](const char* name) const { return *m_file.GetSection(String(name)); }

private:
    IniFile m_file;
};

std::vector<float> Components(const Vector3D& v) { return {v.x, v.y, v.z}; }

// Takes w first and compares part by part. The negated quaternion, though it is the same rotation,
// would therefore fail.
void ExpectRotation(const Quaternion& q, float w, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(q.w, w, 1e-5f) << what;
    EXPECT_NEAR(q.x, x, 1e-5f) << what;
    EXPECT_NEAR(q.y, y, 1e-5f) << what;
    EXPECT_NEAR(q.z, z, 1e-5f) << what;
}

TEST(SettingsRecordsTest, EffectRecordsClearOrResetWhatTheirTextLeavesOut)
{
    // One record goes through all the loads below, so each check depends on what the load before
    // it left.
    EffectSettings effect;
    effect.LoadFromString(String("(EffectBank=Fx\\Corvane.fxb, EffectName=Spark, EffectBone=Hand, PositionOffset=1 2 3, "
                                 "RotationOffset=0 0 90)"));
    EXPECT_TRUE(effect.IsValid());
    EXPECT_STREQ(effect.bone.CStr(), "Hand");
    EXPECT_EQ(Components(effect.positionOffset), (std::vector<float>{1, 2, 3}));
    ExpectRotation(effect.rotationOffset, HalfSqrt2, 0, 0, HalfSqrt2, "a quarter turn about Z");

    // Only the name: invalid, no bone, the offsets as they were.
    effect.LoadFromString(String("(EffectName=Spark)"));
    // A bank and a name are both needed for a valid effect. The missing bone is cleared here,
    // while the offsets are left alone because the text is incomplete.
    EXPECT_FALSE(effect.IsValid());
    EXPECT_TRUE(effect.bone.IsEmpty());
    EXPECT_EQ(Components(effect.positionOffset), (std::vector<float>{1, 2, 3}));
    // Both keys with a two-number rotation: the identity, and no position.
    effect.LoadFromString(String("(EffectBank=b, EffectName=n, RotationOffset=10 20)"));
    ExpectRotation(effect.rotationOffset, 1, 0, 0, 0, "identity");
    EXPECT_EQ(Components(effect.positionOffset), (std::vector<float>{0, 0, 0}));
    effect.LoadFromString(String("not a table"));
    EXPECT_FALSE(effect.IsValid());

    // The sections cover a default alone, one type without a default, and a default with two
    // broken entries beside it.
    const ParsedFile impacts(
        "[DefaultOnly]\nDefault=(EffectBank=b, EffectName=d, PositionOffset=0 0 7)\n"
        "[RobotOnly]\nRobot=(EffectBank=b, EffectName=r)\n"
        "[BadPickup]\nDefault=(EffectBank=b, EffectName=d, PositionOffset=0 0 7)\nPickup=(EffectName=p)\nPlayer=(oops\n");
    ImpactEffectSettings defaultOnly;
    defaultOnly.Load(impacts.Get(), String("DefaultOnly"));
    // Default is the fallback for every object type that has no key of its own.
    for (std::uint32_t type = 0; type < ImpactEffectSettings::ObjectTypeCount; ++type)
        EXPECT_EQ(defaultOnly.GetEffect(type).effect.name, HString("d")) << type;
    ImpactEffectSettings robotOnly;
    robotOnly.Load(impacts.Get(), String("RobotOnly"));
    // Without a default only the type named by the key, number 2, gets an effect.
    for (std::uint32_t type = 0; type < ImpactEffectSettings::ObjectTypeCount; ++type)
        EXPECT_EQ(robotOnly.GetEffect(type).IsValid(), type == 2) << type;
    ImpactEffectSettings badPickup;
    badPickup.Load(impacts.Get(), String("BadPickup"));
    // Types 1 and 4 have the broken entries. Each starts as a copy of the default and then loses
    // its effect, but the default's offset of 7 stays because the broken text doesn't reach it.
    for (const std::uint32_t type : {1u, 4u}) {
        EXPECT_FALSE(badPickup.GetEffect(type).IsValid()) << type;
        EXPECT_EQ(badPickup.GetEffect(type).positionOffset.z, 7.0f) << type;
    }
    badPickup.Load(impacts.Get(), String("Missing"));
    EXPECT_TRUE(badPickup.GetEffect(0).IsValid()) << "a missing section changes nothing";

    AnimTriggeredEventSettings events;
    // Events are numbered from 0 and reading stops at the first gap. Here 0 and 1 are read, 2 is
    // missing, and so 3 is never reached. An event may be an effect or a sound.
    events.Load(String("(TriggeredEvent0=(EffectBank=b, EffectName=a), TriggeredEvent1=(SoundProject=s.fev, SoundName=x), "
                       "TriggeredEvent3=(EffectBank=b, EffectName=c))"));
    EXPECT_EQ(events.events.GetSize(), 2u);
    AnimTriggeredEventSettings fromOne;
    // Starting at 1 leaves a gap at 0, so nothing is read.
    fromOne.Load(String("(TriggeredEvent1=(EffectBank=b, EffectName=a))"));
    EXPECT_EQ(fromOne.events.GetSize(), 0u);
    const AnimTriggeredEventSettings copy = events;
    EXPECT_EQ(copy.events.GetSize(), 2u);

    FootstepSettings steps;
    // The effect and the sound share one table with the foot keys. With no bones named the list is
    // empty, and the trace length falls back to 10.
    steps.Load(String("(EffectBank=b, EffectName=dust, SoundProject=s.fev, SoundName=step)"));
    EXPECT_EQ(steps.footBones.GetSize(), 0u);
    EXPECT_EQ(steps.traceLength, 10.0f);
    EXPECT_TRUE(steps.effect.IsValid());
    EXPECT_TRUE(steps.sound.IsValid());
    steps.Load(String("(LeftFootBone=L, RightFootBone=R, TraceLength=25)"));
    EXPECT_EQ(steps.footBones.GetSize(), 2u);
    EXPECT_EQ(steps.traceLength, 25.0f);
}

TEST(SettingsRecordsTest, AttachmentRecordsKeepWhatTheirTextLeavesOut)
{
    AttachedObjectSettings object;
    object.Load(String("(QuenFile=Props\\Lamp.quen, TargetBone=Head, PositionOffset=1 2 3, RotationOffset=90 0 0)"));
    EXPECT_TRUE(object.objectFile.IsValid());
    ExpectRotation(object.rotationOffset, HalfSqrt2, HalfSqrt2, 0, 0, "a quarter turn about X");
    // A short position still overwrites what it has, turning 1 2 3 into 5 6 3, but a short
    // rotation is ignored as a whole. This differs from the effect record, where a short rotation
    // gives the identity.
    object.Load(String("(PositionOffset=5 6, RotationOffset=0 45)"));
    EXPECT_EQ(Components(object.positionOffset), (std::vector<float>{5, 6, 3}));
    ExpectRotation(object.rotationOffset, HalfSqrt2, HalfSqrt2, 0, 0, "a short rotation keeps the previous one");
    EXPECT_STREQ(object.targetBone.CStr(), "Head");

    AttachedRobotSettings robot;
    // Set by hand before loading, to show that a key missing from the text doesn't clear its
    // field.
    robot.robot = String("Drone");
    robot.Load(String("(TargetBone=Back)"));
    EXPECT_STREQ(robot.robot.CStr(), "Drone");
    EXPECT_STREQ(robot.targetBone.CStr(), "Back");

    MaterialOverrideSettings material;
    material.Load(String("(Texture=Skins\\Red.dds)"));
    EXPECT_TRUE(material.texture.IsValid());
    // Without an id in the text the field holds the largest 32-bit value.
    EXPECT_EQ(material.materialId, 4294967295u);

    AttachedLightSettings light;
    // Both values are tables inside the table: the first is read by the rules for an attached
    // object, the second by those for an effect, which is invalid here for want of a name.
    light.Load(String("(Light=(QuenFile=Lights\\Blink.quen, TargetBone=Top), LightEffect=(EffectBank=b))"));
    EXPECT_TRUE(light.light.objectFile.IsValid());
    EXPECT_STREQ(light.light.targetBone.CStr(), "Top");
    EXPECT_FALSE(light.lightEffect.IsValid());
}

// What the attached-object hooks were asked to do.
struct LightHooks {
    // The hooks are passed as plain function pointers and have no instance to keep state in, so
    // their inputs and records are static. They carry over between calls, and the test must set or
    // clear them before each step.
    static inline std::uint32_t objectCount = 0;
    static inline bool withLight = true;
    static inline std::vector<Object*> destroyed;
    static inline std::uint32_t effectsPlayed = 0;

    // Makes objectCount objects whatever the settings say. No one owns them after this call but
    // the holder of the handles, so each must later go through Destroy. Handles need the handle
    // table to be there.
    static void Create(const AttachedObjectSettings&, Object&, Vector<ObjectHandle, MemoryBudgets::Game>& created)
    {
        for (std::uint32_t index = 0; index < objectCount; ++index) {
            Object* const object = new Object(true);
            if (withLight)
                object->SetLightComponent(new ObjectTestSupport::ProbeComponent(ComponentTypes::Light));
            created.PushBack(object->GetHandle());
        }
    }
    static void Destroy(Object& object)
    {
        // The address is noted before the object is deleted. Afterwards it may only be counted,
        // never followed.
        destroyed.push_back(&object);
        delete &object;
    }
    // Counts the call and reports success, since the counter is raised before it is compared.
    static bool Spawn(const FxReference&, Object&) { return ++effectsPlayed > 0; }
};

TEST(SettingsRecordsTest, ALightIsMadeOnlyFromAFileOfOneObjectWithALight)
{
    // The result tells whether this call made the table, so that only then is it destroyed at the
    // end and one made elsewhere is left in place.
    const bool madeTable = HandleTable::Create();
    AttachedLightSettings::SetObjectFunctions(&LightHooks::Create, &LightHooks::Destroy);
    {
        // The inner braces end the life of the owner and of the light record before the hooks are
        // removed and the table may be destroyed.
        AttachedLightSettings::SetSpawnFxOnObjectFunction(&LightHooks::Spawn);
        Object owner(true);
        AttachedLightSettings light;
        EXPECT_FALSE(light.CreateLight(owner, false).IsValid()) << "no light file";

        light.Load(String("(Light=(QuenFile=Lights\\Blink.quen), LightEffect=(EffectBank=b))"));
        LightHooks::objectCount = 1;
        const ObjectHandle made = light.CreateLight(owner, true);
        // A fatal check, because the lines below follow the handle's pointer.
        ASSERT_TRUE(made.IsValid());
        EXPECT_EQ(LightHooks::effectsPlayed, 0u) << "an incomplete light effect plays nothing";
        // The second argument asked for a hidden light. The cast holds because the create hook
        // attaches a ProbeComponent.
        EXPECT_TRUE(static_cast<ObjectTestSupport::ProbeComponent*>(made.GetPtr()->GetLightComponent())->hidden);
        // An accepted light is left to the caller, so the test deletes it and then empties the
        // record, which leaves later counts showing only what CreateLight destroyed.
        LightHooks::Destroy(*made.GetPtr());
        LightHooks::destroyed.clear();

        // The text names no light file, so the one loaded before must still be there for a light
        // to be made. This time the effect has its bank and name and is played once.
        light.Load(String("(LightEffect=(EffectBank=b, EffectName=glow))"));
        const ObjectHandle glowing = light.CreateLight(owner, false);
        ASSERT_TRUE(glowing.IsValid());
        EXPECT_EQ(LightHooks::effectsPlayed, 1u);
        LightHooks::Destroy(*glowing.GetPtr());
        LightHooks::destroyed.clear();

        // Two objects, one object without a light, and no object at all: each is refused, and
        // whatever was made must be destroyed again.
        for (const auto& [count, withLight] : {std::pair{2u, true}, std::pair{1u, false}, std::pair{0u, true}}) {
            LightHooks::objectCount = count;
            LightHooks::withLight = withLight;
            EXPECT_FALSE(light.CreateLight(owner, false).IsValid()) << count;
            EXPECT_EQ(LightHooks::destroyed.size(), count) << "every object made is destroyed";
            LightHooks::destroyed.clear();
        }
    }
    // The hooks belong to the class, not to the record, and would otherwise stay set for later
    // tests.
    AttachedLightSettings::SetObjectFunctions(nullptr, nullptr);
    AttachedLightSettings::SetSpawnFxOnObjectFunction(nullptr);
    if (madeTable)
        HandleTable::Destroy();
}

TEST(SettingsRecordsTest, CameraReadsItsSectionOverTheDefaults)
{
    // The delay is shared by all cameras, so it is put into a known state first and put back at
    // the end.
    CameraSettings::SetPostDeathTransitionDelay(-1.0f);
    CameraSettings defaults;
    defaults.fieldOfView = 40.0f;
    CameraSettings camera;
    // A value found neither in the defaults nor in the text: if it survived, Load would not be
    // starting from the defaults.
    camera.nearPlane = 99.0f;
    // The unnamed file lives until the end of this statement, long enough for Load. Its only
    // section has another name, so its 30 is ignored and the default of 40 stands.
    camera.Load(ParsedFile("[Other]\nFieldOfView=30\n").Get(), defaults);
    EXPECT_EQ(camera.nearPlane, 1.0f);
    EXPECT_EQ(camera.fieldOfView, 40.0f);

    EXPECT_EQ(CameraSettings::GetPostDeathTransitionDelay(), -1.0f);
    // The offset lacks a number and is dropped as a whole, so the default of 0 -4000 0 stays.
    // "yes" is not an accepted flag value, so prioritize stays false.
    camera.Load(ParsedFile("[Camera]\nFieldOfView=30\nOffset=1 2\nLocked=1\nPrioritize=yes\nPostDeathTransitionDelay=2.5\n").Get(),
                CameraSettings());
    EXPECT_EQ(camera.fieldOfView, 30.0f);
    EXPECT_EQ(Components(camera.offset), (std::vector<float>{0, -4000, 0}));
    EXPECT_TRUE(camera.locked);
    EXPECT_FALSE(camera.prioritize);
    EXPECT_EQ(camera.farPlane, 10000.0f);
    EXPECT_EQ(CameraSettings::GetPostDeathTransitionDelay(), 2.5f);
    camera.Load(ParsedFile("[Camera]\n").Get(), CameraSettings());
    EXPECT_EQ(CameraSettings::GetPostDeathTransitionDelay(), 2.5f) << "the last value read stays";
    CameraSettings::SetPostDeathTransitionDelay(-1.0f);
}

// Percent values, colours, the experience radius and the scale are stored after their post-processing.
TEST(SettingsRecordsTest, PlayerValuesArePostProcessed)
{
    struct Case {
        const char* line;
        // A lambda without captures converts to this pointer, which lets each row choose the field
        // it looks at.
        float (*read)(const PlayerSettings&);
        float expected;
    };
    // Percentages are divided by 100 and held to 0 to 1. The colour 2 0.5 -1 is clamped to 1 0.5
    // 0, so the sum is 1 + 5 + 0 = 6. The award distance is stored squared: 40 gives 1600. Scale
    // parts are held between 0.1 and 10, so 0 20 1 gives 0.1 + 1000 + 1000 = 2000.1. The count 2.9
    // loses its fraction.
    const Case cases[] = {
        {"", [](const PlayerSettings& p) { return p.reviveHealthRecover; }, 1.0f},
        {"ReviveHealthRecover=50", [](const PlayerSettings& p) { return p.reviveHealthRecover; }, 0.5f},
        {"LowHealthPct=150", [](const PlayerSettings& p) { return p.lowHealthPct; }, 1.0f},
        {"LowHealthPct=-20", [](const PlayerSettings& p) { return p.lowHealthPct; }, 0.0f},
        {"LowHealthAudioCuePct=30", [](const PlayerSettings& p) { return p.lowHealthAudioCuePct; }, 0.3f},
        {"HitEffectColor=2 0.5 -1 1", [](const PlayerSettings& p) { return p.hitEffectColor.x + 10 * p.hitEffectColor.y + 100 * p.hitEffectColor.z; }, 6.0f},
        {"MaxDistanceToAwardXP=40", [](const PlayerSettings& p) { return p.maxDistanceToAwardXP; }, 1600.0f},
        {"", [](const PlayerSettings& p) { return p.maxDistanceToAwardXP; }, 1000.0f * 1000.0f},
        {"Scale=0 20 1", [](const PlayerSettings& p) { return p.scale.x + 100 * p.scale.y + 1000 * p.scale.z; }, 2000.1f},
        {"HangTimeExtendedMaxCount=2.9", [](const PlayerSettings& p) { return float(p.hangTimeExtendedMaxCount); }, 2.0f},
        {"WallJumpEnabled=no", [](const PlayerSettings& p) { return float(p.wallJumpEnabled); }, 1.0f},
    };
    for (const Case& c : cases) {
        PlayerSettings player;
        player.Load(ParsedFile(std::string("[Player]\n") + c.line + "\n").Get());
        EXPECT_NEAR(c.read(player), c.expected, 1e-4f) << c.line;
    }
    struct ColorCase {
        const char* line;
        std::uint32_t expected;
    };
    // Channels are scaled by 255 and cut off, not rounded: 0.5 gives 127.5 and so 0x7F, and an
    // alpha of 0.2 gives 51, or 0x33, in the top byte. A colour with three numbers is refused and
    // leaves white.
    const ColorCase colours[] = {
        {"DamageNumberColorCrit=1 0 0 1", 0xFFFF0000u},
        {"DamageNumberColorCrit=1 0 0", 0xFFFFFFFFu},
        {"DamageNumberColorCrit=0 0.5 1 0.2", 0x33007FFFu},
    };
    for (const ColorCase& c : colours) {
        PlayerSettings player;
        player.Load(ParsedFile(std::string("[Player]\n") + c.line + "\n").Get());
        EXPECT_EQ(player.damageNumberColorCrit, c.expected) << c.line;
    }
}

TEST(SettingsRecordsTest, PlayerWeaponsAimAnglesAndMeleeStates)
{
    PlayerSettings player;
    const ParsedFile file(
        "[Player]\nWeapons=Pistol, pistol, Shotgun\nDefaultLoadout=Pistol, Pistol\nCustomAimAngles=10, 20\n"
        "MeleeStateCount=2\nMeleeDamage0=25\nJumpEffect=(EffectBank=b, EffectName=j)\n"
        "Crit_ExpireSound=(SoundProject=s.fev, SoundName=x)\nSpeed_TimeBeforeEndToPlayRunningOutEffects=3\n");
    player.Load(file.Get());
    // The second load must replace the lists and not append to them; otherwise the sizes below
    // would double.
    player.Load(file.Get());
    // Weapons that differ only in letter case count once, so three names give two. The loadout
    // keeps its repeated entry.
    ASSERT_EQ(player.weapons.GetSize(), 2u);
    EXPECT_EQ(player.weapons[0], HString("pistol"));
    EXPECT_EQ(player.weapons[1], HString("shotgun"));
    EXPECT_EQ(player.defaultLoadout.GetSize(), 2u);
    // The number of aim angles sets the number of cone angles, and cones without a value are 0.
    EXPECT_EQ(player.customAimConeAngles.GetSize(), 2u);
    EXPECT_EQ(player.customAimConeAngles[1], 0.0f);
    ASSERT_EQ(player.meleeStates.GetSize(), 2u);
    // The digit at the end of the key is the index of the state. State 1 has no key and keeps 0.
    EXPECT_EQ(player.meleeStates[0].damage, 25.0f);
    EXPECT_EQ(player.meleeStates[1].damage, 0.0f);
    EXPECT_TRUE(player.jumpEffect.IsValid());
    EXPECT_TRUE(player.buffEffects[BuffCrit].expireSound.IsValid());
    // The part of the key before the underscore picks the buff. A buff without this key holds -1.
    EXPECT_EQ(player.buffEffects[BuffSpeed].timeBeforeEndToPlayRunningOutEffects, 3.0f);
    EXPECT_EQ(player.buffEffects[BuffCrit].timeBeforeEndToPlayRunningOutEffects, -1.0f);
    const PlayerSettings copy = player;
    EXPECT_EQ(copy.meleeStates.GetSize(), 2u);
    EXPECT_EQ(copy.meleeStates[0].damage, 25.0f);

    // The open parenthesis makes the loadout fail to split. One aim angle now allows only one
    // cone, so the 2 and 3 are dropped.
    player.Load(ParsedFile("[Player]\nDefaultLoadout=(Pistol\nCustomAimAngles=5\nCustomAimConeAngles=1, 2, 3\n").Get());
    EXPECT_EQ(player.defaultLoadout.GetSize(), 2u) << "a malformed loadout keeps the previous one";
    EXPECT_EQ(player.meleeStates.GetSize(), 0u) << "no count, no melee states";
    ASSERT_EQ(player.customAimConeAngles.GetSize(), 1u);
    EXPECT_EQ(player.customAimConeAngles[0], 1.0f);

    // A count from data is held to 64 states.
    player.Load(ParsedFile("[Player]\nMeleeStateCount=100000\n").Get());
    EXPECT_EQ(player.meleeStates.GetSize(), 64u);

    EXPECT_EQ(BuffTypeFromString(String("Speed")), 1u);
    // The match is case-sensitive: the lower-case spelling finds no buff and gives 4.
    EXPECT_EQ(BuffTypeFromString(String("speed")), 4u);
    EXPECT_STREQ(BuffTypeToString(7), "UnknownBuffType");
}

TEST(SettingsRecordsTest, ProjectileFixesAndAreaDamageDefaults)
{
    const ParsedFile file(
        "[NoLifetime]\n[Negative]\nLifetime=-3\n[Zero]\nLifetime=0\n"
        "[Rocket]\nClass=rocket\nMaxTravelDistance=500\nDamageFalloffStartDistance=600\n"
        "[Laser]\nClass=Laser\nMaxTravelDistance=500\nDamageFalloffStartDistance=400\nHomingMaxTurnDegreesPerSec=180\n"
        "[NoTravel]\nDamageFalloffStartDistance=100\n"
        "[Stun]\nExplosionSettings=(PlayerStunAnimationNumber=2, InnerRadius=5)\nPlayerStunAnimationNumber=5\n"
        "FixedInitialRotation=0 0 90\n");
    // Returns a new record on each call, so no section's values can leak into the next check.
    const auto load = [&file](const char* name) {
        ProjectileSettings projectile;
        projectile.Load(file.Get(), String(name), FilePath());
        return projectile;
    };
    // A missing or negative lifetime becomes 15, but 0 is kept. With no section at all this step
    // isn't reached, and the field keeps its initial -1.
    EXPECT_EQ(load("NoLifetime").lifetime, 15.0f);
    EXPECT_EQ(load("Negative").lifetime, 15.0f);
    EXPECT_EQ(load("Zero").lifetime, 0.0f);
    EXPECT_EQ(load("Missing").lifetime, -1.0f);
    EXPECT_EQ(load("Rocket").projectileClass, ProjectileSettings::Rocket);
    // A falloff that starts at 600, past the travel limit of 500, is switched off with -1. The
    // laser's 400 lies within the limit and stays, while a section without a limit loses its 100.
    EXPECT_EQ(load("Rocket").damageFalloffStartDistance, -1.0f);
    const ProjectileSettings laser = load("Laser");
    // An unknown class is treated as a bullet, though its name is still stored as written.
    EXPECT_EQ(laser.projectileClass, ProjectileSettings::Bullet);
    EXPECT_STREQ(laser.className.CStr(), "Laser");
    EXPECT_EQ(laser.damageFalloffStartDistance, 400.0f);
    // Degrees are stored as radians: 180 gives pi.
    EXPECT_NEAR(laser.homingMaxTurnRadiansPerSec, 3.14159f, 1e-4f);
    EXPECT_EQ(load("NoTravel").damageFalloffStartDistance, -1.0f);
    const ProjectileSettings stun = load("Stun");
    // The projectile's own key, 5, wins over the 2 inside the explosion table, whose other values
    // are kept.
    EXPECT_EQ(stun.explosionSettings.playerStunAnimationNumber, 5u);
    EXPECT_EQ(stun.explosionSettings.innerRadius, 5.0f);
    ExpectRotation(stun.fixedInitialRotation, HalfSqrt2, 0, 0, HalfSqrt2, "fixed initial rotation");
    EXPECT_EQ(stun.GetHealthMultiplier(2, 10), 1.0f) << "a projectile that takes no damage";

    AreaOfEffectDamageSettings area;
    area.Load(String("(InnerRadius=10, OuterRadius=50, DamageMax=80)"));
    EXPECT_EQ(area.outerRadius, 50.0f);
    EXPECT_EQ(area.damageMin, 0.0f);
    EXPECT_EQ(area.playerStunDurationOverride, -1.0f);
    EXPECT_TRUE(area.robotSetsDamageRange);
    area.Load(String("(InnerRadius=oops"));
    // The text gives no usable number, so the radius from the load before stays.
    EXPECT_EQ(area.innerRadius, 10.0f);
}

} // namespace
} // namespace Kestrum::Test
