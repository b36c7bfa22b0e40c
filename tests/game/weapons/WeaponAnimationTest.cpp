/*
 * Checks that firing a weapon moves an animation state machine only when the weapon's configured
 * parent state name matches that machine. The fixture writes a small bundle and two clips, loads
 * them into an animation component, and attaches it and a weapon to one object. Each test picks a
 * parent state name, fires one round, ticks the animation and compares the machine's active state
 * with a node looked up by name.
 */
#include "core/objects/Object.h"
#include "game/settings/WeaponSettings.h"
#include "game/weapons/Weapon.h"
#include "tests/world/AnimationTestSupport.h"
#include "world/animation/AnimationComponent.h"

#include <gtest/gtest.h>

namespace Kestrum::AnimationTest {
namespace {

// A gun's network: the state machine "Gun" idles and recoils on the message "ReleasedRound".
const char* const GunBundle = "kbundle 1\n"
                              "asset 1 400\n"
                              "bone Root -1 1 0 0 0 0 0 0\nbone Barrel 0 1 0 0 0 1 0 0\n"
                              "end\n"
                              "asset 9 401\nfile 0 GunIdle\nfile 1 GunRecoil\nend\n"
                              "asset 0 402\n"
                              "rig 400\nanimationset 0 0 1\n"
                              "controlparameter 1 ControlParameters|IsFiring 0\n"
                              "animation 10 Gun|Idle 0 loop\nanimation 11 Gun|Recoil 1\n"
                              "statemachine 20 Gun 10 11\n"
                              "request 0 ReleasedRound\n"
                              "transition Gun Gun|Idle Gun|Recoil request ReleasedRound\n"
                              "root 20\n"
                              "end\n";
const char* const GunIdleText = "nsa 1\nduration 1\ntrack Barrel\nkey 0 1 0 0 0 1 0 0\nkey 1 1 0 0 0 1 0 0\n";
const char* const GunRecoilText = "nsa 1\nduration 1\ntrack Barrel\nkey 0 1 0 0 0 1 0 0\nkey 1 1 0 0 0 0 0 0\n";

class WeaponAnimationTest : public AnimationFixture {
protected:
    void SetUp() override
    {
        AnimationFixture::SetUp();
        // The bundle and both clips it lists must be written before SetNetwork is given the
        // bundle's path.
        Write("Gun.mor", GunBundle);
        Write("GunIdle.nsa", GunIdleText);
        Write("GunRecoil.nsa", GunRecoilText);
        m_animation = new AnimationComponent();
        m_object.SetAnimationComponent(m_animation);
        m_object.SetRelevant(true);
        // A failure here returns early with m_weapon still null; gtest then skips the test body
        // but still runs TearDown.
        ASSERT_TRUE(m_animation->SetNetwork(BundlePath("Gun"), true));
        m_weapon = new Weapon();
        m_object.SetGameComponent(m_weapon);
    }
    // The components go before the animation runtime.
    void TearDown() override
    {
        // Neither component is deleted separately, as both go with the object; m_object dangles
        // from here on.
        delete m_owner;
        AnimationFixture::TearDown();
    }

    // The machine's active state after a round and a few frames.
    std::uint16_t StateAfterARound(const char* parentStateName)
    {
        WeaponSettings settings;
        settings.releasedRoundParentStateName = String(parentStateName);
        m_weapon->Initialize(settings);
        m_animation->Tick(0.02f);
        m_weapon->OnRoundFired();
        // The bundle has no transition out of Gun|Recoil, so these 0.4 seconds of ticks cannot
        // bring the machine back to idle.
        for (int frame = 0; frame < 4; ++frame)
            m_animation->Tick(0.1f);
        return m_animation->GetActiveState(m_animation->GetNodeIDByName("Gun"));
    }

    // Must stay declared before m_object, since members initialize in declaration order and the
    // reference binds to *m_owner.
    Object* m_owner = new Object();
    Object& m_object = *m_owner;
    AnimationComponent* m_animation = nullptr;
    Weapon* m_weapon = nullptr;
};

TEST_F(WeaponAnimationTest, AFiredRoundSendsReleasedRoundToItsState)
{
    EXPECT_EQ(StateAfterARound("Gun"), m_animation->GetNodeIDByName("Gun|Recoil"));
}

TEST_F(WeaponAnimationTest, WithoutItsStateTheMessageGoesNowhere)
{
    // No machine in the bundle is called "Turret", so the transition's request goes unmet and idle
    // stays active.
    EXPECT_EQ(StateAfterARound("Turret"), m_animation->GetNodeIDByName("Gun|Idle"));
}

} // namespace
} // namespace Kestrum::AnimationTest
