/*
 * Holds the animation runtime's global state: the memory and file hooks, the table of animation
 * formats and a registry of assets by id. LocateAsset and DislocateAsset choose the parser or
 * destructor by asset type, and the Manager functions record the resulting pointers with a
 * reference count but do not destroy them. SimpleBundleReader walks a bundle text and hands out
 * each asset's type, id and data range, the values LocateAsset and RegisterObject take. Initialize
 * has to come before any registration, and Terminate puts everything back to the starting state.
 */
#include "platform/anim/Library.h"

#include "platform/anim/AnimationFileTable.h"
#include "platform/anim/NetworkDef.h"
#include "platform/anim/Rig.h"
#include "platform/anim/TextReader.h"

#include <cstring>
#include <mutex>
#include <string_view>

namespace Kestrum::Anim {

namespace {

struct RegisteredFormat {
    // Room for 15 characters and the terminator; RegisterAnimationFormat refuses longer names
    // before it copies.
    char name[16] = {};
    std::uint32_t id = 0;
    AnimationFormat format;
};

// Growth of the registry moves these records as raw bytes, so the struct must stay trivially
// copyable. The asset pointer is borrowed.
struct RegisteredAsset {
    void* asset = nullptr;
    std::int32_t type = -1;
    std::uint32_t id = 0;
    std::uint32_t references = 0;
};

constexpr std::uint32_t MaxFormats = 8;

struct LibraryState {
    bool initialized = false;
    bool nodeTypesRegistered = false;
    MemoryHooks memory;
    AnimationFileHooks files;
    RegisteredFormat formats[MaxFormats];
    std::uint32_t formatCount = 0;
};

LibraryState g_library;

// Guards the three variables below. Each Manager function holds it for its whole body, and it is
// not recursive, so none of them may call another.
std::mutex g_registryMutex;
RegisteredAsset* g_assets = nullptr;
std::uint32_t g_assetCount = 0;
std::uint32_t g_assetCapacity = 0;

// The caller must hold the registry mutex and drop the pointer before releasing it, because growth
// and removal move records.
RegisteredAsset* FindAsset(const std::uint32_t id)
{
    for (std::uint32_t index = 0; index < g_assetCount; ++index) {
        if (g_assets[index].id == id)
            return &g_assets[index];
    }
    return nullptr;
}

} // namespace

namespace Library {

bool Initialize(const MemoryHooks& memory, const AnimationFileHooks& files)
{
    // A second call is refused until Terminate has run, so the memory table cannot change under
    // live blocks. Every memory routine is required; the file hooks are taken as they come.
    if (g_library.initialized || !memory.allocate || !memory.allocateAligned || !memory.callocate || !memory.free ||
        !memory.memcpy)
        return false;
    g_library.memory = memory;
    g_library.files = files;
    g_library.initialized = true;
    return true;
}

void SetAnimationFileHooks(const AnimationFileHooks& files)
{
    g_library.files = files;
}

void RegisterNodeTypes()
{
    g_library.nodeTypesRegistered = true;
}

bool AreNodeTypesRegistered()
{
    return g_library.nodeTypesRegistered;
}

bool RegisterAnimationFormat(const char* const name, const std::uint32_t id, const AnimationFormat& format)
{
    if (!name || std::strlen(name) >= sizeof(RegisteredFormat::name) || !format.locate || !format.dislocate ||
        g_library.formatCount == MaxFormats)
        return false;
    // Both the id and the name must be new, so a lookup by name has one possible answer.
    for (std::uint32_t index = 0; index < g_library.formatCount; ++index) {
        if (g_library.formats[index].id == id || std::strcmp(g_library.formats[index].name, name) == 0)
            return false;
    }
    // The entry's address stays fixed in the array, so a pointer from FindAnimationFormat holds
    // until Terminate resets the table.
    RegisteredFormat& entry = g_library.formats[g_library.formatCount++];
    std::strcpy(entry.name, name);
    entry.id = id;
    entry.format = format;
    return true;
}

const AnimationFormat* FindAnimationFormat(const char* const name)
{
    // A null name fails the loop condition at once and gives null.
    for (std::uint32_t index = 0; name && index < g_library.formatCount; ++index) {
        if (std::strcmp(g_library.formats[index].name, name) == 0)
            return &g_library.formats[index].format;
    }
    return nullptr;
}

void Terminate()
{
    {
        const std::lock_guard<std::mutex> lock(g_registryMutex);
        // Assets still listed are only counted in the warning; destroying them is left to whoever
        // located them.
        if (g_assetCount > 0)
            ReportWarning("the runtime ends with %u assets still registered", g_assetCount);
        // Must come before the state is reset below: after that GetMemoryHooks returns null and
        // the array would go to the C heap instead of the hooks that supplied it.
        Memory::Free(g_assets);
        g_assets = nullptr;
        g_assetCount = 0;
        g_assetCapacity = 0;
    }
    g_library = LibraryState();
}

bool IsInitialized()
{
    return g_library.initialized;
}

const MemoryHooks* GetMemoryHooks()
{
    // Null before Initialize and after Terminate, which sends the Memory functions to the C heap.
    return g_library.initialized ? &g_library.memory : nullptr;
}

const AnimationFileHooks& GetAnimationFileHooks()
{
    return g_library.files;
}

} // namespace Library

void* LocateAsset(const std::int32_t type, const void* const data, const std::size_t size)
{
    const char* const text = static_cast<const char*>(data);
    switch (type) {
    case AssetType::NetworkDef:
        return NetworkDef::Locate(text, size);
    case AssetType::Rig:
        return Rig::Locate(text, size);
    case AssetType::AnimationFileTable:
        return AnimationFileTable::Locate(text, size);
    default:
        // Any other type has no parsed form: the data block itself is the asset, and
        // DislocateAsset accordingly leaves it alone.
        return const_cast<void*>(data);
    }
}

void DislocateAsset(const std::int32_t type, void* const asset)
{
    switch (type) {
    case AssetType::NetworkDef:
        NetworkDef::Dislocate(static_cast<NetworkDef*>(asset));
        break;
    case AssetType::Rig:
        Rig::Dislocate(static_cast<Rig*>(asset));
        break;
    case AssetType::AnimationFileTable:
        AnimationFileTable::Dislocate(static_cast<AnimationFileTable*>(asset));
        break;
    default:
        break;
    }
}

namespace Manager {

bool RegisterObject(void* const asset, const std::int32_t type, const std::uint32_t id)
{
    const std::lock_guard<std::mutex> lock(g_registryMutex);
    // Refusing registration before Initialize also means the array is always allocated through the
    // hooks.
    if (!g_library.initialized || FindAsset(id))
        return false;
    if (g_assetCount == g_assetCapacity) {
        // Capacity goes 32, 64, 128 and so on, so repeated registration seldom copies.
        const std::uint32_t capacity = g_assetCapacity ? g_assetCapacity * 2 : 32;
        void* const grown = Memory::Allocate(capacity * sizeof(RegisteredAsset));
        // The old array is untouched at this point, so a failed growth loses no registered asset.
        if (!grown)
            return false;
        if (g_assetCount > 0)
            Memory::Copy(grown, g_assets, g_assetCount * sizeof(RegisteredAsset));
        // On the first growth this is null, which Free ignores.
        Memory::Free(g_assets);
        g_assets = static_cast<RegisteredAsset*>(grown);
        g_assetCapacity = capacity;
    }
    g_assets[g_assetCount++] = {asset, type, id, 0};
    return true;
}

bool UnregisterObject(const std::uint32_t id)
{
    const std::lock_guard<std::mutex> lock(g_registryMutex);
    // The last record is moved into the gap, so removal needs no shifting but does not keep the
    // order. The reference count is not consulted: an asset with references is removed as well.
    RegisteredAsset* const found = FindAsset(id);
    if (!found)
        return false;
    *found = g_assets[--g_assetCount];
    return true;
}

bool IsObjectRegistered(const std::uint32_t id)
{
    const std::lock_guard<std::mutex> lock(g_registryMutex);
    return FindAsset(id) != nullptr;
}

bool IsPointerRegistered(const void* const asset)
{
    const std::lock_guard<std::mutex> lock(g_registryMutex);
    for (std::uint32_t index = 0; index < g_assetCount; ++index) {
        if (g_assets[index].asset == asset)
            return true;
    }
    return false;
}

std::uint32_t GetReferenceCount(const std::uint32_t id)
{
    const std::lock_guard<std::mutex> lock(g_registryMutex);
    const RegisteredAsset* const found = FindAsset(id);
    // Zero stands both for an unknown id and for an asset without references; IsObjectRegistered
    // tells them apart.
    return found ? found->references : 0;
}

std::uint32_t IncrementReference(const std::uint32_t id)
{
    const std::lock_guard<std::mutex> lock(g_registryMutex);
    RegisteredAsset* const found = FindAsset(id);
    return found ? ++found->references : 0;
}

std::uint32_t DecrementReference(const std::uint32_t id)
{
    const std::lock_guard<std::mutex> lock(g_registryMutex);
    RegisteredAsset* const found = FindAsset(id);
    // Stopping at zero keeps an extra release from wrapping the unsigned count to its maximum.
    // Reaching zero neither unregisters nor destroys the asset.
    if (!found || found->references == 0)
        return 0;
    return --found->references;
}

void* GetAsset(const std::uint32_t id, const std::int32_t type)
{
    const std::lock_guard<std::mutex> lock(g_registryMutex);
    const RegisteredAsset* const found = FindAsset(id);
    // A type mismatch gives null, so a caller can cast the result to the class of the type it
    // asked for.
    return found && found->type == type ? found->asset : nullptr;
}

std::uint32_t GetRegisteredCount()
{
    const std::lock_guard<std::mutex> lock(g_registryMutex);
    return g_assetCount;
}

} // namespace Manager

namespace {

// The line at the position, without its end, and where the next one starts.
std::string_view ReadRawLine(const char* const text, const std::size_t size, std::size_t& position)
{
    const std::size_t start = position;
    while (position < size && text[position] != '\n')
        ++position;
    const std::string_view line(text + start, position - start);
    // Steps over the line break, which a last line may lack; position then stays at size.
    if (position < size)
        ++position;
    return line;
}

std::string_view Trim(std::string_view text)
{
    // Carriage returns count as blanks, so "end" is recognised in text with Windows line ends.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

} // namespace

SimpleBundleReader::SimpleBundleReader(const void* const image, const std::size_t size)
    : m_text(static_cast<const char*>(image)), m_size(image ? size : 0)
{
    // A null image has size 0 here. A bad header sets the error flag, after which every ReadNext
    // returns false.
    TextReader header(m_text, m_size);
    if (!header.NextLine() || !header.Is(0, "kbundle") || !header.Is(1, "1") || header.GetTokenCount() != 2) {
        m_error = true;
        return;
    }
    m_position = header.GetOffset();
}

bool SimpleBundleReader::ReadNext(std::int32_t& type, std::uint32_t& id, const char*& data, std::size_t& size)
{
    if (m_error)
        return false;
    std::string_view line;
    do {
        // Running out of text between assets is the normal end and leaves the error flag unset.
        if (m_position >= m_size)
            return false;
        line = Trim(ReadRawLine(m_text, m_size, m_position));
    } while (line.empty() || line.front() == '#');

    TextReader entry(line.data(), line.size());
    std::int64_t readType = 0;
    std::uint64_t readId = 0;
    // The type is read as 64 bits and limited to 0 through 0x7FFFFFFF, so the later cast to 32
    // bits keeps its value.
    if (!entry.NextLine() || !entry.Is(0, "asset") || entry.GetTokenCount() != 3 || !entry.ReadInt(1, readType) ||
        readType < 0 || readType > 0x7FFFFFFF || !entry.ReadUnsigned(2, 0xFFFFFFFFu, readId)) {
        m_error = true;
        return false;
    }
    const std::size_t start = m_position;
    while (m_position < m_size) {
        const std::size_t lineStart = m_position;
        // A line holding just "end" closes the asset, so the asset's own text cannot contain one.
        // The data points into the image, without a terminator, and stops before that line: for
        // "file 1 a", a line break and "end", the size is 9, the line break included.
        if (Trim(ReadRawLine(m_text, m_size, m_position)) == "end") {
            type = static_cast<std::int32_t>(readType);
            id = static_cast<std::uint32_t>(readId);
            data = m_text + start;
            size = lineStart - start;
            return true;
        }
    }
    // The text ran out before "end". The outputs are left unset and the error flag stops further
    // reading.
    m_error = true;
    return false;
}

} // namespace Kestrum::Anim
