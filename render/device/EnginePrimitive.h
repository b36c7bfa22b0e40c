#pragma once

#include <cstdint>

namespace Kestrum {

// The engine's primitive type codes, as the device's draw calls take them.
namespace EnginePrimitive {
enum : std::int32_t { PointList = 1, LineList = 2, LineStrip = 3, TriangleFan = 4, TriangleList = 5, TriangleStrip = 6 };
}

} // namespace Kestrum
