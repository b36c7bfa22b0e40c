#pragma once

#include "core/containers/HashTable.h"
#include "core/containers/Vector.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/HString.h"
#include "game/settings/EffectSettings.h"
#include "world/components/GameComponent.h"

#include <cstdint>

namespace Kestrum {

class Object;
class Robot;
class RobotBehavior;

namespace Net {
class NetworkIDObject;
}

// One part of a room boss: a level object that emerges into the fight and retracts again on the room-boss
// coordinator's command, with a pause and an effect before each move, an "Emerge" animation parameter, scripted
// animation parameters of which one at a time is on, and a flag telling the robots attached to it to come out.
// Its decisions run on the host; clients follow its replicated flags ("Emerge", "AttachedRobotsEmerge") and its
// three remote calls, which travel through the part object's network sub-object 0.
class RoomBossBaseComponent : public GameComponent, public IAnimationChangeListener {
public:
    static constexpr std::uint16_t InvalidParameterId = 0xFFFF;
    // The longest parameter name a remote call may carry.
    static constexpr std::size_t MaxParameterNameLength = 64;
    static constexpr std::int32_t RemoteCallSubObject = 0;

    RoomBossBaseComponent();
    ~RoomBossBaseComponent() override;

    HString GetTypeName() const override;
    // The level object factory's creators of "RoomBossOverlord" and "RoomBossTurret": the object's game component.
    static Component* CreateOverlordForLevelObject(Object& object);
    static Component* CreateTurretForLevelObject(Object& object);
    static void BindRemoteCalls();
    // The part becomes the object's game component, with an online component of its own (replicated set and
    // remote-call sub-object) that takes static ids while the level is built.
    static void JoinObject(RoomBossBaseComponent& part, Object& object);

    bool NeedsTick() const override { return true; }
    void BeginShutdown() override;
    // Host: the pre-emerge and pre-retract timers.
    void Tick(float dt) override;
    // "EmergeDuration", "HideParent", "PreEmergePauseDuration", "PreRetractPauseDuration", "PreEmergeEffect",
    // "PreRetractEffect"; listens to "global.Const_OverlordKilled" (registered when absent).
    void LoadSettings(const IniSection& section) override;
    // With "HideParent" the owner object is hidden.
    void OnPostLoad() override;
    // A replicated flag arrived; a byte that is no bool keeps the last good flag.
    void HandleEvent(HString name) override;
    void RegisterReplicatedVariables() override;
    void InitializeAnimationControlParameters() override;
    // The level's animation component arrived after the part: the ids are looked up again.
    void OnAnimationComponentChanged(Component* animation) override;
    void OnObjectDetached(ObjectHandle child) override;

    // The coordinator's "Emerge" (true) and "Retract" (false) steps; cancels a pending move.
    void BeginEmergeOrRetract(bool emerge);
    // The name joins the table (with the invalid id when the part's network lacks it).
    virtual void RegisterScriptedAnimParam(HString name);
    // Exactly the named parameter on. On the host the call is also sent to the clients.
    virtual void ClientTurnOnScriptedAnimParam(HString name);
    virtual void ClearScriptedAnimParams();
    virtual void OnScriptedAnimParamMissing(HString name) { (void)name; }
    virtual void OnOverlordKilled() {}
    // The effect on the owner object; on the host also sent to the clients.
    virtual void PlayPreEmergeEffects();
    virtual void PlayPreRetractEffects();
    virtual void SetAttachedRobotsEmerge(bool emerge);
    virtual void SetEmerge(bool emerge);

    // The remote calls' handlers: only the host's calls, and only for a listed parameter of bounded length.
    void ReceiveTurnOnScriptedAnimParam(const char* name);
    void ReceivePreEmergeEffects();
    void ReceivePreRetractEffects();
    // A remote call's parameter text: a name of the table of 1 to MaxParameterNameLength bytes.
    bool FindListedParameter(const char* text, HString& name) const;

    bool IsEmerged() const { return m_bEmerged; }
    bool GetAttachedRobotsEmerge() const { return m_bAttachedRobotsEmerge; }
    bool IsHidingParent() const { return m_bHideParent; }
    float GetEmergeDuration() const { return m_fEmergeDuration; }
    float GetAttachCountdown() const { return m_fAttachCountdown; }
    float GetPreEmergePause() const { return m_fPreEmergePause; }
    float GetPreRetractPause() const { return m_fPreRetractPause; }
    float GetPreEmergeTimer() const { return m_fPreEmergeTimer; }
    float GetPreRetractTimer() const { return m_fPreRetractTimer; }
    std::uint16_t GetEmergeParameterId() const { return m_uEmergeId; }
    std::uint32_t GetScriptedParameterCount() const { return m_scriptedParameters.GetSize(); }
    // InvalidParameterId for a name not in the table, too.
    std::uint16_t GetScriptedParameterId(HString name) const;
    bool HasScriptedParameter(HString name) const { return m_scriptedParameters.Contains(name); }
    // The attached robots as listed now (dead handles are dropped at the next walk).
    std::uint32_t GetAttachedRobotCount() const { return m_attachedRobots.GetSize(); }
    ObjectHandle GetAttachedRobot(std::uint32_t index) const;
    // How often each effect was started here, and the remote calls this part refused.
    std::uint32_t GetPreEmergeEffectCount() const { return m_uPreEmergeEffects; }
    std::uint32_t GetPreRetractEffectCount() const { return m_uPreRetractEffects; }
    std::uint32_t GetRefusedCallCount() const { return m_uRefusedCalls; }
    Net::NetworkIDObject* GetRemoteCallTarget() const;

protected:
    // Drops the handles of destroyed objects.
    void DropDeadHandles();
    // The live robot of a listed handle; null for a dead one.
    static Robot* LivingRobotOf(ObjectHandle handle);
    static RobotBehavior* BehaviorOf(ObjectHandle handle, std::int32_t typeCode);
    bool AddAttachedRobot(ObjectHandle handle);
    // Host, while the attached robots are to emerge: true at the tick the attach countdown runs out, once.
    bool AttachCountdownEnds(float dt);
    // Drops the handles of destroyed objects, then visits the behaviour of each listed robot of that type (only
    // the living ones when livingOnly).
    template <typename Kind, typename Visit>
    void ForEachAttached(const std::int32_t typeCode, const bool livingOnly, Visit visit)
    {
        DropDeadHandles();
        for (const ObjectHandle handle : m_attachedRobots) {
            if (livingOnly && !LivingRobotOf(handle))
                continue;
            if (auto* const behavior = static_cast<Kind*>(BehaviorOf(handle, typeCode)))
                visit(*behavior);
        }
    }
    void LogChange(const char* what) const;
    String GetOwnerName() const;
    // The names of the table, for the subclasses' robots.
    Vector<HString, MemoryBudgets::Game> GetScriptedParameterNames() const;

    Vector<ObjectHandle, MemoryBudgets::Game> m_attachedRobots;
    float m_fAttachCountdown = 0.0f;

private:
    void SetParameter(std::uint16_t id, bool value);
    void StopListening();
    void SendToClients(std::uint32_t callId, const char* argument);

    bool m_bEmerged = false;
    bool m_bAttachedRobotsEmerge = false;
    std::uint16_t m_uEmergeId = InvalidParameterId;
    HashTable<HString, std::uint16_t, MemoryBudgets::Game> m_scriptedParameters;
    float m_fEmergeDuration = 0.0f;
    bool m_bHideParent = false;
    float m_fPreEmergePause = 0.0f;
    float m_fPreEmergeTimer = -1.0f;
    float m_fPreRetractPause = 0.0f;
    float m_fPreRetractTimer = -1.0f;
    EffectSettings m_preEmergeEffect;
    EffectSettings m_preRetractEffect;

    bool m_bLastGoodEmerged = false;
    bool m_bLastGoodAttachedRobotsEmerge = false;
    std::int32_t m_iOverlordKilledEvent = -1;
    std::uint32_t m_uPreEmergeEffects = 0;
    std::uint32_t m_uPreRetractEffects = 0;
    std::uint32_t m_uRefusedCalls = 0;
};

// A part whose attached robots are overlords.
class RoomBossOverlordComponent : public RoomBossBaseComponent {
public:
    HString GetTypeName() const override;
    // Host: the attach countdown, then the living overlords emerge.
    void Tick(float dt) override;
    // An overlord is marked a room-boss robot, listed, given the table's names and told to emerge or idle.
    void OnObjectAttached(ObjectHandle child) override;
    void RegisterScriptedAnimParam(HString name) override;
    void ClientTurnOnScriptedAnimParam(HString name) override;
    void SetAttachedRobotsEmerge(bool emerge) override;
    virtual void ClearAttachedRobotParameters();
};

// A part whose attached robots are turrets.
class RoomBossTurretComponent : public RoomBossBaseComponent {
public:
    HString GetTypeName() const override;
    // Host: the attach countdown, then the living turrets emerge.
    void Tick(float dt) override;
    // A turret is marked a room-boss robot, listed, made invincible, given the table's names and told to emerge
    // or retract.
    void OnObjectAttached(ObjectHandle child) override;
    void RegisterScriptedAnimParam(HString name) override;
    void ClientTurnOnScriptedAnimParam(HString name) override;
    // Host: turret parts retract when the overlord dies.
    void OnOverlordKilled() override;
    void SetAttachedRobotsEmerge(bool emerge) override;
    virtual void ClearAttachedRobotParameters();
};

} // namespace Kestrum
