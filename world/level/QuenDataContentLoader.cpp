/*
 * Loads one level data file in two passes through LoadContent. The first pass opens and reads the
 * file, together with a physics collection if one lies beside it, and asks to be called again on
 * the main thread. The second pass requests the placed files and light textures, and m_read tells
 * the two apart.
 */
#include "world/level/QuenDataContentLoader.h"

#include "core/content/ContentLoadManager.h"
#include "core/files/FileManager.h"
#include "core/files/SyncFile.h"
#include "world/physics/PhysXCollection.h"

#include <cstdio>

namespace Kestrum {

QuenDataContentLoader::QuenDataContentLoader(const ContentId& id)
    : m_id(id)
{
}

QuenDataContentLoader::~QuenDataContentLoader()
{
    // A running load uses this object's members, so they must not be destroyed before it ends.
    WaitForCompletion();
}

ContentLoadStep QuenDataContentLoader::LoadContent()
{
    if (m_read) {
        RequestReferencedContent();
        return ContentLoadStep::Done;
    }
    const FilePath& path = m_id.GetFilePath();
    const FileManager* const files = FileManager::GetInstance();
    ScopedPtr<SyncFile> file;
    if (!files || !files->Open(path, OpenMode::Read, file) || !file || !file->IsOpen()) {
        // Leaves a reader behind for GetResult even though nothing was read.
        m_reader = LevelDataReader::Create(path);
        std::fprintf(stderr, "Kestrum: the level data %s cannot be opened\n", path.GetPathCStr());
        return ContentLoadStep::Failed;
    }
    // The level's authored physics lies beside it under the same name.
    PhysXCollection* collection = nullptr;
    // The suffix is appended to the whole relative path rather than replacing an extension. The
    // collection is optional.
    String collisionName = path.GetRelativePath();
    collisionName += String(".nxa");
    const FilePath collisionPath = FilePath::CreateContentFilePath(collisionName);
    if (collisionPath.IsValid() && files->Exists(collisionPath))
        collection = new (MemoryBudgets::Physics) PhysXCollection(collisionPath, false);
    m_reader = new (MemoryBudgets::Rendering) LevelDataReader(path, *file, collection);
    if (m_reader->GetState() != LevelDataReader::Valid) {
        std::fprintf(stderr, "Kestrum: the level data %s is invalid: %s\n", path.GetPathCStr(),
                     m_reader->GetError().CStr());
        return ContentLoadStep::Failed;
    }
    // Set only after a valid read, so a failed load never reaches the second pass.
    m_read = true;
    return ContentLoadStep::OnMainThread;
}

void QuenDataContentLoader::RequestReferencedContent() const
{
    ContentLoadManager* const content = ContentLoadManager::GetInstance();
    if (!content || !m_reader)
        return;
    const HString quenType(ContentType);
    for (const LevelPlacement& placement : m_reader->GetPlacements()) {
        // Each placed file gets its own load, which requests its own placements in turn.
        if (placement.file.IsValid())
            content->Load(quenType, ContentId(placement.file));
    }
    const HString textureType("Texture");
    for (const LevelLightRecord& light : m_reader->GetLights()) {
        if (light.texture.IsValid())
            content->Load(textureType, ContentId(light.texture));
    }
}

} // namespace Kestrum
