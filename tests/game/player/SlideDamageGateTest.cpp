#include "game/player/SlideDamageGate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace Kestrum::Test {
namespace {

// The pace of one player's slide hits, at given times: one hit on a piece of geometry per interval, a burst of
// hits on several, refilled at the rate of slides.
TEST(SlideDamageGate, HitsAreTakenAtThePaceOfSlides)
{
    using G = SlideDamageGate;
    struct Call {
        std::uint32_t source;
        std::uint64_t target;
        double time;
        G::Verdict expected;
        const char* why;
    };
    const std::vector<Call> calls = {
        {1, 10, 100.0, G::Accepted, "the first hit"},
        {1, 10, 100.0, G::TooOften, "the same hit again"},
        {1, 10, 100.0 + G::SameTargetInterval * 0.5, G::TooOften, "the same target within the interval"},
        {2, 10, 100.0, G::Accepted, "another player on the same target"},
        {1, 11, 100.0, G::Accepted, "the burst: a second target"},
        {1, 12, 100.0, G::Accepted, "a third"},
        {1, 13, 100.0, G::Accepted, "a fourth"},
        {1, 14, 100.0, G::TooOften, "the burst spent"},
        {1, 14, 100.0 + 1.0 / G::HitsPerSecond, G::Accepted, "refilled by one"},
        {1, 15, 100.0 + 1.0 / G::HitsPerSecond, G::TooOften, "only by one"},
        {1, 10, 100.0 + 2.0, G::Accepted, "the first target once the interval is over"},
        {1, 10, 50.0, G::Accepted, "a clock that went back starts afresh"},
    };
    G gate;
    for (const Call& call : calls)
        EXPECT_EQ(gate.Pace(call.source, call.target, call.time), call.expected) << call.why;
}

TEST(SlideDamageGate, ManyPlayersAndTargetsKeepTheRecordsBounded)
{
    SlideDamageGate gate;
    for (std::uint32_t source = 0; source < 10 * SlideDamageGate::MaxRecords; ++source)
        EXPECT_EQ(gate.Pace(source, source, static_cast<double>(source)), SlideDamageGate::Accepted);
    // The latest ones are still remembered.
    const std::uint32_t last = 10 * SlideDamageGate::MaxRecords - 1;
    EXPECT_EQ(gate.Pace(last, last, static_cast<double>(last)), SlideDamageGate::TooOften);
}

// Refusals are counted each, and a line goes out at most once a second however many come.
TEST(SlideDamageGate, RefusalsAreCountedAndLoggedAtMostOnceASecond)
{
    SlideDamageGate gate;
    std::uint32_t lines = 0;
    for (int call = 0; call < 1000; ++call)
        lines += gate.Refuse(SlideDamageGate::TooFar, 7, 10.0 + call * 0.001) ? 1u : 0u;
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(gate.GetRefusedCount(), 1000u);
    EXPECT_EQ(gate.GetRefusedCount(SlideDamageGate::TooFar), 1000u);
    EXPECT_EQ(gate.GetRefusedCount(SlideDamageGate::NotSliding), 0u);
    EXPECT_TRUE(gate.Refuse(SlideDamageGate::NotSliding, 7, 11.0));
    EXPECT_FALSE(gate.Refuse(SlideDamageGate::NotSliding, 7, 11.5));
    EXPECT_EQ(gate.GetLoggedCount(), 2u);
}

} // namespace
} // namespace Kestrum::Test
