#pragma once

#include "core/text/String.h"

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

// Adds the type name, or gives an existing one the new creator. Names compare exactly.
void RegisterLevelComponentType(const String& typeName, LevelComponentCreator creator);
// The world's creator comes back for a name the world registers; any other name is removed.
void UnregisterLevelComponentType(const String& typeName);
bool IsLevelComponentTypeRegistered(const String& typeName);

// The component of the registered type, joined to the object; null for a name nobody registered.
Component* CreateComponent(const String& typeName, Object& object);
// One component per section with a registered "ObjectType", each loaded from its section; then, when the
// object has no game component, a "DefaultWorldGeometry" (if registered) loaded from "DefaultSection";
// then a new animation component is announced. A prototype keeps the announcement pending for its copies.
void CreateComponentsFromIni(Object& object, const IniFile& data, bool asPrototype);
// CreateComponentsFromIni on the object's own settings (its mesh's merged with its content's); nothing
// when it has none.
void CreateObjectComponents(Object& object);

} // namespace Kestrum
