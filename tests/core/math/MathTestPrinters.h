/*
 * Gives GoogleTest a PrintTo overload for the math types, so that a failed check shows components
 * instead of raw bytes. The overloads are found by argument-dependent lookup and therefore have to
 * stay in the namespace of the types they print.
 */
#pragma once

#include "core/math/AABB.h"
#include "core/math/Matrix3x3.h"
#include "core/math/Matrix4D.h"
#include "core/math/Plane.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"

#include <ostream>

// Readable failure messages for the math types.
namespace Kestrum {

inline void PrintTo(const Vector2D& v, std::ostream* out) { *out << "(" << v.x << ", " << v.y << ")"; }
inline void PrintTo(const Vector3D& v, std::ostream* out)
{
    *out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline void PrintTo(const Vector4D& v, std::ostream* out)
{
    *out << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}
// The scalar part w comes first here, whereas the Vector4D printer puts w last.
inline void PrintTo(const Quaternion& q, std::ostream* out)
{
    *out << "q(" << q.w << ", " << q.x << ", " << q.y << ", " << q.z << ")";
}
inline void PrintTo(const Plane& p, std::ostream* out)
{
    *out << "plane(" << p.a << ", " << p.b << ", " << p.c << ", " << p.d << ")";
}
inline void PrintTo(const AABB& box, std::ostream* out)
{
    *out << "box[";
    // Both corners reuse an overload declared above.
    PrintTo(box.min, out);
    *out << " .. ";
    PrintTo(box.max, out);
    *out << "]";
}
inline void PrintTo(const Matrix3x3& matrix, std::ostream* out)
{
    *out << "rows";
    for (std::uint32_t row = 0; row < 3; ++row)
        PrintTo(matrix.GetRow(row), out);
}
// Prints by row although m is stored by column. A translation by (1, 2, 3) begins rows(1, 0, 0,
// 1)(0, 1, 0, 2).
inline void PrintTo(const Matrix4D& matrix, std::ostream* out)
{
    *out << "rows";
    for (std::uint32_t row = 0; row < 4; ++row)
        PrintTo(matrix.GetRow(row), out);
}

} // namespace Kestrum
