/*
 * Runs keyboard, mouse and pad devices against injected hardware state and checks what they
 * report. A test injects state, calls Poll to read it into the device, then either queries buttons
 * and axes or calls Update, which sends the events that the fixture records in two vectors.
 * Pressed and released flags come from comparing one poll with the one before, so the number of
 * polls between checks matters. Three static flags answer the pads' questions about enumeration,
 * focus and local players. The fixture begins injection before a test builds its devices and ends
 * it after they are gone.
 */
#include "engine/input/GamePadDevice.h"
#include "engine/input/InputDevice.h"
#include "engine/input/InputDeviceEnumerators.h"
#include "engine/input/KeyboardDevice.h"
#include "engine/input/MouseDevice.h"
#include "engine/sound/ControllerVibrationManager.h"
#include "platform/input/InputInjection.h"
#include "platform/input/KeyNumbers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

namespace Kestrum {
namespace {

namespace Platform = PlatformInput;

struct RecordedButtonEvent {
    InputDevice* device;
    ButtonCode code;
    ButtonEventType type;
};

// Keeps the code and value as they were when the event was sent. The callback gets a pointer to a
// live InputAxis, whose value changes with later polls.
struct RecordedAxisEvent {
    InputDevice* device;
    AxisCode code;
    float value;
};

// Devices over injected hardware, with the two input events registered and recorded.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The result decides whether TearDown destroys the manager, so that one made elsewhere is
        // left alone.
        m_ownsEventManager = GameEventManager::Create();
        ASSERT_NE(GameEventManager::GetInstance(), nullptr);
        ASSERT_TRUE(InputDevice::RegisterEvents());
        GameEventManager& events = *GameEventManager::GetInstance();
        ASSERT_TRUE(events.AddCallback(InputDevice::GetButtonEventId(), this, &DeviceTest::OnButtonEvent));
        ASSERT_TRUE(events.AddCallback(InputDevice::GetAxisEventId(), this, &DeviceTest::OnAxisEvent));
        Platform::BeginInjection();
        // The queries are static functions without an object, so their answers live in static
        // flags. Those outlast a test, and some tests leave them false, so each SetUp sets them
        // back to true.
        XInputDevice::SetEnumerationQuery(&RequestEnumeration);
        XInputDevice::SetFocusQuery(&HasFocus);
        XInputDevice::SetLocalPlayerQuery(&IsLocalPlayer);
        s_enumerationRequested = true;
        s_hasFocus = true;
        s_localPlayers = true;
    }

    void TearDown() override
    {
        XInputDevice::SetEnumerationQuery(nullptr);
        XInputDevice::SetFocusQuery(nullptr);
        XInputDevice::SetLocalPlayerQuery(nullptr);
        Platform::EndInjection();
        InputDevice::UnregisterEvents();
        if (m_ownsEventManager)
            GameEventManager::Destroy();
    }

    void OnButtonEvent(InputDevice* device, ButtonCode code, ButtonEventType type)
    {
        buttonEvents.push_back({device, code, type});
    }

    void OnAxisEvent(InputDevice* device, InputAxis* axis)
    {
        axisEvents.push_back({device, axis->GetCode(), axis->GetValue()});
    }

    std::size_t CountButtonEvents(const ButtonCode code, const ButtonEventType type) const
    {
        std::size_t count = 0;
        for (const RecordedButtonEvent& event : buttonEvents)
            count += event.code == code && event.type == type ? 1 : 0;
        return count;
    }

    // Stands for one engine frame: Poll refreshes the state and its edges, then Update sends the
    // events and advances button repeat by frameSeconds. Tests that only query state call Poll
    // alone.
    static void Frame(InputDevice& device, const float frameSeconds)
    {
        device.Poll(false);
        device.Update(frameSeconds);
    }

    static bool RequestEnumeration() { return s_enumerationRequested; }
    static bool HasFocus() { return s_hasFocus; }
    static bool IsLocalPlayer(std::uint32_t) { return s_localPlayers; }

    static inline bool s_enumerationRequested = true;
    static inline bool s_hasFocus = true;
    static inline bool s_localPlayers = true;

    std::vector<RecordedButtonEvent> buttonEvents;
    std::vector<RecordedAxisEvent> axisEvents;

private:
    bool m_ownsEventManager = false;
};

TEST_F(DeviceTest, AKeyHeldForOneSecondPressesOnceRepeatsAndReleasesOnce)
{
    DirectInputKeyboard keyboard;
    Platform::InjectKey(Platform::KeyA, true);
    // Sixty frames of 1/60 s hold the key for one second. The first repeat is due after about half
    // a second and the rest follow roughly every 0.03 s, which makes about 17; the limits of 16
    // and 18 allow for rounding in the summed frame times.
    for (int frame = 0; frame < 60; ++frame)
        Frame(keyboard, 1.0f / 60.0f);
    Platform::InjectKey(Platform::KeyA, false);
    Frame(keyboard, 1.0f / 60.0f);
    Frame(keyboard, 1.0f / 60.0f);

    EXPECT_EQ(CountButtonEvents(KeyA, ButtonPressed), 1u);
    const std::size_t repeats = CountButtonEvents(KeyA, ButtonRepeat);
    EXPECT_GE(repeats, 16u);
    EXPECT_LE(repeats, 18u);
    EXPECT_EQ(CountButtonEvents(KeyA, ButtonReleased), 1u);
    EXPECT_EQ(buttonEvents.size(), repeats + 2);
    for (const RecordedButtonEvent& event : buttonEvents)
        EXPECT_EQ(event.device, &keyboard);
    EXPECT_EQ(buttonEvents.front().type, ButtonPressed);
    EXPECT_EQ(buttonEvents.back().type, ButtonReleased);
}

struct RepeatCase {
    std::vector<float> heldFrames;
    std::uint32_t repeats;
};

// AdvanceRepeat returns how many repeats fell due in the time given, which can be several for a
// long frame. 0.375 s held gives none, 0.5 s gives one and 0.03125 s more gives the second, while
// a single step of 0.6 s gives four at once. A leading frame of 0 s changes nothing.
TEST(ButtonStateTest, RepeatsStartAfterTheDelayAndComeEveryInterval)
{
    const RepeatCase cases[] = {
        {{0.0f, 0.25f}, 0},
        {{0.0f, 0.25f, 0.25f}, 1},
        {{0.0f, 0.125f, 0.125f, 0.125f}, 0},
        {{0.0f, 0.6f}, 4},
        {{0.6f}, 4},
        {{0.0f, 0.5f, 0.03125f}, 2},
    };
    for (const RepeatCase& test : cases) {
        ButtonState button(KeyA, 0);
        button.SetPressed(true);
        std::uint32_t repeats = 0;
        for (const float seconds : test.heldFrames)
            repeats += button.AdvanceRepeat(seconds);
        EXPECT_EQ(repeats, test.repeats) << "after " << test.heldFrames.size() << " frames";
        button.SetPressed(false);
        EXPECT_EQ(button.AdvanceRepeat(1.0f), 0u);
    }
}

TEST_F(DeviceTest, EdgesAndTheFirstPressedButtonFollowThePolls)
{
    DirectInputKeyboard keyboard;
    std::int32_t first = 0;
    EXPECT_FALSE(keyboard.GetFirstPressedButton(first));
    EXPECT_EQ(first, ButtonUnknown);

    Platform::InjectKey(Platform::KeyS, true);
    Platform::InjectKey(Platform::KeyEscape, true);
    keyboard.Poll(false);
    const ButtonCode s = GetKeyCodeFromName(String("S"));
    EXPECT_TRUE(keyboard.IsButtonDown(s));
    EXPECT_TRUE(keyboard.WasButtonPressed(s));
    EXPECT_FALSE(keyboard.WasButtonReleased(s));
    ASSERT_TRUE(keyboard.GetFirstPressedButton(first));
    EXPECT_EQ(first, KeyEscape); // the escape key comes first in key-number order

    // A second poll with the key still held clears the pressed edge but not the down state. The
    // released edge appears in the first poll that finds the key up.
    keyboard.Poll(false);
    EXPECT_TRUE(keyboard.IsButtonDown(s));
    EXPECT_FALSE(keyboard.WasButtonPressed(s));

    Platform::InjectKey(Platform::KeyS, false);
    keyboard.Poll(false);
    EXPECT_FALSE(keyboard.IsButtonDown(s));
    EXPECT_TRUE(keyboard.WasButtonReleased(s));

    // A pad code, ButtonUnknown and -1 get false from all three queries, so a caller can ask
    // without first checking whether the keyboard has such a button.
    for (const std::int32_t absent : {std::int32_t(XboxA), std::int32_t(KeyF16), std::int32_t(ButtonUnknown), -1}) {
        EXPECT_FALSE(keyboard.IsButtonDown(absent));
        EXPECT_FALSE(keyboard.WasButtonPressed(absent));
        EXPECT_FALSE(keyboard.WasButtonReleased(absent));
    }
}

TEST_F(DeviceTest, AFailedKeyboardReadReleasesEveryKeyAndAcquiresAgain)
{
    DirectInputKeyboard keyboard;
    Platform::InjectKey(Platform::KeyLeftShift, true);
    keyboard.Poll(false);
    ASSERT_TRUE(keyboard.IsButtonDown(LeftShift));
    const std::uint32_t acquiredBefore = Platform::GetKeyboardAcquireCount();

    // The key stays injected as down throughout. A failed read counts as no key held, which gives
    // a normal release instead of a key stuck down, and acquires the keyboard once more; the next
    // good read finds the key again.
    Platform::InjectKeyboardReadFailure(true);
    keyboard.Poll(false);
    EXPECT_FALSE(keyboard.IsButtonDown(LeftShift));
    EXPECT_TRUE(keyboard.WasButtonReleased(LeftShift));
    EXPECT_EQ(Platform::GetKeyboardAcquireCount(), acquiredBefore + 1);

    Platform::InjectKeyboardReadFailure(false);
    keyboard.Poll(false);
    EXPECT_TRUE(keyboard.IsButtonDown(LeftShift));
}

TEST_F(DeviceTest, EveryKeyReachesItsButtonAndKeysWithoutACodeReadAsUnknown)
{
    DirectInputKeyboard keyboard;
    ASSERT_EQ(keyboard.GetButtonCount(), Platform::KeyboardKeyCount);
    std::uint32_t unknownKeys = 0;
    // Each key is lifted before the next is injected, so the first pressed button can only be the
    // key under test. Many keys share ButtonUnknown, so the button is fetched by key number and
    // not by code.
    for (std::uint32_t key = 0; key < Platform::KeyboardKeyCount; ++key) {
        const ButtonCode code = GetButtonCodeFromScanCode(key);
        EXPECT_EQ(keyboard.GetButton(key).GetCode(), code) << "key " << key;
        unknownKeys += code == ButtonUnknown ? 1u : 0u;
        Platform::InjectKey(std::uint8_t(key), true);
        keyboard.Poll(false);
        std::int32_t pressed = ButtonUnknown;
        EXPECT_TRUE(keyboard.GetFirstPressedButton(pressed));
        EXPECT_EQ(pressed, code) << "key " << key;
        Platform::InjectKey(std::uint8_t(key), false);
    }
    // 107 of the 256 keys have a code, which leaves 149 that read as ButtonUnknown. Giving a
    // further key a code changes this count.
    EXPECT_EQ(unknownKeys, 256u - 107u);
}

// The controls screen rebinds with the first pressed button: a key the engine has no code for answers
// ButtonUnknown (so the screen can refuse it) and sends its events as ButtonUnknown, ahead of keys with a
// higher key number.
TEST_F(DeviceTest, AKeyWithoutACodeIsReportedAsTheFirstPressedButton)
{
    DirectInputKeyboard keyboard;
    Platform::InjectKey(Platform::KeyF12, true);
    Platform::InjectKey(Platform::KeyOem102, true);
    Frame(keyboard, 1.0f / 60.0f);
    std::int32_t first = KeyA;
    ASSERT_TRUE(keyboard.GetFirstPressedButton(first));
    EXPECT_EQ(first, ButtonUnknown);
    ASSERT_EQ(buttonEvents.size(), 2u);
    // Events come in key-number order, not in the order of injection: KeyF12 was injected first
    // and is sent second.
    EXPECT_EQ(buttonEvents[0].code, ButtonUnknown);
    EXPECT_EQ(buttonEvents[0].type, ButtonPressed);
    EXPECT_EQ(buttonEvents[1].code, KeyF1 + 11);

    Platform::InjectKey(Platform::KeyOem102, false);
    keyboard.Poll(false);
    ASSERT_TRUE(keyboard.GetFirstPressedButton(first));
    EXPECT_EQ(first, KeyF1 + 11);
}

// A mouse at rest must read exactly 0: an action bound to a mouse axis and a stick takes the first device
// whose value is not 0, and a mouse reading a tiny offset at rest would hide the stick.
TEST_F(DeviceTest, AMouseAtRestReadsZeroSoAStickBoundAfterItIsReached)
{
    DirectInputMouse mouse;
    XInputDevice pad(0);
    Platform::PadState state;
    state.thumbLX = 20000;
    Platform::InjectPadState(0, state);

    mouse.Poll(false);
    pad.Poll(false);
    EXPECT_EQ(mouse.GetAxisValue(MouseX), 0.0f);
    EXPECT_EQ(mouse.GetAxisValue(MouseY), 0.0f);

    const InputDevice* const devices[] = {&mouse, &pad};
    const std::int32_t boundAxes[] = {MouseX, XboxLeftThumbstickX};
    float reached = 0.0f;
    // The mouse comes first in the search. Its MouseX value of 0 fails the epsilon test, so the
    // search goes on to the pad. HasAxis passes over axes a device lacks, and once reached is not
    // 0 the later pairs are ignored.
    for (const InputDevice* const device : devices) {
        for (const std::int32_t axis : boundAxes) {
            if (reached == 0.0f && device->HasAxis(axis) && std::fabs(device->GetAxisValue(axis)) >= FLT_EPSILON)
                reached = device->GetAxisValue(axis);
        }
    }
    EXPECT_FLOAT_EQ(reached, 20000.0f / 32767.0f);

    // Movement lasts for one poll: the next one, with nothing new injected, reads 0 again instead
    // of holding the last offset.
    Platform::InjectMouseMovement(5, -7, 0);
    mouse.Poll(false);
    EXPECT_GT(mouse.GetAxisValue(MouseX), 0.0f);
    EXPECT_LT(mouse.GetAxisValue(MouseY), 0.0f);
    mouse.Poll(false);
    EXPECT_EQ(mouse.GetAxisValue(MouseX), 0.0f);
    EXPECT_EQ(mouse.GetAxisValue(MouseY), 0.0f);
}

// The wheel has no held state of its own, so its button is down for the poll that saw movement and
// released by the next. Only the sign counts: 120 presses MouseWheelUp, and -1 is enough for
// MouseWheelDown.
TEST_F(DeviceTest, TheWheelPressesForThePollWithMovementOnly)
{
    DirectInputMouse mouse;
    Platform::InjectMouseMovement(0, 0, 120);
    mouse.Poll(false);
    EXPECT_TRUE(mouse.WasButtonPressed(MouseWheelUp));
    EXPECT_FALSE(mouse.IsButtonDown(MouseWheelDown));
    mouse.Poll(false);
    EXPECT_TRUE(mouse.WasButtonReleased(MouseWheelUp));

    Platform::InjectMouseMovement(0, 0, -1);
    mouse.Poll(false);
    EXPECT_TRUE(mouse.IsButtonDown(MouseWheelDown));
    EXPECT_FALSE(mouse.IsButtonDown(MouseWheelUp));
}

TEST_F(DeviceTest, MouseButtonsAndCursorComeFromTheMouseState)
{
    DirectInputMouse mouse;
    // Button codes run on from MouseLeftButton, so the code is that one plus the index. Lifting
    // each button before the next keeps the first pressed one unambiguous.
    for (std::uint32_t index = 0; index < DirectInputMouse::ButtonCount; ++index) {
        Platform::InjectMouseButton(index, true);
        mouse.Poll(false);
        std::int32_t pressed = ButtonUnknown;
        EXPECT_TRUE(mouse.GetFirstPressedButton(pressed));
        EXPECT_EQ(pressed, MouseLeftButton + std::int32_t(index));
        Platform::InjectMouseButton(index, false);
    }

    Vector2D position;
    EXPECT_FALSE(mouse.GetClientCursorPosition(position));
    Platform::InjectCursorPosition(300, 400, 30, 40);
    ASSERT_TRUE(mouse.GetScreenCursorPosition(position));
    EXPECT_EQ(position.x, 300.0f);
    EXPECT_EQ(position.y, 400.0f);
    ASSERT_TRUE(mouse.GetClientCursorPosition(position));
    EXPECT_EQ(position.x, 30.0f);
    EXPECT_EQ(position.y, 40.0f);
}

struct PadButtonCase {
    std::uint16_t mask;
    ButtonCode code;
};

TEST_F(DeviceTest, PadButtonsFollowTheirMasks)
{
    const PadButtonCase cases[] = {
        {Platform::PadA, XboxA},
        {Platform::PadB, XboxB},
        {Platform::PadX, XboxX},
        {Platform::PadY, XboxY},
        {Platform::PadLeftShoulder, XboxLeftBumper},
        {Platform::PadRightShoulder, XboxRightBumper},
        {Platform::PadBack, XboxBack},
        {Platform::PadStart, XboxStart},
        {Platform::PadLeftThumb, XboxLeftThumbstickButton},
        {Platform::PadRightThumb, XboxRightThumbstickButton},
        {Platform::PadDpadUp, XboxDpadUp},
        {Platform::PadDpadDown, XboxDpadDown},
        {Platform::PadDpadLeft, XboxDpadLeft},
        {Platform::PadDpadRight, XboxDpadRight},
    };
    XInputDevice pad(2);
    EXPECT_EQ(pad.GetDeviceId(), 2u);
    EXPECT_EQ(pad.GetType(), XInputPadDeviceType);
    EXPECT_FALSE(pad.HasAxis(MouseX));
    EXPECT_EQ(pad.FindButton(XboxGuide), nullptr);
    // Each injected state replaces the last one whole, so one poll both releases the previous
    // button and presses the next. WasButtonPressed therefore holds in each case without an idle
    // poll in between.
    for (const PadButtonCase& test : cases) {
        Platform::PadState state;
        state.buttons = test.mask;
        Platform::InjectPadState(2, state);
        pad.Poll(false);
        std::int32_t pressed = ButtonUnknown;
        EXPECT_TRUE(pad.GetFirstPressedButton(pressed));
        EXPECT_EQ(pressed, test.code);
        EXPECT_TRUE(pad.WasButtonPressed(test.code));
    }
}

TEST_F(DeviceTest, AnAbsentPadIsAskedAgainOnlyWhenEnumerationIsRequested)
{
    XInputDevice pad(1);
    EXPECT_FALSE(pad.IsConnected());
    Platform::InjectPadState(1, Platform::PadState());

    // The pad is plugged in by now, but an absent pad is not asked while enumeration is not
    // requested, so this poll leaves it disconnected.
    s_enumerationRequested = false;
    pad.Poll(false);
    EXPECT_FALSE(pad.IsConnected());

    s_enumerationRequested = true;
    pad.Poll(false);
    EXPECT_TRUE(pad.IsConnected());
    // WasConnected gives the state before the latest poll, so a change shows as the two answers
    // differing.
    EXPECT_FALSE(pad.WasConnected());

    // A connected pad is read every poll, so unplugging shows at once.
    s_enumerationRequested = false;
    Platform::InjectPadConnected(1, false);
    pad.Poll(false);
    EXPECT_FALSE(pad.IsConnected());
    EXPECT_TRUE(pad.WasConnected());
}

TEST_F(DeviceTest, WithoutTheFocusAPadReadsReleasedAndCentredButStaysConnected)
{
    XInputDevice pad(0);
    Platform::PadState state;
    state.buttons = Platform::PadA;
    state.thumbLX = 30000;
    state.thumbRY = -30000;
    state.leftTrigger = 200;
    Platform::InjectPadState(0, state);
    pad.Poll(false);
    ASSERT_TRUE(pad.IsButtonDown(XboxA));
    ASSERT_TRUE(pad.IsButtonDown(XboxLeftTrigger));

    // Losing the focus must not look like unplugging: the pad stays connected while its readings
    // are replaced by zeros, which also lets go of the left trigger's button.
    s_hasFocus = false;
    pad.Poll(false);
    EXPECT_TRUE(pad.IsConnected());
    for (std::uint32_t index = 0; index < pad.GetButtonCount(); ++index)
        EXPECT_FALSE(pad.GetButton(index).IsPressed());
    for (std::uint32_t index = 0; index < pad.GetAxisCount(); ++index)
        EXPECT_EQ(pad.GetAxis(index).GetValue(), 0.0f) << "axis " << pad.GetAxis(index).GetCode();
}

TEST_F(DeviceTest, ATriggerCountsAsPressedOnceItLeavesItsDeadZone)
{
    XInputDevice pad(0);
    // 0.1 of 255 is 25.5, cut to 25, so 25 is still inside the zone and 26 is the first value that
    // presses. The trigger has two codes, one for its axis and one for the button derived from it.
    pad.SetOneSidedDeadZone(XboxLeftTriggerAxis, 0.1f);
    const std::uint8_t values[] = {0, 25, 26, 255};
    const bool pressed[] = {false, false, true, true};
    for (std::size_t index = 0; index < 4; ++index) {
        Platform::PadState state;
        state.leftTrigger = values[index];
        Platform::InjectPadState(0, state);
        pad.Poll(false);
        EXPECT_EQ(pad.IsButtonDown(XboxLeftTrigger), pressed[index]) << int(values[index]);
        EXPECT_FALSE(pad.IsButtonDown(XboxRightTrigger));
    }
    EXPECT_FLOAT_EQ(pad.GetAxisValue(XboxLeftTriggerAxis), 1.0f);
}

TEST_F(DeviceTest, AStickInsideItsRadialDeadZoneReadsZeroOnBothAxes)
{
    XInputDevice pad(0);
    pad.SetRadialDeadZone(XboxLeftThumbstickX, XboxLeftThumbstickY, 0.25f);
    Platform::PadState state;
    state.thumbLX = 30000;
    state.thumbLY = 30000;
    Platform::InjectPadState(0, state);
    pad.Poll(false);
    EXPECT_GT(pad.GetAxisValue(XboxLeftThumbstickX), 0.9f);
    EXPECT_GT(pad.GetAxisValue(XboxLeftThumbstickY), 0.9f);

    // Inside now, though X is tested against Y's previous raw value first.
    state.thumbLX = 4000;
    // X at 4000 is still outside when taken with Y's old 30000. Once Y becomes -4000 the distance
    // is about 5657, below the limit of about 8191, and setting Y zeroes X as well, so one poll is
    // enough.
    state.thumbLY = -4000;
    Platform::InjectPadState(0, state);
    pad.Poll(false);
    EXPECT_EQ(pad.GetAxisValue(XboxLeftThumbstickX), 0.0f);
    EXPECT_EQ(pad.GetAxisValue(XboxLeftThumbstickY), 0.0f);
    EXPECT_EQ(pad.GetAxisValue(XboxRightThumbstickX), 0.0f);
}

TEST_F(DeviceTest, UpdateSendsEveryAxisEveryFrame)
{
    XInputDevice pad(3);
    Platform::PadState state;
    state.thumbRX = -32768;
    Platform::InjectPadState(3, state);
    Frame(pad, 1.0f / 30.0f);
    // Nothing has changed since the first frame, yet the axes are sent again: listeners get a
    // value each frame, not just on a change.
    Frame(pad, 1.0f / 30.0f);
    ASSERT_EQ(axisEvents.size(), 2u * pad.GetAxisCount());
    const AxisCode order[] = {XboxLeftThumbstickX, XboxLeftThumbstickY, XboxRightThumbstickX,
                              XboxRightThumbstickY, XboxLeftTriggerAxis, XboxRightTriggerAxis};
    for (std::size_t index = 0; index < axisEvents.size(); ++index) {
        EXPECT_EQ(axisEvents[index].device, &pad);
        EXPECT_EQ(axisEvents[index].code, order[index % 6]);
    }
    EXPECT_EQ(axisEvents[2].value, -1.0f);
}

// Constructing one is enough for a pad to ask it; the test never hands it to the device. The
// speeds become 16-bit motor speeds: 0.5 gives 32767.5, cut to 32767, and 1 gives 65535.
// askedPlayer starts at a number that no pad here uses, so finding 1 there proves the call.
class FixedVibration : public ControllerVibrationManager {
public:
    void GetVibration(std::uint32_t playerIndex, float& left, float& right) override
    {
        askedPlayer = playerIndex;
        left = 0.5f;
        right = 1.0f;
    }
    std::uint32_t askedPlayer = 99;
};

struct VibrationCase {
    const char* name;
    bool withManager;
    bool localPlayer;
    bool vibrationAllowed;
    bool connected;
    std::uint16_t left;
    std::uint16_t right;
};

TEST_F(DeviceTest, PadsRumbleOnlyForLocalPlayersAndSetTheirMotorsEveryFrame)
{
    const VibrationCase cases[] = {
        {"vibrating", true, true, true, true, 32767, 65535},
        {"not a local player", true, false, true, true, 0, 0},
        {"no vibration manager", false, true, true, true, 0, 0},
        {"vibration not allowed", true, true, false, true, 0, 0},
        {"disconnected", true, true, true, false, 0, 0},
    };
    for (const VibrationCase& test : cases) {
        // Declared before the pad, so the pad is destroyed first and the manager outlives it. The
        // pointer is empty in the case without a manager.
        std::unique_ptr<FixedVibration> manager(test.withManager ? new FixedVibration() : nullptr);
        s_localPlayers = test.localPlayer;
        XInputDevice pad(1);
        pad.SetVibrationAllowed(test.vibrationAllowed);
        Platform::InjectPadConnected(1, test.connected);
        // The count runs on from case to case, so each compares with its own start. Two frames
        // must give two sets even when the speeds are 0 or the pad is disconnected.
        const std::uint32_t setsBefore = Platform::GetInjectedPadVibrationCount(1);
        Frame(pad, 0.1f);
        Frame(pad, 0.1f);
        EXPECT_EQ(Platform::GetInjectedPadVibrationCount(1), setsBefore + 2) << test.name;
        EXPECT_EQ(pad.GetLeftMotorSpeed(), test.left) << test.name;
        EXPECT_EQ(pad.GetRightMotorSpeed(), test.right) << test.name;
        EXPECT_EQ(Platform::GetInjectedPadVibration(1).leftMotorSpeed, test.connected ? test.left : 0) << test.name;
        EXPECT_EQ(Platform::GetInjectedPadVibration(1).rightMotorSpeed, test.connected ? test.right : 0) << test.name;
        // The manager is read only in the case that rumbles, the one where it must have been
        // asked; this also keeps the empty pointer from being used.
        if (test.left != 0) {
            EXPECT_EQ(manager->askedPlayer, 1u);
        }
    }
}

TEST_F(DeviceTest, LiveDevicesAreListedWhileTheyExistAndNumberedInOrder)
{
    const std::uint32_t before = InputDevice::GetLiveDeviceCount();
    std::uint32_t firstSerial = 0;
    {
        DirectInputKeyboard keyboard;
        DirectInputMouse mouse;
        ASSERT_EQ(InputDevice::GetLiveDeviceCount(), before + 2);
        EXPECT_EQ(InputDevice::GetLiveDevice(before), &keyboard);
        EXPECT_EQ(InputDevice::GetLiveDevice(before + 1), &mouse);
        EXPECT_EQ(mouse.GetSerialNumber(), keyboard.GetSerialNumber() + 1);
        firstSerial = keyboard.GetSerialNumber();
    }
    EXPECT_EQ(InputDevice::GetLiveDeviceCount(), before);
    EXPECT_EQ(InputDevice::GetLiveDevice(before), nullptr);
    // Serial numbers are not given out again once a device is gone: firstSerial + 1 was the
    // mouse's, and the new keyboard must lie above it.
    DirectInputKeyboard later;
    EXPECT_GT(later.GetSerialNumber(), firstSerial + 1);
}

TEST_F(DeviceTest, EnumeratorsAppendKeyboardMouseAndFourPads)
{
    InputDeviceList devices;
    DirectInputDeviceEnumerator().EnumerateDevices(devices);
    // This enumerator appends to what the list already holds, so the pads start at index 2. Four
    // are listed even with none connected, since each slot has a device that can connect later.
    XInputDeviceEnumerator().EnumerateDevices(devices);
    ASSERT_EQ(devices.GetSize(), 6u);
    EXPECT_EQ(devices[0]->GetType(), KeyboardDeviceType);
    EXPECT_EQ(devices[1]->GetType(), MouseDeviceType);
    EXPECT_TRUE(devices[0]->IsConnected());
    for (std::uint32_t slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(devices[2 + slot]->GetType(), XInputPadDeviceType);
        EXPECT_EQ(devices[2 + slot]->GetDeviceId(), slot);
        EXPECT_FALSE(devices[2 + slot]->IsConnected());
    }
    // The list holds plain pointers and the devices outlive the enumerators that made them, so the
    // code that asked for them deletes them.
    for (InputDevice* const device : devices)
        delete device;
}

} // namespace
} // namespace Kestrum
