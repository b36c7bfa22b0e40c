/*
 * Maps emitter keys to particle-system state handles, pairing each insertion with one
 * RetainEmitterState and each removal with one ReleaseEmitterState. The particle system is passed
 * in by the caller, so it has to be the same one for as long as entries exist.
 */
#include "fx/engine/FxEmitterCache.h"

#include "render/particles/ParticleSystem.h"

namespace Kestrum {

bool FxEmitterCache::Find(const FxEmitterKey& key, std::uint16_t& stateHandle) const
{
    return m_entries.GetValue(key, stateHandle);
}

bool FxEmitterCache::Add(const FxEmitterKey& key, const std::uint16_t stateHandle, ParticleSystem& particles)
{
    // The key test comes first, so a duplicate takes no use that nothing would give back; a state
    // that cannot be retained is not listed.
    if (m_entries.Contains(key) || !particles.RetainEmitterState(stateHandle))
        return false;
    m_entries.Insert(key, stateHandle);
    return true;
}

template <typename Matches>
void FxEmitterCache::ReleaseWhere(const Matches& matches, ParticleSystem& particles)
{
    for (auto it = m_entries.Begin(); it != m_entries.End();) {
        // The successor is taken before Erase, so the walk does not have to step on from a removed
        // entry.
        auto next = it;
        ++next;
        if (matches(it.GetKey().reference)) {
            std::uint16_t handle = it.GetValue();
            particles.ReleaseEmitterState(handle);
            m_entries.Erase(it);
        }
        it = next;
    }
}

void FxEmitterCache::ReleaseFor(const FilePath& bank, ParticleSystem& particles)
{
    ReleaseWhere([&bank](const FxReference& reference) { return reference.bank == bank; }, particles);
}

void FxEmitterCache::ReleaseFor(const FxReference& reference, ParticleSystem& particles)
{
    ReleaseWhere([&reference](const FxReference& entry) { return entry == reference; }, particles);
}

void FxEmitterCache::Clear(ParticleSystem& particles)
{
    for (auto it = m_entries.Begin(); it != m_entries.End(); ++it) {
        std::uint16_t handle = it.GetValue();
        particles.ReleaseEmitterState(handle);
    }
    m_entries.Clear();
}

} // namespace Kestrum
