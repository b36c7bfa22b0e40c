/*
 * Checks how typed property objects read values from a live Fx component, and how inputs set on an
 * instance reach them. One text bank feeds the fixture, which loads it, creates the Fx and keeps
 * its component, so each fixture test starts from the same values. The tests then bind properties
 * by name and compare reads with numbers worked out from the bank, passing fallbacks that mostly
 * differ from the expected result so that a failed bind shows up. Changes made through the
 * instance handle, such as inputs, time and level, must be seen by properties bound earlier. The
 * last test builds its own bank image and manager instead.
 */
#include "fx/runtime/Property.h"
#include "tests/fx/runtime/FxTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

namespace Layout = Lumora::BankLayout;

// Expected numbers in the fixture tests are derived from this text, so a change here has to be
// carried into them. Speed and Steps are overridden, while Size, Label and Where are bound to
// inputs; the other properties keep their defaults. The four Density bounds make three levels,
// matching the three Steps values.
constexpr const char* PropertyBank = R"(
    bank Props
    type Fog {
        property Color IntegerKeyFrame default { 0 0 1 0xFF0000FF }
        property Size Float default 1.5
        property Speed Float default 2
        property Visible Integer default -1
        property Shown Integer default 1
        property Ramp FloatKeyFrame default linear { 0 10 1 20 }
        property Jump FloatKeyFrame default linear { 0 10 0.5 15 0.5 30 1 40 }
        property Curve FloatKeyFrame default cubic { 0.5 0 0 1 0 1.0 1 2 3 4 }
        property Empty FloatKeyFrame default linear { }
        property Steps Integer perlevel default 0
        property Widths Float array 2 default [ 1 2 3 ]
        property Label String default "plain"
        property Where Vector3 default 1 2 3
        property Spin FixedFunction default quadratic 1 2 3 0
        property Spread FloatRange default 0.5 1.5
    }
    fx Mist id 1 duration 4 {
        levels Density [ 0 1 2 3 ]
        input Thickness Float 0.25
        input Caption String "default caption"
        input Aim Vector3 4 5 6
        component Fog start 1 end 3 {
            override Speed 9
            override Steps levels [ 10 20 30 ]
            bind Size Thickness
            bind Label Caption
            bind Where Aim
        }
    }
)";

class FxPropertyTest : public FxTest::ManagerFixture {
protected:
    // A fatal assertion here makes GoogleTest skip the test body, so the tests can use m_component
    // without checking it for null.
    void SetUp() override
    {
        ManagerFixture::SetUp();
        AddFactory("Fog");
        ASSERT_TRUE(Load(PropertyBank));
        m_handle = m_manager->CreateFx("Mist", nullptr);
        ASSERT_TRUE(m_handle.IsValid());
        m_component = m_handle.GetComponentsBegin()->component;
        ASSERT_NE(m_component, nullptr);
    }
    // GoogleTest runs this even when SetUp failed, so the handle may still be empty here. It is
    // released before the base fixture tears down.
    void TearDown() override
    {
        m_handle.Reset();
        ManagerFixture::TearDown();
    }

    FxTest::RecordingErrorHandler m_errors;
    Lumora::FxInstance m_handle;
    // Taken from the instance behind m_handle and not freed here; use it only while that handle is
    // held.
    Lumora::Component* m_component = nullptr;
};

TEST_F(FxPropertyTest, ValuesComeFromOverrideInputOrDefault)
{
    // The lower-case name still binds, and GetName gives the bank's spelling. The override 9 wins
    // over the default 2.
    Lumora::FloatProperty speed("speed", m_component, true);
    Lumora::FloatProperty size("Size", m_component, true);
    Lumora::FloatProperty missing("Nothing", m_component, true);
    EXPECT_TRUE(speed.IsBound());
    EXPECT_STREQ(speed.GetName(), "Speed");
    EXPECT_FLOAT_EQ(speed.GetFloatValue(0.0f), 9.0f);
    EXPECT_FLOAT_EQ(size.GetFloatValue(0.0f), 0.25f);
    // The property object made before this call must return the new value, so it can't have cached
    // 0.25 when it was bound.
    EXPECT_TRUE(m_handle.SetInput("thickness", 0.75f));
    EXPECT_FLOAT_EQ(size.GetFloatValue(0.0f), 0.75f);
    EXPECT_FALSE(missing.IsBound());
    EXPECT_EQ(m_errors.Last(), "Property \"Nothing\" does not exist in \"Fog\" components.");
    EXPECT_FLOAT_EQ(missing.GetFloatValue(-1.0f), -1.0f);
    EXPECT_FLOAT_EQ(m_component->GetFloat("Speed", 0.0f), 9.0f);
    EXPECT_FLOAT_EQ(m_component->GetFloat("Size", 0.0f), 0.75f);

    // Both are stored as integers: -1 must read as false and 1 as true. Each fallback is the
    // opposite of the expected answer.
    Lumora::BooleanProperty visible("Visible", m_component, true);
    Lumora::BooleanProperty shown("Shown", m_component, true);
    EXPECT_FALSE(visible.GetBoolValue(true));
    EXPECT_TRUE(shown.GetBoolValue(false));

    Lumora::Vector3Property where("Where", m_component, true);
    // The two calls form one iterator range, which is valid only because both return the same
    // address.
    EXPECT_EQ(std::vector<float>(where.GetVector3Value(nullptr), where.GetVector3Value(nullptr) + 3),
              (std::vector<float>{4, 5, 6}));
    EXPECT_TRUE(m_handle.SetInput("Aim", Lumora::Vector3{7, 8, 9}));
    EXPECT_FLOAT_EQ(where.GetVector3Value(nullptr)[2], 9.0f);

    Lumora::FloatRangeProperty spread("Spread", m_component, true);
    EXPECT_FLOAT_EQ(spread.GetFloatRangeValue(nullptr)[1], 1.5f);
    // Quadratic with coefficients 1, 2 and 3 at 2.0: 4 + 4 + 3 = 11.
    EXPECT_FLOAT_EQ(m_component->EvaluateFixedFunction(2.0f, "Spin", 0.0f), 1 * 4 + 2 * 2 + 3);
}

TEST_F(FxPropertyTest, WrongTypesAndMissingNamesAreReportedAndGiveDefaults)
{
    m_errors.Clear();
    // A type mismatch is found while binding: the property stays unbound, and later reads return
    // the caller's fallback.
    Lumora::FloatProperty color("Color", m_component, true);
    EXPECT_FALSE(color.IsBound());
    EXPECT_EQ(m_errors.Last(), "Attempted to read property \"Color\" of type IntegerKeyFrame as type Float in a \"Fog\" component.");
    EXPECT_FLOAT_EQ(color.GetFloatValue(4.0f), 4.0f);

    Lumora::FloatProperty speed("Speed", m_component, true);
    m_errors.Clear();
    // Here the bind succeeds, since Speed is a Float; it is the read as Integer that reports the
    // error and returns the fallback.
    EXPECT_EQ(speed.GetIntValue(5), 5);
    EXPECT_EQ(m_errors.Last(), "Attempted to read property \"Speed\" of type Float as type Integer in a \"Fog\" component.");

    EXPECT_FLOAT_EQ(m_component->GetFloat("Missing", 3.0f), 3.0f);
    EXPECT_EQ(m_errors.Last(), "Property \"Missing\" does not exist in \"Fog\" components.");
    EXPECT_EQ(m_component->GetPropertyArrayCount("Missing"), 0u);
    EXPECT_FALSE(m_component->IsPropertyPerLevel("Missing"));

    Lumora::IntegerProperty orphan("Steps", nullptr, true);
    EXPECT_EQ(m_errors.Last(), "Attempted to read property Steps from a null component pointer.");
}

TEST_F(FxPropertyTest, KeyFramesEvaluateAsAuthored)
{
    struct CurveCase {
        const char* property;
        float time;
        float expected;
    };
    // Linear curves hold their end values outside the keys, but the cubic one runs on along its
    // last polynomial: at 2.0 the offset from the segment start 0.5 is 1.5, giving 16.375. Before
    // its first key, the segment starts at time 0. A curve without keys gives 0, not the fallback
    // of -1.
    const CurveCase cases[] = {
        {"Ramp", 0.25f, 12.5f},
        {"Ramp", -1.0f, 10.0f},
        {"Ramp", 2.0f, 20.0f},
        // At a time two keys share, the segment ending at the first of them is used; after it, the second.
        {"Jump", 0.5f, 15.0f},
        {"Jump", 0.75f, 35.0f},
        // Cubic keys hold the polynomial of the segment ending at their time, from the segment's start.
        {"Curve", 0.75f, ((1 * 0.25f + 2) * 0.25f + 3) * 0.25f + 4},
        {"Curve", 2.0f, ((1 * 1.5f + 2) * 1.5f + 3) * 1.5f + 4},
        {"Curve", 0.25f, 0.25f * 1.0f},
        {"Empty", 0.5f, 0.0f},
    };
    for (const CurveCase& entry : cases) {
        Lumora::FloatKeyFrameProperty curve(entry.property, m_component, true);
        EXPECT_FLOAT_EQ(curve.EvaluateFloatKeyFrame(0, entry.time, -1.0f), entry.expected)
            << entry.property << " at " << entry.time;
    }
    Lumora::ColorARGBKeyFrameProperty color("Color", m_component, true);
    // Channels are blended separately and rounded down: half of 0xFF is 127.5, which becomes 0x7F.
    EXPECT_EQ(color.EvaluateColorKeyFrame(0, 0.5f, 0), 0x7F00007Fu);
    EXPECT_EQ(color.EvaluateColorKeyFrame(0, -1.0f, 1), 0u);
    EXPECT_EQ(color.EvaluateColorKeyFrame(0, 3.0f, 1), 0xFF0000FFu);

    // Without a time, the getters read at the component's normalized Fx time: the window is 1 to 3.
    m_handle.Update(2.0f);
    // Time 2 in the window 1 to 3 is (2 - 1) / 2 = 0.5, and Ramp at 0.5 is 15. Times outside the
    // window clamp to 0 or 1.
    EXPECT_FLOAT_EQ(m_component->EvaluateFloatKeyFrame(0, "Ramp", 0.0f), 15.0f);
    EXPECT_FLOAT_EQ(m_component->GetNormalizedTime(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(m_component->GetNormalizedTime(3.0f), 1.0f);
    EXPECT_FLOAT_EQ(m_component->GetNormalizedTime(9.0f), 1.0f);
}

TEST_F(FxPropertyTest, LevelsAndArrayIndicesAreClamped)
{
    Lumora::IntegerProperty steps("Steps", m_component, true);
    EXPECT_TRUE(steps.IsPerLevel());
    EXPECT_TRUE(m_component->IsPropertyPerLevel("Steps"));
    EXPECT_FALSE(m_component->IsPropertyPerLevel("Speed"));
    // Pairs of requested level and expected value; -1 falls back to the first level and 5 to the
    // last.
    const std::pair<std::int32_t, std::int32_t> levels[] = {{-1, 10}, {0, 10}, {1, 20}, {2, 30}, {5, 30}};
    for (const auto& [level, expected] : levels)
        EXPECT_EQ(steps.GetIntValueAtLevel(level, 0), expected) << level;
    // 1.5 lies between the Density bounds 1 and 2, which is level 1, so reads without an explicit
    // level give 20.
    m_handle.SetLevelValue(1.5f);
    EXPECT_EQ(steps.GetIntValue(0), 20);
    EXPECT_EQ(m_component->GetInt("Steps", 0), 20);
    EXPECT_EQ(m_component->GetInt("Steps", 99, 0), 30);

    Lumora::FloatProperty widths("Widths", m_component, true);
    // The count follows the three default values, not the 2 in the declaration. Index 7 clamps to
    // the last element.
    EXPECT_EQ(widths.GetArrayCount(), 3u);
    EXPECT_EQ(m_component->GetPropertyArrayCount("Widths"), 3u);
    EXPECT_FLOAT_EQ(widths.GetFloatValue(0.0f, 1), 2.0f);
    EXPECT_FLOAT_EQ(widths.GetFloatValue(0.0f, 7), 3.0f);
}

// The text given to SetInput is copied: the caller may change or free its buffer at once.
TEST_F(FxPropertyTest, StringInputsAreCopiedIntoTheInstance)
{
    Lumora::StringProperty label("Label", m_component, true);
    EXPECT_STREQ(label.GetStringValue(""), "default caption");
    std::string caller = "first caption";
    EXPECT_TRUE(m_handle.SetInput("Caption", caller.c_str()));
    caller.assign("overwritten by the caller");
    EXPECT_STREQ(label.GetStringValue(""), "first caption");
    EXPECT_STREQ(*m_handle.GetInputString("Caption"), "first caption");
    // Compares addresses, not text: the instance must hold its own buffer.
    EXPECT_NE(*m_handle.GetInputString("Caption"), caller.c_str());

    // A longer text takes new storage; a text equal to the current one is copied safely.
    std::vector<char> longText(300, 'x');
    // The terminator replaces the last of 300 characters, leaving a length of 299.
    longText.back() = '\0';
    EXPECT_TRUE(m_handle.SetInput("Caption", longText.data()));
    EXPECT_EQ(std::strlen(label.GetStringValue("")), 299u);
    // The source is the instance's own stored text, so releasing or overwriting that storage
    // before copying would lose it.
    EXPECT_TRUE(m_handle.SetInput("Caption", *m_handle.GetInputString("Caption")));
    EXPECT_EQ(std::strlen(label.GetStringValue("")), 299u);
    // A null text is stored as an empty string; neither the bank's default caption nor the
    // fallback comes back.
    EXPECT_TRUE(m_handle.SetInput("Caption", static_cast<const char*>(nullptr)));
    EXPECT_STREQ(label.GetStringValue("unset"), "");

    EXPECT_FALSE(m_handle.SetInput("Caption", 3));
    EXPECT_EQ(m_errors.Last(), "Attempted to set input \"Caption\" of type String as type Integer in a \"Mist\" Fx.");
    m_errors.Clear();
    // An unknown input name only returns false, unlike the wrong type above, which is also
    // reported.
    EXPECT_FALSE(m_handle.SetInput("Nope", 3));
    EXPECT_TRUE(m_errors.messages.empty());
}

// String inputs are held as pointers at run time, so where pointers take 8 bytes the three strings
// need 24 bytes, not the 12 the bank counts. A buffer sized from the bank's word would be too
// small.
TEST(FxInputBufferTest, BufferIsSizedFromTheInputsNotTheBankWord)
{
    std::vector<std::uint8_t> image = FxTest::BuildImage(R"(
        bank Inputs
        fx Many id 1 duration 1 {
            input A String "a"
            input V Vector3 1 2 3
            input B String "b"
            input W Vector4 1 2 3 4
            input C String "c"
        })");
    // The bank's word counts 4-byte text addresses; claim even less to prove it is not used.
    const std::uint32_t definition = FxTest::WordAt(image, Layout::HeaderFirstFxDefinition);
    EXPECT_EQ(FxTest::WordAt(image, definition + Layout::FxInputBufferSize), 4u + 12u + 4u + 16u + 4u);
    FxTest::PutWord(image, definition + Layout::FxInputBufferSize, 0);
    Lumora::Manager* manager = Lumora::CreateManager();
    ASSERT_TRUE(manager->LoadBank(image.data(), image.size()));
    Lumora::FxInstance handle = manager->CreateFx("Many", nullptr);
    ASSERT_TRUE(handle.IsValid());
    // Writes the last string and a vector between strings, then reads the inputs back: an overlap
    // in their storage would show as a damaged neighbour.
    EXPECT_TRUE(handle.SetInput("C", "cc"));
    EXPECT_TRUE(handle.SetInput("V", Lumora::Vector3{7, 8, 9}));
    EXPECT_STREQ(*handle.GetInputString("A"), "a");
    EXPECT_STREQ(*handle.GetInputString("B"), "b");
    EXPECT_STREQ(*handle.GetInputString("C"), "cc");
    EXPECT_FLOAT_EQ(handle.GetInputVector3("V")[2], 9.0f);
    EXPECT_FLOAT_EQ(handle.GetInputVector4("W")[3], 4.0f);
    // The instance has to be let go before its manager is destroyed, and no fixture does that
    // here.
    handle.Reset();
    Lumora::DestroyManager(manager);
}

} // namespace
} // namespace Kestrum
