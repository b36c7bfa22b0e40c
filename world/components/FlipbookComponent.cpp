/*
 * Runs a phase from 0 towards 1 across a range of sheet cells and, on each tick, turns it into a
 * texture translation on the owner's model. The range exists twice: the pair being played and the
 * pair last requested. The setters write the request, and Tick adopts it when the phase wraps, so
 * a running pass finishes first. LoadSettings makes both pairs equal, so nothing is waiting at the
 * start.
 */
#include "world/components/FlipbookComponent.h"

#include "core/math/Matrix4D.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "world/components/ModelComponent.h"

#include <algorithm>
#include <cmath>

namespace Kestrum {
namespace {

constexpr float Epsilon = 1.1920929e-7f;

} // namespace

FlipbookComponent::FlipbookComponent()
    : Component(ComponentTypes::Flipbook, String("Unknown FlipbookComponent"))
{
}

void FlipbookComponent::LoadSettings(const IniSection& section)
{
    m_framesPerSecond = DefaultFramesPerSecond;
    m_horizontalImageCount = 1;
    m_verticalImageCount = 1;
    m_startFrame = 0;
    m_endFrame = 0;
    m_phase = 0.0f;
    Component::LoadSettings(section);
    section.GetValue(String("FramesPerSecond"), m_framesPerSecond);
    // Tick divides by this rate, so zero, negative and tiny values fall back to the default.
    if (m_framesPerSecond < Epsilon)
        m_framesPerSecond = DefaultFramesPerSecond;
    section.GetValue(String("HorizontalImageCount"), m_horizontalImageCount);
    section.GetValue(String("VerticalImageCount"), m_verticalImageCount);
    m_horizontalImageCount = std::max(m_horizontalImageCount, 1u);
    m_verticalImageCount = std::max(m_verticalImageCount, 1u);
    const std::uint32_t total = m_horizontalImageCount * m_verticalImageCount;
    if (!section.GetValue(String("StartFrame"), m_startFrame))
        m_startFrame = 0;
    // Without an end the range runs to the last cell: a sheet of 4 by 2 gives 7.
    if (!section.GetValue(String("EndFrame"), m_endFrame))
        m_endFrame = total - 1;
    m_startFrame = std::min(m_startFrame, m_endFrame);
    m_endFrame = std::clamp(m_endFrame, m_startFrame, total - 1);
    m_startFrame = std::min(m_startFrame, m_endFrame);
    m_pendingStartFrame = m_startFrame;
    m_pendingEndFrame = m_endFrame;
}

void FlipbookComponent::SetStartFrame(const std::uint32_t frame)
{
    // A difference means an earlier request is still waiting. From 0, a call with 4 only stores
    // the request; a call with 8 before the wrap makes 8 current and restarts the phase.
    if (m_pendingStartFrame != m_startFrame) {
        m_startFrame = frame;
        m_phase = 0.0f;
    }
    m_pendingStartFrame = frame;
}

void FlipbookComponent::SetEndFrame(const std::uint32_t frame)
{
    if (m_pendingEndFrame != m_endFrame) {
        m_endFrame = frame;
        m_phase = 0.0f;
    }
    m_pendingEndFrame = frame;
}

void FlipbookComponent::Tick(const float seconds)
{
    Object* const owner = GetOwner();
    auto* const model = owner ? dynamic_cast<ModelComponent*>(owner->GetModelComponent()) : nullptr;
    // A range set at once may run backwards or past the sheet; it is not drawn until it is whole again.
    const std::uint32_t total = m_horizontalImageCount * m_verticalImageCount;
    if (!model || m_endFrame < m_startFrame || m_endFrame >= total)
        return;
    const float frameTime = 1.0f / m_framesPerSecond;
    std::uint32_t count = m_endFrame - m_startFrame + 1;
    float rangeTime = static_cast<float>(count) * frameTime;
    m_phase += seconds / rangeTime;
    // The whole part counts completed passes, so a tick longer than the range keeps only its
    // remainder.
    const float wraps = std::floor(m_phase);
    m_phase -= wraps;
    const bool pending = m_pendingStartFrame != m_startFrame || m_pendingEndFrame != m_endFrame;
    // A request that runs backwards or past the sheet stays waiting while the old range loops on.
    if (wraps > 0.0f && pending && m_pendingStartFrame <= m_pendingEndFrame && m_pendingEndFrame < total) {
        // Carries over seconds, not the fraction: a quarter of a 0.5 s range is 0.125 s, which is
        // phase 0.125 in a range of 1 s.
        const float timeIntoRange = m_phase * rangeTime;
        m_startFrame = m_pendingStartFrame;
        m_endFrame = m_pendingEndFrame;
        count = m_endFrame - m_startFrame + 1;
        rangeTime = static_cast<float>(count) * frameTime;
        m_phase = timeIntoRange / rangeTime;
    }
    const std::uint32_t offset = static_cast<std::uint32_t>(static_cast<float>(count - 1) * m_phase);
    const std::uint32_t frame = m_startFrame + offset;
    // Cell 5 on a sheet of 4 by 2 is column 1, row 1, which gives the translation (0.25, 0.5).
    const std::uint32_t column = frame % m_horizontalImageCount;
    const std::uint32_t row = frame / m_horizontalImageCount;
    model->SetTextureTransform(Matrix4D::CreateTranslation(
        static_cast<float>(column) / static_cast<float>(m_horizontalImageCount),
        static_cast<float>(row) / static_cast<float>(m_verticalImageCount), 0.0f));
}

} // namespace Kestrum
