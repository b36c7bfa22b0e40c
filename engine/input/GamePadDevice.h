#pragma once

#include "engine/input/InputDevice.h"

namespace Kestrum {

// An Xbox-style pad in one of the four pad slots (type 2, device id = slot), present whether or not a
// pad is plugged in. Sticks are the axes 2 to 5 (default range), triggers the axes 6 and 7 (0 to 255);
// the trigger buttons are down while their axis reads above 0. While the engine lacks the focus the pad
// reads released and centred but stays connected. Rumble comes from the vibration manager and is sent
// every update, zeros included.
class XInputDevice : public InputDevice {
public:
    using FocusQuery = bool (*)();
    using LocalPlayerQuery = bool (*)(std::uint32_t user);
    using EnumerationQuery = bool (*)();

    static constexpr float MotorSpeedScale = 65535.0f;

    explicit XInputDevice(std::uint32_t slot);
    ~XInputDevice() override;

    // An absent pad is asked again only while device enumeration is requested.
    void Poll(bool flag) override;
    // Sends the events, then sets the motors.
    void Update(float frameSeconds) override;
    std::uint32_t GetDeviceId() const override { return m_slot; }

    // The motor speeds sent by the last update.
    std::uint16_t GetLeftMotorSpeed() const { return m_leftMotorSpeed; }
    std::uint16_t GetRightMotorSpeed() const { return m_rightMotorSpeed; }

    // Whether the engine has the focus; by default the PC engine's answer, true without an engine.
    static void SetFocusQuery(FocusQuery query);
    // Whether a user is a local player of the session; without one no pad vibrates.
    static void SetLocalPlayerQuery(LocalPlayerQuery query);
    // Whether the input manager asks for device enumeration this frame; without one, never.
    static void SetEnumerationQuery(EnumerationQuery query);

private:
    void ReadPadState();
    void ReleaseInputs();
    void ComputeMotorSpeeds();
    bool MayVibrate() const;

    std::uint32_t m_slot;
    std::uint16_t m_leftMotorSpeed = 0;
    std::uint16_t m_rightMotorSpeed = 0;
};

} // namespace Kestrum
