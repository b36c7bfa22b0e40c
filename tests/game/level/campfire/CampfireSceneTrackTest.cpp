/*
 * Checks the campfire tracks that start particles, play sounds, fire events and hold combat, and
 * the functions that turn their file names into effect names and content paths. The fixture writes
 * a bank of four effects and a sound project, and puts one recording object behind the effect,
 * view and game state services. The track tests load a moment that names one of those effects,
 * activate it and step time to points inside and past the tracks' windows, then read the tracks,
 * the records and the log; the last one drives an effect instance with no moment. Teardown empties
 * the scene before the sound manager and the services go.
 */
#include "core/files/FilePath.h"
#include "engine/sound/SoundManager.h"
#include "fx/engine/FxParticleComponent.h"
#include "fx/runtime/FxInstance.h"
#include "game/level/campfire/CampfireSceneTracks.h"
#include "game/services/GameServices.h"
#include "platform/sound/WaveData.h"
#include "render/draw/Camera.h"
#include "tests/game/level/campfire/CampfireTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace Kestrum::CampfireTest {
namespace {

// Loops heard fully within 10 units and not at all from 100 on.
constexpr const char* SceneTrackSoundProject = "[Project]\n"
                                               "Name=Scene\n"
                                               "[Event Camp/Loop]\n"
                                               "Wave=tone.wav\nLoop=1\nMinDistance=10\nMaxDistance=100\nRollOff=Linear\n";

// The tests find tracks by their index, so the order of components within an effect matters.
// Windows close before the effect's duration is up (particles at 1 of 2 seconds, sounds at 0.5 of
// 2), which lets a test see a track stop while its moment still runs. The raw string keeps both
// backslashes of each pair in the bank's text.
constexpr const char* SceneTrackBank = R"bank(
    bank SceneTracks
    type ParticleTrigger { property "Name" String default ""
                           property "Effect Bank" String default ""
                           property "Effect Filename" String default ""
                           property "Mode" Integer default 0
                           property "Actor Particles.Actor Slot" Integer default 0
                           property "Actor Particles.Target Bone" String default ""
                           property "Anchor Particles.Spawn Target" Integer default 0 }
    type PlaySoundEffect { property "Name" String default ""
                           property "Sound Event" String default ""
                           property "Mode" Integer default 0
                           property "Stop At Deactivate" Integer default 0
                           property "Localized to Actor Mode.Actor Slot" Integer default 0
                           property "Localized to Spawn Target Mode.Spawn Target" Integer default 0 }
    type EventTrigger { property "Event Name" String default "" }
    type PauseCombat { }
    fx Particles id 1 duration 2 {
        component ParticleTrigger start 0 end 1 { override "Effect Bank" "fx\\campfire.bank"
            override "Effect Filename" "effects\\campfire\\Held.fx" override "Mode" 0
            override "Actor Particles.Actor Slot" 1 override "Actor Particles.Target Bone" "Head" }
        component ParticleTrigger start 0 end 1 { override "Effect Bank" "fx\\campfire.bank"
            override "Effect Filename" "sparks.fx" override "Mode" 1 override "Anchor Particles.Spawn Target" 1 }
        component ParticleTrigger start 0 end 1 { override "Effect Bank" "fx\\campfire.bank"
            override "Effect Filename" "smoke.fx" override "Mode" 3 }
        component ParticleTrigger start 0 end 1 { override "Effect Bank" "..\\outside.bank"
            override "Effect Filename" "smoke.fx" override "Mode" 1 override "Anchor Particles.Spawn Target" 0 }
        component ParticleTrigger start 0 end 1 { override "Effect Bank" "fx\\campfire.bank"
            override "Effect Filename" "smoke.fx" override "Mode" 0 override "Actor Particles.Actor Slot" 14 }
    }
    fx Sounds id 2 duration 2 {
        component PlaySoundEffect start 0 end 0.5 {
            override "Sound Event" "(SoundProject=Sound\\Scene.fev, SoundName=Camp/Loop)" }
        component PlaySoundEffect start 0 end 0.5 {
            override "Sound Event" "(SoundProject=Sound\\Scene.fev, SoundName=Camp/Loop)"
            override "Mode" 2 override "Localized to Actor Mode.Actor Slot" 3 override "Stop At Deactivate" 1 }
        component PlaySoundEffect start 0 end 0.5 {
            override "Sound Event" "(SoundProject=Sound\\Scene.fev, SoundName=Camp/Loop)"
            override "Mode" 1 override "Localized to Spawn Target Mode.Spawn Target" 1 }
        component PlaySoundEffect start 0 end 0.5 {
            override "Sound Event" "(SoundProject=Sound\\Scene.fev, SoundName=Camp/Loop)"
            override "Mode" 1 override "Localized to Spawn Target Mode.Spawn Target" 0 override "Stop At Deactivate" 1 }
        component PlaySoundEffect start 0 end 0.5 {
            override "Sound Event" "(SoundProject=..\\Sound\\Scene.fev, SoundName=Camp/Loop)" }
    }
    fx Events id 3 duration 1 {
        component EventTrigger start 0.25 end 0.5 { override "Event Name" "Open" }
        component EventTrigger start 0.25 end 0.5 { override "Event Name" "Open" }
        component EventTrigger start 0.25 end 0.5 { override "Event Name" "global.Lights" }
        component EventTrigger start 0.25 end 0.5 { }
    }
    fx Pause id 4 duration 2 {
        component PauseCombat start 0 end 1
        component PauseCombat start 0.5 end 1.5
    }
)bank";

// The services the tracks reach: effects started on objects (recorded), the camera sounds are heard from, and the
// combat flag with every change to it.
class SceneTrackServices final : public EffectService, public ViewService, public GameStateService {
public:
    // Holds copies of the names instead of the settings or the object, so a record can still be
    // compared after the track has cleared its settings at the end of its window.
    struct EffectStart {
        FilePath bank;
        std::string effect;
        std::string bone;
        std::string object;
    };

    bool StartEffect(const EffectSettings&, FxParticleComponent*, std::uint32_t) override { return false; }
    bool StartEffectOnObject(const EffectSettings& settings, Object* object, std::uint32_t) override
    {
        // Refused starts return before the record is made, so the size of starts counts only
        // requests with valid settings and an object.
        if (!settings.IsValid() || !object)
            return false;
        starts.push_back({settings.effect.bank, settings.effect.name.CStr(), settings.bone.CStr(),
                          object->GetName().CStr()});
        // Without an effect manager the start is recorded and reported as a success, but nothing
        // plays and the object gets no particle component.
        if (!fx)
            return true;
        auto* component = dynamic_cast<FxParticleComponent*>(object->GetParticleComponent());
        // The cast gives null both for an object with no particle component and for one of another
        // type; either way a new one is set. A later start on the same object finds it and adds
        // its effect there.
        if (!component) {
            component = new (MemoryBudgets::Particles) FxParticleComponent();
            object->SetParticleComponent(component);
        }
        fx->SpawnFx(settings.effect, component, settings.bone);
        return true;
    }
    Object* StartEffectAtPosition(const EffectSettings&, const Vector3D&, const Quaternion&, std::uint32_t) override
    {
        return nullptr;
    }
    FxManager* GetFxManager() const override { return nullptr; }

    PlayerHUD* GetGameHUD() const override { return nullptr; }
    // Inside a const method the member is const, while the interface hands out a mutable camera,
    // hence the cast. No test moves this camera, so distances to sounds are measured from where it
    // is constructed.
    Camera* GetCamera() const override { return const_cast<Camera*>(&camera); }
    GameCamera* GetGameCamera() const override { return nullptr; }
    Vector3D GetAveragePlayerPosition(bool) const override { return Vector3D(); }

    // The interface returns a reference, so there is no null to answer with; a track that came to
    // ask for the engine would end the test run here.
    Engine& GetEngine() const override { std::abort(); }
    std::uint32_t GetUpdateCount() const override { return 0; }
    bool IsPaused() override { return false; }
    bool IsCombatPaused() const override { return combatPaused; }
    void SetCombatPaused(const bool paused) override
    {
        // Only a change of value is recorded, so a track that sets the flag again on each step
        // adds nothing: true, true, false is kept as true, false. The first call is recorded
        // whatever its value.
        if (changes.empty() || changes.back() != paused)
            changes.push_back(paused);
        combatPaused = paused;
    }
    bool IsScriptedSequenceActive() const override { return false; }
    bool IsInVan() const override { return false; }
    bool IsLevelActive() const override { return true; }

    Camera camera;
    // When set, effects started on objects really play there.
    FxManager* fx = nullptr;
    std::vector<EffectStart> starts;
    bool combatPaused = false;
    // The flag's values in the order it took them.
    std::vector<bool> changes;
};

// Extends the moment fixture with the four track types, their bank, a sound project and the
// recording services. The order in both SetUp and TearDown matters, because tracks reach the sound
// manager and the services while they are being destroyed.
class CampfireSceneTrackTest : public CampfireMomentFixture {
protected:
    void SetUp() override
    {
        CampfireMomentFixture::SetUp();
        // An effect made from the bank gets its tracks from these factories, one for each
        // component type the bank declares, so they are added before the bank is loaded.
        m_fx->AddFactory(new FxFactory<Campfire_FxParticleTrigger>());
        m_fx->AddFactory(new FxFactory<Campfire_FxPlaySoundEffect>());
        m_fx->AddFactory(new FxFactory<Campfire_FxEventTrigger>());
        m_fx->AddFactory(new FxFactory<Campfire_FxPauseCombat>());
        WriteBank("SceneTracks.fxb", SceneTrackBank);
        const FxReference reference = Reference("SceneTracks.fxb", "Particles");
        // The load is waited for, so the bank's content is there before a test makes a moment or
        // an instance from it. It also sets off the prefetch that the particle test looks for.
        ASSERT_TRUE(m_content->LoadSync(HString(FxManager::ContentType), ContentId(reference.bank, reference.name)));

        m_folder.WriteFile("Data/Content/Sound/Scene.fev", SceneTrackSoundProject);
        // 800 samples at 8000 a second last 0.1 seconds, shorter than the first step of the sound
        // test. Only the project's Loop=1 keeps the event active for the later checks.
        const std::vector<std::uint8_t> tone = Audio::EncodeWave(1, 8000, 8, std::vector<float>(800, 0.25f));
        m_folder.WriteFile("Data/Content/Sound/tone.wav", std::string(tone.begin(), tone.end()));
        m_sound = new SoundManager(SoundManager::Output::Manual);
        ASSERT_NE(m_sound->GetEventSystem(), nullptr);

        // One object answers for all three services, so the tests read the starts, the camera and
        // the combat flag in one place. The registry holds plain pointers to it, and both are
        // members that outlive the run of a test.
        m_registry.effects = &m_services;
        m_registry.view = &m_services;
        m_registry.state = &m_services;
        GameServices::Set(&m_registry);
    }

    void TearDown() override
    {
        // The sound tracks let go of their events before the sound manager goes.
        m_scene->DestroyAllObjects();
        m_scene->Flush(true);
        delete m_sound;
        m_sound = nullptr;
        // The services are withdrawn only after the scene is emptied, since a pause track
        // destroyed inside its window still has to reach the game state to clear the flag.
        GameServices::Set(nullptr);
        CampfireMomentFixture::TearDown();
    }

    // Builds the moment's property text from the effect's name and further lines, each of which
    // must end in its own newline. For "Particles" and "Anchor0=Post\n" the lines after the file
    // name are CampfireEffectName=Particles and Anchor0=Post. The four backslashes in the source
    // become two in that text. Returns null when the load fails, so callers assert on the result
    // first.
    CampfireMoment* MakeSceneMoment(const char* effect, const std::string& keys = std::string())
    {
        CampfireMoment* const moment =
            LoadMoment(std::string("CampfireEffectFilename=Fx\\\\SceneTracks.fxb\nCampfireEffectName=") + effect +
                       "\n" + keys);
        // The post-load step is called by hand, and it comes before the moment is handed out: the
        // tests read tracks, anchors and registered events before they activate it.
        if (moment)
            moment->OnPostLoad();
        return moment;
    }

    // Owned by the fixture through a plain pointer, because it has to be deleted in the middle of
    // TearDown, after the scene's tracks and before the services are withdrawn.
    SoundManager* m_sound = nullptr;
    SceneTrackServices m_services;
    GameServices m_registry;
};

TEST(CampfireScenePathTest, EffectNamesAndBankPathsStayInsideTheContentFolder)
{
    struct NameCase {
        const char* fileName;
        const char* name;
    };
    // The name is what follows the last separator of either kind, and its last extension is
    // dropped only when there was a folder in front: "fx\a.b.fx" gives "a.b", while
    // "smoke_burst.fx" alone stays whole. The dot in "fx.d\spark" belongs to the folder and cuts
    // nothing.
    for (const NameCase& row : {NameCase{"effects\\campfire\\smoke_burst.fx", "smoke_burst"},
                                NameCase{"effects/campfire/smoke_burst.fx", "smoke_burst"},
                                NameCase{"smoke_burst.fx", "smoke_burst.fx"}, NameCase{"fx\\spark", "spark"},
                                NameCase{"fx.d\\spark", "spark"}, NameCase{"fx\\a.b.fx", "a.b"}, NameCase{"", ""}})
        EXPECT_STREQ(EffectNameFromFilename(String(row.fileName)).CStr(), row.name) << row.fileName;

    // The extension becomes .fxb, and is added when the name has none. Forward slashes give the
    // same path as backslashes, so both spellings name one bank.
    EXPECT_EQ(MakeEffectBankPath(String("fx\\campfire.bank")),
              FilePath::CreateAlternateContentFilePath(String("fx\\campfire.fxb")));
    EXPECT_EQ(MakeEffectBankPath(String("fx/campfire")), FilePath::CreateAlternateContentFilePath(String("fx\\campfire.fxb")));
    // Rooted paths, drive letters and an empty name are refused, and so is a parent step anywhere
    // in the path: "fx\sub\..\campfire.bank" would still end inside the content folder but is
    // turned down as well.
    for (const char* outside : {"\\fx\\campfire.bank", "/fx/campfire.bank", "C:\\fx\\campfire.bank", "..\\campfire.bank",
                                "fx\\..\\..\\campfire.bank", "fx/../../campfire.bank", "fx\\sub\\..\\campfire.bank", ""})
        EXPECT_FALSE(MakeEffectBankPath(String(outside)).IsValid()) << outside;

    EXPECT_TRUE(MakeSoundEventRef(String("(SoundProject=Sound\\Scene.fev, SoundName=Camp/Loop)")).IsValid());
    // The first three name a project outside the content folder. The last two name none: one lacks
    // the SoundProject part, the other is a bare event name without the bracketed form.
    for (const char* outside : {"(SoundProject=\\Sound\\Scene.fev, SoundName=Camp/Loop)",
                                "(SoundProject=..\\Scene.fev, SoundName=Camp/Loop)",
                                "(SoundProject=C:\\Scene.fev, SoundName=Camp/Loop)", "(SoundName=Camp/Loop)", "Camp/Loop"})
        EXPECT_FALSE(MakeSoundEventRef(String(outside)).IsValid()) << outside;
}

// Mode 0 plays at the actor's bone, mode 1 on the anchor; another mode, a bank outside the content folder and an
// invalid slot start nothing. Every track forgets its effect and mode when its window closes.
TEST_F(CampfireSceneTrackTest, ParticlesStartOnTheActorOrAnchorByModeAndForgetThemAtStop)
{
    Object& post = MakeObject("Camp.Post", Vector3D(5.0f, 0.0f, 0.0f));
    Object& robot = MakeObject("Camp.Robot");
    CampfireMoment* const moment = MakeSceneMoment("Particles", "Anchor0=Post\n");
    ASSERT_NE(moment, nullptr);
    // The actor is put into slot 1 before the moment is activated, because the track looks for it
    // when its window opens, which is at time 0.
    moment->SetActor(1, &MakeActor("robot", &robot));
    // From here on accepted starts really play, so the test can follow the effect on the robot to
    // its end as well as count the records.
    m_services.fx = m_fx;
    const std::vector<Campfire_FxParticleTrigger*> tracks = Tracks<Campfire_FxParticleTrigger>(*moment);
    ASSERT_EQ(tracks.size(), 5u);
    // Key Anchor0 fills anchor 1, because anchor 0 stands for the moment's own object. The bank's
    // spawn target 1 is therefore the post.
    ASSERT_EQ(moment->GetAnchorObject(1), &post);
    moment->ClientActivate();

    testing::internal::CaptureStderr();
    Frame(*moment, 0.5f);
    const std::string log = testing::internal::GetCapturedStderr();
    // Five tracks open their windows at 0, but only the first two get through. The others fail on
    // mode 3, on a bank path that climbs out, and on actor slot 14.
    ASSERT_EQ(m_services.starts.size(), 2u) << log;
    const FilePath bank = FilePath::CreateAlternateContentFilePath(String("fx\\campfire.fxb"));
    EXPECT_EQ(m_services.starts[0].bank, bank);
    EXPECT_EQ(m_services.starts[0].effect, "Held");
    EXPECT_EQ(m_services.starts[0].bone, "Head");
    EXPECT_EQ(m_services.starts[0].object, "Camp.Robot");
    EXPECT_EQ(m_services.starts[1].bank, bank);
    // The bank gives this file name without a folder, so its extension stays part of the effect's
    // name; "effects\campfire\Held.fx" above became "Held".
    EXPECT_EQ(m_services.starts[1].effect, "sparks.fx");
    EXPECT_EQ(m_services.starts[1].object, "Camp.Post");
    EXPECT_NE(log.find("Campfire: particles \"Held\" start on Actor1\n"), std::string::npos) << log;
    auto* const robotEffects = dynamic_cast<FxParticleComponent*>(robot.GetParticleComponent());
    ASSERT_NE(robotEffects, nullptr);
    EXPECT_EQ(robotEffects->GetEffectCount(), 1u);
    EXPECT_NE(log.find("outside the content folder"), std::string::npos) << log;
    // An unknown mode is kept as it was read. It is turned down when the track starts, not when
    // the bank is loaded.
    EXPECT_EQ(tracks[2]->GetMode(), 3);
    FxReference prefetched;
    prefetched.bank = bank;
    prefetched.name = HString("Held");
    EXPECT_NE(LoadState(prefetched), ContentState::Unknown)
        << "loading the scene's bank prefetched the effect its track names, under \"Fx\"";
    EXPECT_FALSE(tracks[3]->GetEffectSettings().IsValid());

    // Time is now 0.5 + 0.75 = 1.25 seconds: past the tracks' end at 1, but short of the effect's
    // 2 seconds, so it is the closing window that clears the tracks and not the end of the moment.
    Frame(*moment, 0.75f);
    // A stopped effect may need time to die out, so the component is ticked by hand for at most
    // 100 steps of 0.1, or 10 seconds. An effect that was never stopped would still be counted
    // after that.
    for (int step = 0; step < 100 && robotEffects->GetEffectCount() > 0; ++step)
        robotEffects->Tick(0.1f);
    EXPECT_EQ(robotEffects->GetEffectCount(), 0u) << "the endless effect ended when the track stopped it";
    // The reset is checked on the three tracks that started nothing too: closing the window clears
    // the fields whether or not an effect was played.
    for (const Campfire_FxParticleTrigger* track : tracks) {
        EXPECT_EQ(track->GetMode(), Campfire_FxParticleTrigger::NoMode);
        EXPECT_EQ(track->GetActorSlot(), InvalidCampfireActorSlot);
        EXPECT_EQ(track->GetAnchor(), InvalidCampfireAnchor);
        EXPECT_FALSE(track->GetEffectSettings().IsValid());
    }
    // Still two after the windows have closed, so neither stopping nor clearing a track asks for
    // another start.
    EXPECT_EQ(m_services.starts.size(), 2u);
}

// A sound without a position, one at an empty actor slot (so without one), one at a far anchor (too faint to
// start), one at the moment's own object, and one whose project climbs out of the content folder (never loads).
// Only the tracks asked to stop at their end stop; the rest play on.
TEST_F(CampfireSceneTrackTest, SoundsPlayPositionedOrNotAndStopAtTheEndOnlyWhenAsked)
{
    // Ten times the project's MaxDistance of 100, so the linear roll-off leaves nothing to hear at
    // this anchor.
    MakeObject("Camp.Far", Vector3D(1000.0f, 0.0f, 0.0f));
    CampfireMoment* const moment = MakeSceneMoment("Sounds", "Anchor0=Far\n");
    ASSERT_NE(moment, nullptr);
    const std::vector<Campfire_FxPlaySoundEffect*> tracks = Tracks<Campfire_FxPlaySoundEffect>(*moment);
    ASSERT_EQ(tracks.size(), 5u);
    for (std::size_t index = 0; index < 4; ++index)
        EXPECT_TRUE(tracks[index]->GetSoundEvent().HasEvent()) << index;
    // The project path begins with a parent step, so the reference is refused and the track is
    // left without an event, though it still counts among the five.
    EXPECT_FALSE(tracks[4]->GetSoundEvent().HasEvent());
    moment->ClientActivate();

    testing::internal::CaptureStderr();
    Frame(*moment, 0.25f);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(tracks[0]->GetSoundEvent().IsActive());
    EXPECT_TRUE(tracks[0]->GetSoundEvent().Is2D());
    EXPECT_TRUE(tracks[1]->GetSoundEvent().IsActive()) << "an empty actor slot plays without a position";
    EXPECT_TRUE(tracks[1]->GetSoundEvent().Is2D());
    EXPECT_FALSE(tracks[2]->GetSoundEvent().IsActive()) << "1000 units away is not heard";
    // The count tells a sound that was ready but too faint from one that could not be loaded; both
    // are inactive.
    EXPECT_EQ(tracks[2]->GetInaudibleStartCount(), 1u);
    EXPECT_TRUE(tracks[3]->GetSoundEvent().IsActive());
    EXPECT_FALSE(tracks[3]->GetSoundEvent().Is2D());
    EXPECT_FALSE(tracks[4]->GetSoundEvent().IsActive());
    EXPECT_NE(log.find("Campfire: sound \"Camp/Loop\" plays\n"), std::string::npos) << log;

    // Time is now 0.75 seconds, past the windows' end at 0.5 and inside the effect's 2 seconds.
    // Tracks 1 and 3 set "Stop At Deactivate"; track 0 leaves it at its default of 0.
    Frame(*moment, 0.5f);
    EXPECT_TRUE(tracks[0]->GetSoundEvent().IsActive()) << "plays on past its window";
    EXPECT_FALSE(tracks[1]->GetSoundEvent().IsActive());
    EXPECT_FALSE(tracks[2]->GetSoundEvent().IsActive()) << "a faint sound does not start later";
    EXPECT_FALSE(tracks[3]->GetSoundEvent().IsActive());

    // Preview: a changed mode or sound reloads and restarts the sound in place; other properties are not applied.
    EXPECT_FALSE(tracks[1]->OnPropertyChanged("Name"));
    EXPECT_FALSE(tracks[1]->GetSoundEvent().IsActive());
    // The result is true when the change was applied in place. The track's window has already
    // closed, so the sound heard here comes from the preview restart and not from the moment's
    // time.
    EXPECT_TRUE(tracks[1]->OnPropertyChanged("Mode"));
    EXPECT_TRUE(tracks[1]->GetSoundEvent().IsActive());
    EXPECT_TRUE(tracks[3]->OnPropertyChanged("Sound Event"));
    EXPECT_TRUE(tracks[3]->GetSoundEvent().IsActive());
    EXPECT_FALSE(tracks[4]->OnPropertyChanged("Sound Event")) << "a project outside the content folder never loads";
}

// The name is scoped by the moment's object and held from load on, so listeners can wait for it; two tracks of
// one name fire it twice; a "global." name is not scoped; a track without a name fires nothing. Applying a new
// name in preview registers it without firing it.
TEST_F(CampfireSceneTrackTest, EventsAreHeldFromLoadAndFireOncePerTrack)
{
    CampfireMoment* const moment = MakeSceneMoment("Events");
    ASSERT_NE(moment, nullptr);
    GameEventManager& events = *GameEventManager::GetInstance();
    // The bank says "Open" and the moment's object lives in "Camp", which gives "Camp.Open". The
    // lookup comes before activation, so an id found here was registered by loading alone.
    const std::int32_t open = events.FindEvent(String("Camp.Open"));
    ASSERT_NE(open, GameEventManager::InvalidEventId);
    EXPECT_TRUE(events.IsEventRegistered(open));
    // The "global." prefix is removed and nothing takes its place, so the event is known simply as
    // "Lights".
    EXPECT_NE(events.FindEvent(String("Lights")), GameEventManager::InvalidEventId);
    // The listeners are attached before the moment is activated, so the counters see each firing,
    // which first comes at 0.25 seconds.
    const EventCounter& opened = Listen(String("Camp.Open"));
    const EventCounter& lights = Listen(String("Lights"));
    const std::vector<Campfire_FxEventTrigger*> tracks = Tracks<Campfire_FxEventTrigger>(*moment);
    ASSERT_EQ(tracks.size(), 4u);
    EXPECT_STREQ(tracks[0]->GetEventName().CStr(), "Camp.Open");
    EXPECT_TRUE(tracks[3]->GetEventName().IsEmpty());

    moment->ClientActivate();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(RunUntilEnded(*moment));
    const std::string log = testing::internal::GetCapturedStderr();
    // Both tracks named "Open" start at 0.25, and each fires the shared event once. Their windows
    // last until 0.5, and the further steps inside them add nothing.
    EXPECT_EQ(opened.count, 2);
    EXPECT_EQ(lights.count, 1);
    EXPECT_EQ(tracks[3]->GetFiredCount(), 0u);
    EXPECT_NE(log.find("Campfire: event \"Camp.Open\" fires\n"), std::string::npos) << log;

    // Unlike the sound tracks, this one returns false for its own property, and the unchanged
    // count below shows that nothing was fired.
    EXPECT_FALSE(tracks[0]->OnPropertyChanged("Event Name"));
    EXPECT_EQ(opened.count, 2);
}

// Overlapping pauses share the flag: the first to end clears it, the other sets it again at its next step and
// clears it at its own end.
TEST_F(CampfireSceneTrackTest, OverlappingPausesShareTheFlagAndCombatResumesAtTheEnd)
{
    CampfireMoment* const moment = MakeSceneMoment("Pause");
    ASSERT_NE(moment, nullptr);
    moment->ClientActivate();
    Frame(*moment, 0.25f);
    EXPECT_TRUE(m_services.combatPaused);
    ASSERT_TRUE(RunUntilEnded(*moment, 0.25f));
    EXPECT_FALSE(m_services.combatPaused);
    // The windows are 0 to 1 and 0.5 to 1.5. The first pause sets the flag; the second opens while
    // it is already set, so no change is recorded. The first clears it at 1, the second sets it
    // again on its next step and clears it at 1.5. That brief gap is expected here: the flag is
    // not counted per track.
    EXPECT_EQ(m_services.changes, (std::vector<bool>{true, false, true, false}));
}

// An effect destroyed inside a pause's window (played outside a moment, or torn down with the level) does not
// leave combat paused.
TEST_F(CampfireSceneTrackTest, AnInstanceDestroyedInsideThePauseResumesCombat)
{
    Lumora::FxInstance instance;
    // Made straight from the effect manager with a null user data pointer, so the track has no
    // moment to turn to and must reach combat through the game state service alone.
    ASSERT_TRUE(m_fx->CreateFx(Reference("SceneTracks.fxb", "Pause"), instance, static_cast<IFxUserData*>(nullptr)));
    instance.Play();
    instance.Update(0.25f);
    ASSERT_TRUE(m_services.combatPaused);
    // Only 0.25 of the first pause's 1 second has passed, so its window never closes in the normal
    // way; the flag has to be cleared by the destruction itself.
    instance.Destroy();
    EXPECT_FALSE(m_services.combatPaused);
}

} // namespace
} // namespace Kestrum::CampfireTest
