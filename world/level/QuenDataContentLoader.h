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

} // namespace Kestrum
