#pragma once

#include "core/text/String.h"
#include "online/NetworkManager.h"
#include "platform/net/NetworkIDObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace Kestrum::Testing {

// A machine joined to a game's host with a bare network manager, writing calls only the host may send. `target`
// addresses the host's object of the network id given to Start; Know makes further stand-ins.
struct ForgingMachine {
    explicit ForgingMachine(const std::chrono::milliseconds wait = std::chrono::minutes(2)) : wait(wait) {}

    bool Start(const std::uint16_t port, const std::uint64_t targetId)
    {
        if (!network.Initialize())
            return false;
        target.SetNetworkIDManager(network.GetNetworkIDManager());
        if (!target.SetNetworkID(targetId))
            return false;
        target.SetParent(this);
        network.Connect(String(("127.0.0.1|" + std::to_string(port)).c_str()));
        return PumpUntil([&] { return network.GetConnectionCount() == 1; });
    }

    // The network manager runs until the condition holds; the generous bound only ends a wait for what never comes.
    bool PumpUntil(const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < end) {
            network.Update(0.016f);
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    void Know(Net::NetworkIDObject& stand, const std::uint64_t id)
    {
        stand.SetNetworkIDManager(network.GetNetworkIDManager());
        ASSERT_TRUE(stand.SetNetworkID(id));
        stand.SetParent(this);
    }

    std::chrono::milliseconds wait;
    NetworkManager network;
    Net::NetworkIDObject target;
};

} // namespace Kestrum::Testing
