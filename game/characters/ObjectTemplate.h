#pragma once

#include "core/files/FilePath.h"
#include "core/text/HString.h"
#include "core/text/String.h"

namespace Kestrum {

class IniFile;
class Object;
class SceneManager;

// Objects made whole from object descriptions: settings whose sections each name a component type.

// Loads the template (a settings file; one that does not load gives no components) and makes the object with
// CreateObjectAndComponents, named after the template's relative path. Null only where that gives null.
Object* CreateObjectFromTemplate(SceneManager& scene, const FilePath& templateFile, bool asPrototype,
                                 HString prototypeName);

// With asPrototype, the scene's prototype registered under prototypeName (null when that name already holds
// one), kept with its network and animation set-up pending so that each copy finishes its own; otherwise a
// plain unnamed object, added to the scene at its next flush. Its components come from the data.
Object* CreateObjectAndComponents(SceneManager& scene, const IniFile& data, bool asPrototype, HString prototypeName);

// A copy of the prototype registered under prototypeName, named name, with its own network ids and its own
// animation set-up; null when no prototype has that name.
Object* CreateObjectFromPrototype(SceneManager& scene, HString prototypeName, const String& name);

} // namespace Kestrum
