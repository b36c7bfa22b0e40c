/*
 * Binds the type names found in level data to the code that builds their components.
 * RegisterLevelObjectTypes hands the world's component factory one row per name: a creator, the
 * way the component joins the object and, for some rows, a network place and a finishing step. The
 * finishing functions take the object together with its new component, so they depend on a creator
 * that returned one. They set the class behind the network place and add what the component alone
 * does not bring, such as replicated rotation, particles or a lifetime.
 */
#include "game/level/LevelObjectFactory.h"

#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/characters/AnimTriggeredEventComponent.h"
#include "game/characters/CampfireGameComponent.h"
#include "game/level/AmmoPickup.h"
#include "game/level/AnimatedSpawnerComponent.h"
#include "game/level/BuffPickup.h"
#include "game/level/CameraEventComponent.h"
#include "game/level/CaravanComponent.h"
#include "game/level/CatchupEventComponent.h"
#include "game/level/CheckpointComponent.h"
#include "game/level/CheckpointEventComponent.h"
#include "game/level/CorvaneDependencyComponent.h"
#include "game/level/CorvaneLightEventComponent.h"
#include "game/level/DynamicWorldGeometry.h"
#include "game/level/EnableDisableCollisionEventComponent.h"
#include "game/level/EventTriggerComponent.h"
#include "game/level/HazardComponent.h"
#include "game/level/HealthPickup.h"
#include "game/level/ItemDispenserComponent.h"
#include "game/level/KillboxWaveEventComponent.h"
#include "game/level/KilledRobotsTrigger.h"
#include "game/level/MusicCueEventComponent.h"
#include "game/level/NetworkAnimSyncComponent.h"
#include "game/level/campfire/CampfireMoment.h"
#include "game/level/NutPickup.h"
#include "game/level/OilPool.h"
#include "game/level/ParticleEventComponent.h"
#include "game/level/PlayerInteractionComponent.h"
#include "game/level/PistonSmeltingPotComponent.h"
#include "game/level/PlayerSpawnComponent.h"
#include "game/level/ProgrammerLightControlComponent.h"
#include "game/level/RPGPickup.h"
#include "game/level/ScreenInteractionComponent.h"
#include "game/level/SeatComponent.h"
#include "game/level/SoundEventComponent.h"
#include "game/level/SpawnComponent.h"
#include "game/level/SpawnEventComponent.h"
#include "game/level/TouchTriggerComponent.h"
#include "game/level/TutorialPopupComponent.h"
#include "game/level/TutorialPopupEventComponent.h"
#include "game/level/WorldDamageComponent.h"
#include "game/robots/Robot.h"
#include "game/weapons/Weapon.h"
#include "game/weapons/WorldWeaponComponent.h"
#include "world/components/LifetimeComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/components/WorldGeometryComponent.h"

namespace Kestrum {
namespace {

// Read by the robot that uses it.
Component* CreateNothing(Object&) { return nullptr; }

// Works purely by side effect: the object is hidden and the null result means that no component
// joins it. The flyer volumes and blimp anchors of the table use it, since they stay in the level
// as objects without being drawn.
Component* HideLevelObject(Object& object)
{
    object.SetHidden(true);
    return nullptr;
}

// Shared by the hazard and oil pool steps. The component is added without a SetLifetime or
// Activate call, so it does not start counting here; code that wants the object to expire has to
// make those calls later, as NutPickup::SetTargetPlayer does for a nut.
void AddInactiveLifetime(Object& object)
{
    // A lifetime that is already on the object stays as it is, with its own duration and state,
    // and a second call adds nothing.
    if (object.GetComponentByType(ComponentTypes::Lifetime))
        return;
    object.AddComponent(new (MemoryBudgets::Game) LifetimeComponent());
}

} // namespace

// The steps are independent of one another: a component of another class skips just the network
// place, and an object without an OnlineComponent skips just the rotation, while the particle and
// lifetime components are still seen to.
void FinishHazardObject(Object& object, Component& hazard)
{
    // The cast gives SetNetworkPlaceClass the concrete class instead of the Component base. The
    // place named here is the one in the fourth column of the "HazardObject" row, so the two have
    // to change together.
    if (auto* const component = dynamic_cast<HazardComponent*>(&hazard))
        SetNetworkPlaceClass(object, *component, ComponentTypes::Game);
    // The cast yields null both for an object with no online component and for one of another
    // class, so an object that is not networked passes through. The rotation registered is the one
    // the object has at this moment.
    if (auto* const online = dynamic_cast<OnlineComponent*>(object.GetOnlineComponent()))
        online->RegisterOrientation(object.GetRotation());
    // A particle component that came with the object is kept, because setting a new one would put
    // an empty component in its place.
    if (!object.GetParticleComponent())
        object.SetParticleComponent(new (MemoryBudgets::Particles) FxParticleComponent());
    AddInactiveLifetime(object);
}

// Differs from a hazard in that the caravan travels: its position is registered beside its
// rotation, and no particle or lifetime component is added.
void FinishCaravanObject(Object& object, Component& caravan)
{
    if (auto* const component = dynamic_cast<CaravanComponent*>(&caravan))
        SetNetworkPlaceClass(object, *component, ComponentTypes::Game);
    // The three calls belong together and need the online component, so without one the caravan
    // keeps its network class but replicates neither rotation nor position from here.
    if (auto* const online = dynamic_cast<OnlineComponent*>(object.GetOnlineComponent())) {
        online->RegisterOrientation(object.GetRotation());
        online->RegisterPosition(object.GetPosition(), true);
        // Registering the rotation is not enough for a caravan; this switch has it applied as
        // well. The hazard step registers its rotation without it.
        online->SetApplyOrientation(true);
    }
}

// An oil pool registers neither rotation nor position, so all it needs is its class at the network
// place and a lifetime that can be started later.
void FinishOilPoolObject(Object& object, Component& pool)
{
    if (auto* const component = dynamic_cast<OilPool*>(&pool))
        SetNetworkPlaceClass(object, *component, ComponentTypes::Game);
    AddInactiveLifetime(object);
}

// One step serves three rows of the table, so it has to find out which class it was given. The
// casts are tried as ammo, then health, then buff, and the first match ends the chain; the place
// is therefore set at most once. A new pickup class that shares this step needs its own branch, or
// its place is left unset.
void FinishBuffPickupObject(Object& object, Component& pickup)
{
    // The pickup base's remote calls reach the place through the class's own tag.
    if (auto* const ammo = dynamic_cast<AmmoPickup*>(&pickup))
        SetNetworkPlaceClass(object, *ammo, ComponentTypes::Game);
    else if (auto* const health = dynamic_cast<HealthPickup*>(&pickup))
        SetNetworkPlaceClass(object, *health, ComponentTypes::Game);
    else if (auto* const buff = dynamic_cast<BuffPickup*>(&pickup))
        SetNetworkPlaceClass(object, *buff, ComponentTypes::Game);
}

// Fills the factory in one pass: the level query, then the game's rows, then the caller's. The
// caller's list is read during this call and not kept here, so a temporary braced list is fine,
// and an empty one adds nothing.
void RegisterLevelObjectTypes(const LevelPlayingQuery isPlaying,
                              const std::initializer_list<LevelComponentRow> rowsFromAbove)
{
    SetLevelPlayingQuery(isPlaying);
    // This value in a row's third column makes the component join as a further one, beside what
    // the object has; the other choice, ComponentTypes::Game, gives it the object's game component
    // type.
    const std::int32_t further = JoinsAsFurtherComponent;
    const std::int32_t game = ComponentTypes::Game;
    // Columns are name, creator, joining type, network place and finishing step; a row that stops
    // early takes the defaults of LevelComponentRow for the rest. "OilPool", for example, creates
    // an OilPool, joins it as the game component, uses the game place and then runs
    // FinishOilPoolObject, whereas "NutPickup" stops after the joining type and so names neither
    // place nor step. Where a finishing step sets the class of a place, the fourth column has to
    // name that same place. The smelting pot borrows both from NetworkAnimSyncComponent.
    const LevelComponentRow rows[] = {
        {String("CampfireGenericActor"), &CreateGameLevelComponent<CampfireGameComponent>, game},
        {String("CFM_WeaponComponent"), &WorldWeaponComponent::CreateForLevelObject, game},
        {String("TouchTrigger"), &TouchTriggerComponent::CreateForLevelObject, further},
        {String("Spawn"), &CreateFurtherLevelComponent<SpawnComponent>, further},
        {String("PlayerSpawn"), &PlayerSpawnComponent::CreateForLevelObject, further},
        {String("CheckpointEvent"), &CheckpointEventComponent::CreateForLevelObject, further},
        {String("MusicCue"), &MusicCueEventComponent::CreateForLevelObject, further},
        {String("CampfireMoment"), &CampfireMoment::CreateForLevelObject, further},
        {String("Checkpoint"), &CheckpointComponent::CreateForLevelObject, game},
        {String("Weapon"), &CreateGameLevelComponent<Weapon>, game},
        {String("NutPickup"), &CreateGameLevelComponent<NutPickup>, game},
        {String("RPGPickup"), &CreateGameLevelComponent<RPGPickup>, game, game},
        {String("OilPool"), &CreateGameLevelComponent<OilPool>, game, game, &FinishOilPoolObject},
        {String("BuffPickup"), &CreateGameLevelComponent<BuffPickup>, game, game, &FinishBuffPickupObject},
        {String("HealthPickup"), &CreateGameLevelComponent<HealthPickup>, game, game, &FinishBuffPickupObject},
        {String("AmmoPickup"), &CreateGameLevelComponent<AmmoPickup>, game, game, &FinishBuffPickupObject},
        {String("HazardObject"), &HazardComponent::CreateForLevelObject, game, game, &FinishHazardObject},
        {String("Caravan"), &CreateGameLevelComponent<CaravanComponent>, game, game, &FinishCaravanObject},
        {String("SixPackSpawn"), &CreateNothing},
        {String("FlyerMovementVolume"), &HideLevelObject},
        {String("BlimpAnchorPoint"), &HideLevelObject},
        {String("CatchupEvent"), &CatchupEventComponent::CreateForLevelObject, further},
        {String("CameraEvent"), &CameraEventComponent::CreateForLevelObject, further},
        {String("SpawnEvent"), &SpawnEventComponent::CreateForLevelObject, further},
        {String("EnableDisableCollisionEvent"), &EnableDisableCollisionEventComponent::CreateForLevelObject, further},
        {String("KillboxWaveEvent"), &KillboxWaveEventComponent::CreateForLevelObject, further},
        {String("LightEvent"), &CorvaneLightEventComponent::CreateForLevelObject, further},
        {String("SoundEvent"), &SoundEventComponent::CreateForLevelObject, further},
        {String("ParticleEvent"), &ParticleEventComponent::CreateForLevelObject, further},
        {String("AnimTriggeredEventComponent"), &AnimTriggeredEventComponent::CreateForLevelObject, further},
        {String("KilledRobotsTrigger"), &KilledRobotsTrigger::CreateForLevelObject, further},
        {String("EventTrigger"), &EventTriggerComponent::CreateForLevelObject, further},
        {String("DefaultWorldGeometry"), &CreateGameLevelComponent<WorldGeometryComponent>, game},
        {String("DynamicWorldGeometry"), &CreateGameLevelComponent<DynamicWorldGeometry>, game},
        {String("WorldDamage"), &WorldDamageComponent::CreateForLevelObject, further},
        // The game's own: robots standing in the level and seats.
        {String("GroundRobot"), &Robot::CreateForLevelObject, game},
        {String("Seat"), &SeatComponent::CreateForLevelObject, further},
        {String("PlayerInteraction"), &PlayerInteractionComponent::CreateForLevelObject, further,
         PlayerInteractionComponent::NetworkPlace, &PlayerInteractionComponent::FinishLevelObject},
        // Dispensers and terminals, used through the object's "PlayerInteraction" section.
        {String("Dispenser"), &CreateGameLevelComponent<ItemDispenserComponent>, game, game},
        {String("PlayerUIInteraction"), &CreateGameLevelComponent<ScreenInteractionComponent>, game, game},
        // Tutorial texts by range and by event.
        {String("TutorialPopup"), &TutorialPopupComponent::CreateForLevelObject, further},
        {String("TutorialPopupEvent"), &TutorialPopupEventComponent::CreateForLevelObject, further},
        // Machinery on a clock the host keeps in step.
        {String("NetworkAnimSyncComponent"), &NetworkAnimSyncComponent::CreateForLevelObject, further,
         NetworkAnimSyncComponent::NetworkPlace, &NetworkAnimSyncComponent::FinishLevelObject},
        {String("PistonSmeltingPotComponent"), &PistonSmeltingPotComponent::CreateForLevelObject, further,
         NetworkAnimSyncComponent::NetworkPlace, &NetworkAnimSyncComponent::FinishLevelObject},
        // Spawner doors, objects carried by level objects and lights made by code.
        {String("AnimatedSpawnerObject"), &CreateGameLevelComponent<AnimatedSpawnerComponent>, game, game},
        {String("AttachedObjects"), &CorvaneDependencyComponent::CreateForLevelObject, further},
        {String("ProgrammerLightControl"), &ProgrammerLightControlComponent::CreateForLevelObject, further},
    };
    for (const LevelComponentRow& row : rows)
        RegisterLevelComponentType(row);
    // The rows from the folders above come last, so the game's own names are already registered
    // when they arrive.
    for (const LevelComponentRow& row : rowsFromAbove)
        RegisterLevelComponentType(row);
}

} // namespace Kestrum
