#include "game/level/SoundEventComponent.h"
#include "tests/game/characters/AnimTriggeredEventTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

using SoundEventComponentTest = LevelEffectsFixture;

const char* const LoopSound = "SoundEvent=(SoundProject=Sound\\\\Level.fev, SoundName=World/Loop)\n";

// A sound asked for at level start far from the camera: it waits silent, starts when the camera comes within
// range, stops when the camera leaves, starts again on its return, and follows its object all the while.
TEST_F(SoundEventComponentTest, AFarSoundWaitsForTheCameraAndFollowsItInAndOut)
{
    SoundEventComponent* const speaker =
        Make<SoundEventComponent>("Speaker", std::string(LoopSound) + "ActivateAtLevelStart=true\n");
    ASSERT_NE(speaker, nullptr);
    speaker->OnPostLoad();
    ASSERT_TRUE(speaker->GetSound().HasEvent());
    Object& owner = *speaker->GetOwner();

    struct Step {
        const char* what;
        float cameraX;
        float ownerX;
        bool playing;
        bool pending;
    };
    const Step steps[] = {
        {"far at level start", 500.0f, 0.0f, false, true},
        {"still far", 150.0f, 0.0f, false, true},
        {"camera comes within range", 40.0f, 0.0f, true, false},
        {"the object moves, still heard", 40.0f, 30.0f, true, false},
        {"camera leaves", 300.0f, 30.0f, false, true},
        {"camera returns", 60.0f, 30.0f, true, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        PlaceCamera(Vector3D(step.cameraX, 0.0f, 0.0f));
        owner.SetPosition(Vector3D(step.ownerX, 0.0f, 0.0f));
        speaker->Tick(1.0f / 30.0f);
        EXPECT_EQ(speaker->IsPlaying(), step.playing);
        EXPECT_EQ(speaker->IsPending(), step.pending);
        const auto playing = Playing();
        ASSERT_EQ(playing.size(), step.playing ? 1u : 0u);
        if (step.playing) {
            EXPECT_EQ(playing[0].event, "World/Loop");
            EXPECT_FLOAT_EQ(playing[0].position.x, step.ownerX);
        }
    }
}

// The event starts the sound only when it is heard (else it waits); the deactivate event stops it for good,
// until the event asks again. Names are scoped by the object's path.
TEST_F(SoundEventComponentTest, ItsEventStartsItWhenHeardAndItsDeactivateEventStopsIt)
{
    SoundEventComponent* const speaker =
        Make<SoundEventComponent>("Room.Speaker", std::string(LoopSound) +
                                                      "EventName=Open\nDeactivateEventName=global.Close\n"
                                                      "HideParentObject=true\n");
    ASSERT_NE(speaker, nullptr);
    speaker->OnPostLoad();
    EXPECT_TRUE(speaker->GetOwner()->IsHidden());
    EXPECT_EQ(speaker->GetEventName(), String("Room.Open"));
    EXPECT_EQ(speaker->GetDeactivateEventName(), String("Close"));
    EXPECT_FALSE(speaker->IsPending()) << "without ActivateAtLevelStart nothing waits";

    struct Step {
        const char* what;
        const char* fire;
        float cameraX;
        bool playing;
        bool pending;
    };
    const Step steps[] = {
        {"the event, unheard", "Room.Open", 400.0f, false, true},
        {"heard on the next tick", nullptr, 20.0f, true, false},
        {"the deactivate event", "Close", 20.0f, false, false},
        {"no restart by itself", nullptr, 0.0f, false, false},
        {"the unscoped name is another event", "Open", 0.0f, false, false},
        {"the event again, heard", "Room.Open", 0.0f, true, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        PlaceCamera(Vector3D(step.cameraX, 0.0f, 0.0f));
        if (step.fire)
            Fire(step.fire);
        else
            speaker->Tick(1.0f / 30.0f);
        EXPECT_EQ(speaker->IsPlaying(), step.playing);
        EXPECT_EQ(speaker->IsPending(), step.pending);
        EXPECT_EQ(Playing().size(), step.playing ? 1u : 0u);
    }
}

// A sound the project does not hold is never heard: the component waits, silent.
TEST_F(SoundEventComponentTest, AnUnknownSoundStaysPendingAndSilent)
{
    SoundEventComponent* const speaker = Make<SoundEventComponent>(
        "Speaker", "SoundEvent=(SoundProject=Sound\\\\Level.fev, SoundName=World/Missing)\nActivateAtLevelStart=true\n");
    ASSERT_NE(speaker, nullptr);
    speaker->OnPostLoad();
    for (int frame = 0; frame < 3; ++frame)
        speaker->Tick(1.0f / 30.0f);
    EXPECT_TRUE(speaker->IsPending());
    EXPECT_FALSE(speaker->IsPlaying());
    EXPECT_TRUE(Playing().empty());
}

} // namespace
} // namespace Kestrum::Test
