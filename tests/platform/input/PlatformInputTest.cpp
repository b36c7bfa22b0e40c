/*
 * Drives the platform input layer through injected keyboard, mouse, cursor and pad state, and
 * checks what the read functions then report. The fixture opens an injection session before a test
 * and closes it afterwards, so state does not carry over between tests. Separate tests check the
 * scancode table, which needs no session, and the SDL hardware path, which must run with injection
 * off. Pad tests also cover the global enable switch, which hides pad state and stops the motors
 * without disconnecting a pad.
 */
#include "platform/input/InputInjection.h"
#include "platform/input/KeyNumbers.h"
#include "platform/input/PlatformInput.h"
#include "tests/platform/window/HeadlessDrivers.h"

#include <gtest/gtest.h>

#include <set>

namespace Kestrum::PlatformInput {
namespace {

class InjectedInputTest : public ::testing::Test {
protected:
    void SetUp() override { BeginInjection(); }
    void TearDown() override
    {
        // A failed ASSERT can leave a test early while pads are still disabled. Enabling them here
        // keeps that from affecting the tests that follow.
        XInputEnable(true);
        EndInjection();
    }
};

TEST_F(InjectedInputTest, InjectedKeysAreReadAsTheKeyboardState)
{
    KeyboardState state;
    ASSERT_TRUE(ReadKeyboardState(state));
    for (const std::uint8_t key : state.keys)
        EXPECT_EQ(key, 0);

    InjectKey(KeySpace, true);
    // A press followed by a release before the read must leave the key up: the read gives the
    // current state, not a history of presses.
    InjectKey(KeyApps, true);
    InjectKey(KeyApps, false);
    ASSERT_TRUE(ReadKeyboardState(state));
    EXPECT_EQ(state.keys[KeySpace], ButtonDownBit);
    EXPECT_EQ(state.keys[KeyApps], 0);

    InjectKeyboardReadFailure(true);
    EXPECT_FALSE(ReadKeyboardState(state));
    // The count is compared with its value just before the call, so earlier acquisitions do not
    // matter. Acquiring must succeed even though reads are still set to fail.
    const std::uint32_t acquired = GetKeyboardAcquireCount();
    EXPECT_TRUE(AcquireKeyboard());
    EXPECT_EQ(GetKeyboardAcquireCount(), acquired + 1);
}

TEST_F(InjectedInputTest, MouseMovementAddsUpUntilTheNextRead)
{
    InjectMouseMovement(3, -4, 1);
    InjectMouseMovement(2, 1, 1);
    InjectMouseButton(4, true);
    // MouseButtonCount is one past the last button index, so this press must be ignored without
    // disturbing the state read below.
    InjectMouseButton(MouseButtonCount, true);
    MouseState state;
    ASSERT_TRUE(ReadMouseState(state));
    EXPECT_EQ(state.x, 5);
    EXPECT_EQ(state.y, -3);
    EXPECT_EQ(state.wheel, 2);
    EXPECT_EQ(state.buttons[4], ButtonDownBit);

    // A read uses up the movement: the first returned 3 + 2 = 5, -4 + 1 = -3 and 1 + 1 = 2, and
    // the second returns zeros. Buttons are a held state, so button 4 stays down.
    ASSERT_TRUE(ReadMouseState(state));
    EXPECT_EQ(state.x, 0);
    EXPECT_EQ(state.y, 0);
    EXPECT_EQ(state.wheel, 0);
    EXPECT_EQ(state.buttons[4], ButtonDownBit);

    InjectMouseReadFailure(true);
    EXPECT_FALSE(ReadMouseState(state));
}

TEST_F(InjectedInputTest, TheCursorIsKnownOnlyOnceInjected)
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    EXPECT_FALSE(GetCursorScreenPosition(x, y));
    EXPECT_FALSE(GetCursorClientPosition(x, y));
    InjectCursorPosition(10, 20, 1, 2);
    // The client position is the second pair passed in, kept apart from the first pair and not
    // computed from it.
    ASSERT_TRUE(GetCursorClientPosition(x, y));
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    ClearCursorPosition();
    EXPECT_FALSE(GetCursorScreenPosition(x, y));
}

TEST_F(InjectedInputTest, PadSlotsConnectReadAndRumbleSeparately)
{
    PadState state;
    // The loop runs one past the last slot on purpose: an index out of range must answer like an
    // empty slot.
    for (std::uint32_t slot = 0; slot <= PadSlotCount; ++slot)
        EXPECT_EQ(XInputGetState(slot, state), PadResultNotConnected) << slot;

    PadState injected;
    injected.buttons = PadA | PadDpadLeft;
    injected.thumbLY = -123;
    injected.rightTrigger = 77;
    // Injecting a state is enough to connect the slot; no separate InjectPadConnected call is
    // needed. Slot 1 must stay unconnected.
    InjectPadState(2, injected);
    ASSERT_EQ(XInputGetState(2, state), PadResultSuccess);
    EXPECT_EQ(state.buttons, PadA | PadDpadLeft);
    EXPECT_EQ(state.thumbLY, -123);
    EXPECT_EQ(state.rightTrigger, 77);
    EXPECT_EQ(XInputGetState(1, state), PadResultNotConnected);

    EXPECT_EQ(XInputSetState(2, PadVibration{1000, 2000}), PadResultSuccess);
    EXPECT_EQ(GetInjectedPadVibration(2).leftMotorSpeed, 1000);
    EXPECT_EQ(GetInjectedPadVibration(2).rightMotorSpeed, 2000);
    EXPECT_EQ(XInputSetState(1, PadVibration{5, 5}), PadResultNotConnected);
    EXPECT_EQ(XInputSetState(PadSlotCount, PadVibration{5, 5}), PadResultNotConnected);

    InjectPadConnected(2, false);
    EXPECT_EQ(XInputGetState(2, state), PadResultNotConnected);
}

TEST_F(InjectedInputTest, DisabledPadsReadNeutralAndStopTheirMotors)
{
    PadState injected;
    injected.buttons = PadStart;
    injected.thumbRX = 32767;
    InjectPadState(0, injected);
    ASSERT_EQ(XInputSetState(0, PadVibration{40000, 50000}), PadResultSuccess);

    // Disabling zeroes the running motors at once. The pad still counts as connected, so reads
    // succeed but return neutral values.
    XInputEnable(false);
    EXPECT_FALSE(IsXInputEnabled());
    EXPECT_EQ(GetInjectedPadVibration(0).leftMotorSpeed, 0);
    EXPECT_EQ(GetInjectedPadVibration(0).rightMotorSpeed, 0);
    PadState state;
    ASSERT_EQ(XInputGetState(0, state), PadResultSuccess);
    EXPECT_EQ(state.buttons, 0);
    EXPECT_EQ(state.thumbRX, 0);
    // A speed set while pads are disabled must not reach the motors.
    XInputSetState(0, PadVibration{40000, 50000});
    EXPECT_EQ(GetInjectedPadVibration(0).leftMotorSpeed, 0);

    // The injected state was only hidden, so the start button shows again without a new injection.
    XInputEnable(true);
    ASSERT_EQ(XInputGetState(0, state), PadResultSuccess);
    EXPECT_EQ(state.buttons, PadStart);
}

TEST_F(InjectedInputTest, EndingInjectionForgetsTheInjectedState)
{
    InjectKey(KeyA, true);
    InjectPadState(0, PadState());
    EndInjection();
    EXPECT_FALSE(IsInjectionActive());
    // A new session is opened to look for leftovers from the old one, and it also gives TearDown a
    // session to end.
    BeginInjection();
    KeyboardState keyboard;
    ASSERT_TRUE(ReadKeyboardState(keyboard));
    EXPECT_EQ(keyboard.keys[KeyA], 0);
    PadState pad;
    EXPECT_EQ(XInputGetState(0, pad), PadResultNotConnected);
}

struct ScancodeCase {
    std::int32_t scancode; // a USB keyboard usage id, as SDL numbers its scancodes
    std::uint8_t key;
};

TEST(ScancodeTableTest, ScancodesMapToTheKeysOfTheSameMeaning)
{
    // The mapping is many-to-one: 127 and 262 both give KeyMute. Scancodes without a key, negative
    // ones and ones far past the table must give KeyNone, not an out-of-range lookup.
    const ScancodeCase cases[] = {
        {4, KeyA},           {29, KeyZ},          {30, Key1},           {39, Key0},
        {40, KeyReturn},     {41, KeyEscape},     {42, KeyBack},        {43, KeyTab},
        {44, KeySpace},      {52, KeyApostrophe}, {53, KeyGrave},       {57, KeyCapital},
        {58, KeyF1},         {69, KeyF12},        {70, KeySysRq},       {72, KeyPause},
        {75, KeyPrior},      {78, KeyNext},       {82, KeyUp},          {83, KeyNumLock},
        {84, KeyDivide},     {85, KeyMultiply},   {88, KeyNumpadEnter}, {89, KeyNumpad1},
        {98, KeyNumpad0},    {99, KeyDecimal},    {101, KeyApps},       {104, KeyF13},
        {106, KeyF15},       {224, KeyLeftControl}, {225, KeyLeftShift}, {226, KeyLeftMenu},
        {227, KeyLeftWindows}, {228, KeyRightControl}, {230, KeyRightMenu}, {231, KeyRightWindows},
        // keys the engine has no button for still arrive at their key numbers
        {100, KeyOem102},    {103, KeyNumpadEquals}, {127, KeyMute},      {128, KeyVolumeUp},
        {135, KeyAbntC1},    {137, KeyYen},       {262, KeyMute},       {282, KeySleep},
        {0, KeyNone},        {107, KeyNone},      {-1, KeyNone},        {100000, KeyNone},
    };
    for (const ScancodeCase& test : cases)
        EXPECT_EQ(GetKeyNumberFromScancode(test.scancode), test.key) << test.scancode;
}

// The 107 keys the engine has buttons for, and 28 further keys (international, media, browser, power).
TEST(ScancodeTableTest, EveryKeyNumberHasAScancode)
{
    // A set counts a key once even when several scancodes lead to it, so the total is of distinct
    // key numbers: 107 + 28 = 135.
    std::set<std::uint8_t> keys;
    for (std::int32_t scancode = 0; scancode < 512; ++scancode) {
        const std::uint8_t key = GetKeyNumberFromScancode(scancode);
        if (key != KeyNone)
            keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 107u + 28u);
}

// The hardware side with SDL's headless drivers: nothing is pressed and no pad is present.
TEST(SdlInputTest, HeadlessHardwareReadsNothingPressed)
{
    // SDL picks its drivers while it starts, so they must be chosen before Initialize.
    Kestrum::Test::ChooseHeadlessDrivers();
    ASSERT_FALSE(IsInjectionActive());
    if (!Initialize())
        GTEST_SKIP() << "SDL's game-controller subsystem cannot start here";
    // Initialize calls are counted. After two of them the first Shutdown leaves input running, and
    // the second, further down, really stops it.
    ASSERT_TRUE(Initialize());
    Shutdown();
    EXPECT_TRUE(IsInitialized());

    KeyboardState keyboard;
    ASSERT_TRUE(ReadKeyboardState(keyboard));
    for (const std::uint8_t key : keyboard.keys)
        EXPECT_EQ(key, 0);
    MouseState mouse;
    ASSERT_TRUE(ReadMouseState(mouse));
    EXPECT_EQ(mouse.wheel, 0);
    Shutdown();
    EXPECT_FALSE(IsInitialized());

    // Once shut down, a keyboard read fails outright instead of reporting that nothing is pressed.
    KeyboardState afterShutdown;
    EXPECT_FALSE(ReadKeyboardState(afterShutdown));
    PadState pad;
    EXPECT_EQ(XInputGetState(0, pad), PadResultNotConnected);
}

} // namespace
} // namespace Kestrum::PlatformInput
