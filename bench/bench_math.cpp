// Curve lookups by x through the x-index against a scan of every sample, and Matrix4D products against a
// plain row-by-column product, each pair in the same run.
// Prints the time ratios (engine / baseline; below 1 means the engine is faster).
#include "core/math/Matrix4D.h"
#include "core/math/NurbsCurve.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using Kestrum::Matrix4D;
using Kestrum::NurbsCurve;
using Kestrum::Vector4D;

constexpr std::int32_t CurvePointCount = 1100; // cubic: enough spans for the full 4096 samples
constexpr std::int32_t CurveOrder = 4;
constexpr int QueryCount = 256;

// Control point i lies at x = i, so x rises along the curve and a lookup has one answer; only y
// follows the wave. The weights are all 1.
void FillWaveCurve(NurbsCurve& curve)
{
    curve.SetOrder(CurveOrder);
    curve.SetControlPointCount(CurvePointCount);
    for (std::int32_t i = 0; i < CurvePointCount; ++i)
        curve.SetControlPoint(i, Vector4D(float(i), 3.0f * Kestrum::Sin(0.7f * float(i)), 0.0f, 1.0f));
    std::int32_t knot = 0;
    for (std::int32_t i = 0; i < curve.GetKnotCount(); ++i) {
        // The first four knots are 0, then they rise by one, so knot 4 is 1 and knot 1100 is 1097.
        // There the second test stops the rise and the remaining knots stay at 1097. Four equal
        // knots at each end make a cubic curve start and end on its outer control points.
        if (i >= CurveOrder && knot < CurvePointCount - CurveOrder + 1)
            ++knot;
        curve.SetKnot(i, float(knot));
    }
}

std::vector<float> MakeQueries()
{
    std::vector<float> queries;
    // Spreads the lookups over x from 0 to 1099.9 in a scattered, repeatable order: 0, 791.9,
    // 483.8. Neighbouring queries are far apart, so one result says little about the next.
    for (int i = 0; i < QueryCount; ++i)
        queries.push_back(float((i * 7919) % (CurvePointCount * 10)) * 0.1f);
    return queries;
}

void RunParameterAtX(benchmark::State& state, bool buildIndex)
{
    NurbsCurve curve;
    FillWaveCurve(curve);
    // The printed ratio speaks of 4096 samples, so a curve with fewer is reported as an error and
    // not measured. buildIndex is the one difference between the two cases.
    if (!curve.Build(Matrix4D::Identity, buildIndex) || curve.GetSampleCount() != NurbsCurve::MaxSampleCount) {
        state.SkipWithError("curve did not build with the full sample count");
        return;
    }
    const std::vector<float> queries = MakeQueries();
    for (auto _ : state) {
        for (const float x : queries)
            benchmark::DoNotOptimize(curve.GetParameterAtX(x));
    }
    state.SetItemsProcessed(state.iterations() * QueryCount);
}

void IndexedParameterAtX(benchmark::State& state) { RunParameterAtX(state, true); }
void ScannedParameterAtX(benchmark::State& state) { RunParameterAtX(state, false); }

std::vector<Matrix4D> MakeMatrices()
{
    std::vector<Matrix4D> matrices;
    for (int i = 0; i < 64; ++i)
        matrices.push_back(Matrix4D::CreateTranslation(float(i), 1.0f, 2.0f) *
                           Matrix4D::CreateRotationY(0.1f * float(i)) * Matrix4D::CreateScale(1.0f + 0.01f * float(i)));
    return matrices;
}

// Element (row, column) is the sum of a(row, k) * b(k, column). The result goes into a matrix of
// its own, so neither input changes while it is still being read.
Matrix4D MultiplyByRowsAndColumns(const Matrix4D& a, const Matrix4D& b)
{
    Matrix4D product;
    for (std::uint32_t row = 0; row < 4; ++row) {
        for (std::uint32_t column = 0; column < 4; ++column) {
            float sum = 0.0f;
            for (std::uint32_t k = 0; k < 4; ++k)
                sum += a.GetElement(row, k) * b.GetElement(k, column);
            product.SetElement(row, column, sum);
        }
    }
    return product;
}

// The product function is a template argument, so the compiler knows the call in both cases and
// can inline it; neither side has to go through a pointer chosen at run time.
template <Matrix4D (*Multiply)(const Matrix4D&, const Matrix4D&)>
void RunMatrixChain(benchmark::State& state)
{
    const std::vector<Matrix4D> matrices = MakeMatrices();
    for (auto _ : state) {
        // Starts from the identity in each pass. The scales are 1 or more, so a chain carried on
        // from pass to pass would grow until the floats overflow.
        Matrix4D chain = Matrix4D::Identity;
        for (const Matrix4D& m : matrices)
            chain = Multiply(chain, m);
        benchmark::DoNotOptimize(chain);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(matrices.size()));
}

// Gives the operator the signature that RunMatrixChain expects as its template argument.
Matrix4D MultiplyWithOperator(const Matrix4D& a, const Matrix4D& b) { return a * b; }

void EngineMatrixProduct(benchmark::State& state) { RunMatrixChain<&MultiplyWithOperator>(state); }
void RowColumnMatrixProduct(benchmark::State& state) { RunMatrixChain<&MultiplyByRowsAndColumns>(state); }

} // namespace

int main(int argc, char** argv)
{
    // These names are the keys that PrintRatio looks up below, so both places must be changed
    // together. Registration has to come before RunBenchmarks.
    benchmark::RegisterBenchmark("NurbsCurve/ParameterAtX/indexed", &IndexedParameterAtX);
    benchmark::RegisterBenchmark("NurbsCurve/ParameterAtX/scanned", &ScannedParameterAtX);
    benchmark::RegisterBenchmark("Matrix4D/Multiply/engine", &EngineMatrixProduct);
    benchmark::RegisterBenchmark("Matrix4D/Multiply/row-column", &RowColumnMatrixProduct);
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nEngine time / baseline time, same inputs, same run:\n");
    reporter.PrintRatio("GetParameterAtX with the x-index / scanning all 4096 samples (256 lookups)",
                        "NurbsCurve/ParameterAtX/indexed", "NurbsCurve/ParameterAtX/scanned");
    reporter.PrintRatio("Matrix4D product / row-by-column product (64-matrix chain)", "Matrix4D/Multiply/engine",
                        "Matrix4D/Multiply/row-column");
    benchmark::Shutdown();
    return 0;
}
