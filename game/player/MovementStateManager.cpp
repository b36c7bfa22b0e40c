/*
 * Runs a player's movement-state machine and holds its simpler states. The manager's constructor
 * builds one object for every index except Normal and gives each a pointer back to the manager and
 * the player. SetState asks the current state to exit, changes the index and enters the new state;
 * Update hands the frame to the current state and returns its acceleration. The two share the
 * first-frame flag, which SetState raises and Update lowers. A state that changes the player's
 * collision height or may lose its depth takes care of that in Enter and puts it back in Exit.
 */
#include "game/player/MovementStateManager.h"

#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "game/player/AbilityMovementStates.h"
#include "game/player/MovementStates.h"
#include "game/player/Player.h"

namespace Kestrum {

namespace {

bool IsValidIndex(const std::int32_t index)
{
    return index >= 0 && index < MovementStateCount;
}

// The object's position at x and z with the depth it had on entering.
void RestoreDepth(Player& player, const Vector3D& enterPosition)
{
    Object* const owner = player.GetOwner();
    if (!owner)
        return;
    // Depth is y here, while x and z are kept as they are now. A player who entered at y = 0 and
    // stands at (500, 40, 120) ends at (500, 0, 120).
    const Vector3D position = owner->GetPosition();
    owner->SetPosition(Vector3D(position.x, enterPosition.y, position.z));
}

} // namespace

const String& GetMovementStateName(const std::int32_t index)
{
    // The order must follow MovementStateType, since the index picks the name directly. Both this
    // table and the fallback are static because the function returns references to them.
    static const String names[MovementStateCount] = {
        String("Normal"),         String("TacticalStance"),      String("Slide"),          String("HangTime"),
        String("StunnedSlide"),   String("Stunned"),             String("StunnedPostTeleport"), String("Melee"),
        String("BodySlamHang"),   String("BodySlamFall"),        String("BodySlamLanded"), String("HeldByRobot"),
        String("ThrownByRobot"),  String("OnFire"),              String("Incapacitated"),  String("AttachedToObject"),
    };
    static const String invalid("Invalid");
    return IsValidIndex(index) ? names[index] : invalid;
}

void MovementState::OnContact(Object*, const char*, const char*, std::uint32_t, const Vector3D&, const Vector3D&,
                              const Vector3D&)
{
}

void MovementState::Enter(MovementStateType) {}

bool MovementState::Exit(MovementStateType)
{
    return true;
}

void MovementState::Initialize(MovementStateManager& manager)
{
    m_pManager = &manager;
    m_pPlayer = &manager.GetPlayer();
}

Vector3D MovementState::Update(float, bool)
{
    return Vector3D();
}

MovementStateManager::MovementStateManager(Player& player) : m_pPlayer(&player)
{
    // Fills the slots with null first, so that Normal's slot, which gets no object below, reads as
    // "no state object" in GetStateObject.
    m_aStates.Resize(MovementStateCount, nullptr);
    m_aStates[static_cast<std::uint32_t>(MovementStateType::TacticalStance)] = new (MemoryBudgets::Game) TacticalStanceState();
    m_aStates[static_cast<std::uint32_t>(MovementStateType::Slide)] = new (MemoryBudgets::Game) Slide();
    m_aStates[static_cast<std::uint32_t>(MovementStateType::HangTime)] = new (MemoryBudgets::Game) HangTime();
    m_aStates[static_cast<std::uint32_t>(MovementStateType::StunnedSlide)] = new (MemoryBudgets::Game) StunnedSlide();
    m_aStates[static_cast<std::uint32_t>(MovementStateType::Stunned)] = new (MemoryBudgets::Game) Stunned();
    m_aStates[static_cast<std::uint32_t>(MovementStateType::StunnedPostTeleport)] =
        new (MemoryBudgets::Game) StunnedPostTeleport();
    m_aStates[static_cast<std::uint32_t>(MovementStateType::BodySlamHang)] = new (MemoryBudgets::Game) BodySlamHang();
    m_aStates[static_cast<std::uint32_t>(MovementStateType::BodySlamFall)] = new (MemoryBudgets::Game) BodySlamFall();
    m_aStates[static_cast<std::uint32_t>(MovementStateType::BodySlamLanded)] = new (MemoryBudgets::Game) BodySlamLanded();
    m_aStates[static_cast<std::uint32_t>(MovementStateType::OnFire)] = new (MemoryBudgets::Game) OnFire();
    m_aStates[static_cast<std::uint32_t>(MovementStateType::Melee)] = new (MemoryBudgets::Game) MeleeState();
    m_aStates[static_cast<std::uint32_t>(MovementStateType::HeldByRobot)] = new (MemoryBudgets::Game) HeldByRobotState();
    m_aStates[static_cast<std::uint32_t>(MovementStateType::ThrownByRobot)] = new (MemoryBudgets::Game) ThrownByRobotState();
    m_aStates[static_cast<std::uint32_t>(MovementStateType::Incapacitated)] = new (MemoryBudgets::Game) IncapacitatedState();
    m_aStates[static_cast<std::uint32_t>(MovementStateType::AttachedToObject)] =
        new (MemoryBudgets::Game) AttachedToObjectState();
    // Runs after m_pPlayer is set, because Initialize reads the player back through GetPlayer.
    // Until then a state's manager and player pointers are null.
    for (MovementState* const state : m_aStates) {
        if (state)
            state->Initialize(*this);
    }
}

MovementStateManager::~MovementStateManager()
{
    // The loop variable is a reference to the slot, so the null is written into the table itself
    // and GetStateObject finds no deleted state there.
    for (MovementState*& state : m_aStates) {
        delete state;
        state = nullptr;
    }
}

MovementState* MovementStateManager::GetStateObject(const MovementStateType state) const
{
    const std::int32_t index = static_cast<std::int32_t>(state);
    return IsValidIndex(index) ? m_aStates[static_cast<std::uint32_t>(index)] : nullptr;
}

// The one place where the index changes. Setting the current index again is not short-circuited:
// the same object gets Exit and then Enter, with its own type as both next and previous.
bool MovementStateManager::SetState(const std::int32_t index)
{
    if (!IsValidIndex(index))
        return false;
    const MovementStateType next = static_cast<MovementStateType>(index);
    const MovementStateType previous = m_eCurrentState;
    // Exit runs while the old index is still current, so a refusal can return with nothing to
    // undo. Normal has no object and can therefore be left at any time.
    if (MovementState* const current = GetCurrentState()) {
        if (!current->Exit(next))
            return false;
    }
    // The index changes before Enter, so code called from Enter already sees the new state as
    // current.
    m_eCurrentState = next;
    if (MovementState* const entered = GetCurrentState()) {
        entered->Enter(previous);
        m_bFirstFrame = true;
    }
    return true;
}

bool MovementStateManager::SetState(const MovementStateType state)
{
    return SetState(static_cast<std::int32_t>(state));
}

Vector3D MovementStateManager::Update(const float dt)
{
    // The pointer is taken once, so the acceleration comes from the state that began the frame
    // even when its Update switches to another one.
    MovementState* const state = GetCurrentState();
    if (!state)
        return Vector3D();
    const Vector3D acceleration = state->Update(dt, m_bFirstFrame);
    // Lowered after the state's Update, which receives the flag by value. A switch made inside
    // that Update raises the flag again, and this line lowers it, so such a state starts its first
    // own update with false.
    m_bFirstFrame = false;
    return acceleration;
}

void TacticalStanceState::Enter(MovementStateType)
{
    m_pPlayer->SetTacticalStanceCollisionHeight();
}

bool TacticalStanceState::Exit(MovementStateType)
{
    m_pPlayer->RestoreStandingCollisionHeight();
    return true;
}

Vector3D TacticalStanceState::Update(const float dt, bool)
{
    Vector3D acceleration;
    const PlayerSettings* const settings = m_pPlayer->GetSettings();
    // Without settings the speed limit passed is 0.
    m_pPlayer->ComputeGroundAcceleration(acceleration, 0.0f, 0.0f, dt, settings ? settings->maxHorizontalSpeed : 0.0f);
    return acceleration;
}

void HeldByRobotState::Enter(MovementStateType)
{
    // Only the depth of this position is used on leaving; x and z stay where the robot brought the
    // player.
    m_vEnterPosition = m_pPlayer->GetPosition();
    m_pPlayer->CancelFireInput();
}

bool HeldByRobotState::Exit(const MovementStateType next)
{
    const bool authority = m_pPlayer->IsAuthorityForMovement();
    // With movement authority, a request for Normal, or for HeldByRobot again, is refused and
    // SetState returns false. Without authority every request is accepted, so this machine can
    // follow a state decided elsewhere.
    if (authority && next != MovementStateType::ThrownByRobot && next != MovementStateType::StunnedPostTeleport)
        return false;
    RestoreDepth(*m_pPlayer, m_vEnterPosition);
    return true;
}

Vector3D ThrownByRobotState::Update(float, bool)
{
    return m_pPlayer->GetSceneGravity();
}

Vector3D MeleeState::Update(float, bool)
{
    // On the ground the state adds no acceleration at all, so it does not brake the player either;
    // in the air the player keeps falling.
    return m_pPlayer->IsOnGround() ? Vector3D() : m_pPlayer->GetSceneGravity();
}

Vector3D IncapacitatedState::Update(float, bool)
{
    return m_pPlayer->GetSceneGravity();
}

void AttachedToObjectState::Enter(MovementStateType)
{
    m_vEnterPosition = m_pPlayer->GetPosition();
}

bool AttachedToObjectState::Exit(MovementStateType)
{
    // Accepts every next state, unlike HeldByRobotState, and moves the player in depth on all
    // machines.
    RestoreDepth(*m_pPlayer, m_vEnterPosition);
    return true;
}

} // namespace Kestrum
