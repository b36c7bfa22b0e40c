/*
 * Builds a vertex buffer with one point per grid cell and draws it as a single primitive group.
 * The constructor stores sizes, factors and flags, then tries a first build; OnResetDevice repeats
 * it for a grid that follows the back buffer. Each build works out the grid size, fills the
 * vertices in ordinary memory and copies them to the device. Mesh state changes only after that
 * copy, so a failed build leaves the earlier geometry and sizes in place.
 */
#include "render/device/InjectionMesh.h"

#include "core/memory/MemoryManager.h"
#include "render/device/RenderDevice.h"
#include "render/device/VertexFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Kestrum {

namespace {

constexpr std::uint32_t WidthFollows = 1;
constexpr std::uint32_t HeightFollows = 2;

} // namespace

InjectionMesh::InjectionMesh(const std::uint32_t columns, const std::uint32_t rows, const bool widthFollows,
                             const float widthFactor, const bool heightFollows, const float heightFactor)
    : m_columns(columns)
    , m_rows(rows)
{
    if (widthFollows) {
        // The lower bound is just above zero, so a zero or negative factor still becomes a
        // positive one. Flags and factors must be set before Build, which reads them.
        m_widthFactor = std::clamp(widthFactor, MinFactor, MaxFactor);
        m_flags |= WidthFollows;
    }
    if (heightFollows) {
        m_heightFactor = std::clamp(heightFactor, MinFactor, MaxFactor);
        m_flags |= HeightFollows;
    }
    Build();
}

void InjectionMesh::OnResetDevice()
{
    // The device tells its objects of a reset before it counts itself ready again, its back buffer already at
    // the new size: build on it without asking whether it is ready.
    if (m_flags == 0)
        return;
    if (RenderDevice* const device = RenderDevice::GetCurrent())
        Build(*device);
}

bool InjectionMesh::Build()
{
    // A grid that follows the back buffer waits for a ready device; a fixed one needs only a device.
    RenderDevice* const device = RenderDevice::GetCurrent();
    return device && (m_flags == 0 || device->IsDeviceReady()) && Build(*device);
}

void InjectionMesh::ComputeGridSize(const std::uint32_t a, const std::uint32_t b, std::uint32_t& columns,
                                    std::uint32_t& rows) const
{
    // Each side is chosen by itself, so a grid can follow the width and keep fixed rows.
    columns = (m_flags & WidthFollows) ? ScaleToBackBuffer(a, m_widthFactor) : m_columns;
    rows = (m_flags & HeightFollows) ? ScaleToBackBuffer(b, m_heightFactor) : m_rows;
    if (columns > MaxGridSize || rows > MaxGridSize) {
        std::fprintf(stderr, "Kestrum: an injection mesh of %u x %u points is clamped to %u per side\n", columns, rows,
                     MaxGridSize);
        // Only the side that is too long changes: 5000 x 100 becomes 4096 x 100.
        columns = std::min(columns, MaxGridSize);
        rows = std::min(rows, MaxGridSize);
    }
}

void InjectionMesh::ComputeVertices(const std::uint32_t columns, const std::uint32_t rows, float* vertices)
{
    for (std::uint32_t i = 0; i < rows; ++i) {
        for (std::uint32_t j = 0; j < columns; ++j) {
            // A single column takes 0, as columns - 1 would make this a division by zero; the rows
            // are guarded alike.
            const float x = columns > 1 ? 2.0f * static_cast<float>(j) / static_cast<float>(columns - 1) - 1.0f : 0.0f;
            // Runs downwards, with three rows giving 1, 0 and -1; subtracting it below makes the
            // second coordinate grow with the row.
            const float y = rows > 1 ? 1.0f - 2.0f * static_cast<float>(i) / static_cast<float>(rows - 1) : 0.0f;
            *vertices++ = x / 2.0f + (0.5f + 0.5f / static_cast<float>(columns));
            *vertices++ = (0.5f + 0.5f / static_cast<float>(rows)) - y / 2.0f;
            *vertices++ = 0.0f;
        }
    }
}

bool InjectionMesh::Build(RenderDevice& device)
{
    const Viewport& viewport = device.GetBackBufferViewport();
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    ComputeGridSize(viewport.width, viewport.height, columns, rows);
    if (columns == 0 || rows == 0)
        return false;
    const std::uint64_t points = static_cast<std::uint64_t>(columns) * rows;
    // Three floats of 4 bytes per point. At the largest grid, 4096 x 4096, this is 201326592, so
    // the narrowing casts below lose nothing.
    const std::uint64_t bytes = points * 12;
    std::vector<float> vertices(points * 3);
    ComputeVertices(columns, rows, vertices.data());
    const std::uint32_t stride = PositionVertexFormat ? PositionVertexFormat->GetStride(0) : 12;
    SharedPtr<VertexBuffer> buffer(device.CreateVertexBuffer(static_cast<std::uint32_t>(bytes), stride));
    void* const data = buffer ? buffer->Lock(0) : nullptr;
    if (!data)
        return false;
    std::memcpy(data, vertices.data(), bytes);
    buffer->Unlock();
    // Without this, each rebuild after a reset would add another group and draw the points again.
    ClearPrimitiveGroups();
    SetGeometry(String("InjectionMesh"), buffer, PositionVertexFormat, static_cast<std::uint32_t>(bytes));
    AddPrimitiveGroup(new (MemoryBudgets::Rendering) MeshPrimitiveGroup(
        nullptr, 1, static_cast<std::uint32_t>(points), 0, static_cast<std::uint32_t>(points), -1, true));
    m_builtColumns = columns;
    m_builtRows = rows;
    return true;
}

} // namespace Kestrum
