#pragma once

#include "render/draw/Mesh.h"

#include <cstdint>

namespace Kestrum {

class RenderDevice;

// One point per cell of a grid, each at a texel centre of a target; the grid may follow the back buffer.
class InjectionMesh : public Mesh {
public:
    static constexpr std::uint32_t MaxGridSize = 4096;
    static constexpr float MinFactor = 1.1920929e-7f;
    static constexpr float MaxFactor = 16.0f;

    // Built on the current render device: at once when neither side follows the back buffer, else when the
    // device is ready and again at every reset.
    InjectionMesh(std::uint32_t columns, std::uint32_t rows, bool widthFollows, float widthFactor, bool heightFollows,
                  float heightFactor);

    void OnResetDevice() override;
    // Builds on the given device; false when it cannot make the buffer.
    bool Build(RenderDevice& device);

    std::uint32_t GetColumns() const { return m_builtColumns; }
    std::uint32_t GetRows() const { return m_builtRows; }

    // The grid size for a back-buffer rectangle of a x b; sides above MaxGridSize are clamped, with a warning.
    void ComputeGridSize(std::uint32_t a, std::uint32_t b, std::uint32_t& columns, std::uint32_t& rows) const;
    // The (u, v, 0) vertices, row by row. A single column or row sits at the centre.
    static void ComputeVertices(std::uint32_t columns, std::uint32_t rows, float* vertices);

private:
    bool Build();

    std::uint32_t m_flags = 0;
    std::uint32_t m_columns;
    std::uint32_t m_rows;
    float m_widthFactor = 0.0f;
    float m_heightFactor = 0.0f;
    std::uint32_t m_builtColumns = 0;
    std::uint32_t m_builtRows = 0;
};

} // namespace Kestrum
