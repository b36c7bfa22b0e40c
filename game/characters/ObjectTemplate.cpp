#include "game/characters/ObjectTemplate.h"

#include "world/scene/SceneManager.h"

namespace Kestrum {

Object* CreateObjectFromTemplate(SceneManager& scene, const FilePath& templateFile, bool, const String& name)
{
    if (!templateFile.IsValid())
        return nullptr;
    return scene.CreateObject(name);
}

} // namespace Kestrum
