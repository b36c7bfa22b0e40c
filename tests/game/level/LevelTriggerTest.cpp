#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "engine/SessionInterface.h"
#include "game/characters/Character.h"
#include "game/level/EventTriggerComponent.h"
#include "game/level/KilledRobotsTrigger.h"
#include "game/level/LevelObjectFactory.h"
#include "game/level/SpawnComponent.h"
#include "game/level/SpawnManager.h"
#include "game/level/TouchTriggerComponent.h"
#include "game/robots/GroundRobot.h"
#include "online/NetworkManager.h"
#include "tests/game/robots/RobotTestDoubles.h"
#include "tests/world/WorldTestSupport.h"
#include "world/components/OnlineComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Kestrum::Test {
namespace {

using Settings = std::vector<std::pair<const char*, const char*>>;

// A character that says whether it is a local user's player.
class TouchingCharacter : public Character {
public:
    explicit TouchingCharacter(const bool local) : m_local(local) {}
    bool IsLocalPlayer() const override { return m_local; }

private:
    bool m_local;
};

// Counts the firings of one named event.
struct EventCounter {
    void Hit() { ++count; }
    int count = 0;
};

// The handle and event tables, for as long as everything of a test lives.
struct TriggerTables {
    TriggerTables()
    {
        HandleTable::Create();
        GameEventManager::Create();
    }
    ~TriggerTables()
    {
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }
};

// The managers a level's triggers meet: the event table, a session whose local users the test sets, a spawn
// manager, a scene whose engine time the test sets, and robots on a host.
class LevelTriggerTest : public ::testing::Test, protected TriggerTables {
protected:
    void SetUp() override
    {
        SetOnlineServices(&m_onlineServices);
        m_network = std::make_unique<NetworkManager>();
        ASSERT_TRUE(m_network->Initialize());
        m_session = std::make_unique<SessionInterface>();
        m_session->SetNetwork(m_network.get());
        m_spawns = std::make_unique<SpawnManager>();
        m_robotSettings.SetName(String("TestRobot"));
        RegisterLevelObjectTypes(nullptr, {});
    }
    void TearDown() override
    {
        m_robots.clear();
        m_session->SetNetwork(nullptr);
        SetOnlineServices(nullptr);
    }

    void SetLocalUsers(const std::uint32_t count)
    {
        for (std::uint32_t user = 0; user < SessionInterface::LocalUserCount; ++user)
            m_session->SetLocalPlayerUser(user, user < count);
        ASSERT_EQ(TouchTriggerComponent::CountLocalUsers(), count);
    }

    Object* MakeObject(const char* const name)
    {
        Object* const object = m_scene.CreateObject(String(name));
        m_scene.Update(false);
        return object;
    }
    Object* MakePlayer(const char* const name, const bool local = true)
    {
        Object* const object = MakeObject(name);
        object->SetObjectType(ObjectType_Player);
        object->SetGameComponent(new (MemoryBudgets::Game) TouchingCharacter(local));
        return object;
    }
    Object* MakeOfType(const char* const name, const ObjectType type)
    {
        Object* const object = MakeObject(name);
        object->SetObjectType(type);
        return object;
    }

    template <typename Trigger>
    Trigger* Load(Object* const owner, const Settings& settings)
    {
        auto* const trigger = new (MemoryBudgets::Game) Trigger();
        owner->AddComponent(trigger);
        IniSection section{String("Trigger")};
        for (const auto& [key, value] : settings)
            section.SetValue(String(key), String(value));
        trigger->LoadSettings(section);
        trigger->OnPostLoad();
        return trigger;
    }

    // Counts the event of that (already qualified) name.
    EventCounter& Count(const char* const name)
    {
        m_counters.push_back(std::make_unique<EventCounter>());
        EventCounter* const counter = m_counters.back().get();
        EXPECT_TRUE(GameEventManager::GetInstance()->RegisterComponentCallback(String(name), counter, &EventCounter::Hit));
        return *counter;
    }
    void Fire(const char* const name)
    {
        GameEventManager& events = *GameEventManager::GetInstance();
        events.TriggerEvent(events.FindEvent(String(name)));
    }

    GroundRobot& AddRobot(const char* const tag = nullptr)
    {
        m_robots.push_back(std::make_unique<Object>());
        Object& object = *m_robots.back();
        object.SetObjectType(ObjectType_Robot);
        auto* const online = new OnlineComponent();
        object.SetOnlineComponent(online);
        online->SetReplicationId(0);
        auto* const robot = new (MemoryBudgets::Game) GroundRobot();
        object.SetGameComponent(robot);
        robot->SetSettings(&m_robotSettings);
        robot->SetMaxHealth(100.0f);
        robot->SetHealth(100.0f);
        if (tag)
            robot->AddTag(HString(tag));
        return *robot;
    }
    static void Kill(Robot& robot)
    {
        robot.SetHealth(0.0f);
        robot.Died();
    }

    WorldTest::RecordingSceneManager m_scene;
    RecordingOnlineServices m_onlineServices;
    std::unique_ptr<NetworkManager> m_network;
    std::unique_ptr<SessionInterface> m_session;
    std::unique_ptr<SpawnManager> m_spawns;
    RobotSettings m_robotSettings;
    std::vector<std::unique_ptr<Object>> m_robots;
    std::vector<std::unique_ptr<EventCounter>> m_counters;
};

// Touch reports in order; player -1 stands for a frame's tick.
struct Report {
    int player;
    std::uint32_t flags;
    bool fires;
};
constexpr std::uint32_t Enter = TouchTriggerInterface::Enter;
constexpr std::uint32_t Leave = TouchTriggerInterface::Leave;
constexpr std::uint32_t Stay = TouchTriggerInterface::Stay;
constexpr int TickFrame = -1;

// By default every local user's player must have entered since the last firing (leaving does not take a player
// off the list); with the inside rule all of them must report staying inside within one frame.
TEST_F(LevelTriggerTest, TouchTriggersWaitForTheSessionsLocalPlayers)
{
    struct Case {
        const char* what;
        std::uint32_t localUsers;
        Settings settings;
        std::vector<Report> reports;
    };
    const Case cases[] = {
        {"one local user fires on entering", 1, {}, {{0, Enter, true}, {0, Stay, false}, {0, Enter, true}}},
        {"two local users: the first alone waits, the second's entry fires",
         2,
         {},
         {{0, Enter, false}, {0, Stay, false}, {0, Leave, false}, {0, Enter, false}, {1, Enter, true}}},
        {"two local users: after a firing both enter again",
         2,
         {},
         {{0, Enter, false}, {1, Enter, true}, {1, Stay, false}, {1, Enter, false}, {0, Enter, true}}},
        {"without the rule any report fires", 2, {{"RequireAllPlayersToActivate", "false"}}, {{1, Stay, true}}},
        {"inside: both stay in one frame",
         2,
         {{"RequireAllPlayersToActivate", "false"}, {"RequireAllPlayersInsideToActivate", "true"}},
         {{0, Enter, false}, {1, Enter, false}, {0, Stay, false}, {1, Stay, true}}},
        {"inside: stays in different frames do not count together",
         2,
         {{"RequireAllPlayersToActivate", "false"}, {"RequireAllPlayersInsideToActivate", "true"}},
         {{0, Stay, false}, {TickFrame, 0, false}, {1, Stay, false}, {TickFrame, 0, false}, {0, Stay, false},
          {1, Stay, true}}},
        {"inside: a second entry counts as inside, a first one does not",
         2,
         {{"RequireAllPlayersToActivate", "false"}, {"RequireAllPlayersInsideToActivate", "true"}},
         {{0, Enter, false}, {1, Enter, false}, {0, Enter, false}, {1, Enter, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetLocalUsers(c.localUsers);
        Object* const players[] = {MakePlayer("Room.P1"), MakePlayer("Room.P2")};
        Settings settings = c.settings;
        settings.push_back({"TriggeredEvents", "Go"});
        auto* const trigger = Load<TouchTriggerComponent>(MakeObject("Room.Plate"), settings);
        EXPECT_EQ(trigger->NeedsTick(), trigger->RequiresAllPlayersInside());
        EventCounter& go = Count("Room.Go");
        int expected = 0;
        for (std::size_t step = 0; step < c.reports.size(); ++step) {
            const Report& report = c.reports[step];
            if (report.player == TickFrame) {
                trigger->Tick(0.016f);
                continue;
            }
            EXPECT_EQ(trigger->Touch(players[report.player], report.flags), report.fires) << "report " << step;
            expected += report.fires ? 1 : 0;
            EXPECT_EQ(go.count, expected) << "report " << step;
        }
    }
}

// Which objects a collision type admits; robots never enter the player lists, so with the all-players rule
// and local users present a robot alone never fires the trigger.
TEST_F(LevelTriggerTest, TheCollisionTypeChoosesWhoTouches)
{
    struct Case {
        const char* type;
        const char* requireAll;
        ObjectType touching;
        bool fires;
    };
    const Case cases[] = {
        {"PlayerOnly", "false", ObjectType_Player, true},
        {"PlayerOnly", "false", ObjectType_Robot, false},
        {"RobotOnly", "true", ObjectType_Robot, false},
        {"RobotOnly", "false", ObjectType_Robot, true},
        {"RobotOnly", "false", ObjectType_Player, false},
        {"PlayerAndRobot", "false", ObjectType_Robot, true},
        {"PlayerAndRobot", "false", ObjectType_Player, true},
        {"PlayerAndRobot", "false", ObjectType_Pickup, false},
        {"PlayerAndRobot", "false", ObjectType_Projectile, false},
        {"Everything", "false", ObjectType_Robot, false},
    };
    SetLocalUsers(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " touched by " + Object::GetObjectTypeName(c.touching));
        Object* const other =
            c.touching == ObjectType_Player ? MakePlayer("Room.Toucher") : MakeOfType("Room.Toucher", c.touching);
        auto* const trigger = Load<TouchTriggerComponent>(
            MakeObject("Room.Plate"),
            {{"TriggeredEvents", "Go"}, {"CollisionType", c.type}, {"RequireAllPlayersToActivate", c.requireAll}});
        EXPECT_EQ(trigger->Touch(other, Enter | Stay), c.fires);
        EXPECT_EQ(trigger->GetTriggerCount(), c.fires ? 1 : 0);
    }
}

// The touch keys over the base's: the touch list, limit and cooldown give way to "TriggeredEvents" but win over
// "MaxTriggerCount" and "TriggerCooldown"; the plain keys alone keep working. The limit holds until a reset, and
// the cooldown runs on the engine clock.
TEST_F(LevelTriggerTest, TouchLimitsCooldownsAndTheirKeys)
{
    SetLocalUsers(1);
    Object* const player = MakePlayer("Room.P1");

    auto* const plain = Load<TouchTriggerComponent>(
        MakeObject("Room.Turret"), {{"TriggeredEvents", "TurretFire"}, {"MaxTriggerCount", "1"}, {"CollisionType", "PlayerOnly"}});
    EXPECT_TRUE(plain->HasTriggeredEvent(String("Room.TurretFire")));
    EXPECT_EQ(plain->GetMaxTriggerCount(), 1);
    EXPECT_TRUE(plain->GetOwner()->IsHidden());

    auto* const both = Load<TouchTriggerComponent>(MakeObject("Room.Both"),
                                                   {{"TouchTriggeredEvents", "A"},
                                                    {"TriggeredEvents", "B"},
                                                    {"TouchMaxTriggerCount", "1"},
                                                    {"MaxTriggerCount", "5"},
                                                    {"TouchCooldown", "2"},
                                                    {"TriggerCooldown", "9"}});
    EXPECT_FALSE(both->HasTriggeredEvent(String("Room.A")));
    EXPECT_TRUE(both->HasTriggeredEvent(String("Room.B")));
    EXPECT_EQ(both->GetMaxTriggerCount(), 1);
    EXPECT_DOUBLE_EQ(both->GetTriggerCooldown(), 2.0);
    auto* const touchOnly = Load<TouchTriggerComponent>(MakeObject("Room.Touch"), {{"TouchTriggeredEvents", "A"}});
    EXPECT_TRUE(touchOnly->HasTriggeredEvent(String("Room.A")));
    EXPECT_TRUE(touchOnly->RequiresAllPlayers());
    EXPECT_EQ(touchOnly->GetCollisionType(), TouchTriggerComponent::PlayerOnly);

    // A limit of 1: the first firing counts, later touches do nothing until the trigger is rearmed.
    m_scene.engineTime = 10.0;
    EXPECT_TRUE(plain->Touch(player, Enter));
    EXPECT_FALSE(plain->Touch(player, Enter));
    EXPECT_EQ(plain->GetTriggerCount(), 1);
    plain->ResetTriggerState();
    EXPECT_TRUE(plain->Touch(player, Enter));

    // A cooldown of 2 seconds of engine time.
    auto* const cooled = Load<TouchTriggerComponent>(MakeObject("Room.Cooled"),
                                                     {{"TouchTriggeredEvents", "Hot"}, {"TouchCooldown", "2"}});
    m_scene.engineTime = 20.0;
    EXPECT_TRUE(cooled->Touch(player, Enter));
    m_scene.engineTime = 21.9;
    EXPECT_FALSE(cooled->Touch(player, Enter));
    m_scene.engineTime = 22.0;
    EXPECT_TRUE(cooled->Touch(player, Enter));
    EXPECT_EQ(cooled->GetTriggerCount(), 2);
}

// A local player's entry fires the local events, limited by the trigger's limit through their own count; they
// restart the cooldown and empty the player lists. A remote player's entry fires none.
TEST_F(LevelTriggerTest, LocalEventsFollowTheLocalPlayersEntries)
{
    SetLocalUsers(1);
    Object* const local = MakePlayer("Room.Mine", true);
    Object* const remote = MakePlayer("Room.Theirs", false);
    auto* const trigger = Load<TouchTriggerComponent>(MakeObject("Room.Sign"),
                                                      {{"TriggeredEvents", "Go"},
                                                       {"LocalEvents", "Hint, global.Sound"},
                                                       {"TouchMaxTriggerCount", "2"},
                                                       {"TouchCooldown", "2"},
                                                       {"RequireAllPlayersToActivate", "false"}});
    EventCounter& hint = Count("Room.Hint");
    EventCounter& sound = Count("Sound");
    EventCounter& go = Count("Room.Go");
    ASSERT_EQ(trigger->GetLocalEvents().GetSize(), 2u);

    m_scene.engineTime = 10.0;
    EXPECT_FALSE(trigger->Touch(local, Enter)) << "the local events restart the cooldown";
    EXPECT_EQ(hint.count, 1);
    EXPECT_EQ(sound.count, 1);
    EXPECT_EQ(go.count, 0);
    EXPECT_DOUBLE_EQ(trigger->GetLastTriggerTime(), 10.0);

    m_scene.engineTime = 13.0;
    EXPECT_TRUE(trigger->Touch(remote, Enter));
    EXPECT_EQ(hint.count, 1) << "a remote player fires no local events";
    EXPECT_EQ(go.count, 1);

    m_scene.engineTime = 20.0;
    trigger->Touch(local, Enter);
    m_scene.engineTime = 30.0;
    trigger->Touch(local, Enter);
    EXPECT_EQ(hint.count, 2) << "the limit of 2 holds for the local events too";
    EXPECT_EQ(trigger->GetLocalEventCount(), 2);
    trigger->ResetTriggerState();
    EXPECT_EQ(trigger->GetLocalEventCount(), 0);
    m_scene.engineTime = 40.0;
    trigger->Touch(local, Enter);
    EXPECT_EQ(hint.count, 3);
}

// "RobotTags" pieces: a plain tag watches every robot with it; "(Tag, n)" asks for n kills. Counts are capped,
// and a count that is not a number watches every robot.
TEST_F(LevelTriggerTest, RobotTagPieces)
{
    struct Case {
        const char* piece;
        bool read;
        const char* tag;
        std::int32_t required;
    };
    const Case cases[] = {
        {"Plain", true, "Plain", KilledRobotsTrigger::EveryRobot},
        {"(Tag,2)", true, "Tag", 2},
        {"( Tag ,\t3 )", true, "Tag", 3},
        {"(Tag,x)", true, "Tag", KilledRobotsTrigger::EveryRobot},
        {"(Tag,4x)", true, "Tag", 4},
        {"(Tag,-4)", true, "Tag", KilledRobotsTrigger::EveryRobot},
        {"(Tag,99999999999999999999)", true, "Tag", KilledRobotsTrigger::MaxRequiredKills},
        {"(Tag,)", true, "(Tag,)", KilledRobotsTrigger::EveryRobot},
        {"(Tag)", true, "(Tag)", KilledRobotsTrigger::EveryRobot},
        {"(,2)", false, "", KilledRobotsTrigger::EveryRobot},
    };
    for (const Case& c : cases) {
        String tag;
        std::int32_t required = 7;
        EXPECT_EQ(KilledRobotsTrigger::ParseRobotTag(String(c.piece), tag, required), c.read) << c.piece;
        if (c.read) {
            EXPECT_EQ(tag, String(c.tag)) << c.piece;
        }
        if (c.read) {
            EXPECT_EQ(required, c.required) << c.piece;
        }
    }

    // The list as a whole: a repeated tag keeps its first record; unbalanced parentheses drop the key.
    auto* const listed =
        Load<KilledRobotsTrigger>(MakeObject("Room.Count"), {{"RobotTags", "Plain, (Tag,2), Tag, (Other, 5"}});
    EXPECT_TRUE(listed->GetTags().IsEmpty());
    auto* const repeated = Load<KilledRobotsTrigger>(MakeObject("Room.Again"), {{"RobotTags", "(Tag,2), Tag, Plain"}});
    ASSERT_EQ(repeated->GetTags().GetSize(), 2u);
    ASSERT_NE(repeated->FindTag(HString("Tag")), nullptr);
    EXPECT_EQ(repeated->FindTag(HString("Tag"))->required, 2);
    EXPECT_EQ(repeated->GetMaxTriggerCount(), 1) << "fires once unless the data says otherwise";
    EXPECT_TRUE(repeated->IsListeningToRobots());
}

// A plain tag and a counted one: the trigger fires when no living robot carries the plain tag and two robots
// with the counted tag have been killed, and not before a watched robot has appeared.
TEST_F(LevelTriggerTest, KilledRobotsFireOnceTheTaggedGroupIsDealtWith)
{
    auto* const trigger = Load<KilledRobotsTrigger>(MakeObject("Room.Count"),
                                                    {{"RobotTags", "Guard, (Wave,2)"}, {"TriggeredEvents", "Cleared"}});
    EventCounter& cleared = Count("Room.Cleared");
    GroundRobot& stray = AddRobot();
    Kill(stray);
    EXPECT_FALSE(trigger->HasSeenTaggedRobot());
    EXPECT_EQ(cleared.count, 0) << "no watched robot has appeared yet";

    GroundRobot& guard = AddRobot("Guard");
    GroundRobot& first = AddRobot("Wave");
    GroundRobot& second = AddRobot("Wave");
    AddRobot("Wave");
    EXPECT_TRUE(trigger->HasSeenTaggedRobot());
    Kill(first);
    Kill(guard);
    EXPECT_EQ(cleared.count, 0) << "one of two counted kills";
    EXPECT_EQ(trigger->FindTag(HString("Wave"))->killed, 1);
    Kill(second);
    EXPECT_EQ(cleared.count, 1);
    EXPECT_EQ(trigger->GetTriggerCount(), 1);

    // The guard's tag alone: a living guard holds it back.
    auto* const guards = Load<KilledRobotsTrigger>(MakeObject("Room.Guards"),
                                                   {{"RobotTags", "Guard"}, {"TriggeredEvents", "GuardsDown"}});
    EventCounter& down = Count("Room.GuardsDown");
    GroundRobot& one = AddRobot("Guard");
    GroundRobot& two = AddRobot("Guard");
    Kill(one);
    EXPECT_EQ(down.count, 0);
    Kill(two);
    EXPECT_EQ(down.count, 1);
    EXPECT_EQ(guards->GetTriggerCount(), 1);
}

// A trigger watching only a spawner is asked when a robot dies: the first kill of its robots after the spawner
// has finished fires it. The spawner's robot tags, its own "SpawnedBy_" tag among them, join the watched tags.
TEST_F(LevelTriggerTest, ASpawnerOnlyTriggerFiresOnTheFirstKillAfterTheSpawnerFinished)
{
    Object* const gateObject = MakeObject("Room.Gate");
    auto* const gate = new (MemoryBudgets::Game) SpawnComponent();
    gateObject->AddComponent(gate);
    IniSection gateData{String("Gate")};
    gateData.SetValue(String("Type"), String("Robot"));
    gateData.SetValue(String("SubType"), String("TestBot"));
    gate->LoadSettings(gateData);
    ASSERT_TRUE(gate->CanStillSpawn());

    auto* const trigger = Load<KilledRobotsTrigger>(
        MakeObject("Room.Count"), {{"Spawners", "Gate, NoSuchSpawner"}, {"TriggeredEvents", "Done"}});
    ASSERT_EQ(trigger->GetSpawners().GetSize(), 1u);
    ASSERT_EQ(trigger->GetTags().GetSize(), 1u);
    EXPECT_EQ(trigger->GetTags()[0].tag, HString("SpawnedBy_Gate"));
    EventCounter& done = Count("Room.Done");
    Kill(AddRobot("SpawnedBy_Gate"));
    EXPECT_EQ(done.count, 0) << "the spawner can still spawn";
    GroundRobot& last = AddRobot("SpawnedBy_Gate");
    gate->DisablePermanently();
    EXPECT_EQ(done.count, 0) << "asked only when a robot dies";
    Kill(last);
    EXPECT_EQ(done.count, 1);

    Object* const tagged = MakeObject("Room.Tagged");
    auto* const taggedSpawner = new (MemoryBudgets::Game) SpawnComponent();
    tagged->AddComponent(taggedSpawner);
    IniSection taggedData{String("Tagged")};
    taggedData.SetValue(String("RobotTags"), String("North, (Odd,3)"));
    taggedSpawner->LoadSettings(taggedData);
    auto* const byTags =
        Load<KilledRobotsTrigger>(MakeObject("Room.ByTags"), {{"Spawners", "Tagged"}, {"RobotTags", "(North,2)"}});
    ASSERT_NE(byTags->FindTag(HString("North")), nullptr);
    EXPECT_EQ(byTags->FindTag(HString("North"))->required, 2) << "the trigger's own record stays";
    ASSERT_NE(byTags->FindTag(HString("(Odd,3)")), nullptr) << "a spawner's tags are taken as written";
}

// The watched schedule must be the current one and finished.
TEST_F(LevelTriggerTest, AWatchedScheduleMustBeCurrentAndFinished)
{
    auto* const trigger = Load<KilledRobotsTrigger>(
        MakeObject("Room.Count"), {{"ScriptedSpawnSequence", "Waves.csv"}, {"TriggeredEvents", "Done"}});
    EXPECT_TRUE(trigger->GetSpawnSchedule().IsValid());
    EXPECT_FALSE(trigger->CanTrigger()) << "no schedule is current";
    const char* const schedule = "Time,Spawner,Robot\n";
    const FilePath other = FilePath::CreateConfigFilePath(String("Other.csv"));
    const FilePath waves = FilePath::CreateConfigFilePath(String("Waves.csv"));
    m_spawns->AddScheduledSpawnsFromText(other, schedule, static_cast<std::uint32_t>(std::string(schedule).size()));
    m_spawns->AddScheduledSpawnsFromText(waves, schedule, static_cast<std::uint32_t>(std::string(schedule).size()));
    m_spawns->StartSchedule(MakeObject("Room.Context"), other);
    ASSERT_EQ(m_spawns->GetCurrentSchedule(), other);
    EXPECT_FALSE(trigger->CanTrigger()) << "another schedule is current";
    m_spawns->StartSchedule(MakeObject("Room.Context2"), waves);
    ASSERT_EQ(m_spawns->GetCurrentSchedule(), waves);
    ASSERT_TRUE(m_spawns->IsScheduleFinished());
    EXPECT_TRUE(trigger->CanTrigger());
}

// An event trigger passes its event on, scoped by its owner's path, once within its cooldown; one that listens
// to its own event does not fire itself without end, and a destroyed one stops listening.
TEST_F(LevelTriggerTest, EventTriggersPassTheirEventOnWithinTheirLimits)
{
    Object* const bell = MakeObject("Room.Bell");
    auto* const trigger =
        Load<EventTriggerComponent>(bell, {{"EventName", "Ring"}, {"TriggerCooldown", "5"}, {"TriggeredEvents", "Rang"}});
    EXPECT_EQ(trigger->GetListenedEventName(), String("Room.Ring"));
    EventCounter& rang = Count("Room.Rang");
    m_scene.engineTime = 10.0;
    Fire("Room.Ring");
    m_scene.engineTime = 12.0;
    Fire("Room.Ring");
    EXPECT_EQ(rang.count, 1) << "a second ring within the cooldown";
    m_scene.engineTime = 15.0;
    Fire("Room.Ring");
    EXPECT_EQ(rang.count, 2);

    auto* const echo = Load<EventTriggerComponent>(MakeObject("Room.Echo"),
                                                   {{"EventName", "global.Loop"}, {"TriggeredEvents", "global.Loop"}});
    Fire("Loop");
    EXPECT_EQ(echo->GetTriggerCount(), 1);

    auto* const silent = Load<EventTriggerComponent>(MakeObject("Room.Silent"), {{"TriggeredEvents", "Rang"}});
    EXPECT_TRUE(silent->GetListenedEventName().IsEmpty());

    Object* doomed = bell;
    m_scene.DestroyObject(doomed);
    m_scene.Update(false);
    m_scene.engineTime = 30.0;
    Fire("Room.Ring");
    EXPECT_EQ(rang.count, 2);
}

// The factory makes the triggers from their object types, as further components.
TEST_F(LevelTriggerTest, TheFactoryMakesTheTriggers)
{
    const struct {
        const char* settings;
        std::string made;
    } cases[] = {
        {"[T]\nObjectType = TouchTrigger\n", typeid(TouchTriggerComponent).name()},
        {"[K]\nObjectType = KilledRobotsTrigger\n", typeid(KilledRobotsTrigger).name()},
        {"[E]\nObjectType = EventTrigger\nEventName = Ring\n", typeid(EventTriggerComponent).name()},
    };
    for (const auto& c : cases) {
        Object* const object = MakeObject("Room.Thing");
        IniFile data;
        ASSERT_TRUE(data.ParseText(String(c.settings), String("Thing"), false));
        CreateComponentsFromIni(*object, data, false);
        ASSERT_EQ(object->GetAttachmentCount(), 1u) << c.settings;
        const Component* const made = object->GetAttachment(0);
        EXPECT_EQ(typeid(*made).name(), c.made);
    }
}

} // namespace
} // namespace Kestrum::Test
