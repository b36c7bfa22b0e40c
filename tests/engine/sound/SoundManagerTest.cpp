/*
 * Checks the sound manager from loading projects through the content system to the mix: listener
 * placement, audibility, the sound ceiling, music cues, categories, output fallback and the memory
 * pool. The tests load a project first, prepare sound events from it by content id and then
 * compare what the event system reports as playing or what a recording contains. Much of it is
 * about how long a project stays loaded, since playing instances, content groups and music that is
 * set up can keep one past an unload. Two tests replace the fixture's manager to change the output
 * it is created with.
 */
#include "engine/sound/SoundEvent.h"
#include "tests/engine/sound/SoundTestSupport.h"

#include <cmath>

namespace Kestrum::SoundTest {
namespace {

using SoundManagerTest = SoundFixture;

// Has all 32 bits set, so an unload with this mask reaches every content group.
constexpr std::uint32_t AllGroups = 0xFFFFFFFFu;

// Straight-line distance between a position from the audio library and one from the engine, which
// use different vector types.
float Distance(const Audio::Vec3& a, const Vector3D& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The listener takes its position from the line between target and camera and its orientation from
// the camera. The camera's distance to the target is clamped to the limits: at 30 with a maximum
// of 20 the listener lands at the target plus (12, 0, 16), which is (22, 2, 16).
TEST_F(SoundManagerTest, TheListenerSitsOnTheLineToTheCameraWithinTheLimits)
{
    struct Case {
        const char* name;
        float minimum;
        float maximum;
        float cameraDistance;
        float expected;
    };
    const Case cases[] = {
        {"default limits", -SoundManager::NoLimit, SoundManager::NoLimit, 30.0f, 30.0f},
        {"beyond the maximum", 5.0f, 20.0f, 30.0f, 20.0f},
        {"inside the minimum", 5.0f, 20.0f, 2.0f, 5.0f},
        {"between", 5.0f, 20.0f, 12.0f, 12.0f},
    };
    const Vector3D target(10.0f, 2.0f, 0.0f);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        m_sound->SetListenerDistanceLimits(test.minimum, test.maximum);
        // The direction (0.6, 0, 0.8) has length 1, so the factor is exactly the distance from the
        // target.
        const Vector3D cameraPosition = target + Vector3D(0.6f, 0.0f, 0.8f) * test.cameraDistance;
        // The camera looks along negative z and not at the target, so a listener that faced the
        // target instead of copying the camera would fail the checks below.
        const FixedSoundCamera camera(cameraPosition, Vector3D(0.0f, 0.0f, -1.0f), Vector3D(0.0f, 1.0f, 0.0f), target);
        m_sound->UpdateListener(0.016f, camera);
        const Audio::ListenerState listener = m_sound->GetEventSystem()->GetListener();
        const Vector3D expected = target + Vector3D(0.6f, 0.0f, 0.8f) * test.expected;
        EXPECT_NEAR(Distance(listener.position, expected), 0.0f, 1e-3f);
        EXPECT_FLOAT_EQ(listener.forward.z, -1.0f);
        EXPECT_FLOAT_EQ(listener.up.y, 1.0f);
    }
}

TEST_F(SoundManagerTest, AudibilityFollowsTheEventsDistancesAndRollOff)
{
    ASSERT_TRUE(LoadSound("Test.fev"));
    struct Case {
        const char* event;
        float distance;
        float expected;
    };
    // The linear event is at full level up to its near distance and silent from its far one. The
    // values fit 10 and 100: at 55 it gives (100 - 55) / (100 - 10) = 0.5. The inverse event
    // halves when the distance doubles, 10 / 20 = 0.5.
    const Case cases[] = {
        {"World/Linear", 5.0f, 1.0f},   {"World/Linear", 100.0f, 0.0f},  {"World/Linear", 150.0f, 0.0f},
        {"World/Linear", 55.0f, 0.5f},  {"World/Inverse", 20.0f, 0.5f},  {"World/Inverse", 10.0f, 1.0f},
        {"UI/Click", 5000.0f, 0.5f}, // 2D: its volume wherever it is
    };
    // The camera is at the origin and the sounds are placed along x, so the distance in each case
    // is the distance to the camera.
    const FixedSoundCamera camera(Vector3D(0.0f, 0.0f, 0.0f), Vector3D(0.0f, 0.0f, -1.0f), Vector3D(0.0f, 1.0f, 0.0f));
    for (const Case& test : cases) {
        // Several cases share an event, so the trace names the distance too.
        SCOPED_TRACE(std::string(test.event) + " at " + std::to_string(test.distance));
        SoundEvent sound;
        ASSERT_TRUE(m_sound->PrepareSoundEvent(ContentId(ProjectPath("Test.fev"), HString(test.event)), sound));
        EXPECT_NEAR(m_sound->GetEventAudibility(camera, Vector3D(test.distance, 0.0f, 0.0f), sound), test.expected,
                    1e-5f);
    }
    SoundEvent none;
    // A record without an event is inaudible, and asking about it is allowed.
    EXPECT_EQ(m_sound->GetEventAudibility(camera, Vector3D(), none), 0.0f);
}

TEST_F(SoundManagerTest, PositionsAboveTheSoundCeilingAreMovedOntoIt)
{
    struct Case {
        const char* name;
        bool setCeiling;
        float offset;
        float height;
        float expected;
    };
    // The limit is the ceiling plus the offset, and lower positions are left alone: a height of 13
    // under a ceiling of 10 with an offset of 2 becomes 12, while 7 stays 7.
    const Case cases[] = {
        {"above", true, 0.0f, 13.0f, 10.0f},
        {"below", true, 0.0f, 7.0f, 7.0f},
        {"with an offset", true, 2.0f, 13.0f, 12.0f},
        {"no ceiling", false, 0.0f, 1.0e6f, 1.0e6f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The cases share one manager, so both values are set each time and nothing carries over
        // from the case before.
        m_sound->SetSoundCeiling(test.setCeiling ? 10.0f : SoundManager::NoLimit);
        m_sound->SetSoundCeilingOffset(test.offset);
        Vector3D position(4.0f, test.height, -2.0f);
        m_sound->ClampToSoundCeiling(position);
        EXPECT_FLOAT_EQ(position.y, test.expected);
        // The clamp may change the height alone.
        EXPECT_FLOAT_EQ(position.x, 4.0f);
        EXPECT_FLOAT_EQ(position.z, -2.0f);
    }
}

TEST_F(SoundManagerTest, LoadsProjectsAsSoundContentAndPlaysTheirEvents)
{
    ASSERT_TRUE(LoadSound("Test.fev", "UI/Click"));
    EXPECT_TRUE(m_sound->IsProjectLoaded(ProjectPath("Test.fev")));
    EXPECT_FALSE(m_sound->IsProjectPending(ProjectPath("Test.fev")));
    EXPECT_GT(m_sound->GetSoundMemoryUsage(), 0u);

    SoundEvent click;
    ASSERT_TRUE(m_sound->PrepareSoundEvent(ContentId(ProjectPath("Test.fev"), HString("UI/Click")), click));
    EXPECT_TRUE(click.HasEvent());
    EXPECT_EQ(click.GetEventName(), HString("UI/Click"));
    ASSERT_TRUE(click.Start(Vector3D(), Vector3D(), false));
    const std::vector<Audio::PlayingEventRecord> playing = Playing();
    ASSERT_EQ(playing.size(), 1u);
    // A playing instance carries the project's name, without the path or the extension that the
    // content id uses.
    EXPECT_EQ(playing[0].project, "Test");
    EXPECT_EQ(playing[0].event, "UI/Click");

    SoundEvent missing;
    // The project is loaded but has no such event. The record stays empty, and starting it fails
    // quietly instead of needing a check by the caller.
    EXPECT_FALSE(m_sound->PrepareSoundEvent(ContentId(ProjectPath("Test.fev"), HString("UI/None")), missing));
    EXPECT_FALSE(missing.HasEvent());
    EXPECT_FALSE(missing.Start(Vector3D(), Vector3D(), false));
    EXPECT_FALSE(m_sound->PrepareSoundEvent(ContentId(), missing));
}

TEST_F(SoundManagerTest, AProjectRequestedTwiceIsLoadedOnce)
{
    const ContentId first(ProjectPath("Test.fev"), HString("UI/Click"));
    const ContentId second(ProjectPath("Test.fev"), HString("World/Hum"));
    m_content->Load(HString("Sound"), first);
    // Requested before anything has waited for the first id, so the manager has to recognise a
    // project that may still be on its way, not just one that is already loaded.
    m_content->Load(HString("Sound"), second);
    m_content->WaitUntilIdle();
    // A second load of the same project would have been refused for its events' identities.
    EXPECT_EQ(m_content->GetState(HString("Sound"), first), ContentState::Loaded);
    EXPECT_EQ(m_content->GetState(HString("Sound"), second), ContentState::Loaded);
    // Both ids succeed on one project, and the manager's own count agrees with that of the event
    // system.
    EXPECT_EQ(m_sound->GetLoadedProjectCount(), 1u);
    EXPECT_EQ(m_sound->GetEventSystem()->GetProjectCount(), 1u);
}

TEST_F(SoundManagerTest, AFailedProjectStaysFailed)
{
    // One project that does not exist and one that cannot be loaded must end in the same state.
    const char* const projects[] = {"Missing.fev", "Broken.fev"};
    for (const char* const project : projects) {
        SCOPED_TRACE(project);
        EXPECT_FALSE(LoadSound(project));
        EXPECT_TRUE(m_sound->IsProjectFailed(ProjectPath(project)));
        EXPECT_FALSE(m_sound->IsProjectLoaded(ProjectPath(project)));
        // Starts from another state, so the Failed seen below must have been written by the call.
        ContentState state = ContentState::Unknown;
        // A later request for a failed project gets no loader at all; the null result comes with
        // the reason in the state.
        EXPECT_EQ(SoundManager::CreateSoundEventLoader(ContentId(ProjectPath(project), HString("X")), &state), nullptr);
        EXPECT_EQ(state, ContentState::Failed);
    }
    // A known project with an unknown event fails the id, not the project.
    EXPECT_FALSE(LoadSound("Test.fev", "UI/None"));
    EXPECT_TRUE(m_sound->IsProjectLoaded(ProjectPath("Test.fev")));
}

TEST_F(SoundManagerTest, MusicCuesPlayOneAtATime)
{
    // Asking for a cue before any project with music is loaded is allowed and simply fails.
    EXPECT_FALSE(m_sound->PlayMusicCue(HString("Title")));
    ASSERT_TRUE(LoadMusic("Test.fev"));
    EXPECT_TRUE(m_sound->HasMusicSystem());
    EXPECT_EQ(m_sound->GetMusicProject(), ProjectPath("Test.fev"));

    ASSERT_TRUE(m_sound->PlayMusicCue(HString("Title")));
    EXPECT_EQ(PlayingMusic(), std::vector<std::string>{"Title"});
    // An unknown cue must be refused before the current one is stopped, or a misspelt name would
    // silence the music.
    EXPECT_FALSE(m_sound->PlayMusicCue(HString("Nope")));
    EXPECT_EQ(PlayingMusic(), std::vector<std::string>{"Title"});
    // A cue that is found replaces the current one, so the list holds one entry and not two.
    ASSERT_TRUE(m_sound->PlayMusicCue(HString("Level")));
    EXPECT_EQ(PlayingMusic(), std::vector<std::string>{"Level"});

    EXPECT_TRUE(m_sound->SetMusicParameter(HString("Intensity"), 0.5f));
    EXPECT_FALSE(m_sound->SetMusicParameter(HString("Tempo"), 0.5f));

    m_sound->StopMusicCue();
    EXPECT_TRUE(PlayingMusic().empty());
    // Stopping ends the cue but keeps the music set up, so another can start without loading
    // again.
    EXPECT_TRUE(m_sound->PlayMusicCue(HString("Title")));
}

TEST_F(SoundManagerTest, ASecondProjectWithMusicDoesNotReplaceTheFirst)
{
    ASSERT_TRUE(LoadMusic("Test.fev"));
    // Loading the second project succeeds; it just does not take over the music. Cues are still
    // looked up in the first, so Boss is refused and Title plays.
    ASSERT_TRUE(LoadMusic("Other.fev"));
    EXPECT_EQ(m_sound->GetMusicProject(), ProjectPath("Test.fev"));
    EXPECT_FALSE(m_sound->PlayMusicCue(HString("Boss")));
    EXPECT_TRUE(m_sound->PlayMusicCue(HString("Title")));
}

TEST_F(SoundManagerTest, UnloadingTheMusicProjectDropsTheMusic)
{
    ASSERT_TRUE(LoadMusic("Test.fev"));
    ASSERT_TRUE(m_sound->PlayMusicCue(HString("Title")));
    // The music was loaded as content of its own, so unloading all groups takes it away while its
    // cue is still playing.
    m_content->UnloadContent(AllGroups);
    EXPECT_FALSE(m_sound->HasMusicSystem());
    EXPECT_TRUE(PlayingMusic().empty());
    EXPECT_FALSE(m_sound->PlayMusicCue(HString("Title")));
    EXPECT_FALSE(m_sound->SetMusicParameter(HString("Intensity"), 1.0f));
    // Stopping with no music set up must be harmless, and no cue may be left behind as the current
    // one.
    m_sound->StopMusicCue();
    EXPECT_FALSE(m_sound->GetCurrentMusicCue().HasPrompt());
}

TEST_F(SoundManagerTest, UnusedProjectsAreReleasedAfterAnUnloadPass)
{
    ASSERT_TRUE(LoadSound("Plain.fev", "Loop/Hum"));
    ASSERT_TRUE(LoadMusic("Test.fev"));
    SoundEvent hum;
    ASSERT_TRUE(m_sound->PrepareSoundEvent(ContentId(ProjectPath("Plain.fev"), HString("Loop/Hum")), hum));
    // The hum loops and is owned by the record, so it is sure to be playing during the first
    // unload pass.
    ASSERT_TRUE(hum.Start(Vector3D(), Vector3D(), true));
    m_content->UnloadContent(AllGroups);
    EXPECT_TRUE(m_sound->IsProjectLoaded(ProjectPath("Plain.fev"))); // an instance is in use

    hum.Stop(true);
    // Lets the event system process the stop, so that no instance holds the project when the next
    // pass looks.
    PlayFor(0.01f);
    ASSERT_TRUE(LoadSound("Plain.fev"));
    m_content->UnloadContent(AllGroups);
    EXPECT_FALSE(m_sound->IsProjectLoaded(ProjectPath("Plain.fev")));
    // The music's project went with its music's unload and the sweep after it.
    EXPECT_FALSE(m_sound->IsProjectLoaded(ProjectPath("Test.fev")));
    EXPECT_EQ(m_sound->GetEventSystem()->GetProjectCount(), 0u);
}

// A level's end unloads its group; an event another group still holds keeps its project, silent or not, so
// that it can be prepared again (a player made for the next level binds the same sounds).
TEST_F(SoundManagerTest, AProjectStaysWhileAnotherGroupHoldsOneOfItsEvents)
{
    // Two separate masks, so that one group can be unloaded while the other keeps its content.
    const std::uint32_t engine = GetContentGroupMask(HString("Engine"));
    const std::uint32_t scene = GetContentGroupMask(HString("Scene"));
    const ContentId kept(ProjectPath("Plain.fev"), HString("Loop/Hum"));
    ASSERT_TRUE(m_content->LoadSync(HString("Sound"), kept, engine, false));
    // An id without an event name stands for the project as a whole. The two groups thus hold the
    // same project through different ids, and unloading the scene must not take the event that the
    // engine group holds.
    ASSERT_TRUE(m_content->LoadSync(HString("Sound"), ContentId(ProjectPath("Plain.fev")), scene, false));
    m_content->UnloadContent(scene);
    EXPECT_TRUE(m_sound->IsProjectLoaded(ProjectPath("Plain.fev")));
    EXPECT_EQ(m_content->GetState(HString("Sound"), kept), ContentState::Loaded);
    SoundEvent hum;
    // Preparing after the unload shows that the project is still usable and not merely listed as
    // loaded.
    ASSERT_TRUE(m_sound->PrepareSoundEvent(kept, hum));
    ASSERT_TRUE(hum.Start(Vector3D(), Vector3D(), false));
    // The record owns this endless sound in spite of the false above. It is stopped first because
    // a playing instance would hold the project by itself and hide whether the group's release is
    // enough.
    hum.Stop(true);
    PlayFor(0.01f);
    // Once nothing holds it, the next pass releases it.
    m_content->UnloadContent(engine);
    EXPECT_FALSE(m_sound->IsProjectLoaded(ProjectPath("Plain.fev")));
    EXPECT_EQ(m_sound->GetEventSystem()->GetProjectCount(), 0u);
}

TEST_F(SoundManagerTest, TheMusicsProjectStaysWhileItsMusicIsSetUp)
{
    ASSERT_TRUE(LoadSound("Test.fev")); // a project with music sets the music up whichever type loads it
    EXPECT_TRUE(m_sound->HasMusicSystem());
    // Unlike the tests that load the project as music, there is no music content here for the pass
    // to unload. The music therefore stays set up, and it keeps its project loaded although no
    // group holds the project any more.
    m_content->UnloadContent(AllGroups);
    EXPECT_TRUE(m_sound->IsProjectLoaded(ProjectPath("Test.fev")));
    EXPECT_TRUE(m_sound->PlayMusicCue(HString("Title")));
}

TEST_F(SoundManagerTest, CategoryControlsFindCategoriesByName)
{
    ASSERT_TRUE(LoadSound("Test.fev"));
    EXPECT_TRUE(m_sound->SetCategoryVolume(HString("sfx"), 0.25f));
    EXPECT_FLOAT_EQ(m_sound->GetCategoryVolume(HString("sfx")), 0.25f);
    m_sound->SetMasterVolume(0.5f);
    // The master volume is the volume of the category named master, so both ways of reaching it
    // see the same value.
    EXPECT_FLOAT_EQ(m_sound->GetCategoryVolume(HString("master")), 0.5f);
    EXPECT_FALSE(m_sound->SetCategoryVolume(HString("voices"), 1.0f));
    // An unknown category reads as volume 0, the same as a silent one; the result of the setter is
    // what tells them apart.
    EXPECT_EQ(m_sound->GetCategoryVolume(HString("voices")), 0.0f);
    EXPECT_FALSE(m_sound->SetCategoryPaused(HString("voices"), true));

    SoundEvent click;
    ASSERT_TRUE(m_sound->PrepareSoundEvent(ContentId(ProjectPath("Test.fev"), HString("UI/Click")), click));
    ASSERT_TRUE(click.Start(Vector3D(), Vector3D(), true));
    // The volumes multiply: 0.5 of the event itself, 0.25 of sfx and 0.5 of master give 0.0625.
    EXPECT_FLOAT_EQ(Playing()[0].volume, 0.5f * 0.25f * 0.5f);
    m_sound->SetMasterPaused(true);
    EXPECT_TRUE(Playing()[0].paused);
    // Lifts through the category what was set through the master call, which shows that both
    // change one state.
    EXPECT_TRUE(m_sound->SetCategoryPaused(HString("master"), false));
    EXPECT_FALSE(Playing()[0].paused);
}

TEST_F(SoundManagerTest, WithoutAnAudioDeviceTheManagerWarnsAndPlaysOnTheSilentOutput)
{
    // The old manager has to go before the new one is made. Two at once would compete for the
    // sound memory pool, and the second would have no event system.
    delete m_sound;
    m_sound = nullptr;
    // SDL reads this variable when it opens its audio, so it must be set before the manager is
    // constructed. A driver name that SDL does not know makes opening the device fail.
    const Kestrum::Test::ScopedEnvironmentVariable driver("SDL_AUDIODRIVER", "kestrum-no-such-driver");
    m_sound = new SoundManager(SoundManager::Output::Device);
    ASSERT_NE(m_sound->GetEventSystem(), nullptr);
    EXPECT_TRUE(m_sound->IsUsingNullOutput());
    EXPECT_EQ(m_sound->GetEventSystem()->GetOutputType(), Audio::OutputType::NoSound);

    ASSERT_TRUE(LoadSound("Test.fev", "UI/Click"));
    SoundEvent click;
    ASSERT_TRUE(m_sound->PrepareSoundEvent(ContentId(ProjectPath("Test.fev"), HString("UI/Click")), click));
    ASSERT_TRUE(click.Start(Vector3D(), Vector3D(), true));
    // Instances are started and tracked on the silent output too, so game code need not know that
    // there is no device.
    EXPECT_EQ(Playing().size(), 1u);
    m_sound->UpdateListener(0.016f, m_camera);
}

TEST_F(SoundManagerTest, SoundTakesNoMemoryOutsideItsPool)
{
    // The manager's sound lives in its pool.
    EXPECT_TRUE(Audio::HasMemoryPool());
    ASSERT_TRUE(LoadSound("Test.fev", "UI/Click"));
    EXPECT_GT(m_sound->GetSoundMemoryUsage(), 0u);

    // A second manager finds the pool taken: it warns and the game runs without sound, rather than
    // taking sound memory from anywhere else.
    ::testing::internal::CaptureStderr();
    // Made while the first manager is still alive, with standard error captured to catch its
    // warning.
    SoundManager* const second = new SoundManager(SoundManager::Output::Manual);
    const std::string message = ::testing::internal::GetCapturedStderr();
    // Without the pool the second manager has no event system, so its calls must cope with a null
    // one: the music cue below fails instead of crashing.
    EXPECT_EQ(second->GetEventSystem(), nullptr);
    EXPECT_NE(message.find("the sound memory pool is taken already"), std::string::npos) << message;
    EXPECT_FALSE(second->PlayMusicCue(HString("Title")));
    // The global instance stays the first manager, both while the second exists and after it is
    // deleted.
    EXPECT_EQ(SoundManager::GetInstance(), m_sound);
    delete second;

    // The first manager plays on.
    EXPECT_EQ(SoundManager::GetInstance(), m_sound);
    // Loading and starting another event shows that deleting the second manager did not give back
    // the pool that the first one still uses.
    ASSERT_TRUE(LoadSound("Test.fev", "World/Hum"));
    SoundEvent hum;
    ASSERT_TRUE(m_sound->PrepareSoundEvent(ContentId(ProjectPath("Test.fev"), HString("World/Hum")), hum));
    EXPECT_TRUE(hum.Start(Vector3D(), Vector3D(), true));
}

TEST_F(SoundManagerTest, TheDummyAudioDriverIsAUsableDevice)
{
    delete m_sound;
    m_sound = nullptr;
    // The dummy driver of SDL opens like a real device and discards the sound. The manager must
    // therefore count it as a device and not fall back to its silent output, as it does for an
    // unknown driver.
    const Kestrum::Test::ScopedEnvironmentVariable driver("SDL_AUDIODRIVER", "dummy");
    m_sound = new SoundManager(SoundManager::Output::Device);
    ASSERT_NE(m_sound->GetEventSystem(), nullptr);
    EXPECT_FALSE(m_sound->IsUsingNullOutput());
    EXPECT_EQ(m_sound->GetEventSystem()->GetOutputType(), Audio::OutputType::Device);
}

// The van's hum sits in a category under "sound", the teaser's music in "music" beside the van's radio category:
// a paused category silences its events in the mix, a paused parent silences its children, and the others play on.
TEST_F(SoundManagerTest, APausedCategoryIsReportedAndSilencesItsEventsInTheMix)
{
    // The file has to be written before the load below. Neither event is put into music/rvmusic,
    // which makes that category a control: pausing it must change nothing.
    Kestrum::Test::WriteTextFile(m_folder.GetPath() / "Data" / "Content" / "Sound" / "Van.fev",
                                 "[Project]\nName=Van\n[Category sound]\n[Category sound/rvsound]\nParent=sound\n"
                                 "[Category music]\n[Category music/rvmusic]\nParent=music\n"
                                 "[Event Van/Hum]\nCategory=sound/rvsound\nWave=level.wav\nMode=2D\nLoop=1\n"
                                 "[Event Music/EndGame]\nCategory=music\nWave=tone.wav\nMode=2D\nLoop=1\n");
    ASSERT_TRUE(LoadSound("Van.fev"));
    SoundEvent hum;
    SoundEvent music;
    ASSERT_TRUE(m_sound->PrepareSoundEvent(ContentId(ProjectPath("Van.fev"), HString("Van/Hum")), hum));
    ASSERT_TRUE(m_sound->PrepareSoundEvent(ContentId(ProjectPath("Van.fev"), HString("Music/EndGame")), music));
    ASSERT_TRUE(hum.Start(Vector3D(), Vector3D(), true));
    ASSERT_TRUE(music.Start(Vector3D(), Vector3D(), true));
    // The mean level of the later half of a short recording (both waves are steady and loop).
    const auto level = [this] {
        // Each call also moves the mix forward. The first half is recorded but left out of the
        // mean, which keeps the samples right after a pause or resume from disturbing it.
        const std::vector<float> left = Record(0.05f);
        double sum = 0.0;
        for (std::size_t i = left.size() / 2; i < left.size(); ++i)
            sum += std::fabs(left[i]);
        return sum / static_cast<double>(left.size() - left.size() / 2);
    };
    const double both = level();
    ASSERT_GT(both, 0.0);
    // Measures each sound alone by pausing the other's category and resuming it before the next
    // measurement. These levels are what the cases below are compared with.
    ASSERT_TRUE(m_sound->SetCategoryPaused(HString("music"), true));
    const double humOnly = level();
    ASSERT_TRUE(m_sound->SetCategoryPaused(HString("music"), false));
    ASSERT_TRUE(m_sound->SetCategoryPaused(HString("sound/rvsound"), true));
    const double musicOnly = level();
    ASSERT_TRUE(m_sound->SetCategoryPaused(HString("sound/rvsound"), false));
    EXPECT_GT(humOnly, 0.0);
    EXPECT_GT(musicOnly, 0.0);
    // The mean absolute levels add up because the two steady waves do not cancel each other. It
    // also shows that both sounds came back in full after their pauses.
    EXPECT_NEAR(both, humOnly + musicOnly, 1e-3);

    struct Case {
        std::vector<const char*> paused;
        double expected;
    };
    // Pausing the parent sound silences the hum in its child category just as pausing the child
    // does, so both give the level of the music alone.
    const Case cases[] = {
        {{}, both},
        {{"sound/rvsound"}, musicOnly},
        {{"sound"}, musicOnly},
        {{"music/rvmusic"}, both},
        {{"sound/rvsound", "music/rvmusic"}, musicOnly},
        {{"sound/rvsound", "music"}, 0.0},
    };
    for (const Case& test : cases) {
        for (const char* const name : test.paused)
            ASSERT_TRUE(m_sound->SetCategoryPaused(HString(name), true));
        // Asks all four categories, since each must report its own setting and not what it
        // inherits: with sound paused, sound/rvsound is silent but still reports that it is not
        // paused.
        for (const char* const name : {"sound", "sound/rvsound", "music", "music/rvmusic"}) {
            // Compares as strings, because comparing the two char pointers would compare addresses
            // and not names.
            const bool asked = std::find_if(test.paused.begin(), test.paused.end(), [name](const char* paused) {
                                   return std::string(paused) == name;
                               }) != test.paused.end();
            EXPECT_EQ(m_sound->IsCategoryPaused(HString(name)), asked) << name;
        }
        EXPECT_NEAR(level(), test.expected, 1e-3) << test.paused.size() << " paused";
        // Undoes the pauses of this case, as the categories and both sounds are shared by all
        // cases.
        for (const char* const name : test.paused)
            m_sound->SetCategoryPaused(HString(name), false);
    }
    // An unknown category counts as not paused.
    EXPECT_FALSE(m_sound->IsCategoryPaused(HString("voices")));
}

} // namespace
} // namespace Kestrum::SoundTest
