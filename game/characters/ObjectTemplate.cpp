/*
 * Builds level objects in two ways: from a template file's settings, or as a copy of a prototype
 * already in the scene. The template path loads the file and hands the data on to have the object
 * and its components made, while the copy path reads no file and finishes the setup of the copied
 * object.
 */
#include "game/characters/ObjectTemplate.h"

#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "world/components/LevelComponentFactory.h"
#include "world/scene/SceneManager.h"

#include <cstdio>

namespace Kestrum {

Object* CreateObjectFromTemplate(SceneManager& scene, const FilePath& templateFile, const bool asPrototype,
                                 const HString prototypeName)
{
    IniFile data;
    if (!templateFile.IsValid() || !data.Load(templateFile, false, true)) {
        // Drops anything a failed load left behind, so the object is still made, but from empty
        // data.
        data.Clear();
        std::fprintf(stderr, "Level: the object template \"%s\" did not load; its object has no components\n",
                     templateFile.GetPathCStr());
    }
    Object* const object = CreateObjectAndComponents(scene, data, asPrototype, prototypeName);
    // The object bears the template's relative path as its name, even when the load failed.
    if (object)
        object->SetName(templateFile.GetRelativePath());
    return object;
}

Object* CreateObjectAndComponents(SceneManager& scene, const IniFile& data, const bool asPrototype,
                                  const HString prototypeName)
{
    Object* const object = asPrototype ? scene.CreatePrototype(prototypeName) : scene.CreateObject(String());
    if (!object) {
        std::fprintf(stderr, "Level: the prototype \"%s\" exists already; no second one is made\n",
                     prototypeName.CStr());
        return nullptr;
    }
    CreateComponentsFromIni(*object, data, asPrototype, false);
    return object;
}

Object* CreateObjectFromPrototype(SceneManager& scene, const HString prototypeName, const String& name)
{
    Object* const copy = scene.CreateObjectFromPrototype(prototypeName, name);
    if (copy)
        FinishCopiedObjectSetup(*copy);
    return copy;
}

} // namespace Kestrum
