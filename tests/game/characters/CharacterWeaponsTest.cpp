#include "tests/game/WeaponTestSupport.h"

#include <gtest/gtest.h>

namespace Kestrum::Test {
namespace {

// A character that starts with a rifle (5 rounds), a weapon nobody knows and a launcher.
class ArmedCharacter : public Character {
public:
    ArmedCharacter()
    {
        m_names.PushBack(HString("rifle"));
        m_names.PushBack(HString("nosuchweapon"));
        m_names.PushBack(HString("launcher"));
        m_ammo.PushBack(5);
    }
    const Vector<HString, MemoryBudgets::Game>& GetDefaultWeaponNames() const override { return m_names; }
    const Vector<std::int32_t, MemoryBudgets::Game>& GetDefaultWeaponIds() const override { return m_ammo; }
    bool CanFireWeapon() const override { return canFire; }
    bool ReportsRefusedFire() const override { return true; }
    void OnFireRefused(const std::int32_t mode) override { refused.push_back(mode); }

    bool canFire = false;
    std::vector<std::int32_t> refused;

private:
    Vector<HString, MemoryBudgets::Game> m_names;
    Vector<std::int32_t, MemoryBudgets::Game> m_ammo;
};

// A holder that changes how far its rounds go through targets and keeps its shots critical.
class ModifyingHolder : public Character {
public:
    void GetBulletPenetration(std::uint32_t& depth, float& falloff, float& minimum) const override
    {
        depth = bonusDepth;
        falloff = falloffFactor;
        minimum = 1.0f;
    }
    bool IsCritModeActive() const override { return critMode; }

    std::uint32_t bonusDepth = 0;
    float falloffFactor = 1.0f;
    bool critMode = false;
};

class CharacterWeaponsTest : public WeaponTest {};

} // namespace

// The default weapons are made in order, unknown names skipped, the first with its listed rounds; the first is
// held. A character that may not fire reports the refusal instead.
TEST_F(CharacterWeaponsTest, DefaultWeaponsAreMadeAndFireIsRefusedWhenTheCharacterMayNotFire)
{
    Object* const object = scenes->CreateObject(String("Armed"));
    auto* const character = new ArmedCharacter();
    object->SetGameComponent(character);
    character->GiveDefaultWeapons();
    ASSERT_EQ(character->GetWeaponCount(), 2u);
    EXPECT_TRUE(character->HasWeaponNamed(String("Rifle")));
    EXPECT_TRUE(character->HasWeaponNamed(String("launcher")));
    EXPECT_FALSE(character->HasWeaponNamed(String("nosuchweapon")));
    const Weapon* const rifle = character->GetWeaponComponent(0);
    ASSERT_NE(rifle, nullptr);
    EXPECT_EQ(rifle->IsHolstered(), Weapon::Equipped);
    EXPECT_EQ(character->GetWeaponComponent(1)->IsHolstered(), Weapon::Holstered);
    EXPECT_EQ(rifle->GetAmmo(), rifle->GetMaxAmmo() >= 0 && rifle->GetMaxAmmo() < 5 ? rifle->GetMaxAmmo() : 5);

    character->FireWeapon(0);
    EXPECT_EQ(character->refused, std::vector<std::int32_t>{0});
    character->canFire = true;
    character->FireWeapon(1);
    EXPECT_EQ(character->refused.size(), 1u) << "fired, not refused";

    // At shutdown the weapons are let go of.
    character->BeginShutdown();
    EXPECT_EQ(character->GetWeaponCount(), 0u);
    EXPECT_FALSE(rifle->GetHolderHandle().IsValid());
}

// The holder's penetration slot adds depth and scales the fall-off of its rounds; its crit mode makes every
// shot critical. A plain character changes neither (no bonus, factors 1, no crit mode).
TEST_F(CharacterWeaponsTest, TheHoldersPenetrationAndCritModeReachItsRounds)
{
    std::uint32_t depth = 7;
    float falloff = 0.0f;
    float minimum = 0.0f;
    holder->GetBulletPenetration(depth, falloff, minimum);
    EXPECT_EQ(depth, 0u);
    EXPECT_EQ(falloff, 1.0f);
    EXPECT_EQ(minimum, 1.0f);
    EXPECT_FALSE(holder->IsCritModeActive());
    holder->OnGraphicsDeviceLost();
    EXPECT_EQ(holder->GetHealth(), 100.0f);

    // The rifle goes through 4 targets with a fall-off of 0.25 and a floor of 0.4: 100, 75, 50, 40, then none.
    const struct {
        std::uint32_t bonusDepth;
        float falloffFactor;
        float taken[6];
    } cases[] = {
        {0, 1.0f, {100.0f, 75.0f, 50.0f, 40.0f, 0.0f, 0.0f}},
        {2, 1.0f, {100.0f, 75.0f, 50.0f, 40.0f, 40.0f, 40.0f}},
        {1, 2.0f, {100.0f, 50.0f, 40.0f, 40.0f, 40.0f, 0.0f}},
    };
    Object* targets[6];
    for (int index = 0; index < 6; ++index)
        targets[index] = &Box(ObjectType_Robot, 100.0f + 100.0f * static_cast<float>(index), 10000.0f);
    PhysicsWorldFixture::Frame();
    Object* const object = scenes->CreateObject(String("Modified"));
    auto* const modifying = new ModifyingHolder();
    object->SetGameComponent(modifying);
    Weapon& rifle = Make("rifle", modifying);
    rifle.SetAimAngle(0.0f);
    rifle.Tick(1.0f);
    for (const auto& each : cases) {
        modifying->bonusDepth = each.bonusDepth;
        modifying->falloffFactor = each.falloffFactor;
        float before[6];
        for (int index = 0; index < 6; ++index)
            before[index] = Health(*targets[index]);
        rifle.FireRound(0.0f);
        for (int index = 0; index < 6; ++index)
            EXPECT_FLOAT_EQ(before[index] - Health(*targets[index]), each.taken[index])
                << "bonus " << each.bonusDepth << ", fall-off x" << each.falloffFactor << ", target " << index;
    }

    EXPECT_FALSE(rifle.IsCritActive());
    modifying->critMode = true;
    EXPECT_TRUE(rifle.IsCritActive());
}

} // namespace Kestrum::Test
