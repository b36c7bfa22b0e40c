/*
 * Drives characters directly, without a physics scene or a frame loop, and checks what they store
 * and whom they tell about health, damage, facing, damage numbers, refused fire, a received
 * velocity and missing animation. The fixture publishes a fake application through GameServices
 * and puts characters on objects it owns. Damage then travels from TakeDamage on the victim to
 * OnDamageDealt on the dealer and to the fake's kill list, where the tests read it. Services,
 * combat rules and the handle table are shared by the process, so SetUp and TearDown must put them
 * in place and take them away in order.
 */
#include "core/math/MathFunctions.h"
#include "core/math/Quaternion.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/characters/Character.h"
#include "game/characters/DamageInfo.h"
#include "core/settings/IniFile.h"
#include "game/hud/DamageNumbers.h"
#include "game/hud/HUD.h"
#include "render/draw/BatchRenderer.h"
#include "game/services/GameServices.h"
#include "game/weapons/CombatRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// A character that writes down what its base tells it.
class RecordingCharacter : public Character {
public:
    // The overrides here record without calling the base class, so a base reaction to the same
    // event does not run in these tests. A victim is added again for each hit, which lets the size
    // of the list count hits.
    void OnDamageDealt(Character* victim, const DamageInfo& info) override
    {
        dealt.push_back(victim);
        (void)info;
    }
    void OnKilledCharacter(const Character* victim) override { kills.push_back(victim); }
    bool ReportsRefusedFire() const override { return reportsRefusedFire; }
    void OnFireRefused(const std::int32_t mode) override { refused.push_back(mode); }

    std::vector<Character*> dealt;
    std::vector<const Character*> kills;
    std::vector<std::int32_t> refused;
    // Off by default, so a test has to ask before refused shots reach the list.
    bool reportsRefusedFire = false;
};

// The application's side as far as characters reach it: the kill handler and the HUD.
class FakeApplication : public ComboService, public ViewService {
public:
    ComboInfo* GetComboSettings() const override { return nullptr; }
    void RewardRobotKill(std::int32_t) override {}
    void ResetComboMeter() override {}
    void OnCharacterKilled(Character& victim, Character* killer) override { kills.push_back({&victim, killer}); }

    // The HUD is a real object, while the camera getters answer null, so what these tests run must
    // cope without a camera.
    PlayerHUD* GetGameHUD() const override { return hud.get(); }
    Camera* GetCamera() const override { return nullptr; }
    GameCamera* GetGameCamera() const override { return nullptr; }
    Vector3D GetAveragePlayerPosition(bool) const override { return Vector3D(); }

    // Plain pointers to characters the fixture owns. They are compared by address only, and a null
    // killer is a meaningful result: a kill credited to no one.
    struct Kill {
        Character* victim;
        Character* killer;
    };
    std::vector<Kill> kills;
    std::unique_ptr<HUD> hud = std::make_unique<HUD>();
};

// Objects need the handle table while they are created and destroyed, so the table is made first
// and destroyed last.
class CharacterTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HandleTable::Create());
        // One fake fills both roles, so the kill handler and the HUD come from the same object.
        services.combo = &application;
        services.view = &application;
        GameServices::Set(&services);
    }
    void TearDown() override
    {
        // The services go first: they are a member of the fixture, and the global pointer would
        // otherwise outlive them.
        GameServices::Set(nullptr);
        // The fallback state outlives a test. The damage table below ends with a case in the hub,
        // and without this reset later tests would start there and take no damage.
        CombatRules::SetFallback(CombatState());
        objects.clear();
        HandleTable::Destroy();
    }
    // A character on an object of its own (the object owns it).
    template <typename T = RecordingCharacter>
    T& Make(const Vector3D& position = Vector3D())
    {
        // Growing the vector moves the unique_ptrs and not the objects, so references returned by
        // earlier calls stay valid until TearDown.
        objects.push_back(std::make_unique<Object>());
        T* const character = new T();
        objects.back()->SetGameComponent(character);
        objects.back()->SetPosition(position);
        return *character;
    }

    FakeApplication application;
    GameServices services;
    std::vector<std::unique_ptr<Object>> objects;
};

} // namespace

// Needs no fixture, since a damage record works without objects or services. The default record
// stuns but does not knock back, and its type has no name of its own.
TEST(DamageInfoTest, DefaultsNamesAndIndependentCopies)
{
    const DamageInfo fresh;
    EXPECT_EQ(fresh.Source, nullptr);
    EXPECT_EQ(fresh.SourceObject, nullptr);
    EXPECT_TRUE(fresh.HitParts.IsEmpty());
    EXPECT_EQ(fresh.Amount, 0.0f);
    EXPECT_EQ(fresh.CritMultiplier, 0.0f);
    EXPECT_FALSE(fresh.ApplyKnockback);
    EXPECT_TRUE(fresh.Stuns);
    EXPECT_FALSE(fresh.ForceStun);
    EXPECT_EQ(fresh.Type, DamageType_None);
    EXPECT_EQ(fresh.StunDurationOverride, -1.0f);
    EXPECT_EQ(fresh.KillTallyId, 0u);
    EXPECT_FALSE(fresh.IsAreaEffect);
    EXPECT_FALSE(fresh.IsSelfDamage);
    EXPECT_STREQ(DamageTypeToString(fresh.Type).CStr(), "Unknown Damage Type");

    // Names exist for 0 to 5. The table steps over both ends, with -1 below and 6 and 7 above, to
    // show that such a type gets the fallback text and is not used as an index.
    const struct {
        std::int32_t type;
        const char* name;
    } names[] = {{-1, "Unknown Damage Type"}, {0, "Projectile"}, {1, "Melee"},     {2, "Slide"},
                 {3, "BodySlam"},             {4, "Explosive"},  {5, "World"},     {6, "Unknown Damage Type"},
                 {7, "Unknown Damage Type"}};
    for (const auto& entry : names)
        EXPECT_STREQ(DamageTypeToString(entry.type).CStr(), entry.name) << entry.type;

    std::unique_ptr<DamageInfo> first = std::make_unique<DamageInfo>();
    for (const char* part : {"Head", "ArmL", "ArmR"})
        first->HitParts.PushBack(String(part));
    // The copy must have its own part names. Changing its first entry and then destroying it would
    // alter or free the original's names if the two shared storage, so the original is read only
    // afterwards.
    auto copy = std::make_unique<DamageInfo>(*first);
    copy->HitParts[0] = String("Changed");
    copy.reset();
    ASSERT_EQ(first->HitParts.GetSize(), 3u);
    EXPECT_STREQ(first->HitParts[0].CStr(), "Head");
    EXPECT_STREQ(first->HitParts[2].CStr(), "ArmR");
}

// Both setters keep the health in range. Setting 500 against a maximum of 100 stores 100, and
// lowering the maximum to 50 while the health is 80 pulls the health down to 50 with it.
TEST_F(CharacterTest, HealthStaysWithinItsMaximum)
{
    RecordingCharacter& character = Make();
    EXPECT_EQ(character.GetHealth(), 100.0f);
    EXPECT_EQ(character.GetMaxHealth(), 100.0f);
    EXPECT_FALSE(character.IsDead());

    character.SetHealth(500.0f);
    EXPECT_EQ(character.GetHealth(), 100.0f);
    EXPECT_EQ(character.GetPreviousHealth(), 100.0f);
    character.SetHealth(80.0f);
    character.SetMaxHealth(50.0f);
    EXPECT_EQ(character.GetHealth(), 50.0f);
    EXPECT_EQ(character.GetMaxHealth(), 50.0f);
}

// The hit takes the health down to 0 at most (not in the hub); only a hit that names its character and that
// character's object reaches the dealer and the kill handler, once, with no killer for self-inflicted damage;
// a knock-back is applied only when the record asks for it.
TEST_F(CharacterTest, DamageReportsAndKillsFollowTheRecord)
{
    struct Case {
        const char* what;
        bool inHub;
        float amount;
        bool withSource;
        bool withSourceObject;
        bool self;
        bool knockback;
        float health;
        // Counted per hit, unlike health and kills, which give the result after both hits.
        std::size_t dealt;
        std::size_t kills;
        bool killerNamed;
    };
    // Full health is 100, so a hit of 150 kills at once and two of 30 leave 100 - 60 = 40. The
    // self-inflicted case still reports to the dealer and still counts as a kill, but names no
    // killer. In the hub the dealer hears of the hits and the knock-back is applied although the
    // health stays at 100.
    const Case cases[] = {
        {"a killing hit", false, 150.0f, true, true, false, false, 0.0f, 1, 1, true},
        {"two light hits", false, 30.0f, true, true, false, true, 40.0f, 1, 0, false},
        {"a source without its object", false, 150.0f, true, false, false, false, 0.0f, 0, 0, false},
        {"no source", false, 150.0f, false, false, false, true, 0.0f, 0, 0, false},
        {"self-inflicted", false, 150.0f, true, true, true, false, 0.0f, 1, 1, false},
        {"in the hub", true, 150.0f, true, true, false, true, 100.0f, 1, 0, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        application.kills.clear();
        CombatState state;
        state.inHub = test.inHub;
        CombatRules::SetFallback(state);
        RecordingCharacter& victim = Make();
        RecordingCharacter& dealer = Make();
        DamageInfo hit;
        hit.Amount = test.amount;
        hit.Type = DamageType_Projectile;
        hit.Source = test.withSource ? &dealer : nullptr;
        hit.SourceObject = test.withSourceObject ? dealer.GetOwner() : nullptr;
        hit.IsSelfDamage = test.self;
        hit.Knockback = test.knockback ? Vector3D(300.0f, 0.0f, 200.0f) : Vector3D();
        hit.ApplyKnockback = test.knockback;
        // A known starting velocity, so that a hit without a knock-back can be seen to leave it
        // alone.
        victim.SetVelocity(Vector3D(5.0f, 0.0f, 0.0f));
        victim.TakeDamage(hit);
        // The second hit lands on a victim that may already be dead. It must reach the dealer
        // again but must not report a second kill.
        victim.TakeDamage(hit);
        EXPECT_EQ(victim.GetHealth(), test.health);
        EXPECT_EQ(dealer.dealt.size(), test.dealt * 2) << "each hit reaches the dealer";
        ASSERT_EQ(application.kills.size(), test.kills) << "the kill is reported once";
        if (test.kills > 0) {
            EXPECT_EQ(application.kills[0].victim, &victim);
            EXPECT_EQ(application.kills[0].killer, test.killerNamed ? &dealer : nullptr);
        }
        // Also expected to hold without a source: the knock-back depends on the record's flag and
        // not on who dealt the damage.
        EXPECT_EQ(victim.HasPendingDamageAcceleration(), test.knockback);
        if (!test.knockback) {
            EXPECT_EQ(victim.GetVelocity().x, 5.0f) << "no knock-back leaves the velocity";
        }
    }
}

// Without the application the killer hears of its kill itself.
TEST_F(CharacterTest, WithoutTheKillHandlerTheKillerHearsOfItsKill)
{
    // Takes away the services SetUp published, so the victim finds no kill handler and has to call
    // OnKilledCharacter on the dealer. The hit of 200 is more than the full health of 100, so one
    // is enough.
    GameServices::Set(nullptr);
    RecordingCharacter& victim = Make();
    RecordingCharacter& dealer = Make();
    DamageInfo hit;
    hit.Amount = 200.0f;
    hit.Source = &dealer;
    hit.SourceObject = dealer.GetOwner();
    victim.TakeDamage(hit);
    ASSERT_EQ(dealer.kills.size(), 1u);
    EXPECT_EQ(dealer.kills[0], &victim);
}

// Facing 1 is right and rests at +pi/2; facing 0 is left and rests at -pi/2. The test covers
// angles set directly, then turns by steps, then turns asked for by a direction or a toggle.
TEST_F(CharacterTest, FacingAnglesAndTurns)
{
    const float halfPi = Pi * 0.5f;
    // Angles set directly are brought into [-pi, pi]; the facing follows their sign.
    struct AngleCase {
        float angle;
        float stored;
        std::int32_t facing;
    };
    // 4.0 wraps to about -2.283 and so faces left, while 7.0 wraps to about 0.717 and faces right.
    // The edges matter too: -pi is kept and not flipped to +pi, and an angle of exactly 0 counts
    // as right.
    const AngleCase angles[] = {{4.0f, 4.0f - 2.0f * Pi, 0}, {-Pi, -Pi, 0}, {0.0f, 0.0f, 1}, {7.0f, 7.0f - 2.0f * Pi, 1}};
    for (const AngleCase& test : angles) {
        RecordingCharacter& character = Make();
        character.SetFacingAngle(test.angle);
        EXPECT_NEAR(character.GetFacingAngle(), test.stored, 1e-5f) << test.angle;
        EXPECT_EQ(character.GetFacing(), test.facing) << test.angle;
    }

    // Gradual turns: each call moves the angle by the step; crossing the target snaps onto it, and a turn
    // that has arrived stays. Without gradual turns every change is at once.
    struct TurnCase {
        const char* what;
        bool gradual;
        float start;
        std::int32_t facing;
        float step;
        std::vector<float> angles;
    };
    // In the first case the angle goes from -1.571 through -0.571, 0.429 and 1.429. The next step
    // would reach 2.429, past the target of 1.571, so it lands on the target, and one more call
    // leaves it there. In the last case 1.0 goes to -1.0, and the step to -3.0 is cut short at
    // -1.571.
    const TurnCase turns[] = {
        {"right from the left", true, -halfPi, 1, 1.0f, {-halfPi + 1.0f, -halfPi + 2.0f, -halfPi + 3.0f, halfPi, halfPi}},
        {"left from the right", true, halfPi, 0, 1.0f, {halfPi - 1.0f, halfPi - 2.0f, halfPi - 3.0f, -halfPi}},
        {"right at once", false, -halfPi, 1, 5.0f, {halfPi}},
        {"step 0 is at once", true, -halfPi, 1, 0.0f, {halfPi}},
        {"right, already there", true, halfPi, 1, 1.0f, {halfPi}},
        {"left in two steps", true, 1.0f, 0, 2.0f, {-1.0f, -halfPi}},
    };
    for (const TurnCase& test : turns) {
        SCOPED_TRACE(test.what);
        RecordingCharacter& character = Make();
        character.SetFacingAngle(test.start);
        character.SetAllowsGradualTurn(test.gradual);
        for (const float expected : test.angles) {
            character.SetFacingDirection(test.facing, test.step);
            EXPECT_NEAR(character.GetFacingAngle(), expected, 1e-5f);
            // During a gradual turn the facing is the side asked for, not the sign of the angle:
            // after the first step to the right the angle is still -0.571, yet the facing is
            // already 1.
            EXPECT_EQ(character.GetFacing(), test.facing);
            const Quaternion turned = Quaternion::CreateFromRotationZ(character.GetFacingAngle());
            const Quaternion rotation = character.GetOwner()->GetRotation();
            // A quaternion and its negative are the same rotation, so the dot product may come out
            // as 1 or -1.
            EXPECT_NEAR(std::fabs(rotation.Dot(turned)), 1.0f, 1e-5f) << "the object turns with the angle";
        }
        // Holds because each list of angles runs on until the turn has arrived.
        EXPECT_FALSE(character.IsTurning());
    }

    RecordingCharacter& character = Make();
    character.SetAllowsGradualTurn(true);
    // A step of 0 turns at once even with gradual turns allowed, which gives the checks below a
    // settled start at -pi/2.
    character.SetFacingDirection(0, 0.0f);
    // A direction with no x part names neither side, so the old facing is kept.
    character.FaceTowards(Vector3D(0.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(character.GetFacing(), 0) << "straight up changes nothing";
    character.FaceTowards(Vector3D(1.0f, 0.0f, 0.0f), 1.0f);
    EXPECT_EQ(character.GetFacing(), 1);
    EXPECT_TRUE(character.IsTurning()) << "one step of a gradual turn";
    // The character was at about -0.571 on its way to the right. The toggle reverses the facing
    // asked for and goes straight to -pi/2, although gradual turns are still allowed.
    character.ToggleFacing();
    EXPECT_EQ(character.GetFacing(), 0);
    EXPECT_FALSE(character.IsTurning()) << "a toggle turns at once";
    EXPECT_NEAR(character.GetFacingAngle(), -halfPi, 1e-6f);
}

// Hits of one type in a frame show as one number with the summed whole amounts; critical hits are scaled by
// the damage numbers' factor up to their limit and coloured by their critical colour.
TEST_F(CharacterTest, DamageNumbersAreSummedPerTypeAndSizedByCriticalHits)
{
    IniFile file;
    ASSERT_TRUE(file.ParseText(String("[DamageNumbers]\nCritScaleMultiplierAdjustment=2\nMaxCritScaleMultiplier=5\n"
                                      "NonCritColor=0 1 0 1\nCritColor=1 0 0 1\nDigitSize=10 10\n"),
                               String("globals.ini"), false));
    BatchRenderer batches;
    auto numbers = std::make_unique<DamageNumbers>(file.GetSection(String("DamageNumbers")), &batches);
    // SetUp passed the address of these services, so filling in the pointer now reaches the
    // characters without publishing again.
    services.damageNumbers = numbers.get();
    RecordingCharacter& character = Make(Vector3D(100.0f, 0.0f, 50.0f));

    auto hit = [](std::int32_t type, float amount, bool crit, float multiplier) {
        DamageInfo info;
        info.Type = type;
        info.Amount = amount;
        info.IsCrit = crit;
        info.CritMultiplier = multiplier;
        return info;
    };
    character.AddDamageNumber(hit(DamageType_Projectile, 10.7f, false, 1.0f), 1.0f, false);
    character.AddDamageNumber(hit(DamageType_Projectile, 5.9f, true, 4.0f), 1.0f, false);
    character.AddDamageNumber(hit(DamageType_Explosive, 3.2f, true, 1.5f), 2.0f, true);
    character.AddDamageNumber(hit(DamageType_Melee, 7.0f, true, 4.0f), 1.0f, false);
    // Four hits make three entries because the two projectile hits share one. The critical second
    // hit adds its amount but changes neither the colour nor the scale of 1 set by the first.
    ASSERT_EQ(character.GetPendingDamageNumbers().GetSize(), 3u);
    EXPECT_EQ(character.GetPendingDamageNumbers()[0].amount, 15) << "10 + 5: each amount truncated";
    EXPECT_EQ(character.GetPendingDamageNumbers()[0].color, 0xFF00FF00u) << "the first hit of the type decides";
    // The limit of 5 holds the critical factor and not the final scale: the factor is 2 x 1.5 = 3,
    // within the limit, and the caller's scale of 2 then takes it to 6.
    EXPECT_FLOAT_EQ(character.GetPendingDamageNumbers()[1].scale, 6.0f) << "2 x (2 x 1.5)";
    EXPECT_FLOAT_EQ(character.GetPendingDamageNumbers()[2].scale, 5.0f) << "2 x 4 held to the limit of 5";
    EXPECT_EQ(character.GetPendingDamageNumbers()[2].color, 0xFFFF0000u);

    // Turns the pending entries into digits in the batch and empties the list, so a later flush
    // cannot show them twice.
    character.FlushDamageNumbers();
    EXPECT_TRUE(character.GetPendingDamageNumbers().IsEmpty());
    // 15 (two digits), 3 and 7: the digits least significant first, each at the character's anchor.
    InstanceBatch* const batch = numbers->GetBatch();
    ASSERT_EQ(numbers->GetLiveDigitCount(), 4u);
    const DamageDigit digits[4] = {DamageDigit::Read(*batch->GetFirstBlocks(0)),
                                   DamageDigit::Read(*batch->GetFirstBlocks(1)),
                                   DamageDigit::Read(*batch->GetFirstBlocks(2)),
                                   DamageDigit::Read(*batch->GetFirstBlocks(3))};
    const std::uint16_t expectedDigits[4] = {5, 1, 3, 7};
    // The stored scale is a whole number with 255 standing for 1.0: 6 x 255 = 1530 and 5 x 255 =
    // 1275.
    const std::uint16_t expectedScales[4] = {255, 255, 1530, 1275};
    // Alpha is in the top byte, then red, green and blue, so the setting "0 1 0 1" becomes
    // 0xFF00FF00.
    const std::uint32_t expectedColours[4] = {0xFF00FF00u, 0xFF00FF00u, 0xFFFF0000u, 0xFFFF0000u};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(digits[i].digit, expectedDigits[i]) << i;
        EXPECT_EQ(digits[i].scale, expectedScales[i]) << i;
        EXPECT_EQ(digits[i].colour, expectedColours[i]) << i;
        EXPECT_FLOAT_EQ(digits[i].z, 50.0f) << i;
    }
    EXPECT_FLOAT_EQ(digits[0].x, 100.0f);
    EXPECT_FLOAT_EQ(digits[1].x, 80.0f) << "one step of 2 x scale 1 x digit width 10 to the left";

    // A death shows what is pending; without damage numbers the numbers are dropped.
    character.AddDamageNumber(hit(DamageType_Slide, 4.0f, false, 1.0f), 1.0f, false);
    character.Died();
    EXPECT_TRUE(character.HasDied());
    // The four digits from before are still live, and the pending 4 adds one, without a call to
    // FlushDamageNumbers here.
    EXPECT_EQ(numbers->GetLiveDigitCount(), 5u);

    // Sums are held to the counter's range; a negative sum shows nothing where zero is not shown.
    character.AddDamageNumber(hit(DamageType_Melee, 1.9e9f, false, 1.0f), 1.0f, false);
    // Either amount fits a 32-bit integer, but their sum of 3.8e9 does not. It has to stop at
    // 2147483647, since wrapping round would give a negative number.
    character.AddDamageNumber(hit(DamageType_Melee, 1.9e9f, false, 1.0f), 1.0f, false);
    ASSERT_EQ(character.GetPendingDamageNumbers().GetSize(), 1u);
    EXPECT_EQ(character.GetPendingDamageNumbers()[0].amount, 2147483647);
    character.AddDamageNumber(hit(DamageType_Slide, -30.0f, false, 1.0f), 1.0f, false);
    character.FlushDamageNumbers();
    // 5 digits were live already, and 2147483647 adds 10.
    EXPECT_EQ(numbers->GetLiveDigitCount(), 15u) << "ten digits for 2147483647, none for -30";
    // The pointer is cleared before the object is destroyed, because the character looks the
    // damage numbers up through the services on the calls that follow.
    services.damageNumbers = nullptr;
    numbers.reset();
    character.AddDamageNumber(hit(DamageType_Slide, 4.0f, false, 1.0f), 1.0f, false);
    character.FlushDamageNumbers();
    EXPECT_TRUE(character.GetPendingDamageNumbers().IsEmpty());
}

// The character has no weapon, so both shots are refused. The modes differ, 0 and then 2, so the
// list also shows that the first refusal was not kept and reported later.
TEST_F(CharacterTest, RefusedFireIsReportedOnlyWhenAsked)
{
    RecordingCharacter& character = Make();
    character.FireWeapon(0);
    EXPECT_TRUE(character.refused.empty());
    character.reportsRefusedFire = true;
    character.FireWeapon(2);
    EXPECT_EQ(character.refused, std::vector<std::int32_t>{2});
    EXPECT_FALSE(character.HasWeaponNamed(String("Pistol")));
}

// A received "NetVelocity" becomes the character's velocity; a non-finite one is not taken.
TEST_F(CharacterTest, AReceivedVelocityIsTakenWhenItIsOne)
{
    RecordingCharacter& character = Make();
    character.SetVelocity(Vector3D(1.0f, 2.0f, 3.0f));
    // Values arrive in the fields the online component registered; a replica writes them directly.
    struct Received {
        Vector3D velocity;
        bool taken;
    };
    const Received received[] = {{Vector3D(40.0f, 0.0f, -5.0f), true},
                                 {Vector3D(std::nanf(""), 0.0f, 0.0f), false},
                                 {Vector3D(INFINITY, 0.0f, 0.0f), false}};
    for (const Received& value : received) {
        const Vector3D before = character.GetVelocity();
        // The getter returns a reference to the field itself, so the cast writes where a received
        // value would land. HandleEvent then tells the character by name that it has changed.
        const_cast<Vector3D&>(character.GetNetVelocity()) = value.velocity;
        character.HandleEvent(HString("NetVelocity"));
        if (value.taken) {
            EXPECT_EQ(character.GetVelocity().x, value.velocity.x);
            EXPECT_EQ(character.GetVelocity().z, value.velocity.z);
        } else {
            EXPECT_EQ(character.GetVelocity().x, before.x) << "not a velocity";
            // The refused value must not stay in the received field either, where a later reader
            // could still pick up the NaN or infinity.
            EXPECT_TRUE(std::isfinite(character.GetNetVelocity().x));
        }
    }
}

// Animation wrappers tell a missing animation component apart.
TEST_F(CharacterTest, AnimationWrappersWithoutAnAnimation)
{
    // The object gets no animation component. Setters and requests then answer false, while the
    // getters return reserved values that a caller can tell from a real id or parameter value.
    RecordingCharacter& character = Make();
    EXPECT_EQ(character.GetControlParameterId(String("Random")), Character::InvalidAnimationId);
    EXPECT_FALSE(character.SetControlParameterFloat(1, 0.5f));
    EXPECT_FALSE(character.SetControlParameterBool(1, true));
    EXPECT_FALSE(character.SetActiveState(1, 2));
    EXPECT_FALSE(character.SendAnimationRequest(1, 2));
    EXPECT_EQ(character.GetControlParameterFloat(1), Character::NoControlParameterValue);
}

} // namespace Kestrum::Test
