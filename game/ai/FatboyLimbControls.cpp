#include "game/ai/FatboyLimbControls.h"

#include "core/objects/Object.h"
#include "game/player/Player.h"

namespace Kestrum {

namespace {

const char* const ArmStateNames[FatboyLimbControls::StateCount] = {
    "Spawned", "Idle", "Track_Swipe", "Track_Pound", "Swipe", "Pound", "Hold", "Disabled"};

} // namespace

const char* FatboyLimbControls::GetStateName(const std::uint32_t state)
{
    return state < StateCount ? ArmStateNames[state] : "Unknown Arm State";
}

FatboyLimbControls::FatboyLimbControls() = default;
FatboyLimbControls::~FatboyLimbControls() = default;

bool FatboyLimbControls::SetState(const std::uint32_t state)
{
    if (m_uState == Disabled)
        return false;
    m_uState = state;
    return true;
}

void FatboyLimbControls::ApplyDamage(const float amount)
{
    (void)amount;
}

Player* FatboyLimbControls::GetHeldPlayer() const
{
    Object* const object = m_heldPlayer.GetPtr();
    return object ? dynamic_cast<Player*>(object->GetGameComponent()) : nullptr;
}

bool FatboyLimbControls::GrabPlayer(Player* const player)
{
    (void)player;
    return false;
}

void FatboyLimbControls::DetachHeldPlayer() {}

void FatboyLimbControls::ReleaseHeldPlayer()
{
    if (!m_heldPlayer.IsValid())
        return;
    m_heldPlayer = ObjectHandle();
    if (m_uState != Disabled)
        m_uState = Idle;
}

void FatboyLimbControls::DropHeldPlayer()
{
    DetachHeldPlayer();
    ReleaseHeldPlayer();
}

void FatboyLimbControls::SetUp(StationaryRobot& robot, const FatboyRobotSettings& settings, const bool rightArm)
{
    (void)robot;
    (void)settings;
    (void)rightArm;
}

void FatboyLimbControls::LookUpAnimationIds(StationaryRobot& robot, const bool rightArm)
{
    (void)robot;
    (void)rightArm;
}

void FatboyLimbControls::TickHitEffect(const float dt)
{
    (void)dt;
}

void FatboyLimbControls::SetHitEffectBlend(const float duration, const float timeLeft)
{
    (void)duration;
    (void)timeLeft;
}

void FatboyLimbControls::UpdateDamageState() {}

void FatboyLimbControls::ApplyDamageStateForHealthFraction(const float fraction)
{
    (void)fraction;
}

void FatboyLimbControls::SetDiffuseTexture(const TextureHandle texture)
{
    (void)texture;
}

} // namespace Kestrum
