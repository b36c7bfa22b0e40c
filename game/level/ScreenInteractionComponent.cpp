/*
 * Turns an interact press on a terminal into a request that the player open a menu. The settings
 * fix the screen type, and OnPlayerInteract then checks in order: authority and a real player, no
 * other menu over the HUD, and further conditions for the level select. Questions about open menus
 * go to the supplied screen stack when one is set, otherwise to the GUI manager. Only an accepted
 * request is counted and passed on to the player.
 */
#include "game/level/ScreenInteractionComponent.h"

#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "engine/SessionInterface.h"
#include "engine/SessionPlayer.h"
#include "engine/gui/GUIManager.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"

#include <cstdio>

namespace Kestrum {

namespace {

const char* const TerminalInventoryScreenName = "Inventory";

const char* TerminalScreenTypeText(const ScreenInteractionComponent::ScreenType type)
{
    switch (type) {
    case ScreenInteractionComponent::Inventory:
        return "inventory";
    case ScreenInteractionComponent::LevelSelect:
        return "level select";
    default:
        return "no";
    }
}

} // namespace

ScreenInteractionComponent::ScreenType ScreenInteractionComponent::TypeFromName(const String& name)
{
    if (name.CompareASCIICaseInsensitive("Inventory") == 0)
        return Inventory;
    if (name.CompareASCIICaseInsensitive("LevelSelect") == 0)
        return LevelSelect;
    return InvalidScreenControlType;
}

void ScreenInteractionComponent::LoadSettings(const IniSection& section)
{
    GameComponent::LoadSettings(section);
    String screen;
    if (section.GetValue(String("Screen"), screen))
        m_eScreen = TypeFromName(screen);
}

HString ScreenInteractionComponent::GetTypeName() const
{
    return HString("ScreenInteractionComponent");
}

GameComponent* ScreenInteractionComponent::CloneGameComponent() const
{
    auto* const copy = new (MemoryBudgets::Game) ScreenInteractionComponent();
    copy->m_eScreen = m_eScreen;
    // The clone shares the stack pointer, which this class never deletes, so the stack must
    // outlive both. The request count is not copied and starts at zero.
    copy->m_pScreens = m_pScreens;
    return copy;
}

bool ScreenInteractionComponent::IsAnySessionPlayerBusy()
{
    for (std::int32_t index = 0; index < SessionInterface::PlayerCount; ++index) {
        if (SessionPlayerHandle(index).GetFlag())
            return true;
    }
    return false;
}

String ScreenInteractionComponent::GetTopScreenName() const
{
    // A supplied stack answers alone: even if its name is empty, the GUI manager is not asked.
    if (m_pScreens)
        return m_pScreens->GetTopScreenName();
    const GUIManager* const gui = GUIManager::GetInstance();
    return gui ? gui->GetTopScreenName() : String();
}

bool ScreenInteractionComponent::HasScreen(const String& name) const
{
    if (m_pScreens)
        return m_pScreens->HasScreen(name);
    const GUIManager* const gui = GUIManager::GetInstance();
    return gui && gui->FindScreen(name);
}

bool ScreenInteractionComponent::OnPlayerInteract(const ObjectHandle handle)
{
    Object* const object = handle.GetPtr();
    Player* const player = object ? dynamic_cast<Player*>(object->GetGameComponent()) : nullptr;
    const bool busy = IsAnySessionPlayerBusy();
    if (!GameServices::IsAuthority() || !player)
        return false;
    const String top = GetTopScreenName();
    // An empty name, which is also the answer without a GUI manager, counts as no menu in the way;
    // only a named screen other than the HUD refuses.
    if (!top.IsEmpty() && top.CompareASCIICaseInsensitive("HUD") != 0) {
        std::fprintf(stderr, "Terminal: \"%s\" refused player %d: the \"%s\" screen is on top\n", ObjectName(),
                     player->GetPlayerID(), top.CStr());
        return false;
    }
    // An invalid screen type matches neither branch below, so this stays false and the call ends
    // without a count or a log line.
    bool requested = false;
    if (m_eScreen == Inventory) {
        requested = true;
    } else if (m_eScreen == LevelSelect) {
        const LevelService* const level = GameServices::Level();
        // The first reason that applies is the one logged; null at the end means that the level
        // select may open.
        const char* refusal = nullptr;
        if (level && level->IsQuickMatchActive())
            refusal = "a quick match is on";
        else if (busy)
            refusal = "a session player is busy";
        else if (player->IsLocalPlayer() && HasScreen(String(TerminalInventoryScreenName)))
            refusal = "the inventory is open";
        if (refusal)
            std::fprintf(stderr, "Terminal: \"%s\" refused the level select to player %d: %s\n", ObjectName(),
                         player->GetPlayerID(), refusal);
        requested = !refusal;
    }
    if (!requested)
        return false;
    ++m_uRequests;
    std::fprintf(stderr, "Terminal: \"%s\" asks for the %s screen for player %d (%s)\n", ObjectName(),
                 TerminalScreenTypeText(m_eScreen), player->GetPlayerID(),
                 player->IsLocalPlayer() ? "local" : "remote");
    // An invalid type has already returned above, so the other branch can only mean the level
    // select.
    if (m_eScreen == Inventory)
        player->ShowInventoryScreen();
    else
        player->ShowLevelSelectScreen();
    return true;
}

const char* ScreenInteractionComponent::ObjectName() const
{
    const Object* const owner = GetOwner();
    // Empty text rather than null, because the log calls print the result with %s.
    return owner ? owner->GetName().CStr() : "";
}

} // namespace Kestrum
