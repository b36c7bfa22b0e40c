#pragma once

#include "online/RPCArguments.h"
#include "world/components/RPCName.h"

#include <cstdint>
#include <tuple>

namespace Kestrum {

// Priority, reliability and ordering channel of a registered remote call.
struct RPCSendOptions {
    std::int32_t priority = Net::HighPriority;
    std::int32_t reliability = Net::ReliableOrdered;
    std::int8_t orderingChannel = 0;
};

// Who may send a call, checked on receipt before its handler runs. Host: the call runs only on a client and
// only when the host sent it. Client: only on the authority, from a connected client. Any: from any
// connected machine; the handler checks the sender where it matters.
enum class RPCSender : std::uint8_t {
    Host = 0,
    Client = 1,
    Any = 2,
};

// The settings of every remote call, in registration order: the game information's 6 and the session's 3
// calls first, then the game's. Columns: the call's name constant, priority, reliability, ordering channel,
// sender rule and the argument types in call order (text is const char*, a RakNet string a String). The
// two robot calls whose handlers also take a damage record send their flag alone.
#define KESTRUM_RPC_SETTINGS_LIST(X) \
    X(GameInfo_ClientReceiveBuildVersion, 1, 3, 2, Host, std::uint32_t, std::uint32_t, std::uint32_t) \
    X(GameInfo_ClientReceiveLevelNameAndMissionIndex, 1, 3, 2, Host, const char*, std::uint16_t) \
    X(GameInfo_ClientReceivePreviousLevelNameAndMissionIndex, 1, 3, 2, Host, const char*, std::uint16_t) \
    X(GameInfo_ClientReceiveDifficultyLevel, 1, 3, 2, Host, std::uint32_t) \
    X(GameInfo_ServerFinishedLoadingLevel, 1, 3, 2, Client, const char*, std::uint16_t) \
    X(GameInfo_ClientKicked, 1, 3, 2, Host) \
    X(SessionInterface_RPC_InternalGlobalUserSignOut, 1, 3, 2, Client, std::int32_t) \
    X(SessionInterface_RPC_InternalGlobalUserDataClientToServer, 1, 3, 2, Client, GlobalUserData) \
    X(SessionInterface_RPC_InternalGlobalUserDataServerToClient, 1, 3, 2, Host, std::int32_t, GlobalUserData) \
    X(CampfireMoment_ClientActivate, 2, 3, 0, Host) \
    X(Campfire_FxSpawnRobot_ClientActivate, 2, 3, 0, Host, std::uint16_t, std::uint64_t, const char*) \
    X(Campfire_FxTriggerActorEvent_ClientActivate, 2, 3, 0, Host) \
    X(Weapon_ClientFire, 2, 2, 5, Host, std::uint16_t, ButtonEventType) \
    X(Weapon_ServerFire, 2, 2, 5, Client, float, ButtonEventType) \
    X(Weapon_ClientCreateProjectile, 2, 2, 5, Host, std::uint16_t, Vector2D, Vector2D, float, float, float) \
    X(Weapon_RemoteStopContinuousFiringEffects, 2, 2, 5, Any) \
    X(Projectile_ClientExplode, 2, 3, 5, Host, Vector3D) \
    X(Projectile_AttachedToObject, 2, 2, 5, Any) \
    X(Projectile_ClientPlayImpactEffect, 3, 0, 5, Host, Vector3D, std::uint16_t) \
    X(Projectile_ClientDestroy, 2, 3, 5, Host) \
    X(Projectile_ClientDestroyWithImpactEffect, 2, 3, 5, Host, Vector3D, std::uint16_t) \
    X(Projectile_ClientReceiveHomingTaget, 2, 3, 5, Host, std::uint16_t) \
    X(Projectile_ServerRequestHomingTaget, 2, 3, 5, Client) \
    X(Character_Died, 2, 3, 0, Any) \
    X(Character_ClientReceiveWeapon, 2, 2, 0, Host, const char*, std::uint16_t, std::uint64_t) \
    X(Character_ServerDamageableGeometryServerTakeSlideDamage, 3, 2, 0, Client, std::uint32_t, float, Vector3D, Vector3D, const char*) \
    X(Player_TeleportToPosition, 2, 3, 2, Client, Vector3D, bool, bool) \
    X(Player_ServerStartEquippingWeaponByIndex, 2, 3, 2, Client, std::uint32_t) \
    X(Player_PlayMeleeFailedEffects, 3, 0, 2, Host) \
    X(Player_PlayMeleeDeflectEffects, 3, 0, 2, Host, Vector3D, Quaternion) \
    X(Player_Revived, 2, 3, 2, Host, bool) \
    X(Player_ClientAcknowledgeMove, 2, 0, 2, Host, std::uint16_t) \
    X(Player_ClientCorrectMove3D, 2, 0, 2, Host, std::uint16_t, std::uint16_t, Vector3D, Vector3D) \
    X(Player_ClientCorrectMove2D, 2, 0, 2, Host, std::uint16_t, std::uint16_t, Vector2D, Vector3D) \
    X(Player_ServerMove, 2, 0, 2, Client, PlayerMove) \
    X(Player_ApplyDamageAcceleration, 2, 2, 2, Host, Vector3D) \
    X(Player_Stun, 2, 3, 2, Host, float, bool) \
    X(Player_PlayTakeDamageEffects, 3, 0, 2, Host, Vector3D, Quaternion, std::uint16_t, float, std::uint32_t, bool) \
    X(Player_UseHealthPack, 2, 3, 2, Any, bool) \
    X(Player_RemoteEquipRPGItem, 2, 3, 2, Any, const char*) \
    X(Player_ClearRPGItems, 2, 3, 2, Any) \
    X(Player_ServerEquipWeapon, 1, 3, 2, Client, const char*) \
    X(Player_ClientSwitchToWeapon, 2, 3, 2, Host, const char*) \
    X(Player_ClientAttachToRobot, 2, 3, 2, Host, std::uint16_t, std::uint16_t, Vector3D, Vector3D) \
    X(Player_ClientDettachFromRobot, 2, 3, 2, Host, Vector3D, Vector3D) \
    X(Player_ClientAttachToObject, 2, 3, 2, Host) \
    X(Player_ClientDettachFromObject, 2, 3, 2, Host) \
    X(Player_InitiateRevive, 2, 3, 2, Any) \
    X(Player_CancelRevive, 2, 3, 2, Any) \
    X(Player_CompletedRevive, 2, 3, 2, Host) \
    X(Player_ClientReceiveLevelStats, 1, 3, 2, Host, LevelStats) \
    X(Player_ServerReceivePlayerProgress, 1, 3, 2, Client, CareerStats, Net::BitStream, Net::BitStream, Net::BitStream) \
    X(Player_ClientReceivePlayerProgress, 1, 3, 2, Host, CareerStats, Net::BitStream) \
    X(Player_ShowLevelSelectScreen, 2, 3, 2, Host) \
    X(Player_ShowInventoryScreen, 2, 3, 2, Host) \
    X(Player_SwitchToPrimaryWeapon, 2, 3, 2, Any) \
    X(Player_ClientPickupRPGItem, 3, 2, 2, Host, const char*) \
    X(Player_ClientPickupWeapon, 3, 2, 2, Host, const char*) \
    X(Player_NotifyLevelEndRank, 2, 3, 2, Host, std::uint32_t) \
    X(Player_CompletedPunchManyBullets, 2, 2, 2, Host) \
    X(Player_RemoteSetPendingTeleport, 3, 0, 2, Any, Vector3D, float) \
    X(Player_RemoteTeleportComplete, 2, 2, 2, Any) \
    X(Player_PlayTeleportEffects, 3, 0, 2, Host) \
    X(Player_ClientSetTelportPosition, 2, 3, 2, Host, Vector3D, bool) \
    X(Player_ClientPlayBuffRunningOutEffect, 3, 0, 2, Host, std::uint32_t) \
    X(Player_PlayUseHealthPackFailEffects, 3, 0, 2, Host) \
    X(ComboInfo_IncrementComboLevel, 3, 2, 0, Host) \
    X(ComboInfo_DecrementComboLevel, 3, 2, 0, Host) \
    X(ComboInfo_AddComboPoints, 3, 2, 0, Host, std::int32_t) \
    X(Robot_Explode, 2, 3, 3, Host, bool) \
    X(Robot_Crumble, 3, 3, 3, Host, bool) \
    X(Robot_Ragdoll, 3, 3, 3, Host, bool) \
    X(Robot_LeaveCampfirePrematurely, 2, 3, 3, Host) \
    X(Robot_ClientSpawnFuelTank, 2, 2, 3, Host, std::uint16_t, std::uint64_t) \
    X(Robot_ClientDropNuts, 2, 3, 3, Host, std::uint32_t) \
    X(Robot_ClientDropOilPool, 2, 3, 3, Host, std::uint16_t, std::uint64_t, Vector3D) \
    X(Robot_ClientTakeDamage_Damager, 3, 0, 3, Host, Vector3D, std::uint64_t) \
    X(Robot_ClientTakeDamage_NonDamager, 3, 0, 3, Host, std::uint64_t) \
    X(Robot_ClientTakeAreaOfEffectDamage, 3, 0, 3, Host, float, std::uint16_t) \
    X(Robot_ClientConnectSpawnComp, 2, 3, 3, Host, std::uint16_t) \
    X(Robot_ClientBehaviorPlayEffect, 3, 0, 3, Host, std::uint32_t) \
    X(Robot_ClientDestroyOwnerNoDeathEffects, 2, 3, 3, Host) \
    X(Robot_ClientSpawnAttachedRobot, 2, 3, 3, Host, const char*, const char*, Vector3D, Quaternion, std::uint16_t) \
    X(Robot_ClientDiedDropNuts, 2, 3, 3, Host, std::uint32_t) \
    X(Robot_ClientSetCarriedBy, 2, 3, 3, Host, std::uint16_t, Vector3D) \
    X(Robot_ClientBehaviorReceiveAggroTarget, 2, 3, 3, Host, std::uint16_t) \
    X(Robot_ApplyDamageAcceleration, 2, 3, 3, Host, Vector3D) \
    X(Robot_ClientReceiveDesiredVolumeLocation, 2, 3, 3, Host, Vector2D, Vector2D, Vector2D) \
    X(Robot_AddHazardTookDamageNumber, 3, 0, 3, Host) \
    X(Robot_ClientFixHeldRobotAndSpawner, 2, 3, 3, Host, std::uint16_t, std::uint16_t, const char*) \
    X(CorvaneCamera_ClientTransition, 2, 3, 0, Host, std::uint32_t, float) \
    X(CorvaneCamera_ClientDisableTransition, 2, 3, 0, Host, std::uint32_t) \
    X(CorvaneCamera_ServerDisableTransition, 2, 3, 0, Client, std::uint32_t) \
    X(CorvaneGameApp_ClientLevelStarted, 1, 3, 2, Host, const char*) \
    X(CorvaneGameApp_ClientLevelCompleted, 0, 3, 2, Host, std::int8_t) \
    X(CorvaneGameApp_RPC_InternalClientReceivePlayer, 1, 3, 2, Host, std::uint32_t, std::uint16_t, std::uint64_t, Vector3D) \
    X(CorvaneGameApp_ClientExitToLobby, 1, 3, 2, Host) \
    X(CorvaneGameApp_ServerSwitchToLevel, 1, 3, 2, Client, String, std::uint16_t) \
    X(CorvaneGameApp_ClientCreateDrop, 2, 2, 0, Host, std::uint16_t, std::uint64_t, const char*, const char*, Vector3D, Vector3D, bool, std::uint32_t, std::uint32_t) \
    X(CorvaneGameApp_ServerReceivePlayerProgress, 2, 3, 2, Client, std::uint32_t, CareerStats) \
    X(CorvaneGameApp_AddSuccessfulInviter, 3, 2, 0, Any, PlatformUserId) \
    X(CorvaneGameApp_ClientWaitInProgress, 2, 3, 0, Host) \
    X(CorvaneGameApp_ClientTriggerEvent, 2, 3, 0, Host, const char*) \
    X(CorvaneGameApp_ClientReceivePlayerCountForGameplayInitialization, 2, 3, 0, Host, std::int32_t) \
    X(CorvaneGameApp_ClientReceiveQuickmatchListName, 2, 3, 0, Host, const char*) \
    X(CorvaneGameApp_ClientReceiveQuickmatchCountdownTime, 2, 3, 0, Host, float) \
    X(CorvaneGameApp_ServerResendWeaponInformation, 1, 3, 0, Client, std::uint64_t) \
    X(TallyScreen_ServerLeaderboardFlushComplete, 1, 3, 0, Client) \
    X(TallyScreen_ClientLeaderboardFlushesComplete, 1, 3, 0, Host) \
    X(CorvaneGameApp_ClientUpdateQoSConnections, 1, 3, 0, Host) \
    X(CorvaneGameApp_ServerReceiveAverageQoSPing, 1, 3, 0, Client, std::int32_t) \
    X(CorvaneGameApp_ClientReceiveHostMigrationTarget, 1, 3, 0, Host, Net::NetworkGuid, PlatformDependentSessionInfo) \
    X(CorvaneGameApp_ServerConfirmHostMigrationTargetReceived, 1, 3, 0, Client, Net::NetworkGuid) \
    X(CorvaneGameApp_ClientReceiveHostMigrationLevel, 1, 3, 0, Host, String, std::uint16_t) \
    X(CorvaneGameApp_ServerConfirmHostMigrationLevel, 1, 3, 0, Client, Net::NetworkGuid, String, std::uint16_t) \
    X(CorvaneGameApp_ServerResendDynamicRobotSpawnInformation, 1, 3, 0, Client, std::uint64_t) \
    X(CorvaneGameApp_ClientReceiveUpdatedPlayerID, 1, 3, 0, Host, std::uint32_t, std::uint16_t, std::uint64_t, std::uint16_t, std::uint64_t, std::uint16_t, std::uint64_t, Vector3D) \
    X(SpawnComponent_ClientSpawnRobot, 2, 3, 0, Host, const char*, std::uint16_t) \
    X(Pickup_ClientOnPickup, 2, 2, 0, Host, std::uint16_t) \
    X(NutPickup_ClientSetTargetPlayer, 2, 3, 3, Host, std::uint16_t) \
    X(EnableDisableCollisionEventComponent_ClientActivate, 2, 2, 0, Host) \
    X(EnableDisableCollisionEventComponent_ServerActivate, 2, 2, 0, Client) \
    X(KillboxWaveEventComponent_StartWave, 2, 3, 0, Any) \
    X(KillboxWaveEventComponent_EndWave, 2, 3, 0, Any) \
    X(KillboxWaveEventComponent_ClientReceiveCurrentWave, 2, 3, 0, Host, std::int32_t) \
    X(PlayerInteractionComponent_PlayInteractEffects, 3, 0, 0, Any, std::int32_t) \
    X(PlayerInteractionComponent_SetEnabled, 2, 3, 0, Any, bool) \
    X(PlayerInteractionComponent_ClientActivate, 2, 3, 0, Host) \
    X(CaravanGameMode_ClientCaravanCompleted, 2, 3, 0, Host, float, float) \
    X(CaravanGameMode_ClientCaravanFailed, 2, 3, 0, Host, float, float) \
    X(HazardComponent_PlayHitEffect, 3, 0, 0, Any, Vector3D, std::uint16_t, std::uint16_t) \
    X(NetworkAnimSyncComponent_ClientReceiveTimeUpdate, 2, 1, 6, Host, float) \
    X(RoomBossBaseComponent_ClientTurnOnScriptedAnimParam, 2, 3, 4, Host, const char*) \
    X(RoomBossBaseComponent_PlayPreEmergeEffects, 3, 0, 4, Host) \
    X(RoomBossBaseComponent_PlayPreRetractEffects, 3, 0, 4, Host)

// The calls of the engine's own classes: the first ones of the list.
constexpr std::uint32_t EngineRPCCount = 9;

struct RPCCallSettings {
    RPCNames::Id id;
    RPCSendOptions options;
    RPCSender sender;
    std::uint8_t argumentCount;
    // The argument types as written in the list, for the call table's hash.
    const char* argumentTypes;
};

// The whole list, in registration order.
const RPCCallSettings* GetRPCCallSettings(std::uint32_t& count);
// The entry of a call; null for an id that is not in the list.
const RPCCallSettings* FindRPCCallSettings(std::uint8_t id);

// A 32-bit FNV-1a hash over every call's name, id, settings, sender rule and argument types in list order:
// two programs with different call tables have different hashes.
std::uint32_t GetRPCTableHash();

// The argument types of a call, as a tuple type: RPCSignature<RPCNames::Player_ServerMove>::Arguments.
template <RPCNames::Id Id>
struct RPCSignature;

#define KESTRUM_RPC_SIGNATURE(Id, Priority, Reliability, Channel, Sender, ...) \
    template <> \
    struct RPCSignature<RPCNames::Id> { \
        using Arguments = std::tuple<__VA_ARGS__>; \
    };
KESTRUM_RPC_SETTINGS_LIST(KESTRUM_RPC_SIGNATURE)
#undef KESTRUM_RPC_SIGNATURE

class NetworkManager;

// Register the calls of the engine's classes (the game information and the session), of the platform (none
// on the PC) and of the game, each with its settings; a call whose class binds no handler yet is registered
// unbound, and a message for it is dropped as not registered.
void RegisterEngineRPCs(NetworkManager& network);
void RegisterPlatformRPCs(NetworkManager& network);
void RegisterGameRPCs(NetworkManager& network);

} // namespace Kestrum
