#pragma once

#include "engine/input/InputDevice.h"

#include <cstdint>

namespace Kestrum::Test {

// A pad with a fixed device id that reports nothing of itself: for handing a screen or handler "the device that
// pressed".
class TestPadDevice final : public InputDevice {
public:
    explicit TestPadDevice(const std::uint32_t id) : InputDevice(XInputPadDeviceType), m_id(id) {}
    void Poll(bool) override {}
    std::uint32_t GetDeviceId() const override { return m_id; }

private:
    std::uint32_t m_id;
};

} // namespace Kestrum::Test
