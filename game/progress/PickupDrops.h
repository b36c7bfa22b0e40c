#pragma once

#include "core/text/String.h"
#include "game/settings/LevelSettings.h"

#include <cstdint>

namespace Kestrum {

// The name that means no drop.
const String& GetNoDropName();

// A drop of the list for the combo level: rows "1", "2", ... with a "Name" and a "Weight" each (a
// "MinComboLevel" above the combo level leaves a row out), chosen by weight from the process-wide generator.
// "no drop" for a list without a row that counts.
String ChooseDrop(const PickupDropList& list, std::uint32_t comboLevel);
// The same with the roll given, in [0, 1).
String ChooseDrop(const PickupDropList& list, std::uint32_t comboLevel, float roll);

} // namespace Kestrum
