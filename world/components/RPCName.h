#pragma once

#include "core/text/HString.h"

#include <cstdint>

namespace Kestrum {

// Every remote call the game sends between peers is named by a constant that pairs the call's text name
// ("Class::Method") with the one-byte id written on the wire. The ids are the positions in this one
// ordered list, so both peers of a session, running the same program, agree on them whatever the order of
// static initialisation. New calls go at the end of the list.
#define KESTRUM_RPC_NAME_LIST(X) \
    X(CampfireMoment, ClientActivate) \
    X(Campfire_FxSpawnRobot, ClientActivate) \
    X(Campfire_FxTriggerActorEvent, ClientActivate) \
    X(Weapon, ClientFire) \
    X(Weapon, ServerFire) \
    X(Weapon, ClientCreateProjectile) \
    X(Weapon, RemoteStopContinuousFiringEffects) \
    X(Projectile, ClientExplode) \
    X(Projectile, AttachedToObject) \
    X(Projectile, ClientPlayImpactEffect) \
    X(Projectile, ClientDestroy) \
    X(Projectile, ClientDestroyWithImpactEffect) \
    X(Projectile, ClientReceiveHomingTaget) \
    X(Projectile, ServerRequestHomingTaget) \
    X(Character, Died) \
    X(Character, ClientReceiveWeapon) \
    X(Character, ServerDamageableGeometryServerTakeSlideDamage) \
    X(Player, TeleportToPosition) \
    X(Player, ServerStartEquippingWeaponByIndex) \
    X(Player, PlayMeleeFailedEffects) \
    X(Player, PlayMeleeDeflectEffects) \
    X(Player, Revived) \
    X(Player, ClientAcknowledgeMove) \
    X(Player, ClientCorrectMove3D) \
    X(Player, ClientCorrectMove2D) \
    X(Player, ServerMove) \
    X(Player, ApplyDamageAcceleration) \
    X(Player, Stun) \
    X(Player, PlayTakeDamageEffects) \
    X(Player, UseHealthPack) \
    X(Player, RemoteEquipRPGItem) \
    X(Player, ClearRPGItems) \
    X(Player, ServerEquipWeapon) \
    X(Player, ClientSwitchToWeapon) \
    X(Player, ClientAttachToRobot) \
    X(Player, ClientDettachFromRobot) \
    X(Player, ClientAttachToObject) \
    X(Player, ClientDettachFromObject) \
    X(Player, InitiateRevive) \
    X(Player, CancelRevive) \
    X(Player, CompletedRevive) \
    X(Player, ClientReceiveLevelStats) \
    X(Player, ServerReceivePlayerProgress) \
    X(Player, ClientReceivePlayerProgress) \
    X(Player, ShowLevelSelectScreen) \
    X(Player, ShowInventoryScreen) \
    X(Player, SwitchToPrimaryWeapon) \
    X(Player, ClientPickupRPGItem) \
    X(Player, ClientPickupWeapon) \
    X(Player, NotifyLevelEndRank) \
    X(Player, CompletedPunchManyBullets) \
    X(Player, RemoteSetPendingTeleport) \
    X(Player, RemoteTeleportComplete) \
    X(Player, PlayTeleportEffects) \
    X(Player, ClientSetTelportPosition) \
    X(Player, ClientPlayBuffRunningOutEffect) \
    X(Player, PlayUseHealthPackFailEffects) \
    X(ComboInfo, IncrementComboLevel) \
    X(ComboInfo, DecrementComboLevel) \
    X(ComboInfo, AddComboPoints) \
    X(Robot, Explode) \
    X(Robot, Crumble) \
    X(Robot, Ragdoll) \
    X(Robot, LeaveCampfirePrematurely) \
    X(Robot, ClientSpawnFuelTank) \
    X(Robot, ClientDropNuts) \
    X(Robot, ClientDropOilPool) \
    X(Robot, ClientTakeDamage_Damager) \
    X(Robot, ClientTakeDamage_NonDamager) \
    X(Robot, ClientTakeAreaOfEffectDamage) \
    X(Robot, ClientConnectSpawnComp) \
    X(Robot, ClientBehaviorPlayEffect) \
    X(Robot, ClientDestroyOwnerNoDeathEffects) \
    X(Robot, ClientSpawnAttachedRobot) \
    X(Robot, ClientDiedDropNuts) \
    X(Robot, ClientSetCarriedBy) \
    X(Robot, ClientBehaviorReceiveAggroTarget) \
    X(Robot, ApplyDamageAcceleration) \
    X(Robot, ClientReceiveDesiredVolumeLocation) \
    X(Robot, AddHazardTookDamageNumber) \
    X(Robot, ClientFixHeldRobotAndSpawner) \
    X(CorvaneCamera, ClientTransition) \
    X(CorvaneCamera, ClientDisableTransition) \
    X(CorvaneCamera, ServerDisableTransition) \
    X(CorvaneGameApp, ClientLevelStarted) \
    X(CorvaneGameApp, ClientLevelCompleted) \
    X(CorvaneGameApp, RPC_InternalClientReceivePlayer) \
    X(CorvaneGameApp, ClientExitToLobby) \
    X(CorvaneGameApp, ServerSwitchToLevel) \
    X(CorvaneGameApp, ClientCreateDrop) \
    X(CorvaneGameApp, ServerReceivePlayerProgress) \
    X(CorvaneGameApp, AddSuccessfulInviter) \
    X(CorvaneGameApp, ClientWaitInProgress) \
    X(CorvaneGameApp, ClientTriggerEvent) \
    X(CorvaneGameApp, ClientReceivePlayerCountForGameplayInitialization) \
    X(CorvaneGameApp, ClientReceiveQuickmatchListName) \
    X(CorvaneGameApp, ClientReceiveQuickmatchCountdownTime) \
    X(TallyScreen, ServerLeaderboardFlushComplete) \
    X(TallyScreen, ClientLeaderboardFlushesComplete) \
    X(CorvaneGameApp, ServerResendWeaponInformation) \
    X(CorvaneGameApp, ClientUpdateQoSConnections) \
    X(CorvaneGameApp, ServerReceiveAverageQoSPing) \
    X(CorvaneGameApp, ClientReceiveHostMigrationTarget) \
    X(CorvaneGameApp, ServerConfirmHostMigrationTargetReceived) \
    X(CorvaneGameApp, ClientReceiveHostMigrationLevel) \
    X(CorvaneGameApp, ServerConfirmHostMigrationLevel) \
    X(CorvaneGameApp, ServerResendDynamicRobotSpawnInformation) \
    X(CorvaneGameApp, ClientReceiveUpdatedPlayerID) \
    X(SpawnComponent, ClientSpawnRobot) \
    X(Pickup, ClientOnPickup) \
    X(NutPickup, ClientSetTargetPlayer) \
    X(EnableDisableCollisionEventComponent, ClientActivate) \
    X(EnableDisableCollisionEventComponent, ServerActivate) \
    X(KillboxWaveEventComponent, StartWave) \
    X(KillboxWaveEventComponent, EndWave) \
    X(KillboxWaveEventComponent, ClientReceiveCurrentWave) \
    X(PlayerInteractionComponent, PlayInteractEffects) \
    X(PlayerInteractionComponent, SetEnabled) \
    X(PlayerInteractionComponent, ClientActivate) \
    X(CaravanGameMode, ClientCaravanCompleted) \
    X(CaravanGameMode, ClientCaravanFailed) \
    X(HazardComponent, PlayHitEffect) \
    X(NetworkAnimSyncComponent, ClientReceiveTimeUpdate) \
    X(RoomBossBaseComponent, ClientTurnOnScriptedAnimParam) \
    X(RoomBossBaseComponent, PlayPreEmergeEffects) \
    X(RoomBossBaseComponent, PlayPreRetractEffects) \
    X(GameInfo, ClientReceiveBuildVersion) \
    X(GameInfo, ClientReceiveLevelNameAndMissionIndex) \
    X(GameInfo, ClientReceivePreviousLevelNameAndMissionIndex) \
    X(GameInfo, ClientReceiveDifficultyLevel) \
    X(GameInfo, ServerFinishedLoadingLevel) \
    X(GameInfo, ClientKicked) \
    X(SessionInterface, RPC_InternalGlobalUserSignOut) \
    X(SessionInterface, RPC_InternalGlobalUserDataClientToServer) \
    X(SessionInterface, RPC_InternalGlobalUserDataServerToClient)

namespace RPCNames {
enum Id : std::uint8_t {
#define KESTRUM_RPC_NAME_ID(Class, Method) Class##_##Method,
    KESTRUM_RPC_NAME_LIST(KESTRUM_RPC_NAME_ID)
#undef KESTRUM_RPC_NAME_ID
};
} // namespace RPCNames

// One remote-call name: the interned text and its id on the wire.
class RPCName {
public:
    RPCName() = default;
    RPCName(HString name, std::uint8_t id)
        : m_name(name)
        , m_id(id)
    {
    }

    HString GetName() const { return m_name; }
    std::uint8_t GetId() const { return m_id; }

private:
    HString m_name;
    std::uint8_t m_id = 0;
};

// A table of names with the ids 0, 1, 2, ... in list order.
class RPCNameTable {
public:
    static constexpr std::uint32_t MaxNames = 255;

    // Interns the texts in order. False, with a message naming the count, when there are more than
    // MaxNames (one-byte ids would repeat); the table is then left empty.
    bool Build(const char* const* texts, std::uint32_t count);
    std::uint32_t GetCount() const { return m_count; }
    // Null past the end.
    const RPCName* Find(std::uint32_t id) const { return id < m_count ? &m_names[id] : nullptr; }
    // The text of the name with that id, "unknown" when there is none.
    const char* GetIdName(std::uint32_t id) const;

private:
    RPCName m_names[MaxNames];
    std::uint32_t m_count = 0;
};

// Builds the game's table from KESTRUM_RPC_NAME_LIST; called once at start-up, before any remote call is
// registered. False with a message when the list does not fit.
bool InitializeRPCNames();
std::uint32_t GetRPCNameCount();
// The constant of a listed call (the table is built on first use when start-up has not built it).
const RPCName& GetRPCName(RPCNames::Id id);
// The text of the call with that id, "unknown" when none has it; the remote-call layer's hook for
// printing call ids.
const char* GetRPCIdName(std::uint8_t id);

} // namespace Kestrum
