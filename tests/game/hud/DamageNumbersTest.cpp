/*
 * These tests run damage numbers on a plain batch renderer, with no game or device, and check the
 * records that come out. A test builds the numbers from ini text, spawns amounts, steps the batch
 * renderer where time matters, and decodes the batch's two blocks per digit: one with place,
 * digit, scale and colour, the other with velocity and life. The fixture's decoding helpers read
 * through the current numbers object, so one has to be built before they are called.
 */
#include "core/math/GlobalRandom.h"
#include "core/settings/IniFile.h"
#include "game/hud/DamageNumbers.h"
#include "render/draw/BatchRenderer.h"
#include "render/draw/InstanceBatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace Kestrum::Test {
namespace {

// Damage numbers over a batch renderer of their own, from a "DamageNumbers" section of the given keys.
class DamageNumbersTest : public testing::Test {
protected:
    // Without keys the section is still there but empty, which leaves the settings at their
    // defaults. The returned reference is good only until the next call or a reset of the member,
    // since both destroy the object behind it.
    DamageNumbers& Make(const char* keys = "")
    {
        // The old numbers must go first: the assignment below would build the new object while the
        // old one still had its batch registered under the same name.
        m_numbers.reset();
        IniFile file;
        EXPECT_TRUE(file.ParseText(String("[DamageNumbers]\n") + String(keys), String("globals.ini"), false));
        m_numbers = std::make_unique<DamageNumbers>(file.GetSection(String("DamageNumbers")), &m_batches);
        return *m_numbers;
    }
    // Copies the live digits, oldest first, so a result stays usable after later spawns and ticks.
    std::vector<DamageDigit> Digits() const
    {
        std::vector<DamageDigit> digits;
        const InstanceBatch* const batch = m_numbers->GetBatch();
        for (std::int32_t i = 0; i < batch->GetLiveCount(); ++i)
            digits.push_back(DamageDigit::Read(*batch->GetFirstBlocks(i)));
        return digits;
    }
    // Takes the same index as the digits above. Indices count from the oldest live digit, so they
    // shift down when that one goes.
    DamageDigitMotion Motion(std::int32_t index) const
    {
        return DamageDigitMotion::Read(*m_numbers->GetBatch()->GetSecondBlocks(index));
    }

    // Declared before the numbers so that it is destroyed after them: they are given its address
    // and take their batch out of it when they die.
    BatchRenderer m_batches;
    std::unique_ptr<DamageNumbers> m_numbers;
};

TEST_F(DamageNumbersTest, SettingsAreReadConvertedAndHeldToSoundValues)
{
    const DamageNumberSettings defaults;
    EXPECT_EQ(defaults.maxInstances, 100u);
    EXPECT_EQ(defaults.normalColour, 0xC8FFFFFFu);
    EXPECT_EQ(defaults.criticalColour, 0xC8FFFFFFu);
    EXPECT_FLOAT_EQ(defaults.coneSlope, 1.0f);

    struct Case {
        const char* keys;
        // Every reading is squeezed into one float so that a single table serves all keys. Colours
        // are compared inside the reader and give 1 or 0, as a float cannot hold all 32 bits
        // exactly.
        float (*read)(const DamageNumberSettings&);
        float expected;
    };
    const auto slope = [](const DamageNumberSettings& s) { return s.coneSlope; };
    const auto instances = [](const DamageNumberSettings& s) { return float(s.maxInstances); };
    const auto gravityZ = [](const DamageNumberSettings& s) { return s.gravity.z; };
    const auto speed = [](const DamageNumberSettings& s) { return s.launchSpeed; };
    const auto life = [](const DamageNumberSettings& s) { return s.lifespan; };
    // The slope is the tangent of half the cone angle: 90 gives tan 45 = 1. Instances are held to
    // 1 through 65536. A value with a part that is not finite is dropped whole, so a bad x in the
    // gravity also brings back the default z of -980. Colours come as red, green, blue, alpha and
    // are packed alpha first, truncated: 0.2 x 255 = 51 is 0x33 and 0.5 x 255 = 127.5 is 0x7F. The
    // 35 is a factor of 3 times 10 plus the default limit of 5.
    const Case cases[] = {
        {"EmitConeAngle=90\n", slope, 1.0f},
        {"EmitConeAngle=0\n", slope, 0.0f},
        {"EmitConeAngle=60\n", slope, std::tan(30.0f * 3.14159265f / 180.0f)},
        {"MaxInstances=0\n", instances, 1.0f},
        {"MaxInstances=250\n", instances, 250.0f},
        {"MaxInstances=4000000000\n", instances, 65536.0f},
        {"Gravity=0 0 -500\n", gravityZ, -500.0f},
        {"Gravity=0 0 nan\n", gravityZ, -980.0f},
        {"Gravity=inf 0 -500\n", gravityZ, -980.0f},
        {"InitialVelocityMagnitude=nan\n", speed, 500.0f},
        {"InitialVelocityMagnitude=250\n", speed, 250.0f},
        {"Lifespan=inf\n", life, 0.5f},
        {"Lifespan=2\n", life, 2.0f},
        {"NonCritColor=1 0 0 1\n", [](const DamageNumberSettings& s) { return float(s.normalColour == 0xFFFF0000u); },
         1.0f},
        {"CritColor=0 0.5 1 0.2\n",
         [](const DamageNumberSettings& s) { return float(s.criticalColour == 0x33007FFFu); }, 1.0f},
        {"CritColor=nan 0 0 1\n", [](const DamageNumberSettings& s) { return float(s.criticalColour == 0xC8FFFFFFu); },
         1.0f},
        {"CritScaleMultiplierAdjustment=3\nMaxCritScaleMultiplier=nan\n",
         [](const DamageNumberSettings& s) { return s.criticalScaleFactor * 10.0f + s.criticalScaleLimit; }, 35.0f},
        {"DigitSize=8 6\n", [](const DamageNumberSettings& s) { return s.digitSize.x * 10.0f + s.digitSize.y; }, 86.0f},
    };
    for (const Case& test : cases) {
        IniFile file;
        ASSERT_TRUE(file.ParseText(String("[DamageNumbers]\n") + String(test.keys), String("globals.ini"), false));
        // Fresh for each case, so a rejected value shows the default and not what an earlier case
        // left.
        DamageNumberSettings settings;
        settings.Read(*file.GetSection(String("DamageNumbers")));
        EXPECT_NEAR(test.read(settings), test.expected, 1e-5f) << test.keys;
    }
}

// Digits are written byte for byte as the effect reads them, whatever the host's byte order.
TEST_F(DamageNumbersTest, DigitRecordsAreLittleEndianSixteenBytes)
{
    Vector4D block;
    DamageDigit{1.0f, -2.0f, 0xABCD, 7, 0xC8FF0010u}.Write(block);
    unsigned char bytes[16];
    std::memcpy(bytes, &block, 16);
    // In order: 1.0f (0x3F800000), -2.0f (0xC0000000), the 16-bit scale, the 16-bit digit and the
    // colour, each with its low byte first.
    const unsigned char expected[16] = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0,
                                        0xCD, 0xAB, 0x07, 0x00, 0x10, 0x00, 0xFF, 0xC8};
    EXPECT_EQ(std::memcmp(bytes, expected, 16), 0);
    const DamageDigit back = DamageDigit::Read(block);
    EXPECT_EQ(back.scale, 0xABCD);
    EXPECT_EQ(back.colour, 0xC8FF0010u);
}

TEST_F(DamageNumbersTest, NumbersBecomeDigitsLeastSignificantAtTheAnchor)
{
    DamageNumbers& numbers = Make("DigitSize=20 15\n");
    numbers.Spawn(0, Vector3D(5.0f, 7.0f, 9.0f), 0xFFFF0000u, 1.0f, false);
    EXPECT_EQ(numbers.GetLiveDigitCount(), 0u) << "0 without show zero shows nothing";
    numbers.Spawn(0, Vector3D(5.0f, 7.0f, 9.0f), 0xFFFF0000u, 1.0f, true);
    ASSERT_EQ(numbers.GetLiveDigitCount(), 1u);
    EXPECT_EQ(Digits()[0].digit, 0);
    EXPECT_FLOAT_EQ(Digits()[0].x, 5.0f);

    m_numbers.reset();
    DamageNumbers& again = Make("DigitSize=20 15\n");
    again.Spawn(1234, Vector3D(100.0f, 7.0f, 50.0f), 0xFF00FF00u, 1.5f, false);
    const std::vector<DamageDigit> digits = Digits();
    ASSERT_EQ(digits.size(), 4u);
    // A digit's size is half its quad's width, so neighbours stand 2 x 1.5 x 20 = 60 apart: 4, 3,
    // 2 and 1 land at x 100, 40, -20 and -80.
    const float step = 2.0f * 1.5f * 20.0f;
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(digits[i].digit, 4 - i);
        EXPECT_FLOAT_EQ(digits[i].x, 100.0f - step * static_cast<float>(i));
        EXPECT_FLOAT_EQ(digits[i].z, 50.0f);
        EXPECT_EQ(digits[i].scale, 382) << "1.5 x 255, truncated";
        EXPECT_EQ(digits[i].colour, 0xFF00FF00u);
        EXPECT_EQ(Motion(static_cast<std::int32_t>(i)).velocity.x, Motion(0).velocity.x) << "the number moves as one";
        EXPECT_EQ(Motion(static_cast<std::int32_t>(i)).velocity.z, Motion(0).velocity.z);
        EXPECT_FLOAT_EQ(Motion(static_cast<std::int32_t>(i)).life, 0.5f);
    }

    // The scale word is unsigned and held to its range.
    again.Spawn(1, Vector3D(), 0u, 300.0f, false);
    again.Spawn(1, Vector3D(), 0u, -2.0f, false);
    // Converting a NaN to an integer is undefined in C++, so it has to be caught before the scale
    // word is made; it ends as 0, like a negative scale.
    again.Spawn(1, Vector3D(), 0u, std::nanf(""), false);
    EXPECT_EQ(Digits()[4].scale, 65535) << "300 x 255 = 76500 is stored as 65535";
    EXPECT_EQ(Digits()[5].scale, 0);
    EXPECT_EQ(Digits()[6].scale, 0);
    again.Spawn(4294967295u, Vector3D(), 0u, 1.0f, false);
    // 4 digits of 1234, 3 single ones and these 10 make 17. The last record is the leading 4, as
    // digits are written from the right.
    EXPECT_EQ(Digits().size(), 17u) << "the largest amount has ten digits";
    EXPECT_EQ(again.GetShownDigitCount(), 17u);
    EXPECT_EQ(Digits().back().digit, 4);
}

TEST_F(DamageNumbersTest, SuccessiveNumbersLaunchToOppositeSidesInsideTheCone)
{
    DamageNumbers& numbers = Make("EmitConeAngle=90\nInitialVelocityMagnitude=500\n");
    std::vector<float> sides;
    for (int i = 0; i < 6; ++i) {
        // Asked before the spawn, which flips the side. The side is static and outlives any one
        // object, so the test cannot assume which comes first.
        const bool right = DamageNumbers::IsNextLaunchToPositiveX();
        numbers.Spawn(7, Vector3D(), 0u, 1.0f, false);
        const Vector3D velocity = Motion(i).velocity;
        EXPECT_NEAR(velocity.Length(), 500.0f, 1e-2f);
        EXPECT_GT(velocity.z, 0.0f);
        EXPECT_LE(std::fabs(velocity.x), velocity.z * 1.0001f) << "inside a 90 degree cone";
        EXPECT_EQ(velocity.y, 0.0f);
        // A launch straight up belongs to neither side, which is also why the products below may
        // be 0.
        if (velocity.x != 0.0f) {
            EXPECT_EQ(velocity.x > 0.0f, right) << i;
        }
        sides.push_back(velocity.x);
    }
    for (std::size_t i = 1; i < sides.size(); ++i)
        EXPECT_LE(sides[i] * sides[i - 1], 0.0f) << "alternating at " << i;

    m_numbers.reset();
    DamageNumbers& straight = Make("EmitConeAngle=0\n");
    straight.Spawn(7, Vector3D(), 0u, 1.0f, false);
    straight.Spawn(7, Vector3D(), 0u, 1.0f, false);
    for (std::int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Motion(i).velocity.x, 0.0f);
        EXPECT_FLOAT_EQ(Motion(i).velocity.z, 500.0f);
    }
}

// Numbers show only where a local player's hit lands: their spread leaves the generator the peers share alone.
TEST_F(DamageNumbersTest, LaunchingLeavesTheSharedRandomSequenceAlone)
{
    DamageNumbers& numbers = Make();
    GlobalRandom::Seed(1234);
    const std::int32_t expected = GlobalRandom::Rand();
    // Seeding again rewinds the sequence, so a single draw taken by a spawn would make the next
    // value differ from the expected one.
    GlobalRandom::Seed(1234);
    for (int i = 0; i < 5; ++i)
        numbers.Spawn(42, Vector3D(), 0u, 1.0f, false);
    EXPECT_EQ(GlobalRandom::Rand(), expected);
    // 42 takes two records, so index 2 is the first digit of the second number.
    EXPECT_NE(Motion(0).velocity.x, Motion(2).velocity.x) << "the spread still varies";
}

TEST_F(DamageNumbersTest, AFullRingOverwritesItsOldestDigit)
{
    DamageNumbers& numbers = Make("MaxInstances=100\n");
    // Each amount is a single digit from 1 to 9, with 5 in place of a 0 that would show nothing,
    // so 101 spawns write exactly 101 records. The x position tells which spawn a record came
    // from.
    for (std::uint32_t i = 1; i <= 101; ++i)
        numbers.Spawn(i % 10 == 0 ? 5 : i % 10, Vector3D(static_cast<float>(i), 0.0f, 0.0f), 0u, 1.0f, false);
    ASSERT_EQ(numbers.GetLiveDigitCount(), 100u);
    const std::vector<DamageDigit> digits = Digits();
    EXPECT_FLOAT_EQ(digits.front().x, 2.0f) << "the first digit went";
    EXPECT_FLOAT_EQ(digits.back().x, 101.0f);
}

// Over fixed steps a digit moves by its velocity, its velocity by gravity, and it is gone once its life is.
TEST_F(DamageNumbersTest, DigitsFallUnderGravityAndVanishWhenTheirLifeEnds)
{
    // A cone of 0 puts the whole launch speed into z, and the steps are powers of two, so the
    // expected values have no rounding to allow for.
    DamageNumbers& numbers = Make("EmitConeAngle=0\nGravity=0 0 -1000\nInitialVelocityMagnitude=500\nLifespan=0.5\n");
    numbers.Spawn(3, Vector3D(10.0f, 0.0f, 100.0f), 0u, 1.0f, false);
    m_batches.Tick(0.125f);
    // The position moves by the velocity from before this step's gravity: 100 + 62.5 = 162.5, and
    // only then does the velocity drop to 375.
    EXPECT_FLOAT_EQ(Digits()[0].z, 100.0f + 500.0f * 0.125f);
    EXPECT_FLOAT_EQ(Motion(0).velocity.z, 500.0f - 125.0f);
    EXPECT_FLOAT_EQ(Motion(0).life, 0.375f);
    m_batches.Tick(0.125f);
    EXPECT_FLOAT_EQ(Digits()[0].z, 162.5f + 375.0f * 0.125f);
    EXPECT_FLOAT_EQ(Digits()[0].x, 10.0f);
    // Starts with a full 0.5 of life while the older digit has 0.25 left, so the next step ends
    // only the older one.
    numbers.Spawn(4, Vector3D(), 0u, 1.0f, false);
    m_batches.Tick(0.25f);
    EXPECT_EQ(numbers.GetLiveDigitCount(), 2u) << "a life of exactly 0 is over, but it goes at the next step";
    m_batches.Tick(0.125f);
    ASSERT_EQ(numbers.GetLiveDigitCount(), 1u) << "the older digit went, the newer stays";
    EXPECT_EQ(Digits()[0].digit, 4);
    m_batches.Tick(1.0f);
    // A step of no length gives the digit that ran out in the step before its chance to be
    // removed.
    m_batches.Tick(0.0f);
    EXPECT_EQ(numbers.GetLiveDigitCount(), 0u);
}

TEST_F(DamageNumbersTest, TheBatchIsRegisteredUnderItsNameWhileTheNumbersLive)
{
    Make();
    EXPECT_EQ(m_batches.GetBatch(HString("DamageNumbers")), m_numbers->GetBatch());
    EXPECT_EQ(m_numbers->GetBatch()->GetCapacity(), 100);
    // The batch renderer lives on, so destroying the numbers must clear both the name and the
    // entry.
    m_numbers.reset();
    EXPECT_EQ(m_batches.GetBatch(HString("DamageNumbers")), nullptr);
    EXPECT_EQ(m_batches.GetBatchCount(), 0u);
}

} // namespace
} // namespace Kestrum::Test
