#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/level/CameraEventComponent.h"
#include "game/level/CatchupEventComponent.h"
#include "game/level/CorvaneCamera.h"
#include "game/level/MusicCueEventComponent.h"
#include "game/level/SpawnComponent.h"
#include "game/level/SpawnEventComponent.h"
#include "game/level/SpawnManager.h"
#include "game/player/GameMusicCue.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "game/settings/PlayerSettings.h"
#include "tests/game/level/LevelObjectSupport.h"
#include "tests/game/level/ScenePlayerSupport.h"
#include "world/components/EventNames.h"
#include "world/scene/BasicSceneManager.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The game's music cues as a table the test fills; AddMusicCue makes a cue without a sound.
class TableOfMusicCues : public MusicCueService {
public:
    GameMusicCue* FindMusicCue(const HString name) const override
    {
        const auto found = cues.find(name.CStr());
        return found == cues.end() ? nullptr : found->second.get();
    }
    GameMusicCue* AddMusicCue(const HString name, const SoundEventRef&) override
    {
        ++adds;
        auto& cue = cues[name.CStr()];
        if (!cue)
            cue = std::make_unique<GameMusicCue>();
        return cue.get();
    }
    bool RegisterMusicCue(HString, GameMusicCue*) override { return false; }
    void UnregisterMusicCue(const GameMusicCue*) override {}

    std::map<std::string, std::unique_ptr<GameMusicCue>> cues;
    int adds = 0;
};

// Level objects in a scene of their own, offline (this machine decides), with the spawn manager, the game's
// named events and the music cues; players on objects of their own.
class LevelEventComponentTest : public testing::Test, protected ScenePlayers {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenScene());
        services.musicCues = &music;
        GameServices::Set(&services);
    }
    void TearDown() override
    {
        CloseScene();
        GameServices::Set(nullptr);
    }

    // The component of the section "[name]" with the keys, on a new object of that name; loaded, not post-loaded.
    template <class Type>
    Type* Make(const std::string& name, const std::string& keys, const Vector3D& position = Vector3D())
    {
        return MakeLevelComponent<Type>(scene, name, keys, position);
    }
    Object& MakeObject(const char* name, const Vector3D& position)
    {
        Object* const object = scene.CreateObject(String(name));
        object->SetPosition(position);
        return *object;
    }
    SpawnComponent& AddSpawner(const char* name)
    {
        auto* const spawner = new SpawnComponent();
        MakeObject(name, Vector3D()).AddComponent(spawner);
        return *spawner;
    }
    Player& AddPlayer(const bool local, const Vector3D& position)
    {
        return AddScenePlayer(scene, playerSettings, position, local);
    }
    // The event as a trigger of the level fires it.
    static void Fire(const char* name) { FireLevelEvent(name); }
    static void Down(Player& player)
    {
        player.SetHealth(0.0f);
        player.Died();
    }
    static float X(const Player& player) { return player.GetOwner()->GetPosition().x; }

    SpawnManager spawns;
    TableOfMusicCues music;
    GameServices services;
};

// "global." drops the prefix and the scope; other names take the owner's scope when it has one. A name a sender
// registers later keeps the listener; a name registered with arguments never takes the component's callback.
TEST_F(LevelEventComponentTest, EventNamesAreScopedByTheirOwnerAndListenersSurviveTheSendersRegistration)
{
    struct Case {
        const char* object;
        const char* eventName;
        const char* registeredWithArgumentFirst;
        std::vector<std::pair<const char*, bool>> fired;
    };
    const Case cases[] = {
        {"Room.Spawn", "global.Open", nullptr, {{"Room.Open", false}, {"Open", true}}},
        {"Room.Spawn", "Open", nullptr, {{"Open", false}, {"Room.Open", true}}},
        {"Spawn", "global.Open", nullptr, {{"global.Open", false}, {"Open", true}}},
        {"Spawn", "Open", nullptr, {{"Open", true}}},
        {"Room.Spawn", "Typed", "Room.Typed", {{"Room.Typed", false}}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.object) + " listens to " + c.eventName);
        GameEventManager& events = *GameEventManager::GetInstance();
        if (c.registeredWithArgumentFirst)
            events.RegisterTypedEvent<float>(String(c.registeredWithArgumentFirst));
        auto* const component =
            Make<SpawnEventComponent>(std::string(c.object) + std::to_string(index++), std::string("EventName=") + c.eventName);
        ASSERT_NE(component, nullptr);
        component->OnPostLoad();
        for (const auto& [name, activates] : c.fired) {
            Fire(name);
            EXPECT_EQ(component->IsActive(), activates) << name;
        }
    }

    // The listener comes first; the sender's later registration reuses the entry and keeps the callback.
    auto* const early = Make<SpawnEventComponent>("Hall.Early", "EventName=Ring\n");
    GameEventManager& events = *GameEventManager::GetInstance();
    const std::int32_t id = events.FindEvent(String("Hall.Ring"));
    ASSERT_NE(id, GameEventManager::InvalidEventId);
    EXPECT_EQ(events.RegisterEvent(String("Hall.Ring")), id);
    events.TriggerEvent(id);
    EXPECT_TRUE(early->IsActive());
}

// The music cue's "intensity" is a floor under the combo meter's request; other names pass straight on. Without a
// cue of the name, nothing happens (and nothing is made without a sound).
TEST_F(LevelEventComponentTest, AMusicCueSetsItsIntensityAsAFloorUnderTheCombosRequest)
{
    auto* const cue = Make<MusicCueEventComponent>(
        "Music", "EventName=Calm\nMusicCue=LevelMusic\nSetParamName=intensity\nSetParamValue=0.2\nAction=Set\n");
    auto* const stop = Make<MusicCueEventComponent>("StopBoss", "EventName=Calm\nMusicCue=BossMusic\nAction=Stop\n");
    auto* const other = Make<MusicCueEventComponent>(
        "Tempo", "EventName=Fast\nMusicCue=LevelMusic\nSetParamName=tempo\nSetParamValue=3\n");
    cue->OnPostLoad();
    stop->OnPostLoad();
    other->OnPostLoad();
    GameMusicCue& level = *music.AddMusicCue(HString("LevelMusic"), SoundEventRef());
    music.adds = 0;
    level.SetComboRequest(0.7f);

    testing::internal::CaptureStderr();
    Fire("Calm");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FLOAT_EQ(level.GetIntensity(), 0.2f);
    EXPECT_FLOAT_EQ(level.GetParameter(HString("intensity")), 0.7f) << "the combo's request is higher";
    EXPECT_NE(log.find("Level: music cue \"LevelMusic\" set"), std::string::npos) << log;
    EXPECT_EQ(log.find("BossMusic"), std::string::npos) << "no cue of that name: nothing to stop";
    EXPECT_EQ(music.cues.count("BossMusic"), 0u);
    EXPECT_EQ(music.adds, 0) << "a cue without a sound is never made";

    level.SetComboRequest(0.0f);
    level.ApplyIntensity();
    EXPECT_FLOAT_EQ(level.GetParameter(HString("intensity")), 0.2f) << "the cue's own intensity is the floor";

    Fire("Fast");
    EXPECT_FLOAT_EQ(level.GetParameter(HString("tempo")), 3.0f);
    EXPECT_FLOAT_EQ(level.GetParameter(HString("intensity")), 0.2f);
}

// Catch-up: with a delay the players are marked at the event and moved when it is over; without one they move at
// once. A player exactly at the ignore distance stays; the countdown that lands on 0 moves them once.
TEST_F(LevelEventComponentTest, ACatchupTeleportsLaggingPlayersAfterItsDelay)
{
    struct Case {
        const char* name;
        const char* delay;
        float tick;
        int ticksToMove;
    };
    const Case cases[] = {
        {"at once", "0", 0.5f, 0},
        {"after two seconds", "2", 0.5f, 4},
        {"landing on zero", "1", 0.25f, 4},
    };
    Object& destination = MakeObject("Room.Gate", Vector3D(1000.0f, 0.0f, 0.0f));
    Player& far = AddPlayer(true, Vector3D(0.0f, 0.0f, 0.0f));
    Player& edge = AddPlayer(true, Vector3D(1000.0f - 300.0f, 0.0f, 0.0f));
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        far.GetOwner()->SetPosition(Vector3D(0.0f, 0.0f, 0.0f));
        const std::string event = "Lag" + std::to_string(index);
        auto* const catchup = Make<CatchupEventComponent>(
            "Room.Catchup" + std::to_string(index++),
            "EventName=" + event + "\nDestination=Gate\nIgnorePlayersWithinDistance=300\nDelaySeconds=" + c.delay + "\n");
        catchup->OnPostLoad();
        ASSERT_EQ(catchup->GetDestination(), destination.GetHandle());

        testing::internal::CaptureStderr();
        Fire(("Room." + event).c_str());
        if (c.ticksToMove > 0) {
            EXPECT_TRUE(far.IsTeleportPending()) << "marked at the event";
            EXPECT_FLOAT_EQ(far.GetTeleportTarget().x, 1000.0f);
            EXPECT_FLOAT_EQ(X(far), 0.0f);
        }
        for (int tick = 0; tick < c.ticksToMove; ++tick) {
            EXPECT_FLOAT_EQ(X(far), 0.0f) << "tick " << tick;
            catchup->Tick(c.tick);
        }
        EXPECT_FLOAT_EQ(X(far), 1000.0f);
        EXPECT_FLOAT_EQ(X(edge), 700.0f) << "exactly at the ignore distance";
        EXPECT_FALSE(far.IsTeleportPending());
        EXPECT_FALSE(edge.IsTeleportPending());
        EXPECT_LT(catchup->GetCountdown(), 0.0f) << "idle";

        // Idle: more ticks move nobody again.
        far.GetOwner()->SetPosition(Vector3D(0.0f, 0.0f, 0.0f));
        for (int tick = 0; tick < 8; ++tick)
            catchup->Tick(c.tick);
        EXPECT_FLOAT_EQ(X(far), 0.0f);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("Level: catch-up teleport of player 0 to (1000, 0, 0)"), std::string::npos) << log;
        EXPECT_EQ(log.find("of player 0", log.find("of player 0") + 1), std::string::npos) << "moved once: " << log;
    }
}

// Off-screen players: the data's dead-only is switched off and local-only on; the off-screen flag decides, and a
// dead player is never moved. Dead-only moves (and revives) only the dead.
TEST_F(LevelEventComponentTest, OffScreenAndDeadOnlyCatchupsChooseTheirPlayers)
{
    MakeObject("Gate", Vector3D(1000.0f, 0.0f, 0.0f));
    Player& offScreen = AddPlayer(true, Vector3D(900.0f, 0.0f, 0.0f));
    Player& offScreenDead = AddPlayer(true, Vector3D(0.0f, 0.0f, 0.0f));
    Player& lagging = AddPlayer(true, Vector3D(0.0f, 0.0f, 0.0f));
    offScreen.SetOffScreen(true);
    offScreenDead.SetOffScreen(true);
    Down(offScreenDead);

    auto* const screen = Make<CatchupEventComponent>(
        "Screen", "EventName=Screen\nDestination=Gate\nDelaySeconds=0\nOffScreenPlayers=true\nDeadPlayersOnly=true\n");
    screen->OnPostLoad();
    EXPECT_TRUE(screen->IsLocalOnly());
    EXPECT_FALSE(screen->IsDeadPlayersOnly());
    Fire("Screen");
    EXPECT_FLOAT_EQ(X(offScreen), 1000.0f) << "off screen, though within any distance";
    EXPECT_FLOAT_EQ(X(offScreenDead), 0.0f) << "dead players stay";
    EXPECT_FLOAT_EQ(X(lagging), 0.0f) << "on screen";

    auto* const dead = Make<CatchupEventComponent>("Dead", "EventName=Dead\nDestination=Gate\nDelaySeconds=0\nDeadPlayersOnly=true\n");
    dead->OnPostLoad();
    Fire("Dead");
    EXPECT_FLOAT_EQ(X(offScreenDead), 1000.0f);
    EXPECT_FALSE(offScreenDead.IsDead()) << "revived first";
    EXPECT_FLOAT_EQ(X(lagging), 0.0f) << "alive";
}

// Timings 0 and 5: the first spawner starts on the first tick after the event, the second on the tick whose window
// holds 5 s. Mismatched timings are dropped (every spawner at once); the disabled lists are held off and closed.
TEST_F(LevelEventComponentTest, ASpawnEventStartsItsSpawnersOnSchedule)
{
    SpawnComponent& first = AddSpawner("Wave.First");
    SpawnComponent& second = AddSpawner("Wave.Second");
    SpawnComponent& held = AddSpawner("Wave.Held");
    SpawnComponent& closed = AddSpawner("Wave.Closed");
    held.SetActivated(true);
    auto* const event = Make<SpawnEventComponent>(
        "Wave.Event", "EventName=Go\nTriggeredSpawns=First, Second, Missing\nSpawnTimings=0, 5, 9\n"
                      "DisabledSpawns=Held\nPermanentlyDisabledSpawns=Closed\n");
    event->OnPostLoad();
    EXPECT_EQ(event->GetTriggeredSpawnerCount(), 2u) << "a name without an object resolves to nothing";
    ASSERT_EQ(event->GetTimings().GetSize(), 2u);
    EXPECT_TRUE(first.RequiresTrigger());
    EXPECT_TRUE(second.RequiresTrigger());
    EXPECT_FALSE(event->NeedsTick());

    Fire("Wave.Go");
    EXPECT_TRUE(event->NeedsTick());
    EXPECT_FALSE(first.IsActivated()) << "not before the first tick";
    event->Tick(1.0f);
    EXPECT_TRUE(first.IsActivated());
    EXPECT_FALSE(second.IsActivated());
    EXPECT_FALSE(held.IsActivated());
    EXPECT_TRUE(held.RequiresTrigger());
    EXPECT_TRUE(closed.IsDisabled());
    for (int tick = 0; tick < 3; ++tick)
        event->Tick(1.0f);
    EXPECT_FALSE(second.IsActivated()) << "elapsed 4";
    event->Tick(1.5f);
    EXPECT_TRUE(second.IsActivated()) << "the window [4, 5.5) holds 5";

    SpawnComponent& third = AddSpawner("Other.A");
    SpawnComponent& fourth = AddSpawner("Other.B");
    auto* const mismatched =
        Make<SpawnEventComponent>("Other.Event", "EventName=Go\nTriggeredSpawns=A, B\nSpawnTimings=3\n");
    mismatched->OnPostLoad();
    EXPECT_TRUE(mismatched->GetTimings().IsEmpty());
    Fire("Other.Go");
    mismatched->Tick(0.1f);
    EXPECT_TRUE(third.IsActivated());
    EXPECT_TRUE(fourth.IsActivated());
}

// The camera event scopes its volume name and reads a negative duration as 0.
TEST_F(LevelEventComponentTest, ACameraEventScopesItsVolumeAndClampsItsDuration)
{
    struct Case {
        const char* object;
        const char* keys;
        const char* volume;
        float duration;
    };
    const Case cases[] = {
        {"Room.Cam", "CameraTransition=Ledge\nTransitionDuration=-2\n", "Room.Ledge", 0.0f},
        {"Cam", "CameraTransition=Ledge\nTransitionDuration=1.5\n", "Ledge", 1.5f},
        {"Room.Off", "CameraTransition=Ledge\nDisableCameraTransition=true\n", "Room.Ledge", 0.0f},
    };
    for (const Case& c : cases) {
        auto* const camera = Make<CameraEventComponent>(c.object, c.keys);
        EXPECT_EQ(std::string(camera->GetVolumeName().CStr()), c.volume) << c.object;
        EXPECT_FLOAT_EQ(camera->GetDuration(), c.duration) << c.object;
    }
}

} // namespace
} // namespace Kestrum::Test
