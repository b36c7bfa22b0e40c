/*
 * Gives a robot's level object a spawn component configured from an ini section, and handles the
 * network link that tells another machine which spawner belongs to the robot. Both ways of
 * creating a spawner go through Create, and both refuse when Find already sees one, so a robot's
 * object gets no second spawner here. For the link, FindLinkTarget checks the wanted id on the
 * host and yields the sub-object that SendSpawnerLink takes as its target.
 */
#include "game/ai/RobotOwnSpawner.h"

#include "core/files/FilePath.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/level/SpawnComponent.h"
#include "game/robots/RobotBehavior.h"
#include "game/robots/Robot.h"
#include "game/services/GameServices.h"
#include "game/settings/LevelSettings.h"
#include "online/NetworkManager.h"
#include "world/components/OnlineComponent.h"
#include "world/components/RPCName.h"

namespace Kestrum {
namespace RobotOwnSpawner {

SpawnComponent* Find(const Robot& robot)
{
    const Object* const owner = robot.GetOwner();
    return owner ? dynamic_cast<SpawnComponent*>(owner->GetComponentByType(ComponentTypes::Spawn)) : nullptr;
}

bool CreateFromUserProperties(Robot& robot, const String& sectionName, const IniSection* const properties,
                              const String& name)
{
    if (!properties || sectionName.IsEmpty() || Find(robot))
        return false;
    // When the names match, the one section serves twice, as the spawner's settings and as its
    // robot data, and no file is read.
    if (properties->GetName() == sectionName)
        return Create(robot, *properties, properties, name);
    // A spawner's user properties are its own section of the level's spawn settings; the robot's spawner section
    // sits beside it there.
    const LevelService* const level = GameServices::Level();
    // Without a level, or when the level's spawns file path is not valid, the lookup falls back to
    // the config file spawns.ini.
    FilePath file = level ? level->GetLevelSettings().GetSpawnsFile() : FilePath();
    if (!file.IsValid())
        file = FilePath::CreateConfigFilePath(String("spawns.ini"));
    IniFile spawns;
    if (!spawns.Load(file, false, true))
        return false;
    // The section comes from the local file object, which is destroyed on return, so it must not
    // be kept beyond the call to Create.
    const IniSection* const section = spawns.GetSection(sectionName);
    return section && Create(robot, *section, properties, name);
}

bool Create(Robot& robot, const IniSection& section, const IniSection* const properties, const String& name)
{
    Object* const owner = robot.GetOwner();
    if (!owner || Find(robot))
        return false;
    auto* const spawner = new (MemoryBudgets::Game) SpawnComponent();
    // The component joins the object before its settings load, and FinishSetup comes last so that
    // it runs with the flags, robot data and group name already in place.
    owner->AddComponent(spawner);
    spawner->LoadSettings(section);
    spawner->SetDrivenByOwner(true);
    spawner->SetRequiresTrigger(false);
    spawner->SetActivated(true);
    spawner->SetRobotData(properties);
    spawner->SetGroupName(name);
    spawner->FinishSetup();
    return true;
}

std::uint64_t GetNetworkId(const Robot& robot)
{
    const Object* const owner = robot.GetOwner();
    const auto* const online = owner ? static_cast<const OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    const Net::NetworkIDObject* const spawnerObject =
        online && Find(robot) ? online->GetNetworkObject(Robot::SpawnerNetworkSubObject) : nullptr;
    const std::uint64_t id = spawnerObject ? spawnerObject->GetNetworkID() : 0;
    // The pool test sees just the low 32 bits, so the second test looks at the whole id. An id of
    // 0x10005 gives 0, because SendSpawnerLink carries 16 bits and would announce it as 5.
    return Robot::IsRobotNetworkId(static_cast<std::uint32_t>(id)) && id <= 0xFFFF ? id : 0;
}

Net::NetworkGuid GetResendRequester()
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    return network ? network->GetRPCSender() : Net::UnassignedNetworkGuid;
}

const Net::NetworkIDObject* FindLinkTarget(const Robot& robot, const std::uint64_t networkId)
{
    const Object* const owner = robot.GetOwner();
    const auto* const online = owner ? static_cast<const OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    if (!RobotBehavior::IsHost() || !online || !Find(robot) || !NetworkManager::GetInstance())
        return nullptr;
    const Net::NetworkIDObject* const spawnerObject = online->GetNetworkObject(Robot::SpawnerNetworkSubObject);
    const Net::NetworkIDObject* const target = online->GetNetworkObject(Robot::RobotNetworkSubObject);
    // An id that belongs to some other robot's spawner ends here, so a robot answers for its own
    // spawner alone.
    if (!spawnerObject || !target || spawnerObject->GetNetworkID() != networkId)
        return nullptr;
    return target;
}

bool SendSpawnerLink(const Net::NetworkIDObject& target, const std::uint64_t spawnerNetworkId,
                     const Net::NetworkGuid& requester)
{
    NetworkManager* const network = NetworkManager::GetInstance();
    if (!network)
        return false;
    network->CallRPC(GetRPCName(RPCNames::Robot_ClientConnectSpawnComp), &target,
                     static_cast<std::uint16_t>(spawnerNetworkId & 0xFFFF), requester);
    return true;
}

} // namespace RobotOwnSpawner
} // namespace Kestrum
