/*
 * Runs the panel on which local players join before a co-op tutorial starts. Each frame Advance
 * feeds input to the movie, joins the user of a new device that released Select, sets the panel up
 * once a movie exists and then acts on a stored click. Focus, click and Back events come in
 * through the free handlers at the end; OnSelect only records the item, and ApplySelection does
 * the work later. RefreshPlayers redraws the rows from the session and has to be called again when
 * its users change. StartGame and OnBack end by queueing this screen with the GUIManager.
 */
#include "game/ui/GUIScreen_TutorialCoOpPlayerJoin.h"

#include "core/events/GameEventManager.h"
#include "core/loc/LocManager.h"
#include "engine/ProfilesInterface.h"
#include "engine/SessionInterface.h"
#include "engine/SessionPlayer.h"
#include "engine/gui/GUIManager.h"
#include "engine/input/InputDevice.h"
#include "engine/input/InputManager.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "game/services/LobbyService.h"
#include "game/services/PauseService.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIFrontEnd.h"
#include "game/ui/GUIScreenLookups.h"
#include "game/ui/GUIScreen_Lobby.h"

#include <cstdio>

namespace Kestrum {

namespace {

constexpr const char* JoinPanelStartButton = "$lobby_start_game";
// These names serve twice: they are the movie items that get listeners, and the texts that
// UpdateDescription and ApplySelection compare with. The "player" names must also match those
// SetPlayerRow builds.
constexpr const char* const JoinPanelListenedItems[] = {JoinPanelStartButton, "player0", "player1"};

GUIScreen_TutorialCoOpPlayerJoin* FindJoinPanel()
{
    GUIManager* const gui = GUIManager::GetInstance();
    return gui ? FindTutorialCoOpPlayerJoinScreen(*gui) : nullptr;
}

bool JoinPanelHasLocalPlayer(const SessionInterface* const session, const std::uint32_t device)
{
    // The range test comes before the query, so the session is never asked about a device id
    // beyond the local users.
    return session && device < SessionInterface::LocalUserCount && session->IsLocalPlayerUser(device);
}

std::uint32_t CountJoinPanelLocalUsers(const SessionInterface* const session)
{
    std::uint32_t count = 0;
    for (std::uint32_t device = 0; device < SessionInterface::LocalUserCount; ++device)
        count += JoinPanelHasLocalPlayer(session, device) ? 1u : 0u;
    return count;
}

// Gives an empty value for a missing object or member, so lookups can be nested: if the outer clip
// is missing, the inner lookup fails quietly too. Callers test IsObject before they write.
FlashValue JoinPanelMember(const FlashValue& object, const char* const name)
{
    FlashValue member;
    if (!object.IsObject() || !object.GetMember(name, &member))
        return FlashValue();
    return member;
}

// Flash counts _alpha in percent: 0 is invisible, 100 fully opaque.
void SetJoinPanelAlpha(const FlashValue& clip, const std::int32_t alpha)
{
    if (clip.IsObject())
        clip.SetMember("_alpha", FlashValue::MakeNumber(alpha));
}

void SetJoinPanelText(const FlashValue& field, const String& text)
{
    if (field.IsObject())
        field.SetText(text.CStr());
}

} // namespace

void GUIScreen_TutorialCoOpPlayerJoin::Advance(const float seconds)
{
    const SessionInterface* const session = LobbyPlatform::Get().GetSession();
    // The flag holds back one frame of input and then clears itself.
    if (m_skipNextInput) {
        m_skipNextInput = false;
    } else {
        // Every joined local player steers the panel; before anyone has joined, any device does, so Back answers.
        TranslateInputOfPlayers([&](const std::uint32_t device) { return JoinPanelHasLocalPlayer(session, device); });
    }
    // Cleared on a skipped frame as well, so keys gathered for this frame are not carried into the
    // next.
    m_directKeyDowns.reset();
    m_directKeyUps.reset();
    if (m_movie)
        m_movie->Advance(seconds);

    // Select on a device that has not joined yet joins its user.
    if (const InputManager* const input = InputManager::GetInstance()) {
        InputDevice* device = nullptr;
        // The call fills in the device that released Select. One that has already joined is passed
        // over here; its choices arrive as click events from the movie.
        if (input->WasBindingReleased(String("UI.Select"), AnyDeviceId, &device) && device &&
            !JoinPanelHasLocalPlayer(session, device->GetDeviceId()))
            JoinDevice(device->GetDeviceId());
    }
    // SetUp leaves the flag unset while there is no movie, so it is tried again each frame until
    // one is there.
    if (!m_setUp)
        SetUp();
    if (m_selectionPending) {
        ApplySelection();
        // Cleared here and not in ApplySelection, so its early returns also use up the click.
        m_selectionPending = false;
    }
}

void GUIScreen_TutorialCoOpPlayerJoin::JoinDevice(const std::uint32_t device)
{
    // Only ids below LocalUserCount stand for a local user; other devices are ignored. The rows
    // are not redrawn here, that is left to RefreshPlayers.
    if (device >= SessionInterface::LocalUserCount)
        return;
    if (LobbyService* const application = LobbyPlatform::Get().GetApplication())
        application->AddLocalPlayer(device);
}

void GUIScreen_TutorialCoOpPlayerJoin::SetUp()
{
    if (!m_movie)
        return;
    Flash flash = GetFlash();
    // Both ids are looked up once and shared by all the items; an invalid id skips its listeners,
    // and the rest of the panel still works.
    const std::int32_t focus = FindGUIEvent("GUI.TutorialPlayerJoin.FocusIn");
    const std::int32_t select = FindGUIEvent("GUI.TutorialPlayerJoin.Select");
    for (const char* const item : JoinPanelListenedItems) {
        if (focus != GameEventManager::InvalidEventId)
            flash.AddEventListener(String(item), String("focusIn"), focus);
    }
    for (const char* const item : JoinPanelListenedItems) {
        if (select != GameEventManager::InvalidEventId)
            flash.AddEventListener(String(item), String("click"), select);
    }
    RegisterGUIEventCallback(*this, "UI.Back", "GUI.TutorialPlayerJoin.Back");
    RefreshPlayers();
    // Start is marked as focused in the movie only; m_focusedItem stays as it is until a focusIn
    // event arrives.
    const FlashValue start = JoinPanelMember(flash.GetRoot(), JoinPanelStartButton);
    if (start.IsObject())
        start.SetMember("focused", FlashValue::MakeBool(true));
    m_setUp = true;
}

void GUIScreen_TutorialCoOpPlayerJoin::RefreshPlayers()
{
    if (!m_movie)
        return;
    const SessionInterface* const session = LobbyPlatform::Get().GetSession();
    std::int32_t filled = 0;
    // Players fill the rows from the top and empty slots from the bottom, so each row is written
    // exactly once and no gap shows. With two rows and only user 1 joined, the empty slot 0 goes
    // to row 1 and user 1 to row 0.
    std::int32_t emptyRow = RowCount - 1;
    for (std::int32_t slot = 0; slot < RowCount; ++slot) {
        const SessionPlayerHandle player = session ? session->FindPlayerByLocalUser(slot) : SessionPlayerHandle();
        if (player.IsValid())
            SetPlayerRow(player, filled++);
        else
            SetPlayerRow(player, emptyRow--);
    }
    UpdateButtons(static_cast<std::uint32_t>(filled));
    FlashValue result;
    // Called last, when the rows and buttons already hold their new values; the result is not
    // used.
    GetFlash().GetRoot().Invoke("setImageSubstitutions", &result, nullptr, 0);
}

void GUIScreen_TutorialCoOpPlayerJoin::SetPlayerRow(const SessionPlayerHandle& player, const std::int32_t row)
{
    char name[16];
    std::snprintf(name, sizeof(name), "player%d", row);
    const FlashValue root = GetFlash().GetRoot();
    // A movie without a clip for this row is left alone.
    if (!root.HasMember(name))
        return;
    const FlashValue clip = JoinPanelMember(root, name);
    if (!clip.IsObject())
        return;
    const LobbyPlatform& platform = LobbyPlatform::Get();
    const FlashValue icon = JoinPanelMember(clip, "icon");
    const FlashValue level = JoinPanelMember(clip, "player_level");
    const FlashValue kick = JoinPanelMember(clip, "kick_button");
    if (player.IsValid()) {
        clip.SetMember("label", FlashValue::MakeString(player.GetName().CStr()));
        clip.SetMember("disabled", FlashValue::MakeBool(false));
        // The colour follows the row, not the user: whoever stands in row 0 gets colour 0, any
        // other row colour 1.
        if (icon.IsObject())
            icon.GotoAndPlay(std::string_view(platform.GetPlayerColor(row == 0 ? 0 : 1).CStr()));
        const std::int32_t playerLevel = platform.GetPlayerLevel(player);
        // Level 0 is shown; a negative level leaves the level clip untouched.
        if (playerLevel >= 0) {
            char text[16];
            std::snprintf(text, sizeof(text), "%d", playerLevel);
            SetJoinPanelText(JoinPanelMember(level, "value"), String(text));
            SetJoinPanelAlpha(level, 100);
        }
    } else {
        if (icon.IsObject())
            icon.GotoAndStop(std::string_view("empty"));
        SetJoinPanelAlpha(kick, 0);
        SetJoinPanelAlpha(level, 0);
        const SessionInterface* const session = platform.GetSession();
        std::uint32_t localPlayers = 0;
        for (std::int32_t slot = 0; slot < RowCount; ++slot)
            localPlayers += session && session->FindPlayerByLocalUser(slot).IsValid() ? 1u : 0u;
        // Only the first empty row invites, and only while fewer than two local users have joined.
        // Rows fill from the top, so that row's number equals the count of joined players: with
        // one player row 1 shows the prompt, with none row 0 does and row 1 gets a single space.
        const bool invites = CountJoinPanelLocalUsers(session) < 2 && static_cast<std::uint32_t>(row) == localPlayers;
        clip.SetMember("label",
                       FlashValue::MakeString(invites ? Localize(HString("lobby_press_to_join")).CStr() : " "));
        clip.SetMember("disabled", FlashValue::MakeBool(true));
    }
    FlashValue focused;
    // A missing or non-boolean "focused" counts as not focused. This only hides the kick button;
    // nothing here shows it again.
    if (!clip.GetMember("focused", &focused) || !focused.IsBool() || !focused.GetBool())
        SetJoinPanelAlpha(kick, 0);
    const float voice = player.IsValid() ? player.GetVoiceLevel() : 0.0f;
    // Turns the voice level into percent: 0.5 gives an alpha of 50, and an empty row gives 0.
    SetJoinPanelAlpha(JoinPanelMember(clip, "speaker"), static_cast<std::int32_t>(voice * 100.0f));
    const FlashValue padnum = JoinPanelMember(clip, "padnum");
    if (player.IsValid() && player.IsLocal()) {
        SetJoinPanelAlpha(padnum, 100);
        if (padnum.IsObject()) {
            padnum.GotoAndStop(std::string_view("XBox"));
            const FlashValue pad = JoinPanelMember(padnum, "padnumXBox");
            // Flash frames count from 1, so user 0 goes to frame 1.
            if (pad.IsObject())
                pad.GotoAndStop(static_cast<std::uint32_t>(player.GetLocalUserIndex() + 1));
        }
    } else {
        SetJoinPanelAlpha(padnum, 0);
    }
}

void GUIScreen_TutorialCoOpPlayerJoin::UpdateButtons(const std::uint32_t playerCount)
{
    const FlashValue root = GetFlash().GetRoot();
    const FlashValue start = JoinPanelMember(root, JoinPanelStartButton);
    if (start.IsObject())
        start.SetMember("disabled", FlashValue::MakeBool(false));
    const FlashValue friends = JoinPanelMember(root, "friends_disabled");
    if (friends.IsObject())
        friends.SetMember("_visible", FlashValue::MakeBool(true));
    const FlashValue back = JoinPanelMember(root, "b_button");
    // Back is shown only with at least two players. This changes the picture alone; the "UI.Back"
    // callback from SetUp stays registered.
    if (back.IsObject())
        back.SetMember("_visible", FlashValue::MakeBool(playerCount > 1));
}

void GUIScreen_TutorialCoOpPlayerJoin::OnFocusIn(const std::uint32_t count, const FlashValue* const args)
{
    String name;
    // An event without a readable target name leaves the focus and the texts as they were.
    if (!ReadFlashEventTargetName(count, args, name))
        return;
    // Stored before the updates, because UpdateDescription picks its text from this member.
    m_focusedItem = name;
    UpdateDescription();
    UpdateHelpBar();
}

void GUIScreen_TutorialCoOpPlayerJoin::UpdateDescription()
{
    String text;
    if (m_focusedItem == JoinPanelStartButton)
        text = Localize(HString("tutorial_join_description_header"));
    else if (m_focusedItem.StartsWith(String("player")))
        text = Localize(HString("tutorial_join_description_player"));
    // For any other item the text is still empty, which wipes the previous description.
    SetJoinPanelText(JoinPanelMember(GetFlash().GetRoot(), "description"), text);
}

void GUIScreen_TutorialCoOpPlayerJoin::UpdateHelpBar()
{
    const FlashValue root = GetFlash().GetRoot();
    // These texts do not depend on the focused item. If a button or its "Select" field is missing,
    // the nested lookup yields no object and the text is skipped.
    SetJoinPanelText(JoinPanelMember(JoinPanelMember(root, "a_button"), "Select"), Localize(HString("helpbar_select")));
    SetJoinPanelText(JoinPanelMember(JoinPanelMember(root, "b_button"), "Select"), Localize(HString("helpbar_back")));
}

void GUIScreen_TutorialCoOpPlayerJoin::OnSelect(const std::uint32_t count, const FlashValue* const args)
{
    String name;
    if (!ReadFlashEventTargetName(count, args, name))
        return;
    // Only recorded here and carried out at the end of Advance; a second click before then
    // replaces the first.
    m_selectedItem = name;
    m_selectionPending = true;
}

// A click from a device that has not joined joins it instead; the clicked item waits for its next click.
void GUIScreen_TutorialCoOpPlayerJoin::ApplySelection()
{
    const LobbyPlatform& platform = LobbyPlatform::Get();
    const SessionInterface* const session = platform.GetSession();
    const std::int32_t device = GetLastInputDevice();
    // Tested while still signed, so a negative device is dropped before the casts below could turn
    // it into a huge index.
    if (device < 0 || device >= static_cast<std::int32_t>(SessionInterface::LocalUserCount))
        return;
    if (!JoinPanelHasLocalPlayer(session, static_cast<std::uint32_t>(device))) {
        JoinDevice(static_cast<std::uint32_t>(device));
        return;
    }
    if (m_selectedItem == JoinPanelStartButton) {
        StartGame();
    } else if (m_selectedItem == "player0" || m_selectedItem == "player1") {
        const SessionPlayerHandle player =
            session ? session->FindPlayerByLocalUser(m_selectedItem == "player0" ? 0 : 1) : SessionPlayerHandle();
        ProfilesInterface* const profiles = platform.GetProfiles();
        // The first argument is the device that clicked, the second the platform id of the player
        // whose profile opens.
        if (player.IsValid() && profiles)
            profiles->ShowPlayerProfile(static_cast<std::uint32_t>(device), player.GetPlatformUserId().value);
    }
    m_selectedItem.Clear();
}

void GUIScreen_TutorialCoOpPlayerJoin::StartGame()
{
    const LobbyPlatform& platform = LobbyPlatform::Get();
    if (LobbyService* const application = platform.GetApplication())
        application->ResetQuickMatch(false);
    SessionInterface* const session = platform.GetSession();
    if (!session)
        return;
    // Only a session in the Created state is started, so a second press while it is starting does
    // not start it again. The callback is empty because the returned state is enough to go on.
    SessionState state = session->GetState();
    if (state == SessionState::Created)
        state = session->StartSession(SessionCallback());
    // Starting already counts as success. In any other state the panel stays open, and the player
    // can press Start again.
    if (state != SessionState::Starting && state != SessionState::Started)
        return;
    if (GUIManager* const gui = GUIManager::GetInstance())
        gui->QueueScreenRequest(this);
}

void GUIScreen_TutorialCoOpPlayerJoin::OnBack(InputDevice* const device)
{
    const LobbyPlatform& platform = LobbyPlatform::Get();
    // Sent only when more than one local user is joined and the device belongs to the range of
    // local users. The panel goes away in either case.
    if (device && CountJoinPanelLocalUsers(platform.GetSession()) > 1 &&
        device->GetDeviceId() < SessionInterface::LocalUserCount) {
        if (LobbyService* const application = platform.GetApplication())
            application->SendLocalUserSessionData(device->GetDeviceId());
    }
    GUIManager* const gui = GUIManager::GetInstance();
    if (gui)
        gui->QueueScreenRequest(this);
    ShowTitleScreen();
    const PauseService* const pause = GameServices::Pause();
    GUIScreen* const splash = pause ? pause->GetSplashScreen() : nullptr;
    // Done after the title screen is shown, so that the splash screen ends up above it.
    if (gui && splash)
        gui->MoveScreenToTop(splash);
}

void RefreshTutorialCoOpPlayerJoin()
{
    const PauseService* const pause = GameServices::Pause();
    // The rows are redrawn only during the tutorial and while no Player exists yet; outside that
    // window the call does nothing.
    if (Player::GetPlayerCount() != 0 || !pause || !pause->IsInTutorial())
        return;
    if (GUIScreen_TutorialCoOpPlayerJoin* const panel = FindJoinPanel())
        panel->RefreshPlayers();
}

// This handler and the two below look the panel up on each call, so an event that arrives when no
// panel is open is dropped.
void OnTutorialPlayerJoinFocusIn(const std::uint32_t count, const FlashValue* const args)
{
    if (GUIScreen_TutorialCoOpPlayerJoin* const panel = FindJoinPanel())
        panel->OnFocusIn(count, args);
}

void OnTutorialPlayerJoinSelect(const std::uint32_t count, const FlashValue* const args)
{
    if (GUIScreen_TutorialCoOpPlayerJoin* const panel = FindJoinPanel())
        panel->OnSelect(count, args);
}

void OnTutorialPlayerJoinBack(InputDevice* const device)
{
    if (GUIScreen_TutorialCoOpPlayerJoin* const panel = FindJoinPanel())
        panel->OnBack(device);
}

} // namespace Kestrum
