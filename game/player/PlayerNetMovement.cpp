/*
 * Moves a networked player by prediction on its owner's machine and by replay on the host. The
 * owning client steps at once, stores a record of the step in m_oPendingMoves and sends it; the
 * host queues cleaned records in its own m_oPendingMoves, replays them through ApplyMove and
 * answers with an acknowledgement or a correction. A correction puts the client back at the host's
 * position and sets m_bReplayingMoves, and the next tick runs the remaining records again before
 * the new move. m_oCurrentMove is the record being filled on the client and the one last applied
 * on the host.
 */
#include "game/player/PlayerNetMovement.h"

#include "core/math/MathFunctions.h"
#include "core/objects/Object.h"
#include "game/services/GameServices.h"
#include "game/services/GameCamera.h"
#include "render/draw/Camera.h"
#include "game/player/Player.h"
#include "game/settings/RPGStatModifiers.h"
#include "online/NetworkManager.h"
#include "world/components/MovementComponent.h"
#include "world/components/OnlineComponent.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// A received record's time is held at least this long: the velocity of a move is its displacement over it.
constexpr float MinMoveSeconds = 0.0001f;
// No received velocity component is held below this, whatever the settings say.
constexpr float MinNetSpeedLimit = 5000.0f;
// Sequence a comes before sequence b, counted modulo 65536.
bool IsSequenceBefore(const std::uint16_t a, const std::uint16_t b)
{
    // The wrapped difference is read as signed, so order survives the wrap: for a = 65535 and b =
    // 2 it is 65533, which reads as -3, so a comes first. Equal numbers give 0 and are not before
    // each other.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(a - b)) < 0;
}

// One depth shared by every player: the world y that two-dimensional corrections leave out.
float g_playPlaneDepth = 0.0f;

float HoldWithin(const float value, const float limit)
{
    // NaN fails both comparisons and passes through unchanged, so callers must test for finite
    // values first.
    return value < -limit ? -limit : (value > limit ? limit : value);
}

MovementComponent* GetMovement(const Player& player)
{
    const Object* const owner = player.GetOwner();
    return owner ? static_cast<MovementComponent*>(owner->GetMovementComponent()) : nullptr;
}

} // namespace

bool PlayerMoveQueue::Push(const PlayerMove& move)
{
    // A full queue refuses the new move instead of overwriting the oldest. The zero test also
    // keeps the modulo below from dividing by zero.
    if (m_size == m_capacity || m_capacity == 0)
        return false;
    // Storage is sized at the first push, so a queue that is never used holds none.
    if (m_moves.GetSize() != m_capacity)
        m_moves.Resize(m_capacity);
    // The write position wraps: with capacity 4, front 3 and size 2 the move goes into slot 1.
    m_moves[(m_front + m_size) % m_capacity] = move;
    ++m_size;
    return true;
}

void PlayerMoveQueue::PopFront()
{
    if (m_size == 0)
        return;
    // Only the front index moves on; the old record stays in its slot until a later push
    // overwrites it.
    m_front = (m_front + 1) % m_capacity;
    --m_size;
}

namespace PlayerNetMoves {

bool IsNewerSequence(const std::uint16_t sequence, const std::uint16_t last)
{
    // The second test lets the count wrap: after 65535, sequence 0 is newer. A repeated sequence
    // passes neither test in the middle of the range, so duplicates are refused there.
    return sequence > last || (sequence < MaxPendingMoves && last > 65535u - MaxPendingMoves);
}

std::uint16_t GetAcknowledgementGap(const std::uint16_t sequence, const std::uint32_t lastAcknowledged)
{
    // Unsigned 16-bit subtraction gives the right gap across the wrap: sequence 3 after 65534 is a
    // gap of 5.
    return static_cast<std::uint16_t>(sequence - static_cast<std::uint16_t>(lastAcknowledged));
}

bool IsMovementStateIndex(const std::uint32_t index)
{
    return index < PlayerMove::MovementStateCount;
}

// Makes a received record usable or refuses it. Values that are merely too large are held to their
// range; a value that is not finite or an unknown state cannot be mended and fails the whole
// record. The position is only tested for being finite, since the host compares it and does not
// move the player there.
bool SanitizeMove(PlayerMove& move, const float speedLimit)
{
    const float values[] = {move.moveX, move.moveY, move.aimX, move.aimY, move.dt, move.position.x,
                            move.position.y, move.previousVelocity.x, move.previousVelocity.y};
    for (const float value : values) {
        if (!std::isfinite(value))
            return false;
    }
    if (!IsMovementStateIndex(move.movementState))
        return false;
    // The lower bound matters because the step later divides its displacement by this time; the
    // upper bound limits how far a single record can carry the player.
    move.dt = move.dt < MinMoveSeconds ? MinMoveSeconds : (move.dt > MaxMoveSeconds ? MaxMoveSeconds : move.dt);
    move.previousVelocity.x = HoldWithin(move.previousVelocity.x, speedLimit);
    move.previousVelocity.y = HoldWithin(move.previousVelocity.y, speedLimit);
    move.moveX = HoldWithin(move.moveX, 1.0f);
    move.moveY = HoldWithin(move.moveY, 1.0f);
    move.aimX = HoldWithin(move.aimX, 1.0f);
    move.aimY = HoldWithin(move.aimY, 1.0f);
    return true;
}

} // namespace PlayerNetMoves

NetworkManager* Player::GetNetworkManager() const
{
    // A manager set on the player takes precedence over the global one.
    return m_pNetwork ? m_pNetwork : NetworkManager::GetInstance();
}

bool Player::IsNetworkAuthority() const
{
    const NetworkManager* const network = GetNetworkManager();
    // Without a network manager this machine is the authority, so offline play runs the host's
    // paths.
    return !network || network->IsServer();
}

Net::NetworkIDObject* Player::GetNetworkObject() const
{
    const Object* const owner = GetOwner();
    const auto* const online = owner ? static_cast<const OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    return online ? online->GetNetworkObject(NetworkObjectSlot) : nullptr;
}

bool Player::AttachNetworkObject(const Net::NetworkID id)
{
    const Object* const owner = GetOwner();
    auto* const online = owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    if (!online)
        return false;
    if (!online->IsSubObjectSlotUsed(NetworkObjectSlot))
        online->SetNetworkObject(NetworkObjectSlot, nullptr);
    Net::NetworkIDObject* const object = online->GetNetworkObject(NetworkObjectSlot);
    if (!object)
        return false;
    // Parent, ID manager and remote calls are set up before the ID is assigned, so the object is
    // complete by the time it can be addressed.
    object->SetParent(this);
    NetworkManager* const network = GetNetworkManager();
    if (network) {
        object->SetNetworkIDManager(network->GetNetworkIDManager());
        BindRemoteCalls(*network);
    }
    return object->SetNetworkID(id);
}

void Player::BindRemoteCalls(NetworkManager& network)
{
    BindTeleportCalls(network);
    BindLoadoutCalls(network);
    BindDamageCalls(network);
    BindAbilityCalls(network);
    // ServerMove stands for the whole list below: once it is bound, the rest is taken as bound
    // too. The four calls above run each time.
    if (network.IsRPCBound(static_cast<std::uint8_t>(RPCNames::Player_ServerMove)))
        return;
    network.BindRPC<RPCNames::Player_ServerMove>(&Player::ServerMove);
    network.BindRPC<RPCNames::Player_ClientAcknowledgeMove>(&Player::ClientAcknowledgeMove);
    network.BindRPC<RPCNames::Player_ClientCorrectMove2D>(&Player::ClientCorrectMove2D);
    network.BindRPC<RPCNames::Player_ClientCorrectMove3D>(&Player::ClientCorrectMove3D);
    network.BindRPC<RPCNames::Player_ClientReceiveLevelStats>(&Player::ClientReceiveLevelStats);
    network.BindRPC<RPCNames::Player_ServerReceivePlayerProgress>(&Player::ServerReceivePlayerProgress);
    network.BindRPC<RPCNames::Player_ClientReceivePlayerProgress>(&Player::ClientReceivePlayerProgress);
    network.BindRPC<RPCNames::Player_NotifyLevelEndRank>(&Player::ClientNotifyLevelEndRank);
    network.BindRPC<RPCNames::Player_CompletedPunchManyBullets>(&Player::ClientCompletedPunchManyBullets);
}

bool Player::IsFromOwnerPeer() const
{
    const NetworkManager* const network = GetNetworkManager();
    // The assigned test comes before the comparison, so a player without an owner accepts nobody's
    // calls. The sender is that of the remote call being handled, so this has meaning only inside
    // one.
    return network && network->IsServer() && m_ownerPeer.IsAssigned() && network->GetRPCSender() == m_ownerPeer;
}

bool Player::IsFromHostPeer() const
{
    const NetworkManager* const network = GetNetworkManager();
    // A client takes its first connection to be the host; the count is tested before the list is
    // indexed.
    return network && !network->IsServer() && network->GetConnectionCount() > 0 &&
           network->GetRPCSender() == network->GetConnections()[0];
}

void Player::SetPlayPlaneDepth(const float depth)
{
    // A depth that is not finite is ignored and the previous one stays.
    if (std::isfinite(depth))
        g_playPlaneDepth = depth;
}

float Player::GetPlayPlaneDepth()
{
    return g_playPlaneDepth;
}

const GameCamera* Player::GetViewCamera() const
{
    if (m_pViewCamera)
        return m_pViewCamera;
    const ViewService* const app = GameServices::View();
    return app ? app->GetGameCamera() : nullptr;
}

std::uint32_t Player::GetMovementStateIndex() const
{
    // Without a state manager the index reads as 0.
    return m_pMovementStateManager ? static_cast<std::uint32_t>(m_pMovementStateManager->GetState()) : 0u;
}

bool Player::SetMovementStateIndex(const std::uint32_t index)
{
    if (!PlayerNetMoves::IsMovementStateIndex(index) || !m_pMovementStateManager)
        return false;
    return m_pMovementStateManager->SetState(static_cast<std::int32_t>(index));
}

// Gives the bound that SanitizeMove holds each component of a received velocity to. It takes the
// fastest speed found in the settings, raises it by the speed stat and doubles it, so that honest
// moves are not cut.
float Player::GetNetSpeedLimit() const
{
    float fastest = 0.0f;
    if (m_pSettings) {
        const PlayerSettings& s = *m_pSettings;
        const float gravity = std::fabs(GetGravityZ());
        const float highest = std::fmax(s.jumpHeight, std::fmax(s.doubleJumpHeight, s.wallJumpHeight));
        // The take-off speed needed to reach a height is the square root of 2gh: gravity 1000 and
        // height 200 give about 632.
        const float jumpSpeed = highest > 0.0f ? std::sqrt(2.0f * gravity * highest) : 0.0f;
        for (const float speed : {s.maxHorizontalSpeed, s.maxBackwardsHorizontalSpeed, s.maxHorizontalSpeedOnFire,
                                  s.jumpVelocityX, s.doubleJumpVelocityX, s.wallJumpVelocityX, s.hangTimeMaxSpeed,
                                  s.maxSlideDashLaunchSpeed, s.damagedKnockbackVelocity, jumpSpeed}) {
            if (std::isfinite(speed))
                fastest = std::fmax(fastest, std::fabs(speed));
        }
        const float stat = m_oEquippedItems.GetStat(StatSpeed);
        // Only a stat above 1 counts, because a slowing item must not tighten the limit for
        // launches that do not depend on it.
        if (std::isfinite(stat) && stat > 1.0f)
            fastest *= stat;
    }
    // A fastest speed of 1200 doubles to 2400 and is raised to the floor of 5000; 3000 gives 6000.
    return std::fmax(MinNetSpeedLimit, 2.0f * fastest);
}

bool Player::PredictsOwnMoves() const
{
    // A client attached to an object stops predicting, as its place is decided on the host. The
    // host's own player keeps predicting even then.
    return IsLocalPlayer() && (IsNetworkAuthority() || !IsAttachedToObject());
}

// Takes one of four paths: the local player predicts or, when attached on a client, moves seated;
// another machine's player is replayed from its queue on the host and follows the host's position
// on a client.
void Player::TickNetworkMovement(const float dt)
{
    const bool authority = IsNetworkAuthority();
    if (PredictsOwnMoves()) {
        // The replay writes the recorded axes into m_oInput. Without this copy the new move would
        // run on old input.
        const float axes[] = {m_oInput.m_fMoveX, m_oInput.m_fMoveY, m_oInput.m_fAimX, m_oInput.m_fAimY};
        if (m_bReplayingMoves && !m_oPendingMoves.IsEmpty())
            ReplayPendingMoves();
        // Must be cleared before MoveLocally, which does nothing while the flag is set.
        m_bReplayingMoves = false;
        m_oInput.m_fMoveX = axes[0];
        m_oInput.m_fMoveY = axes[1];
        m_oInput.m_fAimX = axes[2];
        m_oInput.m_fAimY = axes[3];
        MoveLocally(dt);
        // A player held by a robot is marked as off the ground, whatever the move's probes found.
        if (GetMovementStateIndex() == static_cast<std::uint32_t>(MovementState::HeldByRobot))
            SetGroundProbe(false, Vector3D::Zero);
        return;
    }
    if (IsLocalPlayer()) {
        MoveSeated(dt);
        return;
    }
    if (authority) {
        ProcessQueuedMoves(dt);
        return;
    }
    FollowHostPosition(dt);
}

void Player::FollowHostPosition(const float dt)
{
    if (IsNetworkAuthority())
        return;
    const Object* const owner = GetOwner();
    if (auto* const online = owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr)
        online->ApplyServerPosition(dt, 0);
}

void Player::PredictLocalMove(const float dt)
{
    if (!PredictsOwnMoves()) {
        MoveSeated(dt);
        return;
    }
    if (m_bReplayingMoves && !m_oPendingMoves.IsEmpty()) {
        const float axes[] = {m_oInput.m_fMoveX, m_oInput.m_fMoveY, m_oInput.m_fAimX, m_oInput.m_fAimY};
        ReplayPendingMoves();
        m_oInput.m_fMoveX = axes[0];
        m_oInput.m_fMoveY = axes[1];
        m_oInput.m_fAimX = axes[2];
        m_oInput.m_fAimY = axes[3];
    }
    m_bReplayingMoves = false;
    // Resizing shifts the centre, so it happens before the position is noted; otherwise the shift
    // would count as movement in the velocity sent to the host.
    ApplyRequestedCollisionHeight();
    const Vector3D before = GetPosition();
    Character::UpdateMovement(dt);
    if (IsNetworkAuthority() || !(dt > 0.0f))
        return;
    // The record carries the velocity of the displacement this step made (after its acceleration, the ground
    // it kept to and what stopped it), so that the host, moving its copy by that velocity, lands where this
    // machine did. The launches and drops of the update travel as its action flags.
    const Vector3D made = (GetPosition() - before) * (1.0f / dt);
    m_oCurrentMove.dt = dt;
    // Moving 5 units in 0.02 seconds records 250. The second component of the pair holds the world
    // z, not y.
    m_oCurrentMove.previousVelocity = Vector2D(made.x, made.z);
    m_oCurrentMove.actionFlags = static_cast<std::uint16_t>(m_uMoveActionFlags);
    SendServerMove();
}

void Player::MoveSeated(const float dt)
{
    Character::UpdateMovement(dt);
    if (IsNetworkAuthority() || !(dt > 0.0f))
        return;
    // The host hears a seated player only while it interacts (and once more when it lets go), so that it can
    // get up: the seat is decided on the host.
    constexpr std::uint32_t interact = MoveActionInteractPressed | MoveActionInteractHeld;
    const std::uint32_t actions = m_uMoveActionFlags & interact;
    // m_oCurrentMove still holds the flags sent last. On the first frame after release they are
    // set while actions is 0, so one record with no actions goes out; after that both are 0 and
    // sending stops.
    if (actions == 0 && (m_oCurrentMove.actionFlags & interact) == 0)
        return;
    m_oCurrentMove.dt = dt;
    m_oCurrentMove.previousVelocity = Vector2D();
    m_oCurrentMove.actionFlags = static_cast<std::uint16_t>(actions);
    SendServerMove();
}

void Player::MoveLocally(const float dt)
{
    // Another machine's player moves on the host through its queued records only, and during a
    // replay ApplyMove does the stepping.
    if ((IsNetworkAuthority() && !IsLocalPlayer()) || m_bReplayingMoves)
        return;
    UpdateNetworkMove(dt, GetVelocity() * dt);
}

// The common step for a live local move and for a replayed record. It moves the body, takes the
// velocity from where the body ended up, and then either sends the move (client) or checks it
// against the owner's record (host).
void Player::UpdateNetworkMove(const float dt, const Vector3D& move)
{
    // The displacement is divided by dt below, so a zero, negative or non-finite step ends here.
    if (!std::isfinite(dt) || dt <= 0.0f || !move.IsFinite())
        return;
    const bool authority = IsNetworkAuthority();
    Vector3D displacement = move;
    if (IsLocalPlayer() && ClampMoveToCameraView(displacement)) {
        // Only the owner's machine tests its camera, so the flag tells the host to stop the
        // sideways speed in ReplayActions as well.
        m_oCurrentMove.actionFlags |= MoveActionCameraEdge;
        Vector3D velocity = GetVelocity();
        velocity.x = 0.0f;
        SetVelocity(velocity);
        m_vHostStepVelocity = velocity;
    }
    ApplyRequestedCollisionHeight();

    const Vector3D before = GetPosition();
    // Taken before the step replaces the velocity. This is what the record carries, so the host
    // starts from the same velocity and meets the obstacles itself.
    const Vector3D previousVelocity = GetVelocity();
    if (MovementComponent* const movement = GetMovement(*this))
        movement->Move(displacement, GetMovementCollisionMask(), false);
    else
        Translate(displacement);
    // The velocity is what was really covered: a move of 10 units stopped after 4 in 0.02 seconds
    // leaves 200, not 500.
    SetVelocity((GetPosition() - before) / dt);
    if (authority) {
        m_vHostStepVelocity = GetVelocity();
        m_vNetVelocity = GetVelocity();
    }

    // Replayed moves were sent when they were first made; sending them again would give them new
    // sequences.
    if (!authority && IsLocalPlayer() && !m_bReplayingMoves) {
        m_oCurrentMove.dt = dt;
        m_oCurrentMove.previousVelocity = Vector2D(previousVelocity.x, previousVelocity.z);
        SendServerMove();
    }
    if (authority && !IsLocalPlayer())
        CheckClientMove();
}

void Player::SendServerMove()
{
    NetworkManager* const network = GetNetworkManager();
    if (!network || network->IsServer() || !IsLocalPlayer())
        return;
    const Vector3D position = GetPosition();
    // Filled in after the step, so state, position and velocity are the predicted result that a
    // correction is later compared with.
    m_oCurrentMove.movementState = static_cast<std::uint8_t>(GetMovementStateIndex());
    m_oCurrentMove.moveX = m_oInput.m_fMoveX;
    m_oCurrentMove.moveY = m_oInput.m_fMoveY;
    m_oCurrentMove.aimX = m_oInput.m_fAimX;
    m_oCurrentMove.aimY = m_oInput.m_fAimY;
    m_oCurrentMove.position = Vector2D(position.x, position.z);
    m_oCurrentMove.velocity = GetVelocity();
    ++m_oCurrentMove.sequence;
    // A host silent for this long: replay after a later correction starts afresh.
    if (m_oPendingMoves.IsFull())
        m_oPendingMoves.Clear();
    else
        m_oPendingMoves.Push(m_oCurrentMove);
    // The record is kept for replay whether or not the call goes out; only the count depends on
    // it.
    if (network->CallRPC(GetRPCName(RPCNames::Player_ServerMove), GetNetworkObject(), m_oCurrentMove,
                         Net::UnassignedNetworkGuid))
        ++m_oNetMoveCounts.movesSent;
}

void Player::ServerMove(const PlayerMove& move)
{
    // Accepted only on the host, for a player that is not its own, and from the peer that owns the
    // player.
    if (!IsNetworkAuthority() || IsLocalPlayer() || !IsFromOwnerPeer()) {
        // The first refusal and then one in 256, so a flood cannot fill the log.
        if ((m_oNetMoveCounts.movesRefused++ & 0xFFu) == 0)
            std::fprintf(stderr, "Corvane: move %u refused: not from the machine that owns player %d\n",
                         static_cast<unsigned>(move.sequence), GetPlayerID());
        return;
    }
    QueueServerMove(move);
}

bool Player::QueueServerMove(const PlayerMove& move)
{
    // Late and repeated records are dropped here without counting as refused.
    if (!PlayerNetMoves::IsNewerSequence(move.sequence, m_uLastReceivedMove))
        return false;
    PlayerMove record = move;
    // Evaluated in order, so nothing is pushed unless the record is usable and the queue is below
    // its limit.
    if (!PlayerNetMoves::SanitizeMove(record, GetNetSpeedLimit()) ||
        m_oPendingMoves.GetSize() >= PlayerNetMoves::MaxQueuedServerMoves || !m_oPendingMoves.Push(record)) {
        ++m_oNetMoveCounts.movesRefused;
        return false;
    }
    // Advanced only after the push, so a refused record does not shift what counts as newer.
    m_uLastReceivedMove = record.sequence;
    ++m_uReceivedMoveCount;
    ++m_oNetMoveCounts.movesReceived;
    return true;
}

// Applies the owner's queued records within a time budget, so a burst of late records is not
// played out in one frame. A frame without records keeps the held interact and drops the one-shot
// actions.
void Player::ProcessQueuedMoves(const float frameSeconds)
{
    std::uint32_t count = m_oPendingMoves.GetSize();
    // With exactly two waiting, one is left for the next frame, which then has a move even if
    // nothing arrives in time.
    if (count == 2)
        count = 1;
    const float frame = std::isfinite(frameSeconds) && frameSeconds > 0.0f ? frameSeconds : 0.0f;
    const float budget = frame + PlayerNetMoves::ReplayMarginSeconds;
    float used = 0.0f;
    // The owner's one-shot actions of the records applied this frame, for the update's interaction; the held
    // interact is the last record's word and stays until another record says otherwise.
    std::uint32_t actions = 0;
    std::uint32_t held = m_uMoveActionFlags & MoveActionInteractHeld;
    for (std::uint32_t applied = 0; applied < count && !m_oPendingMoves.IsEmpty(); ++applied) {
        const PlayerMove record = m_oPendingMoves.Front();
        // The first record runs whatever its length; later ones must fit. With a budget of 0.05
        // and records of 0.02, two run (0.04) and the third, reaching 0.06, waits.
        if (applied > 0 && used + record.dt > budget)
            break;
        used += record.dt;
        m_oCurrentMove = record;
        m_oPendingMoves.PopFront();
        ApplyMove(record);
        // One-shot actions are gathered, so a press in the first of several records is not lost
        // when the last one carries none.
        actions |= record.actionFlags & ~MoveActionInteractHeld;
        held = record.actionFlags & MoveActionInteractHeld;
    }
    // Written after the loop because the actions started by the replay may change the flags on the
    // way.
    m_uMoveActionFlags = actions | held;
}

bool Player::ReplayActions(const std::uint16_t actions)
{
    bool jumped = true;
    // A drop that is not possible here falls through to the jump tests instead of ending the
    // chain.
    if ((actions & MoveActionDropThrough) != 0 && CanDropThrough()) {
        DropThrough();
    } else if ((actions & MoveActionJump) != 0) {
        Jump();
    } else if ((actions & MoveActionDoubleJump) != 0) {
        // The request and the hang count are set outright, because this copy may not have reached
        // the state the owner jumped from.
        m_bDoubleJumpRequested = true;
        m_iHangTimesLeft = 1;
        Jump();
    } else if ((actions & (MoveActionWallJump | MoveActionWallJumpOtherSide)) != 0) {
        m_bWallJumpRequested = true;
        m_iHangTimesLeft = 1;
        Jump();
    } else {
        jumped = false;
    }
    // A client replaying its own moves after a correction has swung, slid and slammed already: only the host
    // starts them for another machine's player.
    if (!IsLocalPlayer()) {
        if ((actions & MoveActionMelee) != 0)
            TryStartMelee(false);
        if ((actions & MoveActionSlide) != 0)
            TryStartSlide();
        if ((actions & MoveActionBodySlam) != 0)
            StartBodySlam();
    }
    if ((actions & MoveActionCameraEdge) != 0) {
        Vector3D velocity = GetVelocity();
        velocity.x = 0.0f;
        SetVelocity(velocity);
        m_vHostStepVelocity = velocity;
    }
    return jumped;
}

// Runs one record as if its owner were playing here: probes, input, facing, actions, landing,
// state and then the step. The order matters, since jumps and landing depend on the fresh probes
// and the step on the state. The host uses it for queued records and a client for its own after a
// correction.
void Player::ApplyMove(const PlayerMove& record)
{
    const PlayerMove kept = m_oCurrentMove;
    // A client replaying its own moves keeps the actions of the update it is in.
    const std::uint32_t keptActions = m_uMoveActionFlags;
    m_oCurrentMove = record;
    // The previous record or a correction may have moved the body, so the ground and walls are
    // probed again first.
    UpdateWallProbes();
    m_oInput.m_fMoveX = record.moveX;
    m_oInput.m_fMoveY = record.moveY;
    m_oInput.m_fAimX = record.aimX;
    m_oInput.m_fAimY = record.aimY;
    if (!IsDead() && std::fabs(record.moveX) > FloatEpsilon)
        SetFacingDirection(record.moveX > 0.0f);
    const bool jumped = ReplayActions(record.actionFlags);
    // The owner's step lands where its ground probe finds ground, before it moves.
    if (!jumped && IsLandingPending() && IsOnGround())
        OnLanded();

    const std::uint32_t current = GetMovementStateIndex();
    const auto held = static_cast<std::uint32_t>(MovementState::HeldByRobot);
    // The owner's state is adopted except into or out of a robot's hold, which the owner does not
    // decide, and not during a client's replay.
    if (record.movementState != current && record.movementState != held && current != held && !m_bReplayingMoves) {
        const bool incapacitated = record.movementState == static_cast<std::uint8_t>(MovementState::Incapacitated);
        // The host does not take the owner's word that it is incapacitated while the player is
        // alive here.
        if (!(IsNetworkAuthority() && incapacitated && !IsDead()))
            SetMovementStateIndex(record.movementState);
    }

    const Vector3D velocity(record.previousVelocity.x, 0.0f, record.previousVelocity.y);
    // The impulse is added to this one displacement and cleared below, so it acts once however
    // many records follow.
    Vector3D move = (velocity + m_vMoveImpulse) * record.dt;
    // A standing owner's step pressed it onto its ground with a frame of gravity, which its record does not
    // carry; without that press the replay keeps its ground untested and can never step up as the owner did.
    // A record that moved not at all in height is the owner standing, also where the copy has not yet touched
    // the ground (the end of a fall).
    const MovementComponent* const movement = GetMovement(*this);
    const float gravity = GetGravityZ();
    // Gravity times the time squared is one frame's fall: -1000 at 0.02 seconds presses the body
    // down by 0.4.
    if (movement && move.z == 0.0f && std::isfinite(gravity) && gravity < 0.0f)
        move.z = gravity * record.dt * record.dt;
    m_vMoveImpulse = Vector3D::Zero;
    SetVelocity(velocity);
    if (IsNetworkAuthority())
        ++m_oNetMoveCounts.movesApplied;
    UpdateNetworkMove(record.dt, move);
    // Puts back the record the caller had; in the host's queue loop that is the same record, so it
    // stays the last one applied.
    m_oCurrentMove = kept;
    // The host leaves its flags alone because ProcessQueuedMoves rebuilds them after the loop.
    if (!IsNetworkAuthority())
        m_uMoveActionFlags = keptActions;
}

bool Player::IsMoveMismatched(const Vector3D& recordedPosition, const Vector3D& recordedVelocity,
                              const std::uint32_t recordedState, const Vector3D& position, const Vector3D& velocity,
                              const std::uint32_t state) const
{
    // A robot carries the player: where it is is the robot's doing, not the owner's.
    if (m_hAttachedTo.IsValid())
        return false;
    const float x = recordedPosition.x - position.x;
    const float z = recordedPosition.z - position.z;
    // Compares squares and so needs no root. The depth y takes no part, as records do not carry
    // it.
    if (x * x + z * z > PlayerNetMoves::MismatchDistanceSquared)
        return true;
    if ((velocity - recordedVelocity).LengthSquared() > PlayerNetMoves::MismatchSpeedSquared)
        return true;
    // Compared in 16 bits, the width in which a correction carries the state.
    return static_cast<std::uint16_t>(recordedState) != static_cast<std::uint16_t>(state);
}

// Compares the player after a replayed record with what the owner reported for it. A match is
// acknowledged now and then; a mismatch is answered at once with the host's position, velocity and
// state.
void Player::CheckClientMove()
{
    NetworkManager* const network = GetNetworkManager();
    // Answers go to the owner alone; without one they would reach every machine.
    if (m_uReceivedMoveCount == 0 || !network || !m_ownerPeer.IsAssigned())
        return;
    const PlayerMove& record = m_oCurrentMove;
    // After a robot let the player go here, the owner's moves still in its hand are no fault of his.
    if (m_uHeldMovesExcused > 0) {
        // Each excused record uses up one of the count. The first record with another state shows
        // that the owner has let go too, and ends the excuse.
        if (record.movementState == static_cast<std::uint32_t>(MovementState::HeldByRobot)) {
            --m_uHeldMovesExcused;
            return;
        }
        m_uHeldMovesExcused = 0;
    }
    const Vector3D position = GetPosition();
    const std::uint32_t state = GetMovementStateIndex();
    // The record has no depth, so the host's own is filled in. Zero is passed for both velocities,
    // which leaves only position and state to decide.
    const Vector3D recorded(record.position.x, position.y, record.position.y);
    if (!IsMoveMismatched(recorded, Vector3D::Zero, record.movementState, position, Vector3D::Zero, state)) {
        // One acknowledgement covers all earlier records, so it is sent only once enough moves
        // have passed since the last answer.
        if (PlayerNetMoves::GetAcknowledgementGap(record.sequence, m_uLastAcknowledgedMove) <
            PlayerNetMoves::AcknowledgeInterval)
            return;
        network->CallRPC(GetRPCName(RPCNames::Player_ClientAcknowledgeMove), GetNetworkObject(), record.sequence,
                         m_ownerPeer);
        m_uLastAcknowledgedMove = record.sequence;
        ++m_oNetMoveCounts.acknowledgementsSent;
        std::fprintf(stderr, "Corvane: move host player %d: %u replayed, acknowledged %u\n", GetPlayerID(),
                     m_oNetMoveCounts.movesApplied, static_cast<unsigned>(record.sequence));
        return;
    }
    const auto state16 = static_cast<std::uint16_t>(state);
    // Near the play plane the depth is left out and the client fills in its own GetPlayPlaneDepth,
    // so both machines must hold the same value.
    if (std::fabs(position.y - GetPlayPlaneDepth()) <= PlayerNetMoves::PlayPlaneTolerance)
        network->CallRPC(GetRPCName(RPCNames::Player_ClientCorrectMove2D), GetNetworkObject(), record.sequence,
                         state16, Vector2D(position.x, position.z), GetVelocity(), m_ownerPeer);
    else
        network->CallRPC(GetRPCName(RPCNames::Player_ClientCorrectMove3D), GetNetworkObject(), record.sequence,
                         state16, position, GetVelocity(), m_ownerPeer);
    // A correction also counts as an answer, as the client drops its records up to and including
    // this one.
    m_uLastAcknowledgedMove = record.sequence;
    ++m_oNetMoveCounts.correctionsSent;
    std::fprintf(stderr,
                 "Corvane: move host player %d: corrected %u from (%.1f, %.1f) state %u to (%.1f, %.1f, %.1f) state %u\n",
                 GetPlayerID(), static_cast<unsigned>(record.sequence), static_cast<double>(record.position.x),
                 static_cast<double>(record.position.y), static_cast<unsigned>(record.movementState),
                 static_cast<double>(position.x), static_cast<double>(position.y), static_cast<double>(position.z),
                 static_cast<unsigned>(state));
}

void Player::ClientAcknowledgeMove(const std::uint16_t sequence)
{
    if (!IsFromHostPeer()) {
        ++m_oNetMoveCounts.messagesRefused;
        return;
    }
    AcknowledgeMoves(sequence);
}

void Player::AcknowledgeMoves(const std::uint16_t sequence)
{
    // Drops everything up to and including the sequence: of 10, 11 and 12, acknowledging 11 leaves
    // 12. An answer older than the front drops nothing.
    while (!m_oPendingMoves.IsEmpty() && !IsSequenceBefore(sequence, m_oPendingMoves.Front().sequence))
        m_oPendingMoves.PopFront();
    ++m_oNetMoveCounts.acknowledgementsReceived;
    std::fprintf(stderr, "Corvane: move client player %d: acknowledged %u, %u pending\n", GetPlayerID(),
                 static_cast<unsigned>(sequence), m_oPendingMoves.GetSize());
}

void Player::ClientCorrectMove2D(const std::uint16_t sequence, const std::uint16_t state, const Vector2D& position,
                                 const Vector3D& velocity)
{
    // The sender is checked in the three-dimensional call, which both kinds of correction pass
    // through.
    ClientCorrectMove3D(sequence, state, Vector3D(position.x, GetPlayPlaneDepth(), position.y), velocity);
}

void Player::ClientCorrectMove3D(const std::uint16_t sequence, const std::uint16_t state, const Vector3D& position,
                                 const Vector3D& velocity)
{
    if (!IsFromHostPeer()) {
        ++m_oNetMoveCounts.messagesRefused;
        return;
    }
    CorrectMove(sequence, state, position, velocity);
}

// Takes the host's answer to one earlier move. Records before it are dropped, the matching one is
// compared with the host's result, and only a real difference moves the player and asks for a
// replay. Returns true only then.
bool Player::CorrectMove(const std::uint16_t sequence, const std::uint32_t state, const Vector3D& position,
                         const Vector3D& velocity)
{
    if (!PlayerNetMoves::IsMovementStateIndex(state) || !position.IsFinite() || !velocity.IsFinite()) {
        ++m_oNetMoveCounts.messagesRefused;
        return false;
    }
    ++m_oNetMoveCounts.correctionsReceived;
    while (!m_oPendingMoves.IsEmpty() && IsSequenceBefore(m_oPendingMoves.Front().sequence, sequence))
        m_oPendingMoves.PopFront();
    // The record is already gone, for instance through a later acknowledgement, so the correction
    // says nothing new.
    if (m_oPendingMoves.IsEmpty() || m_oPendingMoves.Front().sequence != sequence)
        return false;
    const PlayerMove predicted = m_oPendingMoves.Front();
    m_oPendingMoves.PopFront();
    const Vector3D predictedPosition(predicted.position.x, 0.0f, predicted.position.y);
    // An earlier replay may already have brought the stored prediction into line with the host, in
    // which case nothing needs to move.
    if (!IsMoveMismatched(predictedPosition, predicted.velocity, predicted.movementState, position, velocity, state))
        return false;

    const std::uint32_t current = GetMovementStateIndex();
    const auto slide = static_cast<std::uint32_t>(MovementState::Slide);
    const auto hangTime = static_cast<std::uint32_t>(MovementState::HangTime);
    const bool inSlideOrHang = current == slide || current == hangTime;
    // The host's state is taken over, except that slide and hang time are not started by a
    // correction, nor does Normal end one the client is in.
    const bool forced = state != slide && state != hangTime &&
                        !(state == static_cast<std::uint32_t>(MovementState::Normal) && inSlideOrHang);
    if (current != state && forced)
        SetMovementStateIndex(state);
    if (Object* const owner = GetOwner())
        owner->SetPosition(position);
    SetVelocity(velocity);
    // The replay waits for the next movement tick, which saves the live input around it.
    m_bReplayingMoves = true;
    ++m_oNetMoveCounts.correctionsApplied;
    std::fprintf(stderr, "Corvane: move client player %d: corrected at %u to (%.1f, %.1f, %.1f), %u pending\n",
                 GetPlayerID(), static_cast<unsigned>(sequence), static_cast<double>(position.x),
                 static_cast<double>(position.y), static_cast<double>(position.z), m_oPendingMoves.GetSize());
    return true;
}

void Player::ReplayPendingMoves()
{
    std::uint32_t replayed = 0;
    for (std::uint32_t index = 0; index < m_oPendingMoves.GetSize(); ++index) {
        PlayerMove& move = m_oPendingMoves.At(index);
        const Vector3D recorded(move.position.x, 0.0f, move.position.y);
        // Stops at the first record whose stored result the player already matches, since the rest
        // were predicted from there.
        if (!IsMoveMismatched(recorded, move.velocity, move.movementState, GetPosition(), GetVelocity(),
                              GetMovementStateIndex()))
            break;
        // Replayed from a copy, and the queue entry is fetched again afterwards to take the new
        // result.
        const PlayerMove record = move;
        ApplyMove(record);
        const Vector3D position = GetPosition();
        PlayerMove& updated = m_oPendingMoves.At(index);
        // Stores the new result, so a later correction is compared with the replayed path and not
        // with the abandoned one.
        updated.position = Vector2D(position.x, position.z);
        updated.velocity = GetVelocity();
        ++replayed;
    }
    m_oNetMoveCounts.movesReplayed += replayed;
    std::fprintf(stderr, "Corvane: move client player %d: replayed %u moves\n", GetPlayerID(), replayed);
}

bool Player::ClampMoveToCameraView(Vector3D& move) const
{
    const GameCamera* const camera = GetViewCamera();
    // The view edge stops the player only when the camera cannot zoom out any further.
    if (!camera || !camera->IsFullyZoomedOut() || move.x == 0.0f)
        return false;
    const MovementComponent* const movement = GetMovement(*this);
    const Vector3D extents = movement ? movement->GetExtents() : m_vBaseCollisionSize;
    const Vector3D centre = GetPosition() + move;
    const Plane& side = camera->GetViewFrustum().GetPlane(move.x > 0.0f ? Frustum::RightPlane : Frustum::LeftPlane);
    // The box's half-size measured along the plane's normal: a normal along x and extents of 30 in
    // x give 30, the least distance the centre must keep inside.
    const float reach = std::fabs(side.a) * extents.x + std::fabs(side.b) * extents.y + std::fabs(side.c) * extents.z;
    if (side.DistanceTo(centre) - reach >= 0.0f)
        return false;
    // The whole sideways part is dropped, not shortened to the edge; the vertical part stays.
    move.x = 0.0f;
    return true;
}

void Player::SetRequestedCollisionHeight(const float height)
{
    // Zero means no request, so a negative or non-finite height withdraws any that is open.
    m_fRequestedCollisionHeight = std::isfinite(height) && height >= 0.0f ? height : 0.0f;
}

void Player::ApplyRequestedCollisionHeight()
{
    const float height = m_fRequestedCollisionHeight;
    MovementComponent* const movement = GetMovement(*this);
    if (height == 0.0f || !movement)
        return;
    const Vector3D resized(m_vBaseCollisionSize.x, m_vBaseCollisionSize.y, height);
    // Extents are half-sizes, so shifting the centre by the same change keeps the feet in place:
    // from 90 to 50 the centre drops 40 and the bottom does not move.
    const float change = height - movement->GetExtents().z;
    if (change < 0.0f) {
        movement->SetPosition(movement->GetPosition() + Vector3D(0.0f, 0.0f, change));
        movement->SetDimensions(resized);
        m_fRequestedCollisionHeight = 0.0f;
        return;
    }
    if (change > 0.0f) {
        Vector3D normal;
        ObjectHandle hit;
        float distance = 0.0f;
        // Growing needs free space above. When blocked, the request stays open and is tried again
        // at the next step.
        if (movement->Sweep(normal, hit, distance, Vector3D(0.0f, 0.0f, change), GetMovementCollisionMask(), Vector3D::Zero))
            return;
        movement->SetPosition(movement->GetPosition() + Vector3D(0.0f, 0.0f, change));
        movement->SetDimensions(resized);
    }
    // Reached after growing or when the height already fits, so the request is finished.
    m_fRequestedCollisionHeight = 0.0f;
}

} // namespace Kestrum
