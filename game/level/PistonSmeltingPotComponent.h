#pragma once

#include "core/containers/Vector.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "engine/sound/SoundEvent.h"
#include "game/level/NetworkAnimSyncComponent.h"

#include <cstdint>

namespace Kestrum {

class IniSection;

// A factory machine on the shared clock of its sync base, run by every peer alike from the synced time: after its
// "InitialDelay" it starts a cycle every "CycleTime" seconds. A piston slams, alternating its two active states,
// and switches its floor plates' lights to stop, then to go at "PistonRedLightTime" into the cycle; a smelting
// pot pours and, at set moments of the cycle, starts and stops its fire events and switches its splash zone's
// collision off and on. A machine without a positive cycle time runs no cycle.
class PistonSmeltingPotComponent : public NetworkAnimSyncComponent {
public:
    enum MachineType : std::int32_t { Piston = 0, SmeltingPot = 1, Unknown = 2 };
    static constexpr std::uint16_t NoAnimId = 0xFFFF;

    // What the machine's section gives.
    struct Settings {
        std::int32_t type = Unknown;
        float initialDelay = 0.0f;
        float cycleTime = -1.0f;
        bool hideParent = true;
        SoundEventRef cycleSound;
        String pistonObjectName;
        String pistonActiveStateNames[2];
        String pistonActiveParentStateName;
        Vector<String, MemoryBudgets::Game> floorPlateNames;
        float redLightTime = -1.0f;
        String redLightStopStateName;
        String redLightGoStateName;
        String redLightParentStateName;
        String smelterObjectName;
        String smelterCollisionObjectName;
        String smelterInitialStateName;
        String smelterInitialStateParentName;
        String smelterPourRequestName;
        String startFireEventName;
        String stopFireEventName;
        float startFireTime = -1.0f;
        float stopFireTime = -1.0f;
        float collisionOffTime = -1.0f;
        float collisionOnTime = -1.0f;
    };

    PistonSmeltingPotComponent();
    // Releases the fire event names.
    ~PistonSmeltingPotComponent() override;

    Component* Clone() const override;
    // The component base; "Type", "InitialDelay", "CycleTime", "HideParent", "StartCycleSoundEvent", then the keys
    // of the type ("Piston..." or "Smelter...", the fire and collision times).
    void LoadSettings(const IniSection& section) override;
    // The sync base, then the named objects and their animation ids; the smelter takes its initial state and its
    // collision object's collision goes off; the fire events are scoped and held.
    void OnPostLoad() override;
    // The cycle at the synced time, then the base's.
    void ApplyTime() override;

    // One step of the cycle at the synced time t; true when a new cycle started.
    bool RunCycle(float t);

    const Settings& GetSettings() const { return m_settings; }
    std::int32_t GetMachineType() const { return m_settings.type; }
    bool HasCycle() const;
    float GetElapsed() const { return m_fElapsed; }
    float GetPhase() const { return m_fPhase; }
    std::uint32_t GetCycleCount() const { return m_uCycles; }
    // The piston's state for its next slam: true selects the first active state.
    bool IsNextPistonStateFirst() const { return m_bNextPistonStateFirst; }
    const String& GetStartFireEvent() const { return m_startFireEvent; }
    const String& GetStopFireEvent() const { return m_stopFireEvent; }
    ObjectHandle GetPistonObject() const { return m_hPiston; }
    ObjectHandle GetSmelterObject() const { return m_hSmelter; }
    ObjectHandle GetSmelterCollisionObject() const { return m_hSmelterCollision; }
    const Vector<ObjectHandle, MemoryBudgets::Game>& GetFloorPlates() const { return m_floorPlates; }

    // The factory's creator; the sync base's finishing step serves the machine too.
    static Component* CreateForLevelObject(Object& object);

private:
    void LoadPistonSettings(const IniSection& section);
    void LoadSmelterSettings(const IniSection& section);
    void ResetPhase();
    void ResolvePiston();
    void ResolveSmelter();
    void ReleaseFireEvents();
    void StartPistonCycle();
    void SetFloorPlates(std::uint16_t state, const char* light);
    void StartSmelterCycle();
    void RunSmelterActions(float previousPhase, bool newCycle);
    void FireEvent(const String& name, const char* what);
    void SetSmelterCollision(bool enabled);
    void PlayCycleSound(const Object& at);

    Settings m_settings;
    float m_fElapsed = -1.0f;
    float m_fPhase = -1.0f;
    std::uint32_t m_uCycles = 0;
    SoundEvent m_cycleSound;

    ObjectHandle m_hPiston;
    std::uint16_t m_uPistonStateIds[2] = {NoAnimId, NoAnimId};
    std::uint16_t m_uPistonParentId = NoAnimId;
    Vector<ObjectHandle, MemoryBudgets::Game> m_floorPlates;
    std::uint16_t m_uRedLightStopId = NoAnimId;
    std::uint16_t m_uRedLightGoId = NoAnimId;
    std::uint16_t m_uRedLightParentId = NoAnimId;
    bool m_bNextPistonStateFirst = true;
    bool m_bPlatesShowGo = false;

    ObjectHandle m_hSmelter;
    ObjectHandle m_hSmelterCollision;
    std::uint16_t m_uSmelterInitialStateId = NoAnimId;
    std::uint16_t m_uSmelterInitialParentId = NoAnimId;
    std::uint16_t m_uSmelterPourRequestId = NoAnimId;
    String m_startFireEvent;
    String m_stopFireEvent;
    bool m_bFireEventsHeld = false;
};

} // namespace Kestrum
