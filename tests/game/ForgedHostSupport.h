#pragma once

#include "core/text/String.h"
#include "online/NetworkManager.h"
#include "platform/net/NetworkIDObject.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace Kestrum::Test {

// The sample game as the client of a host that writes its own calls: a bare network manager, made before the
// application (whose network manager is then the process's own), that addresses the client's objects through
// stand-ins given their network ids (Know).
class ForgedHostGameTest : public SampleGameTest {
protected:
    using SampleGameTest::SampleGameTest;

    void SetUp() override
    {
        SampleGameTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(host.Initialize());
        host.SetPort(0);
        ASSERT_TRUE(host.StartServer());
        NetworkManager& client = *NetworkManager::GetInstance();
        ASSERT_NE(&client, &host);
        client.Connect(String(("127.0.0.1|" + std::to_string(host.GetListeningPort())).c_str()));
        ASSERT_TRUE(Run([&] { return client.GetConnectionCount() == 1 && host.GetConnectionCount() == 1; }));
        ASSERT_FALSE(client.IsServer());
    }

    // The stand-in addresses the client's object of that network id.
    void Know(Net::NetworkIDObject& target, const std::uint64_t id)
    {
        target.SetNetworkIDManager(host.GetNetworkIDManager());
        ASSERT_TRUE(target.SetNetworkID(id));
        target.SetParent(this);
    }

    // Client and host update until the condition holds (a generous bound).
    bool Run(const std::function<bool()>& condition)
    {
        return TestSupport::WaitUntil([&] {
            m_application->Update(0.016f);
            host.Update(0.016f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return condition();
        });
    }

    NetworkManager host;
};

} // namespace Kestrum::Test
