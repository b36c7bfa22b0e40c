#pragma once

// A player on a plain scene, for the level components' tests that need one without the sample game.

#include "core/math/Vector3D.h"
#include "core/objects/Object.h"
#include "core/text/String.h"
#include "game/player/Player.h"
#include "game/settings/PlayerSettings.h"

#include <string>

namespace Kestrum::Test {

// A player of the settings on a new "Player_<slot>" object of the scene, at the position.
template <class Scene>
Player& AddScenePlayer(Scene& scene, const PlayerSettings& settings, const Vector3D& position, const bool local)
{
    const std::uint32_t slot = Player::GetPlayerCount();
    Player* const player = Player::Create(slot, local);
    player->ApplySettings(settings, PlayerSetupContext());
    Object* const object = scene.CreateObject(String(("Player_" + std::to_string(slot)).c_str()));
    object->SetObjectType(ObjectType_Player);
    object->SetGameComponent(player);
    object->SetPosition(position);
    return *player;
}

} // namespace Kestrum::Test
