#pragma once

#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "world/components/EventComponent.h"

namespace Kestrum {

class Component;
class IniSection;
class Object;

// Reaching a checkpoint by a named event ("CheckpointEvent"): its event activates the checkpoint of the object
// named by "Checkpoint" (found in the owner's scope), on every peer whose event fires.
class CheckpointEventComponent : public EventComponent {
public:
    CheckpointEventComponent();
    ~CheckpointEventComponent() override;

    void LoadSettings(const IniSection& section) override;
    void OnPostLoad() override;
    void ClientActivate() override;

    const String& GetCheckpointName() const { return m_checkpointName; }
    ObjectHandle GetCheckpointObject() const { return m_checkpoint; }

    // The factory's creator: a further component of the object.
    static Component* CreateForLevelObject(Object& object);

private:
    String m_checkpointName;
    ObjectHandle m_checkpoint;
};

} // namespace Kestrum
