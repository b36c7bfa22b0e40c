/*
 * Turns chord text into a button code plus required modifier bits, and tests such bits against the
 * modifier keys held. Parsing splits the text at plus signs, looks the button up from the pieces
 * and writes the binding only on success. The test passes only when each of the three modifier
 * groups agrees.
 */
#include "engine/input/InputBinding.h"

#include "core/text/String.h"
#include "engine/input/ButtonNames.h"

namespace Kestrum {

namespace {

constexpr std::int32_t ModifierGroups[] = {ModifierAlt, ModifierShift, ModifierControl};

bool GroupMatches(const std::int32_t group, const std::int32_t required, const std::int32_t held, const bool lenient)
{
    const std::int32_t requiredBits = required & group;
    const std::int32_t heldBits = held & group;
    // Lenient forgives extra or different keys of the group but not a missing one: with Shift
    // required and no Shift key held, the bits differ and heldBits is 0, so the result is still
    // false.
    return requiredBits == heldBits || ((requiredBits == group || lenient) && heldBits != 0);
}

// The group a modifier key belongs to; 0 for every other button.
std::int32_t GetOwnModifierGroup(const std::int32_t code)
{
    switch (code) {
    case LeftShift:
    case RightShift:
        return ModifierShift;
    case LeftControl:
    case RightControl:
        return ModifierControl;
    case LeftAlt:
    case RightAlt:
        return ModifierAlt;
    default:
        return 0;
    }
}

void SplitChord(const String& chord, Vector<String, MemoryBudgets::Input>& pieces)
{
    std::uint32_t start = 0;
    while (start <= chord.GetSize()) {
        std::uint32_t end = chord.Find(UniChar('+'), start);
        if (end == String::NotFound)
            end = chord.GetSize();
        if (end > start)
            pieces.PushBack(chord.Substring(start, end - start));
        start = end + 1;
    }
}

} // namespace

bool ModifiersMatch(const std::int32_t required, const std::int32_t held, const bool lenient)
{
    for (const std::int32_t group : ModifierGroups) {
        if (!GroupMatches(group, required, held, lenient))
            return false;
    }
    return true;
}

bool ParseButtonChord(const String& chord, ButtonBinding& binding)
{
    Vector<String, MemoryBudgets::Input> pieces;
    SplitChord(chord, pieces);
    if (pieces.IsEmpty())
        return false;
    const ButtonCode code = GetKeyCodeFromName(pieces);
    if (code == ButtonUnknown)
        return false;
    binding.code = code;
    // Holding a modifier key sets its own bit in the held state, so a binding to Left Shift must
    // also require Shift; otherwise the strict test would reject it whenever the key is down.
    binding.modifiers = GetModifierFlags(pieces) | GetOwnModifierGroup(code);
    return true;
}

} // namespace Kestrum
