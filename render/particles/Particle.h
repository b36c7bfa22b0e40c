#pragma once

#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"

#include <cstddef>
#include <cstdint>

namespace Kestrum {

// One particle as drawn: the 64-byte per-instance vertex of the particle draw.
struct Particle {
    Vector3D position;         // simulation space
    float rotation = 0.0f;     // radians
    Vector4D textureTransform; // UV scale u, v and UV offset u, v
    Vector2D size;
    std::uint32_t color = 0; // ARGB
    Vector2D localOrigin;
    std::uint16_t frame = 0;       // flipbook frame x 256
    std::uint16_t matrixIndex = 0; // emitter matrix within the draw chunk, set by the renderer
    float sortKey = 0.0f;          // -(squared distance to the camera)
    std::uint16_t motionIndex = 0;
    std::uint8_t unused[2] = {};

    bool IsVisible() const { return (color >> 24) > 3u; }
    // The frame field is written as one 32-bit value over the frame and matrix-index halves.
    void SetFrameValue(std::uint32_t value)
    {
        frame = static_cast<std::uint16_t>(value & 0xFFFFu);
        matrixIndex = static_cast<std::uint16_t>(value >> 16);
    }
};
static_assert(sizeof(Particle) == 64);
static_assert(offsetof(Particle, rotation) == 12 && offsetof(Particle, textureTransform) == 16 &&
              offsetof(Particle, size) == 32 && offsetof(Particle, color) == 40 &&
              offsetof(Particle, localOrigin) == 44 && offsetof(Particle, frame) == 52 &&
              offsetof(Particle, matrixIndex) == 54 && offsetof(Particle, sortKey) == 56 &&
              offsetof(Particle, motionIndex) == 60);

// The part of a particle that stays put while the draw records are swapped and sorted.
struct ParticleMotion {
    float age = 0.0f;
    float angularVelocity = 0.0f;
    float scaleFactor = 1.0f;
    float frame = 0.0f;
    float lifetime = 0.0f;
    Vector3D velocity;
};

} // namespace Kestrum
