/*
 * Turns fire input and network calls into timed bursts of rounds. Fire only queues a request;
 * StartPendingBurst picks it up on a later frame, and RunBurstScheduler then spends the burst,
 * calling FireRound with the angle UpdateFiringAngle worked out. Online, a client's request goes
 * to the host, which tests it, fires its own copy and relays it to the other machines, while the
 * asking client has already queued the shot itself. Pending, burst and continuous-effect flags
 * carry the state between these steps, and m_fTimeSinceLastShot holds back the next shot.
 */
#include "game/weapons/Weapon.h"

#include "core/math/MathFunctions.h"
#include "core/objects/Object.h"
#include "engine/SessionPlayer.h"
#include "game/services/GameServices.h"
#include "game/characters/PlayerCharacter.h"
#include "game/settings/ProjectileSettings.h"
#include "online/NetworkManager.h"
#include "render/draw/Camera.h"
#include "world/animation/AnimationComponent.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/settings/GameSettings.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {
namespace {


bool IsFinite(const float value) { return std::isfinite(value); }

void SetIsFiringParameter(AnimationComponent& animation, const bool firing)
{
    // The id is looked up by name on each call; 0xFFFF means the animation has no such node and is
    // left alone.
    const std::uint16_t id = animation.GetNodeIDByName("ControlParameters|IsFiring");
    if (id != 0xFFFF)
        animation.SetControlParameter(id, firing);
}

} // namespace

// A quarter turn backwards, -pi/2, wraps to 4.712389 and is sent as 49151 (49151.25 truncated). A
// NaN or infinite angle fails both comparisons below and becomes 0.
std::uint16_t Weapon::EncodeAngle(const float radians)
{
    float wrapped = std::fmod(radians, Weapon::TwoPi);
    if (wrapped < 0.0f)
        wrapped += Weapon::TwoPi;
    // Adding a full turn to a tiny negative remainder can round to the whole turn, so the result
    // is capped at 65535 before the cast.
    const float scaled = wrapped * AngleToWord;
    return scaled >= 65535.0f ? 65535 : static_cast<std::uint16_t>(scaled > 0.0f ? scaled : 0.0f);
}

bool Weapon::MatchesFireEventType(const std::int32_t mode) const
{
    switch (m_iFireEventType) {
    case 0:
        return mode == ModePressed;
    case 1:
        return mode == ModeReleased;
    // Holding the button keeps such a weapon firing; a release never matches here, which is why
    // Fire handles releases before it asks CanFire.
    case 2:
        return mode == ModePressed || mode == ModeHeld;
    default:
        return false;
    }
}

// False without a holder or with a robot as holder, since the cast then gives null.
bool Weapon::IsRemotePlayerWeapon() const
{
    const auto* const player = dynamic_cast<const PlayerCharacter*>(GetHolder());
    return m_bPlayerWeapon && player && !player->IsLocalPlayer();
}

// A weapon without projectile settings never fires: its "ProjectileType" named no loaded record.
bool Weapon::CanFire(const std::int32_t mode) const
{
    if (!m_pProjectileSettings)
        return false;
    const Character* const holder = GetHolder();
    if (holder && holder->IsDead())
        return false;
    if (m_bBurstInProgress)
        return false;
    if (!MatchesFireEventType(mode))
        return false;
    // The shooter's timing was judged elsewhere: the host has run AcceptServerFire, and a client
    // follows the host. Testing the local timer again would drop shots the latency allowance had
    // let through.
    if (IsRemotePlayerWeapon())
        return true;
    // A fresh press has its own delay, so tapping and holding can fire at different rates.
    return !m_bReloading && m_fTimeSinceLastShot >= (mode == ModePressed ? m_fButtonPressRefireDelay : m_fRefireDelay);
}

void Weapon::Fire(const std::int32_t mode)
{
    // A held button keeps the flag, so an empty weapon reports itself once per press instead of on
    // each repeat.
    if (mode != ModeHeld)
        m_bOutOfAmmoSoundPlayed = false;
    // Must come before CanFire, which refuses a release for press-and-hold weapons and would leave
    // the effects running.
    if (mode == ModeReleased && m_bContinuousEffectsActive)
        StopFiring();
    if (!CanFire(mode))
        return;
    // An ammo count of -1 passes as having rounds. While a request is pending no second one is
    // queued or sent.
    if ((m_iAmmo > 0 || m_iAmmo == -1) && !m_bFireRequestPending) {
        if (m_bContinuousFiringEffects && !m_bContinuousEffectsActive)
            StartContinuousFiring();
        NetworkManager* const network = GetWeaponNetwork();
        const Net::NetworkIDObject* const target = GetNetworkObject();
        if (network && target && network->GetNetworkMode() != NetworkMode::Offline) {
            const Character* const holder = GetHolder();
            const Object* const holderObject = m_hHolder.GetPtr();
            if (network->IsServer()) {
                const bool robot = holderObject && holderObject->GetObjectType() == ObjectType_Robot;
                // Shots of remote players are left out here because ServerFire relays them itself,
                // skipping the machine that asked.
                if ((holder && holder->IsLocalPlayer()) || robot)
                    SendToClients(Net::UnassignedNetworkGuid, EncodeAngle(m_fAimAngle), mode);
            } else if (m_bLocallyControlled) {
                // The host gets the full float angle; only the calls to clients carry the 16-bit
                // form. The client does not wait for an answer and queues its own shot below.
                network->CallRPC(GetRPCName(RPCNames::Weapon_ServerFire), target, m_fAimAngle,
                                 static_cast<ButtonEventType>(mode), Net::UnassignedNetworkGuid);
            }
        }
        m_bFireRequestPending = true;
        // StartPendingBurst compares this frame number, so the burst cannot start in the frame of
        // the request.
        m_uRequestFrame = GetWeaponWorld().frameNumber;
        return;
    }
    if (m_iMaxAmmo < 0 || m_iAmmo > 0)
        return;
    // An empty trigger pull also restarts the refire delay, which spaces out further attempts.
    m_fTimeSinceLastShot = 0.0f;
    if (!m_bOutOfAmmoSoundPlayed) {
        if (const Object* const owner = GetOwner())
            StartSoundEventInRange(m_oOutOfAmmoSound, owner->GetPosition(), Vector3D(), false);
        if (Character* const holder = GetHolder())
            holder->OnOutOfAmmo(*this);
        m_bOutOfAmmoSoundPlayed = true;
    }
}

std::uint32_t Weapon::SendToClients(const Net::NetworkGuid except, const std::uint16_t angle, const std::int32_t mode)
{
    NetworkManager* const network = GetWeaponNetwork();
    const Net::NetworkIDObject* const target = GetNetworkObject();
    if (!network || !target)
        return 0;
    const ButtonEventType fireMode = static_cast<ButtonEventType>(mode);
    // One call with an unassigned receiver reaches all clients, so the result is the connection
    // count. With an exception each connection is called in turn, and only calls that report
    // success are counted.
    if (!except.IsAssigned()) {
        network->CallRPC(GetRPCName(RPCNames::Weapon_ClientFire), target, angle, fireMode, Net::UnassignedNetworkGuid);
        return network->GetConnections().GetSize();
    }
    std::uint32_t sent = 0;
    for (const Net::NetworkGuid& connection : network->GetConnections()) {
        if (!(connection == except) &&
            network->CallRPC(GetRPCName(RPCNames::Weapon_ClientFire), target, angle, fireMode, connection))
            ++sent;
    }
    return sent;
}

bool Weapon::IsHolderOwnedBy(const Net::NetworkGuid sender) const
{
    const auto* const player = dynamic_cast<const PlayerCharacter*>(GetHolder());
    // The host's own player is ruled out, so a remote call can never drive the weapon of the
    // player at this machine.
    return player && !player->IsLocalPlayer() && player->GetOwnerMachineGUID() == sender;
}

bool Weapon::AcceptServerFire(const Net::NetworkGuid sender, const float angle, const std::int32_t mode) const
{
    if (!IsFinite(angle) || !IsHolderOwnedBy(sender))
        return false;
    // With a refire delay of 0.5 s, a request is accepted from 0.4 s after the last shot, as two
    // requests sent 0.5 s apart may arrive closer together.
    const float delay = mode == ModePressed ? m_fButtonPressRefireDelay : m_fRefireDelay;
    return !m_bReloading && m_fTimeSinceLastShot + ServerFireLatencyAllowance >= delay;
}

// From a client: only for a weapon of a player of that machine, with a finite angle, and within the weapon's
// refire and reload limits (less an allowance for the time the request spent on its way).
void Weapon::ServerFire(const float angle, const ButtonEventType mode)
{
    NetworkManager* const network = GetWeaponNetwork();
    if (!network || !network->IsServer())
        return;
    const Net::NetworkGuid sender = network->GetRPCSender();
    if (!IsFinite(angle) || !IsHolderOwnedBy(sender)) {
        std::fprintf(stderr, "Weapon: a fire request for \"%s\" was refused (%s)\n", GetName().CStr(),
                     IsFinite(angle) ? "the sender holds no player of it" : "an angle that is not finite");
        return;
    }
    // Owner and angle have already passed, so only a reload or the refire delay can refuse here,
    // and that is dropped without a message.
    if (!AcceptServerFire(sender, angle, mode))
        return;
    // The angle is set first because both the shot and the relayed word are taken from
    // m_fAimAngle.
    SetAimAngle(angle);
    Fire(mode);
    const std::uint32_t relayed = SendToClients(sender, EncodeAngle(m_fAimAngle), mode);
    std::fprintf(stderr, "Weapon: relayed a shot of \"%s\" (network id %llu, mode %d) to %u other machines\n",
                 GetName().CStr(), static_cast<unsigned long long>(GetNetworkObject()->GetNetworkID()),
                 static_cast<int>(mode), relayed);
}

void Weapon::ClientFire(const std::uint16_t angle, const ButtonEventType mode)
{
    if (IsWeaponHost())
        return;
    SetAimAngle(DecodeAngle(angle));
    Fire(mode);
    // Has to follow Fire: for a robot's weapon CanFire tests this timer, and a zero set beforehand
    // would refuse the shot whenever there is a refire delay.
    m_fTimeSinceLastShot = 0.0f;
    if (const Net::NetworkIDObject* const id = GetNetworkObject())
        std::fprintf(stderr, "Weapon: the host's shot of \"%s\" (network id %llu, mode %d) arrived\n", GetName().CStr(),
                     static_cast<unsigned long long>(id->GetNetworkID()), static_cast<int>(mode));
}

void Weapon::StartPendingBurst()
{
    // A request made in frame 100 waits until the frame number is at least 101.
    if (!m_bFireRequestPending || !(m_uRequestFrame < GetWeaponWorld().frameNumber))
        return;
    const bool inSync = m_pProjectileSettings && m_pProjectileSettings->clientsStayInSync;
    // A client whose projectile settings stay in sync plays the effects only and starts no burst,
    // so it makes no rounds of its own from this request. The host, and clients of other
    // projectiles, run the full burst.
    if (IsWeaponHost() || !inSync) {
        m_fTimeSinceLastShot = 0.0f;
        m_iRoundsFiredInBurst = 0;
        m_fBurstTimer = 0.0f;
        m_bBurstInProgress = true;
    } else {
        PlayFireEffects();
        m_fTimeSinceLastShot = 0.0f;
    }
    m_bFireRequestPending = false;
}

// Blends the aim angle towards the on-screen direction from the fire position to the aim cursor: a
// blend of 0 keeps the aim, 1 points at the cursor. Without a player or camera the aim angle is
// used as it is.
void Weapon::UpdateFiringAngle()
{
    m_fFiringAngle = m_fAimAngle;
    const auto* const player = dynamic_cast<const PlayerCharacter*>(GetHolder());
    const Camera* const camera = GetWeaponWorld().camera;
    if (!player || !camera)
        return;
    const Vector3D cursor = player->GetAimCursorPosition();
    const float blend = player->GetAimCursorBlend();
    const Vector3D screen = camera->WorldToScreen(GetFirePosition());
    const float dx = cursor.x - screen.x;
    const float dy = cursor.y - screen.y;
    // dy is negated so that a cursor with a smaller screen y than the weapon gives a positive
    // angle.
    float target = std::atan2(-dy, dx);
    // Brings the target within half a turn of the aim so the blend takes the short way round. With
    // aim 3.0 and target -3.0 the target becomes 3.283, and a blend of 0.5 gives 3.142 instead of
    // 0.
    while (target - m_fAimAngle > Pi)
        target -= Weapon::TwoPi;
    while (m_fAimAngle - target > Pi)
        target += Weapon::TwoPi;
    m_fFiringAngle = (1.0f - blend) * m_fAimAngle + blend * target;
}

void Weapon::RunBurstScheduler(const float seconds)
{
    // A beam ignores the burst count and fires one round per tick for as long as the continuous
    // effects are active. Its refire timer stays at 0 meanwhile, so the delay runs from the moment
    // the beam stops.
    if (m_bBeamWeapon) {
        if (m_bBurstInProgress)
            m_bBurstInProgress = m_bContinuousEffectsActive;
        if (m_bBurstInProgress) {
            m_fTimeSinceLastShot = 0.0f;
            m_fBurstTimer = 0.0f;
            FireRound(m_fFiringAngle);
        } else {
            m_fTimeSinceLastShot += seconds;
        }
        return;
    }
    if (!m_bBurstInProgress) {
        m_fTimeSinceLastShot += seconds;
        return;
    }
    m_fBurstTimer += seconds;
    // A burst of n rounds has n - 1 gaps: 3 rounds over 0.2 s are 0.1 s apart. A single round has
    // no gap.
    const float interval = m_iBurstCount >= 2 ? m_fBurstDuration / static_cast<float>(m_iBurstCount - 1) : 0.0f;
    while (true) {
        // The first round never waits. The loop lets a long tick catch up: with 0.1 s gaps, a
        // first tick of 0.25 s fires two rounds and keeps 0.05 s for the third.
        if (m_iRoundsFiredInBurst > 0 && !(m_fBurstTimer > interval))
            break;
        if (m_iRoundsFiredInBurst >= m_iBurstCount)
            break;
        float angle = m_fFiringAngle;
        // The offset lies evenly about the firing angle; a draw of 0.75 adds half the spread. In a
        // burst of one, the round gets an offset only with m_bApplyKickOnFirstShot.
        if (m_iRoundsFiredInBurst > 0 || m_bApplyKickOnFirstShot)
            angle += (m_oRandom.UniformRandomFloat32() - 0.5f) * 2.0f * GetSpread();
        FireRound(angle);
        m_fBurstTimer = Max(m_fBurstTimer - interval, 0.0f);
        ++m_iRoundsFiredInBurst;
        // A reload started by the round ends the burst.
        if (!m_bBurstInProgress)
            return;
    }
    // The refire delay counts from the last round of the burst, not from its start.
    if (m_iRoundsFiredInBurst >= m_iBurstCount) {
        m_bBurstInProgress = false;
        m_bBurstIsCritical = false;
        m_fTimeSinceLastShot = 0.0f;
    }
}

void Weapon::StartContinuousFiring()
{
    PlayFireEffects();
    // Read after PlayFireEffects because nothing in this function sets the flag; the start time is
    // stamped only if the effects are really on.
    if (m_bContinuousEffectsActive)
        m_dContinuousStartTime = GetWeaponWorld().time;
    if (Object* const beam = m_hBeamObject.GetPtr())
        beam->SetHidden(false);
    Object* const owner = GetOwner();
    if (auto* const animation = owner ? dynamic_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr)
        SetIsFiringParameter(*animation, true);
}

void Weapon::StopContinuousFiringEffects()
{
    // A fire sound with a sustain parameter plays its tail once keyed off; a muzzle flash that is keyed off
    // leaves its endless phase and plays out.
    if (m_sFireKeyOffParameter.IsEmpty()) {
        if (m_bContinuousEffectsActive)
            m_oFireSound.Stop(false);
    } else {
        m_oFireSound.KeyOffParameter(m_sFireKeyOffParameter);
    }
    // Clearing this also ends a beam's burst at the next RunBurstScheduler.
    m_bContinuousEffectsActive = false;
    Object* const muzzle = m_hMuzzleEffectObject.GetPtr();
    auto* const particles = muzzle ? dynamic_cast<FxParticleComponent*>(muzzle->GetParticleComponent()) : nullptr;
    if (m_oMuzzleFlashEffect.IsValid() && particles) {
        if (m_bKeyOffContinuousFiringEffects)
            particles->LeavePhase(m_oMuzzleFlashEffect.effect);
        else
            particles->StopFx(m_oMuzzleFlashEffect.effect);
    }
}

void Weapon::StopFiring()
{
    StopContinuousFiringEffects();
    if (Object* const beam = m_hBeamObject.GetPtr()) {
        beam->SetLocalMatrix(Matrix3x3::CreateScale(0.0f, 0.0f, 0.0f));
        beam->SetHidden(true);
    }
    const Character* const holder = GetHolder();
    NetworkManager* const network = GetWeaponNetwork();
    const Net::NetworkIDObject* const target = GetNetworkObject();
    // Only the machine of the holding player announces the stop. A machine that got here through
    // the remote call has a remote holder, so the message is not echoed back.
    if (m_bPlayerWeapon && holder && holder->IsLocalPlayer() && network && target &&
        network->GetNetworkMode() != NetworkMode::Offline)
        network->CallRPC(GetRPCName(RPCNames::Weapon_RemoteStopContinuousFiringEffects), target,
                         Net::UnassignedNetworkGuid);
    Object* const owner = GetOwner();
    if (auto* const animation = owner ? dynamic_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr)
        SetIsFiringParameter(*animation, false);
}

// On the host, only the machine of the weapon's holder may stop its continuous fire.
void Weapon::RemoteStopContinuousFiringEffects()
{
    // A stop for this machine's own player, or for a robot's weapon, is ignored.
    if (!IsRemotePlayerWeapon())
        return;
    NetworkManager* const network = GetWeaponNetwork();
    const bool host = network && network->IsServer();
    const Net::NetworkGuid sender = host ? network->GetRPCSender() : Net::UnassignedNetworkGuid;
    if (host && !IsHolderOwnedBy(sender)) {
        std::fprintf(stderr, "Weapon: a stop of \"%s\"'s continuous fire was refused (the sender holds no player of it)\n",
                     GetName().CStr());
        return;
    }
    StopFiring();
    const Net::NetworkIDObject* const target = GetNetworkObject();
    // The host passes the stop on to the other clients; the sender has already stopped by itself.
    if (host && target) {
        for (const Net::NetworkGuid& connection : network->GetConnections()) {
            if (!(connection == sender))
                network->CallRPC(GetRPCName(RPCNames::Weapon_RemoteStopContinuousFiringEffects), target, connection);
        }
    }
}

// Drops the running burst and any queued request but leaves ammunition and the refire timer alone.
// For a local player's continuous weapon, StopFiring also tells the other machines.
void Weapon::ResetFiring()
{
    if (m_bContinuousFiringEffects)
        StopFiring();
    m_bBurstInProgress = false;
    m_bBurstIsCritical = false;
    m_bFireRequestPending = false;
}

void Weapon::BindRemoteCalls()
{
    NetworkManager* const network = GetWeaponNetwork();
    // Offline there is nothing to bind, so the network manager has to exist before this is called.
    if (!network)
        return;
    network->BindRPC<RPCNames::Weapon_ServerFire>(&Weapon::ServerFire);
    network->BindRPC<RPCNames::Weapon_ClientFire>(&Weapon::ClientFire);
    network->BindRPC<RPCNames::Weapon_ClientCreateProjectile>(&Weapon::ClientCreateProjectile);
    network->BindRPC<RPCNames::Weapon_RemoteStopContinuousFiringEffects>(&Weapon::RemoteStopContinuousFiringEffects);
    network->BindRPC<RPCNames::Character_ClientReceiveWeapon>(&Character::ClientReceiveWeapon);
}

} // namespace Kestrum
