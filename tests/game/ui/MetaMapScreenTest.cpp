#include "core/files/FileManager.h"
#include "engine/sound/SoundEvent.h"
#include "engine/sound/SoundManager.h"
#include "core/settings/IniFile.h"
#include "game/ui/GUIMovies.h"
#include "game/ui/GUIScreen_MetaMap.h"
#include "game/ui/GUISounds.h"
#include "platform/input/KeyNumbers.h"
#include "platform/input/PlatformInput.h"
#include "platform/sound/Event.h"
#include "tests/engine/input/InputManagerTestSupport.h"
#include "tests/game/ui/MetaMapTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

using Calls = std::vector<std::string>;

class MetaMapScreenTest : public MetaMapFixture {
protected:
    // The map on Adventure3's mission view, its first two missions done (nodes 1, 2 and 4 selectable), node 2
    // selected.
    GUIScreen_MetaMap* OpenOnMissions()
    {
        world.Profile(0).SetLastLocalMission(MetaMapKey("Adventure3", 1));
        FakeMetaMapWorld::Complete(world.Profile(0), "Adventure3", 2);
        GUIScreen_MetaMap* const map = Open();
        if (map)
            map->OnMouseOver(HString("node2"));
        return map;
    }
};

TEST_F(MetaMapScreenTest, OneMapAtATimeMarksItsDriverUntilItCloses)
{
    EXPECT_FALSE(ShowMetaMapScreen(-1));
    EXPECT_FALSE(ShowMetaMapScreen(4));
    ASSERT_TRUE(ShowMetaMapScreen(1));
    EXPECT_FALSE(ShowMetaMapScreen(0)) << "the first map is not pushed yet but exists";
    world.players[1] = true;
    Frame();
    GUIScreen_MetaMap* const map = Map();
    ASSERT_NE(map, nullptr);
    EXPECT_FALSE(ShowMetaMapScreen(0));
    EXPECT_EQ(map->GetDriver(), 1);
    EXPECT_EQ(map->GetControllingDevice(), 1);
    EXPECT_EQ(world.Take(), (Calls{"terminal off", "mark 1 on"}));
    EXPECT_TRUE(world.marks[1]);

    TestPadDevice other(0);
    TestPadDevice driver(1);
    Raise("GUI.MetaMap.Back", &other);
    Raise("GUI.MetaMap.Select", &other);
    Raise("GUI.MetaMap.Back", static_cast<InputDevice*>(nullptr));
    EXPECT_FALSE(map->IsClosing()) << "only the driver's device moves the map";
    EXPECT_EQ(map->GetView(), GUIScreen_MetaMap::WorldView);
    Raise("GUI.MetaMap.Back", &driver);
    EXPECT_TRUE(map->IsClosing());
    EXPECT_EQ(map->GetSoundPlayCount(GUIScreen_MetaMap::WorldBackSound), 1u);
    Frame();
    EXPECT_EQ(Map(), nullptr);
    EXPECT_EQ(world.Take(), (Calls{"save 1", "mark 1 off", "terminal on"})) << "closing ends a new profile's tutorial";
    EXPECT_FALSE(world.marks[1]);
    EXPECT_TRUE(ShowMetaMapScreen(0)) << "closed, it opens again";
}

// The movie's components and selection manager reach the map through the listeners the opening adds.
TEST_F(MetaMapScreenTest, TheMoviesEventsReachTheMap)
{
    world.leaderboard = 7;
    GUIScreen_MetaMap* const map = Open();
    ASSERT_NE(map, nullptr);
    world.Take();
    // The source's fire(type, event) with the movie's value "_root.args.<argument>", or a new object.
    const auto fire = [&](const char* source, const char* type, const char* argument) {
        Movie::MovieView& movie = *map->GetMovie();
        FlashValue args[2];
        movie.CreateString(&args[0], type);
        if (*argument)
            ASSERT_TRUE(movie.GetVariable(&args[1], (std::string("_root.args.") + argument).c_str())) << argument;
        else
            movie.CreateObject(&args[1]);
        FlashValue result;
        ASSERT_TRUE(movie.Invoke((std::string("_root.") + source + ".fire").c_str(), &result, args, 2)) << source;
        Frame();
    };
    fire("goSelectionManager", "MouseOver", "adventure3");
    EXPECT_EQ(map->GetSelectedAdventure(), HString("Adventure3"));
    fire("goSelectionManager", "AnalogStickNavigation", "down");
    EXPECT_EQ(map->GetSelectedAdventure(), HString("Adventure4"));
    fire("$difficulty_hard", "click", "");
    EXPECT_EQ(map->GetDifficulty(), 1);
    EXPECT_EQ(map->GetSelectedAdventure(), HString("Adventure10"));
    fire("$difficulty_insane", "click", "");
    EXPECT_EQ(map->GetDifficulty(), 2);
    fire("$difficulty_normal", "click", "");
    EXPECT_EQ(map->GetDifficulty(), 0);
    fire("goSelectionManager", "MouseSelect", "adventure1");
    EXPECT_EQ(map->GetView(), GUIScreen_MetaMap::MissionView);
    fire("viewleaderboard.$metamap_view_leaderboard", "click", "");
    EXPECT_EQ(world.Take(), (Calls{"leaderboard 0 7 0"}));
    fire("oScreen", "PathNavigationComplete", "");
    fire("$helpbar_back", "click", "");
    EXPECT_EQ(map->GetView(), GUIScreen_MetaMap::WorldView);
    EXPECT_EQ(map->GetSelectedAdventure(), HString("Adventure1"));
    fire("$helpbar_back", "click", "");
    EXPECT_EQ(Map(), nullptr);
}

// A driver who has no player (left, not yet spawned) closes the map with the back sound wherever the map needs
// the player, and the driver mark goes at once.
TEST_F(MetaMapScreenTest, ADriverWithoutAPlayerClosesTheMap)
{
    struct Case {
        const char* name;
        bool missionView;
        // What the driver does after the player left ("" for nothing: the next frame); null: the player is gone
        // at opening.
        const char* step;
    };
    const Case cases[] = {
        {"at the first frame", false, nullptr},
        {"entering an adventure", false, "GUI.MetaMap.Select"},
        {"confirming a mission", true, "GUI.MetaMap.Select"},
        {"the next frame", true, ""},
    };
    for (const Case& test : cases) {
        world.ResetProfile(0);
        world.players[0] = test.step != nullptr;
        if (test.missionView) {
            world.Profile(0).SetLastLocalMission(MetaMapKey("Adventure1", 0));
            FakeMetaMapWorld::Complete(world.Profile(0), "Adventure1", 1);
        }
        ASSERT_TRUE(ShowMetaMapScreen(0)) << test.name;
        Frame();
        GUIScreen_MetaMap* const map = Map();
        ASSERT_NE(map, nullptr) << test.name;
        if (test.step) {
            EXPECT_EQ(map->GetView(), test.missionView ? GUIScreen_MetaMap::MissionView : GUIScreen_MetaMap::WorldView);
            world.players[0] = false;
            TestPadDevice driver(0);
            if (*test.step)
                Raise(test.step, &driver);
            else
                map->Advance(0.0f);
        }
        EXPECT_TRUE(map->IsClosing()) << test.name;
        EXPECT_EQ(map->GetSoundPlayCount(GUIScreen_MetaMap::WorldBackSound), 1u) << test.name;
        EXPECT_EQ(map->GetDriver(), GUIScreen_MetaMap::NoDriver) << test.name;
        EXPECT_EQ(world.Take(), (Calls{"terminal off", "mark 0 on", "mark 0 off", "terminal on"})) << test.name;
        Frame();
        EXPECT_EQ(Map(), nullptr) << test.name;
        EXPECT_TRUE(world.Take().empty()) << test.name << ": the mark is not cleared twice";
    }
    world.players[0] = true;
}

// The developer flow may open the map before the player has spawned: that map waits for the player instead of
// closing, then opens as usual.
TEST_F(MetaMapScreenTest, TheDeveloperFlowWaitsForTheDriversPlayer)
{
    world.players[0] = false;
    ShowMetaMapScreenForFirstUser();
    Frame();
    GUIScreen_MetaMap* const map = Map();
    ASSERT_NE(map, nullptr);
    Frame();
    EXPECT_FALSE(map->IsClosing());
    EXPECT_FALSE(map->IsInitialised());
    EXPECT_EQ(map->GetDriver(), 0);
    world.players[0] = true;
    Frame();
    EXPECT_TRUE(map->IsInitialised());
    EXPECT_EQ(map->GetSelectedAdventure(), HString("Adventure1"));
    EXPECT_FALSE(map->IsClosing());
}

// A click on a node that may not hold the selection changes nothing; a click on a selectable node confirms its
// mission, not the selected one.
TEST_F(MetaMapScreenTest, AClickOnALockedNodeIsIgnored)
{
    GUIScreen_MetaMap* const map = OpenOnMissions();
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->GetSelectedMissionNode(), 2);
    world.Take();
    for (const char* const argument : {"node5", "node3", "unnamed", "numbered", "adventure2", ""}) {
        Raise("GUI.MetaMap.MouseSelect", argument);
        EXPECT_FALSE(map->IsClosing()) << argument;
        EXPECT_EQ(map->GetSelectedMissionNode(), 2) << argument;
        EXPECT_EQ(map->GetSoundPlayCount(GUIScreen_MetaMap::AdventureSelectSound), 0u) << argument;
        EXPECT_TRUE(world.Take().empty()) << argument;
    }
    Raise("GUI.MetaMap.MouseSelect", "node4");
    EXPECT_TRUE(map->IsClosing());
    EXPECT_EQ(map->GetSoundPlayCount(GUIScreen_MetaMap::AdventureSelectSound), 1u);
    EXPECT_EQ(world.Take(), (Calls{"save 0", "mission Adventure3 3"})) << "a new profile's tutorial ends with it";
    Raise("GUI.MetaMap.MouseSelect", "node4");
    EXPECT_TRUE(world.Take().empty()) << "a closing map takes no more input";
    Frame();
    EXPECT_EQ(Map(), nullptr);
    EXPECT_EQ(world.Take(), (Calls{"mark 0 off", "terminal on"}));
}

// The tutorial: the welcome on the world view, the missions popup on the mission view, ended by a confirmed
// mission or by Back; the profile's flag goes and the profile is saved when its slot is ready.
TEST_F(MetaMapScreenTest, TheTutorialRunsOnceForTheDriver)
{
    struct Case {
        const char* name;
        std::uint32_t localPlayers;
        bool slotReady;
        bool enter;         // the driver enters the first adventure first
        const char* ending; // "confirm" or "back"
        bool running;       // the tutorial runs at all
        Calls calls;        // the world's calls from the ending on
    };
    const Case cases[] = {
        {"ended by a confirmed mission", 1, true, true, "confirm", true, {"save 0", "mission Adventure1 0"}},
        {"ended by back", 2, true, true, "back", true, {"save 0"}},
        {"ended by closing the map", 1, true, false, "back", true, {"save 0"}},
        {"the slot not ready: no save", 1, false, true, "back", true, {}},
        {"three local players: no tutorial", 3, true, true, "back", false, {}},
    };
    for (const Case& test : cases) {
        world.ResetProfile(0);
        world.Profile(0).SetShowTutorialInMetaMap(true);
        world.localPlayers = test.localPlayers;
        world.slotReady[0] = test.slotReady;
        GUIScreen_MetaMap* const map = Open();
        ASSERT_NE(map, nullptr) << test.name;
        EXPECT_EQ(map->IsTutorialRunning(), test.running) << test.name;
        EXPECT_EQ(map->GetView(), GUIScreen_MetaMap::WorldView) << test.name;
        TestPadDevice driver(0);
        if (test.enter) {
            Raise("GUI.MetaMap.Select", &driver);
            Frame();
            EXPECT_EQ(map->GetView(), GUIScreen_MetaMap::MissionView) << test.name;
            EXPECT_EQ(map->IsTutorialRunning(), test.running) << test.name << ": the missions popup";
        }
        world.Take();
        if (std::string(test.ending) == "confirm") {
            Raise("GUI.MetaMap.Select", &driver);
            EXPECT_FALSE(map->IsTutorialRunning()) << test.name;
        } else if (!test.enter) {
            Raise("GUI.MetaMap.Back", &driver);
            EXPECT_TRUE(map->IsClosing()) << test.name;
            EXPECT_FALSE(map->IsTutorialRunning()) << test.name;
        } else {
            Raise("GUI.MetaMap.Back", &driver);
            EXPECT_TRUE(map->IsTutorialDismissed()) << test.name;
            EXPECT_EQ(map->IsTutorialRunning(), test.running) << test.name << ": until the next frame";
            Frame();
            EXPECT_FALSE(map->IsTutorialRunning()) << test.name;
        }
        EXPECT_EQ(world.Take(), test.calls) << test.name;
        EXPECT_EQ(world.Profile(0).GetShowTutorialInMetaMap(), !test.running) << test.name;
        while (Map() && !Map()->IsClosing())
            Map()->Back();
        Frame();
        ASSERT_EQ(Map(), nullptr) << test.name;
        world.Take();
    }
}

// Each sound of the section plays when its moment comes, counted by index; the section's twelve references come
// from the UI package's settings.
TEST_F(MetaMapScreenTest, SoundsPlayByIndexAndTheLeaderboardOpensForTheDriver)
{
    world.leaderboard = 7;
    world.playerCount = 3;
    GUIScreen_MetaMap* const map = Open();
    ASSERT_NE(map, nullptr);
    for (std::int32_t index = 0; index < GUIScreen_MetaMap::SoundCount; ++index)
        EXPECT_TRUE(map->GetSoundRef(index).IsValid()) << GUIScreen_MetaMap::SoundKeys[index];
    TestPadDevice driver(0);
    Raise("GUI.MetaMap.ViewLeaderboard", &driver);
    Raise("GUI.MetaMap.ChangeDifficulty", &driver);
    Raise("GUI.MetaMap.ChangeDifficultyNormal", "");
    Raise("GUI.MetaMap.Select", &driver);
    map->RequestSelectNext();
    Frame();
    Raise("GUI.MetaMap.MouseViewLeaderboard", "");
    Raise("GUI.MetaMap.Back", &driver);
    Raise("GUI.MetaMap.PathNavigationComplete", "");
    using Sound = GUIScreen_MetaMap::SoundIndex;
    const struct {
        Sound sound;
        std::uint32_t plays;
    } expected[] = {
        {Sound::EngineStartSound, 1},         {Sound::AppearSound, 1},
        {Sound::WorldSelectSound, 1},         {Sound::WorldDifficultySound, 0},
        {Sound::WorldBackSound, 0},           {Sound::AdventureRolloverSound, 1},
        {Sound::AdventureSelectSound, 0},     {Sound::AdventureDifficultySound, 2},
        {Sound::AdventureBackSound, 1},       {Sound::AdventureLeaderboardSound, 1},
    };
    for (const auto& entry : expected)
        EXPECT_EQ(map->GetSoundPlayCount(entry.sound), entry.plays) << GUIScreen_MetaMap::SoundKeys[entry.sound];
    EXPECT_EQ(world.Take(), (Calls{"terminal off", "mark 0 on", "leaderboard 0 7 0"}))
        << "the leaderboard opens only from the mission view";
    EXPECT_EQ(world.lookups, (std::vector<std::string>{"Adventure1 0 3 0"}));

    world.leaderboard = -1;
    Raise("GUI.MetaMap.Select", &driver);
    Raise("GUI.MetaMap.ViewLeaderboard", &driver);
    EXPECT_EQ(map->GetSoundPlayCount(GUIScreen_MetaMap::AdventureLeaderboardSound), 1u) << "no board, no sound";
    EXPECT_TRUE(world.Take().empty());
}

} // namespace
} // namespace Kestrum::Test

namespace Kestrum::Test {
namespace {

// The map with the sample's sound project behind its references, mixed only on request.
class MetaMapSoundTest : public MetaMapFixture {
protected:
    void SetUp() override
    {
        MetaMapFixture::SetUp();
        ASSERT_TRUE(FileManager::GetInstance()->MountPackage(String(KESTRUM_CONTENT_DIR "/Data/PC_Sound.sar")));
        m_sound = new SoundManager(SoundManager::Output::Manual);
    }
    void TearDown() override
    {
        delete m_sound;
        MetaMapFixture::TearDown();
    }

    SoundManager* m_sound = nullptr;
};

// The engine hums from the opening until the map closes; the travel sound is let go on "duration" when the
// vehicle arrives.
TEST_F(MetaMapSoundTest, TheEngineHumsUntilTheMapClosesAndTheTravelSoundIsKeyedOff)
{
    GUIScreen_MetaMap* const map = Open();
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->GetEngineSound().IsActive());
    map->PlayTravelSound();
    auto& travel = const_cast<SoundEvent&>(map->GetTravelSound());
    ASSERT_TRUE(travel.IsActive());
    Audio::EventParameter* const duration = travel.GetParameter(HString("duration"));
    ASSERT_NE(duration, nullptr);
    EXPECT_FALSE(duration->IsKeyedOff());
    Raise("GUI.MetaMap.PathNavigationComplete", "");
    EXPECT_TRUE(duration->IsKeyedOff());
    TestPadDevice driver(0);
    Raise("GUI.MetaMap.Back", &driver);
    EXPECT_FALSE(map->GetEngineSound().IsActive());
    Frame();
    EXPECT_EQ(Map(), nullptr);
}

} // namespace
} // namespace Kestrum::Test

namespace Kestrum::Test {
namespace {

// Each reference is read on its own: a missing or unusable key leaves that one empty and the answer false, and
// nothing of an earlier read stays behind.
TEST(GUISoundsTest, ReferencesAreReadOneByOne)
{
    IniFile ini;
    ASSERT_TRUE(ini.ParseText(String("[Sounds]\n"
                                     "First=(SoundProject=Audio\\\\Corvane.fev, SoundName=UI/Click)\n"
                                     "Second=(SoundName=UI/Back)\n"
                                     "Fourth=(SoundProject=Audio\\\\Corvane.fev, SoundName=UI/Back)\n"),
                              String("gui.ini"), false));
    const IniSection* const section = ini.GetSection(String("Sounds"));
    ASSERT_NE(section, nullptr);
    const char* const keys[] = {"First", "Second", "Third", "Fourth"};
    SoundEventRef references[4];
    for (SoundEventRef& reference : references)
        ASSERT_TRUE(FromString(String("(SoundProject=Audio\\\\Old.fev, SoundName=Old/Sound)"), reference));
    EXPECT_FALSE(LoadSoundEventRefs(*section, keys, references, 4));
    const bool read[] = {true, false, false, true};
    for (std::uint32_t index = 0; index < 4; ++index)
        EXPECT_EQ(references[index].IsValid(), read[index]) << keys[index];
    EXPECT_EQ(references[3].eventName, HString("UI/Back"));
    EXPECT_TRUE(LoadSoundEventRefs(*section, keys, references, 1));
    SoundEvent sound;
    EXPECT_FALSE(BindSoundEventRef(0, references, sound)) << "no sound manager";
    EXPECT_FALSE(BindSoundEventRef(1, references, sound)) << "an empty reference";
}

} // namespace
} // namespace Kestrum::Test

namespace Kestrum::Test {
namespace {

// The map over the packed "MetaMap" movie: its arrow keys and the pointer on an adventure's button reach the map.
class MetaMapMovieTest : public MetaMapFixture {
protected:
    MetaMapMovieTest() { m_packagedMovie = true; }
};

TEST_F(MetaMapMovieTest, ArrowKeysAndClicksOfTheMovieMoveTheMap)
{
    if (!IsGUIMovieInPackage(String(GUIScreen_MetaMap::ScreenName)))
        GTEST_SKIP() << "the UI package has no world map movie";
    // The tutorial's pop-up would hold the movie's navigation (see the test below).
    world.Profile(0).SetShowTutorialInMetaMap(false);
    GUIScreen_MetaMap* const map = Open();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->GetMovie(), nullptr);
    EXPECT_EQ(map->GetSelectedAdventure(), HString("Adventure1"));
    PressKey(KeyDown);
    Frame();
    EXPECT_EQ(map->GetSelectedAdventure(), HString("Adventure2"));
    PressKey(KeyUp);
    Frame();
    PressKey(KeyLeft);
    Frame();
    EXPECT_EQ(map->GetSelectedAdventure(), HString("Adventure6"));
    Movie::MovieView& movie = *map->GetMovie();
    FlashValue release;
    ASSERT_TRUE(movie.GetVariable(&release, "_root.Adventure01.adv_btn.onRelease"));
    FlashValue result;
    ASSERT_TRUE(movie.Invoke("_root.Adventure01.adv_btn.onRelease", &result, nullptr, 0));
    Frame();
    EXPECT_EQ(map->GetView(), GUIScreen_MetaMap::MissionView);
    EXPECT_EQ(map->GetSelectedAdventure(), HString("Adventure1"));
}

// A new driver's welcome pop-up holds the movie's arrows; the confirm binding still enters the first adventure, and
// Back from its missions dismisses the pop-up in the next frame and gives the arrows back.
TEST_F(MetaMapMovieTest, TheTutorialPopupHoldsTheArrowsUntilItIsDismissed)
{
    if (!IsGUIMovieInPackage(String(GUIScreen_MetaMap::ScreenName)))
        GTEST_SKIP() << "the UI package has no world map movie";
    GUIScreen_MetaMap* const map = Open();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->GetMovie(), nullptr);
    ASSERT_TRUE(map->IsTutorialRunning());
    const auto popupAlpha = [&] {
        const FlashValue alpha = map->GetFlash().GetVariable(String("_root.tutorial._alpha"));
        return alpha.IsNumber() ? alpha.GetNumber() : -1.0;
    };
    EXPECT_EQ(popupAlpha(), 100.0);
    PressKey(KeyDown);
    Frame();
    EXPECT_EQ(map->GetSelectedAdventure(), HString("Adventure1"));

    TestPadDevice driver(0);
    Raise("GUI.MetaMap.Select", &driver);
    EXPECT_EQ(map->GetView(), GUIScreen_MetaMap::MissionView);
    Frame();
    EXPECT_EQ(popupAlpha(), 100.0) << "the missions pop-up";
    Raise("GUI.MetaMap.Back", &driver);
    Frame();
    EXPECT_EQ(map->GetView(), GUIScreen_MetaMap::WorldView);
    EXPECT_FALSE(map->IsTutorialRunning());
    EXPECT_FALSE(world.Profile(0).GetShowTutorialInMetaMap());
    EXPECT_EQ(popupAlpha(), 0.0);
    PressKey(KeyDown);
    Frame();
    EXPECT_EQ(map->GetSelectedAdventure(), HString("Adventure2"));
}

} // namespace
} // namespace Kestrum::Test

namespace Kestrum::Test {
namespace {

// The map with the game's own key bindings read by the input manager.
class MetaMapKeysTest : public MetaMapFixture {
protected:
    void SetUp() override
    {
        WriteTextFile(m_folder.GetPath() / "Data" / "Config" / "input.ini",
                      ReadTextFile(KESTRUM_SCRIPTS_DIR "/../packages/Config/input.ini"));
        MetaMapFixture::SetUp();
        ASSERT_TRUE(InputManager::Create());
        DirectInputDeviceEnumerator keyboardAndMouse;
        InputManager::GetInstance()->EnumerateDevices(keyboardAndMouse);
    }
    void TearDown() override
    {
        InputManager::Destroy();
        MetaMapFixture::TearDown();
    }

    // The key pressed in one frame and released in the next; the screens advance after the input each time.
    void Tap(std::uint8_t key)
    {
        for (const bool down : {true, false}) {
            PlatformInput::InjectKey(key, down);
            InputManager::GetInstance()->Tick(1.0f / 60.0f, false);
            Frame();
        }
    }

    PlatformInput::ScopedInputInjection m_injection;
};

// Enter and Backspace confirm and go back; Home changes the path and PageDown opens the mission's leaderboard.
TEST_F(MetaMapKeysTest, TheKeysOfTheBindingsDriveTheMap)
{
    world.leaderboard = 7;
    GUIScreen_MetaMap* const map = Open();
    ASSERT_NE(map, nullptr);
    Frame();
    world.Take();
    Tap(PlatformInput::KeyHome);
    EXPECT_EQ(map->GetDifficulty(), 1);
    EXPECT_EQ(map->GetSelectedAdventure(), HString("Adventure7"));
    Tap(PlatformInput::KeyNext);
    EXPECT_TRUE(world.Take().empty()) << "no leaderboard on the world view";
    Tap(PlatformInput::KeyReturn);
    EXPECT_EQ(map->GetView(), GUIScreen_MetaMap::MissionView);
    Tap(PlatformInput::KeyNext);
    EXPECT_EQ(world.Take(), (Calls{"leaderboard 0 7 0"}));
    Tap(PlatformInput::KeyBack);
    EXPECT_EQ(map->GetView(), GUIScreen_MetaMap::WorldView);
    Tap(PlatformInput::KeyBack);
    EXPECT_TRUE(map->IsClosing());
    Frame();
    EXPECT_EQ(Map(), nullptr);
}

} // namespace
} // namespace Kestrum::Test
