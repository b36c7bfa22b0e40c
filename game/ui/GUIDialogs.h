#pragma once

#include "core/text/HString.h"
#include "core/text/String.h"
#include "engine/gui/Flash.h"

#include <cstdint>
#include <functional>

namespace Kestrum {

class GUIManager;
class InputDevice;

// The answer of a confirmation: 0 confirmed, 1 declined.
enum ConfirmationAnswer : std::int32_t {
    ConfirmationConfirmed = 0,
    ConfirmationDeclined = 1,
};

// What a confirmation's answer is reported to, held by value: a plain function, an object's method, or a
// function with words of its own that the callback keeps and hands back with the answer. An empty callback is
// never called.
class ConfirmationCallback {
public:
    using PlainFunction = void (*)(std::int32_t answer);

    ConfirmationCallback() = default;
    explicit ConfirmationCallback(PlainFunction function)
    {
        if (function)
            m_call = [function](std::int32_t answer) { function(answer); };
    }
    template <typename Object>
    ConfirmationCallback(Object* object, void (Object::*method)(std::int32_t answer))
    {
        if (object && method)
            m_call = [object, method](std::int32_t answer) { (object->*method)(answer); };
    }
    template <typename Words>
    static ConfirmationCallback WithWords(void (*function)(std::int32_t answer, const Words& words), const Words& words)
    {
        ConfirmationCallback callback;
        if (function)
            callback.m_call = [function, words](std::int32_t answer) { function(answer, words); };
        return callback;
    }

    bool IsEmpty() const { return !m_call; }
    void operator()(std::int32_t answer) const
    {
        if (m_call)
            m_call(answer);
    }

private:
    std::function<void(std::int32_t)> m_call;
};

struct ConfirmationResult {
    std::int32_t answer = ConfirmationDeclined;
    ConfirmationCallback callback;
};

// Dialog box: "DialogBox" with the localised message. The modal form waits for its button; the title-screen
// variant then goes on with the title screen's advance for the device that answered.
void ShowModalDialogBox(HString messageKey, bool titleScreenVariant);
// Queues the removal of the open dialog box.
void CloseDialogBox();
// The modeless form, on top, for the given time.
void ShowTimedDialogBox(HString messageKey, float seconds);
// "ControllerDisconnectedDialogBox" naming the player of the device (device + 1); false when it is open
// already, the device is not 0 to 3 or it cannot be shown.
bool ShowControllerDisconnectedDialog(std::uint32_t device, HString messageKey);
// Closes it when it was shown for that device.
void HideControllerDisconnectedDialog(std::uint32_t device);
// The device the controller dialog was shown for; 4 when none.
std::uint32_t GetControllerDisconnectedDevice();

void OnDialogBoxMouseAdvance(std::uint32_t count, const FlashValue* args);
void OnDialogBoxMouseAdvanceTitleScreen(std::uint32_t count, const FlashValue* args);
void OnDialogBoxAdvance(InputDevice* device);
void OnDialogBoxAdvanceTitleScreen(InputDevice* device);

// Confirmation: "Confirmation" asking the localised question. The answer reaches the callback at a later
// DispatchConfirmationResults; when the screen cannot be shown the answer is "declined". With a device below 4
// only that device's named UI actions answer it. With decline-on-close a confirmation closed without an
// answer reports "declined".
void ShowConfirmation(HString messageKey, ConfirmationCallback::PlainFunction answer, std::uint32_t device,
                      bool declineOnClose);
void ShowConfirmationWithCallback(HString messageKey, const ConfirmationCallback& callback, std::uint32_t device,
                                  bool declineOnClose);
// Queues the removal of every confirmation on the screen stack.
void CloseAllConfirmations();
// Delivers the answers pending when it is called, first in first out; answers queued meanwhile by the
// callbacks wait for the next call. The application calls it every frame.
void DispatchConfirmationResults();
void QueueConfirmationResult(std::int32_t answer, const ConfirmationCallback& callback);
std::uint32_t GetPendingConfirmationResultCount();
// Forgets every pending answer without calling it (the application's shutdown).
void ClearConfirmationResults();

// The developer flow: a modal dialog box with a sample message.
void ShowSampleModalDialogBox();

} // namespace Kestrum
