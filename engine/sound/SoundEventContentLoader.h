#pragma once

#include "core/text/HString.h"
#include "core/content/BaseContentLoader.h"
#include "core/content/ContentId.h"

#include <cstdint>

namespace Kestrum {

// Loads one content id of the types "Sound" and "Music": the first load of a project reads the project
// file on the special worker and loads it into the sound system on the main thread; every load then
// waits for the id's event (when it names one) to be loaded. A load that is not the project's first
// waits on the main thread while the project's first load is still pending.
class SoundEventContentLoader : public BaseContentLoader {
public:
    static constexpr std::uint32_t MaxProjectFileSize = 33554432;

    SoundEventContentLoader(const ContentId& id, bool firstLoad);
    ~SoundEventContentLoader() override;

    const ContentId& GetContentId() const { return m_id; }
    bool IsFirstLoad() const { return m_firstLoad; }
    // The project's name as the sound system reports it; empty until loaded (or when it failed).
    HString GetProjectName() const { return m_projectName; }

protected:
    ContentLoadStep LoadContent() override;

private:
    ContentLoadStep ReadProjectFile();
    ContentLoadStep LoadOnMainThread();
    bool LoadProjectIntoSoundSystem();
    ContentLoadStep LoadEvent();
    ContentLoadStep FailAndFreeBuffer();
    void FreeBuffer();

    ContentId m_id;
    bool m_firstLoad = false;
    HString m_projectName;
    void* m_buffer = nullptr;
    std::uint32_t m_bufferSize = 0;
};

} // namespace Kestrum
