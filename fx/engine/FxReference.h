#pragma once

#include "core/containers/Hash.h"
#include "core/containers/HashTable.h"
#include "core/files/FilePath.h"
#include "core/text/HString.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

// A named Fx in a bank.
struct FxReference {
    using KeyTable = HashTable<String, String, MemoryBudgets::Ini>;

    FilePath bank;
    HString name;

    // From the keys "EffectBank" (a bank file among the alternate content) and "EffectName". A missing key
    // resets the reference and answers false.
    bool Load(const KeyTable& keys);
    // From the text ToString writes; text that does not parse resets the reference and answers false.
    bool Parse(const String& text);
    // "(EffectBank=<the bank's full file name>, EffectName=<name>)".
    String ToString() const;

    bool IsValid() const { return bank.IsValid() && !name.IsEmpty(); }
    void Reset()
    {
        bank = FilePath();
        name = HString();
    }
    bool operator==(const FxReference& other) const { return bank == other.bank && name == other.name; }

    std::uint32_t GetHash() const
    {
        std::uint32_t hash = 0;
        IncrementalHash(hash, bank.GetHash());
        IncrementalHash(hash, name.GetHash());
        return hash;
    }
};

// One particle emitter of a named Fx: the emitter's position among the Fx's components.
struct FxEmitterKey {
    FxReference reference;
    std::uint32_t index = 0;

    bool IsValid() const { return reference.IsValid(); }
    bool operator==(const FxEmitterKey& other) const { return reference == other.reference && index == other.index; }

    std::uint32_t GetHash() const
    {
        std::uint32_t hash = reference.GetHash();
        IncrementalHash(hash, Kestrum::GetHash(index));
        return hash;
    }
};

} // namespace Kestrum
