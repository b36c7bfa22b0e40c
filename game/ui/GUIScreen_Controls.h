#pragma once

#include "core/containers/Vector.h"
#include "core/settings/IniFile.h"
#include "core/text/String.h"
#include "engine/gui/GUIScreenModal.h"
#include "engine/input/InputBinding.h"

#include <cstdint>

namespace Kestrum {

// One row of the controls screen: the action, the keyboard or mouse key it shows and the movie's clip for it.
struct ControlBinding {
    String action;
    std::int32_t key = 191;
    String control;
};

// A key the player gave an action.
struct KeyAssignment {
    String action;
    std::int32_t key = 191;
};

// The keyboard and mouse keys of the twelve player actions ("OptionsControls"). A click on an action's clip waits
// for the next key pressed on the keyboard or the mouse (the reserved keys aside; a pad's button gives up the wait),
// which the clip then shows; leaving with "okay" or Back puts the new keys in force and writes them into the
// per-user "gflconfig.ini", "cancel" drops them, "defaults" (after a confirmation) removes every rebound key.
//
// An action keeps one keyboard or mouse key: a new one replaces it and its pad buttons stay. A key that another
// player action already uses is refused, and the movie's "message" names that action. No click is taken, and no key
// polled, within 800 milliseconds of the end of the last capture; while a capture runs, and until its key is let
// go, the screen's buttons and Back do nothing, so the key taken cannot also leave the screen.
//
// The screen registers its five events at its first frame and unregisters them when it goes.
class GUIScreen_Controls : public GUIScreenModal {
public:
    using Clock = double (*)();

    static constexpr const char* ScreenName = "OptionsControls";
    static constexpr std::uint32_t ControlCount = 12;
    static constexpr std::int32_t NoKey = 191;
    static constexpr double DefaultCaptureDelay = 800.0;

    static constexpr const char* ControlSelectEventName = "GUI.Controls.ControlSelect";
    static constexpr const char* BackEventName = "GUI.OptionsControls.Back";
    static constexpr const char* MouseBackEventName = "GUI.OptionsControls.MouseBack";
    static constexpr const char* MouseCancelEventName = "GUI.OptionsControls.MouseCancel";
    static constexpr const char* MouseDefaultsEventName = "GUI.OptionsControls.MouseDefaults";
    static constexpr const char* OkayButton = "$helpbar_okay";
    static constexpr const char* CancelButton = "$options_controls_cancel";
    static constexpr const char* DefaultsButton = "$options_controls_defaults";

    struct ControlName {
        const char* control;
        const char* action;
    };
    // The twelve rows in their order.
    static const ControlName Controls[ControlCount];

    // Loads the rows (LoadBindings).
    GUIScreen_Controls();
    // Unregisters the screen's events.
    ~GUIScreen_Controls() override;

    // The base's frame, then one step of the rebinding (see the class comment).
    void Advance(float seconds) override;
    // The frame that gives the screen the focus takes no input.
    void OnGainFocus() override;

    // "gflconfig.ini" of the user folder; an empty "DefaultSection" when it cannot be read.
    void LoadUserConfig();
    // The user's keys from "gflconfig.ini" and the rows: a row shows the user's key for its action, else the last
    // keyboard or mouse key the input manager binds to it, else no key.
    void LoadBindings();
    // The first user key of the action (exact name); NoKey and false when there is none.
    bool FindUserAssignment(const String& action, std::int32_t& key) const;
    static std::int32_t GetLastKeyboardButton(const ButtonBindingList& buttons);
    // Keys never taken while waiting: the Windows and menu keys, Print Screen, Scroll Lock, Num Lock, the mouse's
    // extra buttons and its wheel.
    static bool IsReservedKey(std::int32_t key);
    // Every row's key cap: its frame and text.
    void RefreshKeyDisplay();
    // The frame label of the key cap, and the text written over it.
    static const char* GetKeyFrameLabel(std::int32_t key);
    static String GetKeyText(std::int32_t key);
    // The twelve controls and "$helpbar_okay" enabled or disabled.
    void SetButtonsEnabled(bool enabled);
    // The clip of the current control goes back to "up"; no control is current any more.
    void EndCapture();
    // The captured key goes to the current control's row and joins the pending changes, unless another player action
    // uses it: then nothing changes and the message names that action. False when it was not taken.
    bool ApplyCapturedKey();
    // The pending keys are put in force and written into "gflconfig.ini", every other key and section of it kept.
    // True when there was nothing to save or the file was written.
    bool SaveBindings();
    // "gflconfig.ini" loses its "Player." keys, the input manager goes back to its settings, the pending changes are
    // dropped and the next frame shows the rows again. False when the file could not be written.
    bool ResetToDefaults();
    void Close();

    void RegisterControlsCallbacks();
    void UnregisterControlsCallbacks();
    void OnControlSelect(std::uint32_t count, const FlashValue* args);
    void OnBack(InputDevice* device);
    void OnMouseBack(std::uint32_t count, const FlashValue* args);
    void OnMouseCancel(std::uint32_t count, const FlashValue* args);
    void OnMouseDefaults(std::uint32_t count, const FlashValue* args);

    const Vector<ControlBinding, MemoryBudgets::UI>& GetControls() const { return m_controls; }
    const Vector<KeyAssignment, MemoryBudgets::UI>& GetPendingChanges() const { return m_pendingChanges; }
    const Vector<KeyAssignment, MemoryBudgets::UI>& GetUserAssignments() const { return m_userAssignments; }
    // The row of the control clip; null for another name.
    const ControlBinding* FindControl(const String& control) const;
    bool IsPopulated() const { return m_populated; }
    bool AreCallbacksRegistered() const { return m_callbacksRegistered; }
    bool IsAccepting() const { return m_accepting; }
    bool IsWaitingForKey() const { return m_waitingForKey; }
    bool IsKeyCaptured() const { return m_keyCaptured; }
    bool IsReEnablePending() const { return m_reEnablePending; }
    bool IsReloadRequested() const { return m_reloadRequested; }
    const String& GetCurrentControl() const { return m_currentControl; }
    std::int32_t GetCapturedKey() const { return m_capturedKey; }
    // A capture runs, or its key is still held: the screen's buttons and Back are ignored.
    bool IsCaptureBusy() const;
    double GetLastCaptureEnd() const { return m_lastCaptureEnd; }
    double GetCaptureDelay() const { return m_captureDelay; }
    std::int32_t GetControlSelectEventId() const { return m_controlSelectEventId; }

    // The game timer's milliseconds, or the clock set (null: the game timer again).
    static void SetClock(Clock clock);
    static double GetClockMilliseconds();

private:
    void PollDevices();
    // The action other than the given one that uses the key, as the screen would leave the bindings; empty when none.
    String FindOtherActionUsingKey(const String& action, std::int32_t key) const;
    bool DoesActionUseKey(const String& action, std::int32_t key) const;
    void ShowMessage(const String& text);
    void ShowCapturePrompt(const String& control);

    Vector<ControlBinding, MemoryBudgets::UI> m_controls;
    Vector<KeyAssignment, MemoryBudgets::UI> m_pendingChanges;
    Vector<KeyAssignment, MemoryBudgets::UI> m_userAssignments;
    bool m_populated = false;
    bool m_callbacksRegistered = false;
    std::int32_t m_controlSelectEventId = -1;
    std::int32_t m_mouseBackEventId = -1;
    std::int32_t m_backEventId = -1;
    std::int32_t m_mouseCancelEventId = -1;
    std::int32_t m_mouseDefaultsEventId = -1;
    bool m_accepting = true;
    bool m_reEnablePending = false;
    bool m_waitingForKey = false;
    String m_currentControl;
    std::int32_t m_capturedKey = NoKey;
    bool m_keyCaptured = false;
    bool m_reloadRequested = false;
    // The first click may come at once, however soon after the game's start.
    double m_lastCaptureEnd = -DefaultCaptureDelay;
    double m_captureDelay = DefaultCaptureDelay;
    // The key of the last capture while some device still holds it down.
    std::int32_t m_heldCaptureKey = NoKey;
    // A control was clicked since the last frame's poll.
    bool m_clickedThisFrame = false;
    IniFile m_userConfig;
};

// The answer of the defaults confirmation: yes resets the open controls screen.
void OnControlsDefaultsConfirmed(std::int32_t answer);

} // namespace Kestrum
