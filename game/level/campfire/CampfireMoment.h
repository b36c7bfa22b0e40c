#pragma once

#include "core/objects/ObjectHandle.h"
#include "core/text/HString.h"
#include "core/text/String.h"
#include "fx/engine/FxReference.h"
#include "fx/engine/FxUserData.h"
#include "fx/engine/IPreviewHandler.h"
#include "game/characters/ICampfireActor.h"
#include "game/level/StaticCallIdentity.h"
#include "world/components/EventComponent.h"

#include <cstdint>
#include <memory>

namespace Lumora {
class FxInstance;
}

namespace Kestrum {

class NetworkManager;
class NurbsCurve;
class Object;

// A scripted scene placed in a level: on its event it takes over its actors (players, robots, plain objects) and
// plays an effect whose tracks drive them, the camera and the level; when the effect has played out it hands
// everything back and fires its end event. The effect instance carries the moment as its user data, so every
// track finds its moment.
class CampfireMoment : public EventComponent, public IPreviewHandler, public IFxUserData, public ICampfireActorHolder {
public:
    static constexpr std::int32_t ActorSlotCount = 14;
    static constexpr std::int32_t FirstPlayerSlot = 10;
    static constexpr std::int32_t AnchorCount = 11;

    // State bits.
    static constexpr std::uint32_t LeaveEndSuspended = 0x01;
    static constexpr std::uint32_t LeaveEndsMoment = 0x02;
    static constexpr std::uint32_t EndRequested = 0x04;
    static constexpr std::uint32_t Previewing = 0x08;
    static constexpr std::uint32_t Started = 0x10;
    static constexpr std::uint32_t Ended = 0x20;
    static constexpr std::uint32_t Ending = 0x40;
    static constexpr std::uint32_t Destroying = 0x80;

    CampfireMoment();
    ~CampfireMoment() override;

    bool NeedsTick() const override { return true; }
    std::int32_t GetUpdatePriority() const override;
    void Tick(float seconds) override;
    void LoadSettings(const IniSection& section) override;
    void OnPostLoad() override;
    bool CanActivate() override;
    void ClientActivate() override;
    bool HandlePreview(Lumora::Manager& manager, const void* bankImage, const char* fxName,
                       Lumora::FxInstance& instance) override;

    // Actors and anchors, as the tracks use them.
    ICampfireActor* GetActor(std::int32_t slot);
    void SetActor(std::int32_t slot, ICampfireActor* actor);
    void ReleaseActor(ICampfireActor& actor) override;
    void OnActorLeftPrematurely(ICampfireActor& actor) override;
    void OnActorDestroyed(ICampfireActor& actor) override;
    float GetRotationAngle() const override;
    Object* GetAnchorObject(std::int32_t anchor) const;
    // The level curve named by "CampfireSpline"; null when none.
    const NurbsCurve* GetSplineObject() const { return m_pSplineCurve; }
    bool IsPreviewing() const { return (m_uState & Previewing) != 0; }
    void SuspendActorLeaveEnd() { m_uState |= LeaveEndSuspended; }
    void ResumeActorLeaveEnd() { m_uState &= ~LeaveEndSuspended; }
    const String& GetSpawnType() const { return m_spawnType; }
    const HString& GetSpawnTag() const { return m_spawnTag; }

    bool IsRunning() const;
    std::uint32_t GetState() const { return m_uState; }
    std::uint32_t GetSlotFlags(std::int32_t slot) const;
    // The object names the "Actor"/"Anchor" keys gave; empty outside the slots.
    String GetActorName(std::int32_t slot) const;
    String GetAnchorName(std::int32_t anchor) const;
    const String& GetEndEventName() const { return m_endEventName; }
    std::int32_t GetEndEventId() const { return m_iEndEventId; }
    const FxReference& GetEffectReference() const { return m_effect; }
    // The moment's effect instance; null when there is none.
    Lumora::FxInstance* GetEffectHandle() const { return m_pEffect.get(); }
    // The diagnostic report of the last post-load.
    const String& GetReport() const { return m_report; }
    Net::NetworkIDObject& GetNetworkObject() { return m_identity.GetIdentity(); }

    static bool IsPlayerSlot(std::int32_t slot) { return slot >= FirstPlayerSlot && slot < ActorSlotCount; }
    static String GetActorSlotName(std::int32_t slot);
    static String GetAnchorSlotName(std::int32_t anchor);
    // The moments that exist, in the order they were made.
    static std::uint32_t GetMomentCount();
    static CampfireMoment* GetMoment(std::uint32_t index);
    // True while any moment plays (not a preview).
    static bool IsAnyRunning();
    static void BindRemoteCalls(NetworkManager& network);
    // The handler of "CampfireMoment::ClientActivate": only on a client and only from its host.
    void ReceiveClientActivate();
    // The manager the moment calls through (the process's one until set); binds the call there.
    void SetNetworkManager(NetworkManager* network) { m_identity.SetNetworkManager(network); }
    std::uint32_t GetRefusedCallCount() const { return m_uRefusedCalls; }

    void End(bool skipRuntimeUpdate);
    void Reset(bool skipRuntimeUpdate);
    void FastForwardEffect(float seconds);
    void FastForwardToEnd();

    // The steps bounding a fast-forward, whatever the instance's timeline says.
    static constexpr float FastForwardStep = 0.1f;
    static constexpr std::uint32_t MaxFastForwardSteps = 6000;
    // Reads the slot index from the rest of an "Actor"/"Anchor" key (the prefix compared ignoring case): leading
    // blanks, then decimal digits only. False when the rest does not start with a digit or the number reaches
    // the bound.
    static bool ParseSlotKey(const char* key, const char* prefix, std::uint32_t bound, std::uint32_t& index);

    // Creates the dormant instance of the effect with this moment as its user data; false (started and ended
    // set) when the bank is not loaded or has no such effect.
    bool StartEffect();
    void StopEffect(bool skipRuntimeUpdate);
    void ReleaseAllActors();
    void NotifyTracksPostLoad();

    static Component* CreateForLevelObject(Object& object);

private:
    void ApplyEndRequestRule();
    const char* GetOwnerName() const;

    std::uint32_t m_auSlotFlags[ActorSlotCount] = {};
    ICampfireActor* m_apActors[ActorSlotCount] = {};
    String m_actorNames[ActorSlotCount];
    ObjectHandle m_anchors[AnchorCount];
    String m_anchorNames[AnchorCount];
    FxReference m_effect;
    String m_endEventName;
    std::int32_t m_iEndEventId = -1;
    String m_spawnType;
    HString m_spawnTag;
    const NurbsCurve* m_pSplineCurve = nullptr;
    std::unique_ptr<Lumora::FxInstance> m_pEffect;
    StaticCallIdentity m_identity;
    std::uint32_t m_uState = 0;
    std::uint32_t m_uRefusedCalls = 0;
    bool m_bPreviewHandlerRegistered = false;
    String m_report;
};

} // namespace Kestrum
