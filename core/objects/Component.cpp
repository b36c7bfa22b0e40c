/*
 * Supplies the neutral behaviour that concrete components override: no clone, no tick and empty
 * event handlers. The base itself keeps only the owner pointer, the type, the name and two flags
 * that are set here and not cleared again. An object attaches a component through SetOwner; from
 * then on a component whose NeedsTick answer changes calls UpdateOwnerTickState, so that the owner
 * recomputes its flags.
 */
#include "core/objects/Component.h"

#include "core/objects/Object.h"
#include "core/settings/IniSection.h"

namespace Kestrum {

String ComponentTypeToString(std::int32_t type)
{
    // Indexed by type, so every entry must stay at its enum value: the placeholder at 25 is what
    // keeps 26 on "PlayerInteractionComponent".
    static const char* const names[ComponentTypes::Count] = {
        "AnimationComponent",
        "AttachmentComponent",
        "GameComponent",
        "Light",
        "Model",
        "MovementComponent",
        "ParticleComponent",
        "PhysXActorComponent",
        "OnlineComponent",
        "UnknownComponent",
        "Flipbook",
        "Lifetime",
        "KilledRobotsTrigger",
        "TouchTrigger",
        "EventTrigger",
        "Event",
        "SpawnComponent",
        "WorldDamageComponent",
        "DependencyComponent",
        "PhysXDamageCollisionComponent",
        "LightEventComponent",
        "HitscanTracerComponent",
        "ScrollingTextureComponent",
        "LightControlComponent",
        "ProgrammerLightControlComponent",
        "UnknownComponent",
        "PlayerInteractionComponent",
        "Rotation",
        "UnknownComponent",
        "NetworkAnimSyncComponent",
    };
    if (type < 0 || type >= ComponentTypes::Count)
        return String("UnknownComponent");
    return String(names[type]);
}

Component::Component(std::int32_t type, const String& name)
    : m_type(type)
    , m_name(name)
{
}

Component::~Component()
{
    m_owner = nullptr;
}

Component* Component::Clone() const
{
    return nullptr;
}

bool Component::NeedsTick() const
{
    return false;
}

std::int32_t Component::GetUpdatePriority() const
{
    return DefaultUpdatePriority;
}

void Component::BeginShutdown()
{
    m_isShuttingDown = true;
}

void Component::Tick(float)
{
}

void Component::PostTick(float)
{
}

void Component::LoadSettings(const IniSection& section)
{
    m_name = section.GetName();
}

void Component::OnPostLoad()
{
    // Object::OnPostLoad tests this flag, so an override that left out the base call would run
    // again on the next pass.
    m_isPostLoaded = true;
}

String Component::GetFullName() const
{
    if (!m_owner)
        return m_name;
    return m_owner->GetName() + "\\" + m_name;
}

String Component::GetName() const
{
    return m_name;
}

HString Component::GetTypeName() const
{
    // Built on the first call and shared by later ones.
    static const HString typeName("Unknown Component");
    return typeName;
}

void Component::HandleEvent(HString)
{
}

void Component::OnAnimationEvent(AnimationEvent)
{
}

void Component::SetOwner(Object* owner)
{
    m_owner = owner;
}

void Component::UpdateOwnerTickState()
{
    if (m_owner)
        m_owner->RefreshFlags();
}

} // namespace Kestrum
