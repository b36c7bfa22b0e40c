/*
 * Checks the two adapters that connect the effects runtime to the engine: one receives its errors,
 * the other serves its memory. Constructing an adapter makes it the runtime's current one, so the
 * tests simply declare it and then raise errors or allocate through the runtime. Log output is
 * observed by capturing stderr.
 */
#include "fx/engine/FxAllocator.h"
#include "fx/engine/FxErrorHandler.h"
#include "fx/runtime/Errors.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace Kestrum {
namespace {

// Everything but the name is fixed, so two of these errors give the same message exactly when
// their names match.
Lumora::ErrorInfo MissingFx(const char* name)
{
    Lumora::ErrorInfo error;
    error.category = Lumora::ErrorCategory::FxCreation;
    error.code = Lumora::ErrorCode::FxNotFound;
    error.text1 = name;
    error.text2 = "Bank";
    return error;
}

// Counts occurrences, not lines: two on one line count as two. The search resumes one character
// on, so overlapping matches count as well.
std::size_t CountLines(const std::string& text, const std::string& needle)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

// A message asked for every frame reaches the log once; another message is logged on its own, also when
// the reports come from several threads at once.
TEST(FxErrorHandlerTest, EachDistinctMessageIsLoggedOnce)
{
    FxErrorHandler handler;
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 5; ++frame)
        Lumora::RaiseError(MissingFx("Spark"));
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([] {
            for (int repeat = 0; repeat < 200; ++repeat) {
                Lumora::RaiseError(MissingFx("Spark"));
                Lumora::RaiseError(MissingFx("Smoke"));
            }
        });
    }
    // Every thread must be done before the capture is read, or a late message would be missed.
    for (std::thread& thread : threads)
        thread.join();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountLines(log, "\"Spark\""), 1u) << log;
    EXPECT_EQ(CountLines(log, "\"Smoke\""), 1u) << log;
    // Two distinct messages out of 1605 reports: 5 from the loop and 1600 from the threads.
    EXPECT_EQ(handler.GetLoggedMessageCount(), 2u);
}

TEST(FxErrorHandlerTest, AnswersTrueOnlyForWrongPlatformAndMissingFx)
{
    FxErrorHandler handler;
    testing::internal::CaptureStderr();
    // Walks the whole range of codes, so a code added after the last one needs this bound moved.
    for (std::int32_t code = Lumora::ErrorCode::OutOfMemory; code <= Lumora::ErrorCode::SetPhaseInvalidInstance;
         ++code) {
        Lumora::ErrorInfo error;
        error.code = code;
        const bool expected = code == Lumora::ErrorCode::WrongPlatform || code == Lumora::ErrorCode::FxNotFound;
        EXPECT_EQ(handler.HandleError(error), expected) << "code " << code;
    }
    // The text is not needed, but the capture has to end, because gtest allows one stderr capture
    // at a time.
    testing::internal::GetCapturedStderr();
}

// Adapters install themselves and put back what was current before, innermost first.
TEST(FxErrorHandlerTest, AdaptersNestAndRestoreTheRuntimeHooks)
{
    Lumora::Allocator* const allocatorBefore = Lumora::GetAllocator();
    Lumora::ErrorHandler* const handlerBefore = Lumora::GetErrorHandler();
    {
        FxAllocator outer;
        FxErrorHandler handler;
        {
            FxAllocator inner;
            EXPECT_EQ(Lumora::GetAllocator(), &inner);
            void* const block = Lumora::AllocateMemory(48, 0);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
            // Freed while the inner allocator is still current, so the block goes back to the one
            // that made it.
            Lumora::FreeMemory(block, 0);
        }
        EXPECT_EQ(Lumora::GetAllocator(), &outer);
        EXPECT_EQ(Lumora::GetErrorHandler(), &handler);
    }
    EXPECT_EQ(Lumora::GetAllocator(), allocatorBefore);
    EXPECT_EQ(Lumora::GetErrorHandler(), handlerBefore);
}

} // namespace
} // namespace Kestrum
