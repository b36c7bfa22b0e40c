#pragma once

#include "core/containers/Vector.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "world/components/EventComponent.h"

namespace Kestrum {

class IniSection;
class Object;
class SpawnComponent;

// Starts spawners when its event fires ("SpawnEvent"): every spawner of the objects "TriggeredSpawns" names,
// all at once or each at its "SpawnTimings" second after the event; "DisabledSpawns" are held off and
// "PermanentlyDisabledSpawns" closed for good from then on. The triggered spawners wait for the event rather
// than for a player coming near.
class SpawnEventComponent : public EventComponent {
public:
    SpawnEventComponent();
    ~SpawnEventComponent() override;

    // The three name lists and "SpawnTimings"; timings whose count differs from the triggered names' are
    // dropped.
    void LoadSettings(const IniSection& section) override;
    // Resolves the names to spawners (each timing given to every spawner of its name).
    void OnPostLoad() override;
    // Ticked once active.
    bool NeedsTick() const override { return m_bActive; }
    void Tick(float seconds) override;
    // Starts (or restarts) the schedule.
    void ClientActivate() override;

    bool IsActive() const { return m_bActive; }
    float GetElapsed() const { return m_fElapsed; }
    std::uint32_t GetTriggeredSpawnerCount() const { return m_triggered.GetSize(); }
    const Vector<float, MemoryBudgets::Game>& GetTimings() const { return m_timings; }

    static Component* CreateForLevelObject(Object& object);

private:
    // A resolved spawner with its object, so that a spawner whose object has gone is skipped.
    struct ResolvedSpawner {
        SpawnComponent* spawner = nullptr;
        ObjectHandle object;
    };
    using SpawnerList = Vector<ResolvedSpawner, MemoryBudgets::Game>;
    using NameList = Vector<String, MemoryBudgets::Game>;

    // Every spawner of the named object, appended.
    void Resolve(const String& name, SpawnerList& out) const;
    static SpawnComponent* Live(const ResolvedSpawner& entry);

    NameList m_triggeredNames;
    NameList m_disabledNames;
    NameList m_permanentlyDisabledNames;
    SpawnerList m_triggered;
    SpawnerList m_disabled;
    SpawnerList m_permanentlyDisabled;
    Vector<float, MemoryBudgets::Game> m_timings;
    float m_fElapsed = 0.0f;
    bool m_bActive = false;
};

} // namespace Kestrum
