#pragma once

#include "core/containers/HashTable.h"
#include "fx/engine/FxReference.h"

#include <cstdint>

namespace Kestrum {

class FilePath;
class ParticleSystem;

// Emitter states shared per (bank, Fx, emitter index), so repeated spawns of an effect allocate only
// emitter instances. Each entry holds one use of its state, as each emitter playing it does: releasing an
// entry drops the cache's use, and the state lives on until the emitters still playing it end.
class FxEmitterCache {
public:
    bool Find(const FxEmitterKey& key, std::uint16_t& stateHandle) const;
    // Takes a use of the state for the new entry. An equal key already present leaves the table unchanged
    // (false).
    bool Add(const FxEmitterKey& key, std::uint16_t stateHandle, ParticleSystem& particles);
    // Releases the states of every entry whose reference names the bank, and erases those entries.
    void ReleaseFor(const FilePath& bank, ParticleSystem& particles);
    // The same for the entries of one named Fx.
    void ReleaseFor(const FxReference& reference, ParticleSystem& particles);
    void Clear(ParticleSystem& particles);

    std::uint32_t GetSize() const { return m_entries.GetSize(); }

private:
    template <typename Matches>
    void ReleaseWhere(const Matches& matches, ParticleSystem& particles);

    HashTable<FxEmitterKey, std::uint16_t, MemoryBudgets::TBDContainer> m_entries;
};

} // namespace Kestrum
