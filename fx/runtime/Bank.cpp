/*
 * Gives access to one bank image in place and keeps the doubly linked list of instances created
 * from it. Lookups read header words for a table offset, binary-search that table and return a
 * pointer into the image, so the results live as long as the image does. Instances enter the list
 * at its head after a successful Init and leave it through RemoveInstance, which first asks the
 * chain of guards whether a removal under way has claimed them. The update and advance steps rely
 * on those guards, because destroying one instance can lead to requests to remove others.
 * ValidateImage and GetNameFromImage need no Bank and work on raw bytes.
 */
#include "fx/runtime/Bank.h"

#include "fx/runtime/Allocator.h"
#include "fx/runtime/BankImageCheck.h"
#include "fx/runtime/Errors.h"
#include "fx/runtime/FxInstanceData.h"
#include "fx/runtime/Manager.h"

#include <cstring>
#include <new>

namespace Lumora {

using namespace BankLayout;

namespace {

constexpr const char* InvalidBankName = "<bank name is invalid>";

// Claims the one instance being destroyed.
class DestructionGuard final : public InstanceRemovalGuard {
public:
    DestructionGuard(Bank& bank, FxInstanceData* instance) : InstanceRemovalGuard(bank), m_instance(instance) {}
    // Compares addresses without touching the object, so it also works while the instance's
    // destructor is running.
    bool Claims(FxInstanceData* instance) override { return instance == m_instance; }

private:
    FxInstanceData* m_instance;
};

// Watches the next instance of an iteration and records a request to remove it.
class AdvanceGuard final : public InstanceRemovalGuard {
public:
    AdvanceGuard(Bank& bank, FxInstanceData* instance) : InstanceRemovalGuard(bank), m_instance(instance) {}
    bool Claims(FxInstanceData* instance) override
    {
        // The next instance is null when the last one in the list is being removed, and a null
        // request must not count as a claim.
        if (instance == nullptr || instance != m_instance)
            return false;
        // Claiming makes RemoveInstance return without acting. The request is remembered here so
        // that RemoveInstanceAndAdvance can carry it out once this guard is gone.
        m_claimed = true;
        return true;
    }
    bool WasClaimed() const { return m_claimed; }

private:
    FxInstanceData* m_instance;
    bool m_claimed = false;
};

// For the header mismatches number1 carries the value found and number2 the value expected; the
// other failures leave both at 0.
void RaiseBankLoading(Manager* manager, std::int32_t code, std::int32_t number1 = 0, std::int32_t number2 = 0)
{
    ErrorInfo error;
    error.category = ErrorCategory::BankLoading;
    error.code = code;
    error.manager = manager;
    error.number1 = number1;
    error.number2 = number2;
    RaiseError(error);
}

} // namespace

// Both texts must be non-null and terminated. The name table search depends on this exact order:
// '_' (95) sorts before 'B', which is folded to 98, and "fire" sorts before "fireball" because its
// terminator 0 is below 'b'.
int CompareNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a);
        unsigned char y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

InstanceRemovalGuard::InstanceRemovalGuard(Bank& bank) : m_bank(bank), m_next(bank.m_guards)
{
    // The newest guard becomes the head of the chain and points to the one that was there before.
    bank.m_guards = this;
}

InstanceRemovalGuard::~InstanceRemovalGuard()
{
    // Restores the head saved at construction, so guards must end in the reverse order of their
    // creation. Scope objects do this by themselves; a guard outliving a newer one would corrupt
    // the chain.
    m_bank.m_guards = m_next;
}

// Stores the image pointer without checking it. The reads in the other methods rely on the
// properties ValidateImage establishes.
Bank::Bank(Manager& manager, const std::uint8_t* image) : m_manager(&manager), m_image(image) {}

Bank::~Bank()
{
    // Runs in the destructor body, while the image pointer, the guard chain and the list are still
    // usable by the instances being destroyed.
    RemoveAllInstances();
}

bool Bank::ValidateImage(Manager* manager, const void* image, std::size_t bufferSize)
{
    // The whole header must be readable before any of its words is fetched.
    if (image == nullptr || bufferSize < HeaderSize) {
        RaiseBankLoading(manager, ErrorCode::ReadPastEnd);
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(image);
    const std::uint32_t typeId = ReadWord(bytes, HeaderTypeId);
    if (typeId != TypeId) {
        RaiseBankLoading(manager, ErrorCode::WrongTypeId, static_cast<std::int32_t>(typeId),
                         static_cast<std::int32_t>(TypeId));
        return false;
    }
    const std::uint32_t version = ReadWord(bytes, HeaderVersion);
    if (version != Version) {
        RaiseBankLoading(manager, ErrorCode::WrongVersion, static_cast<std::int32_t>(version),
                         static_cast<std::int32_t>(Version));
        return false;
    }
    const std::uint32_t platform = ReadWord(bytes, HeaderPlatform);
    if (platform != Platform) {
        RaiseBankLoading(manager, ErrorCode::WrongPlatform, static_cast<std::int32_t>(platform),
                         static_cast<std::int32_t>(Platform));
        return false;
    }
    // The image may be smaller than the buffer, and the deeper check is then limited to the size
    // the image claims.
    const std::uint32_t imageSize = ReadWord(bytes, HeaderImageSize);
    if (imageSize > bufferSize) {
        RaiseBankLoading(manager, ErrorCode::ReadPastEnd);
        return false;
    }
    // Widened to 64 bits so that a huge count cannot wrap in the sums below and match by accident.
    const std::uint64_t count = ReadWord(bytes, HeaderFxCount);
    const std::uint64_t byName = ReadWord(bytes, HeaderFxByNameTable);
    const std::uint64_t byId = ReadWord(bytes, HeaderFxByIdTable);
    // The two tables and the first definition must follow each other without gaps. With 3 Fx and
    // the name table at 96, the id table has to start at 120 and the first definition at 144.
    if (byId != byName + FxTableEntrySize * count ||
        ReadWord(bytes, HeaderFirstFxDefinition) != byId + FxTableEntrySize * count) {
        RaiseBankLoading(manager, ErrorCode::Inconsistent);
        return false;
    }
    // The size word may claim less than the header: nothing then lies inside it.
    const std::int32_t code = imageSize < HeaderSize ? std::int32_t(ErrorCode::ReadPastEnd) : CheckBankImage(bytes, imageSize);
    if (code != 0) {
        RaiseBankLoading(manager, code);
        return false;
    }
    return true;
}

const char* Bank::GetNameFromImage(const void* image, std::size_t bufferSize)
{
    if (image == nullptr || bufferSize < HeaderSize)
        return "";
    const auto* bytes = static_cast<const std::uint8_t*>(image);
    const std::uint32_t name = ReadWord(bytes, HeaderBankName);
    if (name < ReadWord(bytes, HeaderStringPoolStart) || name > ReadWord(bytes, HeaderStringPoolEnd))
        return "";
    // The terminator is searched for within the buffer, since this can run on an image that has
    // not been validated.
    if (name >= bufferSize || std::memchr(bytes + name, 0, bufferSize - name) == nullptr)
        return "";
    return reinterpret_cast<const char*>(bytes + name);
}

const char* Bank::GetString(std::uint32_t offset) const
{
    if (m_image == nullptr)
        return "";
    // The end of the pool is exclusive. Text before it needs no terminator search here, because
    // the image check requires a zero byte right before the pool's end.
    if (offset < HeaderSize || offset >= ReadWord(m_image, HeaderStringPoolEnd)) {
        ErrorInfo error;
        error.category = ErrorCategory::BankUse;
        error.code = ErrorCode::Inconsistent;
        error.manager = m_manager;
        // GetName itself calls GetString with the bank name's offset. If that offset is the bad
        // one, asking for the name again would recurse without end, so a fixed text is reported
        // instead.
        error.text1 = offset == ReadWord(m_image, HeaderBankName) ? InvalidBankName : GetName();
        RaiseError(error);
        return "";
    }
    return reinterpret_cast<const char*>(m_image + offset);
}

const char* Bank::GetName() const
{
    if (m_image == nullptr)
        return "";
    return GetString(ReadWord(m_image, HeaderBankName));
}

std::uint32_t Bank::GetFxCount() const
{
    return m_image != nullptr ? ReadWord(m_image, HeaderFxCount) : 0;
}

// Needs the table sorted in CompareNoCase order. Each entry holds a name offset and then a
// definition offset. Among equal names, whichever the halving meets first is returned.
const std::uint8_t* Bank::FindFxByName(const char* name) const
{
    if (name == nullptr || m_image == nullptr)
        return nullptr;
    const std::uint8_t* table = m_image + ReadWord(m_image, HeaderFxByNameTable);
    std::uint32_t low = 0;
    std::uint32_t high = GetFxCount();
    while (low < high) {
        // The search covers [low, high). With 5 entries it starts at 2; a smaller name leaves [0,
        // 2) and tries 1, a larger one leaves [3, 5) and tries 4.
        const std::uint32_t middle = low + (high - low) / 2;
        const std::uint8_t* entry = table + std::size_t(middle) * FxTableEntrySize;
        const int order = CompareNoCase(name, GetString(ReadWord(entry)));
        if (order == 0)
            return m_image + ReadWord(entry, 4);
        if (order < 0)
            high = middle;
        else
            low = middle + 1;
    }
    return nullptr;
}

// Same halving as FindFxByName, on the second table, whose entries start with the id and must
// ascend as unsigned numbers.
const std::uint8_t* Bank::FindFxById(std::uint32_t id) const
{
    if (m_image == nullptr)
        return nullptr;
    const std::uint8_t* table = m_image + ReadWord(m_image, HeaderFxByIdTable);
    std::uint32_t low = 0;
    std::uint32_t high = GetFxCount();
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        const std::uint8_t* entry = table + std::size_t(middle) * FxTableEntrySize;
        const std::uint32_t entryId = ReadWord(entry);
        if (entryId == id)
            return m_image + ReadWord(entry, 4);
        if (id < entryId)
            high = middle;
        else
            low = middle + 1;
    }
    return nullptr;
}

const std::uint8_t* Bank::GetFxAt(std::uint32_t position) const
{
    if (m_image == nullptr || position >= GetFxCount())
        return nullptr;
    // With the table at 96, position 2 gives the entry at 112, and the definition offset is read
    // from 116.
    const std::uint8_t* entry =
        m_image + ReadWord(m_image, HeaderFxByNameTable) + std::size_t(position) * FxTableEntrySize;
    return m_image + ReadWord(entry, 4);
}

// Returns null when memory runs out or Init fails. In both cases the list is unchanged.
FxInstanceData* Bank::CreateInstance(const std::uint8_t* definition, void* userData)
{
    void* block = AllocateMemory(sizeof(FxInstanceData), AllocationTag::Instance);
    if (block == nullptr) {
        ErrorInfo error;
        error.category = ErrorCategory::FxCreation;
        error.code = ErrorCode::OutOfMemory;
        error.manager = m_manager;
        error.number1 = static_cast<std::int32_t>(sizeof(FxInstanceData));
        error.number2 = AllocationTag::Instance;
        RaiseError(error);
        return nullptr;
    }
    auto* instance = new (block) FxInstanceData(*this, definition);
    // A failed instance was never linked, so it is destroyed and freed directly rather than
    // through RemoveInstance, which would ignore it as not being in the list.
    if (!instance->Init(userData)) {
        instance->~FxInstanceData();
        FreeMemory(block, AllocationTag::Instance);
        return nullptr;
    }
    // Linking at the head means that a walk already under way, which moves along m_next, does not
    // reach an instance created during it.
    instance->m_next = m_instances;
    if (m_instances != nullptr)
        m_instances->m_prev = instance;
    m_instances = instance;
    return instance;
}

bool Bank::IsClaimed(FxInstanceData* instance) const
{
    // Every guard is asked: an advance guard records the request even when a newer guard also claims.
    bool claimed = false;
    // Claims stands to the left of the || because short-circuiting would otherwise skip it once a
    // newer guard had claimed.
    for (InstanceRemovalGuard* guard = m_guards; guard != nullptr; guard = guard->GetNext())
        claimed = guard->Claims(instance) || claimed;
    return claimed;
}

void Bank::DestroyInstance(FxInstanceData* instance)
{
    // While the destructor runs, a nested request to remove the same instance finds this guard and
    // is dropped, which prevents a second destruction.
    DestructionGuard guard(*this, instance);
    instance->~FxInstanceData();
    FreeMemory(instance, AllocationTag::Instance);
}

void Bank::RemoveInstance(FxInstanceData* instance)
{
    if (instance == nullptr || IsClaimed(instance))
        return;
    // No neighbours and not the head means the instance is not in this list, so there is nothing
    // to unlink. A sole instance also has no neighbours but is the head, and goes on.
    if (instance->m_next == nullptr && instance->m_prev == nullptr && m_instances != instance)
        return;
    if (instance->m_prev != nullptr)
        instance->m_prev->m_next = instance->m_next;
    if (instance->m_next != nullptr)
        instance->m_next->m_prev = instance->m_prev;
    if (m_instances == instance)
        m_instances = instance->m_next;
    // The instance is fully unlinked before its destructor runs, so code reached from there sees a
    // consistent list without it.
    instance->m_prev = nullptr;
    instance->m_next = nullptr;
    DestroyInstance(instance);
}

FxInstanceData* Bank::RemoveInstanceAndAdvance(FxInstanceData* instance)
{
    // The instance must not be null. Its successor is read first, because removal clears the links
    // and frees the memory.
    FxInstanceData* next = instance->m_next;
    bool nextWasClaimed = false;
    {
        // Keeps the successor alive during the removal, so the pointer held here cannot dangle.
        // The inner scope ends the guard before the postponed removal below, which it would
        // otherwise block.
        AdvanceGuard guard(*this, next);
        RemoveInstance(instance);
        nextWasClaimed = guard.WasClaimed();
    }
    // The successor's own removal was requested meanwhile, so it is carried out now and the
    // advance continues past it. With A, B, C, removing A while B is requested returns C.
    if (nextWasClaimed && next != nullptr)
        return RemoveInstanceAndAdvance(next);
    return next;
}

void Bank::RemoveAllInstances()
{
    // Instances claimed by a removal under way are left to it: removing them here would never succeed.
    for (;;) {
        // Starts again at the head after each removal, because a destructor may have taken further
        // instances out and a saved successor could be gone.
        FxInstanceData* instance = m_instances;
        while (instance != nullptr && IsClaimed(instance))
            instance = instance->m_next;
        if (instance == nullptr)
            return;
        RemoveInstance(instance);
    }
}

void Bank::UpdateInstances(float dt)
{
    FxInstanceData* instance = m_instances;
    while (instance != nullptr) {
        if (instance->m_autoUpdate)
            instance->Update(dt);
        // Evaluated after Update, which may have changed the state. An instance whose master
        // handle has no successor goes when it is finished, paused or not updated automatically;
        // one with a successor goes only when finished with m_autoDestroy set. A paused,
        // unfinished instance with a successor therefore stays.
        const bool unheld = !instance->m_masterHandle.HasSuccessor();
        const bool finished = instance->IsFinished();
        if (unheld && (finished || instance->m_paused || !instance->m_autoUpdate))
            instance = RemoveInstanceAndAdvance(instance);
        else if (finished && instance->m_autoDestroy)
            instance = RemoveInstanceAndAdvance(instance);
        else
            instance = instance->m_next;
    }
}

void Bank::RenderInstances(std::int32_t context)
{
    for (FxInstanceData* instance = m_instances; instance != nullptr; instance = instance->m_next) {
        // Finished instances can remain in the list when they are not destroyed automatically, so
        // they have to be skipped here.
        if (instance->m_renderEnabled && !instance->IsFinished() && instance->m_rangeState == FxInstanceData::InRange)
            instance->Render(context);
    }
}

void Bank::VisitInstances(InstanceVisitor& visitor)
{
    // The link is followed after the visit, so the visited instance has to survive its own visit.
    for (FxInstanceData* instance = m_instances; instance != nullptr; instance = instance->m_next)
        visitor.Visit(instance->m_masterHandle);
}

// Walks the list, so the cost grows with the number of instances; paused and finished ones still
// linked are counted too.
std::uint32_t Bank::GetInstanceCount() const
{
    std::uint32_t count = 0;
    for (FxInstanceData* instance = m_instances; instance != nullptr; instance = instance->m_next)
        ++count;
    return count;
}

} // namespace Lumora
