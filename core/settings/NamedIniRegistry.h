#pragma once

#include "core/containers/Delegate.h"
#include "core/text/HString.h"
#include "core/containers/HashTable.h"
#include "core/memory/MemoryBudgets.h"
#include "core/text/String.h"
#include "core/files/FilePath.h"

#include <cstdint>

namespace Kestrum {

class IniFile;

// The owner of a settings text that content carries: the file it came from and the object's name in it.
struct NamedIniKey {
    FilePath file;
    HString name;

    bool operator==(const NamedIniKey& other) const { return file == other.file && name == other.name; }
    // IncrementalHash from 0 over the file's hash, then the name's stored hash.
    std::uint32_t GetHash() const;
};

// The parsed settings texts of content objects (level objects, meshes), one per owner. The game decides
// through two hooks which texts are kept and hears of every text stored. Used by one thread at a time.
class NamedIniRegistry {
public:
    // What Register did with a text.
    enum RegisterResult : std::int32_t {
        Registered = 0,
        ParseFailed = 1,
        // An empty text, or one the validate hook refused; nothing is stored.
        NotStored = 2,
    };

    // Asked after a text parsed: true refuses it. Without a hook every text is kept.
    using ValidateHook = Delegate<bool(const NamedIniKey& key, const IniFile& file)>;
    // Told after a text was stored. Without a hook nobody is told.
    using NotifyHook = Delegate<bool(const NamedIniKey& key, const IniFile& file)>;

    // The engine's registry: null before Create and after Destroy. Create is false when one exists.
    static bool Create();
    static void Destroy();
    static NamedIniRegistry* GetInstance();

    NamedIniRegistry() = default;
    ~NamedIniRegistry();
    NamedIniRegistry(const NamedIniRegistry&) = delete;
    NamedIniRegistry& operator=(const NamedIniRegistry&) = delete;

    void SetValidateHook(const ValidateHook& hook) { m_validateHook = hook; }
    void SetNotifyHook(const NotifyHook& hook) { m_notifyHook = hook; }

    // Parses the text (duplicate sections and keys are errors) and, unless it fails or is refused,
    // stores it under the key in place of any earlier text of that key, then notifies.
    RegisterResult Register(const NamedIniKey& key, const String& text);
    // Removes and deletes the key's text; nothing when absent.
    void Unregister(const NamedIniKey& key);
    bool Contains(const NamedIniKey& key) const { return m_files.Contains(key); }
    // The key's parsed text, or null.
    const IniFile* Find(const NamedIniKey& key) const;
    std::uint32_t GetCount() const { return m_files.GetSize(); }
    // Deletes every text.
    void Clear();

private:
    HashTable<NamedIniKey, IniFile*, MemoryBudgets::Ini> m_files;
    ValidateHook m_validateHook;
    NotifyHook m_notifyHook;
};

} // namespace Kestrum
