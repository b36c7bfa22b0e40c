/*
 * Checks the budget for robot death effects: a hard cap that refuses new batches, a soft cap that
 * makes live pieces run out faster, and the list of live pieces for each kind. A piece is counted
 * and linked when MakePiece adds its balancing component, and AllowEffects judges those counts for
 * a given frame number. Limits, counts and lists are process-wide, so the fixture restores the
 * limits, destroys its pieces and hands out fresh frame numbers.
 */
#include "game/settings/RobotDeathEffectLoadBalancing.h"

#include "core/objects/Object.h"
#include "world/components/LifetimeComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Kestrum::Test {
namespace {

using DeathEffectBalancing = RobotDeathEffectLoadBalancingComponent;

// Keeps the process-wide limits of both kinds as they were, and gives each test frame numbers no other test used.
class RobotDeathEffectLoadBalancingTest : public testing::Test {
protected:
    RobotDeathEffectLoadBalancingTest() : m_saved{DeathEffectBalancing::GetLimits(0), DeathEffectBalancing::GetLimits(1)} {}
    ~RobotDeathEffectLoadBalancingTest() override
    {
        m_pieces.clear();
        for (std::uint32_t kind = 0; kind < DeathEffectBalancing::KindCount; ++kind)
            DeathEffectBalancing::SetLimits(kind, m_saved[kind].hardCap, m_saved[kind].softCap, m_saved[kind].lifetimeSpeedUpFactor);
    }

    void SetUp() override
    {
        // Pieces of the game's frames are gone with their scene.
        ASSERT_EQ(DeathEffectBalancing::GetFirst(0), nullptr);
        ASSERT_EQ(DeathEffectBalancing::GetFirst(1), nullptr);
    }

    // The counter is a static local and carries on from test to test. A repeated number would look
    // like the same frame, and AllowEffects would go on with the old count.
    static std::uint32_t NewFrame()
    {
        static std::uint32_t frame = 0x70000000;
        return ++frame;
    }

    // A piece of the kind, as the robot makes it: an object with a lifetime (unless without) and the balancing
    // component.
    Object& MakePiece(std::uint32_t kind, bool withLifetime = true)
    {
        // The vector holds pointers, so the returned reference stays valid when later pieces make
        // it grow.
        m_pieces.push_back(std::make_unique<Object>(true));
        Object& piece = *m_pieces.back();
        if (withLifetime) {
            auto* const life = new (MemoryBudgets::Game) LifetimeComponent(10.0f);
            piece.AddComponent(life);
            life->Activate();
        }
        piece.AddComponent(new (MemoryBudgets::Game) DeathEffectBalancing(kind));
        return piece;
    }

    // A piece without a LifetimeComponent gives 0, which can't be mistaken for the normal speed of
    // 1.
    static float SpeedOf(const Object& piece)
    {
        const auto* const life = dynamic_cast<const LifetimeComponent*>(piece.GetComponentByType(ComponentTypes::Lifetime));
        return life ? life->GetTimeScale() : 0.0f;
    }

    std::vector<std::unique_ptr<Object>> m_pieces;

private:
    const DeathEffectBalancing::Limits m_saved[DeathEffectBalancing::KindCount];
};

// Each step either makes pieces (their components count them) or asks the budget; a new frame starts the count
// of made pieces again at its first test.
TEST_F(RobotDeathEffectLoadBalancingTest, TheHardCapBoundsThePiecesMadeSinceTheFramesFirstTest)
{
    // The soft cap of 1000 is out of reach, so the hard cap alone decides. It compares the pieces
    // already made and does not add the batch asked for: 50 passes with none made, 1 passes at
    // exactly 20, and 21 made is refused.
    DeathEffectBalancing::SetLimits(0, 20, 1000, 1.0f);
    DeathEffectBalancing::SetLimits(1, 0, 1000, 1.0f);
    struct Step {
        enum { Make, Ask, NextFrame, DropAll } what;
        std::uint32_t kind;
        std::uint32_t count;
        bool allowed;
        const char* note;
    };
    // In the second frame, the first piece of kind 1 is made before that kind's first test, which
    // sets the count back to 0 and passes against a cap of 0. The next piece makes it 1, so the
    // test after it is refused.
    const Step steps[] = {
        {Step::NextFrame, 0, 0, false, ""},
        {Step::Ask, 0, 50, true, "nothing made yet: even a batch past the cap"},
        {Step::Make, 0, 20, false, ""},
        {Step::Ask, 0, 1, true, "20 made: at the cap"},
        {Step::Make, 0, 1, false, ""},
        {Step::Ask, 0, 1, false, "21 made"},
        {Step::Ask, 1, 1, true, "ragdolls keep their own count"},
        {Step::DropAll, 0, 0, false, ""},
        {Step::Ask, 0, 1, false, "destroyed pieces still count as made this frame"},
        {Step::NextFrame, 0, 0, false, ""},
        {Step::Ask, 0, 1, true, "a new frame"},
        {Step::Make, 1, 1, false, ""},
        {Step::Ask, 1, 1, true, "the ragdolls' first test of this frame starts their count again"},
        {Step::Make, 1, 1, false, ""},
        {Step::Ask, 1, 1, false, "a cap of 0: one batch a frame"},
        {Step::Ask, 2, 0, false, "no such kind"},
    };
    std::uint32_t frame = NewFrame();
    for (const Step& step : steps) {
        switch (step.what) {
        case Step::NextFrame:
            frame = NewFrame();
            break;
        case Step::DropAll:
            m_pieces.clear();
            break;
        case Step::Make:
            for (std::uint32_t index = 0; index < step.count; ++index)
                MakePiece(step.kind);
            break;
        case Step::Ask:
            EXPECT_EQ(DeathEffectBalancing::AllowEffects(step.kind, step.count, frame), step.allowed) << step.note;
            break;
        }
    }
    // Live pieces are counted apart from made ones: DropAll destroyed all 21 of kind 0, and the
    // two of kind 1 were made later.
    EXPECT_EQ(DeathEffectBalancing::GetLiveCount(0), 0u);
    EXPECT_EQ(DeathEffectBalancing::GetLiveCount(1), 2u);
}

TEST_F(RobotDeathEffectLoadBalancingTest, ReachingTheSoftCapSpeedsUpEveryLivePieceOnceAFrame)
{
    DeathEffectBalancing::SetLimits(1, 100, 10, 2.0f);
    std::vector<Object*> ragdolls;
    // Ragdoll 4 has no lifetime to speed up but still counts as live. Without it the third case
    // would come to 8 + 1 = 9 and miss the cap of 10.
    for (int index = 0; index < 9; ++index)
        ragdolls.push_back(&MakePiece(1, index != 4));
    Object& bit = MakePiece(0);
    ASSERT_EQ(DeathEffectBalancing::GetLiveCount(1), 9u);

    // The cap is reached when live plus asked pieces come to 10 or more. Each speed-up multiplies
    // the current scale by 2, so it goes from 1 to 2 and then to 4, and floats hold these values
    // exactly.
    const struct {
        bool newFrame;
        std::uint32_t count;
        float speed;
        const char* note;
    } cases[] = {
        {true, 0, 1.0f, "9 live and none asked: below the cap"},
        {false, 1, 1.0f, "the cap is looked at on a frame's first test only"},
        {true, 1, 2.0f, "9 live and 1 asked reach 10"},
        {false, 1, 2.0f, "once a frame"},
        {true, 5, 4.0f, "the next frame's test speeds them up again"},
    };
    std::uint32_t frame = 0;
    for (const auto& c : cases) {
        if (c.newFrame)
            frame = NewFrame();
        EXPECT_TRUE(DeathEffectBalancing::AllowEffects(1, c.count, frame)) << c.note;
        for (std::size_t index = 0; index < ragdolls.size(); ++index)
            EXPECT_EQ(SpeedOf(*ragdolls[index]), index == 4 ? 0.0f : c.speed) << c.note << ", ragdoll " << index;
        EXPECT_EQ(SpeedOf(bit), 1.0f) << c.note << ": the other kind is left alone";
    }
}

TEST_F(RobotDeathEffectLoadBalancingTest, PiecesAreListedInCreationOrderAndUnlinkedWhereverTheyAre)
{
    std::vector<Object*> pieces;
    for (int index = 0; index < 5; ++index)
        pieces.push_back(&MakePiece(0));
    const auto listed = [] {
        std::vector<const Object*> owners;
        for (const DeathEffectBalancing* piece = DeathEffectBalancing::GetFirst(0); piece; piece = piece->GetNext())
            owners.push_back(piece->GetOwner());
        return owners;
    };
    EXPECT_EQ(listed(), std::vector<const Object*>(pieces.begin(), pieces.end()));

    // The first, a middle one and the last go.
    for (const std::size_t gone : {0u, 2u, 4u})
        std::erase_if(m_pieces, [&](const std::unique_ptr<Object>& piece) { return piece.get() == pieces[gone]; });
    // The raw pointers at 0, 2 and 4 now dangle, so only entries 1 and 3 may be used from here on.
    EXPECT_EQ(listed(), (std::vector<const Object*>{pieces[1], pieces[3]}));
    EXPECT_EQ(DeathEffectBalancing::GetLiveCount(0), 2u);
    // The removed piece 2 stood between these two, so the links in both directions must have been
    // joined across the gap.
    const DeathEffectBalancing* const last = DeathEffectBalancing::GetFirst(0)->GetNext();
    EXPECT_EQ(last->GetPrevious(), DeathEffectBalancing::GetFirst(0));
    EXPECT_EQ(DeathEffectBalancing::GetFirst(0)->GetPrevious(), nullptr);
    m_pieces.clear();
    EXPECT_EQ(DeathEffectBalancing::GetFirst(0), nullptr);
    EXPECT_EQ(DeathEffectBalancing::GetLiveCount(0), 0u);
}

} // namespace
} // namespace Kestrum::Test
