#pragma once

#include "core/text/String.h"

namespace Kestrum {

class GUIManager;
class GUIScreen;
class GUIScreen_Controls;
class GUIScreen_Credits;
class GUIScreen_Inventory;
class GUIScreen_Lobby;
class GUIScreen_MetaMap;
class GUIScreen_OptionsHowToPlay;
class GUIScreen_Settings;
class GUIScreen_TutorialCoOpPlayerJoin;

// The screen types of the menus, as registered with the GUI manager.
constexpr const char* LobbyScreenType = "Lobby3";
constexpr const char* TutorialCoOpPlayerJoinScreenType = "TutorialCoOpPlayerJoin";
constexpr const char* ControlsScreenType = "OptionsControls";
constexpr const char* SettingsScreenType = "OptionsSettings";
constexpr const char* CreditsScreenType = "Credits";
constexpr const char* OptionsHowToPlayScreenType = "OptionsHowToPlay";
constexpr const char* InventoryScreenType = "Inventory";
constexpr const char* MetaMapScreenType = "MetaMap";

// Find forms: the screen of that instance name (the screen type's own name when empty) when it is of the class;
// null when there is none or it is of another class. Push forms: a new screen of the type, null when no factory
// makes one of the class.
GUIScreen* PushGUIScreen(GUIManager& gui, const String& typeName);
// The open screen of that name, else a new one pushed (a menu shown again is filled again, not stacked twice).
GUIScreen* FindOrPushGUIScreen(GUIManager& gui, const String& typeName);

GUIScreen_Lobby* FindLobbyScreen(GUIManager& gui, const String& name = String());
GUIScreen_Lobby* PushLobbyScreen(GUIManager& gui);
GUIScreen_TutorialCoOpPlayerJoin* FindTutorialCoOpPlayerJoinScreen(GUIManager& gui, const String& name = String());
GUIScreen_TutorialCoOpPlayerJoin* PushTutorialCoOpPlayerJoinScreen(GUIManager& gui);
GUIScreen_Controls* PushControlsScreen(GUIManager& gui);
GUIScreen_Settings* FindSettingsScreen(GUIManager& gui, const String& name = String());
GUIScreen_Settings* PushSettingsScreen(GUIManager& gui);
GUIScreen_Credits* PushCreditsScreen(GUIManager& gui);
GUIScreen_OptionsHowToPlay* PushOptionsHowToPlayScreen(GUIManager& gui);
GUIScreen_Inventory* FindInventoryScreen(GUIManager& gui, const String& name = String());
GUIScreen_Inventory* PushInventoryScreen(GUIManager& gui);
GUIScreen_MetaMap* PushMetaMapScreen(GUIManager& gui);

} // namespace Kestrum
