/*
 * Tests how GameEventManager registers events by name and argument codes, joins callbacks to them,
 * triggers them and frees their entries. The fixture gives each test its own initialized manager
 * and an empty g_calls; callbacks append a line to that list, and comparing it shows who was
 * called, in what order and with which arguments. Names, ids and callbacks meet in one fixed
 * table: a callback added by name can wait in a placeholder entry, which registration then turns
 * into the event. Type codes are declared at global scope before the typed callbacks and triggers
 * that depend on them. The process-wide instance has a test of its own without the fixture.
 */
#include "core/events/GameEventManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum {
namespace EventTest {

struct Device {
    int index;
};
// Unscoped enums convert to int for std::to_string, yet remain types of their own, so a plain int
// does not pass for one in a trigger.
enum ButtonCode : std::int32_t { ButtonA = 4, ButtonB = 5 };
enum ButtonEventType : std::int32_t { ButtonPressed = 0, ButtonReleased = 1 };
struct Stream {
    std::vector<int> values;
    std::uint32_t readPosition = 0;
};
struct Victim {
    int id;
};

} // namespace EventTest
} // namespace Kestrum

// Ties a C++ type to the number that RegisterEvent takes. An event registered with 75, 77, 79
// therefore accepts a callback taking a Device pointer, a ButtonCode and a ButtonEventType. The
// namespace is closed around these lines, hence the fully qualified names.
KESTRUM_EVENT_ARGUMENT_TYPE(Kestrum::EventTest::Device*, 75);
KESTRUM_EVENT_ARGUMENT_TYPE(Kestrum::EventTest::ButtonCode, 77);
KESTRUM_EVENT_ARGUMENT_TYPE(Kestrum::EventTest::ButtonEventType, 79);
KESTRUM_EVENT_ARGUMENT_TYPE(Kestrum::EventTest::Stream, 95);
KESTRUM_EVENT_ARGUMENT_TYPE(Kestrum::EventTest::Victim*, 85);

namespace Kestrum {
namespace EventTest {
namespace {

// Global because the free functions below have no object to carry a list. SetUp empties it, or
// lines from an earlier test would show up in the next.
std::vector<std::string> g_calls;

void OnDoorOpened() { g_calls.push_back("door"); }
void OnAlarm() { g_calls.push_back("alarm"); }

// An aggregate: Listener{"gate"} sets the name and leaves calls at its default. The name goes into
// each recorded line, so several listeners can share g_calls.
struct Listener {
    std::string name;
    std::vector<std::string>* calls = &g_calls;

    void OnEvent() { calls->push_back(name); }
    void OnOther() { calls->push_back(name + ".other"); }
    // Takes a pointer to const although the code was declared for Device*; the tests expect the
    // two to count as the same argument type.
    void OnButton(const Device* device, ButtonCode code, ButtonEventType type)
    {
        calls->push_back(name + ":" + std::to_string(device->index) + "," + std::to_string(code) + "," +
                         std::to_string(type));
    }
    void OnAxis(Device* device, float value)
    {
        // The cast to int keeps the recorded text short and exact: 1.0f is written as 1.
        calls->push_back(name + ":axis" + std::to_string(device->index) + "=" + std::to_string(int(value)));
    }
    void OnTick(float seconds) { calls->push_back(name + ":tick" + std::to_string(int(seconds))); }
    void OnKilled(Victim* victim) { calls->push_back(name + ":killed" + std::to_string(victim->id)); }
    // Needs a value left at readPosition, which it then advances. A second callback on the same
    // stream reads the next value only if the stream came by reference.
    void OnReceive(std::uint16_t id, Stream& stream)
    {
        calls->push_back(name + ":receive" + std::to_string(id) + "=" + std::to_string(stream.values[stream.readPosition]));
        ++stream.readPosition;
    }
    // Const, so that it can also be joined through a pointer to a const Listener.
    void OnState(std::int32_t user, bool connected) const
    {
        calls->push_back(name + ":state" + std::to_string(user) + (connected ? "+" : "-"));
    }
};

// Adds nothing, so its callbacks are members of the base class, joined through an object of the
// derived type.
struct DerivedListener : Listener {};

class GameEventManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        manager.Initialize();
    }

    // The codes of Listener::OnButton's parameters, in their order.
    std::int32_t RegisterButtonEvent() { return manager.RegisterEvent("Input.ButtonEvent", 3, 75, 77, 79); }

    GameEventManager manager;
};

TEST_F(GameEventManagerTest, InitializedTableHoldsOnlyFreeEntries)
{
    // Samples the first entry, one well inside the table and the last.
    for (const std::int32_t id : {0, 511, GameEventManager::MaxEvents - 1}) {
        const GameEventManager::EventEntry* const entry = manager.GetEntry(id);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->state, GameEventManager::Free);
        EXPECT_FALSE(entry->enabled);
        // An entry not in use has count -1; UnregisterEvent puts it back to that.
        EXPECT_EQ(entry->argumentCount, -1);
        EXPECT_EQ(manager.GetEventName(id), "<Unregistered Event>");
    }
    // MaxEvents is one past the last id, so both ends of the range are checked for a null answer.
    EXPECT_EQ(manager.GetEntry(GameEventManager::MaxEvents), nullptr);
    EXPECT_EQ(manager.GetEntry(-1), nullptr);
}

// Follows one name from waiting callback to live event. The placeholder can be found and has an
// id, but it is neither enabled nor registered, and triggering it calls nothing.
TEST_F(GameEventManagerTest, CallbackByNameWaitsInAPlaceholderUntilTheEventIsRegistered)
{
    ASSERT_TRUE(manager.AddCallback("Level.DoorOpened", &OnDoorOpened));
    const std::int32_t placeholder = manager.FindEvent("Level.DoorOpened");
    ASSERT_NE(placeholder, -1);
    EXPECT_EQ(manager.GetEntry(placeholder)->state, GameEventManager::Placeholder);
    EXPECT_FALSE(manager.IsEventEnabled(placeholder));
    EXPECT_FALSE(manager.IsEventNameRegistered("Level.DoorOpened"));
    EXPECT_FALSE(manager.IsEventRegistered(placeholder));

    manager.TriggerEvent(placeholder);
    EXPECT_TRUE(g_calls.empty());

    const std::int32_t id = manager.RegisterEvent("Level.DoorOpened");
    // Registration converts the placeholder where it stands, so an id looked up earlier stays
    // valid and the waiting callback is kept.
    EXPECT_EQ(id, placeholder);
    EXPECT_EQ(manager.GetEntry(id)->state, GameEventManager::Registered);
    EXPECT_TRUE(manager.IsEventEnabled(id));
    EXPECT_TRUE(manager.IsEventNameRegistered("Level.DoorOpened"));
    manager.TriggerEvent(id);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"door"}));
}

TEST_F(GameEventManagerTest, ComponentCallbacksByNameAndTheirReport)
{
    Listener gate{"gate"};
    Listener lamp{"lamp"};
    EXPECT_EQ(manager.ReportUnregisteredEvents(), "");
    ASSERT_TRUE(manager.RegisterComponentCallback("Room1.Open", &gate, &Listener::OnEvent));
    ASSERT_TRUE(manager.RegisterComponentCallback("Room1.Open", &lamp, &Listener::OnEvent));
    ASSERT_TRUE(manager.RegisterComponentCallback("Room2.Close", &lamp, &Listener::OnOther));
    // Has an event but no callback, the reverse of what the report looks for, so it must not be
    // listed.
    manager.RegisterEvent("Room3.Unused");

    // Room1.Open has two callbacks but gets one line, as the report goes by entry and not by
    // callback.
    EXPECT_EQ(manager.ReportUnregisteredEvents(),
              "GameEventManager: The following events have callbacks but no event registered\n\n"
              "    Room1.Open\n"
              "    Room2.Close\n");

    const std::int32_t open = manager.RegisterEvent("Room1.Open");
    manager.TriggerEvent(open);
    // Callbacks run in the order they were added, also when they were added before the event was
    // registered.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"gate", "lamp"}));
    EXPECT_EQ(manager.ReportUnregisteredEvents(),
              "GameEventManager: The following events have callbacks but no event registered\n\n"
              "    Room2.Close\n");
}

TEST_F(GameEventManagerTest, NamedCallbacksAreRefusedByEventsWithArguments)
{
    const std::int32_t id = RegisterButtonEvent();
    Listener listener{"l"};
    // Neither by name nor by id may a callback without parameters join an event that has three
    // arguments, and the refusals leave the callback list empty.
    EXPECT_FALSE(manager.AddCallback("Input.ButtonEvent", &OnAlarm));
    EXPECT_FALSE(manager.RegisterComponentCallback("Input.ButtonEvent", &listener, &Listener::OnEvent));
    EXPECT_FALSE(manager.AddFunctionCallback(id, &OnAlarm));
    EXPECT_TRUE(manager.GetEntry(id)->callbacks.IsEmpty());
}

TEST_F(GameEventManagerTest, TypedCallbacksJoinOnlyEventsOfTheirSignature)
{
    const std::int32_t buttons = RegisterButtonEvent();
    // Codes 75 and 63 are Device* and float, the parameters of OnAxis. The check on the tick event
    // below confirms that float is stored as 63.
    const std::int32_t axes = manager.RegisterEvent("Input.AxisEvent", 2, 75, 63);
    const std::int32_t tick = manager.RegisterTypedEvent<float>("Replication::Tick");
    const std::int32_t none = manager.RegisterEvent("Plain");
    ASSERT_EQ(manager.GetArgumentCount(tick), 1);
    EXPECT_EQ(manager.GetEntry(tick)->argumentTypes[0], 63);

    Listener listener{"l"};
    struct Case {
        const char* what;
        bool added;
        bool expected;
    };
    // The callbacks are added while this array is initialized, in the order written. The loop
    // afterwards only compares results, so one failure does not hide the others.
    const Case cases[] = {
        {"button on buttons", manager.AddCallback(buttons, &listener, &Listener::OnButton), true},
        {"axis on axes", manager.AddCallback(axes, &listener, &Listener::OnAxis), true},
        {"tick on tick", manager.RegisterCallback(tick, &listener, &Listener::OnTick), true},
        {"no arguments on plain", manager.AddCallback(none, &listener, &Listener::OnEvent), true},
        {"axis on buttons", manager.AddCallback(buttons, &listener, &Listener::OnAxis), false},
        {"button on axes", manager.AddCallback(axes, &listener, &Listener::OnButton), false},
        {"no arguments on tick", manager.AddCallback(tick, &listener, &Listener::OnEvent), false},
        {"tick on plain", manager.AddCallback(none, &listener, &Listener::OnTick), false},
        {"state on axes", manager.AddCallback(axes, &listener, &Listener::OnState), false},
        {"free entry", manager.AddCallback(900, &listener, &Listener::OnEvent), false},
        {"no id", manager.AddCallback(-1, &listener, &Listener::OnEvent), false},
        {"id past the table", manager.AddCallback(5000, &listener, &Listener::OnEvent), false},
        {"null object", manager.AddCallback(none, static_cast<Listener*>(nullptr), &Listener::OnEvent), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.added, c.expected) << c.what;
    // Each of the four events accepted exactly one callback above, so a size of 1 also shows that
    // the refused ones left nothing behind.
    for (const std::int32_t id : {buttons, axes, tick, none})
        EXPECT_EQ(manager.GetEntry(id)->callbacks.GetSize(), 1u) << id;
}

// A trigger must match the event's argument count and types before a callback runs; otherwise the
// callback would read arguments that were passed as something else.
TEST_F(GameEventManagerTest, TriggersOfAnotherSignatureInvokeNothing)
{
    const std::int32_t buttons = RegisterButtonEvent();
    Listener listener{"l"};
    ASSERT_TRUE(manager.AddCallback(buttons, &listener, &Listener::OnButton));
    Device device{2};
    const Device* const constDevice = &device;

    manager.TriggerEvent(buttons);
    manager.TriggerEvent(buttons, &device);
    manager.TriggerEvent(buttons, &device, ButtonA);
    // The value 4 equals ButtonA, but its type is int and not ButtonCode, so the trigger does not
    // match.
    manager.TriggerEvent(buttons, &device, 4, ButtonPressed);
    manager.TriggerEvent(buttons, &device, ButtonA, ButtonPressed, 1.0f);
    // The count is right here; only the first argument has the wrong type.
    manager.TriggerEvent(buttons, 2.0f, ButtonA, ButtonPressed);
    EXPECT_TRUE(g_calls.empty());

    manager.TriggerEvent(buttons, &device, ButtonA, ButtonPressed);
    // A pointer to const Device matches the code declared for Device*, so this call is delivered.
    manager.TriggerEvent(buttons, constDevice, ButtonB, ButtonReleased);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"l:2,4,0", "l:2,5,1"}));
}

TEST_F(GameEventManagerTest, ArgumentsReachCallbacksInOrderAndByReference)
{
    // Registered by numbers: 27 stands for the std::uint16_t and 95 for the Stream that OnReceive
    // takes, the latter by reference.
    const std::int32_t receive = manager.RegisterEvent("Replication::ReceiveFromServer", 2, 27, 95);
    const std::int32_t state = manager.RegisterTypedEvent<std::int32_t, bool>("DeviceStateChangedEvent");
    Listener first{"a"};
    DerivedListener second;
    // The derived type is created empty and named afterwards, to tell its lines from those of the
    // first listener.
    second.name = "b";
    ASSERT_TRUE(manager.AddCallback(receive, &first, &Listener::OnReceive));
    ASSERT_TRUE(manager.AddCallback(receive, &second, &Listener::OnReceive));
    const Listener& constListener = first;
    ASSERT_TRUE(manager.AddCallback(state, &constListener, &Listener::OnState));

    Stream stream{{10, 20}};
    // Listener a reads 10 and moves readPosition to 1, then b reads 20 and moves it to 2. Had each
    // received a copy, both would have read 10 and the caller's position would still be 0.
    manager.TriggerEvent(receive, std::uint16_t(7), stream);
    manager.TriggerEvent(state, std::int32_t(3), true);
    EXPECT_EQ(stream.readPosition, 2u);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:receive7=10", "b:receive7=20", "a:state3+"}));
}

// Covers a plain and a typed event, since a trigger with arguments has to honour the switch as
// well.
TEST_F(GameEventManagerTest, DisabledEventsDeliverNothingUntilEnabledAgain)
{
    const std::int32_t plain = manager.RegisterEvent("Plain");
    const std::int32_t tick = manager.RegisterTypedEvent<float>("Tick");
    Listener listener{"l"};
    ASSERT_TRUE(manager.AddFunctionCallback(plain, &OnAlarm));
    ASSERT_TRUE(manager.AddCallback(tick, &listener, &Listener::OnTick));

    manager.SetEventEnabled(plain, false);
    manager.SetEventEnabled(tick, false);
    EXPECT_FALSE(manager.IsEventEnabled(plain));
    manager.TriggerEvent(plain);
    manager.TriggerEvent(tick, 1.0f);
    EXPECT_TRUE(g_calls.empty());

    // The callbacks were kept while the events were off, so nothing has to be added again.
    manager.SetEventEnabled(plain, true);
    manager.SetEventEnabled(tick, true);
    manager.TriggerEvent(plain);
    manager.TriggerEvent(tick, 1.0f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"alarm", "l:tick1"}));
}

// The list starts as alarm, first, first.other, second, alarm, first. Removing OnAlarm takes the
// earlier of its two entries, and removing OnEvent of first likewise, which leaves first.other,
// second, alarm, first.
TEST_F(GameEventManagerTest, RemovalTakesTheFirstMatchingCallbackOnly)
{
    const std::int32_t id = manager.RegisterEvent("Plain");
    Listener first{"first"};
    Listener second{"second"};
    manager.AddFunctionCallback(id, &OnAlarm);
    manager.AddCallback(id, &first, &Listener::OnEvent);
    manager.AddCallback(id, &first, &Listener::OnOther);
    manager.AddCallback(id, &second, &Listener::OnEvent);
    manager.AddFunctionCallback(id, &OnAlarm);
    manager.AddCallback(id, &first, &Listener::OnEvent);

    manager.RemoveFunctionCallback(id, &OnAlarm);
    // OnDoorOpened was never added here, and second was never joined with OnOther, so these
    // removals change nothing. Both the function or object and the member must match.
    manager.RemoveFunctionCallback(id, &OnDoorOpened);
    manager.RemoveCallback(id, &first, &Listener::OnEvent);
    manager.UnregisterCallback(id, &second, &Listener::OnOther);
    // An id outside the table is ignored.
    manager.RemoveCallback(-1, &second, &Listener::OnEvent);
    manager.TriggerEvent(id);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first.other", "second", "alarm", "first"}));
}

TEST_F(GameEventManagerTest, UnregisteringFreesTheEntryForTheNextNewName)
{
    const std::int32_t first = manager.RegisterEvent("First");
    const std::int32_t second = manager.RegisterEvent("Second");
    // A new name takes the lowest free entry, which the ids expected further down rely on.
    ASSERT_EQ(first, 0);
    ASSERT_EQ(second, 1);
    manager.AddFunctionCallback(first, &OnAlarm);

    manager.UnregisterEvent(first);
    EXPECT_EQ(manager.GetEventName(first), "<Unregistered Event>");
    // The old name stays in the freed entry, although GetEventName and FindEvent no longer report
    // it. Code that reads an entry directly must look at its state before its name.
    EXPECT_EQ(manager.GetEntry(first)->name, "First");
    EXPECT_EQ(manager.GetArgumentCount(first), -1);
    EXPECT_FALSE(manager.IsEventEnabled(first));
    EXPECT_TRUE(manager.GetEntry(first)->callbacks.IsEmpty());
    EXPECT_EQ(manager.FindEvent("First"), -1);
    manager.TriggerEvent(first);
    EXPECT_TRUE(g_calls.empty());

    // The new name reuses entry 0. First then gets 2, since 0 and 1 are taken and its old name
    // gives it no claim to its former entry.
    EXPECT_EQ(manager.RegisterEvent("Third"), first);
    EXPECT_EQ(manager.RegisterEvent("First"), 2);
    // Ids just outside either end of the table are ignored.
    manager.UnregisterEvent(-1);
    manager.UnregisterEvent(GameEventManager::MaxEvents);
}

// Entry 0 is Wave01.Start, entry 1 a placeholder, entry 2 Wave02.Start, and entry 3 is freed
// again. FindEvent needs the whole name and FindEventContaining any part of it; both heed case and
// skip free entries, but count placeholders.
TEST_F(GameEventManagerTest, LookupsFindTheLowestEntryInUse)
{
    manager.RegisterEvent("Wave01.Start");
    manager.AddCallback("Room.CallReinforcementsEvent", &OnAlarm);
    manager.RegisterEvent("Wave02.Start");
    // Leaves a free entry that still carries its old name, so the search for Gone proves that free
    // entries are skipped.
    manager.UnregisterEvent(manager.RegisterEvent("Old.CallReinforcementsEvent.Gone"));

    // Start occurs in entries 0 and 2, and the lower one is expected.
    const struct {
        const char* text;
        std::int32_t byName;
        std::int32_t containing;
    } cases[] = {
        {"Wave02.Start", 2, 2},
        {"Start", -1, 0},
        {"CallReinforcementsEvent", -1, 1},
        {"Room.CallReinforcementsEvent", 1, 1},
        {"wave01.start", -1, -1},
        {"Gone", -1, -1},
        {"", -1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manager.FindEvent(c.text), c.byName) << c.text;
        EXPECT_EQ(manager.FindEventContaining(c.text), c.containing) << c.text;
    }
}

TEST_F(GameEventManagerTest, SignaturesOutsideTheTableAreRefused)
{
    // The count alone rules this out: 9 is above the eight codes an entry accepts, as -1 is below
    // zero. No entry is made for a refused name, which the lookup below confirms.
    EXPECT_EQ(manager.RegisterEvent("TooMany", 9, 1, 2, 3, 4, 5, 6, 7, 8), -1);
    EXPECT_EQ(manager.RegisterEvent("Negative", -1), -1);
    EXPECT_EQ(manager.FindEvent("TooMany"), -1);
    const std::int32_t eight = manager.RegisterEvent("Eight", 8, 1, 3, 5, 7, 9, 11, 13, 15);
    ASSERT_NE(eight, -1);
    // Index 7 is the last of the eight codes, so the full set was stored.
    EXPECT_EQ(manager.GetEntry(eight)->argumentTypes[7], 15);
    // The count is 1, so the extra code 57 is not read and the second slot stays 0.
    const std::int32_t one = manager.RegisterEvent("One", 1, 63, 57);
    EXPECT_EQ(manager.GetEntry(one)->argumentTypes[1], 0);
}

TEST_F(GameEventManagerTest, TheTableHoldsAtMost1024Names)
{
    // Fills the table but for one entry. On an empty table the ids are handed out in order, so
    // each equals its index.
    for (std::int32_t index = 0; index < GameEventManager::MaxEvents - 1; ++index)
        ASSERT_EQ(manager.RegisterEvent(String(("Event" + std::to_string(index)).c_str())), index);
    // A placeholder uses up an entry like a registered event does, and this one takes the last.
    EXPECT_TRUE(manager.AddCallback("Waiting", &OnAlarm));
    EXPECT_EQ(manager.FindEvent("Waiting"), GameEventManager::MaxEvents - 1);

    EXPECT_EQ(manager.RegisterEvent("OneTooMany"), -1);
    // Adding by name would need a new placeholder, so it fails as well when the table is full.
    EXPECT_FALSE(manager.AddCallback("AnotherWaiting", &OnAlarm));
    EXPECT_EQ(manager.FindEvent("OneTooMany"), -1);
    // A full table refuses only new names. Event5 is found again at its own id, and Waiting turns
    // from placeholder into event in place.
    EXPECT_EQ(manager.RegisterEvent("Event5"), 5);
    EXPECT_EQ(manager.RegisterEvent("Waiting"), GameEventManager::MaxEvents - 1);
}

// A full table is reported once, naming the first event it refused.
TEST_F(GameEventManagerTest, AFullTableIsReportedOnceByName)
{
    // The table is filled before the capture starts, so the captured text comes from the refusals
    // alone.
    for (std::int32_t index = 0; index < GameEventManager::MaxEvents; ++index)
        ASSERT_EQ(manager.RegisterEvent(String(("Event" + std::to_string(index)).c_str())), index);
    testing::internal::CaptureStderr();
    // Three calls that each need a new entry: the first refusal is reported, and the two that
    // follow, made through other methods, must stay silent.
    EXPECT_EQ(manager.RegisterEvent("Room9.Open"), -1);
    EXPECT_EQ(manager.AcquireEventName("Room9.Close"), -1);
    EXPECT_FALSE(manager.AddCallback("Room9.Alarm", &OnAlarm));
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("\"Room9.Open\""), std::string::npos) << report;
    EXPECT_NE(report.find("full"), std::string::npos) << report;
    EXPECT_EQ(report.find("Room9.Close"), std::string::npos) << report;
    EXPECT_EQ(report.find("Room9.Alarm"), std::string::npos) << report;
}

// Events held by name (triggers' and listeners' names) go back to the table when the last holder lets go
// and no callback is left on them; events registered outright, or with someone's callback, stay.
TEST_F(GameEventManagerTest, EventsHeldByNameAreFreedWithTheirLastHolder)
{
    // Acquiring a new name registers an event for it; acquiring it again returns the same id and
    // raises the use count, here to 2. Each acquire needs its own release.
    const std::int32_t open = manager.AcquireEventName("Room1.Open");
    ASSERT_NE(open, -1);
    EXPECT_EQ(manager.AcquireEventName("Room1.Open"), open);
    EXPECT_EQ(manager.GetNameUseCount(open), 2);
    EXPECT_TRUE(manager.IsEventRegistered(open));
    manager.ReleaseEventName("Room1.Open");
    EXPECT_TRUE(manager.IsEventRegistered(open));
    // The second release brings the count to zero, and with no callback left the entry is freed.
    manager.ReleaseEventName("Room1.Open");
    EXPECT_FALSE(manager.IsEventRegistered(open));
    EXPECT_EQ(manager.FindEvent("Room1.Open"), -1);
    // Releasing what no one holds changes nothing.
    manager.ReleaseEventName("Room1.Open");
    EXPECT_EQ(manager.FindEvent("Room1.Open"), -1);

    // Registered outright first, or afterwards: it stays.
    const std::int32_t level = manager.RegisterEvent("LevelDone");
    EXPECT_EQ(manager.AcquireEventName("LevelDone"), level);
    manager.ReleaseEventName("LevelDone");
    EXPECT_TRUE(manager.IsEventRegistered(level));
    const std::int32_t later = manager.AcquireEventName("Room2.Open");
    // Registering a name that is already held returns the same entry and marks it as one to keep,
    // so the release that follows does not free it.
    EXPECT_EQ(manager.RegisterEvent("Room2.Open"), later);
    manager.ReleaseEventName("Room2.Open");
    EXPECT_TRUE(manager.IsEventRegistered(later));

    // A callback keeps it until it is removed; the event still fires meanwhile.
    Listener door{"door"};
    const std::int32_t bell = manager.AcquireEventName("Room3.Bell");
    ASSERT_TRUE(manager.AddCallback(bell, &door, &Listener::OnEvent));
    manager.ReleaseEventName("Room3.Bell");
    // The last holder is gone, but the callback keeps the name findable and the event working.
    manager.TriggerEvent(manager.FindEvent("Room3.Bell"));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"door"}));
    manager.RemoveCallback(bell, &door, &Listener::OnEvent);
    // In this sequence the entry stays registered although it has neither holder nor callback
    // left: taking the callback off does not free it.
    EXPECT_TRUE(manager.IsEventRegistered(bell));

    // A callback waiting by name: acquiring makes the placeholder the event, which fires.
    ASSERT_TRUE(manager.AddCallback("Room4.Horn", &OnDoorOpened));
    const std::int32_t horn = manager.AcquireEventName("Room4.Horn");
    EXPECT_TRUE(manager.IsEventRegistered(horn));
    manager.TriggerEvent(horn);
    // The first line came from the listener named door, the second from the function OnDoorOpened;
    // both record the same word.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"door", "door"}));
}

TEST_F(GameEventManagerTest, ReRegisteringKeepsCallbacksThatStillFit)
{
    Listener listener{"l"};
    const std::int32_t plain = manager.RegisterEvent("Plain");
    manager.AddCallback(plain, &listener, &Listener::OnEvent);
    manager.SetEventEnabled(plain, false);
    // Registering the same name again returns the same id, keeps the callback and switches the
    // disabled event back on.
    EXPECT_EQ(manager.RegisterEvent("Plain"), plain);
    EXPECT_TRUE(manager.IsEventEnabled(plain));
    manager.TriggerEvent(plain);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"l"}));

    const std::int32_t tick = manager.RegisterTypedEvent<float>("Tick");
    manager.AddCallback(tick, &listener, &Listener::OnTick);
    EXPECT_EQ(manager.RegisterTypedEvent<float>("Tick"), tick);
    EXPECT_EQ(manager.GetEntry(tick)->callbacks.GetSize(), 1u);

    // Under another signature the float callback would be handed other arguments: it goes.
    EXPECT_EQ((manager.RegisterTypedEvent<std::int32_t, bool>("Tick")), tick);
    EXPECT_TRUE(manager.GetEntry(tick)->callbacks.IsEmpty());
    manager.TriggerEvent(tick, std::int32_t(1), true);
    // The count is still 1 from the plain trigger above, so the new trigger called nothing.
    EXPECT_EQ(g_calls.size(), 1u);
}

// Takes one event from float to (int, bool), back to float and then to no arguments, with three
// callbacks on it. A callback is judged by its own parameters each time the signature changes, and
// one without parameters fits them all.
TEST_F(GameEventManagerTest, ANewSignatureDropsOnlyTheCallbacksThatNoLongerFit)
{
    Listener waiting{"waiting"};
    Listener ticker{"ticker"};
    Listener stater{"stater"};
    // Joined while the name is only a placeholder. Once the event has an argument, a callback
    // without parameters could no longer be added, but one that was already waiting stays and is
    // called.
    ASSERT_TRUE(manager.RegisterComponentCallback("Tick", &waiting, &Listener::OnEvent));
    const std::int32_t tick = manager.RegisterTypedEvent<float>("Tick");
    ASSERT_TRUE(manager.RegisterCallback(tick, &ticker, &Listener::OnTick));
    manager.TriggerEvent(tick, 2.0f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"waiting", "ticker:tick2"}));

    // The callback without parameters still fits; the float one would read an int and a bool.
    g_calls.clear();
    ASSERT_EQ((manager.RegisterTypedEvent<std::int32_t, bool>("Tick")), tick);
    ASSERT_EQ(manager.GetEntry(tick)->callbacks.GetSize(), 1u);
    // Can be added only now, as the event has just taken the (int, bool) signature.
    ASSERT_TRUE(manager.AddCallback(tick, &stater, &Listener::OnState));
    manager.TriggerEvent(tick, std::int32_t(4), false);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"waiting", "stater:state4-"}));

    // Each callback keeps its own codes: back to float, the (int, bool) one goes and the float one stays gone.
    g_calls.clear();
    ASSERT_EQ(manager.RegisterTypedEvent<float>("Tick"), tick);
    // Refers to the entry's own list and not to a copy, so it shows the list as the last
    // registration left it.
    const GameEventManager::CallbackList& callbacks = manager.GetEntry(tick)->callbacks;
    ASSERT_EQ(callbacks.GetSize(), 1u);
    // The count belongs to the callback and not to the event: 0 identifies the waiting one, while
    // the event itself takes a float.
    EXPECT_EQ(callbacks[0].argumentCount, 0);
    manager.TriggerEvent(tick, 3.0f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"waiting"}));

    // Without arguments again, the waiting callback is triggered by the plain trigger.
    g_calls.clear();
    ASSERT_EQ(manager.RegisterEvent("Tick"), tick);
    manager.TriggerEvent(tick);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"waiting"}));
}

// Changes the signature from inside a callback while the trigger is still walking the list.
TEST_F(GameEventManagerTest, ReRegisteringWhileTriggeringDropsUnfitCallbacksAfterTheLoop)
{
    struct Changer {
        GameEventManager* manager;
        void Change(float)
        {
            g_calls.push_back("change");
            // The event now takes an int and a bool, so neither this callback nor the one after it
            // fits any longer.
            manager->RegisterTypedEvent<std::int32_t, bool>("Tick");
        }
    };
    Changer changer{&manager};
    Listener later{"later"};
    const std::int32_t tick = manager.RegisterTypedEvent<float>("Tick");
    manager.AddCallback(tick, &changer, &Changer::Change);
    manager.AddCallback(tick, &later, &Listener::OnTick);
    manager.TriggerEvent(tick, 1.0f);
    // The later listener is not called, since the signature changed before its turn. Once the
    // trigger has returned, both float callbacks are gone from the list.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"change"}));
    EXPECT_TRUE(manager.GetEntry(tick)->callbacks.IsEmpty());
}

TEST_F(GameEventManagerTest, TheReportGoesToTheLogOnlyWhenPlaceholdersRemain)
{
    testing::internal::CaptureStderr();
    manager.LogUnregisteredEvents();
    // With no placeholder in the table nothing at all is written, not even the heading.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    manager.AddCallback("Level.Unheard", &OnAlarm);
    // Reading the captured text ended the first capture, so a new one is started. It begins after
    // the callback is added, to hold only the report.
    testing::internal::CaptureStderr();
    manager.LogUnregisteredEvents();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "GameEventManager: The following events have callbacks but no event registered\n\n"
              "    Level.Unheard\n");
}

// One callback removes itself, removes the listener after it and adds another, all during a
// trigger. The running loop must neither skip a remaining callback nor call a removed one.
TEST_F(GameEventManagerTest, CallbacksMayChangeTheListWhileItRuns)
{
    struct Editor {
        GameEventManager* manager;
        std::int32_t id;
        Listener* victim;
        Listener* late;

        // Works on the list that is being walked: it drops the current entry and the next, then
        // appends late.
        void RemoveSelfAndNext()
        {
            g_calls.push_back("editor");
            manager->RemoveCallback(id, this, &Editor::RemoveSelfAndNext);
            manager->RemoveCallback(id, victim, &Listener::OnEvent);
            manager->AddCallback(id, late, &Listener::OnEvent);
        }
    };
    const std::int32_t id = manager.RegisterEvent("Busy");
    Listener before{"before"};
    Listener victim{"victim"};
    Listener after{"after"};
    Listener late{"late"};
    Editor editor{&manager, id, &victim, &late};
    manager.AddCallback(id, &before, &Listener::OnEvent);
    manager.AddCallback(id, &editor, &Editor::RemoveSelfAndNext);
    manager.AddCallback(id, &victim, &Listener::OnEvent);
    manager.AddCallback(id, &after, &Listener::OnEvent);

    manager.TriggerEvent(id);
    // The victim was removed before its turn and is skipped, while after still runs. Late was
    // added during this trigger and has to wait for the next one.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"before", "editor", "after"}));
    // Left are before, after and late.
    EXPECT_EQ(manager.GetEntry(id)->callbacks.GetSize(), 3u);

    g_calls.clear();
    manager.TriggerEvent(id);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"before", "after", "late"}));
}

// The event disappears while it is being triggered, so the loop has to stop: the listener after
// the closer is not called, and the list is empty once the trigger returns.
TEST_F(GameEventManagerTest, ACallbackMayUnregisterItsOwnEvent)
{
    struct Closer {
        GameEventManager* manager;
        std::int32_t id;
        void Close()
        {
            g_calls.push_back("close");
            manager->UnregisterEvent(id);
        }
    };
    const std::int32_t id = manager.RegisterEvent("Closing");
    Closer closer{&manager, id};
    Listener after{"after"};
    manager.AddCallback(id, &closer, &Closer::Close);
    manager.AddCallback(id, &after, &Listener::OnEvent);
    manager.TriggerEvent(id);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"close"}));
    EXPECT_TRUE(manager.GetEntry(id)->callbacks.IsEmpty());
    EXPECT_FALSE(manager.IsEventRegistered(id));
}

// Uses TEST and not the fixture, whose manager is a plain member and separate from the
// process-wide one.
TEST(GameEventManagerInstance, CreateAndDestroyTheProcessWideManager)
{
    // Relies on no other test in the process having left an instance behind.
    ASSERT_EQ(GameEventManager::GetInstance(), nullptr);
    ASSERT_TRUE(GameEventManager::Create());
    GameEventManager* const instance = GameEventManager::GetInstance();
    ASSERT_NE(instance, nullptr);
    // A second Create returns false and leaves the existing instance in place.
    EXPECT_FALSE(GameEventManager::Create());
    EXPECT_EQ(GameEventManager::GetInstance(), instance);
    // Create also sets up the table, so the instance is usable without a call to Initialize here.
    EXPECT_EQ(instance->GetEventName(0), "<Unregistered Event>");
    EXPECT_EQ(instance->RegisterEvent("Global"), 0);
    instance->AddFunctionCallback(0, &OnAlarm);
    GameEventManager::Destroy();
    EXPECT_EQ(GameEventManager::GetInstance(), nullptr);
    // Called again with no instance left, to check that this does nothing.
    GameEventManager::Destroy();
}

// The typed form by name joins only an entry of exactly its signature, and never waits in a placeholder.
TEST_F(GameEventManagerTest, TypedComponentCallbacksByNameJoinOnlyTheirExactSignature)
{
    Listener waiting{"waiting"};
    ASSERT_TRUE(manager.RegisterComponentCallback("Level.Waiting", &waiting, &Listener::OnEvent));
    // Code 85 is Victim*, the one parameter of Listener::OnKilled.
    manager.RegisterEvent("RobotKilled", 1, 85);
    manager.RegisterEvent("RobotKilledBy", 2, 85, 63);
    manager.RegisterEvent("RobotScore", 1, 63);
    manager.RegisterEvent("Plain");

    Listener listener{"l"};
    struct Case {
        const char* name;
        bool expected;
    };
    // Only names and expected results; the adds happen in the loop below, in this order.
    const Case cases[] = {
        {"RobotKilled", true},     // one argument of code 85
        {"RobotKilledBy", false},  // one argument too many
        {"RobotScore", false},     // another code
        {"Plain", false},          // no arguments
        {"Level.Waiting", false},  // a placeholder
        {"Level.Unknown", false},  // no entry: none is made for it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manager.RegisterComponentCallback(c.name, &listener, &Listener::OnKilled), c.expected) << c.name;
    }
    // A refused typed callback must not leave a placeholder behind, unlike the form without
    // parameters, which makes one for an unknown name.
    EXPECT_EQ(manager.FindEvent("Level.Unknown"), GameEventManager::InvalidEventId);
    // Still only the waiting listener: the typed callback was refused by the placeholder.
    EXPECT_EQ(manager.GetEntry(manager.FindEvent("Level.Waiting"))->callbacks.GetSize(), 1u);

    // The untyped form refuses the typed entry.
    EXPECT_FALSE(manager.RegisterComponentCallback("RobotKilled", &listener, &Listener::OnEvent));

    const std::int32_t killed = manager.FindEvent("RobotKilled");
    Victim victim{7};
    manager.TriggerEvent(killed, &victim);
    // Without the argument the trigger does not match the event, so the list holds only the line
    // from the call before.
    manager.TriggerEvent(killed);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"l:killed7"}));

    // Registered again under another signature, the entry lets the typed callback go.
    manager.RegisterEvent("RobotKilled", 1, 63);
    EXPECT_TRUE(manager.GetEntry(killed)->callbacks.IsEmpty());
}

} // namespace
} // namespace EventTest
} // namespace Kestrum
