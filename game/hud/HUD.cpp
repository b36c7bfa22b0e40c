#include "game/hud/HUD.h"

namespace Kestrum {

void HUD::SetHidden(const bool hidden, const float fadeSeconds, bool)
{
    m_hidden = hidden;
    m_fadeSeconds = fadeSeconds;
}

void HUD::ShowPlayerPanel(const std::uint32_t slot, const bool shown)
{
    if (slot < PanelCount)
        m_panels[slot] = shown;
}

} // namespace Kestrum
