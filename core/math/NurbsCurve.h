#pragma once

#include "core/memory/MemoryBudgets.h"
#include "core/text/String.h"
#include "core/containers/Vector.h"
#include "core/math/AABB.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "core/settings/NamedIniRegistry.h"

#include <cfloat>
#include <cstdint>

namespace Kestrum {

class Matrix4D;

// A rational B-spline path (camera rails, patrol routes, scripted tracks) with a cached polyline sampled at
// uniform parameter steps, its arc lengths, and an optional index of the samples by x, the side-scrolling axis.
//
// Fill the curve through its setters (order first, then the control points, then the knots), Build it once with
// the owner's transform, then query it. Every query except Evaluate reads the caches made by the last
// successful Build; changing the control data leaves them stale until the next Build.
class NurbsCurve {
public:
    // The evaluation table holds four rows: cubic is the highest degree.
    static constexpr std::int32_t MaxOrder = 4;
    // Keeps every sample index within the 16-bit entries of the x-index.
    static constexpr std::uint32_t MaxSampleCount = 4096;

    // Empty, order 2, two zero knots.
    NurbsCurve();
    ~NurbsCurve();
    NurbsCurve(const NurbsCurve&) = delete;
    NurbsCurve& operator=(const NurbsCurve&) = delete;

    // Takes the name, order, looping flag, control points and knots of source; the copy must be built again.
    void CopyControlData(const NurbsCurve& source);

    const String& GetName() const { return m_name; }
    void SetName(const String& name) { m_name = name; }
    // The registry key of the settings text the curve's level data gave it; empty when it has none.
    const NamedIniKey& GetSettingsKey() const { return m_settingsKey; }
    void SetSettingsKey(const NamedIniKey& key) { m_settingsKey = key; }

    // The number of control points influencing one span: 2 linear, 3 quadratic, 4 cubic. Resizes the knots.
    std::int32_t GetOrder() const { return m_order; }
    void SetOrder(std::int32_t order);

    // Closed paths: a patrolling flyer circles instead of going back and forth.
    bool IsLooping() const { return m_looping; }
    void SetLooping(bool looping) { m_looping = looping; }

    // New points are (0, 0, 0, 1); resizes the knots.
    std::int32_t GetControlPointCount() const { return static_cast<std::int32_t>(m_controlPoints.GetSize()); }
    void SetControlPointCount(std::int32_t count);
    // (x, y, z, weight)
    const Vector4D& GetControlPoint(std::int32_t index) const;
    // False for an index outside the control points.
    bool SetControlPoint(std::int32_t index, const Vector4D& point);
    // Replaces the control points with count points given as x, y, z, weight in a row; resizes the knots.
    void SetControlPoints(const float* xyzw, std::int32_t count);

    std::int32_t GetKnotCount() const { return static_cast<std::int32_t>(m_knots.GetSize()); }
    float GetKnot(std::int32_t index) const;
    // False for an index outside the knots.
    bool SetKnot(std::int32_t index, float value);
    // For a reader taking the knot count from its data: new knots are 0, and a count other than control-point
    // count + order makes Build refuse the curve. False for a negative count.
    bool SetKnotCount(std::int32_t count);
    // The knots in a row, for a reader filling them after SetKnotCount.
    float* GetKnotData() { return m_knots.GetData(); }
    // Sets the knot count to control-point count + order; new knots are 0.
    void ResizeKnots();

    // The order is 1 to MaxOrder, there are at least order control points and control-point count + order knots.
    bool HasValidControlData() const;

    // Samples the curve through transform and computes the arc lengths, length, bounds, control-polygon lengths
    // and, when buildIndex is set, the x-index. False, with every cache emptied, when the control data are not
    // valid.
    bool Build(const Matrix4D& transform, bool buildIndex);

    // The exact position at parameter u, untransformed; zero when the control data are not valid or the point's
    // weight is zero.
    Vector3D Evaluate(float u) const;

    // t in 0..1 across the curve's parameter domain, and back.
    float NormalizedToParameter(float t) const;
    float ParameterToNormalized(float u) const;

    // The polyline position and arc length at parameter u (clamped to the domain).
    Vector3D GetSampledPosition(float u) const;
    float GetLengthAtParameter(float u) const;
    // The parameter at arc length s along the polyline.
    float GetParameterAtLength(float s) const;
    // The parameter whose polyline position has the x coordinate nearest x.
    float GetParameterAtX(float x) const;
    // The polyline position at fraction t (clamped to 0..1) of the control polygon's length.
    Vector3D GetPositionAtControlFraction(float t) const;
    float GetLength() const { return m_length; }

    std::uint32_t GetSampleCount() const { return m_samples.GetSize(); }
    const Vector3D& GetSample(std::uint32_t index) const { return m_samples[index]; }
    const AABB& GetBounds() const { return m_bounds; }
    std::uint32_t GetIndexBucketCount() const { return m_indexBuckets.GetSize(); }
    const Vector2D& GetIndexRange() const { return m_indexRange; }

private:
    using FloatVector = Vector<float, MemoryBudgets::Curves>;
    using IndexBucket = Vector<std::uint16_t, MemoryBudgets::Curves>;

    struct NearestSample {
        std::uint32_t index = 0;
        float distance = FLT_MAX;
    };

    std::uint32_t CountKnotSpans() const;
    void BuildSamples(const Matrix4D& transform);
    void BuildArcLengths();
    void BuildBounds();
    void BuildXIndex();
    void BuildControlPolygonLengths();
    void ClearXIndex();
    void ClearCaches();

    std::uint32_t GetBucketIndex(float x) const;
    void SearchBucket(std::int32_t bucket, float x, NearestSample& nearest) const;
    void SearchAllSamples(float x, NearestSample& nearest) const;
    void SearchXIndex(float x, NearestSample& nearest) const;
    float GetNormalizedPositionNearSample(std::uint32_t sample, float x) const;
    // The position of a sample in 0..1 among count samples; 0 when there is only one.
    static float GetSampleFraction(std::uint32_t sample, std::uint32_t count);

    String m_name;
    NamedIniKey m_settingsKey;
    std::int32_t m_order = 2;
    bool m_looping = false;
    Vector<Vector4D, MemoryBudgets::Curves> m_controlPoints;
    FloatVector m_knots;
    FloatVector m_controlPolygonLengths;
    FloatVector m_arcLengths;
    Vector<Vector3D, MemoryBudgets::Curves> m_samples;
    Vector<IndexBucket, MemoryBudgets::Curves> m_indexBuckets;
    Vector3D m_indexAxis = Vector3D::UnitX;
    Vector2D m_indexRange;
    float m_length = 0.0f;
    AABB m_bounds = AABB::Empty;
};

} // namespace Kestrum
