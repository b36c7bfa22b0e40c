/*
 * Copies the state of the players and the mission into the HUD each frame, and answers the
 * questions the HUD asks back through an adapter over the application. PrepareHUD attaches that
 * adapter before a feed or the start of play. StartHUDPlay sets up the panels for the players
 * present, the arrival and removal calls adjust single panels later, and FeedHUD refreshes what
 * they show. Panels are indexed by player ID, so slot 2 shows the player whose ID is 2.
 */
#include "core/math/Vector4D.h"
#include "engine/Engine.h"
#include "engine/SessionInterface.h"
#include "engine/SessionPlayer.h"
#include "engine/gui/GUIManager.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/hud/HUD.h"
#include "game/modes/GameMode.h"
#include "game/player/ComboInfo.h"
#include "game/player/Player.h"
#include "game/progress/AdventureList.h"
#include "game/progress/ScoreEntry.h"
#include "game/settings/PlayerSettings.h"
#include "render/draw/Camera.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

constexpr float HUDFeedEpsilon = 1.1920929e-07f;

// What the HUD asks of the game, answered from the application's mode, mission and players.
class CorvaneHUDGameState final : public HUDGameState {
public:
    // Keeps a reference and no copy, so each answer reflects the application's state at the time
    // of the question, and the application must outlive this object.
    explicit CorvaneHUDGameState(CorvaneGameApp& application) : m_application(application) {}

    bool HasGameMode() const override { return m_application.GetGameMode() != nullptr; }
    bool GetNextScoreToBeat(const std::int64_t score, HUDBestScore& out) const override
    {
        GameMode* const mode = m_application.GetGameMode();
        if (!mode)
            return false;
        // Clamps the signed 64-bit score to the mode's unsigned 32-bit range: -5 becomes 0, and
        // 0x100000000 becomes 0xFFFFFFFF where a plain cast would wrap it to 0.
        const std::uint32_t asked =
            score < 0 ? 0u : (score > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<std::uint32_t>(score));
        ScoreEntry entry;
        if (!mode->GetNextScoreToBeat(asked, entry))
            return false;
        // The result is written only after the mode has found an entry, so on false the caller's
        // values are untouched.
        out.name = entry.Name;
        out.score = static_cast<std::int64_t>(entry.Nuts);
        out.isFriend = true;
        return true;
    }
    std::int32_t GetTeamTotal() const override
    {
        const GameMode* const mode = m_application.GetGameMode();
        return mode ? mode->GetTeamTotal() : 0;
    }
    std::uint32_t GetStarPlayerCount() const override
    {
        // The van is tested first and counts the session's local users, or one without a session.
        // The tutorial counts as one player however many take part; other missions use the
        // gameplay count.
        if (m_application.IsInVan()) {
            const SessionInterface* const session = m_application.GetEngine().GetSession();
            return session ? session->CountLocalPlayerUsers() : 1u;
        }
        if (m_application.IsTutorialMission())
            return 1;
        return m_application.GetPlayerCountForGameplay();
    }
    std::uint32_t GetStarCount(const std::uint32_t playerCount, const std::uint32_t total) const override
    {
        const AdventureList* const list = m_application.GetAdventureList();
        return list ? list->GetStarsForCurrentMission(playerCount, total) : 0u;
    }
    std::uint32_t GetStarRequirement(const std::uint32_t playerCount, const std::uint32_t star) const override
    {
        const AdventureList* const list = m_application.GetAdventureList();
        return list ? list->GetCurrentMissionStarRequirement(playerCount, star) : 0u;
    }
    bool IsInVan() const override { return m_application.IsInVan(); }
    bool IsTutorialMission() const override { return m_application.IsTutorialMission(); }
    bool GetFirstLocalUserName(String& name) const override
    {
        const Player* first = nullptr;
        // Picks the local player with the lowest local user index, not the first in the list:
        // indices 3 and 1 give the player with index 1. Players without a valid session handle are
        // passed over because the name comes from that handle.
        for (std::uint32_t index = 0; index < Player::GetPlayerCount(); ++index) {
            const Player* const player = Player::GetPlayer(index);
            if (player->IsLocalPlayer() && player->GetSessionPlayerHandle().IsValid() &&
                (!first || player->GetLocalUserIndex() < first->GetLocalUserIndex()))
                first = player;
        }
        if (!first)
            return false;
        name = first->GetSessionPlayerHandle().GetName();
        return true;
    }
    bool IsLocalPlayerSlot(const std::uint32_t slot) const override
    {
        const Player* const player = Player::FindPlayerByID(static_cast<std::int32_t>(slot));
        return player && player->IsLocalPlayer();
    }
    bool IsWidescreen() const override
    {
        GUIManager* const gui = GUIManager::GetInstance();
        // Without a GUI manager the answer defaults to widescreen.
        return !gui || gui->IsWidescreen();
    }

private:
    CorvaneGameApp& m_application;
};

} // namespace

HUD* CorvaneGameApp::PrepareHUD()
{
    HUD* const hud = m_ownHUD.get();
    if (!hud)
        return nullptr;
    // The adapter is created on first use and then reused, while the HUD is handed the pointer on
    // every call.
    if (!m_hudGameState)
        m_hudGameState = std::make_unique<CorvaneHUDGameState>(*this);
    hud->SetGameState(m_hudGameState.get());
    return hud;
}

// Everything sent for the frame goes between BeginFeed and EndFeed, and Update runs after that
// with the complete data.
void CorvaneGameApp::FeedHUD(const float frameSeconds)
{
    HUD* const hud = PrepareHUD();
    if (!hud)
        return;
    hud->BeginFeed();
    const Camera* const camera = GetCamera();
    // Summed in 64 bits so that the players' counts can exceed the 32-bit limit applied when the
    // total is shown.
    std::int64_t nuts = 0;
    for (std::uint32_t slot = 0; slot < HUD::PanelCount; ++slot) {
        const Player* const player = Player::FindPlayerByID(static_cast<std::int32_t>(slot));
        if (!player) {
            // An empty slot has both warnings hidden, so none stays up from a player who has left,
            // and adds nothing to the nut total.
            hud->HideReviveMarker(slot, false);
            hud->HideLowHealth(slot, false);
            continue;
        }
        nuts += player->GetLevelStats().m_uNutsCollected;
        const SessionPlayerHandle session = player->GetSessionPlayerHandle();
        const float maximum = player->GetMaxHealth();
        // Health is sent as a fraction, 50 of 200 giving 0.25. A maximum of zero gives an empty
        // bar and avoids the division.
        hud->SetPlayerHealth(slot, maximum > 0.0f ? player->GetHealth() / maximum : 0.0f);
        hud->UpdateHealthItemCount(slot, player->GetHealthPackCount());
        hud->UpdateSpeakerIcon(slot, session.GetVoiceLevel());
        hud->UpdatePlayerNameAndLevel(slot, session.GetName(), static_cast<std::int32_t>(player->GetPlayerLevel()));
        hud->UpdateLevelUpBar(slot, static_cast<std::int32_t>(player->GetLevelProgressPercent()));
        if (player->IsDead()) {
            // A lone player has no team mate to revive them, so no marker is shown. With two or
            // more, the marker is told whether a team mate is close enough.
            if (Player::GetPlayerCount() < 2) {
                hud->HideReviveMarker(slot, false);
                hud->HideLowHealth(slot, false);
            } else {
                hud->UpdateReviveMarker(slot, player->IsTeamMateInReviveRange());
            }
            hud->HideIntroName(slot);
        } else if (const PlayerSettings* const settings = player->GetSettings();
                   settings && player->GetHealth() < settings->lowHealthPct * maximum) {
            // The threshold is a fraction of maximum health: with lowHealthPct at 0.25 and a
            // maximum of 200, this starts below 50. The flag is true only for a local player who
            // still carries a health pack. A player without settings never gets here.
            hud->UpdateLowHealth(slot, player->IsLocalPlayer() && player->GetHealthPackCount() > 0);
        } else {
            hud->HideReviveMarker(slot, false);
            hud->HideLowHealth(slot, false);
        }
        if (camera) {
            const Vector3D position = player->GetPosition();
            Vector4D point =
                camera->GetViewProjectionMatrix().Transform(Vector4D(position.x, position.y, position.z, 1.0f));
            // A point behind the camera has a w of zero or less, and dividing by it would fail or
            // mirror the point onto the screen. Such a slot gets no new indicator position this
            // frame.
            if (point.w >= HUDFeedEpsilon) {
                point.x /= point.w;
                point.y /= point.w;
                // Maps -1..1 to 0..1 and flips y so that it grows downwards: (0.5, 0.5) becomes
                // (0.75, 0.25).
                hud->UpdateIndicatorPositions(slot, (point.x + 1.0f) / 2.0f, (1.0f - point.y) / 2.0f);
            }
        }
    }
    // The total is held at the largest signed 32-bit value, since a larger sum would not survive
    // the cast.
    hud->SetNutTotal(static_cast<std::int32_t>(nuts > 0x7FFFFFFF ? 0x7FFFFFFF : nuts));
    hud->UpdateComboMeter(m_comboInfo ? m_comboInfo->GetProgress() : 0.0f);
    hud->UpdateVanPanels(m_inVan);
    hud->EndFeed();
    hud->Update(frameSeconds);
    // The banner naming another machine's driver of the world map, whenever it changes.
    if (const std::int32_t driver = hud->GetMetaMapDriver(); driver != m_loggedHUDDriver) {
        m_loggedHUDDriver = driver;
        // A negative driver means there is none, so a session handle is built only for zero and
        // above.
        if (driver >= 0)
            std::fprintf(stderr, "Corvane: the HUD names session player %d (\"%s\") as the world map's driver\n", driver,
                         SessionPlayerHandle(driver).GetName().CStr());
        else
            std::fprintf(stderr, "Corvane: the HUD names no driver of the world map\n");
    }
}

void CorvaneGameApp::StartHUDPlay()
{
    HUD* const hud = PrepareHUD();
    if (!hud)
        return;
    // Visits empty slots as well, so panels and arrows left from earlier play are hidden.
    for (std::uint32_t slot = 0; slot < HUD::PanelCount; ++slot) {
        const Player* const player = Player::FindPlayerByID(static_cast<std::int32_t>(slot));
        if (!player) {
            hud->SetPlayerPanelVisible(slot, false, false);
            hud->HideArrows(slot);
            continue;
        }
        hud->SetPlayerPanelVisible(slot, true, player->IsLocalPlayer());
        hud->SetPlayerName(slot, player->GetSessionPlayerHandle().GetName());
        std::fprintf(stderr, "HUD: panel %u shows %s player \"%s\"\n", slot, player->IsLocalPlayer() ? "local" : "remote",
                     player->GetSessionPlayerHandle().GetName().CStr());
        // The indicator is chosen by local user index, so it is set for local players only.
        if (player->IsLocalPlayer())
            hud->SetPlayerIndicator(slot, player->GetLocalUserIndex());
    }
    hud->ShowNutsIntro();
}

void CorvaneGameApp::ShowHUDPlayerArrival(const std::int32_t slot, const bool local)
{
    // The slot is checked while still signed, because -1 cast to unsigned would become a huge
    // index.
    if (m_ownHUD && slot >= 0 && slot < static_cast<std::int32_t>(HUD::PanelCount))
        m_ownHUD->SetPlayerPanelVisible(static_cast<std::uint32_t>(slot), true, local);
}

void CorvaneGameApp::ShowHUDPlayerRemoval(const std::int32_t slot)
{
    if (!m_ownHUD || slot < 0 || slot >= static_cast<std::int32_t>(HUD::PanelCount))
        return;
    // Leaves the slot as StartHUDPlay leaves an empty one: panel hidden, not local, no arrows.
    m_ownHUD->SetPlayerPanelVisible(static_cast<std::uint32_t>(slot), false, false);
    m_ownHUD->HideArrows(static_cast<std::uint32_t>(slot));
}

} // namespace Kestrum
