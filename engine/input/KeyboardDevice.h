#pragma once

#include "engine/input/InputDevice.h"

namespace Kestrum {

// The system keyboard (type 0, device id 0): one button per key number, 256 in key-number order. Keys
// without a button code are ButtonUnknown buttons: they never match a binding, but a pressed one is still
// reported by GetFirstPressedButton.
class DirectInputKeyboard : public InputDevice {
public:
    DirectInputKeyboard();
    ~DirectInputKeyboard() override;

    // Reads the whole keyboard; a failed read releases every key for this poll and acquires the keyboard
    // again.
    void Poll(bool flag) override;
    std::uint32_t GetDeviceId() const override { return 0; }
};

} // namespace Kestrum
