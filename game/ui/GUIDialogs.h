#pragma once

#include "engine/gui/Flash.h"

#include <cstdint>

namespace Kestrum {

class InputDevice;

void OnDialogBoxMouseAdvance(std::uint32_t count, const FlashValue* args);
void OnDialogBoxMouseAdvanceTitleScreen(std::uint32_t count, const FlashValue* args);
void OnDialogBoxAdvance(InputDevice* device);
void OnDialogBoxAdvanceTitleScreen(InputDevice* device);
void ShowSampleModalDialogBox();

} // namespace Kestrum
