/*
 * Takes one content id through its load as a chain of steps, each returning the code of the step
 * to run next. A project's first load reads the file into m_buffer on the worker, and the main
 * thread hands that buffer to the sound system and frees it. After that the main-thread step
 * polls: it returns its own code again while the project is pending or the event's data are
 * loading.
 */
#include "engine/sound/SoundEventContentLoader.h"

#include "core/memory/MemoryManager.h"
#include "core/files/FileManager.h"
#include "core/files/GamePaths.h"
#include "core/files/Path.h"
#include "engine/sound/SoundManager.h"
#include "platform/sound/EventSystem.h"

namespace Kestrum {

SoundEventContentLoader::SoundEventContentLoader(const ContentId& id, const bool firstLoad)
    : m_id(id), m_firstLoad(firstLoad)
{
}

SoundEventContentLoader::~SoundEventContentLoader()
{
    // The wait comes first because the worker step may still be filling the buffer that is freed
    // next.
    WaitForCompletion();
    FreeBuffer();
}

ContentLoadStep SoundEventContentLoader::LoadContent()
{
    switch (GetStepCode()) {
    case ContentLoadStep::OnSpecialWorker:
        return ReadProjectFile();
    case ContentLoadStep::OnMainThread:
        return LoadOnMainThread();
    default:
        return FailAndFreeBuffer();
    }
}

ContentLoadStep SoundEventContentLoader::ReadProjectFile()
{
    if (!m_firstLoad)
        return ContentLoadStep::OnMainThread;
    FileManager* const files = FileManager::GetInstance();
    void* buffer = nullptr;
    std::uint32_t size = 0;
    // Files are capped at 33554432 bytes (32 MiB). The members are set only after success, so a
    // failed read leaves no buffer to free.
    if (!files || !files->ReadAll(m_id.GetFilePath(), buffer, size, 0, MemoryBudgets::Content, MaxProjectFileSize))
        return ContentLoadStep::Failed;
    m_buffer = buffer;
    m_bufferSize = size;
    return ContentLoadStep::OnMainThread;
}

ContentLoadStep SoundEventContentLoader::LoadOnMainThread()
{
    SoundManager* const manager = SoundManager::GetInstance();
    if (!manager || !manager->GetEventSystem())
        return FailAndFreeBuffer();
    // The project's name must be known before its event can be asked for by qualified name, so
    // later loads wait here.
    if (!m_firstLoad && manager->IsProjectPending(m_id.GetFilePath()))
        return ContentLoadStep::OnMainThread;
    // The buffer test makes the project load happen once: loading frees the buffer, so later
    // passes go straight to LoadEvent.
    if (m_firstLoad && m_buffer && !LoadProjectIntoSoundSystem())
        return FailAndFreeBuffer();
    return LoadEvent();
}

bool SoundEventContentLoader::LoadProjectIntoSoundSystem()
{
    Audio::EventSystem* const system = SoundManager::GetInstance()->GetEventSystem();
    String folder = Path::GetDirectoryName(m_id.GetFilePath().GetAbsoluteFilename());
    folder += Path::GetDirectorySeparator();
    // The media path points at the project's own folder only during the load; it is restored below
    // before the result is examined, so a failure restores it too.
    system->SetMediaPath(folder.CStr());
    Audio::EventProject* project = nullptr;
    const Audio::Result result = system->Load(static_cast<const char*>(m_buffer), m_bufferSize, &project);
    const GamePaths* const paths = GamePaths::GetInstance();
    system->SetMediaPath(paths ? paths->GetAlternateContentDir().CStr() : "");
    FreeBuffer();
    if (result != Audio::Result::Ok || !project) {
        std::fprintf(stderr, "Kestrum: the sound project %s did not load: %s\n", m_id.GetFilePath().GetPathCStr(),
                     Audio::GetErrorString(result));
        return false;
    }
    // Stays empty on failure, which SoundManager::OnSoundLoaded takes as a failed project.
    m_projectName = HString(project->GetName());
    return true;
}

ContentLoadStep SoundEventContentLoader::LoadEvent()
{
    // An id without an event name asks for the project alone.
    if (m_id.GetName().IsEmpty())
        return ContentLoadStep::Done;
    SoundManager* const manager = SoundManager::GetInstance();
    Audio::Event* event = nullptr;
    const String name = manager->GetQualifiedEventName(m_id);
    if (manager->GetEventSystem()->GetEvent(name.CStr(), Audio::EventMode::LoadData, &event) != Audio::Result::Ok ||
        !event)
        return ContentLoadStep::Failed;
    std::uint32_t state = 0;
    event->GetState(state);
    // Still loading: the next main-thread pass asks for the event again and reads its state anew.
    if (state & Audio::EventStateLoading)
        return ContentLoadStep::OnMainThread;
    return (state & Audio::EventStateError) ? ContentLoadStep::Failed : ContentLoadStep::Done;
}

ContentLoadStep SoundEventContentLoader::FailAndFreeBuffer()
{
    FreeBuffer();
    return ContentLoadStep::Failed;
}

void SoundEventContentLoader::FreeBuffer()
{
    if (!m_buffer)
        return;
    MemoryManager::Deallocate(m_buffer);
    m_buffer = nullptr;
    m_bufferSize = 0;
}

} // namespace Kestrum
