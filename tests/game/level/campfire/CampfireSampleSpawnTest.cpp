#include "core/objects/Object.h"
#include "engine/sound/SoundManager.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/level/campfire/CampfireMoment.h"
#include "game/level/campfire/CampfireSceneTracks.h"
#include "game/level/campfire/CampfireSpawnTracks.h"
#include "game/robots/Robot.h"
#include "game/services/GameServices.h"
#include "platform/sound/EventSystem.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/level/LevelObjectSupport.h"
#include "tests/game/level/campfire/CampfireTestSupport.h"
#include "world/components/LightComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

#ifdef KESTRUM_SCRIPTS_DIR
CampfireMoment* FindSpawnGateMoment()
{
    for (std::uint32_t index = 0; index < CampfireMoment::GetMomentCount(); ++index) {
        CampfireMoment* const moment = CampfireMoment::GetMoment(index);
        if (moment && moment->GetOwner() && GetObjectLocalName(*moment->GetOwner()) == String("CampfireGate"))
            return moment;
    }
    return nullptr;
}

// The live objects of the level whose local name is the given one.
int CountLiveSpawnSceneObjects(const char* const name)
{
    const String wanted(name);
    int count = 0;
    for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject())
        if (!object->IsPendingDeletion() && GetObjectLocalName(*object) == wanted)
            ++count;
    return count;
}

bool IsSpawnSceneLightLit(const Object& object)
{
    const auto* const light = dynamic_cast<const LightComponent*>(object.GetLightComponent());
    return light && !light->IsHidden();
}

// What the sound layer plays now, by event name.
struct SpawnSceneSounds {
    bool sting = false;
    bool sting2D = false;
    bool grind = false;
    bool grindPositioned = false;
    bool grindFading = false;
};

SpawnSceneSounds ListenToTheSpawnScene()
{
    SpawnSceneSounds heard;
    const SoundManager* const sound = SoundManager::GetInstance();
    if (!sound || !sound->GetEventSystem())
        return heard;
    std::vector<Audio::PlayingEventRecord> records;
    sound->GetEventSystem()->GetPlayingEvents(records);
    for (const Audio::PlayingEventRecord& record : records) {
        if (record.event.find("CampfireSting") != std::string::npos) {
            heard.sting = true;
            heard.sting2D = record.is2D;
        } else if (record.event.find("CampfireGrind") != std::string::npos) {
            heard.grind = !record.stopping;
            heard.grindFading = record.stopping;
            heard.grindPositioned = !record.is2D;
        }
    }
    return heard;
}

class CampfireSampleSpawnTest : public SampleScriptTest {
protected:
    CampfireSampleSpawnTest() : SampleScriptTest("campfire-gate-scene", "GameplayTestCampfire.input") {}
};
#endif

} // namespace

#ifdef KESTRUM_SCRIPTS_DIR
// The jump into the lookout plays the gate with its scene: combat is held for the whole moment and given back at
// its end; a 2D sting plays and the door's grind is heard from the door while it rises, stopped with its track;
// sparks burst off the door; two test robots appear in actor slots 8 and 9 at their spots behind the walk line,
// counted by their tracks, and blow up on the moment's actor events before it ends, which their tracks hear; the
// three crates drop at their spot and stay five seconds, past the moment's end; the moment's event lights the lamp
// over the gate.
TEST_F(CampfireSampleSpawnTest, TheGatePlaysItsSceneAndSpawnsWhatItNeedsAndNoMore)
{
    CampfireMoment* const moment = FindSpawnGateMoment();
    ASSERT_NE(moment, nullptr);
    Object* const lamp = FindLevelObjectNamed("CampfireGateLight");
    Object* const door = FindLevelObjectNamed("CampfireDoor");
    Object* const leftSpot = FindLevelObjectNamed("CampfireGuardSpotLeft");
    Object* const rightSpot = FindLevelObjectNamed("CampfireGuardSpotRight");
    ASSERT_TRUE(lamp && door && leftSpot && rightSpot);
    ASSERT_NE(lamp->GetLightComponent(), nullptr) << "the level's light record makes a light";
    EXPECT_FALSE(IsSpawnSceneLightLit(*lamp)) << "dark until the scene's event";
    EXPECT_EQ(CountLiveSpawnSceneObjects("CampfireCrate0"), 0);
    GameStateService* const state = GameServices::State();
    ASSERT_NE(state, nullptr);

    int frame = 0;
    int startedAt = -1;
    int endedAt = -1;
    int litAt = -1;
    int runningFrames = 0;
    int pausedWhileRunning = 0;
    std::vector<int> unpausedWhileRunning;
    int pausedAfterEnd = 0;
    int cratesFirstSeen = -1;
    int cratesGoneAt = -1;
    int maxCrates = 0;
    bool sparksOnTheDoor = false;
    SpawnSceneSounds heardWhileRunning;
    bool grindAfterItsWindow = false;
    bool stingHeardAfterItsWindow = false;
    struct Guard {
        ObjectHandle handle;
        Vector3D spot;
        int seenAt = -1;
        int goneAt = -1;
        bool counted = false;
    } guards[2];
    guards[0].spot = leftSpot->GetPosition();
    guards[1].spot = rightSpot->GetPosition();
    std::int32_t maxLive = 0;
    std::int32_t liveAtEnd = -1;

    const std::string log = PlayScript(30 * 40, 30 * 8, [&] {
        ++frame;
        const bool running = moment->IsRunning();
        if (startedAt < 0 && (moment->GetState() & CampfireMoment::Started) != 0)
            startedAt = frame;
        if (endedAt < 0 && (moment->GetState() & CampfireMoment::Ended) != 0)
            endedAt = frame;
        if (running) {
            // From the frame its effect started to the frame before it ended.
            if (startedAt >= 0 && endedAt < 0) {
                ++runningFrames;
                if (state->IsCombatPaused())
                    ++pausedWhileRunning;
                else
                    unpausedWhileRunning.push_back(frame - startedAt);
            }
            const SpawnSceneSounds heard = ListenToTheSpawnScene();
            heardWhileRunning.sting |= heard.sting;
            heardWhileRunning.sting2D |= heard.sting2D;
            heardWhileRunning.grind |= heard.grind;
            heardWhileRunning.grindPositioned |= heard.grindPositioned;
            // The sting's window closes at 0.1 s; the sound (2.45 s long) goes on. Read on the first frames past
            // the window: the sound plays in wall time while a loaded machine's frames take longer.
            if (frame > startedAt + 6 && frame <= startedAt + 9 && heard.sting)
                stingHeardAfterItsWindow = true;
            // The grind's window is 0.5-3.5 s; stopped with it, it may only fade out.
            if (frame > startedAt + 108 && heard.grind)
                grindAfterItsWindow = true;
            if (const auto* const effects = dynamic_cast<const FxParticleComponent*>(door->GetParticleComponent());
                effects && effects->GetEffectCount() > 0)
                sparksOnTheDoor = true;
            std::int32_t live = 0;
            for (const Campfire_FxSpawnRobot* const track : CampfireTest::CampfireTracksOf<Campfire_FxSpawnRobot>(moment->GetEffectHandle()))
                live += track->GetLiveCount();
            maxLive = std::max(maxLive, live);
            liveAtEnd = live;
            for (int index = 0; index < 2; ++index) {
                Guard& guard = guards[index];
                ICampfireActor* const actor = moment->GetActor(8 + index);
                if (guard.seenAt < 0 && actor && actor->GetObject()) {
                    guard.seenAt = frame;
                    guard.handle = actor->GetObject()->GetHandle();
                    const auto* const robot = dynamic_cast<const Robot*>(actor);
                    guard.counted = robot && robot->GetSpawnComponent() != nullptr;
                    EXPECT_NEAR(actor->GetObject()->GetPosition().x, guard.spot.x, 1.0f) << index;
                    EXPECT_NEAR(actor->GetObject()->GetPosition().y, guard.spot.y, 1.0f) << index;
                }
            }
        } else if (endedAt >= 0 && state->IsCombatPaused()) {
            ++pausedAfterEnd;
        }
        if (!running && endedAt >= 0 && ListenToTheSpawnScene().grind)
            grindAfterItsWindow = true;
        for (Guard& guard : guards) {
            const Object* const object = guard.handle.GetPtr();
            if (guard.seenAt >= 0 && guard.goneAt < 0 && (!object || object->IsPendingDeletion()))
                guard.goneAt = frame;
        }
        if (litAt < 0 && IsSpawnSceneLightLit(*lamp))
            litAt = frame;
        const int crates = CountLiveSpawnSceneObjects("CampfireCrate0") + CountLiveSpawnSceneObjects("CampfireCrate1") +
                           CountLiveSpawnSceneObjects("CampfireCrate2");
        maxCrates = std::max(maxCrates, crates);
        if (cratesFirstSeen < 0 && crates > 0)
            cratesFirstSeen = frame;
        if (cratesFirstSeen >= 0 && cratesGoneAt < 0 && crates == 0)
            cratesGoneAt = frame;
    });
    const std::vector<std::string> lines = SplitLines(log);

    ASSERT_GE(startedAt, 0) << log;
    ASSERT_GE(endedAt, 0) << log;
    EXPECT_NEAR(endedAt - startedAt, 5 * 30, 3) << "the effect's five seconds";

    EXPECT_GT(runningFrames, 4 * 30);
    EXPECT_GE(pausedWhileRunning, runningFrames - 2);
    // The effect's tracks start on its first step, the frame after the moment starts, and the moment ends on the
    // step after its effect's five seconds are up: combat is held over every step in between.
    for (const int offset : unpausedWhileRunning)
        EXPECT_TRUE(offset == 0 || offset == endedAt - startedAt - 1) << offset;
    EXPECT_EQ(pausedAfterEnd, 0) << "and given back at its end";
    EXPECT_FALSE(state->IsCombatPaused());
    const int paused = FindLine(lines, "Campfire: combat paused");
    EXPECT_GE(paused, 0) << log;
    EXPECT_GE(FindLine(lines, "Campfire: combat resumed", static_cast<std::size_t>(std::max(paused, 0))), 0) << log;

    EXPECT_TRUE(heardWhileRunning.sting) << log;
    EXPECT_TRUE(heardWhileRunning.sting2D) << "the sting has no position";
    EXPECT_TRUE(stingHeardAfterItsWindow) << "a sound not stopped at the end plays on past its window";
    EXPECT_LT(FindLine(lines, "Campfire: sound \".*CampfireSting\" stops"), 0) << log;
    EXPECT_TRUE(heardWhileRunning.grind) << log;
    EXPECT_TRUE(heardWhileRunning.grindPositioned) << "the grind is heard from the door";
    EXPECT_FALSE(grindAfterItsWindow) << "the looping grind is stopped with its track";
    EXPECT_GE(FindLine(lines, "Campfire: sound \".*CampfireGrind\" plays at .*"), 0) << log;
    EXPECT_GE(FindLine(lines, "Campfire: sound \".*CampfireGrind\" stops"), 0) << log;

    EXPECT_TRUE(sparksOnTheDoor) << log;
    EXPECT_GE(FindLine(lines, "Campfire: particles \"Sparks.Fountain\" start on anchor 1"), 0) << log;

    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        const Guard& guard = guards[index];
        ASSERT_GE(guard.seenAt, 0) << log;
        EXPECT_NEAR(guard.seenAt - startedAt, 30, 3) << "spawned at one second";
        EXPECT_TRUE(guard.counted) << "the track stays its spawner";
        ASSERT_GE(guard.goneAt, 0) << "blown up by the moment's actor event\n" << log;
        EXPECT_NEAR(guard.goneAt - startedAt, 4 * 30, 4);
        EXPECT_GE(FindLine(lines, "Campfire: robot \"TestBot\" spawned into Actor" + std::to_string(8 + index) +
                                      " with network id [0-9]+"),
                  0)
            << log;
        EXPECT_GE(FindLine(lines, "Campfire: actor event 0 for Actor" + std::to_string(8 + index)), 0) << log;
    }
    EXPECT_EQ(maxLive, 2);
    EXPECT_EQ(liveAtEnd, 0) << "each robot's removal reached its track";
    EXPECT_EQ(moment->GetActor(8), nullptr);
    EXPECT_EQ(moment->GetActor(9), nullptr);

    EXPECT_EQ(maxCrates, 3);
    ASSERT_GE(cratesFirstSeen, 0) << log;
    EXPECT_NEAR(cratesFirstSeen - startedAt, 30, 3);
    ASSERT_GE(cratesGoneAt, 0) << log;
    EXPECT_NEAR(cratesGoneAt - cratesFirstSeen, 5 * 30, 4) << "each crate goes after its lifetime";
    EXPECT_GT(cratesGoneAt, endedAt) << "the lifetime outlasts the track and the moment";
    EXPECT_GE(FindLine(lines, "Campfire: level data \".*CampfireCrates.quen\" spawned 3 objects"), 0) << log;

    ASSERT_GE(litAt, 0) << log;
    EXPECT_NEAR(litAt - startedAt, 105, 3) << "lit by the moment's event";
    EXPECT_TRUE(IsSpawnSceneLightLit(*lamp));
    EXPECT_GE(FindLine(lines, "Campfire: event \".*CampfireLampsLit\" fires"), 0) << log;
    EXPECT_EQ(FindLine(lines, "Campfire: .* (not spawned|refused|could not).*"), -1) << log;
}
#endif

} // namespace Kestrum::Test
