#include "tests/game/level/campfire/CampfireTestSupport.h"

namespace Kestrum::CampfireTest {
namespace {

class CampfireMomentTest : public CampfireMomentFixture {};

TEST_F(CampfireMomentTest, ADormantMomentCarriesItsInstance)
{
    CampfireMoment* const moment = MakeMoment("Scene");
    ASSERT_NE(moment, nullptr);
    ASSERT_NE(moment->GetEffectHandle(), nullptr);
    EXPECT_TRUE(moment->GetEffectHandle()->IsValid());
    EXPECT_FALSE(moment->IsRunning());
}

} // namespace
} // namespace Kestrum::CampfireTest
