#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "core/settings/CSVFile.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/level/PlayerInteractionComponent.h"
#include "game/level/SpawnComponent.h"
#include "game/level/SpawnManager.h"
#include "game/modes/GameMode.h"
#include "game/modes/Objective.h"
#include "game/modes/ObjectiveGameMode.h"
#include "game/player/Player.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/services/GameServices.h"
#include "game/services/PlayerHUD.h"
#include "game/settings/RobotSettings.h"
#include "tests/game/level/LevelObjectSupport.h"
#include "tests/game/level/ScenePlayerSupport.h"
#include "tests/game/modes/RecordingModeHost.h"
#include "tests/game/robots/RobotTestDoubles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// What the objectives announce, as "met <name>" and "progress <name> <count>/<quantity>".
struct ObjectiveAnnouncements {
    void OnMet(HString name) { lines.push_back(std::string("met ") + name.CStr()); }
    void OnProgress(HString name, std::uint32_t count, std::uint32_t quantity)
    {
        lines.push_back(std::string("progress ") + name.CStr() + " " + std::to_string(count) + "/" +
                        std::to_string(quantity));
    }
    std::vector<std::string> lines;
};

class ObjectiveTestHUD final : public QuietPlayerHUD {
public:
    void SetObjectives(const Vector<ObjectiveEntry, MemoryBudgets::Game>& entries, float seconds, bool intro) override
    {
        std::string line = std::string(intro ? "start " : "idle ") + std::to_string(static_cast<int>(seconds * 10.0f));
        for (const ObjectiveEntry& entry : entries)
            line += std::string(" [") + entry.text.CStr() + (entry.met ? " +]" : "]");
        calls.push_back(line);
    }
    void HideObjectiveMode() override { calls.push_back("hide"); }
    void SetObjectiveArrows(const Vector<Vector2D, MemoryBudgets::Game>& directions) override
    {
        arrows.push_back(directions.GetSize());
    }
    std::vector<std::string> calls;
    std::vector<std::uint32_t> arrows;
};

class ObjectiveTestLevel final : public QuietLevel {
public:
    SpawnManager* GetSpawnManager() const override { return spawns; }
    SpawnManager* spawns = nullptr;
};

// Objectives on a plain scene with the game's named events: spawners of sub-types, robots they made, and
// interaction objects; offline, so this machine decides.
class ObjectiveTest : public testing::Test, protected ScenePlayers {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenScene());
        SetOnlineServices(&onlineServices);
        robotSettings.SetName(String("TestRobot"));
        GameEventManager& events = *GameEventManager::GetInstance();
        metId = events.RegisterTypedEvent<HString>(String("ObjectiveMet"));
        progressId = events.RegisterTypedEvent<HString, std::uint32_t, std::uint32_t>(String("ObjectiveProgress"));
        ASSERT_TRUE(events.AddCallback(metId, &announced, &ObjectiveAnnouncements::OnMet));
        ASSERT_TRUE(events.AddCallback(progressId, &announced, &ObjectiveAnnouncements::OnProgress));
    }
    void TearDown() override
    {
        objectives.clear();
        SetOnlineServices(nullptr);
        CloseScene();
    }

    Objective& MakeObjective(const char* name, const ObjectiveVerb::Value verb, const char* noun,
                             const std::uint32_t quantity)
    {
        objectives.push_back(std::make_unique<Objective>());
        Objective& objective = *objectives.back();
        objective.Initialize(HString(name), verb, ObjectiveType::Robots, HString(noun), quantity);
        objective.SetObjectiveMetEvent(metId);
        objective.SetObjectiveProgressEvent(progressId);
        objective.Activate();
        return objective;
    }
    // A spawner object of that sub-type; an empty sub-type gives an object without a spawn component.
    Object& AddSpawner(const std::string& subType)
    {
        Object* const object = scene.CreateObject(String(("Spawn_" + subType + "_" + std::to_string(++made)).c_str()));
        if (subType.empty())
            return *object;
        IniFile file;
        EXPECT_TRUE(file.ParseText(String(("[Spawn_X]\nType=Robot\nSubType=" + subType + "\n").c_str()),
                                   String("spawns"), false));
        auto* const spawn = new SpawnComponent();
        object->AddComponent(spawn);
        spawn->LoadSettings(*file.GetSection(String("Spawn_X")));
        return *object;
    }
    // A robot made by the spawner (none for null), at the position.
    Robot& AddRobot(Object* spawner, const Vector3D& position = Vector3D())
    {
        Object* const object = scene.CreateObject(String(("Robot_" + std::to_string(++made)).c_str()));
        object->SetPosition(position);
        object->SetObjectType(ObjectType_Robot);
        auto* const robot = new (MemoryBudgets::Game) GroundRobot();
        object->SetGameComponent(robot);
        robot->SetSettings(&robotSettings);
        robot->SetMaxHealth(100.0f);
        robot->SetHealth(100.0f);
        robot->SetSpawner(spawner);
        return *robot;
    }
    // The robot dies as in play: its spawner hears first, then "RobotKilled" goes out.
    static void Kill(Robot& robot)
    {
        robot.SetHealth(0.0f);
        robot.Died();
    }
    PlayerInteractionComponent& AddSwitch(const char* events, const Vector3D& position)
    {
        auto* const component = MakeLevelComponent<PlayerInteractionComponent>(
            scene, "Switch" + std::to_string(++made), std::string("TriggeredEvents = ") + events + "\n", position);
        component->OnPostLoad();
        return *component;
    }

    RecordingOnlineServices onlineServices;
    RobotSettings robotSettings;
    ObjectiveAnnouncements announced;
    std::int32_t metId = -1;
    std::int32_t progressId = -1;
    std::vector<std::unique_ptr<Objective>> objectives;
    int made = 0;
};

} // namespace

// The name tables match exactly; an unknown name leaves the value, and reads as the invalid value.
TEST(ObjectiveNamesTest, VerbAndTypeNames)
{
    ObjectiveVerb verb;
    EXPECT_EQ(verb.Get(), ObjectiveVerb::Invalid);
    EXPECT_STREQ(verb.GetName(), "Invalid");
    verb.SetFromName(String("Interact"));
    EXPECT_EQ(verb.Get(), ObjectiveVerb::Interact);
    verb.SetFromName(String("kill"));
    EXPECT_EQ(verb.Get(), ObjectiveVerb::Interact) << "letter case counts";
    const ObjectiveVerb copy(verb);
    EXPECT_STREQ(copy.GetName(), "Interact");
    EXPECT_EQ(ObjectiveVerb::ValueForName(String("Kill")), ObjectiveVerb::Kill);
    EXPECT_FALSE(ObjectiveVerb::IsValidName(String("Invalid")));
    EXPECT_FALSE(ObjectiveVerb::IsValidName(String("")));

    ObjectiveType type;
    EXPECT_EQ(type.Get(), ObjectiveType::Invalid);
    type.SetFromName(String("Hazards"));
    EXPECT_STREQ(type.GetName(), "Hazards");
    EXPECT_EQ(ObjectiveType::ValueForName(String("Events")), ObjectiveType::Invalid);
    EXPECT_TRUE(ObjectiveType::IsValidName(String("Robots")));
}

// Kills through the robots' deaths: only robots of a spawn component count, by its sub-type exactly or "Any" (in
// any letter case); kills past the quantity only count.
TEST_F(ObjectiveTest, KillsCountBySpawnerSubType)
{
    struct Case {
        const char* noun;
        std::uint32_t quantity;
        std::vector<std::string> killed;  // sub-types of the killers' spawners; "" = an object without a spawner
        std::vector<std::string> lines;
        std::uint32_t count;
        bool met;
    };
    const Case cases[] = {
        {"Any", 3, {"TestBot", "Charger", "TestBot", "TestBot"},
         {"progress kill 1/3", "progress kill 2/3", "met kill"}, 4, true},
        {"TestBot", 0, {"TestBot"}, {"met kill"}, 1, true},
        {"TestBot", 2, {"testbot", "TestBot"}, {"progress kill 1/2"}, 1, false},
        {"Any", 1, {"", "none"}, {}, 0, false},
        {"aNY", 1, {"Charger"}, {"met kill"}, 1, true},
        {"Charger", 1, {"TestBot", "Charger"}, {"met kill"}, 1, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.noun) + " " + std::to_string(test.quantity));
        announced.lines.clear();
        Objective& objective = MakeObjective("kill", ObjectiveVerb::Kill, test.noun, test.quantity);
        ASSERT_GE(objective.GetRobotKilledEventId(), 0);
        for (const std::string& subType : test.killed) {
            Object* const spawner = subType == "none" ? nullptr : &AddSpawner(subType);
            Kill(AddRobot(spawner));
        }
        EXPECT_EQ(announced.lines, test.lines);
        EXPECT_EQ(objective.GetKillCount(), test.count);
        EXPECT_EQ(objective.IsMet(), test.met);
        objectives.clear();
    }
}

// An Interact objective is met each time its event fires; one whose event is not registered, or carries arguments,
// or has no noun, has no listener. Deactivation leaves the events of both verbs.
TEST_F(ObjectiveTest, InteractFiresEveryTimeAndListenersGo)
{
    GameEventManager& events = *GameEventManager::GetInstance();
    const std::int32_t thrown = events.RegisterEvent(String("SwitchThrown"));
    events.RegisterTypedEvent<float>(String("Valued"));
    Objective& objective = MakeObjective("switch", ObjectiveVerb::Interact, "SwitchThrown", 5);
    ASSERT_EQ(objective.GetRobotKilledEventId(), thrown);
    events.TriggerEvent(thrown);
    events.TriggerEvent(thrown);
    EXPECT_TRUE(objective.IsMet());
    EXPECT_EQ(announced.lines, (std::vector<std::string>{"met switch", "met switch"}));

    EXPECT_EQ(MakeObjective("a", ObjectiveVerb::Interact, "NeverRegistered", 0).GetRobotKilledEventId(), -1);
    EXPECT_EQ(MakeObjective("b", ObjectiveVerb::Interact, "Valued", 0).GetRobotKilledEventId(), -1);
    EXPECT_EQ(MakeObjective("c", ObjectiveVerb::Kill, "", 0).GetRobotKilledEventId(), -1);
    EXPECT_EQ(MakeObjective("d", ObjectiveVerb::Invalid, "TestBot", 0).GetRobotKilledEventId(), -1);

    Objective& kill = MakeObjective("kill", ObjectiveVerb::Kill, "Any", 1);
    const std::int32_t killed = kill.GetRobotKilledEventId();
    ASSERT_GE(killed, 0);
    const std::uint32_t killListeners = events.GetEntry(killed)->callbacks.GetSize();
    const std::uint32_t thrownListeners = events.GetEntry(thrown)->callbacks.GetSize();
    objectives.clear();
    EXPECT_EQ(events.GetEntry(killed)->callbacks.GetSize(), killListeners - 1);
    EXPECT_EQ(events.GetEntry(thrown)->callbacks.GetSize(), thrownListeners - 1);
    announced.lines.clear();
    events.TriggerEvent(thrown);
    Kill(AddRobot(&AddSpawner("TestBot")));
    EXPECT_TRUE(announced.lines.empty()) << "no objective left to hear them";
}

// Only the host decides interactions, yet every machine keeps the objectives: the interactions that fire an Interact
// noun are made to fire it on the clients too; others, and those of a Kill objective's noun, stay as loaded.
TEST_F(ObjectiveTest, TheNounsInteractionsFireOnEveryMachine)
{
    GameEventManager& events = *GameEventManager::GetInstance();
    events.RegisterEvent(String("Lever"));
    events.RegisterEvent(String("TestBot"));
    PlayerInteractionComponent& lever = AddSwitch("Lever", Vector3D(100.0f, 0.0f, 0.0f));
    PlayerInteractionComponent& other = AddSwitch("Other", Vector3D(200.0f, 0.0f, 0.0f));
    PlayerInteractionComponent& both = AddSwitch("Other, Lever", Vector3D(300.0f, 0.0f, 0.0f));
    PlayerInteractionComponent& named = AddSwitch("TestBot", Vector3D(400.0f, 0.0f, 0.0f));
    for (const PlayerInteractionComponent* const component : {&lever, &other, &both, &named})
        ASSERT_FALSE(component->IsActivateOnClients());

    MakeObjective("lever", ObjectiveVerb::Interact, "Lever", 0);
    MakeObjective("bots", ObjectiveVerb::Kill, "TestBot", 1);
    EXPECT_TRUE(lever.IsActivateOnClients());
    EXPECT_TRUE(both.IsActivateOnClients());
    EXPECT_FALSE(other.IsActivateOnClients());
    EXPECT_FALSE(named.IsActivateOnClients());

    // A switch made after activation is found when the objective looks again.
    PlayerInteractionComponent& late = AddSwitch("Lever", Vector3D(500.0f, 0.0f, 0.0f));
    EXPECT_FALSE(late.IsActivateOnClients());
    objectives.front()->RefreshTargets();
    EXPECT_TRUE(late.IsActivateOnClients());
}

// Arrows point at the robots tagged with a Kill noun and at the interaction objects that fire an Interact noun,
// once per such component, where they stand now; the cached answer stays the walk's when objects move or go.
TEST_F(ObjectiveTest, TargetPositionsFollowTheLevel)
{
    GameEventManager& events = *GameEventManager::GetInstance();
    events.RegisterEvent(String("Lever"));
    PlayerInteractionComponent& first = AddSwitch("Lever", Vector3D(100.0f, 0.0f, 0.0f));
    AddSwitch("Other", Vector3D(200.0f, 0.0f, 0.0f));
    PlayerInteractionComponent& third = AddSwitch("Other, Lever", Vector3D(300.0f, 0.0f, 0.0f));
    Objective& lever = MakeObjective("lever", ObjectiveVerb::Interact, "Lever", 0);

    const auto xs = [](const Objective::PositionList& positions) {
        std::vector<float> values;
        for (const Vector3D& position : positions)
            values.push_back(position.x);
        return values;
    };
    Objective::PositionList cached;
    Objective::PositionList walked;
    lever.GetTargetPositions(cached);
    lever.FindTargetPositionsInLevel(walked);
    EXPECT_EQ(xs(cached), (std::vector<float>{100.0f, 300.0f}));
    EXPECT_EQ(xs(cached), xs(walked));

    first.GetOwner()->SetPosition(Vector3D(150.0f, 0.0f, 0.0f));
    Object* gone = third.GetOwner();
    scene.DestroyObject(gone);
    scene.Flush(false);
    lever.GetTargetPositions(cached);
    lever.FindTargetPositionsInLevel(walked);
    EXPECT_EQ(xs(cached), (std::vector<float>{150.0f}));
    EXPECT_EQ(xs(cached), xs(walked));

    Object& spawner = AddSpawner("TestBot");
    Robot& near = AddRobot(&spawner, Vector3D(10.0f, 0.0f, 0.0f));
    Robot& far = AddRobot(&spawner, Vector3D(20.0f, 0.0f, 0.0f));
    near.AddTag(HString("TestBot"));
    far.AddTag(HString("TestBot"));
    Objective& kill = MakeObjective("kill", ObjectiveVerb::Kill, "TestBot", 2);
    kill.GetTargetPositions(cached);
    EXPECT_EQ(cached.GetSize(), 2u);
    Kill(near);
    kill.GetTargetPositions(cached);
    EXPECT_EQ(xs(cached), (std::vector<float>{20.0f}));
}

namespace {

// The objective mode on the scene: tables from text, a host, a HUD and a level whose reset delay is 3 s.
class ObjectiveModeTest : public ObjectiveTest {
protected:
    void SetUp() override
    {
        ObjectiveTest::SetUp();
        IniFile globals;
        ASSERT_TRUE(globals.ParseText(String("[Level]\nResetOnDeathDelayTime=3\n"), String("globals"), false));
        level.m_settings.Load(globals);
        level.spawns = &spawns;
        view.hud = &hud;
        services.view = &view;
        services.level = &level;
        GameServices::Set(&services);
        GameMode::SetHost(&host);
        ResetPartyWipeCount();
        mode = std::make_unique<ObjectiveGameMode>();
        Parse(mode->GetObjectiveDefinitionsTable(), 1,
              "Name,Verb,Type,Noun,Quantity,HowTo,Failure,Success,StringsReferToQuantity\n"
              "bots,Kill,Robots,TestBot,5,Destroy the robots,Lost,Robots destroyed,Yes\n"
              "lever,Interact,Event,Lever,,Pull the lever,Lost,Lever pulled,No\n"
              "none,Kill,Robots,Any,0,Kill anything,Lost,Done,Yes\n");
        Parse(mode->GetLevelObjectivesTable(), 3,
              "Level,Difficulty,Players,Objectives\n"
              "yard,Normal,1,bots;lever\n"
              "yard,Normal,4,lever\n"
              "quick,Normal,1,none\n");
        mode->ListenForObjectives();
    }
    void TearDown() override
    {
        mode.reset();
        GameMode::SetHost(nullptr);
        GameServices::Set(nullptr);
        ResetPartyWipeCount();
        ObjectiveTest::TearDown();
    }
    static void Parse(CSVTable& table, const std::uint32_t keys, const char* text)
    {
        CSVFile reader;
        ASSERT_TRUE(reader.ParseText(table, text, static_cast<std::uint32_t>(std::strlen(text)), keys, 0,
                                     String("table.csv")));
    }

    RecordingModeHost host;
    ObjectiveTestHUD hud;
    HUDOnlyView view;
    ObjectiveTestLevel level;
    GameServices services;
    SpawnManager spawns;
    std::unique_ptr<ObjectiveGameMode> mode;
};

} // namespace

// The level's row names its objectives in order; the panel shows an unmet Kill objective with its count, and follows
// progress (idle, 1.5 s) and success (intro, 3 s); the last one met hides the panel and completes the level once.
TEST_F(ObjectiveModeTest, TheLevelsListDrivesThePanelToCompletion)
{
    GameEventManager& events = *GameEventManager::GetInstance();
    const std::int32_t lever = events.RegisterEvent(String("Lever"));
    mode->CreateObjectives(String("Yard"), 0, 1);
    mode->RefreshObjectives(ObjectiveGameMode::LevelStartSeconds, true);
    ASSERT_EQ(mode->GetObjectives().GetSize(), 2u);
    EXPECT_EQ(std::string(mode->GetObjectives()[0]->GetName().CStr()), "bots");
    EXPECT_EQ(std::string(mode->GetObjectives()[1]->GetName().CStr()), "lever");
    EXPECT_EQ(hud.calls, std::vector<std::string>{"start 60 [Destroy the robots (0/5)] [Pull the lever]"});

    Object& spawner = AddSpawner("TestBot");
    Kill(AddRobot(&spawner));
    events.TriggerEvent(lever);
    EXPECT_EQ(hud.calls[1], "idle 15 [Destroy the robots (1/5)] [Pull the lever]");
    EXPECT_EQ(hud.calls[2], "start 30 [Destroy the robots (1/5)] [Lever pulled +]");
    ObjectiveGameMode::EntryList entries;
    mode->GetObjectiveEntries(entries);
    ASSERT_EQ(entries.GetSize(), 2u);
    EXPECT_EQ(std::string(entries[0].text.CStr()), "Destroy the robots");
    EXPECT_TRUE(entries[1].met);
    EXPECT_TRUE(host.calls.empty());

    for (int kill = 0; kill < 4; ++kill)
        Kill(AddRobot(&spawner));
    EXPECT_EQ(hud.calls.back(), "hide");
    EXPECT_TRUE(mode->AreAllObjectivesMet());
    EXPECT_EQ(host.calls, std::vector<std::string>{"RequestLevelComplete"});
    events.TriggerEvent(lever);
    EXPECT_EQ(host.calls.size(), 1u) << "asked once";
}

// A level without a row for its difficulty and player count gets one nameless objective that is never met; a list
// met at the first refresh completes the level at once; without definitions nothing is made.
TEST_F(ObjectiveModeTest, MissingRowsAndAListMetAtOnce)
{
    mode->CreateObjectives(String("yard"), 1, 1);
    ASSERT_EQ(mode->GetObjectives().GetSize(), 1u);
    const Objective& nameless = *mode->GetObjectives()[0];
    EXPECT_TRUE(nameless.GetName().IsEmpty());
    EXPECT_EQ(nameless.GetVerb(), ObjectiveVerb::Invalid);
    EXPECT_EQ(nameless.GetRobotKilledEventId(), -1);
    mode->RefreshObjectives(6.0f, true);
    EXPECT_FALSE(mode->AreAllObjectivesMet());
    EXPECT_TRUE(host.calls.empty());

    std::vector<std::string> split;
    Vector<String, MemoryBudgets::Game> pieces;
    ObjectiveGameMode::SplitObjectiveNames(String("A;b;"), pieces);
    for (const String& piece : pieces)
        split.push_back(piece.CStr());
    EXPECT_EQ(split, (std::vector<std::string>{"a", "b", ""}));

    // Every objective met before the first refresh.
    mode->CreateObjectives(String("quick"), 0, 1);
    ASSERT_EQ(mode->GetObjectives().GetSize(), 1u);
    Kill(AddRobot(&AddSpawner("Charger")));
    hud.calls.clear();
    mode->RefreshObjectives(6.0f, true);
    EXPECT_EQ(hud.calls.back(), "hide");
    EXPECT_EQ(host.calls, std::vector<std::string>{"RequestLevelComplete"});

    ObjectiveGameMode empty;
    empty.CreateObjectives(String("yard"), 0, 1);
    EXPECT_TRUE(empty.GetObjectives().IsEmpty());
}

// Four players down: after the reset delay they stand at their spawn points alive, the level is not reloaded and the
// party-wipe counter is unchanged. A player without a spawn point of its own takes the first one.
TEST_F(ObjectiveModeTest, AWipedPartyRespawnsInPlace)
{
    const float xs[] = {-300.0f, -350.0f, -400.0f};
    for (std::uint32_t index = 0; index < 3; ++index) {
        Object* const spawn = scene.CreateObject(String(("Spawn_Player0" + std::to_string(index)).c_str()));
        spawn->SetPosition(Vector3D(xs[index], 0.0f, 0.0f));
        spawns.AddPlayerSpawnObject(*spawn);
    }
    std::vector<Player*> players;
    for (std::int32_t index = 0; index < 4; ++index) {
        Player& player = AddScenePlayer(scene, playerSettings, Vector3D(500.0f + 10.0f * index, 0.0f, 0.0f), true);
        player.SetSessionPlayerIndex(index);
        player.SetHealth(0.0f);
        players.push_back(&player);
    }
    ASSERT_TRUE(AreAllPlayersDown());
    mode->Update(0.1f);
    EXPECT_FLOAT_EQ(mode->GetRespawnTimer(), 2.9f) << "set and counted in the frame of the wipe";
    mode->Update(2.8f);
    EXPECT_EQ(mode->GetRespawnCount(), 0u);
    mode->Update(0.2f);
    EXPECT_EQ(mode->GetRespawnCount(), 1u);
    EXPECT_FLOAT_EQ(mode->GetRespawnTimer(), -1.0f);
    const float expected[] = {-300.0f, -350.0f, -400.0f, -300.0f};
    for (std::size_t index = 0; index < players.size(); ++index) {
        EXPECT_FALSE(players[index]->IsDead()) << index;
        EXPECT_FLOAT_EQ(players[index]->GetOwner()->GetPosition().x, expected[index]) << index;
    }
    EXPECT_TRUE(host.calls.empty()) << "no reload";
    EXPECT_EQ(GetPartyWipeCount(), 0u);
    mode->Update(5.0f);
    EXPECT_EQ(mode->GetRespawnCount(), 1u);
}

// An arrow's direction: the depth dropped, normalised, on the camera's right and up axes; a target straight ahead
// gives no length.
TEST(ObjectiveArrowTest, DirectionsOnTheCameraAxes)
{
    const Vector3D camera(0.0f, -1000.0f, 0.0f);
    const Vector3D right(2.0f, 0.0f, 0.0f);
    const Vector3D up(0.0f, 0.0f, 1.0f);
    const struct {
        Vector3D target;
        float x;
        float y;
    } cases[] = {
        {Vector3D(300.0f, 0.0f, 0.0f), 1.0f, 0.0f},
        {Vector3D(0.0f, 500.0f, -40.0f), 0.0f, -1.0f},
        {Vector3D(30.0f, 0.0f, 40.0f), 0.6f, 0.8f},
        {Vector3D(0.0f, 0.0f, 0.0f), 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        const Vector2D direction = ObjectiveGameMode::ComputeArrowDirection(camera, c.target, right, up);
        EXPECT_NEAR(direction.x, c.x, 1e-5f);
        EXPECT_NEAR(direction.y, c.y, 1e-5f);
    }
}

} // namespace Kestrum::Test
