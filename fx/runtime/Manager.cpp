/*
 * Keeps the loaded banks in a doubly linked list, newest at the head, and routes the calls of the
 * public interface to them. A creation call turns an image address or a name into a bank, the bank
 * finds the Fx definition, and Spawn has that bank build the instance and hands out its master
 * handle. Per-frame calls walk the list and pass on to each bank. A creation or Fx query that
 * finds no bank or Fx raises an ErrorInfo and returns a neutral value. Banks and the manager live
 * in blocks from AllocateMemory, so they are destroyed by hand and freed with their allocation
 * tag.
 */
#include "fx/runtime/Manager.h"

#include "fx/runtime/Bank.h"
#include "fx/runtime/Errors.h"
#include "fx/runtime/FxInstance.h"
#include "fx/runtime/FxInstanceData.h"

#include <new>

namespace Lumora {

using namespace BankLayout;

namespace {

// Fills the bank-name text of an error when the caller gave an image address; the address itself
// goes in the error's image field.
constexpr const char* ByteStreamName = "<byte-stream>";
// Fills the Fx-name text of a creation error when the caller gave an id; the id itself goes in
// number1.
constexpr const char* FxIdName = "<Fx-Id>";

} // namespace

class ManagerImpl final : public Manager {
public:
    explicit ManagerImpl(std::int32_t tag) : m_tag(tag) {}
    // Runs while m_banks is still alive, so the banks are destroyed before the manager's own
    // memory is given back.
    ~ManagerImpl() override { UnloadAllBanks(); }

    std::int32_t GetTag() const { return m_tag; }

    std::uint32_t GetBankVersion() const override { return Version; }

    // Loading an image whose name matches a loaded bank, ignoring case, replaces that bank instead
    // of adding a second one. Validation comes first, so a rejected image leaves the existing bank
    // as it was.
    bool LoadBank(const void* image, std::size_t size) override
    {
        if (!Bank::ValidateImage(this, image, size))
            return false;
        const char* name = Bank::GetNameFromImage(image, size);
        if (Bank* existing = FindBank(name)) {
            // A successful reload keeps the Bank object and its place in the list, so it does not
            // move to the front of the search order. If Reload fails, the old bank is destroyed
            // and a new one is built from the image; should that allocation fail, the old one is
            // already gone.
            if (existing->Reload(image, size))
                return true;
            DestroyBank(existing);
        }
        void* block = AllocateMemory(sizeof(Bank), AllocationTag::Bank);
        if (block == nullptr) {
            ErrorInfo error;
            error.category = ErrorCategory::BankLoading;
            error.code = ErrorCode::OutOfMemory;
            error.manager = this;
            error.number1 = static_cast<std::int32_t>(sizeof(Bank));
            error.number2 = AllocationTag::Bank;
            RaiseError(error);
            return false;
        }
        Bank* bank = new (block) Bank(*this, static_cast<const std::uint8_t*>(image));
        // Inserted at the head, so a search for an Fx name meets this bank before older ones.
        bank->m_next = m_banks;
        if (m_banks != nullptr)
            m_banks->m_prev = bank;
        m_banks = bank;
        return true;
    }

    bool UnloadBank(const void* image) override
    {
        Bank* bank = FindBank(image);
        if (bank == nullptr)
            return false;
        DestroyBank(bank);
        return true;
    }

    bool UnloadBank(const char* bankName) override
    {
        Bank* bank = FindBank(bankName);
        if (bank == nullptr)
            return false;
        DestroyBank(bank);
        return true;
    }

    void UnloadAllBanks() override
    {
        while (m_banks != nullptr)
            DestroyBank(m_banks);
    }

    bool IsBankLoaded(const void* image) const override { return FindBank(image) != nullptr; }
    bool IsBankLoaded(const char* bankName) const override { return FindBank(bankName) != nullptr; }

    std::uint32_t GetBankCount() const override
    {
        std::uint32_t count = 0;
        for (Bank* bank = m_banks; bank != nullptr; bank = bank->m_next)
            ++count;
        return count;
    }

    const char* GetBankName(std::uint32_t position) override
    {
        Bank* bank = m_banks;
        // Stops early at the list's end: with two banks, position 2 steps twice, reaches null and
        // is reported with number1 = 2 and number2 = 2.
        for (std::uint32_t i = 0; i < position && bank != nullptr; ++i)
            bank = bank->m_next;
        if (bank == nullptr) {
            ErrorInfo error;
            error.category = ErrorCategory::BankUse;
            error.code = ErrorCode::BankIndexOutOfRange;
            error.manager = this;
            error.number1 = static_cast<std::int32_t>(position);
            error.number2 = static_cast<std::int32_t>(GetBankCount());
            RaiseError(error);
            return "";
        }
        return bank->GetName();
    }

    const char* GetBankName(const void* image) override
    {
        Bank* bank = FindLoadedBank(image);
        return bank != nullptr ? bank->GetName() : "";
    }

    void Update(float dt) override
    {
        for (Bank* bank = m_banks; bank != nullptr; bank = bank->m_next)
            bank->UpdateInstances(dt);
    }

    void Render(std::int32_t context) override
    {
        for (Bank* bank = m_banks; bank != nullptr; bank = bank->m_next)
            bank->RenderInstances(context);
    }

    void VisitInstances(InstanceVisitor& visitor) override
    {
        for (Bank* bank = m_banks; bank != nullptr; bank = bank->m_next)
            bank->VisitInstances(visitor);
    }

    // Takes the first match, so a name present in two banks resolves to the one nearer the head.
    // If creating that instance fails, the remaining banks are not tried. A null or empty name
    // gives the invalid handle with no error raised.
    FxInstance& CreateFx(const char* fxName, void* userData) override
    {
        if (fxName == nullptr || fxName[0] == '\0')
            return InvalidFxInstance;
        for (Bank* bank = m_banks; bank != nullptr; bank = bank->m_next) {
            if (const std::uint8_t* definition = bank->FindFxByName(fxName))
                return Spawn(*bank, definition, userData);
        }
        RaiseCreation(ErrorCode::FxNotFound, nullptr, fxName, 0, nullptr);
        return InvalidFxInstance;
    }

    FxInstance& CreateFx(const void* image, std::uint32_t fxId, void* userData) override
    {
        // GetFxId answers -1 when it fails, which is 0xFFFFFFFF once converted to std::uint32_t.
        // Passing such a result on gives the invalid handle without a second error.
        if (fxId == 0xFFFFFFFFu)
            return InvalidFxInstance;
        Bank* bank = FindBank(image);
        if (bank == nullptr) {
            RaiseCreation(ErrorCode::BankNotLoaded, ByteStreamName, FxIdName, fxId, image);
            return InvalidFxInstance;
        }
        return SpawnById(*bank, fxId, userData);
    }

    FxInstance& CreateFx(const char* bankName, std::uint32_t fxId, void* userData) override
    {
        if (fxId == 0xFFFFFFFFu)
            return InvalidFxInstance;
        Bank* bank = FindBank(bankName);
        if (bank == nullptr) {
            RaiseCreation(ErrorCode::BankNotLoaded, bankName, FxIdName, fxId, nullptr);
            return InvalidFxInstance;
        }
        return SpawnById(*bank, fxId, userData);
    }

    FxInstance& CreateFx(const void* image, const char* fxName, void* userData) override
    {
        // A null image means no particular bank: the search covers all loaded banks. The id
        // overloads differ, since FindBank returns null for a null key and they report the bank as
        // not loaded.
        if (image == nullptr)
            return CreateFx(fxName, userData);
        if (fxName == nullptr || fxName[0] == '\0')
            return InvalidFxInstance;
        Bank* bank = FindBank(image);
        if (bank == nullptr) {
            RaiseCreation(ErrorCode::BankNotLoaded, ByteStreamName, fxName, 0, image);
            return InvalidFxInstance;
        }
        return SpawnByName(*bank, fxName, userData);
    }

    FxInstance& CreateFx(const char* bankName, const char* fxName, void* userData) override
    {
        if (bankName == nullptr)
            return CreateFx(fxName, userData);
        if (fxName == nullptr || fxName[0] == '\0')
            return InvalidFxInstance;
        Bank* bank = FindBank(bankName);
        if (bank == nullptr) {
            RaiseCreation(ErrorCode::BankNotLoaded, bankName, fxName, 0, nullptr);
            return InvalidFxInstance;
        }
        return SpawnByName(*bank, fxName, userData);
    }

    void DestroyFx(FxInstance& instance) override
    {
        // A handle that yields no instance data is ignored. The instance knows its owning bank, so
        // the list is not searched.
        if (FxInstanceData* data = instance.GetInstanceData())
            data->GetBank().RemoveInstance(data);
    }

    void DestroyAllFx() override
    {
        for (Bank* bank = m_banks; bank != nullptr; bank = bank->m_next)
            bank->RemoveAllInstances();
    }

    // FindLoadedBank yields a Bank*, so this call picks the private Bank* overload. Without that
    // one, the pointer would convert to const void* and the call would come back here with the
    // bank's address taken for an image.
    std::int32_t GetFxId(const void* image, const char* fxName) override { return GetFxId(FindLoadedBank(image), fxName); }
    std::int32_t GetFxId(const char* bankName, const char* fxName) override
    {
        return GetFxId(FindLoadedBank(bankName), fxName);
    }
    const char* GetFxName(const void* image, std::uint32_t fxId) override { return GetFxName(FindLoadedBank(image), fxId); }
    const char* GetFxName(const char* bankName, std::uint32_t fxId) override
    {
        return GetFxName(FindLoadedBank(bankName), fxId);
    }
    std::uint32_t GetFxCount(const void* image) override
    {
        Bank* bank = FindLoadedBank(image);
        return bank != nullptr ? bank->GetFxCount() : 0;
    }
    std::uint32_t GetFxCount(const char* bankName) override
    {
        Bank* bank = FindLoadedBank(bankName);
        return bank != nullptr ? bank->GetFxCount() : 0;
    }
    const char* GetFxNameAt(const void* image, std::uint32_t position) override
    {
        return GetFxNameAt(FindLoadedBank(image), position);
    }
    const char* GetFxNameAt(const char* bankName, std::uint32_t position) override
    {
        return GetFxNameAt(FindLoadedBank(bankName), position);
    }
    std::int32_t GetFxIdAt(const void* image, std::uint32_t position) override
    {
        return GetFxIdAt(FindLoadedBank(image), position);
    }
    std::int32_t GetFxIdAt(const char* bankName, std::uint32_t position) override
    {
        return GetFxIdAt(FindLoadedBank(bankName), position);
    }

private:
    // Raises no error, which lets IsBankLoaded and UnloadBank return plain false and lets CreateFx
    // report under its own category. Addresses are compared, not contents, so a copy of a loaded
    // image does not match.
    Bank* FindBank(const void* image) const
    {
        if (image == nullptr)
            return nullptr;
        for (Bank* bank = m_banks; bank != nullptr; bank = bank->m_next) {
            if (bank->GetImage() == image)
                return bank;
        }
        return nullptr;
    }

    Bank* FindBank(const char* bankName) const
    {
        if (bankName == nullptr)
            return nullptr;
        for (Bank* bank = m_banks; bank != nullptr; bank = bank->m_next) {
            if (EqualsNoCase(bank->GetName(), bankName))
                return bank;
        }
        return nullptr;
    }

    void RaiseNotLoaded(const char* bankName, const void* image)
    {
        ErrorInfo error;
        error.category = ErrorCategory::BankUse;
        error.code = ErrorCode::BankNotLoaded;
        error.manager = this;
        error.text1 = bankName;
        error.image = image;
        RaiseError(error);
    }

    // Bank lookups of the information queries: a bank that is not loaded is reported.
    Bank* FindLoadedBank(const void* image)
    {
        Bank* bank = FindBank(image);
        if (bank == nullptr)
            RaiseNotLoaded(ByteStreamName, image);
        return bank;
    }

    Bank* FindLoadedBank(const char* bankName)
    {
        Bank* bank = FindBank(bankName);
        if (bank == nullptr)
            RaiseNotLoaded(bankName, nullptr);
        return bank;
    }

    void RaiseMissingFx(const Bank& bank, const char* fxName, std::uint32_t fxId)
    {
        ErrorInfo error;
        error.category = ErrorCategory::FxInformation;
        error.code = ErrorCode::FxNotFound;
        error.manager = this;
        error.text1 = bank.GetName();
        error.text2 = fxName;
        error.number1 = static_cast<std::int32_t>(fxId);
        error.image = bank.GetImage();
        RaiseError(error);
    }

    void RaiseFxPosition(const Bank& bank, std::uint32_t position)
    {
        ErrorInfo error;
        error.category = ErrorCategory::BankUse;
        error.code = ErrorCode::FxIndexOutOfRange;
        error.manager = this;
        error.text1 = bank.GetName();
        error.number1 = static_cast<std::int32_t>(position);
        error.number2 = static_cast<std::int32_t>(bank.GetFxCount());
        RaiseError(error);
    }

    // bankName is null when all banks were searched by Fx name; image is set only when the bank
    // was asked for by image and was not found.
    void RaiseCreation(std::int32_t code, const char* bankName, const char* fxName, std::uint32_t fxId, const void* image)
    {
        ErrorInfo error;
        error.category = ErrorCategory::FxCreation;
        error.code = code;
        error.manager = this;
        error.text1 = bankName;
        error.text2 = fxName;
        error.number1 = static_cast<std::int32_t>(fxId);
        error.image = image;
        RaiseError(error);
    }

    // Returns -1 for both a missing bank and a missing Fx; a null bank was already reported by
    // FindLoadedBank, so nothing is raised for it here.
    std::int32_t GetFxId(Bank* bank, const char* fxName)
    {
        if (bank == nullptr)
            return -1;
        const std::uint8_t* definition = bank->FindFxByName(fxName);
        if (definition == nullptr) {
            RaiseMissingFx(*bank, fxName != nullptr ? fxName : "", 0);
            return -1;
        }
        return ReadInt(definition + FxId);
    }

    const char* GetFxName(Bank* bank, std::uint32_t fxId)
    {
        if (bank == nullptr)
            return "";
        const std::uint8_t* definition = bank->FindFxById(fxId);
        if (definition == nullptr) {
            RaiseMissingFx(*bank, nullptr, fxId);
            return "";
        }
        return bank->GetString(ReadWord(definition, FxName));
    }

    const char* GetFxNameAt(Bank* bank, std::uint32_t position)
    {
        if (bank == nullptr)
            return "";
        const std::uint8_t* definition = bank->GetFxAt(position);
        if (definition == nullptr) {
            RaiseFxPosition(*bank, position);
            return "";
        }
        return bank->GetString(ReadWord(definition, FxName));
    }

    std::int32_t GetFxIdAt(Bank* bank, std::uint32_t position)
    {
        if (bank == nullptr)
            return -1;
        const std::uint8_t* definition = bank->GetFxAt(position);
        if (definition == nullptr) {
            RaiseFxPosition(*bank, position);
            return -1;
        }
        return ReadInt(definition + FxId);
    }

    // The returned reference points into the instance itself, so it lasts only as long as the
    // instance does. When CreateInstance returns null, the shared invalid handle is returned
    // instead.
    FxInstance& Spawn(Bank& bank, const std::uint8_t* definition, void* userData)
    {
        FxInstanceData* instance = bank.CreateInstance(definition, userData);
        return instance != nullptr ? instance->GetMasterHandle() : InvalidFxInstance;
    }

    FxInstance& SpawnByName(Bank& bank, const char* fxName, void* userData)
    {
        const std::uint8_t* definition = bank.FindFxByName(fxName);
        if (definition == nullptr) {
            RaiseCreation(ErrorCode::FxNotFound, bank.GetName(), fxName, 0, nullptr);
            return InvalidFxInstance;
        }
        return Spawn(bank, definition, userData);
    }

    FxInstance& SpawnById(Bank& bank, std::uint32_t fxId, void* userData)
    {
        const std::uint8_t* definition = bank.FindFxById(fxId);
        if (definition == nullptr) {
            RaiseCreation(ErrorCode::FxNotFound, bank.GetName(), FxIdName, fxId, nullptr);
            return InvalidFxInstance;
        }
        return Spawn(bank, definition, userData);
    }

    // Unlinks the bank before destroying it, so code reached from its destructor, such as an
    // OnDestroyed callback that calls the manager, no longer finds it in the list. The links also
    // have to be read while the object exists.
    void DestroyBank(Bank* bank)
    {
        if (bank->m_prev != nullptr)
            bank->m_prev->m_next = bank->m_next;
        if (bank->m_next != nullptr)
            bank->m_next->m_prev = bank->m_prev;
        if (m_banks == bank)
            m_banks = bank->m_next;
        bank->~Bank();
        FreeMemory(bank, AllocationTag::Bank);
    }

    Bank* m_banks = nullptr;
    // The tag this object's block was allocated with, kept so that DestroyManager can free it.
    std::int32_t m_tag;
};

// The caller owns the result and gives it back through DestroyManager. On failure error.manager is
// not assigned, as no manager exists yet to name.
Manager* CreateManager(std::int32_t tag)
{
    void* block = AllocateMemory(sizeof(ManagerImpl), tag);
    if (block == nullptr) {
        ErrorInfo error;
        error.category = ErrorCategory::ManagerCreation;
        error.code = ErrorCode::OutOfMemory;
        error.number1 = static_cast<std::int32_t>(sizeof(ManagerImpl));
        error.number2 = tag;
        RaiseError(error);
        return nullptr;
    }
    return new (block) ManagerImpl(tag);
}

void DestroyManager(Manager* manager)
{
    if (manager == nullptr)
        return;
    // Valid because CreateManager builds a ManagerImpl; the pointer must come from there.
    auto* impl = static_cast<ManagerImpl*>(manager);
    // Copied before the destructor runs, because m_tag cannot be read from a destroyed object and
    // FreeMemory needs it.
    const std::int32_t tag = impl->GetTag();
    impl->~ManagerImpl();
    FreeMemory(impl, tag);
}

} // namespace Lumora
