#pragma once

#include "core/files/FilePath.h"
#include "core/text/String.h"

namespace Kestrum {

class Object;
class SceneManager;

// Creates an object from an object description (a settings file loaded as "IniFile" content): a named object of
// the scene manager, outside the scene until its next flush. The template's components and its network
// identity come with the level-gameplay objects that spawn from it.
Object* CreateObjectFromTemplate(SceneManager& scene, const FilePath& templateFile, bool networked, const String& name);

} // namespace Kestrum
