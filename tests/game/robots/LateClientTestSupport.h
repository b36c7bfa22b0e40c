#pragma once

// The sample game hosting, and a bare client with the application's object to address its requests to: a client
// that joined after the robots were made and knows none of them. The calls that reach the client for objects it
// does not know are kept, so that a test sees which links the host sent to which robot.

#include "core/text/String.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "online/NetworkManager.h"
#include "platform/net/NetworkIDObject.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/game/GameTestSupport.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Kestrum::Test {

class LateClientTest : public SampleGameTest {
protected:
    using SampleGameTest::SampleGameTest;

    void SetUp() override
    {
        SampleGameTest::SetUp();
        if (HasFatalFailure())
            return;
        s_callsWithoutTarget.clear();
        NetworkManager& host = *NetworkManager::GetInstance();
        host.SetPort(0);
        ASSERT_TRUE(host.StartServer());
        ASSERT_TRUE(client.Initialize());
        client.SetMissingTargetHandler(&NoteCallWithoutTarget);
        application.SetNetworkIDManager(client.GetNetworkIDManager());
        ASSERT_TRUE(application.SetNetworkID(CorvaneGameApp::NetworkId));
        application.SetParent(this);
        client.Connect(String(("127.0.0.1|" + std::to_string(host.GetListeningPort())).c_str()));
        ASSERT_TRUE(Run([&] { return host.GetConnectionCount() == 1 && client.GetConnectionCount() == 1; }));
    }
    void TearDown() override
    {
        client.SetMissingTargetHandler(nullptr);
        SampleGameTest::TearDown();
    }

    // Host and client update until the condition holds (a generous bound).
    bool Run(const std::function<bool()>& condition)
    {
        return TestSupport::WaitUntil([&] {
            m_application->Update(0.016f);
            client.Update(0.016f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return condition();
        });
    }
    // The client asks the host to resend what it knows of the spawner or robot of that id.
    void Ask(const std::uint64_t id)
    {
        EXPECT_TRUE(client.CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ServerResendDynamicRobotSpawnInformation),
                                   &application, id, Net::UnassignedNetworkGuid));
    }
    // The calls of that kind that reached the client for the target.
    static std::uint32_t CallsTo(const std::uint64_t target, const RPCNames::Id call)
    {
        std::uint32_t count = 0;
        for (const auto& [id, callId] : s_callsWithoutTarget)
            count += id == target && callId == GetRPCName(call).GetId() ? 1u : 0u;
        return count;
    }
    static void NoteCallWithoutTarget(const std::uint64_t networkId, const std::uint8_t callId)
    {
        s_callsWithoutTarget.emplace_back(networkId, callId);
    }

    // (target id, call id) of each call that reached the client for an object it does not know.
    static inline std::vector<std::pair<std::uint64_t, std::uint8_t>> s_callsWithoutTarget;
    NetworkManager client;
    Net::NetworkIDObject application;
};

} // namespace Kestrum::Test
