#pragma once

#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/text/String.h"
#include "world/components/OnlineComponent.h"

#include <cstdint>

namespace Kestrum {

class Component;
class IniFile;
class Object;

// Level objects describe their components in settings: every section whose "ObjectType" names a registered
// type makes one component, which then loads that section. The world registers its generic components
// ("Animation", "Attachment", "Flipbook", "Lifetime", "LightEvent", "Model", "Rotation", "ScrollingTexture",
// "VisibilityEvent"); the game registers its own and may replace any of these. Main thread only.

// Makes the component, joins it to the object (typed slot or further components) and returns it; null
// when it makes none.
using LevelComponentCreator = Component* (*)(Object& object);
// A row's further steps, run once the component has joined and, for a networked row, been registered.
using LevelComponentFinisher = void (*)(Object& object, Component& component);
// Whether a level is being played; objects made before play starts take their network ids on every peer.
using LevelPlayingQuery = bool (*)();

// The plain creators: a new component of the class (budget "Game") joined as a further component, or as the
// object's game component.
template <typename ComponentClass>
Component* CreateFurtherLevelComponent(Object& object)
{
    Component* const component = new (MemoryBudgets::Game) ComponentClass();
    object.AddComponent(component);
    return component;
}
template <typename ComponentClass>
Component* CreateGameLevelComponent(Object& object)
{
    Component* const component = new (MemoryBudgets::Game) ComponentClass();
    object.SetGameComponent(component);
    return component;
}

// Where a row's component joins its object: a typed slot (ComponentTypes::Game, Model, ...) or the further
// components. A row of unknown join is not checked against a filled slot.
constexpr std::int32_t JoinsAsFurtherComponent = -1;
constexpr std::int32_t JoinUnknown = -2;
// A row whose component the factory registers with no network place.
constexpr std::int32_t NotNetworked = -1;

struct LevelComponentRow {
    String typeName;
    LevelComponentCreator creator = nullptr;
    std::int32_t join = JoinUnknown;
    // The network sub-object place the component is registered in once it has joined.
    std::int32_t networkPlace = NotNetworked;
    LevelComponentFinisher finish = nullptr;
};

// Adds the row, or gives an existing row of that name the new one. Names compare exactly.
void RegisterLevelComponentType(const LevelComponentRow& row);
void RegisterLevelComponentType(const String& typeName, LevelComponentCreator creator);
// The world's row comes back for a name the world registers; any other name is removed.
void UnregisterLevelComponentType(const String& typeName);
bool IsLevelComponentTypeRegistered(const String& typeName);

// The game tells the factory whether a level is being played; null (the default) answers no.
void SetLevelPlayingQuery(LevelPlayingQuery query);
bool IsLevelBeingPlayed();
// A new level: each unknown "ObjectType" is reported once again.
void ForgetReportedLevelComponentTypes();

// Registers the component in the given network sub-object place of the object's online component, made
// when missing, and marks the object's network set-up pending. A place that already holds a component keeps
// it: the second registration is refused with a message and the result is false.
bool RegisterNetworkedComponent(Object& object, Component& component, std::int32_t place);
// The sub-object of the owner's online component at the place, when this component is the one registered there;
// null otherwise (no owner, no online component, or another component in the place).
Net::NetworkIDObject* FindNetworkPlaceOf(const Component& component, std::int32_t place);
// Gives the place's sub-object the component's own class, so that remote calls of that class find it; nothing
// when the place holds another component.
template <typename ComponentClass>
void SetNetworkPlaceClass(Object& object, ComponentClass& component, const std::int32_t place)
{
    auto* const online = dynamic_cast<OnlineComponent*>(object.GetOnlineComponent());
    Net::NetworkIDObject* const subObject = online ? online->GetNetworkObject(place) : nullptr;
    if (subObject && subObject->GetParent() == static_cast<void*>(static_cast<Component*>(&component)))
        subObject->SetParent(&component);
}

// The component of the registered type, joined to the object; null for a name nobody registered, for a
// row that makes nothing, and for a game or particle component when that slot is already filled (the first
// one stays; a replaced one would be left without an owner).
Component* CreateComponent(const String& typeName, Object& object);
// One component per section with a registered "ObjectType", in file order, each loaded from its section;
// a second section for a typed slot filled by an earlier section is refused with a message, and an unknown
// type is reported once per level. Then, for a level object (asLevelObject) without a game component, a
// "DefaultWorldGeometry" (if registered) loaded from "DefaultSection": objects the game makes from templates get
// their game component from the code that makes them. Then the network set-up (ids on every peer while no level
// is played, else from the authority) and the announcement of a new animation component. A prototype keeps both
// pending for its copies.
void CreateComponentsFromIni(Object& object, const IniFile& data, bool asPrototype, bool asLevelObject = true);
// CreateComponentsFromIni on the object's own settings (its mesh's merged with its content's, its own keys
// winning); nothing when it has none.
void CreateObjectComponents(Object& object);
// The network and animation set-up a prototype left pending, run for a copy of it: its online component
// takes its ids as CreateComponentsFromIni gives them, and both flags are cleared.
void FinishCopiedObjectSetup(Object& object);

} // namespace Kestrum
