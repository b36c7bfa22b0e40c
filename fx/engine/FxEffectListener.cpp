/*
 * Registers with its own copy of the handle and uses m_host as the switch that decides whether a
 * destroyed effect gets reported.
 */
#include "fx/engine/FxEffectListener.h"

#include "fx/engine/FxEffectHost.h"

namespace Kestrum {

FxEffectListener::FxEffectListener(const FxReference& reference, const std::uint32_t player,
                                   const Lumora::FxInstance& instance, IFxEffectHost* const host)
    : m_reference(reference), m_player(player), m_instance(instance), m_host(host)
{
    m_instance.AddListener(this);
}

FxEffectListener::~FxEffectListener()
{
    // Cleared before Destroy, so that an OnDestroyed call arriving during it finds no host and
    // cannot ask for the removal of a listener already being deleted.
    m_host = nullptr;
    m_instance.Destroy();
    m_instance.Reset();
}

void FxEffectListener::OnDestroyed()
{
    if (m_host)
        m_host->RemoveEffectListener(this);
}

const char* FxEffectListener::GetFxName() const
{
    if (!m_instance.IsValid())
        return "";
    const char* const name = m_instance.GetName();
    return name ? name : "";
}

} // namespace Kestrum
