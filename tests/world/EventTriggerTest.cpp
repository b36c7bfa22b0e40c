/*
 * Checks how event names are scoped and how components listen to them and fire them. Load puts a
 * component on an object and feeds it settings; the names read there are qualified by the owner's
 * path and registered with the shared GameEventManager. Events then arrive either through Fire or
 * through a trigger's ClientActivate, and CountingEventComponent counts those it receives.
 * Triggers take their time from the scene's engineTime, which the tests set by hand. Destroyed
 * objects must take their own registrations with them, and the tests look the names up in the
 * manager to prove it.
 */
#include "core/settings/IniSection.h"
#include "tests/world/WorldTestSupport.h"
#include "world/components/EventComponent.h"
#include "world/components/EventNames.h"
#include "world/components/TriggerComponentBase.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace Kestrum::WorldTest {
namespace {

class CountingEventComponent : public EventComponent {
public:
    // While this returns false an event must not reach ClientActivate, so the count stands still.
    bool CanActivate() override { return allowed; }
    void ClientActivate() override { ++activations; }

    bool allowed = true;
    int activations = 0;
};

// Adds no behaviour, so the tests see the cooldown, count and event handling of
// TriggerComponentBase itself.
class TestTrigger : public TriggerComponentBase {
public:
    TestTrigger()
        : TriggerComponentBase(ComponentTypes::EventTrigger, String("Unknown TestTrigger"))
    {
    }
};

using Settings = std::vector<std::pair<const char*, const char*>>;

class EventTriggerTest : public WorldFixture {
protected:
    // An object in the scene with the given dotted name.
    Object* MakeObject(const char* name)
    {
        Object* const object = m_scene.CreateObject(String(name));
        m_scene.Update(false);
        return object;
    }

    // The component joins its owner before the settings are read, because the event names in them
    // are qualified by the owner's path; without an owner "Open" would stay unscoped. The section
    // name becomes the component's name.
    template <typename ComponentType>
    ComponentType* Load(ComponentType* component, Object* owner, const char* section, const Settings& settings)
    {
        owner->AddComponent(component);
        IniSection ini{String(section)};
        for (const auto& [key, value] : settings)
            ini.SetValue(String(key), String(value));
        component->LoadSettings(ini);
        return component;
    }

    // The manager must already exist when a test calls this, as the pointer is dereferenced
    // directly.
    GameEventManager& Events() { return *GameEventManager::GetInstance(); }
    // Takes the name as it is registered, path included; no scoping is applied here.
    void Fire(const char* name) { Events().TriggerEvent(Events().FindEvent(String(name))); }

    RecordingSceneManager m_scene;
};

TEST(EventNameTest, NamesAreScopedByTheOwnersPathUnlessGlobal)
{
    Object door;
    door.SetName(String("Room1.Door"));
    Object plain;
    plain.SetName(String("Door"));
    struct Case {
        const char* name;
        const Object* owner;
        const char* expected;
    };
    // The scope is the owner's path up to its last dot, so "Room1.Door" gives "Room1." and an
    // undotted or missing owner gives none. "global." counts at the very start alone: in
    // "Room.global.X" it is ordinary text and the name is scoped as usual. A bare "global." leaves
    // an empty name.
    const Case cases[] = {
        {"global.LevelDone", &door, "LevelDone"},
        {"Open", &door, "Room1.Open"},
        {"Open", &plain, "Open"},
        {"Room.global.X", &door, "Room1.Room.global.X"},
        {"Open", nullptr, "Open"},
        {"global.", &door, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QualifyEventName(String(c.name), c.owner), String(c.expected)) << c.name;
}

TEST_F(EventTriggerTest, AnEventComponentListensToItsScopedEventUntilDestroyed)
{
    Object* const door = MakeObject("Room1.Door");
    CountingEventComponent* const listener = Load(new CountingEventComponent(), door, "Hinge", {{"EventName", "Open"}});
    EXPECT_EQ(listener->GetName(), String("Hinge"));
    EXPECT_EQ(listener->GetEventName(), String("Room1.Open"));
    // Of these two events the first alone reaches the listener: the bare "Open" is a different
    // name, so the count is 1 and not 2.
    Fire("Room1.Open");
    Fire("Open");
    EXPECT_EQ(listener->activations, 1);
    listener->allowed = false;
    Fire("Room1.Open");
    EXPECT_EQ(listener->activations, 1);

    // A copy on another object listens to the same event; destroying the original leaves the copy's callback.
    Object* const other = MakeObject("Room1.Window");
    CountingEventComponent* const copy = new CountingEventComponent();
    other->AddComponent(copy);
    listener->CopyEventBindingTo(*copy);
    EXPECT_EQ(copy->GetEventName(), String("Room1.Open"));
    Object* doomed = door;
    m_scene.DestroyObject(doomed);
    m_scene.Update(false);
    Fire("Room1.Open");
    EXPECT_EQ(copy->activations, 1);
    const GameEventManager::EventEntry* const entry = Events().GetEntry(Events().FindEvent(String("Room1.Open")));
    ASSERT_NE(entry, nullptr);
    // The one callback left belongs to the copy; the original's went with the door, while the
    // entry itself stays because it is still in use.
    EXPECT_EQ(entry->callbacks.GetSize(), 1u);
}

TEST_F(EventTriggerTest, WithoutAnEventNameNothingIsRegistered)
{
    Object* const object = MakeObject("Room1.Lamp");
    CountingEventComponent* const listener = Load(new CountingEventComponent(), object, "Lamp", {{"EventName", ""}});
    EXPECT_TRUE(listener->GetEventName().IsEmpty());
    // An empty name qualified by this owner would read "Room1.", so its absence shows that the
    // empty value was not registered as a scoped event.
    EXPECT_EQ(Events().FindEvent(String("Room1.")), GameEventManager::InvalidEventId);
    const auto* const unnamed = Load(new CountingEventComponent(), object, "Other", {});
    EXPECT_TRUE(unnamed->GetEventName().IsEmpty());
}

TEST_F(EventTriggerTest, TriggerCooldownsAndCountsFollowTheEngineClock)
{
    struct Case {
        const char* what;
        const char* cooldown;
        const char* maximum;
        double lastTime;  // < 0: never triggered
        int count;
        double now;
        bool expected;
    };
    // A trigger is ready once the time since the last one reaches the cooldown: 12.0 - 10.0 = 2
    // passes, 1.9 does not. One that never fired has a last time of -1, so a cooldown of 5 ends at
    // 4.0 and not at 5.0. A maximum of 0 or -1 sets no limit, whereas 3 refuses once the count is
    // 3.
    const Case cases[] = {
        {"cooling down", "2", "0", 10.0, 1, 11.9, false},
        {"cooldown just over", "2", "0", 10.0, 1, 12.0, true},
        {"never triggered, early", "5", "0", -1.0, 0, 3.9, false},
        {"never triggered, late enough", "5", "0", -1.0, 0, 4.0, true},
        {"maximum reached", "0", "3", 1.0, 3, 50.0, false},
        {"below maximum", "0", "3", 1.0, 2, 50.0, true},
        {"no maximum", "0", "-1", 1.0, 40, 50.0, true},
    };
    for (const Case& c : cases) {
        Object* const object = MakeObject("Room1.Plate");
        // TriggeredEvents has to be given, since a trigger without events refuses whatever its
        // cooldown and count allow.
        TestTrigger* const trigger = Load(new TestTrigger(), object, "Plate",
                                          {{"TriggerCooldown", c.cooldown},
                                           {"MaxTriggerCount", c.maximum},
                                           {"TriggeredEvents", "Open"}});
        // Brings the trigger to the wanted count and last time by really activating it. With a
        // count of 0 the loop does not run, and lastTime is never used.
        for (int i = 0; i < c.count; ++i) {
            m_scene.engineTime = c.lastTime;
            trigger->ClientActivate();
        }
        m_scene.engineTime = c.now;
        EXPECT_EQ(trigger->CanTrigger(), c.expected) << c.what;
        // Asking CanTrigger must not count as a trigger.
        EXPECT_EQ(trigger->GetTriggerCount(), c.count) << c.what;
    }
}

TEST_F(EventTriggerTest, TriggersFireTheirScopedEventsAndSkipUnknownNames)
{
    Object* const plate = MakeObject("Room1.Plate");
    Object* const door = MakeObject("Room1.Door");
    Object* const lamp = MakeObject("Room1.Lamp");
    CountingEventComponent* const opens = Load(new CountingEventComponent(), door, "D", {{"EventName", "Open"}});
    CountingEventComponent* const lights = Load(new CountingEventComponent(), lamp, "L", {{"EventName", "global.Lights"}});
    TestTrigger* const trigger =
        Load(new TestTrigger(), plate, "Plate", {{"TriggeredEvents", "Open, Missing, global.Lights"}});
    // The list is split at the commas, the blanks after them are dropped, and each name is stored
    // qualified. The lookup therefore needs "Room1.Open" or "Lights"; the bare "Open" from the
    // settings is not found.
    EXPECT_TRUE(trigger->HasTriggeredEvent(String("Room1.Open")));
    EXPECT_TRUE(trigger->HasTriggeredEvent(String("Lights")));
    EXPECT_FALSE(trigger->HasTriggeredEvent(String("Open")));

    // "Room1.Missing" is registered by the trigger but nobody listens; drop it to test a name the manager
    // does not hold.
    EventNameList missing;
    missing.PushBack(String("Room1.Missing"));
    UnregisterEventNames(missing);
    m_scene.engineTime = 3.0;
    ASSERT_TRUE(trigger->CanTrigger());
    // The unknown name stands between the two known ones, so the lamp's activation shows that the
    // trigger carries on past it.
    trigger->ClientActivate();
    EXPECT_EQ(opens->activations, 1);
    EXPECT_EQ(lights->activations, 1);
    EXPECT_EQ(trigger->GetLastTriggerTime(), 3.0);
    // Returns the trigger to its never-triggered state, including the last time of -1 from which
    // the first cooldown is measured.
    trigger->ResetTriggerState();
    EXPECT_EQ(trigger->GetTriggerCount(), 0);
    EXPECT_EQ(trigger->GetLastTriggerTime(), -1.0);

    // A trigger without events never triggers.
    TestTrigger* const empty = Load(new TestTrigger(), plate, "Empty", {});
    m_scene.engineTime = 100.0;
    EXPECT_FALSE(empty->CanTrigger());
}

TEST_F(EventTriggerTest, EnableAndDisableEventsSwitchTheTrigger)
{
    Object* const plate = MakeObject("Room1.Plate");
    TestTrigger* const trigger = Load(new TestTrigger(), plate, "Plate",
                                      {{"TriggeredEvents", "Open"},
                                       {"StartDisabled", "true"},
                                       {"EnableEvent", "PowerOn"},
                                       {"DisableEvent", "global.PowerOff"}});
    m_scene.engineTime = 10.0;
    EXPECT_TRUE(trigger->IsDisabled());
    // The same check succeeds after "PowerOn" with the clock unchanged, so the disabled state
    // alone causes this refusal.
    EXPECT_FALSE(trigger->CanTrigger());
    Fire("Room1.PowerOn");
    EXPECT_FALSE(trigger->IsDisabled());
    EXPECT_TRUE(trigger->CanTrigger());
    // The "global." prefix is gone from the registered name, so the event is fired as plain
    // "PowerOff".
    Fire("PowerOff");
    EXPECT_TRUE(trigger->IsDisabled());

    // An empty enable event registers nothing.
    Object* const other = MakeObject("Room2.Plate");
    TestTrigger* const quiet = Load(new TestTrigger(), other, "Plate", {{"EnableEvent", ""}});
    EXPECT_TRUE(quiet->GetEnableEvent().IsEmpty());
    EXPECT_EQ(Events().FindEvent(String("Room2.")), GameEventManager::InvalidEventId);
}

TEST_F(EventTriggerTest, ADestroyedTriggerRemovesOnlyItsOwnCallbacks)
{
    Object* const door = MakeObject("Room1.Door");
    CountingEventComponent* const opens = Load(new CountingEventComponent(), door, "D", {{"EventName", "Open"}});
    Object* const keptPlate = MakeObject("Room1.Plate2");
    TestTrigger* const kept =
        Load(new TestTrigger(), keptPlate, "Plate2", {{"TriggeredEvents", "Open"}, {"DisableEvent", "Off"}});
    // Both plates lie in Room1, so the two triggers share the entries "Room1.Open" and
    // "Room1.Off". Destroying one has to remove its own part and leave the entries in place for
    // the other.
    Object* doomedPlate = MakeObject("Room1.Plate1");
    Load(new TestTrigger(), doomedPlate, "Plate1", {{"TriggeredEvents", "Open"}, {"DisableEvent", "Off"}});

    m_scene.DestroyObject(doomedPlate);
    m_scene.Update(false);

    // The door still hears "Open" from the remaining trigger, and the remaining trigger still hears "Off".
    m_scene.engineTime = 1.0;
    ASSERT_TRUE(kept->CanTrigger());
    kept->ClientActivate();
    EXPECT_EQ(opens->activations, 1);
    Fire("Room1.Off");
    EXPECT_TRUE(kept->IsDisabled());
    const GameEventManager::EventEntry* const off = Events().GetEntry(Events().FindEvent(String("Room1.Off")));
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->callbacks.GetSize(), 1u);
}

// A level of 150 rooms, each with a trigger firing "Open" and "Alarm" that "Power" enables and a lamp
// listening for "Open", holds 450 event names; loaded and unloaded ten times (4,500 names over the run,
// four times the table), its events keep firing, and an unloaded level leaves none of its names behind.
TEST_F(EventTriggerTest, LoadingAndUnloadingALevelOfManyTriggersKeepsItsEventsFiring)
{
    constexpr int Rooms = 150;
    // A name already present here would blur the checks at the end of each round, which take a
    // found name as one the level left behind.
    const std::int32_t before = Events().FindEvent(String("Level.Room0.Open"));
    EXPECT_EQ(before, GameEventManager::InvalidEventId);
    for (int round = 0; round < 10; ++round) {
        // Raw pointers, collected anew in each round because the objects and their components are
        // destroyed at its end.
        std::vector<Object*> objects;
        std::vector<TestTrigger*> triggers;
        std::vector<CountingEventComponent*> lamps;
        for (int room = 0; room < Rooms; ++room) {
            const std::string path = "Level.Room" + std::to_string(room);
            Object* const plate = m_scene.CreateObject(String((path + ".Plate").c_str()));
            Object* const lamp = m_scene.CreateObject(String((path + ".Lamp").c_str()));
            objects.push_back(plate);
            objects.push_back(lamp);
            triggers.push_back(Load(new TestTrigger(), plate, "Plate",
                                    {{"TriggeredEvents", "Open, Alarm"}, {"StartDisabled", "true"}, {"EnableEvent", "Power"}}));
            lamps.push_back(Load(new CountingEventComponent(), lamp, "Lamp", {{"EventName", "Open"}}));
        }
        // One Update serves all 300 objects, where MakeObject would run one for each.
        m_scene.Update(false);
        m_scene.engineTime = 10.0 * (round + 1);
        for (int room = 0; room < Rooms; ++room) {
            Fire(("Level.Room" + std::to_string(room) + ".Power").c_str());
            // The triggers start disabled, so this holds only if "Power" reached the trigger of
            // this very room.
            ASSERT_TRUE(triggers[room]->CanTrigger()) << round << " " << room;
            triggers[room]->ClientActivate();
            // Exactly one: the "Open" of another room carries another path and must not light this
            // lamp.
            ASSERT_EQ(lamps[room]->activations, 1) << round << " " << room;
        }
        for (Object* object : objects)
            m_scene.DestroyObject(object);
        m_scene.Update(false);
        for (const char* name : {"Level.Room0.Open", "Level.Room0.Alarm", "Level.Room0.Power"})
            EXPECT_EQ(Events().FindEvent(String(name)), GameEventManager::InvalidEventId) << round << " " << name;
    }
}

} // namespace
} // namespace Kestrum::WorldTest
