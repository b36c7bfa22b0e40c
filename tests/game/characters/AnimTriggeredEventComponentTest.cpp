/*
 * Checks the component that answers an object's "TriggeredEvent" by starting the effect and the
 * sound of the numbered entry. The fixture parses a two-entry settings text, and the tests build
 * the component from it directly, from level data and through a player. Events come from a ticking
 * animation or a broadcast on the owner; the outcome is read back from the recorded effect starts
 * and from the sound system's list of playing instances. The camera has to be placed before an
 * event is fired, because its distance decides whether the sound starts.
 */
#include "game/characters/AnimTriggeredEventComponent.h"
#include "game/player/Player.h"
#include "game/settings/PlayerSettings.h"
#include "tests/game/characters/AnimTriggeredEventTestSupport.h"
#include "world/animation/AnimationComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// An arm swinging from x 1 to x 3 over a looping second, whose animation fires "TriggeredEvent" 1 half-way.
const char* const SwingBundle = "kbundle 1\n"
                                "asset 1 500\n"
                                "bone Root -1 1 0 0 0 0 0 0\nbone Arm 0 1 0 0 0 1 0 0\n"
                                "end\n"
                                "asset 9 501\nfile 0 Swing\nend\n"
                                "asset 0 502\n"
                                "rig 500\nanimationset 0 0\n"
                                "animation 10 Swing 0 loop\nevent 5 TriggeredEvent\nroot 10\n"
                                "end\n";
// The clip and the bundle meet in the event id: at 0.5 the clip raises id 5, which the bundle
// names "TriggeredEvent", with the value 1, so entry 1 is the one that plays.
const char* const SwingText = "nsa 1\nduration 1\ntrack Arm\nkey 0 1 0 0 0 1 0 0\nkey 1 1 0 0 0 3 0 0\n"
                              "event 0.5 5 1\n";

// Entry 0: a puff with a one-shot at the object; entry 1: a spark with a loop at the arm.
const char* const TriggeredEventsText =
    "(TriggeredEvent0=(EffectBank=Effects\\Robot.fxb, EffectName=Puff, SoundProject=Sound\\Level.fev, "
    "SoundName=World/Shot), "
    "TriggeredEvent1=(EffectBank=Effects\\Robot.fxb, EffectName=Spark, SoundProject=Sound\\Level.fev, "
    "SoundName=World/Loop, SoundBone=Arm))";

class AnimTriggeredEventComponentTest : public LevelEffectsFixture {
protected:
    void SetUp() override
    {
        LevelEffectsFixture::SetUp();
        Write("Swing.mor", SwingBundle);
        Write("Swing.nsa", SwingText);
        settings.Load(String(TriggeredEventsText));
        // The tests rely on entries 0 and 1 both being there, so a parse that loses one stops the
        // test here.
        ASSERT_EQ(settings.events.GetSize(), 2u);
    }
    void TearDown() override
    {
        // Players go first, while the scene, services, handle table and sound manager that the
        // base class takes down still exist.
        Player::DestroyAll();
        LevelEffectsFixture::TearDown();
    }

    // An object at the position with the component made from the settings and, when asked, the swinging arm.
    AnimTriggeredEventComponent& MakeActor(const char* name, const Vector3D& position, const bool animated)
    {
        Object* const object = scene.CreateObject(String(name));
        object->SetPosition(position);
        object->SetRelevant(true);
        if (animated) {
            auto* const animation = new AnimationComponent();
            object->SetAnimationComponent(animation);
            // This is an EXPECT because an ASSERT returns without a value, which a function
            // returning a reference cannot do.
            EXPECT_TRUE(animation->SetNetwork(BundlePath("Swing"), true));
        }
        auto* const component = new AnimTriggeredEventComponent(settings);
        object->AddComponent(component);
        return *component;
    }

    // Parsed anew for each test; both the directly built components and the player's settings take
    // their table from here.
    AnimTriggeredEventSettings settings;
};

// The animation's sampled event plays its entry on the owner; the entry's sound then follows the bone it names.
TEST_F(AnimTriggeredEventComponentTest, TheAnimationsEventPlaysTheEntryAndItsSoundFollowsTheBone)
{
    AnimTriggeredEventComponent& component = MakeActor("Robot", Vector3D(100.0f, 0.0f, 0.0f), true);
    // Each entry has its sound from construction on, before any event has been played.
    ASSERT_EQ(component.GetSoundCount(), 2u);
    // The camera is 5 units from the object and the arm at most 3 to the side, about 5.8 in all,
    // which is inside the 10 units of full loudness.
    PlaceCamera(Vector3D(100.0f, 0.0f, 5.0f));
    auto* const animation = static_cast<AnimationComponent*>(component.GetOwner()->GetAnimationComponent());
    // Twelve ticks of 0.1 run past the event at 0.5. Stopping at the first start keeps the looping
    // clip from firing again, and the bound ends the loop if nothing fires.
    for (int frame = 0; frame < 12 && effects.starts.empty(); ++frame)
        animation->Tick(0.1f);
    ASSERT_EQ(effects.Names(), (std::vector<std::string>{"Spark@Robot"}));
    EXPECT_EQ(effects.starts[0].value, AnimTriggeredEventComponent::EffectStartValue);
    ASSERT_EQ(Playing().size(), 1u);
    EXPECT_EQ(Playing()[0].event, "World/Loop");

    std::int32_t arm = -1;
    ASSERT_TRUE(animation->FindBoneIndex(String("Arm"), arm));
    // The animation ticks first so that the component reads this frame's bone; in the other order
    // the sound would trail the arm by a frame.
    for (int frame = 0; frame < 3; ++frame) {
        animation->Tick(0.1f);
        component.Tick(0.1f);
        const Vector3D bone = animation->GetBoneWorldPosition(arm);
        // The track keeps the arm at least 1 unit out, so a sound left at the object would fail
        // the comparisons below.
        EXPECT_GE(std::fabs(bone.x - 100.0f), 0.9f) << "the arm stands away from the object";
        const auto playing = Playing();
        ASSERT_EQ(playing.size(), 1u);
        EXPECT_NEAR(playing[0].position.x, bone.x, 1e-4f);
        EXPECT_NEAR(playing[0].position.y, bone.y, 1e-4f);
        EXPECT_NEAR(playing[0].position.z, bone.z, 1e-4f);
    }
}

// Which object events count, and a sound that the camera cannot hear is not started (its effect still is).
TEST_F(AnimTriggeredEventComponentTest, OnlyTriggeredEventsOfKnownEntriesPlay)
{
    struct Case {
        const char* what;
        const char* name;
        std::int32_t value;
        float cameraX;
        std::vector<std::string> effects;
        std::vector<std::string> sounds;
    };
    // Sounds carry 100 units: a camera at 50 still hears entry 1, one at 1000 does not. The table
    // has two entries, so 2 is the first number past its end.
    const Case cases[] = {
        {"entry 0 heard", "TriggeredEvent", 0, 0.0f, {"Puff@Crate"}, {"World/Shot"}},
        {"entry 1 out of hearing", "TriggeredEvent", 1, 1000.0f, {"Spark@Crate"}, {}},
        {"entry 1 heard, no animation: at the object", "TriggeredEvent", 1, 50.0f, {"Spark@Crate"}, {"World/Loop"}},
        {"no such entry", "TriggeredEvent", 2, 0.0f, {}, {}},
        {"a negative number", "TriggeredEvent", -1, 0.0f, {}, {}},
        {"another event", "LeftFootstep", 0, 0.0f, {}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // The recorder belongs to the fixture and outlives the scene's objects, so the last case's
        // starts must be cleared.
        effects.starts.clear();
        AnimTriggeredEventComponent& component = MakeActor("Crate", Vector3D(), false);
        PlaceCamera(Vector3D(test.cameraX, 0.0f, 0.0f));
        component.GetOwner()->BroadcastToComponents(HString(test.name), test.value);
        component.Tick(0.1f);
        EXPECT_EQ(effects.Names(), test.effects);
        std::vector<std::string> sounds;
        for (const Audio::PlayingEventRecord& record : Playing()) {
            sounds.push_back(record.event);
            // Entry 1 names the bone Arm, but this object has no animation, so its sound must be
            // at the object's own x of 0.
            EXPECT_FLOAT_EQ(record.position.x, 0.0f);
        }
        EXPECT_EQ(sounds, test.sounds);
        scene.DestroyAllObjects();
        scene.Flush(true);
        // The tone is 800 samples at 8000 a second, a tenth of a second, so half a second ends the
        // one-shot. The loop has no end of its own and must have been stopped along with its
        // object.
        Mix(0.5f);
        ASSERT_TRUE(Playing().empty());
    }
}

// A level object's "AnimTriggeredEventComponent" section and a player's settings make the same table; a player
// joins its component to its object once, however often its settings are applied.
TEST_F(AnimTriggeredEventComponentTest, LevelDataAndPlayerSettingsMakeIt)
{
    // Backslashes are doubled in data files.
    std::string value;
    for (const char* c = TriggeredEventsText; *c; ++c)
        value += *c == '\\' ? std::string("\\\\") : std::string(1, *c);
    AnimTriggeredEventComponent* const fromData =
        Make<AnimTriggeredEventComponent>("Machine", "TriggeredEvent=" + value + "\n");
    ASSERT_NE(fromData, nullptr);
    EXPECT_EQ(fromData->GetEntryCount(), 2u);
    ASSERT_EQ(fromData->GetSoundCount(), 2u);
    EXPECT_TRUE(fromData->GetSound(0)->HasEvent());
    EXPECT_TRUE(fromData->GetSound(1)->HasEvent());
    EXPECT_EQ(fromData->GetType(), ComponentTypes::Event);

    PlayerSettings playerSettings;
    playerSettings.health = 100.0f;
    playerSettings.triggeredEvent = settings;
    Player* const player = Player::Create(0, true);
    // The player is on no object yet, so this makes the component without anything to join it to.
    player->ApplySettings(playerSettings, PlayerSetupContext());
    ASSERT_NE(player->GetTriggeredEventComponent(), nullptr);
    Object* const object = scene.CreateObject(String("Player_0"));
    object->SetGameComponent(player);
    // Applying the settings again, now with an object, must not attach a second component.
    player->ApplySettings(playerSettings, PlayerSetupContext());
    std::uint32_t joined = 0;
    // Counting by type over all attachments shows a duplicate as 2, which the player's single
    // getter could not reveal.
    for (std::uint32_t index = 0; index < object->GetAttachmentCount(); ++index)
        joined += dynamic_cast<AnimTriggeredEventComponent*>(object->GetAttachment(index)) ? 1u : 0u;
    EXPECT_EQ(joined, 1u);
    EXPECT_EQ(player->GetTriggeredEventComponent()->GetOwner(), object);

    // The broadcast goes through the object, so a start is recorded only if the component was
    // really joined.
    object->BroadcastToComponents(HString("TriggeredEvent"), 0);
    EXPECT_EQ(effects.Names(), (std::vector<std::string>{"Puff@Player_0"}));

    // Without triggered events a player makes none.
    Player* const plain = Player::Create(1, true);
    plain->ApplySettings(PlayerSettings(), PlayerSetupContext());
    EXPECT_EQ(plain->GetTriggeredEventComponent(), nullptr);
}

} // namespace
} // namespace Kestrum::Test
