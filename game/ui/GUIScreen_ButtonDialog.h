#pragma once

#include "engine/gui/GUIScreenModal.h"

#include <cstdint>

namespace Kestrum {

class GUIManager;

// A modal dialog ("ButtonDialog") with a title, a text and up to three buttons ("btn1" to "btn3"), each raising
// the GUI event its caller chose; the dialog knows nothing of what they mean. Its movie shows no button until
// AddButton shows it.
class GUIScreen_ButtonDialog : public GUIScreenModal {
public:
    static constexpr const char* ScreenName = "ButtonDialog";
    static constexpr const char* BackEventName = "GUI.Dialog.Back";
    static constexpr std::int32_t ButtonCount = 3;

    void Initialize() override;
    void Shutdown() override;
    bool InitializeMovie() override;

    virtual void SetTexts(const String& title, const String& text);
    // Shows button 1 to 3 with the label, its "click" raising the event; false for another index or a button
    // the movie lacks.
    virtual bool AddButton(std::int32_t index, const String& label, std::int32_t eventId);
    virtual void ShowBackHelp();
    void OnBack(InputDevice* device);

    String GetTitle() const;
    String GetText() const;

    // "GUI.Dialog.Back", registered by the first dialog that initialises; -1 before.
    static std::int32_t GetBackEventId();

private:
    bool m_listening = false;
};

GUIScreenBase* CreateButtonDialogScreen();
// Null when the manager has no factory for "ButtonDialog".
GUIScreen_ButtonDialog* PushButtonDialogScreen(GUIManager& manager);
// The open dialog; null when none is.
GUIScreen_ButtonDialog* FindButtonDialogScreen(GUIManager& manager);

} // namespace Kestrum
