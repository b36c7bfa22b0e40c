#include "game/hud/HUD.h"

#include "core/objects/Object.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// The arrow kinds the HUD has clips for, 0 and 2, as places 0 and 1.
bool GetHUDArrowPlace(const std::uint32_t kind, std::uint32_t& place)
{
    if (kind != 0 && kind != 2)
        return false;
    place = kind / 2;
    return true;
}

float HUDFiniteOrZero(const float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

} // namespace

void HUD::HideArrow(const std::uint32_t playerIndex)
{
    if (playerIndex >= PanelCount)
        return;
    String line;
    line.Printf("HideArrow %u", playerIndex);
    for (std::uint32_t place = 0; place < 2; ++place) {
        if (!m_arrowShown[playerIndex][place])
            continue;
        m_arrowShown[playerIndex][place] = false;
        String clip;
        clip.Printf(" arr%u%u", place * 2, playerIndex);
        line += clip;
    }
    RecordCall("%s", line.CStr());
}

void HUD::SetArrowColor(const std::uint32_t playerIndex, const std::uint32_t kind, const float horizontal,
                        const float vertical, const bool visible)
{
    std::uint32_t place = 0;
    if (playerIndex >= PanelCount || !GetHUDArrowPlace(kind, place))
        return;
    m_arrowShown[playerIndex][place] = visible;
    RecordCall("SetArrowColor arr%u%u %.2f %.2f %d", kind, playerIndex,
               static_cast<double>(HUDFiniteOrZero(horizontal)), static_cast<double>(HUDFiniteOrZero(vertical)),
               visible ? 1 : 0);
}

bool HUD::IsArrowShown(const std::uint32_t playerIndex, const std::uint32_t kind) const
{
    std::uint32_t place = 0;
    return playerIndex < PanelCount && GetHUDArrowPlace(kind, place) && m_arrowShown[playerIndex][place];
}

void HUD::SetObjectiveArrow(const Vector<Vector2D, MemoryBudgets::Game>& directions)
{
    String line("SetObjectiveArrow");
    for (std::uint32_t index = 0; index < directions.GetSize(); ++index) {
        String arrow;
        arrow.Printf(" oarr_%u (%.2f, %.2f)", index, static_cast<double>(HUDFiniteOrZero(directions[index].x)),
                     static_cast<double>(HUDFiniteOrZero(directions[index].y)));
        line += arrow;
    }
    RecordCall("%s", line.CStr());
}

void HUD::AddRobotHealthBar(const ObjectHandle robot, const Vector3D& offset, const Vector2D& scale)
{
    if (!robot.IsValid())
        return;
    for (const ObjectHandle& queued : m_robotHealthBars) {
        if (queued == robot)
            return;
    }
    m_robotHealthBars.PushBack(robot);
    const Object* const object = robot.GetPtr();
    RecordCall("AddRobotHealthBar %s %.1f %.1f %.1f %.2f %.2f", object ? object->GetName().CStr() : "",
               static_cast<double>(offset.x), static_cast<double>(offset.y), static_cast<double>(offset.z),
               static_cast<double>(scale.x), static_cast<double>(scale.y));
}

void HUD::UpdateRobotHealthBars() {}

void HUD::HideArrows(const std::uint32_t slot)
{
    HideArrow(slot);
}

void HUD::HideObjectiveArrows() {}

} // namespace Kestrum
