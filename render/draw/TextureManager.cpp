/*
 * Loads texture files through the content load manager and shows them through numbered slots that
 * mirror the global texture table. GetTexture reserves a slot holding the error texture and starts
 * the load; the loader reads the file on a worker and makes the texture, and OnLoaded moves it
 * into the slot. Handles carry the slot index, so slots never move while in use. Slot 0 is the
 * error texture, which waiting slots share, so code that frees a slot must first check for it.
 */
#include "render/draw/TextureManager.h"

#include "core/content/ContentLoadManager.h"
#include "core/files/FileManager.h"
#include "core/memory/MemoryManager.h"
#include "render/device/RenderDevice.h"

#include <cstdio>

namespace Kestrum {
namespace {

// The static content callbacks reach the manager through this pointer.
TextureManager* s_textureManager = nullptr;

HString TextureContentType()
{
    static const HString name("Texture");
    return name;
}

} // namespace

TextureContentLoader::TextureContentLoader(const ContentId& id)
    : m_id(id)
{
}

TextureContentLoader::~TextureContentLoader()
{
    // Waiting comes first, because a running load step may still be using the data and texture
    // freed below. The texture is still here only if nobody took it.
    WaitForCompletion();
    FreeData();
    delete m_texture;
}

void TextureContentLoader::FreeData()
{
    if (m_data)
        MemoryManager::Deallocate(m_data);
    m_data = nullptr;
    m_size = 0;
}

BaseTexture* TextureContentLoader::TakeTexture()
{
    BaseTexture* const texture = m_texture;
    m_texture = nullptr;
    return texture;
}

// Can run twice: the worker step reads the file and, if textures cannot be made there, asks for
// the main thread. The second call skips the read and uses the bytes kept in m_data.
ContentLoadStep TextureContentLoader::LoadContent()
{
    if (GetStepCode() == ContentLoadStep::OnSpecialWorker) {
        const FilePath file = ChooseTextureFile(m_id.GetFilePath());
        // Files in the source directory may have up to 128 MiB, others 32 MiB.
        const std::uint32_t limit = file.GetGameDirectory() == GameDirectory::Source
                                        ? TextureManager::MaxLargeFileSize
                                        : TextureManager::MaxFileSize;
        const FileManager* const files = FileManager::GetInstance();
        m_texture = nullptr;
        if (!files || !files->ReadAll(file, m_data, m_size, 0, MemoryBudgets::Content, limit)) {
            m_data = nullptr;
            m_size = 0;
            return ContentLoadStep::Failed;
        }
        if (!CanCreateTextureOnWorker())
            return ContentLoadStep::OnMainThread;
    }
    m_texture = CreateTextureFromMemory(m_id.GetFilePath(), m_data, m_size);
    FreeData();
    return m_texture ? ContentLoadStep::Done : ContentLoadStep::Failed;
}

TextureManager::TextureManager(RenderDevice& device)
{
    D3D9Texture2d* const error = device.CreateTexture(String("TextureManagerErrorTexture"), 2, 2, 1, PixelFormats::A8R8G8B8);
    if (error) {
        TextureLockInfo info;
        if (error->Lock(0, 0, info)) {
            const Vector4D magenta(1.0f, 0.0f, 1.0f, 1.0f);
            const Vector4D black(0.0f, 0.0f, 0.0f, 1.0f);
            // Magenta on one diagonal and black on the other make a 2 by 2 checkerboard.
            info.SetPixel(0, 0, magenta);
            info.SetPixel(1, 1, magenta);
            info.SetPixel(1, 0, black);
            info.SetPixel(0, 1, black);
            error->Unlock(0);
        }
    }
    m_errorTexture = error;
    m_textures.PushBack(m_errorTexture);
    // The error texture must land at table index 0 to match slot 0; a mismatch is only reported,
    // and construction goes on.
    if (TextureTable::GetSize() != 0 || TextureTable::Add(m_errorTexture) != 0)
        std::fprintf(stderr, "Kestrum: the texture table was in use before the texture manager\n");
    s_textureManager = this;
    if (ContentLoadManager* const content = ContentLoadManager::GetInstance()) {
        ContentTypeCallbacks callbacks;
        callbacks.createLoader = &CreateLoader;
        callbacks.onLoaded = &OnLoaded;
        callbacks.onUnloaded = &OnUnloaded;
        callbacks.onAfterUnload = &OnAfterUnload;
        content->RegisterContentType(TextureContentType(), callbacks);
    }
}

TextureManager::~TextureManager()
{
    // Unregisters before freeing the slots, as the callbacks would still find this manager through
    // s_textureManager.
    if (ContentLoadManager* const content = ContentLoadManager::GetInstance())
        content->UnregisterContentType(TextureContentType());
    UnloadAll();
    TextureTable::Remove(0);
    delete m_errorTexture;
    if (s_textureManager == this)
        s_textureManager = nullptr;
}

TextureManager* TextureManager::GetCurrent()
{
    return s_textureManager;
}

// Keeps slot and table entry in step. The old texture is not deleted here, so callers do that
// first.
void TextureManager::SetSlot(const std::uint32_t index, BaseTexture* const texture)
{
    m_textures[index] = texture;
    TextureTable::Set(index, texture);
}

// The new index is the old slot count: with slots 0 to 2 in use, the path gets 3. Gaps are not
// reused.
std::uint32_t TextureManager::AddSlot(const FilePath path)
{
    const std::uint32_t index = m_textures.GetSize();
    m_paths.Insert(path, index);
    m_textures.PushBack(m_errorTexture);
    if (TextureTable::GetSize() > index)
        TextureTable::Set(index, m_errorTexture);
    else
        TextureTable::Add(m_errorTexture);
    return index;
}

TextureHandle TextureManager::GetTexture(const FilePath path)
{
    if (!path.IsValid())
        return TextureHandle();
    std::uint32_t index = 0;
    if (!m_paths.GetValue(path, index)) {
        // The slot is added before the load starts, so a second request for the path finds it and
        // starts no other load.
        index = AddSlot(path);
        if (ContentLoadManager* const content = ContentLoadManager::GetInstance())
            content->Load(TextureContentType(), ContentId(path), false);
    }
    return TextureHandle::OfTableEntry(index);
}

void TextureManager::UnloadAll()
{
    m_paths.Clear();
    // Starts at 1 to keep the error texture.
    for (std::uint32_t index = 1; index < m_textures.GetSize(); ++index) {
        if (m_textures[index] != m_errorTexture)
            delete m_textures[index];
        TextureTable::Set(index, nullptr);
    }
    m_textures.Resize(1);
    TextureTable::Remove(1);
}

// Cuts empty slots only from the end, because handles hold indices. Error, A, null, null shrinks
// to two slots; error, null, B stays as it is.
void TextureManager::TrimSlots()
{
    while (m_textures.GetSize() > 1 && m_textures.Back() == nullptr)
        m_textures.PopBack();
    TextureTable::Remove(m_textures.GetSize());
}

BaseContentLoader* TextureManager::CreateLoader(const ContentId& id, ContentState* const state)
{
    *state = ContentState::Loading;
    return new (MemoryBudgets::Rendering) TextureContentLoader(id);
}

void TextureManager::OnLoaded(const ContentId& id, BaseContentLoader*& loader, ContentState* const state)
{
    auto* const textureLoader = static_cast<TextureContentLoader*>(loader);
    // Taken out before the loader is deleted, since its destructor deletes a texture it still
    // holds.
    BaseTexture* const texture = textureLoader ? textureLoader->TakeTexture() : nullptr;
    TextureManager* const manager = s_textureManager;
    if (manager) {
        std::uint32_t index = 0;
        if (!manager->m_paths.GetValue(id.GetFilePath(), index))
            index = manager->AddSlot(id.GetFilePath());
        if (texture) {
            // A reload frees the texture it replaces; a failed load leaves the slot's content as
            // it was.
            BaseTexture* const previous = manager->m_textures[index];
            if (previous && previous != manager->m_errorTexture)
                delete previous;
            manager->SetSlot(index, texture);
            *state = ContentState::Loaded;
        } else {
            *state = ContentState::Failed;
        }
    } else {
        delete texture;
        *state = texture ? ContentState::Loaded : ContentState::Failed;
    }
    delete textureLoader;
    loader = nullptr;
}

bool TextureManager::OnUnloaded(const ContentId& id)
{
    TextureManager* const manager = s_textureManager;
    std::uint32_t index = 0;
    if (!manager || !manager->m_paths.GetValue(id.GetFilePath(), index))
        return false;
    BaseTexture* const texture = manager->m_textures[index];
    if (texture && texture != manager->m_errorTexture)
        delete texture;
    // Null, not the error texture, marks the slot as empty for TrimSlots. With the path erased, a
    // later GetTexture starts over in a new slot.
    manager->SetSlot(index, nullptr);
    return manager->m_paths.Erase(id.GetFilePath());
}

void TextureManager::OnAfterUnload()
{
    if (s_textureManager)
        s_textureManager->TrimSlots();
}

} // namespace Kestrum
