#pragma once

#include "engine/gui/Flash.h"

#include <cstdint>

namespace Kestrum {

class InputDevice;

void OnDataCorruptRetry(std::uint32_t count, const FlashValue* args);
void OnDataCorruptWipe(std::uint32_t count, const FlashValue* args);
void OnDataCorruptContinue(std::uint32_t count, const FlashValue* args);
void OnSavingFailedRetry(std::uint32_t count, const FlashValue* args);
void OnSavingFailedQuit(std::uint32_t count, const FlashValue* args);
void OnSavingFailedContinueSettings(std::uint32_t count, const FlashValue* args);
void OnSavingFailedContinueSlot(std::uint32_t count, const FlashValue* args);
void OnWaitInProgressSelect(std::uint32_t count, const FlashValue* args);
void ShowSampleSaveCorruptDialog();

} // namespace Kestrum
