#pragma once

#include "core/containers/SharedPtr.h"
#include "core/content/BaseContentLoader.h"
#include "core/content/ContentEntry.h"
#include "core/content/ContentId.h"
#include "world/level/LevelDataReader.h"

namespace Kestrum {

// Loads one ".quen" file as content of type "QuenData": opens it and reads it on a worker (materials
// and meshes are made on the main thread through the render jobs), then on the main thread requests the
// files it places and its light textures. A file that cannot be opened or read fails the load.
class QuenDataContentLoader : public BaseContentLoader {
public:
    static constexpr const char* ContentType = "QuenData";

    explicit QuenDataContentLoader(const ContentId& id);
    ~QuenDataContentLoader() override;

    // The reader, also when it failed; null before the load ran.
    const SharedPtr<LevelDataReader>& GetResult() const { return m_reader; }

protected:
    ContentLoadStep LoadContent() override;

private:
    // On the main thread: asks for the placed files and the light textures without waiting for them.
    void RequestReferencedContent() const;

    ContentId m_id;
    bool m_read = false;
    SharedPtr<LevelDataReader> m_reader;
};

// The least content handler for "QuenData" until the scene manager's level loading takes the type
// over: it makes the loader and keeps each loaded reader until its content is unloaded.
namespace QuenDataContent {
// Registers the type with the content load manager unless it is registered already; true when this call did.
bool Register();
void Unregister();
// The loaded reader of a file; null when it is not loaded.
LevelDataReader* Find(const FilePath& file);
BaseContentLoader* CreateLoader(const ContentId& id, ContentState* state);
void OnLoaded(const ContentId& id, BaseContentLoader*& loader, ContentState* state);
bool OnUnloaded(const ContentId& id);
} // namespace QuenDataContent

} // namespace Kestrum
