#pragma once

// Lookups the tests on a loaded level share: its objects by name, their typed data sections and their components.

#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "core/text/String.h"
#include "game/app/levelflow/LevelSpawnPoints.h"

#include <cstdint>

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

} // namespace Kestrum::Test
