/*
 * Drives the input manager with injected key, mouse and pad state and checks what it answers by
 * binding name. A test usually writes its settings through StartInput, injects state, runs Frame
 * so that the devices are read, and then asks for a binding, an axis value or the recorded events.
 * Input() reaches the one global manager, so StopInput has to take it down before another can be
 * started. The last test uses no fixture, because it needs the event manager to be absent.
 */
#include "engine/input/InputManager.h"

#include "core/math/Vector2D.h"
#include "engine/input/GamePadDevice.h"
#include "engine/input/MouseDevice.h"

#include "tests/engine/input/InputManagerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

using Test::InputManagerFixture;
using Test::RecordedButtonEvent;
namespace Keys = PlatformInput;

// Valid lines are mixed with lines that must give no binding: an unknown key, a chord with an
// unknown part, a name with an open bracket, and two unknown axes. The right stick's axis is in
// lower case because axis names are matched without regard to case. Several tests count on these
// exact bindings.
constexpr const char* SampleSettings = "[InputSettings]\n"
                                       "LeftStickDeadZone=0.25\n"
                                       "RightStickDeadZone=0.3\n"
                                       "TriggerDeadZone=0.1\n"
                                       "[InputButtonBindings]\n"
                                       "Escape=UI.ExitGame\n"
                                       "Enter=UI.Select\n"
                                       "XboxA=UI.Select, Player.Jump\n"
                                       "Shift+Tab=UI.Select, Player.Fire\n"
                                       "LeftControl=Player.Fire\n"
                                       "Shift+Ctrl+A=Test.Both\n"
                                       "Bogus=Test.Bogus\n"
                                       "Ctrl+Nothing=Test.Bogus\n"
                                       "F=Test.Unbalanced(\n"
                                       "[InputAxisBindings]\n"
                                       "XboxLeftThumbstickX=Player.MoveX, UI.MovementX\n"
                                       "xboxrightthumbsticky=Player.AimY\n"
                                       "MouseX=Player.AimX\n"
                                       "GamepadAxis6=Test.UnknownAxis\n"
                                       "Mouse=Test.UnknownAxis\n";

// The helpers turn the manager's lists into sorted vectors, so that the expected values do not
// depend on the order in which bindings are stored.
class InputManagerTest : public InputManagerFixture {
protected:
    static std::vector<ButtonBinding> Buttons(const char* name)
    {
        ButtonBindingList list;
        // A dummy entry goes in first to show that the lookup replaces the list's content: a
        // failed lookup must leave it empty, and after a successful one the dummy would show up in
        // the result.
        list.PushBack(ButtonBinding{-1, -1});
        std::vector<ButtonBinding> result;
        if (!Input().GetBindingButtons(name, list)) {
            EXPECT_TRUE(list.IsEmpty()) << name;
            return result;
        }
        for (const ButtonBinding& binding : list)
            result.push_back(binding);
        // Sorted by code alone, so expected lists must be written in ascending code order: Tab,
        // then Enter, then XboxA.
        std::sort(result.begin(), result.end(),
                  [](const ButtonBinding& a, const ButtonBinding& b) { return a.code < b.code; });
        return result;
    }

    // An unknown name and a name without axes both come back as an empty vector.
    static std::vector<std::int32_t> Axes(const char* name)
    {
        AxisBindingList list;
        std::vector<std::int32_t> result;
        if (Input().GetBindingAxes(name, list)) {
            for (const std::int32_t axis : list)
                result.push_back(axis);
        }
        std::sort(result.begin(), result.end());
        return result;
    }

    static PlatformInput::PadState PadWithButtons(std::uint16_t buttons)
    {
        PlatformInput::PadState state;
        state.buttons = buttons;
        return state;
    }

    static PlatformInput::PadState PadWithLeftStickX(std::int16_t x)
    {
        PlatformInput::PadState state;
        state.thumbLX = x;
        return state;
    }
};

TEST_F(InputManagerTest, SettingsGiveTheBindingsOfEveryChordAndAxis)
{
    StartInput(SampleSettings);
    EXPECT_FLOAT_EQ(Input().GetLeftStickDeadZone(), 0.25f);
    EXPECT_FLOAT_EQ(Input().GetRightStickDeadZone(), 0.3f);
    EXPECT_FLOAT_EQ(Input().GetTriggerDeadZone(), 0.1f);

    // A modifier key bound alone carries its own modifier, since holding it also sets that
    // modifier: LeftControl becomes {LeftControl, ModifierControl}. Two modifiers in a chord are
    // combined with a bitwise or. Player.MoveX is bound to an axis only, so it has no buttons.
    const struct {
        const char* name;
        std::vector<ButtonBinding> buttons;
    } buttonCases[] = {
        {"UI.ExitGame", {{KeyEscape, 0}}},
        {"UI.Select", {{KeyTab, ModifierShift}, {KeyEnter, 0}, {XboxA, 0}}},
        {"Player.Jump", {{XboxA, 0}}},
        {"Player.Fire", {{LeftControl, ModifierControl}, {KeyTab, ModifierShift}}},
        {"Test.Both", {{KeyA, ModifierShift | ModifierControl}}},
        {"Test.Bogus", {}},
        {"Test.Unbalanced(", {}},
        {"Player.MoveX", {}},
    };
    for (const auto& entry : buttonCases)
        EXPECT_EQ(Buttons(entry.name), entry.buttons) << entry.name;

    const struct {
        const char* name;
        std::vector<std::int32_t> axes;
    } axisCases[] = {
        {"Player.MoveX", {XboxLeftThumbstickX}},
        {"UI.MovementX", {XboxLeftThumbstickX}},
        {"Player.AimY", {XboxRightThumbstickY}},
        {"Player.AimX", {MouseX}},
        {"Test.UnknownAxis", {}},
        {"UI.Select", {}},
    };
    for (const auto& entry : axisCases)
        EXPECT_EQ(Axes(entry.name), entry.axes) << entry.name;
}

TEST_F(InputManagerTest, WithoutASettingsFileThereAreNoBindingsAndLoadingChangesNothing)
{
    StartInput("");
    EXPECT_TRUE(Buttons("UI.Select").empty());
    Input().AddButtonBinding("UI.Select", KeyEnter);
    // With no file to read, loading must keep the binding that was just added by hand.
    Input().LoadSettings();
    EXPECT_EQ(Buttons("UI.Select"), (std::vector<ButtonBinding>{{KeyEnter, 0}}));

    PlatformInput::InjectKey(Keys::KeyReturn, true);
    Frame();
    EXPECT_TRUE(Input().WasBindingPressed("UI.Select"));
}

TEST_F(InputManagerTest, AddedBindingsLastUntilTheBindingsAreReset)
{
    StartInput(SampleSettings);
    // Only the first call for a new name takes effect. Test.New keeps KeyA + 5 and ignores KeyA +
    // 6, and UI.ExitGame keeps Escape from the file and ignores F1.
    Input().AddButtonBinding("Test.New", KeyA + 5);
    Input().AddButtonBinding("Test.New", KeyA + 6);
    Input().AddButtonBinding("UI.ExitGame", KeyF1);
    EXPECT_EQ(Buttons("Test.New"), (std::vector<ButtonBinding>{{KeyA + 5, 0}}));
    EXPECT_EQ(Buttons("UI.ExitGame"), (std::vector<ButtonBinding>{{KeyEscape, 0}}));

    // F is the key behind KeyA + 5, as the letter codes follow one another.
    PlatformInput::InjectKey(Keys::KeyF, true);
    Frame();
    EXPECT_TRUE(Input().IsBindingDown("Test.New"));

    // Resetting goes back to the bindings of the file. F is still held here, so the false answer
    // below comes from the lost binding and not from a released key.
    Input().ResetBindings();
    EXPECT_TRUE(Buttons("Test.New").empty());
    EXPECT_FALSE(Input().IsBindingDown("Test.New"));
    EXPECT_EQ(Buttons("UI.Select"), (std::vector<ButtonBinding>{{KeyTab, ModifierShift}, {KeyEnter, 0}, {XboxA, 0}}));

    // Clearing, unlike resetting, drops the file's bindings too, both buttons and axes.
    Input().ClearBindings();
    EXPECT_TRUE(Buttons("UI.Select").empty());
    EXPECT_TRUE(Axes("Player.MoveX").empty());
}

TEST_F(InputManagerTest, TheActivePrefixAndDisabledInputLimitWhatIsAnswered)
{
    StartInput(SampleSettings);
    // The pad is connected before HoldKeysAlone, whose frames read it. A stick at 30000 of 32767
    // is far outside the dead zone of 0.25.
    ConnectPad(0, PadWithLeftStickX(30000));
    HoldKeysAlone({Keys::KeyLeftControl, Keys::KeyReturn});
    // Enter with Control held: UI.Select only answers leniently.
    const struct {
        // The prefix is compared with the start of the name, case included, and need not end at a
        // dot: "Player.Mo" lets Player.MoveX through but not Player.Fire, and "ui." lets neither
        // group through. An empty prefix sets no limit.
        const char* prefix;
        bool disabled;
        bool fire;
        bool select;
        bool moving;
    } cases[] = {
        {"", false, true, true, true},
        {"UI.", false, false, true, false},
        {"Player.", false, true, false, true},
        {"Player.Mo", false, false, false, true},
        {"ui.", false, false, false, false},
        {"", true, false, false, false},
    };
    // No frame runs between the cases: prefix and disabling apply at the moment of asking, to
    // state that was already read.
    for (const auto& entry : cases) {
        Input().SetActiveBindingPrefix(entry.prefix);
        Input().SetInputDisabled(entry.disabled);
        EXPECT_STREQ(Input().GetActiveBindingPrefix().CStr(), entry.prefix);
        EXPECT_EQ(Input().IsBindingDown("Player.Fire"), entry.fire) << entry.prefix << entry.disabled;
        EXPECT_EQ(Input().IsBindingDown("UI.Select", true), entry.select) << entry.prefix << entry.disabled;
        EXPECT_EQ(Input().GetBindingAxisValue("Player.MoveX") != 0.0f, entry.moving) << entry.prefix << entry.disabled;
    }
    // The last case left input disabled, so both limits are lifted before asking again.
    Input().ClearActiveBindingPrefix();
    Input().SetInputDisabled(false);
    EXPECT_TRUE(Input().IsBindingDown("Player.Fire"));
}

TEST_F(InputManagerTest, ADeviceFilterAsksOnlyTheDevicesOfThatPlayer)
{
    // Pad 0 holds A and the keyboard holds Enter, both bound to UI.Select, so the cases also show
    // that the keyboard is the one reported when both could answer.
    StartInput(SampleSettings);
    ConnectPad(0, PadWithButtons(PlatformInput::PadA));
    ConnectPad(1, PlatformInput::PadState());
    Frame();
    PlatformInput::InjectKey(Keys::KeyReturn, true);
    Frame();

    // The keyboard goes with player 0, so filter 1 asks pad 1, which holds nothing, and filter 2
    // finds no connected pad. Filter 7 lies beyond the four pad slots and still gets the
    // keyboard's answer.
    const struct {
        std::uint32_t filter;
        bool selected;
        std::int32_t deviceType;
        std::uint32_t deviceId;
    } cases[] = {
        {AnyDeviceId, true, KeyboardDeviceType, 0},
        {0, true, KeyboardDeviceType, 0},
        {1, false, -1, 0},
        {2, false, -1, 0},
        {7, true, KeyboardDeviceType, 0},
    };
    for (const auto& entry : cases) {
        // Reset for each case, because a false answer must leave the pointer null.
        InputDevice* device = nullptr;
        EXPECT_EQ(Input().IsBindingDown("UI.Select", false, entry.filter, &device), entry.selected) << entry.filter;
        if (entry.selected) {
            ASSERT_NE(device, nullptr);
            EXPECT_EQ(device->GetType(), entry.deviceType);
            EXPECT_EQ(device->GetDeviceId(), entry.deviceId);
        } else {
            EXPECT_EQ(device, nullptr);
        }
    }

    InputDevice* device = nullptr;
    EXPECT_TRUE(Input().IsBindingDown("Player.Jump", false, AnyDeviceId, &device));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetType(), XInputPadDeviceType);
    EXPECT_EQ(device->GetDeviceId(), 0u);

    // Pad 0 has held A since an earlier frame and pad 1 presses it in this one. WasBindingPressed
    // is about the current frame, so it answers for pad 1 and not for pad 0.
    PlatformInput::InjectPadState(1, PadWithButtons(PlatformInput::PadA));
    Frame();
    device = nullptr;
    EXPECT_TRUE(Input().WasBindingPressed("Player.Jump", false, 1, &device));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetDeviceId(), 1u);
    EXPECT_FALSE(Input().WasBindingPressed("Player.Jump", false, 0));
}

TEST_F(InputManagerTest, TheAxisValueComesFromTheFirstPadOutsideItsDeadZone)
{
    StartInput(SampleSettings);
    // The pads are asked in slot order and the first one outside the dead zone wins, not the one
    // pushed furthest: 16000 on pad 2 beats -30000 on pad 3. A stick at 4000 is about 0.12 of full
    // range, inside the 0.25 zone, and is passed over. When no pad is outside, the value is 0 and
    // the device reported is the last pad, 3.
    const struct {
        std::int16_t pads[4];
        bool moving;
        std::uint32_t answeringPad;
    } cases[] = {
        {{0, 0, 16000, -30000}, true, 2},
        {{4000, 0, 0, -30000}, true, 3},
        {{-20000, 30000, 0, 0}, true, 0},
        {{4000, -4000, 0, 0}, false, 3},
    };
    for (const auto& entry : cases) {
        for (std::uint32_t slot = 0; slot < 4; ++slot)
            ConnectPad(slot, PadWithLeftStickX(entry.pads[slot]));
        // An absent pad is looked for again only on request, so without this the pads connected
        // above could go unseen.
        Input().RequestDeviceEnumeration();
        Frame();
        InputDevice* device = nullptr;
        const float value = Input().GetBindingAxisValue("Player.MoveX", AnyDeviceId, &device);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetDeviceId(), entry.answeringPad) << entry.pads[0];
        if (!entry.moving) {
            EXPECT_EQ(value, 0.0f);
            continue;
        }
        const float expected = device->GetAxisValue(XboxLeftThumbstickX);
        EXPECT_EQ(value, expected) << entry.pads[0];
        // The sign must survive the dead zone: -20000 on pad 0 gives a negative value.
        EXPECT_EQ(value > 0.0f, entry.pads[entry.answeringPad] > 0) << entry.pads[0];
        EXPECT_FLOAT_EQ(Input().GetBindingAxisValue("Player.MoveX", entry.answeringPad), expected);
    }
    // A name without any binding and a name bound only to buttons both read as 0.
    EXPECT_EQ(Input().GetBindingAxisValue("Player.Unbound"), 0.0f);
    EXPECT_EQ(Input().GetBindingAxisValue("UI.Select"), 0.0f);
}

TEST_F(InputManagerTest, DeadZonesGoToEachDeviceByItsType)
{
    StartInput(SampleSettings);
    // The pads are among the devices although none is connected, so their axes can be checked
    // without injecting any state.
    for (std::uint32_t index = 0; index < Input().GetDeviceCount(); ++index) {
        const InputDevice& device = *Input().GetDevice(index);
        if (device.GetType() != XInputPadDeviceType) {
            for (std::uint32_t axis = 0; axis < device.GetAxisCount(); ++axis) {
                EXPECT_NE(device.GetAxis(axis).GetDeadZoneKind(), InputAxis::RadialPairDeadZone);
                EXPECT_NE(device.GetAxis(axis).GetDeadZoneKind(), InputAxis::OneSidedDeadZone);
            }
            continue;
        }
        const InputAxis* const leftX = device.FindAxis(XboxLeftThumbstickX);
        const InputAxis* const rightY = device.FindAxis(XboxRightThumbstickY);
        const InputAxis* const trigger = device.FindAxis(XboxRightTriggerAxis);
        ASSERT_TRUE(leftX && rightY && trigger);
        EXPECT_EQ(leftX->GetDeadZoneKind(), InputAxis::RadialPairDeadZone);
        // A stick's zone is kept as the square of its radius, so 0.25 is stored as 0.0625 and 0.3
        // as 0.09.
        EXPECT_FLOAT_EQ(leftX->GetDeadZoneSize(), 0.25f * 0.25f);
        EXPECT_EQ(rightY->GetDeadZoneKind(), InputAxis::RadialPairDeadZone);
        EXPECT_FLOAT_EQ(rightY->GetDeadZoneSize(), 0.3f * 0.3f);
        EXPECT_EQ(trigger->GetDeadZoneKind(), InputAxis::OneSidedDeadZone);
        // The trigger's zone is a whole number on a scale of 255, with the fraction cut off: 0.1
        // gives 25.5 and so 25.
        EXPECT_EQ(trigger->GetDeadZoneHigh(), std::int32_t(0.1f * 255.0f));
    }
}

// Dead zones come from a text file: sizes are kept within [0, 1], and a value that is not a finite
// number is refused (the size stays as it was) instead of reaching a float-to-integer conversion.
TEST_F(InputManagerTest, DeadZonesFromTheFileStayWithinTheirRange)
{
    struct DeadZoneCase {
        const char* text;
        float size; // what a size of 0.25 becomes after a reload with this text
        std::int32_t triggerHigh;
    };
    // The trigger column is the size times 255, cut to a whole number: 0.5 gives 127 and 0.25
    // gives 63. 1e10 is finite and is brought down to 1, while 1e99 is too large for a float and
    // is refused like "inf", leaving 0.25.
    const DeadZoneCase cases[] = {
        {"0.5", 0.5f, 127},  {"1e10", 1.0f, 255},  {"1e99", 0.25f, 63}, {"-3", 0.0f, 0},
        {"nan", 0.25f, 63},  {"inf", 0.25f, 63},   {"-inf", 0.25f, 63}, {"1", 1.0f, 255},
    };
    for (const DeadZoneCase& test : cases) {
        // Each case starts again from 0.25, so that a refused value can be told from one that was
        // taken.
        StartInput("[InputSettings]\nLeftStickDeadZone=0.25\nRightStickDeadZone=0.25\nTriggerDeadZone=0.25\n");
        const std::string value = test.text;
        WriteInputIni("[InputSettings]\nLeftStickDeadZone=" + value + "\nRightStickDeadZone=" + value +
                      "\nTriggerDeadZone=" + value + "\n");
        Input().LoadSettings();
        // Needed before the trigger check below, which reads the size from the device's axis and
        // not from the manager.
        Input().ApplyDeadZones();
        EXPECT_EQ(Input().GetLeftStickDeadZone(), test.size) << test.text;
        EXPECT_EQ(Input().GetRightStickDeadZone(), test.size) << test.text;
        EXPECT_EQ(Input().GetTriggerDeadZone(), test.size) << test.text;
        // Index 2 is the first pad, as StartInput enumerates the keyboard and the mouse before the
        // pads.
        const InputAxis* const trigger = Input().GetDevice(2)->FindAxis(XboxLeftTriggerAxis);
        ASSERT_NE(trigger, nullptr);
        EXPECT_EQ(trigger->GetDeadZoneHigh(), test.triggerHigh) << test.text;
        // The next pass calls StartInput again, and InputManager::Create fails while a manager
        // exists. TearDown's own call then finds nothing left to stop.
        StopInput();
    }
}

TEST_F(InputManagerTest, EveryChangeGoesOutAsANamedEvent)
{
    StartInput(SampleSettings);
    ASSERT_NE(InputDevice::GetButtonEventId(), GameEventManager::InvalidEventId);
    ASSERT_NE(InputDevice::GetAxisEventId(), GameEventManager::InvalidEventId);

    PlatformInput::InjectKey(Keys::KeyReturn, true);
    Frame();
    // The release and the mouse click fall in the same frame. The expected order below puts the
    // keyboard's event before the mouse's.
    PlatformInput::InjectKey(Keys::KeyReturn, false);
    PlatformInput::InjectMouseButton(0, true);
    Frame();
    const std::vector<RecordedButtonEvent> expected = {
        {KeyboardDeviceType, 0, KeyEnter, ButtonPressed},
        {KeyboardDeviceType, 0, KeyEnter, ButtonReleased},
        {MouseDeviceType, 0, MouseLeftButton, ButtonPressed},
    };
    EXPECT_EQ(m_recorder.buttons, expected);

    // Every axis of every device, each frame, whatever its value.
    std::uint32_t axesPerFrame = 0;
    for (std::uint32_t index = 0; index < Input().GetDeviceCount(); ++index)
        axesPerFrame += Input().GetDevice(index)->GetAxisCount();
    EXPECT_GT(axesPerFrame, 0u);
    // Two frames have run since the recorder subscribed; StartInput itself runs none.
    EXPECT_EQ(m_recorder.axes.size(), 2u * axesPerFrame);
}

TEST_F(InputManagerTest, ConnectionChangesReachTheCallbackAndCounts)
{
    StartInput(SampleSettings);
    // Static because the callback below captures nothing and could not reach a local vector. It is
    // cleared since its content would outlast a repeated run.
    static std::vector<std::uint32_t> changed;
    changed.clear();
    Input().SetDeviceChangeCallback([](InputDevice* device) { changed.push_back(device->GetDeviceId()); });

    // Start-up leaves a request pending, and the first frame serves it. The keyboard and mouse
    // count as connected without a call to the callback.
    EXPECT_TRUE(Input().IsDeviceEnumerationRequested());
    Frame();
    EXPECT_FALSE(Input().IsDeviceEnumerationRequested());
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(Input().GetConnectedDeviceCount(XInputPadDeviceType), 0u);
    EXPECT_EQ(Input().GetConnectedDeviceCount(KeyboardDeviceType), 1u);
    EXPECT_EQ(Input().GetConnectedDeviceCount(MouseDeviceType), 1u);

    // An absent pad is asked again only when enumeration is requested.
    ConnectPad(2, PlatformInput::PadState());
    Frame();
    EXPECT_TRUE(changed.empty());
    Input().RequestDeviceEnumeration();
    Frame();
    EXPECT_EQ(changed, std::vector<std::uint32_t>{2});
    EXPECT_EQ(Input().GetConnectedDeviceCount(XInputPadDeviceType), 1u);
    EXPECT_TRUE(Input().IsDeviceConnected(XInputPadDeviceType, 2));
    EXPECT_FALSE(Input().IsDeviceConnected(XInputPadDeviceType, 1));
    EXPECT_TRUE(Input().IsDeviceConnected(KeyboardDeviceType, 0));

    // Losing a connected pad is noticed without a request, unlike the arrival of a new one. The
    // callback gets the same device id for both changes, hence {2, 2}.
    PlatformInput::InjectPadConnected(2, false);
    Frame();
    EXPECT_EQ(changed, (std::vector<std::uint32_t>{2, 2}));
    EXPECT_FALSE(Input().IsDeviceConnected(XInputPadDeviceType, 2));

    // With the callback removed, pad 2 comes back unreported and the count stays at 2.
    Input().SetDeviceChangeCallback(nullptr);
    ConnectPad(2, PlatformInput::PadState());
    Input().RequestDeviceEnumeration();
    Frame();
    EXPECT_EQ(changed.size(), 2u);
}

TEST_F(InputManagerTest, TheMouseIsFoundByIdAndGivesTheCursor)
{
    StartInput(SampleSettings);
    ASSERT_NE(Input().FindMouse(0), nullptr);
    EXPECT_EQ(Input().FindMouse(1), nullptr);

    Vector2D position(-1.0f, -1.0f);
    PlatformInput::ClearCursorPosition();
    EXPECT_FALSE(Input().GetMouseCursorPosition(0, position));
    // The getter must return the second pair of numbers, 120 and 80, and not the first.
    PlatformInput::InjectCursorPosition(500, 400, 120, 80);
    ASSERT_TRUE(Input().GetMouseCursorPosition(0, position));
    EXPECT_EQ(position.x, 120.0f);
    EXPECT_EQ(position.y, 80.0f);
    EXPECT_FALSE(Input().GetMouseCursorPosition(1, position));
}

TEST_F(InputManagerTest, TheEventsAreUnregisteredWithTheManager)
{
    StartInput(SampleSettings);
    EXPECT_FALSE(InputManager::Create());
    // Kept in a local so that the old id can still be looked up once the manager is gone.
    const std::int32_t buttonEvent = InputDevice::GetButtonEventId();
    // The recorder removes its callbacks by event id, so it goes before Destroy unregisters those
    // events.
    m_recorder.Unsubscribe();
    InputManager::Destroy();
    EXPECT_EQ(InputManager::GetInstance(), nullptr);
    EXPECT_FALSE(GameEventManager::GetInstance()->IsEventRegistered(buttonEvent));
    EXPECT_FALSE(GameEventManager::GetInstance()->IsEventNameRegistered(InputDevice::ButtonEventName));
    EXPECT_FALSE(GameEventManager::GetInstance()->IsEventNameRegistered(InputDevice::AxisEventName));
    // A manager and a subscribed recorder are put back because TearDown will unsubscribe and
    // destroy them.
    ASSERT_TRUE(InputManager::Create());
    m_recorder.Subscribe();
}

TEST(InputManagerStartup, NeedsTheNamedEventManager)
{
    // This holds only if the tests run earlier in the process have destroyed their event manager,
    // as StopInput does.
    ASSERT_EQ(GameEventManager::GetInstance(), nullptr);
    EXPECT_FALSE(InputManager::Create());
    EXPECT_EQ(InputManager::GetInstance(), nullptr);
}

} // namespace
} // namespace Kestrum
