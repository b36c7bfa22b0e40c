/*
 * Checks the text made from error records, the names given to property types and platforms, and
 * what the runtime does when allocations fail. Message tests fill an ErrorInfo by hand and compare
 * the formatted result with a table. The allocator tests swap in an allocator that refuses one
 * tag, drive the manager until that allocation is asked for, and then look at both the recorded
 * error and the balance of allocations. That allocator and the recording error handler work on
 * state shared by the whole runtime, so their lifetimes have to enclose the calls they observe.
 */
#include "fx/runtime/Allocator.h"
#include "fx/runtime/Errors.h"
#include "fx/runtime/Manager.h"
#include "tests/fx/runtime/FxTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum {
namespace {

using Lumora::ErrorInfo;

// Pairs a record with its expected text and with the expected return value of GetMessage, which is
// false for the general fallback texts.
struct MessageCase {
    ErrorInfo error;
    const char* message;
    bool known;
};

// Numbers left out are 0 and texts left out are null. The null matters, because for several codes
// it selects a different wording.
ErrorInfo Record(std::int32_t category, std::int32_t code, std::int32_t number1 = 0, std::int32_t number2 = 0,
                 const char* text1 = nullptr, const char* text2 = nullptr)
{
    ErrorInfo error;
    error.category = category;
    error.code = code;
    error.number1 = number1;
    error.number2 = number2;
    error.text1 = text1;
    error.text2 = text2;
    return error;
}

TEST(FxErrorsTest, MessagesFollowTheTable)
{
    // A missing text is treated differently from code to code. Category 3 code 7 prints <unknown>
    // for the bank, while code 11 falls back to "Unknown failure." without one. For category 4
    // code 10 a null second text means the Fx was asked for by number, so 42 is printed as an id.
    // In category 5 code 10 a null bank gives "in any bank", and category 6 code 21 switches from
    // phase name to phase index.
    const std::vector<MessageCase> cases = {
        {ErrorInfo(), "Unknown failure.", false},
        {Record(0, 1, 64), "Preview system could not allocate 64 bytes of memory.", true},
        {Record(0, 6, 9, 10),
         "Attempted connection to Preview system using version 9.  System is currently at version 10.", true},
        {Record(0, 3), "Unknown failure while using Preview.", false},
        {Record(1, 1, 16), "System could not allocate 16 bytes of memory for a new Manager.", true},
        {Record(2, 0), "Attempted to read past end of file when loading a Bank.", true},
        {Record(2, 3), "Attempted to read past end of file when loading a Bank.", true},
        {Record(2, 4, 0x12345678, 0x6B427846), "Attempted to load Bank with a type id of 0x12345678, expected 0x6b427846.",
         true},
        {Record(2, 5, 0x30363358, 0x32336E57),
         "Attempted to load Bank packed for platform of Xbox360 while running on platform Win32.", true},
        {Record(2, 5, 0x20335350, 0x41414141),
         "Attempted to load Bank packed for platform of PS3 while running on platform <unknown>.", true},
        {Record(2, 6, 6, 7), "Attempted to load Bank of version 6, can only read version 7.", true},
        {Record(2, 7), "Bank failed consistency check.", true},
        {Record(2, 9), "Unknown failure while loading a Bank.", false},
        {Record(3, 7), "Inconsistent bank data found while using bank \"<unknown>\".", true},
        {Record(3, 8, 0, 0, "Fx1"), "Attempted to use bank \"Fx1\" which was not loaded.", true},
        {Record(3, 9, 2, 2), "Attempted to access bank index 2.  Manager has only 2 banks loaded.", true},
        {Record(3, 11, 5, 3, "B"), "Attempted to access Fx index 5 in bank \"B\".  Bank has only 3 Fx.", true},
        {Record(3, 11, 5, 3), "Unknown failure.", false},
        {Record(3, 2), "Inconsistent bank data found while using an unknown bank.", false},
        {Record(4, 10, 0, 0, "B", "Boom"), "Attempted to get information about a non-existant fx, \"Boom\", from bank \"B\".",
         true},
        {Record(4, 10, 42, 0, nullptr), "Attempted to get information about a non-existant fx, id 42, from bank \"<unknown>\".",
         true},
        {Record(4, 1, 0, 0, "B"), "Failed to get information about an unknown fx from bank \"B\".", false},
        {Record(5, 1, 200), "System could not allocate 200 bytes of memory for spawning an Fx.", true},
        {Record(5, 8, 0, 0, "B", "Boom"), "Attempted to spawn Fx \"Boom\" from unloaded bank \"B\".", true},
        {Record(5, 10, 0, 0, "B", "Boom"), "Fx \"Boom\" could not be found in bank \"B\".", true},
        {Record(5, 10, 0, 0, nullptr, "Boom"), "Fx \"Boom\" could not be found in any bank.", true},
        {Record(5, 2), "Unknown failure while creating an Fx.", false},
        {Record(6, 18), "Called Play on an invalid FxInstance.", true},
        {Record(6, 19), "Called Pause on an invalid FxInstance.", true},
        {Record(6, 20), "Attempting to listen to an invalid FxInstance.", true},
        {Record(6, 21, 0, 0, "Loop"), "Attempting to set an invalid FxInstance to phase \"Loop\".", true},
        {Record(6, 21, 3), "Attempting to set an invalid FxInstance to phase index 3.", true},
        {Record(6, 15, 4, 0, "Speed"), "Unknown failure while using an Fx.", false},
        {Record(7, 13, 0, 0, "Color"), "Attempted to read property Color from a null component pointer.", true},
        {Record(7, 12, 0, 0, "Color"), "Unknown failure while using a component.", false},
        {Record(8, 1), "Unknown failure.", false},
    };
    for (const MessageCase& entry : cases) {
        char buffer[1024];
        // This call fills the buffer that the next line compares. The text is written even when
        // the result is false, so both are checked for every row.
        EXPECT_EQ(entry.error.GetMessage(buffer, sizeof(buffer)), entry.known) << entry.message;
        EXPECT_STREQ(buffer, entry.message);
    }
}

TEST(FxErrorsTest, NamesOfTypesAndPlatforms)
{
    // Valid types run from 0 to 14. The values just outside, -1 and 15, have to give "Unknown".
    EXPECT_STREQ(Lumora::GetPropertyTypeName(0), "Integer");
    EXPECT_STREQ(Lumora::GetPropertyTypeName(3), "IntegerKeyFrame");
    EXPECT_STREQ(Lumora::GetPropertyTypeName(14), "Vector4");
    EXPECT_STREQ(Lumora::GetPropertyTypeName(15), "Unknown");
    EXPECT_STREQ(Lumora::GetPropertyTypeName(-1), "Unknown");
    EXPECT_STREQ(Lumora::GetPlatformName(0x32336E57), "Win32");
    EXPECT_STREQ(Lumora::GetPlatformName(0x20696957), "Wii");
    EXPECT_STREQ(Lumora::GetPlatformName(0), "<unknown>");
}

TEST(FxErrorsTest, DefaultHandlerIsSilentAndRuntimeStillAnswersNeutrally)
{
    // No handler is installed in this test, yet one is present, so errors raised below have
    // somewhere to go.
    ASSERT_NE(Lumora::GetErrorHandler(), nullptr);
    Lumora::Manager* manager = Lumora::CreateManager();
    ASSERT_NE(manager, nullptr);
    // Each failing call gives its neutral answer: false, the empty text, -1 or an invalid
    // instance. The manager stays usable from one to the next.
    EXPECT_FALSE(manager->LoadBank(nullptr, 0));
    EXPECT_STREQ(manager->GetBankName(0u), "");
    EXPECT_EQ(manager->GetFxId("nope", "Boom"), -1);
    EXPECT_FALSE(manager->CreateFx("Boom", nullptr).IsValid());
    Lumora::DestroyManager(manager);
}

// Fails every allocation with one tag, counting what passes through.
class FailingAllocator : public Lumora::Allocator {
public:
    // The previous allocator is saved in the initializer list, before the body installs this one.
    // The other way round m_previous would be this object, and Allocate would call itself without
    // end.
    explicit FailingAllocator(std::int32_t failingTag) : m_failingTag(failingTag), m_previous(Lumora::GetAllocator())
    {
        Lumora::SetAllocator(this);
    }
    // Puts the saved allocator back, so nested instances have to be destroyed in reverse order.
    // Blocks have to be freed before this point to be counted here.
    ~FailingAllocator() override { Lumora::SetAllocator(m_previous); }

    void* Allocate(std::uint32_t size, std::int32_t tag) override
    {
        // A refused request is not counted, as there will be no block to free.
        if (tag == m_failingTag)
            return nullptr;
        ++live;
        return m_previous->Allocate(size, tag);
    }
    void Free(void* block, std::int32_t tag) override
    {
        --live;
        m_previous->Free(block, tag);
    }

    // Requests passed on minus blocks freed. It returns to 0 once everything obtained through this
    // allocator has been given back.
    int live = 0;

private:
    std::int32_t m_failingTag;
    Lumora::Allocator* m_previous;
};

TEST(FxAllocatorTest, FailedAllocationsAreReportedAndLeaveNothingBehind)
{
    FxTest::RecordingErrorHandler errors;
    {
        // The scope ends the allocator's life before the cases below install their own.
        FailingAllocator allocator(Lumora::AllocationTag::Manager);
        EXPECT_EQ(Lumora::CreateManager(), nullptr);
        ASSERT_EQ(errors.records.size(), 1u);
        // The failure to create a manager carries 0 here, while the cases below expect the tag
        // that was refused.
        EXPECT_EQ(errors.records[0].number2, 0);
        EXPECT_NE(errors.Last().find("for a new Manager."), std::string::npos);
    }
    // The component and the two inputs, one of them a string, give the spawn slots and values to
    // allocate, so that each tag in the table is really asked for.
    const std::vector<std::uint8_t> image = FxTest::BuildImage(R"(
        bank B
        type T { property P Float default 1 }
        fx Boom id 1 duration 1 {
            input Label String "x"
            input Where Vector3 1 2 3
            component T start 0 end 1
        })");
    struct TagCase {
        std::int32_t tag;
        const char* message;
    };
    const TagCase cases[] = {
        {Lumora::AllocationTag::Bank, "for loading a Bank."},
        {Lumora::AllocationTag::Instance, "for spawning an Fx."},
        {Lumora::AllocationTag::ComponentSlots, "for spawning an Fx."},
        {Lumora::AllocationTag::InputSlots, "for spawning an Fx."},
        {Lumora::AllocationTag::InputValues, "for spawning an Fx."},
    };
    for (const TagCase& entry : cases) {
        errors.Clear();
        // Installed before the manager is created, so the manager's own block is counted as well.
        // It is removed at the end of each pass, after the manager is gone.
        FailingAllocator allocator(entry.tag);
        Lumora::Manager* manager = Lumora::CreateManager();
        ASSERT_NE(manager, nullptr);
        const bool loaded = manager->LoadBank(image.data(), image.size());
        // Only the bank's own allocation can fail the load. With the other tags the bank loads and
        // the failure comes when the Fx is spawned.
        EXPECT_EQ(loaded, entry.tag != Lumora::AllocationTag::Bank);
        if (loaded) {
            EXPECT_FALSE(manager->CreateFx("Boom", nullptr).IsValid());
        }
        // Has to stop the test, because the next line reads the last record.
        ASSERT_FALSE(errors.records.empty()) << entry.tag;
        EXPECT_EQ(errors.records.back().number2, entry.tag);
        EXPECT_NE(errors.Last().find(entry.message), std::string::npos) << errors.Last();
        // The manager must be destroyed before the balance is read, since its blocks are still
        // live until then. A partly built instance that was not cleaned up would leave the count
        // above 0.
        Lumora::DestroyManager(manager);
        EXPECT_EQ(allocator.live, 0) << "tag " << entry.tag;
    }
}

TEST(FxAllocatorTest, FreeOfNullDoesNothingAndFixedPointDecodes)
{
    Lumora::FreeMemory(nullptr, Lumora::AllocationTag::Bank);
    // The second argument is a fraction in 65536ths: 3 + 32768 / 65536 is 3.5.
    EXPECT_FLOAT_EQ(Lumora::FixedToFloat(3, 32768), 3.5f);
    // Only the low 16 bits of each argument count. 0x10003 becomes 3 and 0xF8000 becomes 0x8000,
    // which is 32768, so the result is 3.5 again.
    EXPECT_FLOAT_EQ(Lumora::FixedToFloat(0x10003, 0xF8000), 3.5f);
    // The largest fraction stays just below 1 and does not carry into the whole part.
    EXPECT_FLOAT_EQ(Lumora::FixedToFloat(0, 0xFFFF), 65535.0f / 65536.0f);
}

} // namespace
} // namespace Kestrum
