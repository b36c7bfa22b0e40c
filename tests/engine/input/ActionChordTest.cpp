/*
 * Tests how key chords are compared, parsed and answered through the input manager. The first two
 * tests call the modifier comparison and the chord parser directly with tables of cases. The rest
 * load a small settings text, inject platform key states, step a frame and then query, so an
 * answer reflects the keys injected before the latest step. The rules of the direct tables return
 * there: a chord without modifiers refuses held ones unless the query is lenient, and a chord
 * naming a whole group accepts either side.
 */
#include "engine/input/InputBinding.h"

#include "tests/engine/input/InputManagerTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

using Test::InputManagerFixture;
namespace Keys = PlatformInput;

// Shift, Control and Alt are separate groups of a left and a right bit, and one failing group
// fails the match. Strictly, a group that is not required must be empty, a single required side
// must be held alone, and a group required with both bits is met by either side. A lenient match
// ignores groups that are not required and takes either side for a required one, but still wants
// something held there: Control required with nothing held is false both ways.
TEST(ActionModifiers, EachGroupMatchesExactlyOrByWholeGroupOrLeniently)
{
    const struct {
        std::int32_t required;
        std::int32_t held;
        bool lenient;
        bool matches;
    } cases[] = {
        {0, 0, false, true},
        {0, ModifierLeftControl, false, false},
        {0, ModifierLeftControl, true, true},
        {ModifierControl, ModifierLeftControl, false, true},
        {ModifierControl, ModifierRightControl, false, true},
        {ModifierControl, ModifierControl, false, true},
        {ModifierControl, 0, false, false},
        {ModifierControl, 0, true, false},
        {ModifierControl, ModifierLeftControl | ModifierLeftShift, false, false},
        {ModifierControl, ModifierLeftControl | ModifierLeftShift, true, true},
        {ModifierLeftShift, ModifierLeftShift, false, true},
        {ModifierLeftShift, ModifierRightShift, false, false},
        {ModifierLeftShift, ModifierShift, false, false},
        {ModifierLeftShift, ModifierShift, true, true},
        {ModifierLeftShift, ModifierRightShift, true, true},
        {ModifierShift | ModifierControl | ModifierAlt, ModifierRightShift | ModifierLeftControl | ModifierRightAlt, false,
         true},
        {ModifierShift | ModifierControl, ModifierRightShift, false, false},
        {ModifierLeftAlt, ModifierLeftAlt, false, true},
        {ModifierLeftAlt, ModifierRightAlt, false, false},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(ModifiersMatch(entry.required, entry.held, entry.lenient), entry.matches)
            << "required " << entry.required << " held " << entry.held << " lenient " << entry.lenient;
    }
}

// The last piece that is not empty names the button, so "A+" is plain A. The pieces before it are
// OR-ed into the modifiers: "Right Alt+Alt+F4" ends with both Alt bits, the same as "Alt+F4"
// would.
TEST(ActionChords, ChordKeysGiveTheButtonAndTheRequiredModifiers)
{
    // The space matters: "Left Shift" is a modifier, while "LeftShift" is a button name and adds
    // nothing in front of A. As the last piece it is the button itself and brings its whole group
    // along, because holding that key sets a Shift bit which a strict match would otherwise
    // refuse. "Shift" alone names no button and is rejected.
    const struct {
        const char* chord;
        bool known;
        std::int32_t code;
        std::int32_t modifiers;
    } cases[] = {
        {"Escape", true, KeyEscape, 0},
        {"escape", true, KeyEscape, 0},
        {"Shift+Tab", true, KeyTab, ModifierShift},
        {"Ctrl+S", true, KeyA + 18, ModifierControl},
        {"Left Ctrl+S", true, KeyA + 18, ModifierLeftControl},
        {"Shift+Ctrl+A", true, KeyA, ModifierShift | ModifierControl},
        {"Left Shift+A", true, KeyA, ModifierLeftShift},
        {"LeftShift+A", true, KeyA, 0},
        {"Right Alt+Alt+F4", true, KeyF1 + 3, ModifierAlt},
        {"LeftShift", true, LeftShift, ModifierShift},
        {"RightShift", true, RightShift, ModifierShift},
        {"LeftControl", true, LeftControl, ModifierControl},
        {"Right Control", true, RightControl, ModifierControl},
        {"LeftAlt", true, LeftAlt, ModifierAlt},
        {"Ctrl+RightAlt", true, RightAlt, ModifierControl | ModifierAlt},
        {"Numpad 5", true, KeyNumpad0 + 5, 0},
        {"Shift++A", true, KeyA, ModifierShift},
        {"A+", true, KeyA, 0},
        {"XboxA", true, XboxA, 0},
        {"Shift", false, 0, 0},
        {"Ctrl+Bogus", false, 0, 0},
        {"+", false, 0, 0},
        {"", false, 0, 0},
        {" A", false, 0, 0},
    };
    for (const auto& entry : cases) {
        // With -1 in both fields beforehand, a successful parse that leaves one of them unwritten
        // fails the comparison below.
        ButtonBinding binding{-1, -1};
        ASSERT_EQ(ParseButtonChord(entry.chord, binding), entry.known) << entry.chord;
        // A rejected chord is checked by its return value alone; what the binding holds then is
        // left open.
        if (entry.known) {
            EXPECT_EQ(binding, (ButtonBinding{entry.code, entry.modifiers})) << entry.chord;
        }
    }
}

// The chords of the table below; Shift+Tab and Enter share UI.Select.
constexpr const char* ChordSettings = "[InputButtonBindings]\n"
                                      "S=Test.Plain\n"
                                      "Ctrl+S=Test.Ctrl\n"
                                      "LeftShift=Test.LeftShiftKey\n"
                                      "LeftShift+A=Test.LeftShiftSpellingA\n"
                                      "Left Shift+A=Test.LeftOnlyA\n"
                                      "Shift+Tab=UI.Select, Player.Fire\n"
                                      "Enter=UI.Select\n";

// The empty subclass gives these tests their own suite name. gtest builds a new fixture object for
// each test, and each one starts the input itself.
class ActionChordTest : public InputManagerFixture {};

// An action is down if one of its chords is: UI.Select answers to Shift+Tab and to Enter, while
// Player.Fire, which shares only the first, stays up on Enter. A name without a chord is never
// down, even leniently.
TEST_F(ActionChordTest, HeldKeysAnswerTheirChordsWithTheModifierRules)
{
    StartInput(ChordSettings);
    // With both Shift keys held, "Test.LeftShiftKey" is down because its chord carries the whole
    // Shift group, but "Test.LeftOnlyA" is refused strictly because it wants the left side alone.
    // The right Shift by itself does not press "Test.LeftShiftKey": the modifiers would fit, but
    // the button is the left key.
    const struct {
        std::vector<std::uint8_t> keys;
        const char* action;
        bool lenient;
        bool down;
    } cases[] = {
        {{Keys::KeyS}, "Test.Plain", false, true},
        {{Keys::KeyS}, "Test.Ctrl", false, false},
        {{Keys::KeyLeftControl, Keys::KeyS}, "Test.Plain", false, false},
        {{Keys::KeyLeftControl, Keys::KeyS}, "Test.Plain", true, true},
        {{Keys::KeyLeftControl, Keys::KeyS}, "Test.Ctrl", false, true},
        {{Keys::KeyRightControl, Keys::KeyS}, "Test.Ctrl", false, true},
        {{Keys::KeyLeftControl, Keys::KeyLeftShift, Keys::KeyS}, "Test.Ctrl", false, false},
        {{Keys::KeyLeftControl, Keys::KeyLeftMenu, Keys::KeyS}, "Test.Ctrl", false, false},
        {{Keys::KeyLeftControl, Keys::KeyLeftMenu, Keys::KeyS}, "Test.Ctrl", true, true},
        {{Keys::KeyLeftShift}, "Test.LeftShiftKey", false, true},
        {{Keys::KeyLeftShift, Keys::KeyRightShift}, "Test.LeftShiftKey", false, true},
        {{Keys::KeyRightShift}, "Test.LeftShiftKey", false, false},
        {{Keys::KeyLeftShift, Keys::KeyLeftControl}, "Test.LeftShiftKey", false, false},
        {{Keys::KeyLeftShift, Keys::KeyLeftControl}, "Test.LeftShiftKey", true, true},
        {{Keys::KeyLeftShift, Keys::KeyRightMenu}, "Test.LeftShiftKey", false, false},
        {{Keys::KeyA}, "Test.LeftShiftSpellingA", false, true},
        {{Keys::KeyLeftShift, Keys::KeyA}, "Test.LeftShiftSpellingA", false, false},
        {{Keys::KeyLeftShift, Keys::KeyA}, "Test.LeftShiftSpellingA", true, true},
        {{Keys::KeyA}, "Test.LeftOnlyA", false, false},
        {{Keys::KeyLeftShift, Keys::KeyA}, "Test.LeftOnlyA", false, true},
        {{Keys::KeyRightShift, Keys::KeyA}, "Test.LeftOnlyA", false, false},
        {{Keys::KeyLeftShift, Keys::KeyRightShift, Keys::KeyA}, "Test.LeftOnlyA", false, false},
        {{Keys::KeyLeftShift, Keys::KeyRightShift, Keys::KeyA}, "Test.LeftOnlyA", true, true},
        {{Keys::KeyRightShift, Keys::KeyTab}, "UI.Select", false, true},
        {{Keys::KeyRightShift, Keys::KeyTab}, "Player.Fire", false, true},
        {{Keys::KeyTab}, "UI.Select", false, false},
        {{Keys::KeyReturn}, "UI.Select", false, true},
        {{Keys::KeyReturn}, "Player.Fire", false, false},
        {{Keys::KeyReturn}, "Test.Unbound", true, false},
    };
    for (const auto& entry : cases) {
        // A frame with no keys held separates the cases. Without it, a key shared by two
        // neighbouring rows, such as S, would still be down from the row before and could not
        // count as newly pressed.
        ReleaseAllKeys();
        Frame();
        for (const std::uint8_t key : entry.keys)
            PlatformInput::InjectKey(key, true);
        // The keys of a row arrive in one step, so a modifier and its button become held in the
        // same frame and must already match in it.
        Frame();
        const std::string where = std::string(entry.action) + (entry.lenient ? " lenient, keys" : ", keys") +
                                  ::testing::PrintToString(entry.keys);
        EXPECT_EQ(Input().IsBindingDown(entry.action, entry.lenient), entry.down) << where;
        // After the empty frame, whatever is down now has just gone down, so pressed and down
        // share one expectation here.
        EXPECT_EQ(Input().WasBindingPressed(entry.action, entry.lenient), entry.down) << where;
        // A second step without new input keeps the keys held: down stays as it was, and pressed
        // must be false for every row.
        Frame();
        EXPECT_EQ(Input().IsBindingDown(entry.action, entry.lenient), entry.down) << where;
        EXPECT_FALSE(Input().WasBindingPressed(entry.action, entry.lenient)) << where;
    }
}

// Pressed and released each last a single frame, at the change, while down covers the whole hold.
// Frame 2 injects Enter as down again and gives no second press; frame 3 reports the release,
// frame 4 reports nothing, and frame 5 is a new press.
TEST_F(ActionChordTest, PressedDownAndReleasedFollowTheFrames)
{
    StartInput(ChordSettings);
    const struct {
        bool enterDown;
        bool pressed;
        bool down;
        bool released;
    } frames[] = {
        {false, false, false, false}, {true, true, true, false},   {true, false, true, false},
        {false, false, false, true},  {false, false, false, false}, {true, true, true, false},
    };
    for (std::size_t frame = 0; frame < std::size(frames); ++frame) {
        PlatformInput::InjectKey(Keys::KeyReturn, frames[frame].enterDown);
        Frame();
        EXPECT_EQ(Input().WasBindingPressed("UI.Select"), frames[frame].pressed) << "frame " << frame;
        EXPECT_EQ(Input().IsBindingDown("UI.Select"), frames[frame].down) << "frame " << frame;
        EXPECT_EQ(Input().WasBindingReleased("UI.Select"), frames[frame].released) << "frame " << frame;
    }
}

// Letting go of a button must be noticed even if its modifier goes up in the same frame; otherwise
// an action that began with Ctrl+S would never see its end.
TEST_F(ActionChordTest, ReleaseIsSeenEvenWhenTheModifiersChanged)
{
    StartInput(ChordSettings);
    HoldKeysAlone({Keys::KeyLeftControl, Keys::KeyS});
    // The chord has to be down first, or the release expected below would prove nothing.
    ASSERT_TRUE(Input().IsBindingDown("Test.Ctrl"));

    PlatformInput::InjectKey(Keys::KeyLeftControl, false);
    PlatformInput::InjectKey(Keys::KeyS, false);
    Frame();
    EXPECT_EQ(Input().GetModifierState(), 0);
    // Both actions on S report the release, whatever their modifiers. Control was held before the
    // step and is gone after it, so a strict test of the old state would drop "Test.Plain" and a
    // test of the new state would drop "Test.Ctrl".
    EXPECT_TRUE(Input().WasBindingReleased("Test.Ctrl"));
    EXPECT_TRUE(Input().WasBindingReleased("Test.Plain"));
    EXPECT_FALSE(Input().IsBindingDown("Test.Ctrl"));
}

// Each of the six keys owns one bit. They are pressed one after another without letting go, so the
// expected value grows to all six bits, then loses them in the same order. Comparing the full
// value also catches a key that disturbs another key's bit.
TEST_F(ActionChordTest, TheModifierStateFollowsEveryModifierKey)
{
    StartInput(ChordSettings);
    const struct {
        std::uint8_t key;
        std::int32_t bit;
    } keys[] = {
        {Keys::KeyLeftShift, ModifierLeftShift},     {Keys::KeyRightShift, ModifierRightShift},
        {Keys::KeyLeftControl, ModifierLeftControl}, {Keys::KeyRightControl, ModifierRightControl},
        {Keys::KeyLeftMenu, ModifierLeftAlt},        {Keys::KeyRightMenu, ModifierRightAlt},
    };
    std::int32_t held = 0;
    for (const auto& entry : keys) {
        PlatformInput::InjectKey(entry.key, true);
        Frame();
        held |= entry.bit;
        EXPECT_EQ(Input().GetModifierState(), held) << int(entry.key);
    }
    for (const auto& entry : keys) {
        PlatformInput::InjectKey(entry.key, false);
        Frame();
        // Releasing the left key of a pair must leave the right one's bit set, so only this key's
        // bit is cleared.
        held &= ~entry.bit;
        EXPECT_EQ(Input().GetModifierState(), held) << int(entry.key);
    }

    HoldKeysAlone({Keys::KeyRightShift});
    EXPECT_TRUE(Input().IsShiftDown());
    // Shift counts here only when no other modifier is held with it: adding the right Control
    // turns the answer to false although Shift is still down.
    HoldKeysAlone({Keys::KeyRightShift, Keys::KeyRightControl});
    EXPECT_FALSE(Input().IsShiftDown());
    HoldKeysAlone({Keys::KeyA});
    EXPECT_FALSE(Input().IsShiftDown());
}

} // namespace
} // namespace Kestrum
