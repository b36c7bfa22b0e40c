#include "core/math/NurbsCurve.h"

#include "core/math/Matrix4D.h"

#include <algorithm>
#include <cfloat>

namespace Kestrum {

namespace {

// Curves with this many samples or fewer are searched by scanning every sample.
constexpr std::uint32_t MaxSamplesWithoutXIndex = 15;
constexpr std::uint32_t SamplesPerBucket = 5;

constexpr Vector4D NewControlPoint(0.0f, 0.0f, 0.0f, 1.0f);

} // namespace

NurbsCurve::NurbsCurve() { ResizeKnots(); }

NurbsCurve::~NurbsCurve() = default;

void NurbsCurve::CopyControlData(const NurbsCurve& source)
{
    if (this == &source)
        return;
    m_name = source.m_name;
    m_order = source.m_order;
    m_looping = source.m_looping;
    m_controlPoints = source.m_controlPoints;
    m_knots = source.m_knots;
    ClearCaches();
}

void NurbsCurve::SetOrder(std::int32_t order)
{
    m_order = order;
    ResizeKnots();
}

void NurbsCurve::SetControlPointCount(std::int32_t count)
{
    m_controlPoints.Resize(static_cast<std::uint32_t>(Max(count, 0)), NewControlPoint);
    ResizeKnots();
}

const Vector4D& NurbsCurve::GetControlPoint(std::int32_t index) const
{
    return m_controlPoints[static_cast<std::uint32_t>(index)];
}

bool NurbsCurve::SetControlPoint(std::int32_t index, const Vector4D& point)
{
    if (index < 0 || index >= GetControlPointCount())
        return false;
    m_controlPoints[static_cast<std::uint32_t>(index)] = point;
    return true;
}

void NurbsCurve::SetControlPoints(const float* const xyzw, const std::int32_t count)
{
    m_controlPoints.Resize(static_cast<std::uint32_t>(Max(count, 0)));
    Vector4D* const points = m_controlPoints.GetData();
    for (std::int32_t i = 0; i < count; ++i) {
        const float* const v = xyzw + 4 * i;
        points[i] = Vector4D(v[0], v[1], v[2], v[3]);
    }
    // Room for the knots of any order, so that setting the order later does not move them.
    m_knots.Reserve(static_cast<std::uint32_t>(Max(count, 0) + MaxOrder));
    ResizeKnots();
}

float NurbsCurve::GetKnot(std::int32_t index) const { return m_knots[static_cast<std::uint32_t>(index)]; }

bool NurbsCurve::SetKnot(std::int32_t index, float value)
{
    if (index < 0 || index >= GetKnotCount())
        return false;
    m_knots[static_cast<std::uint32_t>(index)] = value;
    return true;
}

bool NurbsCurve::SetKnotCount(std::int32_t count)
{
    if (count < 0)
        return false;
    m_knots.Resize(static_cast<std::uint32_t>(count), 0.0f);
    return true;
}

void NurbsCurve::ResizeKnots()
{
    const std::int64_t count = std::int64_t(GetControlPointCount()) + m_order;
    m_knots.Resize(static_cast<std::uint32_t>(std::clamp<std::int64_t>(count, 0, INT32_MAX)), 0.0f);
}

bool NurbsCurve::HasValidControlData() const
{
    return m_order >= 1 && m_order <= MaxOrder && GetControlPointCount() >= m_order &&
           std::int64_t(GetKnotCount()) == std::int64_t(GetControlPointCount()) + m_order;
}

bool NurbsCurve::Build(const Matrix4D& transform, bool buildIndex)
{
    if (!HasValidControlData()) {
        ClearCaches();
        return false;
    }
    BuildSamples(transform);
    BuildArcLengths();
    BuildBounds();
    if (buildIndex)
        BuildXIndex();
    else
        ClearXIndex();
    BuildControlPolygonLengths();
    return true;
}

// De Boor's algorithm on homogeneous points (x w, y w, z w, w).
Vector3D NurbsCurve::Evaluate(float u) const
{
    if (!HasValidControlData())
        return Vector3D::Zero;
    if (u == m_knots.Back())
        return m_controlPoints.Back().GetXYZ();

    const std::int32_t k = m_order;
    // Past the end of the domain the last span extrapolates, so no point or knot past the end is read.
    const std::int32_t lastSpan = GetControlPointCount() - 1;
    std::int32_t span = k - 1;
    while (span < lastSpan && GetKnot(span + 1) <= u)
        ++span;

    Vector4D table[MaxOrder];
    for (std::int32_t j = 0; j < k; ++j) {
        const Vector4D& point = GetControlPoint(span - k + 1 + j);
        table[j] = Vector4D(point.GetXYZ() * point.w, point.w);
    }
    for (std::int32_t r = 1; r < k; ++r) {
        for (std::int32_t j = k - 1; j >= r; --j) {
            const float start = GetKnot(span - k + 1 + j);
            const float alpha = (u - start) / (GetKnot(span + 1 + j - r) - start);
            table[j] = table[j] * alpha + table[j - 1] * (1.0f - alpha);
        }
    }

    const Vector4D& result = table[k - 1];
    if (Equals(result.w, 0.0f, FloatEpsilon))
        return Vector3D::Zero;
    return result.GetXYZ() / result.w;
}

float NurbsCurve::NormalizedToParameter(float t) const
{
    if (m_order < 1 || GetKnotCount() < m_order)
        return 0.0f;
    const float start = GetKnot(m_order - 1);
    return start + (m_knots.Back() - start) * t;
}

float NurbsCurve::ParameterToNormalized(float u) const
{
    if (m_order < 1 || GetKnotCount() < m_order)
        return 0.0f;
    const float start = GetKnot(m_order - 1);
    return (u - start) / (m_knots.Back() - start);
}

Vector3D NurbsCurve::GetSampledPosition(float u) const
{
    if (m_samples.IsEmpty())
        return Vector3D::Zero;
    const float f = float(m_samples.GetSize() - 1) * Clamp(ParameterToNormalized(u), 0.0f, 1.0f);
    const float below = Floor(f);
    return Vector3D::Lerp(m_samples[std::uint32_t(below)], m_samples[std::uint32_t(Ceil(f))], f - below);
}

float NurbsCurve::GetLengthAtParameter(float u) const
{
    if (m_arcLengths.IsEmpty())
        return 0.0f;
    const float f = float(m_arcLengths.GetSize() - 1) * Clamp(ParameterToNormalized(u), 0.0f, 1.0f);
    const float below = Floor(f);
    return Lerp(m_arcLengths[std::uint32_t(below)], m_arcLengths[std::uint32_t(Ceil(f))], f - below);
}

float NurbsCurve::GetParameterAtLength(float s) const
{
    const std::uint32_t count = m_arcLengths.GetSize();
    if (count < 2)
        return NormalizedToParameter(0.0f);
    const float* const notBelow = std::lower_bound(m_arcLengths.Begin(), m_arcLengths.End(), s);
    if (notBelow == m_arcLengths.End())
        return NormalizedToParameter(1.0f);
    const std::uint32_t j = static_cast<std::uint32_t>(notBelow - m_arcLengths.Begin());
    if (j == 0)
        return NormalizedToParameter(0.0f);
    const float blend = (s - m_arcLengths[j]) / (m_arcLengths[j - 1] - m_arcLengths[j]);
    return NormalizedToParameter(Lerp(GetSampleFraction(j, count), GetSampleFraction(j - 1, count), blend));
}

float NurbsCurve::GetParameterAtX(float x) const
{
    if (GetSampleCount() < 2)
        return NormalizedToParameter(0.0f);
    NearestSample nearest;
    if (m_indexBuckets.IsEmpty())
        SearchAllSamples(x, nearest);
    else
        SearchXIndex(x, nearest);
    return NormalizedToParameter(GetNormalizedPositionNearSample(nearest.index, x));
}

Vector3D NurbsCurve::GetPositionAtControlFraction(float t) const
{
    if (m_controlPolygonLengths.IsEmpty())
        return Vector3D::Zero;
    const float polygonLength = m_controlPolygonLengths.Back();
    if (polygonLength <= FloatEpsilon)
        return GetSampledPosition(NormalizedToParameter(0.0f));
    const float c = float(m_controlPolygonLengths.GetSize() - 1) * Clamp(t, 0.0f, 1.0f);
    const float below = Floor(c);
    const float lengthOnPolygon = Lerp(m_controlPolygonLengths[std::uint32_t(below)],
                                       m_controlPolygonLengths[std::uint32_t(Ceil(c))], c - below);
    return GetSampledPosition(GetParameterAtLength(lengthOnPolygon / polygonLength * m_length));
}

std::uint32_t NurbsCurve::CountKnotSpans() const
{
    std::uint32_t spans = 0;
    for (std::uint32_t i = 1; i < m_knots.GetSize(); ++i) {
        if (!Equals(m_knots[i], m_knots[i - 1], FloatEpsilon))
            ++spans;
    }
    return spans;
}

// A curve without a single knot span gets one sample, at the start of its domain.
void NurbsCurve::BuildSamples(const Matrix4D& transform)
{
    const std::uint64_t wanted = std::uint64_t(m_order) * CountKnotSpans() + (m_looping ? 0 : 1);
    const std::uint32_t count = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(wanted, 1, MaxSampleCount));
    m_samples.Clear();
    m_samples.Reserve(count);
    for (std::uint32_t s = 0; s < count; ++s)
        m_samples.PushBack(transform.TransformPosition(Evaluate(NormalizedToParameter(GetSampleFraction(s, count)))));
}

void NurbsCurve::BuildArcLengths()
{
    m_arcLengths.Clear();
    m_arcLengths.Reserve(m_samples.GetSize());
    float length = 0.0f;
    for (std::uint32_t s = 0; s < m_samples.GetSize(); ++s) {
        if (s > 0)
            length += (m_samples[s] - m_samples[s - 1]).Length();
        m_arcLengths.PushBack(length);
    }
    m_length = length;
}

void NurbsCurve::BuildBounds()
{
    m_bounds = AABB::Empty;
    for (const Vector3D& sample : m_samples)
        m_bounds.ExpandToInclude(sample);
}

void NurbsCurve::BuildXIndex()
{
    ClearXIndex();
    const std::uint32_t count = m_samples.GetSize();
    if (count <= MaxSamplesWithoutXIndex)
        return;

    m_indexAxis = Vector3D::UnitX;
    Vector2D range(FLT_MAX, -FLT_MAX);
    for (const Vector3D& sample : m_samples) {
        const float x = Vector3D::Dot(m_indexAxis, sample);
        range.x = Min(range.x, x);
        range.y = Max(range.y, x);
    }
    m_indexRange = range;
    if (range.y - range.x < FloatEpsilon)
        return;

    m_indexBuckets.Resize(count / SamplesPerBucket);
    for (std::uint32_t s = 0; s < count; ++s)
        m_indexBuckets[GetBucketIndex(Vector3D::Dot(m_indexAxis, m_samples[s]))].PushBack(std::uint16_t(s));
}

void NurbsCurve::BuildControlPolygonLengths()
{
    m_controlPolygonLengths.Clear();
    m_controlPolygonLengths.Reserve(m_controlPoints.GetSize());
    float length = 0.0f;
    for (std::uint32_t i = 0; i < m_controlPoints.GetSize(); ++i) {
        if (i > 0)
            length += (m_controlPoints[i].GetXYZ() - m_controlPoints[i - 1].GetXYZ()).Length();
        m_controlPolygonLengths.PushBack(length);
    }
}

void NurbsCurve::ClearXIndex()
{
    m_indexBuckets.Clear();
    m_indexRange = Vector2D();
}

void NurbsCurve::ClearCaches()
{
    m_samples.Clear();
    m_arcLengths.Clear();
    m_controlPolygonLengths.Clear();
    ClearXIndex();
    m_length = 0.0f;
    m_bounds = AABB::Empty;
}

std::uint32_t NurbsCurve::GetBucketIndex(float x) const
{
    const float low = m_indexRange.x;
    const float high = m_indexRange.y;
    const float lastBucket = float(m_indexBuckets.GetSize() - 1);
    return std::uint32_t(Clamp((x - low) / (high - low) * lastBucket, 0.0f, lastBucket));
}

void NurbsCurve::SearchBucket(std::int32_t bucket, float x, NearestSample& nearest) const
{
    if (bucket < 0 || bucket >= std::int32_t(m_indexBuckets.GetSize()))
        return;
    for (const std::uint16_t s : m_indexBuckets[std::uint32_t(bucket)]) {
        const float distance = Abs(m_samples[s].x - x);
        if (distance < nearest.distance) {
            nearest.index = s;
            nearest.distance = distance;
        }
    }
}

void NurbsCurve::SearchAllSamples(float x, NearestSample& nearest) const
{
    for (std::uint32_t s = 0; s < m_samples.GetSize(); ++s) {
        const float distance = Abs(m_samples[s].x - x);
        if (distance < nearest.distance) {
            nearest.index = s;
            nearest.distance = distance;
        }
    }
}

// Searches x's bucket, then walks outward both ways, one non-empty bucket at a time, while the bucket beyond
// the last one searched may still hold a nearer sample.
void NurbsCurve::SearchXIndex(float x, NearestSample& nearest) const
{
    const std::int32_t bucketCount = std::int32_t(m_indexBuckets.GetSize());
    const float bucketWidth = (m_indexRange.y - m_indexRange.x) / float(bucketCount - 1);
    const std::int32_t start = std::int32_t(GetBucketIndex(Clamp(x, m_indexRange.x, m_indexRange.y)));
    const auto getGapTo = [&](std::int32_t bucket) {
        if (bucket < 0 || bucket >= bucketCount)
            return FLT_MAX;
        return float(start > bucket ? start - bucket : bucket - start) * bucketWidth;
    };

    SearchBucket(start, x, nearest);
    for (const std::int32_t step : {-1, 1}) {
        std::int32_t next = start + step;
        while (true) {
            while (next >= 0 && next < bucketCount && m_indexBuckets[std::uint32_t(next)].IsEmpty())
                next += step;
            if (next < 0 || next >= bucketCount)
                break;
            SearchBucket(next, x, nearest);
            next += step;
            if (!(getGapTo(next) < nearest.distance))
                break;
        }
    }
}

// Places x between the nearest sample and its neighbour on x's side.
float NurbsCurve::GetNormalizedPositionNearSample(std::uint32_t sample, float x) const
{
    const std::uint32_t count = m_samples.GetSize();
    const std::uint32_t lastSample = count - 1;
    const float nearestX = m_samples[sample].x;
    if (sample == 0 && nearestX >= x)
        return 0.0f;
    if (sample == lastSample && nearestX < x)
        return 1.0f;
    const std::uint32_t s = nearestX >= x ? sample - 1 : sample;
    const float startX = m_samples[s].x;
    const float blend = Clamp((x - startX) / (m_samples[s + 1].x - startX), 0.0f, 1.0f);
    return Lerp(GetSampleFraction(s, count), GetSampleFraction(s + 1, count), blend);
}

float NurbsCurve::GetSampleFraction(std::uint32_t sample, std::uint32_t count)
{
    return count < 2 ? 0.0f : float(sample) / float(count - 1);
}

} // namespace Kestrum
