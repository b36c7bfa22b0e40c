#pragma once

#include "core/containers/Vector.h"
#include "core/text/String.h"
#include "world/components/GameComponent.h"

#include <cstdint>

namespace Kestrum {

class Component;
class IniSection;
class Object;

// A place the players come back to ("Checkpoint"): the spawn manager keeps the level's checkpoints in order and
// the players' respawn records of the last one reached. Reaching it (Activate) makes it the active checkpoint,
// revives the dead players once on the host and plays its activation effect, sound and request on its effect
// object in place of the idle ones.
class CheckpointComponent : public GameComponent {
public:
    CheckpointComponent();
    ~CheckpointComponent() override;

    void LoadSettings(const IniSection& section) override;
    void OnPostLoad() override;

    void Activate();
    bool IsActivated() const { return m_activated; }

    // The player spawn object's name for that player place (scope-qualified); empty past the list.
    String GetSpawnName(std::uint32_t index) const;
    const Vector<String, MemoryBudgets::Game>& GetSpawnNames() const { return m_spawnNames; }
    // -1 without an override.
    std::int32_t GetOrderOverride() const { return m_orderOverride; }
    bool IsBeginLevel() const { return m_beginLevel; }

    // The factory's creator: the object's game component.
    static Component* CreateForLevelObject(Object& object);

private:
    Vector<String, MemoryBudgets::Game> m_spawnNames;
    std::int32_t m_orderOverride = -1;
    bool m_activated = false;
    bool m_beginLevel = false;
};

} // namespace Kestrum
