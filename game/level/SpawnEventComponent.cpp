/*
 * Turns a fired event into changes on spawners that were looked up by name beforehand. Loading
 * reads the name lists and timings, the post-load step resolves the names into spawner entries,
 * activation restarts the clock, and each tick then applies the entries. The timings are indexed
 * by name until the post-load step and by resolved spawner after it, so loading has to come first
 * and activation last.
 */
#include "game/level/SpawnEventComponent.h"

#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "game/level/LevelEventLists.h"
#include "game/level/SpawnComponent.h"
#include "game/level/SpawnManager.h"
#include "world/components/LevelComponentFactory.h"

namespace Kestrum {

SpawnEventComponent::SpawnEventComponent() : EventComponent(String("Unknown SpawnEventComponent")) {}

SpawnEventComponent::~SpawnEventComponent() = default;

void SpawnEventComponent::LoadSettings(const IniSection& section)
{
    EventComponent::LoadSettings(section);
    ReadLevelNameList(section, String("TriggeredSpawns"), m_triggeredNames);
    ReadLevelNameList(section, String("DisabledSpawns"), m_disabledNames);
    ReadLevelNameList(section, String("PermanentlyDisabledSpawns"), m_permanentlyDisabledNames);
    ReadLevelNumberList(section, String("SpawnTimings"), m_timings);
    // OnPostLoad reads a timing at each triggered name's index, so the counts must match; with no
    // timings, the spawners start together.
    if (!m_timings.IsEmpty() && m_timings.GetSize() != m_triggeredNames.GetSize())
        m_timings.Clear();
}

void SpawnEventComponent::Resolve(const String& name, SpawnerList& out) const
{
    const SpawnManager* const manager = SpawnManager::GetInstance();
    if (!manager)
        return;
    Vector<SpawnComponent*, MemoryBudgets::Game> found;
    manager->FindSpawnersByName(name, GetOwner(), found);
    for (SpawnComponent* const spawner : found) {
        ResolvedSpawner entry;
        entry.spawner = spawner;
        if (const Object* const object = spawner->GetOwner())
            entry.object = object->GetHandle();
        out.PushBack(entry);
    }
}

// The raw spawner pointer may outlive its object, so the handle is checked before the pointer is
// handed out for use.
SpawnComponent* SpawnEventComponent::Live(const ResolvedSpawner& entry)
{
    return entry.object.GetPtr() ? entry.spawner : nullptr;
}

void SpawnEventComponent::OnPostLoad()
{
    EventComponent::OnPostLoad();
    m_triggered.Clear();
    m_disabled.Clear();
    m_permanentlyDisabled.Clear();
    const bool timed = !m_timings.IsEmpty();
    Vector<float, MemoryBudgets::Game> timings;
    for (std::uint32_t index = 0; index < m_triggeredNames.GetSize(); ++index) {
        const std::uint32_t before = m_triggered.GetSize();
        Resolve(m_triggeredNames[index], m_triggered);
        // One name can resolve to several spawners, or none. With timings 1 and 5, where the first
        // name finds two spawners and the second one, the list becomes 1, 1, 5, parallel to
        // m_triggered.
        if (timed) {
            for (std::uint32_t added = before; added < m_triggered.GetSize(); ++added)
                timings.PushBack(m_timings[index]);
        }
    }
    if (timed)
        m_timings = timings;
    for (const String& name : m_disabledNames)
        Resolve(name, m_disabled);
    for (const String& name : m_permanentlyDisabledNames)
        Resolve(name, m_permanentlyDisabled);
    for (const ResolvedSpawner& entry : m_triggered)
        entry.spawner->SetRequiresTrigger(true);
}

void SpawnEventComponent::ClientActivate()
{
    m_bActive = true;
    m_fElapsed = 0.0f;
    UpdateOwnerTickState();
}

void SpawnEventComponent::Tick(const float seconds)
{
    if (!m_bActive)
        return;
    const bool timed = !m_timings.IsEmpty();
    for (std::uint32_t index = 0; index < m_triggered.GetSize(); ++index) {
        SpawnComponent* const spawner = Live(m_triggered[index]);
        if (!spawner)
            continue;
        // The window includes its start but not its end, so consecutive ticks neither skip nor
        // repeat a timing. At 1.0 elapsed with a 0.5 step, a timing of 1.5 waits for the next
        // tick.
        if (!timed || (m_fElapsed <= m_timings[index] && m_timings[index] < m_fElapsed + seconds))
            spawner->SetActivated(true);
    }
    // Runs after the triggering loop, so a spawner in both lists ends the tick deactivated.
    for (const ResolvedSpawner& entry : m_disabled) {
        if (SpawnComponent* const spawner = Live(entry)) {
            spawner->SetActivated(false);
            spawner->SetRequiresTrigger(true);
        }
    }
    for (const ResolvedSpawner& entry : m_permanentlyDisabled) {
        if (SpawnComponent* const spawner = Live(entry))
            spawner->DisablePermanently();
    }
    m_fElapsed += seconds;
}

Component* SpawnEventComponent::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<SpawnEventComponent>(object);
}

} // namespace Kestrum
