/*
 * Tests the tables that tie button and axis names, display names, platform key numbers, virtual
 * key codes and typed characters to the engine's codes. Name lookup is the hub: the key number
 * test uses it to work out its expected codes, and the round trip over the table shows that each
 * button name leads back to its own code. Numbers written out in the cases pin the order of the
 * codes, so inserting or moving an entry breaks them. The functions are called directly, without
 * an input manager or frames.
 */
#include "engine/input/ButtonNames.h"

#include "platform/input/KeyNumbers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace Kestrum {
namespace {

// The pieces of a chord, split at every "+".
Vector<String, MemoryBudgets::Input> SplitChord(const std::string& chord)
{
    // Empty pieces are kept, so "Shift+" gives two pieces, the second one empty. The lookups below
    // depend on that, since they treat the last piece as the button.
    Vector<String, MemoryBudgets::Input> pieces;
    std::string::size_type start = 0;
    while (true) {
        const std::string::size_type plus = chord.find('+', start);
        // At the last piece plus is npos, and the huge count that results is cut by substr to the
        // end of the text. After a trailing "+", start equals the length, which substr still
        // accepts and answers with an empty piece.
        pieces.PushBack(String(chord.substr(start, plus - start).c_str()));
        if (plus == std::string::npos)
            break;
        start = plus + 1;
    }
    return pieces;
}

// A name with its expected number. That number is a button code in the first test, an axis code in
// the axis test and a platform key number in the key number test.
struct NameCase {
    const char* name;
    std::int32_t code;
};

// Both the table name and the display name are searched, without regard to case, and the lowest
// matching code wins. Spaces are not trimmed: "LeftShift " with a trailing blank is unknown and
// gives 191, the value of ButtonUnknown.
TEST(ButtonNameTest, NamesAndDisplayNamesGiveTheFirstCodeThatHasThem)
{
    const NameCase cases[] = {
        {"left shift", 0},
        {"LEFTSHIFT", 0},
        {"LeftShift", 0},
        {"Left Shift", 0},
        {"b", 7},
        {"1", 33},
        {"Numpad1", 93},
        {"Numpad 5", 97},
        {"GamepadButton2", 172},
        {"gamepad 2", 172},
        {"F16", 69},
        {"Application Menu KEY()", 77},
        {"XboxBack", 125},
        {"A", 6},
        {"Up", 84},
        {"Start", 126},
        {"Square", 139},
        {"Select", 149},
        {"MouseButton8", 115},
        {"Mouse Wheel Down", 117},
        {"XboxSectionStart", 118},
        {"WiiNunchuckZ", 169},
        {"GamepadButton20", 190},
        {"", 191},
        {"NoSuchKey", 191},
        {"ButtonUnknown", 191},
        {"<Unknown Button>", 191},
        {"LeftShift ", 191},
    };
    for (const NameCase& test : cases)
        EXPECT_EQ(GetKeyCodeFromName(String(test.name)), test.code) << test.name;
}

// Because a lookup stops at the first match, this fails if an earlier entry has the same name or
// shows it as its display name. The loop ends before ButtonUnknown, which is the result for names
// not found.
TEST(ButtonNameTest, EveryTableNameLeadsBackToItsCode)
{
    std::set<std::string> names;
    for (std::int32_t code = 0; code < ButtonUnknown; ++code) {
        EXPECT_EQ(GetKeyCodeFromName(String(GetButtonName(code))), code) << GetButtonName(code);
        EXPECT_TRUE(names.insert(GetButtonName(code)).second) << "repeated name " << GetButtonName(code);
    }
}

struct DisplayCase {
    std::int32_t code;
    const char* displayName;
};

// A code outside the table, such as -1 or 192, gives the same text as ButtonUnknown itself.
// Display names can drop the device: 125 is "XboxBack" by name but shows as "Back".
TEST(ButtonNameTest, KeyNamesAreTheDisplayNames)
{
    const DisplayCase cases[] = {
        {0, "Left Shift"},
        {7, "B"},
        {33, "1"},
        {54, "F1"},
        {77, "Application Menu KEY()"},
        {93, "Numpad 1"},
        {111, "Mouse Button 4"},
        {118, ""},
        {125, "Back"},
        {129, "Left Trigger"},
        {172, "Gamepad 2"},
        {191, "<Unknown Button>"},
        {-1, "<Unknown Button>"},
        {192, "<Unknown Button>"},
    };
    for (const DisplayCase& test : cases)
        EXPECT_STREQ(GetKeyName(test.code).CStr(), test.displayName) << test.code;
}

struct ChordCase {
    const char* chord;
    std::int32_t code;
    std::int32_t flags;
};

// The last piece is looked up as a button and the earlier ones are OR-ed into flags, with the left
// and right bits being 0x1 and 0x2 for Alt, 0x4 and 0x8 for Shift, 0x10 and 0x20 for Control.
// "Shift+Ctrl+A" thus gives 0xC | 0x30 = 0x3C.
TEST(ButtonNameTest, ChordsGiveTheirLastPieceAndTheModifiersBeforeIt)
{
    // A lone "Shift" is the last piece, so it is tried as a button, found unknown, and adds no
    // flag. In "A+Shift" the A in front is no modifier and is passed over. The two results are
    // independent: "Shift+" has no known button but still yields 0xC.
    const ChordCase cases[] = {
        {"Shift+Ctrl+A", 6, 0x3C},
        {"A", 6, 0},
        {"Shift", 191, 0},
        {"Left Shift+A", 6, 0x4},
        {"LeftShift+A", 6, 0},
        {"alt+CONTROL+x", 29, 0x33},
        {"Right Ctrl+Left Alt+Tab", 71, 0x21},
        {"Right Control+Right Shift+Escape", 70, 0x28},
        {"Shift+Tab", 71, 0xC},
        {"A+Shift", 191, 0},
        {"Shift+", 191, 0xC},
        {"Ctrl+Ctrl+S", 24, 0x30},
    };
    for (const ChordCase& test : cases) {
        const Vector<String, MemoryBudgets::Input> pieces = SplitChord(test.chord);
        EXPECT_EQ(GetKeyCodeFromName(pieces), test.code) << test.chord;
        EXPECT_EQ(GetModifierFlags(pieces), test.flags) << test.chord;
    }
    // A list without pieces has no last entry to look at, so both functions must answer before
    // reading one.
    const Vector<String, MemoryBudgets::Input> none;
    EXPECT_EQ(GetKeyCodeFromName(none), ButtonUnknown);
    EXPECT_EQ(GetModifierFlags(none), 0);
}

// Axis lookup ignores case too but compares table names only, so the display name "Mouse", which
// MouseY carries, is not found. Several names can share a code, as GamepadAxis5 and
// WiiNunchuckAccelerationZ do with 6, and 7 is the answer both for GamepadAxis6 and for a name not
// found.
TEST(ButtonNameTest, AxisNamesAreSearchedWithoutDisplayNames)
{
    const NameCase cases[] = {
        {"mousex", 0},
        {"MOUSEY", 1},
        {"XboxLeftThumbstickY", 3},
        {"PS3RightThumbstickY", 5},
        {"WiiAccelerationZ", 12},
        {"WiiNunchuckAccelerationZ", 6},
        {"GamepadAxis5", 6},
        {"GamepadAxis6", 7},
        {"GamepadAxis8", 9},
        {"Mouse", 7},
        {"Left Thumbstick", 7},
        {"AxisUnknown", 7},
        {"", 7},
    };
    for (const NameCase& test : cases)
        EXPECT_EQ(GetAxisFromName(String(test.name)), test.code) << test.name;
    EXPECT_STREQ(GetAxisDisplayName(MouseY), "Mouse");
    EXPECT_STREQ(GetAxisDisplayName(12), "Wiimote Accelerometer");
    EXPECT_STREQ(GetAxisDisplayName(42), "<Unknown Axis>");
}

struct FamilyCase {
    std::int32_t code;
    bool xbox;
    bool ps3;
    bool wii;
};

// The cases sit on both sides of each border: Xbox covers 119 to 135, PS3 138 to 154 and Wii 157
// to 169, with the codes just outside each range belonging to no family.
TEST(ButtonNameTest, PadFamiliesCoverTheirButtonsButNotTheirSectionMarks)
{
    const FamilyCase cases[] = {
        {0, false, false, false},   {117, false, false, false}, {118, false, false, false},
        {119, true, false, false},  {135, true, false, false},  {136, false, false, false},
        {137, false, false, false}, {138, false, true, false},  {154, false, true, false},
        {155, false, false, false}, {156, false, false, false}, {157, false, false, true},
        {169, false, false, true},  {170, false, false, false}, {171, false, false, false},
        {191, false, false, false}, {-5, false, false, false},
    };
    for (const FamilyCase& test : cases) {
        EXPECT_EQ(IsXboxButton(test.code), test.xbox) << test.code;
        EXPECT_EQ(IsPS3Button(test.code), test.ps3) << test.code;
        EXPECT_EQ(IsWiiButton(test.code), test.wii) << test.code;
        // This predicate is the complement of the three families, so it is also true for the
        // section marks, for generic pad buttons such as 171, and for codes outside the table such
        // as -5.
        EXPECT_EQ(IsKeyboardOrMouseButton(test.code), !(test.xbox || test.ps3 || test.wii)) << test.code;
    }
}

TEST(ButtonNameTest, KeyNumbersMapToTheKeysOfTheSameMeaning)
{
    namespace Keys = PlatformInput;
    const NameCase cases[] = {
        {"Escape", Keys::KeyEscape},       {"1", Keys::Key1},
        {"0", Keys::Key0},                 {"Backspace", Keys::KeyBack},
        {"Q", Keys::KeyQ},                 {"Enter", Keys::KeyReturn},
        {"Quote", Keys::KeyApostrophe},    {"NumpadTimes", Keys::KeyMultiply},
        {"LeftAlt", Keys::KeyLeftMenu},    {"RightAlt", Keys::KeyRightMenu},
        {"CapsLock", Keys::KeyCapital},    {"ScrollLock", Keys::KeyScroll},
        {"F15", Keys::KeyF15},             {"Numpad7", Keys::KeyNumpad7},
        {"NumpadMinus", Keys::KeySubtract}, {"NumpadPlus", Keys::KeyAdd},
        {"NumpadDelete", Keys::KeyDecimal}, {"NumpadDivide", Keys::KeyDivide},
        {"PrintScreen", Keys::KeySysRq},   {"PageUp", Keys::KeyPrior},
        {"PageDown", Keys::KeyNext},       {"LeftWindows", Keys::KeyLeftWindows},
        {"AppMenu", Keys::KeyApps},        {"RightControl", Keys::KeyRightControl},
    };
    // The expected code comes from the name lookup rather than a written number, so these cases
    // survive a reordering of the button codes.
    for (const NameCase& test : cases)
        EXPECT_EQ(GetButtonCodeFromScanCode(std::uint32_t(test.code)), GetKeyCodeFromName(String(test.name)))
            << test.name;
}

// Sweeps every byte-sized key number and wants the mapping to be one to one: no two keys may give
// the same button.
TEST(ButtonNameTest, ScanCodeTableMapsOneHundredSevenDistinctKeys)
{
    std::set<std::int32_t> codes;
    std::uint32_t mapped = 0;
    for (std::uint32_t key = 0; key < 256; ++key) {
        const ButtonCode code = GetButtonCodeFromScanCode(key);
        if (code == ButtonUnknown)
            continue;
        ++mapped;
        EXPECT_TRUE(codes.insert(code).second) << "key " << key;
        EXPECT_TRUE(IsKeyboardOrMouseButton(code));
        // The predicate above also accepts codes that are neither keyboard nor mouse, so this
        // tighter bound is what proves the result to be a keyboard key.
        EXPECT_LT(code, MouseLeftButton);
    }
    EXPECT_EQ(mapped, 107u);
    // F16 has a button code, but no key number leads to it.
    EXPECT_EQ(codes.count(KeyF16), 0u);
    EXPECT_EQ(GetButtonCodeFromScanCode(0), ButtonUnknown);
    // 256 is the first number past the swept range and must give ButtonUnknown, not a read beyond
    // it.
    EXPECT_EQ(GetButtonCodeFromScanCode(256), ButtonUnknown);
}

// The movies' key codes and what a key types on a US layout, without and with Shift.
TEST(ButtonNameTest, KeysGiveTheirVirtualKeyCodesAndUsLayoutCharacters)
{
    // Zero means no virtual key or no character. The left and right modifiers share one virtual
    // key, F15 is 112 + 14 = 126, and the numpad's Enter has 108 where the main one has 13. Numpad
    // digits type nothing with Shift, while the numpad's "*" stays the same. The columns are
    // independent: KeyGrave types characters but has no virtual key.
    const struct {
        std::int32_t code;
        std::uint32_t virtualKey;
        std::uint32_t plain;
        std::uint32_t shifted;
    } cases[] = {
        {KeyA, 65, 'a', 'A'},
        {KeyZ, 90, 'z', 'Z'},
        {Key0, 48, '0', ')'},
        {Key0 + 1, 49, '1', '!'},
        {Key9, 57, '9', '('},
        {KeyNumpad0, 96, '0', 0},
        {KeyNumpad9, 105, '9', 0},
        {KeyNumpadDelete, 110, '.', 0},
        {KeyNumpadTimes, 106, '*', '*'},
        {KeyNumpadEnter, 108, 0, 0},
        {KeySpace, 32, ' ', ' '},
        {KeyGrave, 0, '`', '~'},
        {KeyMinus, 189, '-', '_'},
        {KeyBackslash, 220, '\\', '|'},
        {KeyQuote, 222, '\'', '"'},
        {KeySlash, 191, '/', '?'},
        {KeyF1, 112, 0, 0},
        {KeyF1 + 14, 126, 0, 0},
        {KeyF16, 0, 0, 0},
        {KeyEscape, 27, 0, 0},
        {KeyEnter, 13, 0, 0},
        {KeyPageDown, 34, 0, 0},
        {KeyPause, 19, 0, 0},
        {RightShift, 16, 0, 0},
        {RightControl, 17, 0, 0},
        {LeftAlt, 18, 0, 0},
        {KeyLeftWindows, 0, 0, 0},
        {KeyPrintScreen, 0, 0, 0},
        {MouseLeftButton, 0, 0, 0},
        {XboxA, 0, 0, 0},
        {GamepadButton1, 0, 0, 0},
        {ButtonUnknown, 0, 0, 0},
        {-1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ButtonToVirtualKey(c.code), c.virtualKey) << GetButtonName(c.code);
        EXPECT_EQ(ButtonToCharacter(c.code, false), c.plain) << GetButtonName(c.code);
        EXPECT_EQ(ButtonToCharacter(c.code, true), c.shifted) << GetButtonName(c.code);
    }
}

} // namespace
} // namespace Kestrum
