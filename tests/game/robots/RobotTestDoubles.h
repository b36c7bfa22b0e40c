#pragma once

// Stand-ins the robot and behaviour tests share: a player character of its own object, replicated sets that
// record each variable's address by name on a host, and the level's side of a robot.

#include "core/objects/Object.h"
#include "core/text/HString.h"
#include "core/text/String.h"
#include "game/characters/PlayerCharacter.h"
#include "game/level/OilPool.h"
#include "game/progress/MissionKey.h"
#include "game/robots/Robot.h"
#include "game/services/GameServices.h"
#include "game/services/PlayerHUD.h"
#include "game/settings/LevelSettings.h"
#include "game/weapons/Weapon.h"
#include "world/components/OnlineComponent.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Kestrum::Test {

// A player character standing on an object of its own; its id is also its session player index.
class StandInPlayer : public PlayerCharacter {
public:
    explicit StandInPlayer(const std::int32_t id = 0) : m_id(id) {}
    std::int32_t GetPlayerID() const override { return m_id; }
    std::uint32_t GetSessionSlot() const override { return 0; }
    Net::NetworkGuid GetOwnerMachineGUID() const override { return Net::NetworkGuid(); }
    Vector3D GetAimCursorPosition() const override { return Vector3D(); }
    float GetAimCursorBlend() const override { return 0.0f; }
    std::int32_t GetSessionPlayerIndex() const override { return m_id; }
    std::uint32_t GetPlayerLevel() const override { return 1; }
    void AddKillTally(std::uint32_t) override {}

private:
    std::int32_t m_id;
};

// A living stand-in player (100 of 100 health) as the game component of the object, made a player object at the
// position.
inline StandInPlayer& MakeStandInPlayer(Object& object, const Vector3D& position)
{
    object.SetObjectType(ObjectType_Player);
    object.SetPosition(position);
    auto* const player = new (MemoryBudgets::Game) StandInPlayer();
    object.SetGameComponent(player);
    player->SetMaxHealth(100.0f);
    player->SetHealth(100.0f);
    return *player;
}

// A robot's level object: a robot object of the name at the position, with an online component of the replication
// id.
inline void PrepareRobotObject(Object& object, const char* const name, const Vector3D& position,
                               const std::uint16_t replicationId)
{
    object.SetObjectType(ObjectType_Robot);
    object.SetName(String(name));
    object.SetPosition(position);
    auto* const online = new OnlineComponent();
    object.SetOnlineComponent(online);
    online->SetReplicationId(replicationId);
}

// A weapon without settings on the object, which stands at the position, taken up by the robot; null when the
// robot did not take it.
inline Weapon* GiveWeapon(Robot& robot, Object& gunObject, const Vector3D& position)
{
    gunObject.SetPosition(position);
    auto* const weapon = new (MemoryBudgets::Game) Weapon();
    gunObject.SetGameComponent(weapon);
    return robot.AddWeapon(gunObject.GetHandle()) ? weapon : nullptr;
}

// Replicated sets that keep each registered variable's address by its name, so that a test can write what a
// host would send and hand the name to the owner.
class RecordingVariables : public ReplicatedVariables {
public:
    std::uint16_t GetId() const override { return id; }
    void SetId(const std::uint16_t value) override { id = value; }
    void AssignRuntimeId(bool) override {}
    void AddBool(bool* variable, void*, HString name, float, float, bool, const ReplicationExclusionList*) override
    {
        addresses[name.GetIndex()] = variable;
    }
    void AddKind1(float* variable, void*, HString name, float, float, bool, const ReplicationExclusionList*) override
    {
        addresses[name.GetIndex()] = variable;
    }
    void AddKind2(std::uint32_t* variable, void*, HString name, float, float, bool,
                  const ReplicationExclusionList*) override
    {
        addresses[name.GetIndex()] = variable;
    }
    void AddKind4(std::int32_t* variable, void*, HString name, float, float, bool,
                  const ReplicationExclusionList*) override
    {
        addresses[name.GetIndex()] = variable;
    }
    void AddKind5(Quaternion* variable, void*, HString name, float, float, bool,
                  const ReplicationExclusionList*) override
    {
        addresses[name.GetIndex()] = variable;
    }
    void AddKind6(Vector3D* variable, void*, HString name, float, float, bool,
                  const ReplicationExclusionList*) override
    {
        addresses[name.GetIndex()] = variable;
    }
    void AddKind7(std::int32_t* variable, void*, HString name, float, float, bool,
                  const ReplicationExclusionList*) override
    {
        addresses[name.GetIndex()] = variable;
    }
    bool ForceSend(HString) override { return false; }
    void Tick(float) override {}
    void SendAll() override {}
    // The machine last left out of the set's sends, and whether it still is.
    void SetMachineLeftOut(const Net::NetworkGuid machine, const bool isLeftOut) override
    {
        leftOutMachine = machine;
        leftOut = isLeftOut;
    }
    template <typename T>
    T* Find(const char* name) const
    {
        const auto found = addresses.find(HString(name).GetIndex());
        return found == addresses.end() ? nullptr : static_cast<T*>(found->second);
    }

    std::uint16_t id = 0;
    std::map<std::uint32_t, void*> addresses;
    Net::NetworkGuid leftOutMachine;
    bool leftOut = false;
};

// The recording set of an object's online component (installed through RecordingOnlineServices).
inline RecordingVariables& RecordedVariablesOf(const Object& object)
{
    auto* const online = static_cast<OnlineComponent*>(object.GetOnlineComponent());
    return *static_cast<RecordingVariables*>(online->GetReplicatedVariables());
}

class RecordingOnlineServices : public OnlineServices {
public:
    bool IsServer() const override { return true; }
    Net::NetworkIDManager* GetNetworkIDManager() override { return nullptr; }
    ReplicatedVariables* CreateReplicatedVariables(std::uint32_t, std::uint16_t) override
    {
        return new RecordingVariables();
    }
};

// The level a robot test needs: empty settings, no spawn manager or adventures, difficulty rating 0 and the
// player plane at the height given.
class QuietLevel : public LevelService {
public:
    explicit QuietLevel(const float planeY = 0.0f) : m_planeY(planeY) {}
    const LevelSettings& GetLevelSettings() const override { return m_settings; }
    LevelSettings& GetLevelSettings() override { return m_settings; }
    SpawnManager* GetSpawnManager() const override { return nullptr; }
    MissingTargets* GetMissingTargetList() const override { return nullptr; }
    AdventureList* GetAdventureList() const override { return nullptr; }
    const MissionKey& GetCurrentMissionKey() const override { return m_mission; }
    std::uint32_t GetDifficultyRating() const override { return 0; }
    float GetPlayerPlaneY() const override { return m_planeY; }

    LevelSettings m_settings;
    MissionKey m_mission;
    float m_planeY;
};

// ... whose oil pools are objects of its own, each linked after the previous one.
class OilPoolLevel final : public QuietLevel {
public:
    using QuietLevel::QuietLevel;
    Object* CreateOilPool(const Vector3D& position, Object* const previous) override
    {
        auto object = std::make_unique<Object>();
        object->SetPosition(position);
        auto* const pool = new (MemoryBudgets::Game) OilPool();
        object->SetGameComponent(pool);
        OilPool::LinkPools(previous ? dynamic_cast<OilPool*>(previous->GetGameComponent()) : nullptr, pool);
        m_pools.push_back(std::move(object));
        return m_pools.back().get();
    }

    std::vector<std::unique_ptr<Object>> m_pools;
};

// A HUD that shows nothing; tests override the calls they record.
class QuietPlayerHUD : public PlayerHUD {
public:
    void AddRobotHealthBar(ObjectHandle, const Vector3D&, const Vector2D&) override {}
    void SetBossBarVisible(bool) override {}
    void SetBossHealth(float) override {}
    void UpdatePlayerPanel(std::uint32_t, const String&) override {}
    void SetPlayerDead(std::uint32_t, bool) override {}
    void HideReviveMarker(std::uint32_t, bool) override {}
    void PlayHealthItemUse(std::uint32_t) override {}
    void SetWeapon(std::uint32_t, const String&) override {}
    void UpdateAmmo(std::uint32_t, std::int32_t) override {}
    void FlashAmmo(std::uint32_t) override {}
    void ShowHitDamage(std::uint32_t, bool) override {}
    void ShowLevelUp(std::uint32_t) override {}
    void UpdateComboMeter(float) override {}
    void ShowComboLevelChange(std::int32_t, std::int32_t) override {}
};

// The view as far as the HUD goes: no camera, the players' mean at the origin.
class HUDOnlyView final : public ViewService {
public:
    PlayerHUD* GetGameHUD() const override { return hud; }
    Camera* GetCamera() const override { return nullptr; }
    GameCamera* GetGameCamera() const override { return nullptr; }
    Vector3D GetAveragePlayerPosition(bool) const override { return Vector3D(); }
    PlayerHUD* hud = nullptr;
};

} // namespace Kestrum::Test
