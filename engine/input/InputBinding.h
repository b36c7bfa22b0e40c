#pragma once

#include "core/memory/MemoryBudgets.h"
#include "core/containers/Vector.h"

#include <cstdint>

namespace Kestrum {

class String;

// One button bound to a named action: the button code and the modifier flags (ModifierFlags bits) the
// chord requires.
struct ButtonBinding {
    std::int32_t code;
    std::int32_t modifiers;

    bool operator==(const ButtonBinding& other) const = default;
};

using ButtonBindingList = Vector<ButtonBinding, MemoryBudgets::Input>;
using AxisBindingList = Vector<std::int32_t, MemoryBudgets::Input>;

// The modifier test of one binding: for each group (Alt, Shift, Control), the required bits and the held
// bits of the group must be equal, or some key of the group must be held while the binding requires the
// whole group or the test is lenient. So a binding without modifiers matches only while no modifier key is
// held (unless lenient), "Shift" matches either Shift key, and "Left Shift" only the left one alone.
bool ModifiersMatch(std::int32_t required, std::int32_t held, bool lenient);

// The button and modifiers of a chord key of "input.ini" ("Shift+Tab", "Left Ctrl+S", "LeftShift"): the
// key split at every "+", empty pieces dropped; the last piece names the button, the ones before it
// modifiers. A modifier key as the button requires its own group. False for a chord without pieces or
// whose button is unknown.
bool ParseButtonChord(const String& chord, ButtonBinding& binding);

} // namespace Kestrum
