/*
 * Ties the player services to the application: the life of the combo meter, the regular player
 * updates, and the combo points and experience paid for killed robots. StartPlayerServices creates
 * the meter, and the other combo methods do nothing while it is absent. The application owns the
 * meter; the level settings are only lent a pointer to it. Rewards are given on the authority
 * alone.
 */
#include "game/app/spine/CorvaneGameApp.h"

#include "engine/Engine.h"
#include "game/hud/HUD.h"
#include "game/player/ComboInfo.h"
#include "game/player/Player.h"
#include "game/progress/AdventureList.h"
#include "game/robots/Robot.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/PlayerLevelTables.h"
#include "online/NetworkManager.h"

namespace Kestrum {

void CorvaneGameApp::StartPlayerServices()
{
    m_comboInfo.reset(new (MemoryBudgets::Game) ComboInfo());
    NetworkManager* const network = NetworkManager::GetInstance();
    m_comboInfo->AttachToNetwork(network);
    if (network) {
        Player::BindRemoteCalls(*network);
        Robot::BindRemoteCalls(*network);
    }
    m_levelSettings->SetComboInfo(m_comboInfo.get());
    Player::RegisterTutorialEvents();
}

void CorvaneGameApp::EndPlayerServices()
{
    Player::UnregisterTutorialEvents();
    // The level settings were given a plain pointer to the meter, so it is taken back before the
    // meter is destroyed.
    if (m_levelSettings)
        m_levelSettings->SetComboInfo(nullptr);
    m_comboInfo.reset();
}

void CorvaneGameApp::TickComboMeter(const float frameSeconds)
{
    if (!m_comboInfo)
        return;
    // Handed over again on each tick, so that the meter follows a HUD that has been replaced or
    // removed.
    m_comboInfo->SetHUD(m_ownHUD.get());
    m_comboInfo->Tick(frameSeconds);
}

void CorvaneGameApp::LoadComboSounds()
{
    if (m_comboInfo)
        m_comboInfo->LoadSoundEvents(GetEngine().GetSoundManager(), GetEngine().GetContentLoadManager());
}

void CorvaneGameApp::ResetComboMeter()
{
    if (!m_comboInfo)
        return;
    m_comboInfo->ResetSoundEvents();
    m_comboInfo->Reset();
}

void CorvaneGameApp::UpdatePlayerServices(const float frameSeconds)
{
    for (std::uint32_t index = 0; index < Player::GetPlayerCount(); ++index) {
        Player* const player = Player::GetPlayer(index);
        player->UpdateBuffs(frameSeconds);
        player->UpdatePendingTeleport();
        player->UpdatePostTeleportStun(frameSeconds);
        if (player->IsLocalPlayer())
            player->UpdateTutorialPrompts();
        player->UpdateTintAndSounds(frameSeconds);
    }
}

void CorvaneGameApp::RewardRobotKill(const std::int32_t comboPoints)
{
    if (!IsAuthority() || !m_comboInfo)
        return;
    m_comboInfo->SetHUD(m_ownHUD.get());
    m_comboInfo->AddComboPoints(comboPoints);
}

void CorvaneGameApp::OnCharacterKilled(Character& victim, Character* const killer)
{
    if (!IsAuthority())
        return;
    auto* const robot = dynamic_cast<Robot*>(&victim);
    if (!robot)
        return;
    RewardRobotKill(robot->GetComboPoints());
    const std::int32_t experience = robot->GetExperienceReward();
    const std::int32_t difficulty =
        m_adventureList ? static_cast<std::int32_t>(m_adventureList->GetCurrentAdventureDifficulty()) : 0;
    // Stored squared.
    const float reach = m_levelSettings ? m_levelSettings->GetPlayerSettings().maxDistanceToAwardXP : 0.0f;
    const Vector3D position = robot->GetPosition();
    for (std::uint32_t index = 0; experience > 0 && index < Player::GetPlayerCount(); ++index) {
        Player* const player = Player::GetPlayer(index);
        // Both sides are squared, which saves a square root: a reach of 10 is stored as 100, and a
        // player 8 away passes with 64. Without level settings the reach is 0 and nobody passes,
        // since the comparison is strict.
        if (!player || player->IsDead() || !((player->GetPosition() - position).LengthSquared() < reach))
            continue;
        // A negative difficulty counts as 0; the unsigned cast alone would turn it into a huge
        // number.
        const float multiplier = GetExperienceMultiplier(static_cast<std::uint32_t>(difficulty > 0 ? difficulty : 0),
                                                         player->GetPlayerLevel());
        const float amount = static_cast<float>(experience) * multiplier;
        // The fraction is cut off: 25 points at a multiplier of 0.5 make 12.5 and pay 12. An
        // amount below 1 pays nothing.
        if (amount >= 1.0f)
            player->AddExperience(static_cast<std::uint32_t>(amount));
    }
    if (killer && killer != &victim)
        killer->OnKilledCharacter(&victim);
}

} // namespace Kestrum
