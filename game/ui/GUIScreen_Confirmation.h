#pragma once

#include "engine/gui/GUIScreenModal.h"
#include "game/ui/GUIDialogs.h"

#include <cstdint>

namespace Kestrum {

class GUIManager;

// A yes/no question ("Confirmation"): the movie's "$helpbar_okay" and "$helpbar_no" buttons raise
// "GUI.Confirmation.Advance" and "GUI.Confirmation.Back", whose answer is queued for the callback and closes the
// screen. Opened during play it pauses the game until it goes.
class GUIScreen_Confirmation : public GUIScreenModal {
public:
    static constexpr const char* ScreenName = "Confirmation";
    static constexpr const char* AdvanceEventName = "GUI.Confirmation.Advance";
    static constexpr const char* BackEventName = "GUI.Confirmation.Back";

    GUIScreen_Confirmation();
    ~GUIScreen_Confirmation() override;

    void Initialize() override;
    void Shutdown() override;

    virtual void SetMessage(const String& text);
    virtual void SetAnswerCallback(const ConfirmationCallback& callback);
    virtual void OnConfirm(std::uint32_t count, const FlashValue* args);
    virtual void OnDecline(std::uint32_t count, const FlashValue* args);

    void SetDeclineOnClose(bool decline) { m_declineOnClose = decline; }
    bool DeclinesOnClose() const { return m_declineOnClose; }
    bool PausedTheGame() const { return m_pausedTheGame; }
    bool HasAnswered() const { return m_answered; }

    // The two events' ids, registered by the first confirmation that initialises; -1 before.
    static std::int32_t GetAdvanceEventId();
    static std::int32_t GetBackEventId();

private:
    void Answer(std::int32_t answer, std::uint32_t count, const FlashValue* args, const char* buttonPath);

    ConfirmationCallback m_callback;
    bool m_pausedTheGame = false;
    bool m_declineOnClose = false;
    bool m_answered = false;
    bool m_listening = false;
};

GUIScreenBase* CreateConfirmationScreen();
// Null when the manager has no factory for "Confirmation".
GUIScreen_Confirmation* PushConfirmationScreen(GUIManager& manager);

} // namespace Kestrum
