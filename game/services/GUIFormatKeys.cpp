/*
 * Checks localised texts that serve as printf formats before values are put into them. A table
 * gives the argument letters of each format key, and DoesFormatTakeArguments compares a text's
 * conversions with them. FormatGUIText first checks that its own parameters match the table entry,
 * then takes the text from GetGUIFormatText. A mismatch at either step shows the key instead of
 * reading arguments that were not passed. CheckGUIFormatKeys runs the same comparison over the
 * whole table and reports failures to stderr.
 */
#include "game/services/GUIFormatKeys.h"

#include "core/loc/LocManager.h"

#include <cstdio>
#include <cstring>

namespace Kestrum {

namespace {

// The letters stand in the order in which the values are passed: "sd" is a string, then an
// integer. An entry must agree with the code that formats its key.
constexpr GUIFormatKey FormatKeyTable[] = {
    {"controller_unplugged", "d"},
    {"robot_count_one", "d"},
    {"robot_count_other", "d"},
    {"hud_player_indicator_abbr", "d"},
    {"hud_next_star_count_format", "d"},
    {"hud_survival_wave_format", "dd"},
    {"hud_survival_wave_format_bonus", "dd"},
    {"hud_metamap_driver_format", "s"},
    {"hud_player_leave_format", "s"},
    {"leaderboard_player_count", "d"},
    {"lobby_party_label", "dd"},
    {"lobby_kick_confirm_format", "s"},
    {"lobby_description_starting_match", "d"},
    {"lobby_description_waiting_and_starting_match", "d"},
    {"controls_key_taken_format", "s"},
    {"tally_level_cleared", "s"},
    {"tally_bonus_nuts_format", "d"},
    {"inventory_purchase_confirmation", "sd"},
};

// The argument class a conversion letter reads; 0 for a conversion the game never passes.
char ClassifyFormatConversion(const char conversion)
{
    // Length modifiers, '*' and positional forms also end in the default case, since the parser
    // does not skip them: "%ld" stops at 'l' and "%1$d" at '$', so both are refused.
    switch (conversion) {
    case 'd':
    case 'i':
    case 'c': return 'd';
    case 'u':
    case 'x':
    case 'X':
    case 'o': return 'u';
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G': return 'f';
    case 's': return 's';
    default: return 0;
    }
}

bool IsIntegerArgument(const char argument)
{
    return argument == 'd' || argument == 'u';
}

} // namespace

const GUIFormatKey* FindGUIFormatKey(const HString key)
{
    // A linear search by exact, case-sensitive text; null means the key is not a format key.
    for (const GUIFormatKey& entry : FormatKeyTable)
        if (std::strcmp(entry.key, key.CStr()) == 0)
            return &entry;
    return nullptr;
}

std::uint32_t GetGUIFormatKeyCount()
{
    return static_cast<std::uint32_t>(sizeof(FormatKeyTable) / sizeof(FormatKeyTable[0]));
}

const GUIFormatKey& GetGUIFormatKey(const std::uint32_t index)
{
    // An index past the end gives the first entry, so the reference is valid for any number.
    return FormatKeyTable[index < GetGUIFormatKeyCount() ? index : 0];
}

// Walks text and argument letters side by side; count, order and class must agree. "%d / %d" fits
// "dd", but fails "d" at its second conversion and "ddd" at the final test.
bool DoesFormatTakeArguments(const char* text, const char* arguments)
{
    if (!text || !arguments)
        return false;
    const char* expected = arguments;
    for (const char* at = text; *at; ++at) {
        if (*at != '%')
            continue;
        ++at;
        // "%%" prints a percent sign and uses up no argument.
        if (*at == '%')
            continue;
        while (*at == '-' || *at == '+' || *at == ' ' || *at == '#' || *at == '0')
            ++at;
        while (*at >= '0' && *at <= '9')
            ++at;
        if (*at == '.') {
            ++at;
            while (*at >= '0' && *at <= '9')
                ++at;
        }
        // A text that ends right after '%' gives the terminator here, which classifies as 0;
        // returning at once keeps the loop from stepping past the end.
        const char taken = ClassifyFormatConversion(*at);
        if (taken == 0 || *expected == 0)
            return false;
        // Both integer classes are 32 bits wide: a signed argument may be shown unsigned and the other way.
        const bool fits = taken == *expected || (IsIntegerArgument(taken) && IsIntegerArgument(*expected));
        if (!fits)
            return false;
        ++expected;
    }
    // Letters left over mean that the text would drop a value, which counts as a mismatch too.
    return *expected == 0;
}

std::uint32_t CheckGUIFormatKeys()
{
    std::uint32_t failing = 0;
    for (const GUIFormatKey& entry : FormatKeyTable) {
        const String text = Localize(HString(entry.key));
        // A key without a text shows itself anyway; only a text that is there can be wrong.
        if (text == String(entry.key))
            continue;
        if (!DoesFormatTakeArguments(text.CStr(), entry.arguments)) {
            std::fprintf(stderr, "GUI: the text of \"%s\" does not take the arguments \"%s\"; its key is shown\n",
                         entry.key, entry.arguments);
            ++failing;
        }
    }
    return failing;
}

// Also returns the key when it is not in the table, even if a translation exists.
String GetGUIFormatText(const HString key)
{
    const GUIFormatKey* const entry = FindGUIFormatKey(key);
    String text = Localize(key);
    if (!entry || !DoesFormatTakeArguments(text.CStr(), entry->arguments))
        return String(key.CStr());
    return text;
}

String FormatGUIText(const HString key, const std::int32_t value)
{
    const GUIFormatKey* const entry = FindGUIFormatKey(key);
    // The entry must be exactly "d": a "dd" key such as "lobby_party_label" would make Printf read
    // a second value that is not passed.
    if (!entry || std::strcmp(entry->arguments, "d") != 0)
        return String(key.CStr());
    // If the text does not fit, this is the key itself; the table's keys contain no '%', so Printf
    // shows it unchanged and ignores the value.
    const String format = GetGUIFormatText(key);
    String text;
    text.Printf(format.CStr(), value);
    return text;
}

String FormatGUIText(const HString key, const String& value)
{
    const GUIFormatKey* const entry = FindGUIFormatKey(key);
    if (!entry || std::strcmp(entry->arguments, "s") != 0)
        return String(key.CStr());
    const String format = GetGUIFormatText(key);
    String text;
    // Printf needs the character pointer for %s, not the String object.
    text.Printf(format.CStr(), value.CStr());
    return text;
}

String FormatGUIText(const HString key, const std::int32_t first, const std::int32_t second)
{
    const GUIFormatKey* const entry = FindGUIFormatKey(key);
    // Compares the whole signature, so "sd" is refused here although it also takes two arguments.
    if (!entry || std::strcmp(entry->arguments, "dd") != 0)
        return String(key.CStr());
    const String format = GetGUIFormatText(key);
    String text;
    text.Printf(format.CStr(), first, second);
    return text;
}

} // namespace Kestrum
