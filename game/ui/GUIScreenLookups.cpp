/*
 * Looks up and pushes menu screens by type name and returns them as their concrete classes. The
 * named functions each tie one class to one type name and leave the work to two templates, which
 * ask the GUI manager and then narrow the result with dynamic_cast. The manager's string names and
 * the C++ classes meet nowhere else here, so a wrong pairing shows up at run time as a null
 * result, not at compile time.
 */
#include "game/ui/GUIScreenLookups.h"

#include "engine/gui/GUIManager.h"
#include "game/ui/GUIScreen_Controls.h"
#include "game/ui/GUIScreen_Credits.h"
#include "game/ui/GUIScreen_Inventory.h"
#include "game/ui/GUIScreen_Lobby.h"
#include "game/ui/GUIScreen_MetaMap.h"
#include "game/ui/GUIScreen_OptionsHowToPlay.h"
#include "game/ui/GUIScreen_Settings.h"
#include "game/ui/GUIScreen_TutorialCoOpPlayerJoin.h"

namespace Kestrum {

namespace {

template <class Screen>
Screen* FindScreenOfClass(const GUIManager& gui, const String& name, const char* const typeName)
{
    // An empty name falls back to the type name, so FindLobbyScreen(gui) looks for "Lobby3".
    return dynamic_cast<Screen*>(gui.FindScreen(name.IsEmpty() ? String(typeName) : name));
}

template <class Screen>
Screen* PushScreenOfClass(GUIManager& gui, const char* const typeName)
{
    // The push happens before the cast: if the new screen is of another class the caller gets
    // null, and nothing here takes the screen back.
    return dynamic_cast<Screen*>(gui.PushScreen(String(typeName)));
}

} // namespace

GUIScreen* PushGUIScreen(GUIManager& gui, const String& typeName)
{
    return dynamic_cast<GUIScreen*>(gui.PushScreen(typeName));
}

GUIScreen* FindOrPushGUIScreen(GUIManager& gui, const String& typeName)
{
    // The lookup has to come first, since PushGUIScreen pushes without checking for an open
    // screen. The one string serves as the name to find and as the type to push.
    GUIScreen* const open = gui.FindGUIScreen(typeName);
    return open ? open : PushGUIScreen(gui, typeName);
}

GUIScreen_Lobby* FindLobbyScreen(GUIManager& gui, const String& name)
{
    return FindScreenOfClass<GUIScreen_Lobby>(gui, name, LobbyScreenType);
}

GUIScreen_Lobby* PushLobbyScreen(GUIManager& gui)
{
    return PushScreenOfClass<GUIScreen_Lobby>(gui, LobbyScreenType);
}

GUIScreen_TutorialCoOpPlayerJoin* FindTutorialCoOpPlayerJoinScreen(GUIManager& gui, const String& name)
{
    return FindScreenOfClass<GUIScreen_TutorialCoOpPlayerJoin>(gui, name, TutorialCoOpPlayerJoinScreenType);
}

GUIScreen_TutorialCoOpPlayerJoin* PushTutorialCoOpPlayerJoinScreen(GUIManager& gui)
{
    return PushScreenOfClass<GUIScreen_TutorialCoOpPlayerJoin>(gui, TutorialCoOpPlayerJoinScreenType);
}

GUIScreen_Controls* PushControlsScreen(GUIManager& gui)
{
    return PushScreenOfClass<GUIScreen_Controls>(gui, ControlsScreenType);
}

GUIScreen_Settings* FindSettingsScreen(GUIManager& gui, const String& name)
{
    return FindScreenOfClass<GUIScreen_Settings>(gui, name, SettingsScreenType);
}

GUIScreen_Settings* PushSettingsScreen(GUIManager& gui)
{
    return PushScreenOfClass<GUIScreen_Settings>(gui, SettingsScreenType);
}

GUIScreen_Credits* PushCreditsScreen(GUIManager& gui)
{
    return PushScreenOfClass<GUIScreen_Credits>(gui, CreditsScreenType);
}

GUIScreen_OptionsHowToPlay* PushOptionsHowToPlayScreen(GUIManager& gui)
{
    return PushScreenOfClass<GUIScreen_OptionsHowToPlay>(gui, OptionsHowToPlayScreenType);
}

GUIScreen_Inventory* FindInventoryScreen(GUIManager& gui, const String& name)
{
    return FindScreenOfClass<GUIScreen_Inventory>(gui, name, InventoryScreenType);
}

GUIScreen_Inventory* PushInventoryScreen(GUIManager& gui)
{
    return PushScreenOfClass<GUIScreen_Inventory>(gui, InventoryScreenType);
}

GUIScreen_MetaMap* PushMetaMapScreen(GUIManager& gui)
{
    return PushScreenOfClass<GUIScreen_MetaMap>(gui, MetaMapScreenType);
}

} // namespace Kestrum
