#include "world/level/QuenDataContentLoader.h"

#include "core/containers/HashTable.h"
#include "core/content/ContentLoadManager.h"
#include "core/files/FileManager.h"
#include "core/files/SyncFile.h"

#include <cstdio>

namespace Kestrum {

QuenDataContentLoader::QuenDataContentLoader(const ContentId& id)
    : m_id(id)
{
}

QuenDataContentLoader::~QuenDataContentLoader()
{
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
        m_reader = LevelDataReader::Create(path);
        std::fprintf(stderr, "Kestrum: the level data %s cannot be opened\n", path.GetPathCStr());
        return ContentLoadStep::Failed;
    }
    m_reader = new (MemoryBudgets::Rendering) LevelDataReader(path, *file);
    if (m_reader->GetState() != LevelDataReader::Valid) {
        std::fprintf(stderr, "Kestrum: the level data %s is invalid: %s\n", path.GetPathCStr(),
                     m_reader->GetError().CStr());
        return ContentLoadStep::Failed;
    }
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
        if (placement.file.IsValid())
            content->Load(quenType, ContentId(placement.file));
    }
    const HString textureType("Texture");
    for (const LevelLightRecord& light : m_reader->GetLights()) {
        if (light.texture.IsValid())
            content->Load(textureType, ContentId(light.texture));
    }
}

namespace QuenDataContent {

namespace {

HashTable<FilePath, SharedPtr<LevelDataReader>, MemoryBudgets::Content>* s_readers = nullptr;
bool s_registered = false;

} // namespace

bool Register()
{
    ContentLoadManager* const content = ContentLoadManager::GetInstance();
    const HString type(QuenDataContentLoader::ContentType);
    if (!content || content->IsContentTypeRegistered(type))
        return false;
    ContentTypeCallbacks callbacks;
    callbacks.createLoader = &CreateLoader;
    callbacks.onLoaded = &OnLoaded;
    callbacks.onUnloaded = &OnUnloaded;
    content->RegisterContentType(type, callbacks);
    if (!s_readers)
        s_readers = new (MemoryBudgets::Content) HashTable<FilePath, SharedPtr<LevelDataReader>, MemoryBudgets::Content>();
    s_registered = true;
    return true;
}

void Unregister()
{
    if (!s_registered)
        return;
    if (ContentLoadManager* const content = ContentLoadManager::GetInstance())
        content->UnregisterContentType(HString(QuenDataContentLoader::ContentType));
    delete s_readers;
    s_readers = nullptr;
    s_registered = false;
}

LevelDataReader* Find(const FilePath& file)
{
    if (!s_readers)
        return nullptr;
    const auto found = s_readers->Find(file);
    return found == s_readers->End() ? nullptr : found.GetValue().Get();
}

BaseContentLoader* CreateLoader(const ContentId& id, ContentState* const state)
{
    *state = ContentState::Loading;
    return new (MemoryBudgets::Content) QuenDataContentLoader(id);
}

void OnLoaded(const ContentId& id, BaseContentLoader*& loader, ContentState* const state)
{
    QuenDataContentLoader* const quen = static_cast<QuenDataContentLoader*>(loader);
    const SharedPtr<LevelDataReader> reader = quen ? quen->GetResult() : SharedPtr<LevelDataReader>();
    const bool loaded = quen && quen->GetStepCode() == ContentLoadStep::Done && reader &&
                        reader->GetState() == LevelDataReader::Valid;
    if (loaded && s_readers) {
        s_readers->Erase(id.GetFilePath());
        s_readers->Insert(id.GetFilePath(), reader);
    }
    *state = loaded ? ContentState::Loaded : ContentState::Failed;
    delete quen;
    loader = nullptr;
}

bool OnUnloaded(const ContentId& id)
{
    return s_readers && s_readers->Erase(id.GetFilePath());
}

} // namespace QuenDataContent

} // namespace Kestrum
