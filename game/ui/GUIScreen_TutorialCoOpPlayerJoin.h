#pragma once

#include "core/text/String.h"
#include "engine/gui/GUIScreenModal.h"

#include <cstdint>

namespace Kestrum {

class SessionPlayerHandle;

// The co-op join panel ("TutorialCoOpPlayerJoin"): before the tutorial begins a second local player joins with
// select on any pad or the keyboard. One row per local player, the start button, a description of the focused item
// and a help bar. Starting closes the panel once the session starts; Back leaves for the title screen.
class GUIScreen_TutorialCoOpPlayerJoin : public GUIScreenModal {
public:
    static constexpr std::int32_t RowCount = 4;

    GUIScreen_TutorialCoOpPlayerJoin() = default;
    ~GUIScreen_TutorialCoOpPlayerJoin() override = default;

    void Advance(float seconds) override;

    // The movie's and the bindings' events.
    void OnSelect(std::uint32_t count, const FlashValue* args);
    void OnFocusIn(std::uint32_t count, const FlashValue* args);
    void OnBack(InputDevice* device);

    // Fills the rows from the session's local players: joined ones packed from the top, empty ones from the bottom.
    void RefreshPlayers();

    bool IsSetUp() const { return m_setUp; }
    const String& GetFocusedItem() const { return m_focusedItem; }

private:
    void SetUp();
    void SetPlayerRow(const SessionPlayerHandle& player, std::int32_t row);
    void UpdateButtons(std::uint32_t playerCount);
    void UpdateDescription();
    void UpdateHelpBar();
    void ApplySelection();
    void StartGame();
    void JoinDevice(std::uint32_t device);

    String m_focusedItem;
    String m_selectedItem;
    bool m_setUp = false;
    bool m_selectionPending = false;
};

// Once per frame, from the application's update: while the tutorial waits for its players, the open panel shows
// the local players again.
void RefreshTutorialCoOpPlayerJoin();

} // namespace Kestrum
