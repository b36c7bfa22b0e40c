#pragma once

// A player on a plain scene, for the level components' tests that need one without the sample game.

#include "core/events/GameEventManager.h"
#include "core/math/Vector3D.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/text/String.h"
#include "game/player/Player.h"
#include "game/settings/PlayerSettings.h"
#include "world/scene/BasicSceneManager.h"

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

// For fixtures: a plain scene of their own with the game's named events, and the settings of the players put on
// it (health 100).
class ScenePlayers {
protected:
    // The handle table when there is none yet, then the named events; false when the events cannot be made.
    bool OpenScene()
    {
        m_ownHandles = HandleTable::Create();
        playerSettings.health = 100.0f;
        return GameEventManager::Create();
    }
    // The players and the scene's objects go, then the named events, and the handle table when this made it.
    void CloseScene()
    {
        Player::DestroyAll();
        scene.DestroyAllObjects();
        scene.Flush(true);
        GameEventManager::Destroy();
        if (m_ownHandles)
            HandleTable::Destroy();
        m_ownHandles = false;
    }

    BasicSceneManager scene;
    PlayerSettings playerSettings;

private:
    bool m_ownHandles = false;
};

} // namespace Kestrum::Test
