/*
 * Moves a texture offset along with time and hands the owner's model a fresh texture transform on
 * each tick that finds a model and a usable scale. On other ticks the offset stands still too. The
 * setters only store values, which the next tick picks up.
 */
#include "world/components/ScrollingTextureComponent.h"

#include "core/math/Matrix4D.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "world/components/ModelComponent.h"

#include <cmath>

namespace Kestrum {
namespace {

constexpr float Epsilon = 1.1920929e-7f;

float Wrap(float value)
{
    while (value > 1.0f)
        value -= 1.0f;
    while (value < 0.0f)
        value += 1.0f;
    return value;
}

void ReadOrDefault(const IniSection& section, const char* key, Vector2D& value, const Vector2D& fallback)
{
    // An absent key resets the field, so a second load does not keep the value of the first.
    if (!section.GetValue(String(key), value))
        value = fallback;
}

} // namespace

ScrollingTextureComponent::ScrollingTextureComponent()
    : Component(ComponentTypes::ScrollingTexture, String("Unknown ScrollingTextureComponent"))
{
}

void ScrollingTextureComponent::LoadSettings(const IniSection& section)
{
    Component::LoadSettings(section);
    ReadOrDefault(section, "ScrollVector", m_scrollVector, Vector2D(0.0f, 0.0f));
    ReadOrDefault(section, "InitialOffset", m_offset, Vector2D(0.0f, 0.0f));
    ReadOrDefault(section, "UVScale", m_uvScale, Vector2D(1.0f, 1.0f));
}

void ScrollingTextureComponent::Tick(const float seconds)
{
    Object* const owner = GetOwner();
    auto* const model = owner ? dynamic_cast<ModelComponent*>(owner->GetModelComponent()) : nullptr;
    // The scale is a divisor below, so one near zero on either axis ends the tick.
    if (!model || std::fabs(m_uvScale.x) < Epsilon || std::fabs(m_uvScale.y) < Epsilon)
        return;
    m_offset.x = Wrap(m_offset.x + m_scrollVector.x * seconds);
    m_offset.y = Wrap(m_offset.y + m_scrollVector.y * seconds);
    // The scale also multiplies the translation, so the offset is divided by it first. With offset
    // 0.5 and scale 2 the translation is 0.25, which the scale brings back to 0.5.
    model->SetTextureTransform(Matrix4D::CreateScale(m_uvScale.x, m_uvScale.y, 0.0f) *
                               Matrix4D::CreateTranslation(m_offset.x / m_uvScale.x, m_offset.y / m_uvScale.y, 0.0f));
}

} // namespace Kestrum
