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
#include "world/components/RotationComponent.h"
#include "world/components/ScrollingTextureComponent.h"
#include "world/components/VisibilityEventComponent.h"

namespace Kestrum {
namespace {

struct LevelComponentType {
    String name;
    LevelComponentCreator creator = nullptr;
};

using TypeList = Vector<LevelComponentType, MemoryBudgets::Game>;

template <typename ComponentClass>
Component* CreateFurther(Object& object)
{
    Component* const component = new (MemoryBudgets::Game) ComponentClass();
    object.AddComponent(component);
    return component;
}

Component* CreateAttachment(Object& object)
{
    if (object.GetAttachmentComponent())
        object.RemoveAttachmentComponent();
    Component* const component = new (MemoryBudgets::Game) AttachmentComponent();
    object.SetAttachmentComponent(component);
    return component;
}

Component* CreateModel(Object& object)
{
    // The model it replaces goes to the object's scene for deletion rather than being left unowned.
    Component* const component = new (MemoryBudgets::Rendering) ModelComponent(String("Unknown ModelComponent"));
    object.SetModelComponent(component, true);
    return component;
}

Component* CreateLifetime(Object& object)
{
    // Active before its section loads, so a section without "Active" gives a running lifetime.
    LifetimeComponent* const component = new (MemoryBudgets::Game) LifetimeComponent();
    component->Activate();
    object.AddComponent(component);
    return component;
}

Component* CreateAnimation(Object& object)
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

const TypeList& WorldTypes()
{
    static const TypeList types = [] {
        TypeList list;
        list.PushBack({String("Animation"), &CreateAnimation});
        list.PushBack({String("Attachment"), &CreateAttachment});
        list.PushBack({String("Flipbook"), &CreateFurther<FlipbookComponent>});
        list.PushBack({String("ScrollingTexture"), &CreateFurther<ScrollingTextureComponent>});
        list.PushBack({String("Model"), &CreateModel});
        list.PushBack({String("Lifetime"), &CreateLifetime});
        list.PushBack({String("LightEvent"), &CreateFurther<LightEventComponent>});
        list.PushBack({String("VisibilityEvent"), &CreateFurther<VisibilityEventComponent>});
        list.PushBack({String("Rotation"), &CreateFurther<RotationComponent>});
        return list;
    }();
    return types;
}

TypeList& Types()
{
    static TypeList types = WorldTypes();
    return types;
}

LevelComponentType* FindType(TypeList& types, const String& name)
{
    for (LevelComponentType& type : types) {
        if (type.name == name)
            return &type;
    }
    return nullptr;
}

} // namespace

void RegisterLevelComponentType(const String& typeName, const LevelComponentCreator creator)
{
    if (typeName.IsEmpty() || !creator)
        return;
    TypeList& types = Types();
    if (LevelComponentType* const type = FindType(types, typeName)) {
        type->creator = creator;
        return;
    }
    types.PushBack({typeName, creator});
}

void UnregisterLevelComponentType(const String& typeName)
{
    TypeList& types = Types();
    LevelComponentType* const type = FindType(types, typeName);
    if (!type)
        return;
    for (const LevelComponentType& world : WorldTypes()) {
        if (world.name == typeName) {
            type->creator = world.creator;
            return;
        }
    }
    types.Erase(types.Begin() + (type - types.GetData()));
}

bool IsLevelComponentTypeRegistered(const String& typeName) { return FindType(Types(), typeName) != nullptr; }

Component* CreateComponent(const String& typeName, Object& object)
{
    const LevelComponentType* const type = FindType(Types(), typeName);
    return type ? type->creator(object) : nullptr;
}

void CreateComponentsFromIni(Object& object, const IniFile& data, const bool asPrototype)
{
    static const String objectType("ObjectType");
    for (const auto& entry : data.GetSections()) {
        const IniSection* const section = entry.value;
        String typeName;
        if (!section || !section->GetValue(objectType, typeName) || typeName.IsEmpty())
            continue;
        if (Component* const component = CreateComponent(typeName, object))
            component->LoadSettings(*section);
    }
    if (!object.GetGameComponent()) {
        Component* const geometry = CreateComponent(String("DefaultWorldGeometry"), object);
        const IniSection* const defaults = data.GetSection(String("DefaultSection"));
        if (geometry && defaults)
            geometry->LoadSettings(*defaults);
    }
    if (object.IsAnimationChangePending()) {
        object.OnAnimationComponentChanged();
        if (asPrototype)
            object.SetAnimationChangePending(true);
    }
}

void CreateObjectComponents(Object& object)
{
    IniFile settings;
    if (object.GetSettings(settings))
        CreateComponentsFromIni(object, settings, false);
}

} // namespace Kestrum
