#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The keyboard walk of data/scripts/VanInventory.input from the van's inventory terminal through the store.
class InventoryWalkScriptTest : public SampleScriptTest {
protected:
    InventoryWalkScriptTest()
        : SampleScriptTest("inventory-walk", "VanInventory.input")
    {
    }
};

} // namespace

// The terminal opens the store, the keys read its tutorial through, a purchase the nuts do not cover is refused and the
// store closes.
TEST_F(InventoryWalkScriptTest, TheVanTerminalOpensTheStoreWhichTheKeysWalkThrough)
{
    const std::vector<std::string> lines = SplitLines(PlayScript(600, 15));
    std::string log;
    for (const std::string& line : lines)
        if (line.rfind("Movement:", 0) != 0 && line.rfind("Weapon:", 0) != 0)
            log += line + "\n";
    SCOPED_TRACE(log);
    const int terminal =
        FindLine(lines, "Terminal: \".*InventoryUI01\" asks for the inventory screen for player 0 \\(local\\)");
    ASSERT_GE(terminal, 0);
    const int opened = FindLine(lines, "Inventory: opened for local user 0", static_cast<std::size_t>(terminal));
    ASSERT_GT(opened, terminal);
    const int refused =
        FindLine(lines, "Inventory: \"runnersboots\" cannot be bought now", static_cast<std::size_t>(opened));
    EXPECT_GT(refused, opened);
    EXPECT_GT(FindLine(lines, "Inventory: closed", static_cast<std::size_t>(opened)), refused);
    EXPECT_FALSE(IsScreenOpen("Inventory"));
    const Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(player->GetProfile().GetShowTutorialInInventory());
}

} // namespace Kestrum::Test
