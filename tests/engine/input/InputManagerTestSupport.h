#pragma once

#include "core/events/GameEventManager.h"
#include "core/text/String.h"
#include "core/files/FileManager.h"
#include "core/files/GamePaths.h"
#include "engine/input/InputDeviceEnumerators.h"
#include "engine/input/InputManager.h"
#include "platform/input/InputInjection.h"
#include "platform/input/KeyNumbers.h"

#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace Kestrum::Test {

// One "Input.ButtonEvent" as a callback received it.
struct RecordedButtonEvent {
    std::int32_t deviceType;
    std::uint32_t deviceId;
    std::int32_t code;
    std::int32_t type;

    bool operator==(const RecordedButtonEvent& other) const = default;
};

inline void PrintTo(const RecordedButtonEvent& event, std::ostream* stream)
{
    *stream << "{type " << event.deviceType << " id " << event.deviceId << " code " << event.code << " event "
            << event.type << "}";
}

// Records the two named input events.
class InputEventRecorder {
public:
    void Subscribe()
    {
        GameEventManager* const events = GameEventManager::GetInstance();
        ASSERT_TRUE(events->AddCallback(InputDevice::GetButtonEventId(), this, &InputEventRecorder::OnButton));
        ASSERT_TRUE(events->AddCallback(InputDevice::GetAxisEventId(), this, &InputEventRecorder::OnAxis));
    }
    void Unsubscribe()
    {
        if (GameEventManager* const events = GameEventManager::GetInstance()) {
            events->RemoveCallback(InputDevice::GetButtonEventId(), this, &InputEventRecorder::OnButton);
            events->RemoveCallback(InputDevice::GetAxisEventId(), this, &InputEventRecorder::OnAxis);
        }
    }

    void OnButton(InputDevice* device, ButtonCode code, ButtonEventType type)
    {
        buttons.push_back({device->GetType(), device->GetDeviceId(), code, type});
    }
    void OnAxis(InputDevice* device, InputAxis* axis)
    {
        axes.push_back({device->GetType(), device->GetDeviceId(), axis->GetCode(), 0});
    }

    // The button events of keyboard keys and pad buttons, without those of other devices.
    std::vector<RecordedButtonEvent> buttons;
    // Axis events with the axis code in place of the code and 0 as the type.
    std::vector<RecordedButtonEvent> axes;
};

// Game paths over a temporary base folder holding "Data/Config/input.ini", the disk mounted, the
// named-event manager and the input manager made, the keyboard, the mouse and the four pads enumerated,
// and device state injected.
class InputManagerFixture : public ::testing::Test {
protected:
    static constexpr float FrameSeconds = 1.0f / 60.0f;

    void TearDown() override { StopInput(); }

    // An empty text writes no "input.ini".
    void StartInput(const std::string& inputIni)
    {
        if (!inputIni.empty())
            WriteInputIni(inputIni);
        ASSERT_TRUE(GamePaths::CreateWithBaseDir(String(m_folder.GetBaseFolder().c_str())));
        ASSERT_TRUE(FileManager::Create(nullptr));
        ASSERT_TRUE(GameEventManager::Create());
        ASSERT_TRUE(InputManager::Create());
        m_started = true;
        DirectInputDeviceEnumerator keyboardAndMouse;
        XInputDeviceEnumerator pads;
        Input().EnumerateDevices(keyboardAndMouse);
        Input().EnumerateDevices(pads);
        Input().ApplyDeadZones();
        m_recorder.Subscribe();
    }

    void StopInput()
    {
        if (!m_started)
            return;
        m_recorder.Unsubscribe();
        InputManager::Destroy();
        GameEventManager::Destroy();
        FileManager::Destroy();
        GamePaths::Destroy();
        m_started = false;
    }

    void WriteInputIni(const std::string& text) const
    {
        WriteTextFile(m_folder.GetPath() / "Data" / "Config" / "input.ini", text);
    }

    static InputManager& Input() { return *InputManager::GetInstance(); }

    // One frame: the injected state is read and the events go out.
    static void Frame() { Input().Tick(FrameSeconds, false); }

    // Releases every key and runs a frame, then holds exactly these keys and runs a frame.
    static void HoldKeysAlone(std::initializer_list<std::uint8_t> keys)
    {
        ReleaseAllKeys();
        Frame();
        for (const std::uint8_t key : keys)
            PlatformInput::InjectKey(key, true);
        Frame();
    }

    static void ReleaseAllKeys() { PlatformInput::InjectKeyboardState(PlatformInput::KeyboardState()); }

    static void ConnectPad(std::uint32_t slot, const PlatformInput::PadState& state)
    {
        PlatformInput::InjectPadState(slot, state);
        PlatformInput::InjectPadConnected(slot, true);
    }

    PlatformInput::ScopedInputInjection m_injection;
    EngineContentFolder m_folder;
    InputEventRecorder m_recorder;
    bool m_started = false;
};

} // namespace Kestrum::Test
