#pragma once

#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/HString.h"
#include "core/text/String.h"
#include "fx/runtime/Property.h"
#include "game/level/StaticCallIdentity.h"
#include "game/level/campfire/CampfireTrack.h"
#include "game/services/ISpawn.h"

#include <cstdint>

namespace Kestrum {

class NetworkManager;
class NurbsCurve;
class Robot;

// The robot type name of a "Robot Subtype" index; "" outside the table.
const char* CampfireRobotSubtypeName(std::int32_t subtype);
constexpr std::int32_t CampfireRobotSubtypeCount = 25;
// The physics collision group of a "Collision Group" value 0-14; -1 outside.
std::int32_t CampfireCollisionGroup(std::int32_t value);

// Spawns one robot at an anchor of the moment into one of its actor slots, under campfire control, and stays its
// spawner. The authority spawns and tells every client, which spawns the same type under the host's ids when the
// call arrives; a client's own Start does nothing. Stop leaves the robot where it is.
class Campfire_FxSpawnRobot final : public CampfireTrack, public ISpawn {
public:
    static constexpr const char* kFxTypeName = "SpawnRobot";
    // The longest robot type name a client takes from its host.
    static constexpr std::uint32_t MaxRobotNameLength = 64;
    static constexpr std::uint32_t DamageEnablesBehaviorFlag = 0x8;

    Campfire_FxSpawnRobot(const Lumora::ComponentCreationRecord& creation, void* userData);
    ~Campfire_FxSpawnRobot() override;

    const char* GetTypeName() const override { return kFxTypeName; }
    bool OnPropertyChanged(const char* propertyName) override;
    void Start() override;
    void Reset() override;
    void PrecacheContent(bool immediately) override;

    void OnSpawnedRobotRemoved(Robot& robot) override;
    // The checked client spawn under the host's ids: null (counted as refused) for an unknown type or an id
    // outside the pool or in use.
    Robot* ClientSpawnRobotWithId(const String& typeName, std::uint16_t id) override;

    // The moment's spawn type, else "Robot", else the subtype's name, else "".
    String ChooseRobotName() const;
    // The "Relevant n Player(s)" flag of the game's player count; false for a count outside 1-4.
    bool IsRelevantForPlayerCount() const;
    bool IsRelevantForPlayerCount(std::uint32_t playerCount) const;
    // Places a robot of that type at the spawn target and counts it as this track's; null when it cannot.
    Robot* SpawnRobotNow(const String& typeName, std::uint16_t clientId = 0xFFFF);
    // Hands the robot (null after a failed spawn) to the moment's actor slot.
    void TakeSpawnedRobot(Robot* robot);
    bool ReadSpawnTarget();
    void SendClientActivate(std::uint16_t replicationId, std::uint64_t networkId, const String& name);
    // The host's call: runs only on a client, only from the host, with a known type and ids free in the pool.
    void ClientActivate(std::uint16_t replicationId, std::uint64_t networkId, const char* robotName);

    static void BindRemoteCalls(NetworkManager& network);
    void SetNetworkManager(NetworkManager* network) { m_calls.SetNetworkManager(network); }
    NetworkManager* GetNetworkManager() const { return m_calls.GetNetworkManager(); }
    Net::NetworkIDObject& GetNetworkIdentity() { return m_calls.GetIdentity(); }
    bool HasNetworkIdentity() const { return m_hasIdentity; }

    std::int32_t GetLiveCount() const { return m_liveCount; }
    std::int32_t GetSpawnTarget() const { return m_spawnTarget; }
    std::uint32_t GetSpawnedRobotCount() const { return m_spawnedRobots.GetSize(); }
    ObjectHandle GetSpawnedRobot(std::uint32_t index) const
    {
        return index < m_spawnedRobots.GetSize() ? m_spawnedRobots[index] : ObjectHandle();
    }
    const NurbsCurve* GetPatrolPath() const { return m_pPatrolPath; }
    std::uint32_t GetRefusedCallCount() const { return m_refusedCalls; }

private:
    void RefuseCall(const char* why);

    Lumora::StringProperty m_name;
    Lumora::IntegerProperty m_actorSlot;
    Lumora::IntegerProperty m_spawnTargetProperty;
    Lumora::StringProperty m_robot;
    Lumora::IntegerProperty m_robotSubtype;
    Lumora::BooleanProperty m_spawnFacingLeft;
    Lumora::BooleanProperty m_orientToSpawnTarget;
    Lumora::StringProperty m_tagProperty;
    Lumora::BooleanProperty m_relevant1;
    Lumora::BooleanProperty m_relevant2;
    Lumora::BooleanProperty m_relevant3;
    Lumora::BooleanProperty m_relevant4;
    Lumora::BooleanProperty m_damageEnablesAI;
    Lumora::StringProperty m_patrolPathName;
    std::int32_t m_liveCount = 0;
    HString m_tag;
    std::int32_t m_spawnTarget = InvalidCampfireAnchor;
    const NurbsCurve* m_pPatrolPath = nullptr;
    Vector<ObjectHandle, MemoryBudgets::Game> m_spawnedRobots;
    StaticCallIdentity m_calls{&Campfire_FxSpawnRobot::BindRemoteCalls};
    bool m_hasIdentity = false;
    std::uint32_t m_refusedCalls = 0;
};

// Instantiates the objects of a level-data file at an anchor of the moment with one of fifteen collision groups,
// optionally makes the first of them an actor of the moment, and destroys them at Stop (mode 0), after a lifetime
// (mode 1) or never. Every peer does this itself.
class Campfire_FxSpawnQuenFile final : public CampfireTrack {
public:
    static constexpr const char* kFxTypeName = "SpawnQuenFile";

    Campfire_FxSpawnQuenFile(const Lumora::ComponentCreationRecord& creation, void* userData);

    const char* GetTypeName() const override { return kFxTypeName; }
    bool OnPropertyChanged(const char* propertyName) override;
    void Start() override;
    void Stop() override;
    void PrecacheContent(bool immediately) override;

    void Spawn();
    void DestroySpawned();

    bool IsDestroyingAtStop() const { return m_destroyAtStop; }
    std::uint32_t GetSpawnedCount() const { return m_spawned.GetSize(); }
    ObjectHandle GetSpawned(std::uint32_t index) const
    {
        return index < m_spawned.GetSize() ? m_spawned[index] : ObjectHandle();
    }

private:
    Lumora::StringProperty m_name;
    Lumora::StringProperty m_filename;
    Lumora::IntegerProperty m_collisionGroup;
    Lumora::IntegerProperty m_spawnTarget;
    Lumora::IntegerProperty m_destroyMode;
    Lumora::FloatProperty m_lifetime;
    Lumora::BooleanProperty m_attachToActorSlot;
    Lumora::IntegerProperty m_actorSlot;
    bool m_destroyAtStop = false;
    Vector<ObjectHandle, MemoryBudgets::Game> m_spawned;
};

} // namespace Kestrum
