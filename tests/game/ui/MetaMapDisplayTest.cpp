#include "tests/game/ui/MetaMapDisplayTestSupport.h"

#include "game/hud/HUDMovie.h"
#include "platform/flash/PixelBufferRenderer.h"

#include <string>
#include <utility>
#include <vector>

namespace Kestrum::Test {
namespace {

using MetaMapDisplayTest = MetaMapDisplayFixture;

std::string NodePath(std::int32_t node)
{
    return "mission_mode_icons.node" + std::to_string(node);
}

// Every member the map writes is in the packed movie, the copies the movie's script makes included, and loading it
// raised no script error.
TEST_F(MetaMapDisplayTest, ThePackedMovieHasEveryMemberTheMapWrites)
{
    SetAdventures();
    Open();
    std::vector<std::string> paths = {"theRV.difficulty_text", "theRV.icon", "map_difficulties",
                                      "legend.gamertag", "legend.player_level_text", "legend.star_progress_text",
                                      "legend.PlayerIcon", "viewleaderboard.$metamap_view_leaderboard",
                                      "$helpbar_back", "mission_mask", "mission_mode_icons.mission_path_normal",
                                      "mission_mode_icons.mission_path_hard", "mission_mode_icons.mission_path_insane",
                                      "tutorial.text.header", "tutorial.text.tutorial_text", "tutorial.arrow",
                                      "goSelectionManager.EnableNavigation", "oScreen.addEventListener"};
    for (const char* difficulty : {"normal", "hard", "insane"}) {
        paths.push_back(std::string("$difficulty_") + difficulty + ".splat");
        for (int k = 1; k <= 6; ++k)
            paths.push_back(std::string("paths_") + difficulty + ".path_" + std::to_string(k) +
                            ".label.adventure_name");
    }
    for (int n = 1; n <= 18; ++n) {
        for (const char* member : {"adv_btn", "level_text_container.textfield", "star_count.star_label",
                                   "factory_difficulty_bg", "adventure_lock_icon.star_lock", "factory_x_icon"})
            paths.push_back(Clip(n) + "." + member);
    }
    for (int node = 1; node <= 5; ++node) {
        paths.push_back(NodePath(node) + ".map_name");
        paths.push_back(NodePath(node) + ".stars");
    }
    for (const std::string& path : paths)
        EXPECT_FALSE(Get(path).IsUndefined()) << path;
    EXPECT_TRUE(m_map->GetMovie()->GetScriptErrors().empty()) << m_map->GetMovie()->GetScriptErrors().front();
}

// Each difficulty shows its own six adventure clips with enabled buttons and hides the other twelve with disabled
// ones; an adventure the list disables is hidden on its own path too.
TEST_F(MetaMapDisplayTest, TheWorldViewShowsTheSixAdventuresOfItsPath)
{
    SetAdventures();
    Open();
    for (const std::int32_t difficulty : {1, 0, 2}) {
        MetaMapDisplayTestAccess::SetDifficulty(*m_map, difficulty);
        m_map->DrawWorldMap();
        for (std::int32_t n = 1; n <= 18; ++n) {
            const bool onPath = (n - 1) / 6 == difficulty;
            const FlashValue disabled = Get(Clip(n) + ".adv_btn._disabled");
            EXPECT_EQ(Visible(Clip(n)), onPath && n != 4) << "difficulty " << difficulty << ", " << Clip(n);
            EXPECT_TRUE(disabled.IsBool() && disabled.GetBool() == !onPath) << "difficulty " << difficulty << ", "
                                                                             << Clip(n);
        }
        EXPECT_FALSE(Visible("viewleaderboard"));
        EXPECT_TRUE(m_map->IsInitialised());
        EXPECT_TRUE(m_map->IsPathDrawPending());
    }
}

// An adventure's state, stars, lock and required level follow the driver's progress and the selection, matched to
// its clip by number ("Adventure2" draws into "Adventure02").
TEST_F(MetaMapDisplayTest, AdventureClipsShowProgressLocksAndSelection)
{
    SetAdventures();
    Driver().SetCareerNumStars(10);
    FakeMetaMapWorld::Complete(Driver(), "Adventure1", 2, 5);
    Driver().MarkAdventureSeen(HString("Adventure1"));
    // Another player finished adventure 2: beaten for the driver, who has seen it.
    PlayerProfile other;
    FakeMetaMapWorld::Complete(other, "Adventure2", 3, 1);
    m_world.remoteProfiles.push_back(&other);
    Open();

    const struct {
        const char* selected;
        const char* clip;
        const char* state;
        const char* stars;
    } cases[] = {
        {"Adventure1", "Adventure01", "selected", "10 / 25"},
        {"Adventure1", "Adventure02", "new", "0 / 15"},
        {"Adventure1", "Adventure03", "locked", nullptr},
        {"Adventure3", "Adventure03", "lockedselected", nullptr},
        {"Adventure2", "Adventure01", "unlocked", "10 / 25"},
        {"Adventure2", "Adventure02", "newselected", "0 / 15"},
        {"Adventure2", "SeenAdventure02", "beaten_selected", "0 / 15"},
        {"Adventure1", "SeenAdventure02", "beaten", "0 / 15"},
    };
    for (const auto& row : cases) {
        std::string clip = row.clip;
        if (clip.rfind("Seen", 0) == 0) {
            Driver().MarkAdventureSeen(HString("Adventure2"));
            clip = clip.substr(4);
        }
        m_map->SelectAdventure(HString(row.selected));
        m_map->DrawWorldMap();
        EXPECT_EQ(Shown(clip), row.state) << row.selected << " selected, " << row.clip;
        if (row.stars) {
            EXPECT_EQ(Text(clip + ".star_count.star_label"), row.stars) << row.clip;
        }
        EXPECT_EQ(Shown(clip + ".factory_x_icon"), "normal") << row.clip;
    }
    // The locked adventure shows the level its missions need, on the lock and under the clip.
    EXPECT_EQ(Text("Adventure03.adventure_lock_icon.star_lock"), "12");
    EXPECT_EQ(Text("Adventure03.level_text_container.textfield"), "12");
    EXPECT_EQ(Shown("Adventure03.adventure_lock_icon"), "normal");
    EXPECT_EQ(Text("Adventure01.level_text_container.textfield"), "0");

    // On the hard path the selected adventure's background and the icons take the hard label.
    MetaMapDisplayTestAccess::SetDifficulty(*m_map, 1);
    Driver().MarkAdventureSeen(HString("Adventure7"));
    m_map->SelectAdventure(HString("Adventure7"));
    m_map->DrawWorldMap();
    EXPECT_EQ(Shown("Adventure07"), "selected");
    EXPECT_EQ(Shown("Adventure07.factory_difficulty_bg"), "hard");
    EXPECT_EQ(Shown("Adventure08.factory_x_icon"), "hard");
}

// Without a player for the driver the map still shows the path's adventures, but writes nothing of a player.
TEST_F(MetaMapDisplayTest, ADriverWithoutAPlayerGetsOnlyThePathsVisibility)
{
    SetAdventures();
    Open(1);
    // The first frame wrote the legend; the draws below must not write it again.
    HUDMovie::SetText(Get("legend.gamertag"), "");
    m_world.players[0] = false;
    m_map->SelectAdventure(HString("Adventure7"));
    m_map->DrawWorldMap();
    EXPECT_TRUE(Visible("Adventure07"));
    EXPECT_FALSE(Visible("Adventure01"));
    EXPECT_EQ(Text("Adventure07.star_count.star_label"), "");
    EXPECT_EQ(Text("legend.gamertag"), "");
    EXPECT_EQ(Shown("theRV"), "hard");
    m_map->ShowMissionView(true);
    EXPECT_EQ(Text(NodePath(1) + ".map_name"), "Adventure7_mission1");
    EXPECT_EQ(Shown(NodePath(1)), "locked");
}

// The path to the selected adventure draws in the next frame, in its difficulty's group with the adventure's name;
// the other five of the group go, the other groups hide; when it has drawn the vehicle stands at the adventure and
// the movie reports it once (the first frame's path to adventure 1, still drawing on the hidden normal path when
// this one starts, is not reported).
TEST_F(MetaMapDisplayTest, ThePathToTheSelectedAdventureDraws)
{
    SetAdventures();
    Open(1);
    GameEventManager* const events = GameEventManager::GetInstance();
    const std::int32_t doneId =
        events->RegisterTypedEvent<std::uint32_t, const FlashValue*>(String("Test.MetaMap.PathDone"));
    struct Counter {
        void OnEvent(std::uint32_t, const FlashValue*) { ++count; }
        int count = 0;
    } done;
    ASSERT_TRUE(events->AddCallback(doneId, &done, &Counter::OnEvent));
    ASSERT_TRUE(m_map->GetFlash().AddEventListener(String("_root.oScreen"), String("PathNavigationComplete"), doneId));

    ASSERT_EQ(Shown("paths_normal.path_1"), "draw");
    m_map->SelectAdventure(HString("Adventure9"));
    EXPECT_TRUE(m_map->IsPathDrawPending());
    Frame();
    EXPECT_FALSE(m_map->IsPathDrawPending());
    for (int k = 1; k <= 6; ++k) {
        const std::string path = "paths_hard.path_" + std::to_string(k);
        EXPECT_EQ(Shown(path), k == 3 ? "draw" : "invisible") << path;
        EXPECT_TRUE(Visible(path)) << path;
        EXPECT_FALSE(Visible("paths_normal.path_" + std::to_string(k)));
        EXPECT_FALSE(Visible("paths_insane.path_" + std::to_string(k)));
    }
    EXPECT_EQ(Text("paths_hard.path_3.label.adventure_name"), "Foundry Falls");
    for (int frame = 0; frame < 60 && done.count == 0; ++frame)
        Frame();
    EXPECT_EQ(done.count, 1);
    EXPECT_EQ(Shown("paths_hard.path_3"), "visible");
    EXPECT_EQ(Number("theRV._x"), Number("Adventure09._x"));
    EXPECT_EQ(Number("theRV._y"), Number("Adventure09._y"));
    for (int frame = 0; frame < 30; ++frame)
        Frame();
    EXPECT_EQ(done.count, 1);

    // A name without a number draws nothing new; hiding the paths hides every group.
    m_map->SelectAdventure(HString("Tutorial"));
    Frame();
    EXPECT_EQ(Shown("paths_hard.path_3"), "visible");
    m_map->ShowPaths(false);
    EXPECT_FALSE(Visible("paths_hard.path_3"));
    events->RemoveCallback(doneId, &done, &Counter::OnEvent);
}

// The vehicle, the difficulty panel and the buttons' splats follow the difficulty; the legend shows the driver's
// name, level, stars over every path and the colour of the driver's session place.
TEST_F(MetaMapDisplayTest, TheVehicleDifficultyAndLegendFollowTheDriver)
{
    SetAdventures();
    m_world.names[2] = "Rosa";
    m_world.levels[2] = 7;
    m_world.players[2] = true;
    FakeMetaMapWorld::Complete(m_world.Profile(2), "Adventure1", 2, 5);
    Open();
    m_map->SetDriver(2);
    const char* const labels[] = {"normal", "hard", "insane"};
    for (const std::int32_t difficulty : {2, 0, 1}) {
        MetaMapDisplayTestAccess::SetDifficulty(*m_map, difficulty);
        m_map->UpdateDifficultyAndLegend();
        EXPECT_EQ(Shown("theRV"), labels[difficulty]);
        EXPECT_EQ(Shown("map_difficulties"), labels[difficulty]);
        for (std::int32_t button = 0; button < 3; ++button)
            EXPECT_EQ(Visible(std::string("$difficulty_") + labels[button] + ".splat"), button == difficulty)
                << labels[difficulty] << ": " << labels[button];
    }
    EXPECT_TRUE(Visible("theRV"));
    EXPECT_EQ(Text("legend.gamertag"), "Rosa");
    EXPECT_EQ(Text("legend.player_level_text"), "7");
    EXPECT_EQ(Text("legend.star_progress_text"), "10 / 90");
    EXPECT_EQ(Shown("legend.PlayerIcon"), "green");
    MetaMapDisplayTestAccess::SetView(*m_map, GUIScreen_MetaMap::MissionView);
    m_map->UpdateDifficultyAndLegend();
    EXPECT_FALSE(Visible("theRV"));
}

// The mission view over the map: the nodes of the selected adventure with their names, states and stars; back to
// the world view it goes again.
TEST_F(MetaMapDisplayTest, TheMissionViewShowsTheAdventuresNodes)
{
    SetAdventures();
    // Mission 1 played with two stars; mission 2 finished with five but not played here (new).
    Driver().MarkAdventureSeen(HString("Adventure1"));
    Driver().MarkMissionCompleted(MetaMapKey("Adventure1", 0));
    Driver().MarkMissionPlayed(MetaMapKey("Adventure1", 0));
    Driver().MergeMissionStars(MetaMapKey("Adventure1", 0), 2);
    Driver().MarkMissionCompleted(MetaMapKey("Adventure1", 1));
    Driver().MergeMissionStars(MetaMapKey("Adventure1", 1), 5);
    Open();
    m_map->SelectAdventure(HString("Adventure1"));
    MetaMapDisplayTestAccess::SetView(*m_map, GUIScreen_MetaMap::MissionView);
    m_map->ShowAdventureIcons(false);
    m_map->ShowMissionView(true);

    EXPECT_EQ(Number("legend._alpha"), 0.0);
    EXPECT_EQ(Number("mission_mode_icons._alpha"), 100.0);
    EXPECT_EQ(Shown("mission_mask"), "visible");
    EXPECT_TRUE(Visible("viewleaderboard"));
    EXPECT_EQ(Number("theRV.icon._alpha"), 0.0);
    EXPECT_FALSE(Visible("$difficulty_hard"));
    EXPECT_FALSE(Visible("Adventure01"));
    EXPECT_EQ(Shown("mission_mode_icons.mission_path_normal"), "show");
    EXPECT_EQ(Shown("mission_mode_icons.mission_path_hard"), "invisible");
    EXPECT_EQ(m_map->GetSelectedMissionNode(), 1);
    const struct {
        const char* name;
        const char* state;
        double starsFrame;
    } nodes[] = {
        {"Crate Yard", "selected", 3.0}, {"Scrap Heap", "new", 6.0}, {"Oil Fields", "unlocked", 1.0},
        {"Gear Works", "locked", 1.0},   {"Smelter", "locked", 1.0},
    };
    for (std::int32_t node = 1; node <= 5; ++node) {
        const auto& row = nodes[node - 1];
        EXPECT_EQ(Text(NodePath(node) + ".map_name"), row.name) << node;
        EXPECT_EQ(Shown(NodePath(node)), row.state) << node;
        EXPECT_TRUE(Visible(NodePath(node))) << node;
        EXPECT_EQ(Number(NodePath(node) + ".stars._currentframe"), row.starsFrame) << node;
    }
    // Entering marked the adventure seen; the selection moving redraws the nodes.
    EXPECT_FALSE(Driver().IsAdventureNew(HString("Adventure1")));
    MetaMapDisplayTestAccess::SetSelectedNode(*m_map, 2);
    m_map->UpdateMissionNodes();
    EXPECT_EQ(Shown(NodePath(1)), "unlocked");
    EXPECT_EQ(Shown(NodePath(2)), "newselected");

    MetaMapDisplayTestAccess::SetView(*m_map, GUIScreen_MetaMap::WorldView);
    m_map->ShowMissionView(false);
    m_map->ShowAdventureIcons(true);
    EXPECT_EQ(Number("legend._alpha"), 100.0);
    EXPECT_EQ(Number("mission_mode_icons._alpha"), 0.0);
    EXPECT_EQ(Shown("mission_mask"), "invisible");
    EXPECT_FALSE(Visible("viewleaderboard"));
    EXPECT_EQ(Number("theRV.icon._alpha"), 100.0);
    EXPECT_TRUE(Visible("$difficulty_hard"));
    EXPECT_TRUE(Visible("Adventure01"));
    EXPECT_EQ(Number(NodePath(5) + "._alpha"), 0.0);
}

// Entering another adventure leaves nothing of the one before: a node without a mission goes, and a locked node
// shows no stars where the last adventure's node showed some. A dream sequence's node is hidden and never holds the
// selection.
TEST_F(MetaMapDisplayTest, AnotherAdventuresNodesKeepNothingOfTheLast)
{
    SetAdventures();
    FakeMetaMapWorld::Complete(Driver(), "Adventure1", 3, 4);
    Open();
    m_map->SelectAdventure(HString("Adventure1"));
    m_map->ShowMissionView(true);
    ASSERT_EQ(Number(NodePath(3) + ".stars._currentframe"), 5.0);
    m_map->ShowMissionView(false);

    MetaMapDisplayTestAccess::SetDifficulty(*m_map, 1);
    m_map->SelectAdventure(HString("Adventure8"));
    m_map->ShowMissionView(true);
    EXPECT_EQ(Shown("mission_mode_icons.mission_path_hard"), "show");
    EXPECT_FALSE(Visible(NodePath(1)));
    EXPECT_EQ(m_map->GetSelectedMissionNode(), 2);
    EXPECT_EQ(Shown(NodePath(2)), "selected");
    EXPECT_EQ(Shown(NodePath(3)), "locked");
    EXPECT_EQ(Number(NodePath(3) + ".stars._currentframe"), 1.0);
    for (const std::int32_t node : {4, 5}) {
        EXPECT_EQ(Shown(NodePath(node)), "invisible") << node;
        EXPECT_FALSE(Visible(NodePath(node))) << node;
    }
}

// The tutorial pop-up: its texts, the arrow only for a driver who has not gone beyond the first mission of the first
// adventure (and never for "none"), navigation off until it is hidden.
TEST_F(MetaMapDisplayTest, TheTutorialPopupPointsOnlyWhileNothingElseIsOpen)
{
    SetAdventures();
    Open();
    const struct {
        const char* selected;
        std::uint16_t completed;
        const char* arrow;
        bool arrowShown;
    } cases[] = {
        {"Adventure1", 0, "point_to_first_adventure", true},
        {"Adventure1", 0, "point_to_first_mission", true},
        {"Adventure1", 0, "none", false},
        {"Adventure2", 0, "point_to_first_adventure", false},
        {"Adventure1", 1, "point_to_first_adventure", false},
    };
    for (const auto& row : cases) {
        FakeMetaMapWorld::Complete(Driver(), "Adventure1", row.completed);
        m_map->SelectAdventure(HString(row.selected));
        m_map->HideTutorialPopup();
        m_map->ShowTutorialPopup("tutorial_metamap_missions_header", "tutorial_metamap_missions_message", row.arrow);
        const bool progressed = m_map->HasProgressBeyondFirstMission();
        EXPECT_EQ(progressed, std::string(row.selected) != "Adventure1" || row.completed > 0) << row.selected;
        EXPECT_EQ(Number("tutorial._alpha"), 100.0);
        EXPECT_EQ(Number("tutorial.arrow._alpha"), row.arrowShown ? 100.0 : 0.0) << row.selected << " " << row.arrow;
        if (row.arrowShown) {
            EXPECT_EQ(Shown("tutorial.arrow"), row.arrow);
        }
        const FlashValue enabled = Get("goSelectionManager.enabled");
        EXPECT_TRUE(enabled.IsBool() && enabled.GetBool() == progressed) << row.selected << " " << row.arrow;
    }
    EXPECT_EQ(Text("tutorial.text.header"), "The missions");
    m_map->HideTutorialPopup();
    EXPECT_EQ(Number("tutorial._alpha"), 0.0);
    const FlashValue enabled = Get("goSelectionManager.enabled");
    EXPECT_TRUE(enabled.IsBool() && enabled.GetBool());
}

// What the movie's selection manager reports: the clip under the pointer (never a hidden one at the same place) and
// the arrow keys, each once, and nothing while navigation is off.
TEST_F(MetaMapDisplayTest, TheSelectionManagerReportsPointerAndArrowsWhileEnabled)
{
    SetAdventures();
    Open();
    m_map->SelectAdventure(HString("Adventure1"));
    m_map->DrawWorldMap();
    struct Recorder {
        void OnEvent(std::uint32_t count, const FlashValue* args)
        {
            FlashValue value;
            String name;
            std::int32_t dir = 0;
            std::string line = type;
            if (ReadFlashArgument(count, args, 0, value)) {
                FlashValue member;
                if (ReadFlashMember(value, "name", member) && ReadFlashString(member, name))
                    line += std::string(" ") + name.CStr();
                if (ReadFlashMember(value, "dir", member) && ReadFlashInt(member, dir))
                    line += " " + std::to_string(dir);
            }
            lines->push_back(line);
        }
        std::string type;
        std::vector<std::string>* lines = nullptr;
    };
    std::vector<std::string> reports;
    GameEventManager* const events = GameEventManager::GetInstance();
    Recorder recorders[3] = {{"MouseOver", &reports}, {"MouseSelect", &reports}, {"AnalogStickNavigation", &reports}};
    std::int32_t ids[3] = {};
    for (int i = 0; i < 3; ++i) {
        ids[i] = events->RegisterTypedEvent<std::uint32_t, const FlashValue*>(
            String(("Test.MetaMap." + recorders[i].type).c_str()));
        ASSERT_TRUE(events->AddCallback(ids[i], &recorders[i], &Recorder::OnEvent));
        ASSERT_TRUE(m_map->GetFlash().AddEventListener(String("_root.goSelectionManager"),
                                                       String(recorders[i].type.c_str()), ids[i]));
    }
    Movie::MovieView& movie = *m_map->GetMovie();
    movie.SetViewport(1280, 720, 0, 0, 1280, 720);
    const auto send = [&](Movie::InputEvent::Type type, float x, float y, std::uint32_t key = 0) {
        Movie::InputEvent event;
        event.type = type;
        event.x = x;
        event.y = y;
        event.keyCode = key;
        movie.HandleEvent(event);
    };
    const auto point = [&](const char* clip, float dx = 0.0f) {
        return std::pair<float, float>(static_cast<float>(Number(std::string(clip) + "._x")) + dx,
                                       static_cast<float>(Number(std::string(clip) + "._y")));
    };
    const auto pointAndClick = [&](std::pair<float, float> at) {
        send(Movie::InputEvent::Type::MouseMove, at.first, at.second);
        send(Movie::InputEvent::Type::MouseDown, at.first, at.second);
        send(Movie::InputEvent::Type::MouseUp, at.first, at.second);
    };
    // Left, then Down held: its second key-down is a repeat.
    const auto arrows = [&] {
        send(Movie::InputEvent::Type::KeyDown, 0.0f, 0.0f, Movie::KeyCode::Left);
        send(Movie::InputEvent::Type::KeyUp, 0.0f, 0.0f, Movie::KeyCode::Left);
        send(Movie::InputEvent::Type::KeyDown, 0.0f, 0.0f, Movie::KeyCode::Down);
        send(Movie::InputEvent::Type::KeyDown, 0.0f, 0.0f, Movie::KeyCode::Down);
        send(Movie::InputEvent::Type::KeyUp, 0.0f, 0.0f, Movie::KeyCode::Down);
    };

    // Adventure 8 stands hidden at adventure 2's place on the hard path.
    ASSERT_EQ(point("Adventure08"), point("Adventure02"));
    pointAndClick(point("Adventure02"));
    arrows();
    EXPECT_EQ(reports, (std::vector<std::string>{"MouseOver Adventure02", "MouseSelect Adventure02",
                                                 "AnalogStickNavigation 37", "AnalogStickNavigation 40"}));
    reports.clear();
    m_map->EnableNavigation(false);
    pointAndClick(point("Adventure01"));
    arrows();
    EXPECT_TRUE(reports.empty());

    // The mission view's nodes answer once it shows; the map beneath does not.
    m_map->EnableNavigation(true);
    MetaMapDisplayTestAccess::SetView(*m_map, GUIScreen_MetaMap::MissionView);
    m_map->ShowAdventureIcons(false);
    m_map->ShowMissionView(true);
    Frame();
    pointAndClick(point("mission_mode_icons.node3"));
    pointAndClick(point("Adventure06"));
    EXPECT_EQ(reports, (std::vector<std::string>{"MouseOver node3", "MouseSelect node3"}));
    for (int i = 0; i < 3; ++i)
        events->RemoveCallback(ids[i], &recorders[i], &Recorder::OnEvent);
}

// Drawn in both layouts the map shows the selected adventure's ring and a locked adventure's lock at their places,
// and every button and the legend lie inside the stage's visible columns (the middle 960 on a narrow display).
TEST_F(MetaMapDisplayTest, TheMapDrawsInBothLayouts)
{
    SetAdventures();
    Open();
    m_map->SelectAdventure(HString("Adventure2"));
    m_map->DrawWorldMap();
    for (const bool narrow : {false, true}) {
        m_map->GetFlash().GetRoot().GotoAndStop(narrow ? GUIScreen::NarrowLabel : GUIScreen::WideLabel);
        Frame();
        Movie::PixelBufferRenderer target(narrow ? 1024 : 1280, narrow ? 768 : 720);
        Draw(*m_map, target);
        const float ringX = static_cast<float>(Number("Adventure02._x")) - 45.0f;
        const float ringY = static_cast<float>(Number("Adventure02._y"));
        const Movie::Rgba ring = StagePixel(target, ringX, ringY);
        EXPECT_TRUE(ring.r > 0xE0 && ring.g > 0xC0 && ring.b < 0x80) << "narrow " << narrow;
        const Movie::Rgba unselected = StagePixel(target, static_cast<float>(Number("Adventure01._x")) - 45.0f,
                                                  static_cast<float>(Number("Adventure01._y")));
        EXPECT_FALSE(unselected.r > 0xE0 && unselected.g > 0xC0 && unselected.b < 0x80) << "narrow " << narrow;
        const Movie::Rgba lock = StagePixel(target, static_cast<float>(Number("Adventure03._x")),
                                            static_cast<float>(Number("Adventure03._y")) + 10.0f);
        EXPECT_TRUE(lock.r > 0xC0 && lock.g > 0xA0 && lock.b < 0x60) << "narrow " << narrow;
        const double left = narrow ? 160.0 : 0.0;
        const double right = narrow ? 1120.0 : 1280.0;
        for (const char* member : {"legend", "map_difficulties", "$difficulty_normal", "$difficulty_insane",
                                   "$helpbar_back", "viewleaderboard", "title"}) {
            EXPECT_GE(Number(std::string(member) + "._x"), left) << member << (narrow ? " narrow" : " wide");
            EXPECT_LE(Number(std::string(member) + "._x") + Number(std::string(member) + "._width"), right)
                << member << (narrow ? " narrow" : " wide");
        }
    }
}

} // namespace
} // namespace Kestrum::Test
