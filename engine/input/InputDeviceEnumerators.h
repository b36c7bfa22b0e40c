#pragma once

#include "engine/input/InputDevice.h"

namespace Kestrum {

// Appends the system keyboard and then the system mouse.
class DirectInputDeviceEnumerator : public InputDeviceEnumerator {
public:
    void EnumerateDevices(InputDeviceList& devices) override;
};

// Appends one pad for each of the slots 0, 1, 2 and 3, in that order.
class XInputDeviceEnumerator : public InputDeviceEnumerator {
public:
    void EnumerateDevices(InputDeviceList& devices) override;
};

} // namespace Kestrum
