/*
 * Checks how the properties declared for a particle emitter end up in the state the particle
 * system reads, and in the description and effect key used for drawing. The emitter tests turn
 * property lines into the text of a small bank, precache its one emitter and then create an
 * instance, so that both the stored state and the live emitter can be inspected. A table of cases
 * covers single properties and small groups, while the flipbook modes are tested through static
 * functions that need no bank.
 */
#include "fx/engine/FxParticleEmitter.h"
#include "render/draw/EffectManager.h"
#include "render/draw/Material.h"
#include "render/particles/ParticleEmitterState.h"
#include "tests/fx/engine/FxParticleTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace Kestrum {
namespace {

using FxTest::ParticleHost;

// A bank with one emitter Fx whose type declares the given properties (their defaults are the values read).
std::string EmitterBank(const std::string& properties)
{
    // Each line of the input becomes one declaration: two lines A and B give "property A" and
    // "property B". Indentation is kept, and a trailing newline adds no empty declaration because
    // the loop ends once start reaches the size.
    std::string declarations;
    std::size_t start = 0;
    while (start < properties.size()) {
        std::size_t end = properties.find('\n', start);
        if (end == std::string::npos)
            end = properties.size();
        declarations += "property " + properties.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return "bank Properties\ntype ParticleEmitter {\n" + declarations +
           "}\nfx Emitter id 1 duration 1 { component ParticleEmitter start 0 end 1 { } }";
}

// The state an emitter of the bank's Fx writes when the Fx is first used.
class PropertiesFixture {
public:
    // Precaching comes first because the cache lookup needs the state to be stored already. The
    // checks are EXPECT, not ASSERT, since a constructor cannot use the fatal form; tests
    // therefore check the pointers themselves before they use them.
    explicit PropertiesFixture(const std::string& properties) : host(EmitterBank(properties))
    {
        host.Precache(host.Reference("Emitter"));
        // Starts at a value other than a plausible first handle, so a failed lookup does not
        // quietly point at entry 0.
        std::uint16_t handle = 0xFFFF;
        EXPECT_TRUE(host.cache.Find(FxEmitterKey{host.Reference("Emitter"), 0}, handle));
        state = host.particles.GetEmitterState(handle);
        EXPECT_TRUE(host.CreateFx(host.Reference("Emitter"), instance, FxSpawnData()));
        emitter = FxTest::FirstEmitter(instance);
    }

    // Member order matters: the error handler is constructed before the host, so it is in place
    // while the bank is loaded, and the instance is destroyed before the host it came from.
    FxTest::RecordingErrorHandler errors;
    ParticleHost host;
    const ParticleEmitterState* state = nullptr;
    Lumora::FxInstance instance;
    FxParticleEmitter* emitter = nullptr;
};

// Returns a set so that tests can compare macros without depending on their order. Duplicates
// would collapse here, so a test that cares about the number must ask the key itself. Each value
// is checked to be "1" on the way.
std::set<std::string> MacroNames(const EffectKey& key)
{
    std::set<std::string> names;
    for (const EffectKey::Macro& macro : key.GetMacros()) {
        names.insert(macro.name.CStr());
        EXPECT_STREQ(macro.value.CStr(), "1");
    }
    return names;
}

TEST(FxParticleEmitterPropertiesTest, AnEmitterWithoutPropertiesGetsTheDefaults)
{
    PropertiesFixture fixture("");
    ASSERT_NE(fixture.state, nullptr);
    const ParticleEmitterState& state = *fixture.state;
    EXPECT_FALSE(fixture.errors.messages.empty()); // every missing property is reported
    EXPECT_EQ(state.maximumParticleCount, 0);
    EXPECT_EQ(state.shape, 0);
    EXPECT_EQ(state.coordinateSpace, 0);
    EXPECT_EQ(state.rotationAlignment, 0);
    EXPECT_EQ(state.flipbookMode, 0);
    // The flags are not zero by default; the case for the behaviour switches below starts from
    // this value.
    EXPECT_EQ(state.flags, 0x2400u);
    EXPECT_TRUE(state.initialParticleCount.Equals(Vector2D(0.0f, 0.0f), 1e-6f));
    for (std::uint32_t i = 0; i < ParticleTableSize; ++i) {
        // Scale and size fall back to one, whereas the other tables checked in this loop fall back
        // to zero.
        EXPECT_TRUE(state.initialScale[i].Equals(Vector2D(1.0f, 1.0f), 1e-6f));
        EXPECT_TRUE(state.size[i].Equals(Vector2D(1.0f, 1.0f), 1e-6f));
        EXPECT_EQ(state.color[i], 0u);
        EXPECT_TRUE(state.lifetime[i].Equals(Vector2D(0.0f, 0.0f), 1e-6f));
        EXPECT_EQ(state.timeScale[i], 0.0f);
        EXPECT_EQ(state.emitRate[i], 0.0f);
        EXPECT_TRUE(state.textureTransform[i].Equals(Vector4D(0.0f, 0.0f, 0.0f, 0.0f), 1e-6f));
    }
    EXPECT_NE(state.updateFunction, nullptr);

    // Blend modes, flipbook grid and material are not read from the state but from the
    // description, which the live emitter builds.
    FxParticleEmitter::Description description;
    fixture.emitter->BuildDescription(description);
    EXPECT_EQ(description.key.destBlend, 5u);
    EXPECT_EQ(description.key.srcBlend, 4u);
    EXPECT_EQ(description.key.horizontalCount, 0u);
    EXPECT_EQ(description.key.verticalCount, 0u);
    ASSERT_NE(description.material.Get(), nullptr);
    EXPECT_EQ(description.key.material, description.material.Get());
    EXPECT_EQ(description.material->GetName(), "ParticleEmitterMaterial");
    EXPECT_NE(description.material->FindParameter(HString("kestrum_DiffuseTexture")), nullptr);
    // Mode 0 adds no flipbook macro, so just the two switches passed as true appear.
    EXPECT_EQ(MacroNames(FxParticleEmitter::MakeEffectKey(0, true, true)),
              (std::set<std::string>{"KESTRUM_SOFT_PARTICLES", "KESTRUM_FIXED_VIEW_PARTICLES"}));
}

TEST(FxParticleEmitterPropertiesTest, EmittersWithEqualMaterialsShareOne)
{
    // Declared first, so it outlives the fixture and both descriptions, which hold materials. It
    // is not passed to anything, yet its count shows that the two builds ended in one entry.
    MaterialLibrary library;
    PropertiesFixture fixture("");
    FxParticleEmitter::Description first;
    FxParticleEmitter::Description second;
    fixture.emitter->BuildDescription(first);
    fixture.emitter->BuildDescription(second);
    ASSERT_NE(first.material.Get(), nullptr);
    EXPECT_EQ(first.material.Get(), second.material.Get());
    EXPECT_EQ(library.GetMaterialCount(), 1u);
}

// One row of the table: the name becomes the test's suffix, the properties go to the bank as text,
// and check receives the resulting state and emitter. The name must be unique and use letters,
// digits or underscores, as GoogleTest requires.
struct PropertyCase {
    const char* name;
    const char* properties;
    std::function<void(const ParticleEmitterState&, FxParticleEmitter&)> check;
};

class FxParticleEmitterPropertyTable : public testing::TestWithParam<PropertyCase> {};

TEST_P(FxParticleEmitterPropertyTable, IsStoredAsTheParticleSystemReadsIt)
{
    PropertiesFixture fixture(GetParam().properties);
    // Both pointers are dereferenced for the check, so a missing one has to stop the test here.
    ASSERT_NE(fixture.state, nullptr);
    ASSERT_NE(fixture.emitter, nullptr);
    GetParam().check(*fixture.state, *fixture.emitter);
}

// A raw string with a line break declares several properties. In the curve arrays the number after
// "array" is one less than the number of curves: "array 1" is followed by two and "array 2" by
// three. The first three rows show the particle limit: 1000 and -1 both end at 256, as a negative
// count is not raised to zero, while 40 is kept.
const PropertyCase PropertyCases[] = {
    {"MaximumCountCappedAt256", R"("Emitter.Behavior.Maximum Particle Count" Integer default 1000)",
     [](const ParticleEmitterState& state, FxParticleEmitter&) { EXPECT_EQ(state.maximumParticleCount, 256); }},
    {"NegativeMaximumCountIsLarge", R"("Emitter.Behavior.Maximum Particle Count" Integer default -1)",
     [](const ParticleEmitterState& state, FxParticleEmitter&) { EXPECT_EQ(state.maximumParticleCount, 256); }},
    {"MaximumCountBelowTheCap", R"("Emitter.Behavior.Maximum Particle Count" Integer default 40)",
     [](const ParticleEmitterState& state, FxParticleEmitter&) { EXPECT_EQ(state.maximumParticleCount, 40); }},
    {"EmitAngleRangeHalvedInRadiansSecondChannelFirst",
     R"("Emitter.Behavior.Emit Angle Range" FloatKeyFrame array 1 default [ linear { 0 10 1 10 } linear { 0 40 1 40 } ])",
     [](const ParticleEmitterState& state, FxParticleEmitter&) {
         // The channels swap places and each is halved before conversion: the second, 40 degrees,
         // gives x = 20 degrees = 0.349066, and the first, 10 degrees, gives y = 5 degrees =
         // 0.0872665.
         for (const Vector2D& range : state.emitAngleRange) {
             EXPECT_NEAR(range.x, 0.349066f, 1e-5f);
             EXPECT_NEAR(range.y, 0.0872665f, 1e-5f);
         }
     }},
    {"CurvesAreSampledAtThirtySecondsOfTheWindow",
     R"("Emitter.Behavior.Emit Rate" FloatKeyFrame default linear { 0 0 1 31 })",
     [](const ParticleEmitterState& state, FxParticleEmitter&) {
         // The line rises from 0 at time 0 to 31 at time 1, so entry i equals i when it is sampled
         // at i / 31. Entry 31 thus falls on the last key.
         for (std::uint32_t i = 0; i < ParticleTableSize; ++i)
             EXPECT_NEAR(state.emitRate[i], static_cast<float>(i), 1e-4f) << i;
     }},
    {"CoordinateSpaceAndShapeInRange",
     R"("Emitter.Behavior.Coordinate Space" Integer default 2
        "Emitter.Behavior.Emitter Shape.Shape" Integer default 3)",
     [](const ParticleEmitterState& state, FxParticleEmitter&) {
         EXPECT_EQ(state.coordinateSpace, 2);
         EXPECT_EQ(state.shape, 3);
     }},
    {"CoordinateSpaceAndShapeOutOfRangeAreZero",
     R"("Emitter.Behavior.Coordinate Space" Integer default 5
        "Emitter.Behavior.Emitter Shape.Shape" Integer default -1)",
     [](const ParticleEmitterState& state, FxParticleEmitter&) {
         // A value out of range is replaced by zero, not clamped to the nearest valid one: 5 does
         // not become the highest coordinate space.
         EXPECT_EQ(state.coordinateSpace, 0);
         EXPECT_EQ(state.shape, 0);
     }},
    {"FirstAlignmentSetWins",
     R"("Emitter.Behavior.Align to Emit Velocity" Integer default 1
        "Emitter.Behavior.Align Along Emit Offset" Integer default 1)",
     [](const ParticleEmitterState& state, FxParticleEmitter&) { EXPECT_EQ(state.rotationAlignment, 2); }},
    {"ScaleIsNonUniformFirstAndThirdChannelTimesUniform",
     R"("Particle.Appearance.Non-Uniform Scale" FloatKeyFrame array 2 default [ linear { 0 2 } linear { 0 5 } linear { 0 3 } ]
        "Particle.Appearance.Uniform Scale" FloatKeyFrame default linear { 0 4 })",
     [](const ParticleEmitterState& state, FxParticleEmitter&) {
         // x is 2 * 4 = 8 and y is 3 * 4 = 12; the middle channel, 5, has no part in the result. A
         // curve with a single key holds its value through the last entry.
         EXPECT_TRUE(state.size[0].Equals(Vector2D(8.0f, 12.0f), 1e-6f));
         EXPECT_TRUE(state.size[31].Equals(Vector2D(8.0f, 12.0f), 1e-6f));
     }},
    {"FlagsFromTheBehaviourAndAppearanceSwitches",
     R"("Particle.Appearance.Soft Particles" Integer default 0
        "Emitter.Behavior.Snap Particles To Emitter Y" Integer default 1
        "Emitter.Behavior.Rally Point.Use Rally Point" Integer default 1
        "Emitter.Behavior.Align Offset to Emit Velocity" Integer default 1)",
     [](const ParticleEmitterState& state, FxParticleEmitter&) { EXPECT_EQ(state.flags, 0x3101u); }},
    {"ColourCurveInARGB", R"("Particle.Appearance.Color" IntegerKeyFrame default { 0 0xFF102030 1 0xFF102030 })",
     [](const ParticleEmitterState& state, FxParticleEmitter&) {
         // The four bytes differ, so a swapped channel would show. Both keys hold the same colour,
         // which keeps interpolation out of the test.
         EXPECT_EQ(state.color[0], 0xFF102030u);
         EXPECT_EQ(state.color[31], 0xFF102030u);
     }},
    {"DirectionsAreNormalised",
     R"("Emitter.Behavior.Emit Direction" Vector3 default 0 0 5
        "Emitter.Emitter Movement.Emitter Velocity Axis" Vector3 default 3 4 0)",
     [](const ParticleEmitterState& state, FxParticleEmitter&) {
         // The lengths are 5 in both cases: (0, 0, 5) becomes (0, 0, 1), and (3, 4, 0) becomes
         // (0.6, 0.8, 0).
         EXPECT_TRUE(state.emitDirection.Equals(Vector3D(0.0f, 0.0f, 1.0f), 1e-6f));
         EXPECT_TRUE(state.emitterVelocityAxis.Equals(Vector3D(0.6f, 0.8f, 0.0f), 1e-6f));
     }},
    {"RangesInRadiansAndCounts",
     R"("Emitter.Emitter Movement.Emitter Velocity Angle Range" FloatRange default 20 60
        "Emitter.Emitter Movement.Initial Emitter Velocity" FloatRange default 5 9
        "Emitter.Behavior.Initial Particle Count" IntegerRange default 3 7)",
     [](const ParticleEmitterState& state, FxParticleEmitter&) {
         // Halved and converted like the emit angle, but the order stays: 20 degrees gives 10
         // degrees = 0.174533, and 60 gives 30 degrees = 0.523599. The velocity and count ranges
         // are stored unchanged, the integers as floats.
         EXPECT_NEAR(state.emitterVelocityAngleRange.x, 0.174533f, 1e-5f);
         EXPECT_NEAR(state.emitterVelocityAngleRange.y, 0.523599f, 1e-5f);
         EXPECT_TRUE(state.initialEmitterVelocity.Equals(Vector2D(5.0f, 9.0f), 1e-6f));
         EXPECT_TRUE(state.initialParticleCount.Equals(Vector2D(3.0f, 7.0f), 1e-6f));
     }},
    {"AccelerationTakesWFromTheAlongVelocityCurve",
     R"("Particle.Appearance.Acceleration" FloatKeyFrame array 2 default [ linear { 0 1 } linear { 0 2 } linear { 0 3 } ]
        "Particle.Appearance.Acceleration Along Velocity" FloatKeyFrame default linear { 0 4 })",
     [](const ParticleEmitterState& state, FxParticleEmitter&) {
         EXPECT_TRUE(state.acceleration[0].Equals(Vector4D(1.0f, 2.0f, 3.0f, 4.0f), 1e-6f));
         // The emitter's own acceleration is a separate table and must stay at zero when just the
         // particle's is declared.
         EXPECT_TRUE(state.emitterAcceleration[0].Equals(Vector4D(0.0f, 0.0f, 0.0f, 0.0f), 1e-6f));
     }},
    {"FlipbookGridKeepsTheLowEightBits",
     R"("Particle.Appearance.Flipbook Texture.Horizontal Image Count" Integer default 260
        "Particle.Appearance.Flipbook Texture.Vertical Image Count" Integer default 3
        "Particle.Appearance.Flipbook Texture.Flipbook Texture" Integer default 1
        "Particle.Appearance.Flipbook Texture.Looping" Integer default 1
        "Particle.Appearance.Flipbook Texture.Use Image Controller" Integer default 1
        "Particle.Appearance.Destination Blend Mode" Integer default 2)",
     [](const ParticleEmitterState& state, FxParticleEmitter& emitter) {
         // Looping 1 with the image controller on gives mode 4, by the rule tested in the last
         // test.
         EXPECT_EQ(state.flipbookMode, 4);
         FxParticleEmitter::Description description;
         emitter.BuildDescription(description);
         // 260 is 256 + 4, so the low eight bits leave 4; 3 fits and is kept.
         EXPECT_EQ(description.key.horizontalCount, 4u);
         EXPECT_EQ(description.key.verticalCount, 3u);
         EXPECT_EQ(description.key.destBlend, 2u);
     }},
};

INSTANTIATE_TEST_SUITE_P(Properties, FxParticleEmitterPropertyTable, testing::ValuesIn(PropertyCases),
                         [](const testing::TestParamInfo<PropertyCase>& info) { return std::string(info.param.name); });

// With the flipbook on and looping from 0 to 2, the mode is 1 + 2 * looping, plus 1 with the image
// controller: looping 2 with it gives 1 + 4 + 1 = 6. A disabled flipbook or any other looping
// value in the table gives 0 and no defines. The loop define belongs to modes 1 and 2 alone, which
// come from looping 0.
TEST(FxParticleEmitterPropertiesTest, FlipbookModesAndTheirDefines)
{
    struct Case {
        bool flipbook;
        std::int32_t looping;
        bool imageController;
        std::int32_t mode;
        std::set<std::string> defines;
    };
    const Case cases[] = {
        {false, 0, false, 0, {}},
        {false, 1, true, 0, {}},
        {true, 0, false, 1, {"KESTRUM_FLIPBOOK", "KESTRUM_FLIPBOOK_LOOP"}},
        {true, 0, true, 2, {"KESTRUM_FLIPBOOK", "KESTRUM_FLIPBOOK_LOOP"}},
        {true, 1, false, 3, {"KESTRUM_FLIPBOOK"}},
        {true, 1, true, 4, {"KESTRUM_FLIPBOOK"}},
        {true, 2, false, 5, {"KESTRUM_FLIPBOOK"}},
        {true, 2, true, 6, {"KESTRUM_FLIPBOOK"}},
        {true, 3, false, 0, {}},
        {true, -1, true, 0, {}},
    };
    for (const Case& test : cases) {
        const std::int32_t mode = FxParticleEmitter::ComputeFlipbookMode(test.flipbook, test.looping, test.imageController);
        EXPECT_EQ(mode, test.mode) << test.flipbook << " " << test.looping << " " << test.imageController;
        EXPECT_EQ(MacroNames(FxParticleEmitter::MakeEffectKey(mode, false, false)), test.defines) << mode;
    }
    const EffectKey key = FxParticleEmitter::MakeEffectKey(1, true, true);
    EXPECT_EQ(key.GetPath(), FilePath::CreateContentFilePath(String("Effects\\Particles\\UnlitParticle.fx")));
    // Two flipbook macros from mode 1 plus the two switches make four. The size is taken from the
    // key itself, so a macro added twice would be noticed.
    EXPECT_EQ(key.GetMacros().GetSize(), 4u);
}

} // namespace
} // namespace Kestrum
