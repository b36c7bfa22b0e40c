#pragma once

#include "core/objects/Component.h"

#include <cstdint>

namespace Kestrum {

// Plays a range of cells of a sprite sheet on its owner's model by moving its texture transform; frames are
// numbered row by row.
class FlipbookComponent : public Component {
public:
    static constexpr std::int32_t FlipbookPriority = 250;
    static constexpr float DefaultFramesPerSecond = 24.0f;

    FlipbookComponent();

    bool NeedsTick() const override { return true; }
    std::int32_t GetUpdatePriority() const override { return FlipbookPriority; }
    void Tick(float seconds) override;
    void LoadSettings(const IniSection& section) override;

    // A first request waits for the next wrap of the range; a second one before that applies at once.
    void SetStartFrame(std::uint32_t frame);
    void SetEndFrame(std::uint32_t frame);
    std::uint32_t GetStartFrame() const { return m_startFrame; }
    std::uint32_t GetEndFrame() const { return m_endFrame; }
    std::uint32_t GetPendingStartFrame() const { return m_pendingStartFrame; }
    std::uint32_t GetPendingEndFrame() const { return m_pendingEndFrame; }
    float GetPhase() const { return m_phase; }

private:
    float m_framesPerSecond = DefaultFramesPerSecond;
    std::uint32_t m_horizontalImageCount = 1;
    std::uint32_t m_verticalImageCount = 1;
    std::uint32_t m_startFrame = 0;
    std::uint32_t m_endFrame = 0;
    std::uint32_t m_pendingStartFrame = 0;
    std::uint32_t m_pendingEndFrame = 0;
    float m_phase = 0.0f;
};

} // namespace Kestrum
