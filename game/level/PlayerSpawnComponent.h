#pragma once

#include "core/objects/Component.h"

namespace Kestrum {

class Object;

// Marks a player spawn point ("PlayerSpawn"): after loading it hides its object and hands it to the spawn manager.
class PlayerSpawnComponent : public Component {
public:
    PlayerSpawnComponent();

    void OnPostLoad() override;

    // The factory's creator: a further component of the object.
    static Component* CreateForLevelObject(Object& object);
};

} // namespace Kestrum
