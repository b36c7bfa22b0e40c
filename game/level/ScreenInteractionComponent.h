#pragma once

#include "core/objects/ObjectHandle.h"
#include "core/text/HString.h"
#include "core/text/String.h"
#include "world/components/GameComponent.h"

#include <cstdint>

namespace Kestrum {

class IniSection;

// A terminal of the level that opens a menu for the player who presses interact on it ("PlayerUIInteraction"):
// the inventory or the level select. The host decides whether the screen may open now and asks the player to open
// it; the player's own calls take the request to the machine that plays it. The interaction reaches the terminal
// through the object's interaction component.
class ScreenInteractionComponent : public GameComponent {
public:
    enum ScreenType : std::int32_t { Inventory = 0, LevelSelect = 1, InvalidScreenControlType = 2 };

    // What the terminal asks of the menus: the name of the top screen and whether a screen of that name is on
    // the stack. The GUI manager's answers unless a test gives its own.
    class ScreenStack {
    public:
        virtual ~ScreenStack() = default;
        virtual String GetTopScreenName() const = 0;
        virtual bool HasScreen(const String& name) const = 0;
    };

    ScreenInteractionComponent() = default;
    ~ScreenInteractionComponent() override = default;

    // The base, then "Screen" ("Inventory" or "LevelSelect", any letter case; anything else does nothing).
    void LoadSettings(const IniSection& section) override;
    HString GetTypeName() const override;
    GameComponent* CloneGameComponent() const override;

    // Host only: asks the player to open the terminal's screen when no other menu covers the HUD; the level
    // select also needs no quick match, no busy session player, and for a local player no open inventory. True
    // when the screen was asked for.
    bool OnPlayerInteract(ObjectHandle player) override;

    ScreenType GetScreenType() const { return m_eScreen; }
    std::uint32_t GetRequestCount() const { return m_uRequests; }
    void SetScreenStack(const ScreenStack* stack) { m_pScreens = stack; }

    static ScreenType TypeFromName(const String& name);
    // A session player record has its busy flag (bit 0) set.
    static bool IsAnySessionPlayerBusy();

private:
    String GetTopScreenName() const;
    bool HasScreen(const String& name) const;
    const char* ObjectName() const;

    ScreenType m_eScreen = InvalidScreenControlType;
    const ScreenStack* m_pScreens = nullptr;
    std::uint32_t m_uRequests = 0;
};

} // namespace Kestrum
