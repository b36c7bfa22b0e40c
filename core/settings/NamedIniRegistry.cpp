/*
 * Keeps one parsed IniFile per key and owns it until the key is unregistered, replaced or cleared.
 * Register parses the text and asks the validate hook before it touches the table, so a text that
 * fails or is refused leaves the key's earlier one in place.
 */
#include "core/settings/NamedIniRegistry.h"

#include "core/containers/Hash.h"
#include "core/containers/SafeDelete.h"
#include "core/containers/ScopedPtr.h"
#include "core/settings/IniFile.h"

namespace Kestrum {

namespace {

NamedIniRegistry* g_namedIniRegistry = nullptr;

} // namespace

std::uint32_t NamedIniKey::GetHash() const
{
    std::uint32_t hash = 0;
    IncrementalHash(hash, file.GetHash());
    IncrementalHash(hash, name.GetHash());
    return hash;
}

bool NamedIniRegistry::Create()
{
    if (g_namedIniRegistry)
        return false;
    g_namedIniRegistry = new (MemoryBudgets::Game) NamedIniRegistry();
    return true;
}

void NamedIniRegistry::Destroy() { SafeDelete(g_namedIniRegistry); }

NamedIniRegistry* NamedIniRegistry::GetInstance() { return g_namedIniRegistry; }

NamedIniRegistry::~NamedIniRegistry() { Clear(); }

NamedIniRegistry::RegisterResult NamedIniRegistry::Register(const NamedIniKey& key, const String& text)
{
    if (text.IsEmpty())
        return NotStored;
    ScopedPtr<IniFile> file(new (MemoryBudgets::Game) IniFile());
    if (!file->ParseText(text, String(), false))
        return ParseFailed;
    if (m_validateHook.IsBound() && m_validateHook(key, *file))
        return NotStored;
    // Deletes the key's earlier file first, since Insert would not replace its pointer. A pointer
    // that Find gave for this key is invalid from here on.
    Unregister(key);
    IniFile* const stored = file.Detach();
    m_files.Insert(key, stored);
    // Runs after the insert, so the hook can already find the key; its result is ignored.
    if (m_notifyHook.IsBound())
        m_notifyHook(key, *stored);
    return Registered;
}

void NamedIniRegistry::Unregister(const NamedIniKey& key)
{
    const auto found = m_files.Find(key);
    if (found == m_files.End())
        return;
    IniFile* file = found->value;
    m_files.Erase(found);
    SafeDelete(file);
}

const IniFile* NamedIniRegistry::Find(const NamedIniKey& key) const
{
    IniFile* file = nullptr;
    m_files.GetValue(key, file);
    return file;
}

void NamedIniRegistry::Clear() { SafeDeleteTable(m_files); }

} // namespace Kestrum
