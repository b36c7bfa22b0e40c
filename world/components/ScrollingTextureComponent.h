#pragma once

#include "core/math/Vector2D.h"
#include "core/objects/Component.h"

namespace Kestrum {

// Scrolls the texture coordinates of its owner's model: coordinate × UV scale + offset, the offset moving by
// the scroll vector each second and wrapping into [0, 1].
class ScrollingTextureComponent : public Component {
public:
    static constexpr std::int32_t ScrollingPriority = 250;

    ScrollingTextureComponent();

    bool NeedsTick() const override { return true; }
    std::int32_t GetUpdatePriority() const override { return ScrollingPriority; }
    void Tick(float seconds) override;
    void LoadSettings(const IniSection& section) override;

    const Vector2D& GetOffset() const { return m_offset; }
    void SetScrollVector(const Vector2D& scroll) { m_scrollVector = scroll; }
    void SetUVScale(const Vector2D& scale) { m_uvScale = scale; }
    const Vector2D& GetUVScale() const { return m_uvScale; }

private:
    Vector2D m_scrollVector{0.0f, 0.0f};
    Vector2D m_offset{0.0f, 0.0f};
    Vector2D m_uvScale{1.0f, 1.0f};
};

} // namespace Kestrum
