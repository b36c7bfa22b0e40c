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

} // namespace Kestrum::Test
