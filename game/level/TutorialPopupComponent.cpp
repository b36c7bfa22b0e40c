/*
 * Puts a header and a message on the HUD while a living player overlaps the owner's bounds, and
 * hides them once the life time has passed since the last showing. Tick drives both halves:
 * CheckPlayers hands the players to ShowTo, which stamps m_shownAt, and Tick then compares that
 * stamp with the clock. Whether a pop-up works at all is settled in its constructor by the
 * tutorial rules defined here, which ask the local players' profiles first and the level service
 * when there is no local player.
 */
#include "game/level/TutorialPopupComponent.h"

#include "core/math/AABB.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "core/threads/GameTimer.h"
#include "game/level/TouchTriggerComponent.h"
#include "game/player/Player.h"
#include "game/progress/MissionKey.h"
#include "game/progress/PlayerProfile.h"
#include "game/services/GameServices.h"
#include "game/services/PlayerHUD.h"
#include "world/components/GameComponent.h"
#include "world/components/LevelComponentFactory.h"
#include "world/components/MovementComponent.h"
#include "world/physics/PhysXActorComponent.h"

#include <cmath>

namespace Kestrum {

namespace TutorialRules {

// Stops at the first local player who still shows either tutorial. The flag is set before that
// player's profile is asked, so it is right on both ways out.
bool AnyLocalPlayerProfileWantsTutorials(bool& anyLocalPlayer)
{
    // Cleared first, so a value left over in the caller's variable can't pass for a local player.
    anyLocalPlayer = false;
    for (Player* const* entry = Player::GetAllPlayersBegin(); entry != Player::GetAllPlayersEnd(); ++entry) {
        const Player* const player = *entry;
        if (!player || !player->IsLocalPlayer())
            continue;
        anyLocalPlayer = true;
        const PlayerProfile& profile = player->GetProfile();
        if (profile.GetShowTutorialInInventory() || profile.GetShowTutorialInMetaMap())
            return true;
    }
    return false;
}

bool AnyLocalPlayerWantsTutorials()
{
    bool anyLocalPlayer = false;
    if (AnyLocalPlayerProfileWantsTutorials(anyLocalPlayer))
        return true;
    const LevelService* const level = GameServices::Level();
    // A local player with both tutorials done settles the answer as false; the level isn't asked
    // then, whatever it would say.
    return !anyLocalPlayer && level && level->AnyLocalPlayerWantsTutorials();
}

bool IsTutorialMission()
{
    const LevelService* const level = GameServices::Level();
    return level && IsTutorialMissionKey(level->GetCurrentMissionKey());
}

bool IsFirstAdventureMission()
{
    const LevelService* const level = GameServices::Level();
    if (!level)
        return false;
    static const HString first("Adventure01");
    const MissionKey& current = level->GetCurrentMissionKey();
    // The index counts from 0, so mission 1 of the same adventure doesn't match.
    return current.IsValid() && current.GetName() == first && current.GetMissionIndex() == 0;
}

} // namespace TutorialRules

namespace {

// One clock for all pop-ups; null means the game timer.
TutorialPopupComponent::Clock s_tutorialPopupClock = nullptr;

bool TutorialPopupDecideEnabled()
{
    return TutorialRules::AnyLocalPlayerWantsTutorials() && TouchTriggerComponent::CountLocalUsers() <= 1;
}

// The player's movement box; without a movement component, its collision size around its position.
AABB TutorialPopupPlayerBox(const Player& player)
{
    const Object* const owner = player.GetOwner();
    // Without an object there is no place to test, and ShowTo turns the empty box away.
    if (!owner)
        return AABB::Empty;
    if (const auto* const movement = static_cast<const MovementComponent*>(owner->GetMovementComponent()))
        return AABB(movement->GetPosition() - movement->GetExtents(), movement->GetPosition() + movement->GetExtents());
    // The size is used as a reach to each side: a size of 1 at position 5 covers 4 to 6 on that
    // axis.
    const Vector3D& size = player.GetBaseCollisionSize();
    return AABB(owner->GetPosition() - size, owner->GetPosition() + size);
}

} // namespace

// m_enabled is const, so a profile changed later has no effect on a pop-up already made, and a
// disabled one asks for no ticks.
TutorialPopupComponent::TutorialPopupComponent()
    : TriggerComponentBase(ComponentTypes::TutorialPopup, String("Unknown Tutorial Popup"))
    , m_enabled(TutorialPopupDecideEnabled())
{
}

TutorialPopupComponent::~TutorialPopupComponent() = default;

void TutorialPopupComponent::LoadSettings(const IniSection& section)
{
    TriggerComponentBase::LoadSettings(section);
    section.GetValue(String("PopupHeaderLocToken"), m_header);
    section.GetValue(String("PopupMessageLocToken"), m_message);
    double seconds = 0.0;
    // Seconds become milliseconds: 2.5 gives 2500. With 0 or less the text is hidden in the same
    // tick that shows it, since no time needs to pass.
    if (section.GetValue(String("LifeTimeInSeconds"), seconds) && std::isfinite(seconds))
        m_lifeTime = seconds > 0.0 ? seconds * 1000.0 : 0.0;
    section.GetValue(String("Range"), m_range);
    section.GetValue(String("PopupPosition"), m_popupPosition);
    // Counts written negative are 0, not a number wrapped round to the top of the unsigned range.
    std::int32_t count = 0;
    if (section.GetValue(String("PopupType"), count))
        m_popupType = count > 0 ? static_cast<std::uint32_t>(count) : 0u;
    // The variable is shared with "PopupType", so the result of GetValue has to be tested;
    // otherwise a missing "ArrowStyle" would take over the other count.
    if (section.GetValue(String("ArrowStyle"), count))
        m_arrowStyle = count > 0 ? static_cast<std::uint32_t>(count) : 0u;
    section.GetValue(String("ArrowPosition"), m_arrowPosition);
    section.GetValue(String("ArrowScale"), m_arrowScale);
    section.GetValue(String("ArrowRotation"), m_arrowRotation);
}

void TutorialPopupComponent::Tick(const float seconds)
{
    TriggerComponentBase::Tick(seconds);
    if (m_enabled && GameServices::IsAuthority() && m_armed)
        CheckPlayers();
    // Runs after the player check, so a player still inside has just renewed the stamp. Last
    // renewed at 5000 with a life time of 2000, the text goes at the first tick from 7000 on. It
    // stands outside the authority test, so a text already up still expires if authority is lost.
    if (m_showing && GetClockMilliseconds() - m_shownAt >= m_lifeTime) {
        // Cleared before the HUD is looked up, so the expiry is handled once even when there is no
        // HUD.
        m_showing = false;
        const ViewService* const view = GameServices::View();
        if (PlayerHUD* const hud = view ? view->GetGameHUD() : nullptr)
            hud->HideTutorialText();
    }
}

void TutorialPopupComponent::CheckPlayers()
{
    // ShowTo tests each player's box against the pop-up's bounds.
    for (Player* const* entry = Player::GetAllPlayersBegin(); entry != Player::GetAllPlayersEnd(); ++entry) {
        if (Player* const player = *entry; player && !player->IsDead())
            ShowTo(*player);
    }
}

void TutorialPopupComponent::ShowTo(Player& player)
{
    Object* const owner = GetOwner();
    const Object* const playerObject = player.GetOwner();
    // Repeats Tick's conditions because ShowTo is public and can be called without Tick.
    if (!m_enabled || !GameServices::IsAuthority() || !owner || !playerObject || !m_armed)
        return;
    const AABB box = TutorialPopupPlayerBox(player);
    const auto* const actor = dynamic_cast<const PhysXActorComponent*>(owner->GetPhysXActorComponent());
    // The physics actor's bounds come first; a component that holds no actor yet falls back to the
    // object's own bounds.
    const AABB bounds = actor && actor->GetActor() ? actor->GetWorldBounds() : owner->GetBounds();
    if (!box.IsValid() || !bounds.IsValid() || !box.Intersects(bounds))
        return;
    // Comes before CanTrigger, so the game component hears of the player on each overlapping
    // check, even when the trigger then refuses to fire.
    if (auto* const game = dynamic_cast<GameComponent*>(owner->GetGameComponent()))
        game->OnPlayerInteract(playerObject->GetHandle());
    if (!CanTrigger())
        return;
    const ViewService* const view = GameServices::View();
    if (PlayerHUD* const hud = view ? view->GetGameHUD() : nullptr)
        hud->ShowTutorialText(String(m_header.CStr()), String(m_message.CStr()));
    m_showing = true;
    // One stamp serves all players: whoever is inside keeps the text up for everybody.
    m_shownAt = GetClockMilliseconds();
}

// Stamps already taken are compared with the new clock's time, so change the clock before a text
// is showing. Null restores the game timer.
void TutorialPopupComponent::SetClock(const Clock clock)
{
    s_tutorialPopupClock = clock;
}

double TutorialPopupComponent::GetClockMilliseconds()
{
    return s_tutorialPopupClock ? s_tutorialPopupClock() : GameTimer::GetInstance().GetMillisecondsSinceStart();
}

Component* TutorialPopupComponent::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<TutorialPopupComponent>(object);
}

} // namespace Kestrum
