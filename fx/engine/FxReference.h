#pragma once

#include "core/containers/Hash.h"
#include "core/files/FilePath.h"
#include "core/text/HString.h"

#include <cstdint>

namespace Kestrum {

// A named Fx in a bank.
struct FxReference {
    FilePath bank;
    HString name;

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
