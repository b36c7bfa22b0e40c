#pragma once

#include "core/text/HString.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class IniSection;
class Object;

// Component type indices; each selects an object's typed slot (0 to 8) or names a further component.
namespace ComponentTypes {
enum Type : std::int32_t {
    Animation = 0,
    Attachment = 1,
    Game = 2,
    Light = 3,
    Model = 4,
    Movement = 5,
    Particle = 6,
    PhysXActor = 7,
    Online = 8,
    Unknown = 9,
    Flipbook = 10,
    Lifetime = 11,
    KilledRobotsTrigger = 12,
    TouchTrigger = 13,
    EventTrigger = 14,
    Event = 15,
    Spawn = 16,
    WorldDamage = 17,
    Dependency = 18,
    PhysXDamageCollision = 19,
    LightEvent = 20,
    HitscanTracer = 21,
    ScrollingTexture = 22,
    LightControl = 23,
    ProgrammerLightControl = 24,
    PlayerInteraction = 26,
    Rotation = 27,
    TutorialPopup = 28,
    NetworkAnimSync = 29,
    Count = 30,
};
} // namespace ComponentTypes

// The name of a component type index; "UnknownComponent" for 9, 25, 28 and anything outside 0 to 29.
String ComponentTypeToString(std::int32_t type);

// An event sampled from an object's animation, or a value an object broadcasts to its components.
struct AnimationEvent {
    HString name;
    std::int32_t value = 0;
};

// The base of everything attached to an Object. The object that holds a component owns it; the world's
// and the game's components derive from this class.
//
// Tick contract (the scene manager carries it out): each frame it collects, from every object with
// FlagHasTickingComponent, each component whose NeedsTick is true, visiting the typed slots 1, 2, 3, 4,
// 5, 8, 6, 7, then the further components in list order, then the animation slot (0). The list is sorted
// by GetUpdatePriority, stable, ascending, and run one priority group at a time: Tick on every member
// that is not shutting down, then PostTick on every member. NeedsTick and GetUpdatePriority may be asked
// from a worker while the main thread is elsewhere, so they read only the component's own state.
class Component {
public:
    static constexpr std::int32_t DefaultUpdatePriority = 150;

    Component(std::int32_t type, const String& name);
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // A new component of the same kind and settings, owned by the caller; null in the base.
    virtual Component* Clone() const;
    // True keeps the owner's flag 0x4 set and the component in the per-frame work; false in the base.
    virtual bool NeedsTick() const;
    // Lower ticks earlier.
    virtual std::int32_t GetUpdatePriority() const;
    // Sets the shutting-down flag; never undone.
    virtual void BeginShutdown();
    virtual void Tick(float seconds);
    virtual void PostTick(float seconds);
    // Takes the section's name as the component's name.
    virtual void LoadSettings(const IniSection& section);
    // Runs once after loading; sets the post-loaded flag. Overrides call the base.
    virtual void OnPostLoad();
    // The owner's name, a backslash and the component's name; the name alone without an owner.
    virtual String GetFullName() const;
    virtual String GetName() const;
    // "Unknown Component" in the base.
    virtual HString GetTypeName() const;
    virtual void HandleEvent(HString eventName);
    // Receives what the owner dispatches or broadcasts (Object::BroadcastToComponents).
    virtual void OnAnimationEvent(AnimationEvent event);
    virtual void SetOwner(Object* owner);

    Object* GetOwner() const { return m_owner; }
    std::int32_t GetType() const { return m_type; }
    bool IsShuttingDown() const { return m_isShuttingDown; }
    bool IsPostLoaded() const { return m_isPostLoaded; }
    // Makes the owner, when there is one, recompute its flags after this component's NeedsTick changed.
    void UpdateOwnerTickState();

protected:
    void SetName(const String& name) { m_name = name; }

private:
    Object* m_owner = nullptr;
    const std::int32_t m_type;
    String m_name;
    bool m_isShuttingDown = false;
    bool m_isPostLoaded = false;
};

} // namespace Kestrum
