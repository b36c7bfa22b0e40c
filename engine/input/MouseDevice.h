#pragma once

#include "core/math/Vector2D.h"
#include "engine/input/InputDevice.h"

namespace Kestrum {

// A device with a cursor (type 1).
class MouseDevice : public InputDevice {
public:
    MouseDevice() : InputDevice(MouseDeviceType) {}

    // The cursor on the desktop; false when it cannot be told.
    virtual bool GetScreenCursorPosition(Vector2D&) const { return false; }
    // The cursor in the window's client area; false when it cannot be told.
    virtual bool GetClientCursorPosition(Vector2D&) const { return false; }
};

// The system mouse (device id 0): eight buttons, the wheel as two buttons, and the movement since the
// previous poll as the axes MouseX and MouseY. A mouse at rest reads exactly 0 on both axes.
class DirectInputMouse : public MouseDevice {
public:
    static constexpr std::uint32_t ButtonCount = 8;

    DirectInputMouse();
    ~DirectInputMouse() override;

    // A failed read releases every button and centres the axes for this poll and acquires the mouse again.
    void Poll(bool flag) override;
    std::uint32_t GetDeviceId() const override { return 0; }
    bool GetScreenCursorPosition(Vector2D& position) const override;
    bool GetClientCursorPosition(Vector2D& position) const override;
};

} // namespace Kestrum
