#pragma once

#include "core/math/Vector3D.h"

#include <cstdint>

namespace Kestrum {

// The floating damage numbers as the characters reach them: one number per call, and the tuning that sizes
// and colours critical hits. Colours are packed 0xAARRGGBB.
class DamageNumberService {
public:
    virtual ~DamageNumberService() = default;
    // The amount rises from the position, its least significant digit at the position and the others to its
    // left; an amount of 0 shows a 0 only with showZero.
    virtual void Spawn(std::uint32_t amount, const Vector3D& position, std::uint32_t colour, float scale,
                       bool showZero) = 0;
    virtual std::uint32_t GetNormalColour() const = 0;
    virtual std::uint32_t GetCriticalColour() const = 0;
    // A critical hit's scale grows by Min(factor x the hit's critical multiplier, limit).
    virtual float GetCriticalScaleFactor() const = 0;
    virtual float GetCriticalScaleLimit() const = 0;
};

} // namespace Kestrum
