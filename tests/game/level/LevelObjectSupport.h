#pragma once

// Lookups the tests on a loaded level share: its objects by name, their typed data sections and their components.

#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "core/math/Vector3D.h"
#include "core/text/String.h"
#include "game/app/levelflow/LevelSpawnPoints.h"
#include "world/components/EventNames.h"

#include <cstdint>
#include <string>

namespace Kestrum::Test {

// The level's object of that name (without its map's scope); null when there is none.
inline Object* FindLevelObjectNamed(const char* const name)
{
    const String wanted(name);
    for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject())
        if (GetObjectLocalName(*object) == wanted)
            return object;
    return nullptr;
}

// The object's data section whose "ObjectType" is the type; null when it has none.
inline const IniSection* FindTypedSection(const IniFile& data, const char* const type)
{
    for (const auto& entry : data.GetSections()) {
        String value;
        if (entry.value->GetValue(String("ObjectType"), value) && value == String(type))
            return entry.value;
    }
    return nullptr;
}

// The object's first attachment of that class; null when it has none.
template <class Wanted>
Wanted* FindAttachedComponent(const Object& object)
{
    for (std::uint32_t index = 0; index < object.GetAttachmentCount(); ++index)
        if (auto* const component = dynamic_cast<Wanted*>(object.GetAttachment(index)))
            return component;
    return nullptr;
}

// The object's game component when it is of that class, else its first attachment of that class.
template <class Wanted>
Wanted* FindObjectComponent(const Object& object)
{
    if (auto* const game = dynamic_cast<Wanted*>(object.GetGameComponent()))
        return game;
    return FindAttachedComponent<Wanted>(object);
}

// The component of the section "[name]" with the keys, made by its level creator on a new object of that name in
// the scene and loaded from the section, not post-loaded; null when the keys do not parse.
template <class Type, class Scene>
Type* MakeLevelComponent(Scene& scene, const std::string& name, const std::string& keys,
                         const Vector3D& position = Vector3D())
{
    IniFile file;
    if (!file.ParseText(String(("[" + name + "]\n" + keys).c_str()), String("test"), false))
        return nullptr;
    Object* const object = scene.CreateObject(String(name.c_str()));
    object->SetPosition(position);
    auto* const component = static_cast<Type*>(Type::CreateForLevelObject(*object));
    component->LoadSettings(*file.GetSection(String(name.c_str())));
    return component;
}

// Fires the event as a trigger of the level does: registered for the call, then released.
inline void FireLevelEvent(const char* const name)
{
    EventNameList names;
    names.PushBack(String(name));
    RegisterEventNames(names);
    GameEventManager& events = *GameEventManager::GetInstance();
    events.TriggerEvent(events.FindEvent(String(name)));
    ReleaseEventNames(names);
}

} // namespace Kestrum::Test
