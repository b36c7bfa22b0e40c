#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum {
namespace {

TEST(RPCNameTest, IdsFollowTheListOrder)
{
    EXPECT_TRUE(InitializeRPCNames());
    EXPECT_EQ(GetRPCNameCount(), 135u);
    struct Case {
        std::uint8_t id;
        const char* text;
    };
    const Case cases[] = {
        {0, "CampfireMoment::ClientActivate"},
        {25, "Player::ServerMove"},
        {86, "CorvaneGameApp::RPC_InternalClientReceivePlayer"},
        {118, "PlayerInteractionComponent::ClientActivate"},
        {134, "SessionInterface::RPC_InternalGlobalUserDataServerToClient"},
        {135, "unknown"},
        {255, "unknown"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(GetRPCIdName(c.id), c.text) << int(c.id);

    const RPCName& serverMove = GetRPCName(RPCNames::Player_ServerMove);
    EXPECT_EQ(serverMove.GetId(), 25);
    EXPECT_EQ(serverMove.GetName(), HString("Player::ServerMove"));
    EXPECT_EQ(GetRPCName(RPCNames::SessionInterface_RPC_InternalGlobalUserDataServerToClient).GetId(), 134);
}

TEST(RPCNameTest, MoreNamesThanOneByteIdsCanHoldFailWithAMessage)
{
    std::vector<std::string> texts;
    for (int i = 0; i < 256; ++i)
        texts.push_back("Test::Call" + std::to_string(i));
    std::vector<const char*> pointers;
    for (const std::string& text : texts)
        pointers.push_back(text.c_str());

    RPCNameTable table;
    ASSERT_TRUE(table.Build(pointers.data(), 255));
    EXPECT_EQ(table.GetCount(), 255u);
    EXPECT_STREQ(table.GetIdName(254), "Test::Call254");
    EXPECT_STREQ(table.GetIdName(255), "unknown");

    testing::internal::CaptureStderr();
    EXPECT_FALSE(table.Build(pointers.data(), 256));
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("256 names"), std::string::npos) << message;
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_STREQ(table.GetIdName(0), "unknown");
}

} // namespace
} // namespace Kestrum
