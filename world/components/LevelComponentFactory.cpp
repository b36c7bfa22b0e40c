/*
 * Turns settings sections into components by looking up each section's type name in a table of
 * rows and running the row's creator. The table starts as a copy of the world's own rows, which
 * registration may replace and unregistration brings back. CreateFromRow is the common path: it
 * guards typed slots, creates, registers the network place and runs the finisher, in that order.
 * Network ids and the animation announcement wait behind pending flags on the object until its
 * components have been made, and a prototype leaves those flags raised for its copies.
 */
#include "world/components/LevelComponentFactory.h"

#include "core/containers/Vector.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/AttachmentComponent.h"
#include "world/components/FlipbookComponent.h"
#include "world/components/LifetimeComponent.h"
#include "world/components/LightEventComponent.h"
#include "world/components/ModelComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/components/RotationComponent.h"
#include "world/components/ScrollingTextureComponent.h"
#include "world/components/VisibilityEventComponent.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Kestrum {
namespace {

using TypeList = Vector<LevelComponentRow, MemoryBudgets::Game>;

// Unknown type names reported since the level began; a level naming more stops being reported.
constexpr std::uint32_t MaxReportedUnknownTypes = 256;

// While this is null, IsLevelBeingPlayed answers false, so network ids are assigned as they are
// before play.
LevelPlayingQuery g_levelPlayingQuery = nullptr;

Component* CreateFactoryAttachment(Object& object)
{
    // The old attachment is taken off first, so the slot is empty when the new one is set.
    if (object.GetAttachmentComponent())
        object.RemoveAttachmentComponent();
    Component* const component = new (MemoryBudgets::Game) AttachmentComponent();
    object.SetAttachmentComponent(component);
    return component;
}

Component* CreateFactoryModel(Object& object)
{
    // The model it replaces goes to the object's scene for deletion rather than being left unowned.
    Component* const component = new (MemoryBudgets::Rendering) ModelComponent(String("Unknown ModelComponent"));
    object.SetModelComponent(component, true);
    return component;
}

Component* CreateFactoryLifetime(Object& object)
{
    // Active before its section loads, so a section without "Active" gives a running lifetime.
    LifetimeComponent* const component = new (MemoryBudgets::Game) LifetimeComponent();
    component->Activate();
    object.AddComponent(component);
    return component;
}

Component* CreateFactoryAnimation(Object& object)
{
    AnimationComponent* const component = new (MemoryBudgets::Animation) AnimationComponent();
    component->SetLevelPlaced(true);
    // The animation it replaces goes to the object's scene for deletion rather than being left unowned.
    object.RemoveAnimationComponent();
    object.SetAnimationComponent(component);
    // The object's game and damage components hear of it once all of its components are made.
    object.SetAnimationChangePending(true);
    return component;
}

// The unchanging master rows. Types() works on a copy, so a row the game has replaced can still be
// restored from here. The join value tells CreateFromRow which typed slot to guard; further
// components have none and may repeat.
const TypeList& WorldTypes()
{
    static const TypeList types = [] {
        TypeList list;
        const std::int32_t further = JoinsAsFurtherComponent;
        list.PushBack({String("Animation"), &CreateFactoryAnimation, ComponentTypes::Animation});
        list.PushBack({String("Attachment"), &CreateFactoryAttachment, ComponentTypes::Attachment});
        list.PushBack({String("Flipbook"), &CreateFurtherLevelComponent<FlipbookComponent>, further});
        list.PushBack({String("ScrollingTexture"), &CreateFurtherLevelComponent<ScrollingTextureComponent>, further});
        list.PushBack({String("Model"), &CreateFactoryModel, ComponentTypes::Model});
        list.PushBack({String("Lifetime"), &CreateFactoryLifetime, further});
        list.PushBack({String("LightEvent"), &CreateFurtherLevelComponent<LightEventComponent>, further});
        list.PushBack({String("VisibilityEvent"), &CreateFurtherLevelComponent<VisibilityEventComponent>, further});
        list.PushBack({String("Rotation"), &CreateFurtherLevelComponent<RotationComponent>, further});
        return list;
    }();
    return types;
}

// Built on first use, so a registration that runs during static initialisation already finds the
// world's rows in place.
TypeList& Types()
{
    static TypeList types = WorldTypes();
    return types;
}

Vector<String, MemoryBudgets::Game>& ReportedUnknownTypes()
{
    static Vector<String, MemoryBudgets::Game> names;
    return names;
}

// The result points at the row inside the list, which lets registration overwrite it in place and
// unregistration work out its index.
LevelComponentRow* FindType(TypeList& types, const String& name)
{
    for (LevelComponentRow& type : types) {
        if (type.typeName == name)
            return &type;
    }
    return nullptr;
}

// JoinsAsFurtherComponent (-1) and JoinUnknown (-2) both fail the first test, so neither reaches
// the shift by the join value in CreateFromRow.
bool IsTypedSlot(const std::int32_t join)
{
    return join >= 0 && join < static_cast<std::int32_t>(Object::TypedSlotCount);
}

void ReportUnknownType(const Object& object, const String& section, const String& typeName)
{
    Vector<String, MemoryBudgets::Game>& reported = ReportedUnknownTypes();
    // A name seen before, or a full list, ends in silence; the section is skipped either way.
    if (reported.Contains(typeName) || reported.GetSize() >= MaxReportedUnknownTypes)
        return;
    reported.PushBack(typeName);
    std::fprintf(stderr, "Level: \"%s\" section \"%s\" names the unknown object type \"%s\"; nothing is made\n",
                 object.GetName().CStr(), section.CStr(), typeName.CStr());
}

// The row's component with its further steps. filledThisPass holds the typed slots that earlier sections of
// the same data filled; null outside such a pass.
Component* CreateFromRow(const LevelComponentRow& row, Object& object, const String& section,
                         std::uint32_t* const filledThisPass)
{
    if (IsTypedSlot(row.join)) {
        // One bit per typed slot: the game slot, index 2, has the value 4.
        const std::uint32_t bit = 1u << row.join;
        // Without a pass there is no record of earlier sections, so only the game and particle
        // slots are guarded and other slots go on to the creator even when filled.
        const bool filledBySection = filledThisPass && (*filledThisPass & bit) != 0;
        // A replaced game or particle component would be left without an owner.
        const bool filledBefore = (row.join == ComponentTypes::Game || row.join == ComponentTypes::Particle) &&
                                  object.GetComponentByType(row.join) != nullptr;
        if (filledBySection || filledBefore) {
            std::fprintf(stderr, "Level: \"%s\" already has its %s; section \"%s\" of type \"%s\" is refused\n",
                         object.GetName().CStr(), ComponentTypeToString(row.join).CStr(), section.CStr(),
                         row.typeName.CStr());
            return nullptr;
        }
    }
    // The creator joins the component to the object itself. If it makes nothing, the slot's bit
    // stays clear and a later section may still fill it.
    Component* const component = row.creator(object);
    if (!component)
        return nullptr;
    if (IsTypedSlot(row.join) && filledThisPass)
        *filledThisPass |= 1u << row.join;
    // Registration comes before the finisher because a finisher may call SetNetworkPlaceClass,
    // which acts only when the place already holds this component. A refused place does not undo
    // the creation: the component stays on the object and is returned.
    if (row.networkPlace != NotNetworked)
        RegisterNetworkedComponent(object, *component, row.networkPlace);
    if (row.finish)
        row.finish(object, *component);
    return component;
}

// The data's sections in file order; sections merged from two files that share an index go by name.
void SortSectionsInFileOrder(Vector<const IniSection*, MemoryBudgets::Game>& sections)
{
    // The order decides which of two sections gets a contested typed slot, so it has to be the
    // same on each run. Two sections with index 3 named "B" and "A" come out as "A", "B"; the name
    // comparison is by bytes and so depends on case.
    std::stable_sort(sections.Begin(), sections.End(), [](const IniSection* left, const IniSection* right) {
        if (left->GetOrderIndex() != right->GetOrderIndex())
            return left->GetOrderIndex() < right->GetOrderIndex();
        return std::strcmp(left->GetName().CStr(), right->GetName().CStr()) < 0;
    });
}

void FinishNetworkSetup(Object& object, const bool keepPending)
{
    if (!object.IsNetworkSetupPending())
        return;
    // An object whose online component is missing or of another class gets no ids here, yet its
    // flag is still cleared unless it is to be kept.
    if (auto* const online = dynamic_cast<OnlineComponent*>(object.GetOnlineComponent()))
        online->AssignNetworkIDs(!IsLevelBeingPlayed());
    if (!keepPending)
        object.SetNetworkSetupPending(false);
}

void FinishAnimationSetup(Object& object, const bool keepPending)
{
    if (!object.IsAnimationChangePending())
        return;
    object.OnAnimationComponentChanged();
    // Raised again after the announcement, so the flag stands for the copies whatever the call did
    // to it.
    if (keepPending)
        object.SetAnimationChangePending(true);
}

} // namespace

void RegisterLevelComponentType(const LevelComponentRow& row)
{
    // A row without a name or a creator could never make anything, so it is dropped without a
    // message.
    if (row.typeName.IsEmpty() || !row.creator)
        return;
    TypeList& types = Types();
    // The whole row is replaced, including join, network place and finisher; nothing of the old
    // one is merged in.
    if (LevelComponentRow* const type = FindType(types, row.typeName)) {
        *type = row;
        return;
    }
    types.PushBack(row);
}

void RegisterLevelComponentType(const String& typeName, const LevelComponentCreator creator)
{
    // The other fields take their defaults, so replacing "Model" this way leaves its join unknown,
    // and its slot is no longer checked for an earlier section.
    RegisterLevelComponentType(LevelComponentRow{typeName, creator});
}

void UnregisterLevelComponentType(const String& typeName)
{
    TypeList& types = Types();
    LevelComponentRow* const type = FindType(types, typeName);
    if (!type)
        return;
    // For a world name this undoes a replacement and keeps the row's position; the name itself
    // can't be removed.
    for (const LevelComponentRow& world : WorldTypes()) {
        if (world.typeName == typeName) {
            *type = world;
            return;
        }
    }
    types.Erase(types.Begin() + (type - types.GetData()));
}

bool IsLevelComponentTypeRegistered(const String& typeName) { return FindType(Types(), typeName) != nullptr; }

void SetLevelPlayingQuery(const LevelPlayingQuery query) { g_levelPlayingQuery = query; }

bool IsLevelBeingPlayed() { return g_levelPlayingQuery && g_levelPlayingQuery(); }

void ForgetReportedLevelComponentTypes() { ReportedUnknownTypes().Clear(); }

Net::NetworkIDObject* FindNetworkPlaceOf(const Component& component, const std::int32_t place)
{
    const Object* const owner = component.GetOwner();
    const auto* const online = owner ? dynamic_cast<const OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    Net::NetworkIDObject* const subObject = online ? online->GetNetworkObject(place) : nullptr;
    // The place may belong to a different component, so its parent address is compared with this
    // component's before the sub-object is handed out.
    if (!subObject || subObject->GetParent() != static_cast<const void*>(&component))
        return nullptr;
    return subObject;
}

bool RegisterNetworkedComponent(Object& object, Component& component, const std::int32_t place)
{
    auto* online = dynamic_cast<OnlineComponent*>(object.GetOnlineComponent());
    // The cast gives null both for no online component and for one of another class. Only the
    // first case may create one; the second is refused so that the existing component is not
    // replaced.
    if (!online) {
        if (object.GetOnlineComponent()) {
            std::fprintf(stderr, "Level: \"%s\" holds a foreign online component; \"%s\" is not networked\n",
                         object.GetName().CStr(), component.GetName().CStr());
            return false;
        }
        online = new (MemoryBudgets::Network) OnlineComponent();
        object.SetOnlineComponent(online);
    }
    // Raised before the place is tried, so the object's network set-up still runs when this
    // registration is refused.
    object.SetNetworkSetupPending(true);
    if (!online->SetNetworkObject(place, &component)) {
        std::fprintf(stderr, "Level: \"%s\" network place %d is %s; \"%s\" is not registered there\n",
                     object.GetName().CStr(), static_cast<int>(place),
                     online->IsSubObjectSlotUsed(place) ? "taken" : "out of range", component.GetName().CStr());
        return false;
    }
    return true;
}

// Stops after CreateFromRow: no settings are loaded, and any network or animation set-up that the
// row made pending stays pending.
Component* CreateComponent(const String& typeName, Object& object)
{
    const LevelComponentRow* const type = FindType(Types(), typeName);
    return type ? CreateFromRow(*type, object, String(), nullptr) : nullptr;
}

void CreateComponentsFromIni(Object& object, const IniFile& data, const bool asPrototype, const bool asLevelObject)
{
    static const String objectType("ObjectType");
    Vector<const IniSection*, MemoryBudgets::Game> sections;
    sections.Reserve(data.GetSectionCount());
    for (const auto& entry : data.GetSections()) {
        if (entry.value)
            sections.PushBack(entry.value);
    }
    SortSectionsInFileOrder(sections);
    // Starts empty even if the object already has components. A model from before this pass can
    // therefore be replaced by the first "Model" section, while a second such section is refused.
    std::uint32_t filledThisPass = 0;
    TypeList& types = Types();
    String typeName;
    for (const IniSection* const section : sections) {
        // A section without a type name only carries settings and makes nothing.
        if (!section->GetValue(objectType, typeName) || typeName.IsEmpty())
            continue;
        const LevelComponentRow* const type = FindType(types, typeName);
        if (!type) {
            ReportUnknownType(object, section->GetName(), typeName);
            continue;
        }
        if (Component* const component = CreateFromRow(*type, object, section->GetName(), &filledThisPass))
            component->LoadSettings(*section);
    }
    // Tested after the loop, so a game component made by a section takes precedence over the
    // default. Without a "DefaultSection" the geometry keeps its constructed values.
    if (asLevelObject && !object.GetGameComponent()) {
        static const String defaultGeometry("DefaultWorldGeometry");
        const LevelComponentRow* const type = FindType(types, defaultGeometry);
        Component* const geometry = type ? CreateFromRow(*type, object, String(), nullptr) : nullptr;
        const IniSection* const defaults = data.GetSection(String("DefaultSection"));
        if (geometry && defaults)
            geometry->LoadSettings(*defaults);
    }
    // Both run once, after the last component: the ids then cover the places registered in this
    // pass, and the game component exists when the animation change is announced.
    FinishNetworkSetup(object, asPrototype);
    FinishAnimationSetup(object, asPrototype);
}

void CreateObjectComponents(Object& object)
{
    IniFile settings;
    // Uses the defaults for a placed object: not a prototype, so pending set-up is finished at
    // once, and the default geometry may be added.
    if (object.GetSettings(settings))
        CreateComponentsFromIni(object, settings, false);
}

// Depends on the copy carrying the prototype's pending flags; where a flag is not set, that step
// returns at once.
void FinishCopiedObjectSetup(Object& object)
{
    FinishNetworkSetup(object, false);
    FinishAnimationSetup(object, false);
}

} // namespace Kestrum
