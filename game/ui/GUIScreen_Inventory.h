#pragma once

#include "core/text/HString.h"
#include "core/text/String.h"
#include "core/threads/GameTimer.h"
#include "engine/gui/GUIScreenModal.h"
#include "engine/sound/SoundEvent.h"

#include <cstdint>

namespace Kestrum {

class GUIManager;
class Player;

// The inventory and store ("Inventory") of one local user (0 to 3, the controlling device): every equippable RPG item
// and player weapon with what the player owns, wears, has found and may buy. The first frame that finds the player
// fills the movie; the first opening of a profile runs an eight-step tutorial. Closing with changes saves the profile
// first and closes once the save is done.
class GUIScreen_Inventory : public GUIScreenModal {
public:
    static constexpr const char* ScreenName = "Inventory";
    static constexpr const char* SettingsSection = "Inventory";
    static constexpr std::int32_t TutorialStepCount = 8;
    static constexpr std::uint32_t LocalizedStringCount = 14;

    enum SoundIndex : std::int32_t {
        EnterSound,
        NavSound,
        TabSound,
        SelectEquippedSound,
        ItemEquipSound,
        PurchaseSucceededSound,
        PurchaseFailedSound,
        ExitSound,
        TutorialStepSound,
        SoundCount
    };
    static const char* const SoundKeys[SoundCount];
    static const char* const TutorialStepKeys[TutorialStepCount];
    static const char* const LocalizedStringKeys[LocalizedStringCount];

    GUIScreen_Inventory();
    ~GUIScreen_Inventory() override;

    void Advance(float seconds) override;
    bool InitializeMovie() override;

    // The local player of the controlling device; null when there is none.
    Player* GetPlayer() const;
    // The sound index of a key of SoundKeys; -1 for any other text.
    static std::int32_t FindSoundIndex(const char* soundKey);
    bool GetSoundEvent(const char* soundKey, SoundEventRef& reference) const;
    // Plays the key's sound once; nothing for a key without a readable event.
    void PlaySound(const char* soundKey);
    std::uint32_t GetSoundPlayCount(std::int32_t index) const { return m_soundPlays[index]; }

    void ShowTutorialPopup(const char* headerKey, const char* textKey, const char* arrowFrame);
    void AdvanceTutorial();
    void EnableNavigationAndSelection(bool enabled);
    void SetComparisonShown(bool shown);
    void MarkChanged() { m_changed = true; }
    bool HasChanges() const { return m_changed; }
    bool IsTutorialPopupVisible() const { return m_tutorialPopupVisible; }
    bool IsTutorialRunning() const { return m_tutorialRunning; }
    std::int32_t GetTutorialStep() const { return m_tutorialStep; }
    bool IsPopulated() const { return m_populated; }
    bool IsComparisonShown() const { return m_comparisonShown; }
    void ShowSavingIndicator();
    void StartScroll(const String& direction);
    void StopScroll();
    const String& GetScrollDirection() const { return m_scrollDirection; }
    bool IsScrollRepeating() const { return m_scrollRepeating; }
    float GetScrollDelay() const { return m_scrollDelay; }
    float GetScrollInterval() const { return m_scrollInterval; }
    std::uint32_t GetNutCount() const { return m_nutCount; }
    // Sends the player's name, level and nut count again ("oScreen.SetPlayerInfo"), after a purchase.
    void RefreshPlayerInfo();

    // The close started a profile save; the screen closes once the save is done (and its animation gone).
    void BeginSaveBeforeClose(bool showsAnimation);
    bool IsWaitingForSave() const { return m_waitingForSave; }
    // The removal is queued: no event, input or second close reaches the screen any more.
    void MarkClosing() { m_closing = true; }
    bool IsClosing() const { return m_closing; }

    // The entry the player asked to buy, held from the confirmation to the movie's answer; what is bought is this name,
    // never the name the movie sends back.
    void SetPendingPurchase(HString name, bool isWeapon);
    bool TakePendingPurchase(HString& name, bool& isWeapon);
    bool HasPendingPurchase() const { return !m_pendingPurchase.IsEmpty(); }

    // Calls "oScreen.<method>" with the arguments; false when the movie has no such method.
    bool CallScreenMethod(const char* method, const FlashValue* args = nullptr, std::uint32_t count = 0) const;

private:
    void LoadSoundEvents();
    void Populate(const Player& player);
    void ReadPlayerInfo(const Player& player);
    void UpdateComparisonInput();
    void UpdateScrollInput();
    void UpdateCloseAfterSave();
    void UpdateDisplays() const;

    bool m_populated = false;
    String m_playerName;
    std::uint32_t m_playerLevel = 0;
    std::uint32_t m_nutCount = 0;
    SoundEventRef m_soundRefs[SoundCount];
    std::uint32_t m_soundPlays[SoundCount] = {};
    bool m_tutorialRunning = false;
    std::int32_t m_tutorialStep = 1;
    bool m_tutorialPopupVisible = false;
    bool m_comparisonShown = false;
    bool m_changed = false;
    bool m_scrollRepeating = false;
    String m_scrollDirection;
    // The scroll key's binding while a scroll it started runs: its release ends the scroll.
    String m_scrollBinding;
    float m_scrollDelay = 0.0f;
    float m_scrollInterval = 0.0f;
    Stopwatch m_scrollTimer;
    bool m_waitingForSave = false;
    bool m_holdsSaveAnimation = false;
    bool m_waitsForAnimation = false;
    bool m_closing = false;
    HString m_pendingPurchase;
    bool m_pendingPurchaseIsWeapon = false;
};

// The open inventory; null when there is none.
GUIScreen_Inventory* FindOpenInventoryScreen();
// Opens the inventory for the local user (0 to 3) unless one is open; true when it opened.
bool ShowInventoryScreen(std::int32_t user);
// The developer flow: the inventory of local user 0.
void ShowInventoryScreenForFirstUser();
// Two phases with changes: the first saves the profile and keeps the screen, the second (once the save is done, or
// called again) removes it. Without changes the screen goes at once. The game is unpaused on removal.
void CloseInventoryScreen();
bool IsInventoryClosePending();
void ClearInventoryClosePending();
// Inventories that exist, open or just pushed.
std::uint32_t GetInventoryScreenLiveCount();
// The answer of the purchase confirmation: 0 buys, anything else fails the purchase.
void OnInventoryPurchaseConfirmed(std::int32_t answer);
// Plays the open screen's sound of that key.
void PlayInventorySound(GUIScreen_Inventory& screen, const char* soundKey);

} // namespace Kestrum
