/*
 * Starts effects from a bank, loads a changed bank with the same name over it, and checks what
 * becomes of the running instances. BankParts supplies the pieces that vary, Describe turns them
 * into bank text, and Load builds the image, keeps it in m_images and gives it to the manager.
 * GlowFactory makes the components and shares one list of asked property names with them, so a
 * test sees which components live and what they were asked. The manager works on the caller's
 * bytes, so an old image may be freed only after its successor is loaded. The last test compares
 * hand-built records without a manager.
 */
#include "fx/runtime/BankReload.h"
#include "fx/runtime/Property.h"
#include "tests/fx/runtime/FxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

// A component that reads "Size" through a property bound at creation (live or not) and answers reload
// questions as told.
class GlowComponent : public Lumora::Component {
public:
    // The property is bound here, so the live flag holds for the component's whole life. The asked
    // list belongs to the factory and is kept by reference, so the factory has to outlive its
    // components.
    GlowComponent(const Lumora::ComponentCreationRecord& creation, bool live, bool accepts, std::vector<std::string>& asked)
        : Lumora::Component(creation), size("Size", this, live), m_accepts(accepts), m_asked(asked)
    {
    }
    // Logs the name before answering, so a refusal is on record too. For a property that is not
    // live the answer decides the instance's fate: true lets it run on with the new value, false
    // stops it.
    bool OnPropertyChanged(const char* name) override
    {
        m_asked.emplace_back(name);
        return m_accepts;
    }
    // Reads the property again at each update, so lastSize shows what the binding yields after a
    // reload. The bank gives Size as 1, 2 or 5, so neither the initial 0 nor the -1 passed here
    // can be mistaken for a value from it.
    void Update(float) override { lastSize = size.GetFloatValue(-1.0f); }

    Lumora::FloatProperty size;
    float lastSize = 0.0f;

private:
    bool m_accepts;
    std::vector<std::string>& m_asked;
};

class GlowFactory : public Lumora::ComponentFactory {
public:
    const char* GetTypeName() const override { return "Glow"; }
    Lumora::Component* Create(const Lumora::ComponentCreationRecord& creation, void*) override
    {
        auto* component = new GlowComponent(creation, live, accepts, asked);
        made.push_back(component);
        return component;
    }
    // Takes the pointer out of the list before deleting, so made holds just the living components
    // and its size tells a test how many are left.
    void Destroy(Lumora::Component* component) override
    {
        made.erase(std::remove(made.begin(), made.end(), component), made.end());
        delete component;
    }

    // Both flags are copied into a component when it is created. A test therefore sets them before
    // CreateFx; a later change leaves existing components as they were.
    bool live = true;
    bool accepts = false;
    std::vector<std::string> asked;
    std::vector<GlowComponent*> made;
};

// The bank the reloads start from, with the parts the cases change put in.
struct BankParts {
    std::string size = "2";
    std::string caption = "first";
    std::string pulseName = "Pulse";
    // The phase lengths add up to pulseDuration, 1 + 2 = 3. A test that changes one changes the
    // other to match.
    std::string pulsePhases = "phase A 1\nphase B 2";
    std::string pulseDuration = "3";
    std::string shapeComponents = "component Glow start 0 end 3 { }";
    // Lands directly before the closing brace of type Glow, so a value has to bring its own line
    // break.
    std::string extraProperty;
    // The numbers are bounds, not levels: five of them make four levels, the two of levelsB make
    // one.
    std::string levelsA = "levels Power [ 0 1 2 3 4 ]";
    std::string levelsB = "levels Heat [ 0 1 ]";
};

// Pulse's component window ends at 100, far beyond the durations of 3 and 6 used here, so the
// component is active for as long as the Fx plays. The ids are fixed: another pulseName renames
// the Fx but leaves it id 1.
std::string Describe(const BankParts& parts)
{
    return "bank Live\n"
           "type Glow {\n property Size Float default 1\n property Label String default \"a\"\n" +
           parts.extraProperty + "}\n" +
           "fx " + parts.pulseName + " id 1 duration " + parts.pulseDuration + " {\n" + parts.pulsePhases + "\n" +
           "input Caption String \"" + parts.caption + "\"\n" +
           "component Glow start 0 end 100 { override Size " + parts.size + " }\n}\n" +
           "fx Other id 2 duration 3 { " + parts.levelsA + "\ncomponent Glow start 0 end 3 { } }\n" +
           "fx Shape id 3 duration 3 { " + parts.levelsB + "\n" + parts.shapeComponents + " }\n";
}

class FxReloadTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_factory = std::make_unique<GlowFactory>();
        m_manager = Lumora::CreateManager();
    }
    // The manager goes while the factory and the images, both members, still exist; remaining
    // components are given back through the factory.
    void TearDown() override { Lumora::DestroyManager(m_manager); }

    // Each image lives in a block of its own, so a test can overwrite and free the one a reload left behind.
    const std::uint8_t* Load(const BankParts& parts)
    {
        // The extra heap block keeps the address of the bytes the same when m_images grows, so the
        // pointer given to the manager survives later loads.
        m_images.push_back(std::make_unique<std::vector<std::uint8_t>>(FxTest::BuildImage(Describe(parts))));
        const std::vector<std::uint8_t>& image = *m_images.back();
        EXPECT_TRUE(m_manager->LoadBank(image.data(), image.size()));
        return image.data();
    }

    // The slot is emptied, not erased, so the indices of the other images do not shift. Call it
    // once per index at most, since it dereferences the slot.
    void ScribbleAndFree(std::size_t index)
    {
        std::fill(m_images[index]->begin(), m_images[index]->end(), std::uint8_t(0xEE));
        m_images[index].reset();
    }

    FxTest::RecordingErrorHandler m_errors;
    std::unique_ptr<GlowFactory> m_factory;
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> m_images;
    Lumora::Manager* m_manager = nullptr;
};

TEST_F(FxReloadTest, ChangedValuesFollowTheirComponentsAnswers)
{
    struct Case {
        const char* name;
        bool live;
        bool accepts;
        bool stopped;
    };
    const Case cases[] = {
        {"live property, component refuses", true, false, false},
        {"fixed property, component refuses", false, false, true},
        {"fixed property, component accepts", false, true, false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        m_factory->live = entry.live;
        m_factory->accepts = entry.accepts;
        m_factory->asked.clear();
        const std::uint8_t* first = Load(BankParts{});
        Lumora::FxInstance pulse = m_manager->CreateFx("Pulse", nullptr);
        ASSERT_TRUE(pulse.IsValid());
        m_manager->Update(1.25f);
        // Only Pulse was created, hence one component. The 2 is the override in the Fx; without it
        // the type's default of 1 would show.
        ASSERT_EQ(m_factory->made.size(), 1u);
        EXPECT_EQ(m_factory->made[0]->lastSize, 2.0f);

        BankParts changed;
        changed.size = "5";
        changed.caption = "second, longer";
        const std::uint8_t* second = Load(changed);
        EXPECT_EQ(m_manager->GetBankCount(), 1u);
        EXPECT_TRUE(m_manager->IsBankLoaded(static_cast<const void*>(second)));
        EXPECT_FALSE(m_manager->IsBankLoaded(static_cast<const void*>(first)));
        ASSERT_TRUE(pulse.IsValid());
        // One question for one changed override, whether the property is live or not. The caption
        // changed as well, but it is an input of the Fx and not a component property, so no
        // component is asked about it.
        EXPECT_EQ(m_factory->asked, std::vector<std::string>{"Size"});
        EXPECT_EQ(pulse.IsFinished(), entry.stopped);

        // Nothing reads the previous image any more: its block is overwritten and freed (the sanitizer
        // build sees any read).
        ScribbleAndFree(m_images.size() - 2);
        // Checked for the stopped instance too: its handle stays valid, and its name and inputs
        // have to come from the new image.
        EXPECT_STREQ(pulse.GetName(), "Pulse");
        EXPECT_STREQ(*pulse.GetInputString("Caption"), "second, longer");
        if (!entry.stopped) {
            EXPECT_FLOAT_EQ(pulse.GetTime(), 1.25f);
            m_manager->Update(0.5f);
            EXPECT_FLOAT_EQ(pulse.GetTime(), 1.75f);
            ASSERT_EQ(m_factory->made.size(), 1u);
            // A live property reads the new value; so does one the component accepted, rebound.
            EXPECT_EQ(m_factory->made[0]->lastSize, 5.0f);
        }
        EXPECT_TRUE(m_errors.messages.empty()) << m_errors.Last();
        // Empties the manager, so the first Load of the next case is a plain load and not a reload
        // over this one.
        pulse.Destroy();
        m_manager->UnloadAllBanks();
    }
}

TEST_F(FxReloadTest, InstancesWhoseFxVanishedOrChangedShapeAreDestroyed)
{
    Load(BankParts{});
    Lumora::FxInstance pulse = m_manager->CreateFx("Pulse", nullptr);
    Lumora::FxInstance other = m_manager->CreateFx("Other", nullptr);
    Lumora::FxInstance shape = m_manager->CreateFx("Shape", nullptr);
    m_manager->Update(0.5f);
    ASSERT_EQ(m_factory->made.size(), 3u);

    BankParts changed;
    // Beat still has id 1, so an equal id is not enough to keep an instance: the Fx named Pulse is
    // gone, and its instance goes with it.
    changed.pulseName = "Beat";
    changed.shapeComponents = "component Glow start 0 end 3 { }\ncomponent Glow start 1 end 2 { }";
    Load(changed);
    EXPECT_FALSE(pulse.IsValid());
    EXPECT_FALSE(shape.IsValid());
    ASSERT_TRUE(other.IsValid());
    EXPECT_FLOAT_EQ(other.GetTime(), 0.5f);
    // Of three components one is left, Other's. Those of Pulse and Shape went through the
    // factory's Destroy along with their instances.
    EXPECT_EQ(m_factory->made.size(), 1u);
    ScribbleAndFree(0);
    m_manager->Update(0.25f);
    EXPECT_FLOAT_EQ(other.GetTime(), 0.75f);
    EXPECT_TRUE(m_manager->CreateFx("Beat", nullptr).IsValid());
}

TEST_F(FxReloadTest, TimeLevelAndPhaseFollowTheNewDefinition)
{
    Load(BankParts{});
    Lumora::FxInstance pulse = m_manager->CreateFx("Pulse", nullptr);
    Lumora::FxInstance other = m_manager->CreateFx("Other", nullptr);
    m_manager->Update(1.5f);
    // 3.5 lies between the bounds 3 and 4, which is the fourth level, index 3.
    other.SetLevelValue(3.5f);
    ASSERT_EQ(other.GetLevel(), 3u);
    ASSERT_EQ(other.GetLevelCount(), 4u);
    ASSERT_EQ(pulse.GetPhaseIndex(), 1u);

    // Double the duration; shrink Other's level table from 4 to 2 levels while Shape's grows by as much,
    // so that the section holding the tables keeps its length.
    BankParts changed;
    changed.pulseDuration = "6";
    changed.pulsePhases = "phase A 2\nphase B 4";
    // The number of bounds stays at seven, 5 + 2 before and 3 + 4 after, so a comparison of
    // section lengths alone would not notice the change.
    changed.levelsA = "levels Power [ 0 1 2 ]";
    changed.levelsB = "levels Heat [ 0 1 2 3 ]";
    Load(changed);
    ASSERT_TRUE(pulse.IsValid());
    ASSERT_TRUE(other.IsValid());
    // Halfway stays halfway: 1.5 of 3 becomes 3 of 6. Phase B now runs from 2 to 6, so the phase
    // index is still 1.
    EXPECT_FLOAT_EQ(pulse.GetTime(), 3.0f);
    EXPECT_FLOAT_EQ(pulse.GetDuration(), 6.0f);
    EXPECT_EQ(pulse.GetPhaseIndex(), 1u);
    // The value 3.5 lies above the new top bound of 2, so the level comes down to the last one
    // left, index 1.
    EXPECT_EQ(other.GetLevel(), 1u);
    EXPECT_EQ(other.GetLevelCount(), 2u);
    pulse.SetAutoDestroy(false);
    // 3 + 2.9 = 5.9 is short of the new duration, and the next 0.2 passes 6. With the old duration
    // of 3 the first step would already have ended it.
    m_manager->Update(2.9f);
    EXPECT_FALSE(pulse.IsFinished());
    m_manager->Update(0.2f);
    EXPECT_TRUE(pulse.IsFinished());
}

TEST_F(FxReloadTest, ALayoutChangeLoadsTheBankFromScratch)
{
    Load(BankParts{});
    Lumora::FxInstance pulse = m_manager->CreateFx("Pulse", nullptr);
    BankParts changed;
    // A third property alters the type itself and not just values. No instance is carried over
    // then, although the text of Pulse is the same, and this is no error.
    changed.extraProperty = " property Extra Float default 3\n";
    const std::uint8_t* second = Load(changed);
    EXPECT_FALSE(pulse.IsValid());
    EXPECT_TRUE(m_manager->IsBankLoaded(static_cast<const void*>(second)));
    EXPECT_TRUE(m_factory->made.empty());
    EXPECT_TRUE(m_errors.messages.empty()) << m_errors.Last();
}

TEST(FxValuesEqual, ComparesEachTypeByItsValue)
{
    // Two images holding the records side by side: image A at 0, image B at 64.
    std::vector<std::uint8_t> bytes(128, 0);
    const auto put = [&](std::uint32_t at, std::vector<std::uint32_t> words) {
        for (std::size_t i = 0; i < words.size(); ++i)
            FxTest::PutWord(bytes, at + std::uint32_t(i) * 4, words[i]);
    };
    const std::uint8_t* a = bytes.data();
    const std::uint8_t* b = bytes.data() + 64;
    // The bit patterns of 1.0f, 2.0f and a quiet NaN, since the records are written as words.
    const std::uint32_t one = 0x3F800000u, two = 0x40000000u, nan = 0x7FC00000u;
    struct Case {
        const char* name;
        std::int32_t type;
        std::vector<std::uint32_t> recordA, recordB;
        bool equal;
    };
    // Equal words do not always mean equal values. A plain float compares by bits, so a NaN equals
    // itself, while a float range compares as floats, where it does not. The first word of a curve
    // or fixed function is its kind: an unknown curve kind and a type without a comparison of its
    // own come out unequal even for identical records, and fixed function kind 0 leaves the last
    // word out.
    const std::vector<Case> cases = {
        {"float bits", Lumora::PropertyType::Float, {one}, {one}, true},
        {"integer", Lumora::PropertyType::Integer, {7}, {8}, false},
        {"NaN float word compares its bits", Lumora::PropertyType::Float, {nan}, {nan}, true},
        {"float range NaN", Lumora::PropertyType::FloatRange, {nan, one}, {nan, one}, false},
        {"integer range", Lumora::PropertyType::IntegerRange, {1, 2}, {1, 2}, true},
        {"vector3", Lumora::PropertyType::Vector3, {one, two, one}, {one, two, two}, false},
        {"vector4", Lumora::PropertyType::Vector4, {one, two, one, two}, {one, two, one, two}, true},
        {"colour keys", Lumora::PropertyType::IntegerKeyFrame, {1, one, 0xFF00FF00u}, {1, one, 0xFF00FF00u}, true},
        {"colour key count", Lumora::PropertyType::IntegerKeyFrame, {1, one, 5}, {0, one, 5}, false},
        {"linear curve", Lumora::PropertyType::FloatKeyFrame, {0, 1, one, two}, {0, 1, one, one}, false},
        {"cubic curve", Lumora::PropertyType::FloatKeyFrame, {1, 1, one, two, one, two, one}, {1, 1, one, two, one, two, one}, true},
        {"unknown curve kind", Lumora::PropertyType::FloatKeyFrame, {2, 0}, {2, 0}, false},
        {"fixed function kind 0 ignores p3", Lumora::PropertyType::FixedFunction, {0, one, two, one}, {0, one, two, two}, true},
        {"fixed function kind 1", Lumora::PropertyType::FixedFunction, {1, one, two, one}, {1, one, two, two}, false},
        {"other types", Lumora::PropertyType::Vector3Array, {1}, {1}, false},
    };
    for (const Case& entry : cases) {
        std::fill(bytes.begin(), bytes.end(), std::uint8_t(0));
        const bool inWord = entry.type == Lumora::PropertyType::Integer || entry.type == Lumora::PropertyType::Float;
        // Value words at 0 and 64; records at 8 and 72.
        if (inWord) {
            put(0, entry.recordA);
            put(64, entry.recordB);
        } else {
            // The value word holds an offset from the start of its own image, so the same 8 leads
            // to byte 8 for A and to byte 72 for B.
            put(0, {8});
            put(64, {8});
            put(8, entry.recordA);
            put(72, entry.recordB);
        }
        // The value word is the first word of each image, so one pointer serves as both the image
        // and the place of the value.
        EXPECT_EQ(Lumora::ValuesEqual(entry.type, a, a, b, b), entry.equal) << entry.name;
    }
}

} // namespace
} // namespace Kestrum
