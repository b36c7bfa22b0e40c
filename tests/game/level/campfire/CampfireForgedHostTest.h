#pragma once

// The sample game hosting the gameplay test level in this process, and a bare machine joined to it that sends what
// only the host may send, addressed to the host's own objects.

#include "core/text/String.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/level/campfire/CampfireMoment.h"
#include "game/player/Player.h"
#include "online/NetworkManager.h"
#include "platform/net/NetworkIDObject.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/game/GameProcess.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/level/LevelObjectSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>

namespace Kestrum::Test {

// Host and client in the gameplay test level's mission; once both players are in it the host's player walks right
// and jumps into the gate's lookout trigger. False with the logs in `why` when the mission did not load on both.
inline bool StartGatePair(const TemporaryFolder& folder, Testing::GamePair& pair, int& hostLevel, int& clientLevel,
                          std::string& why)
{
    const std::string hostScript = (folder.GetPath() / "host.input").string();
    const std::string clientScript = (folder.GetPath() / "client.input").string();
    WriteTextFile(hostScript, "mission Adventure4 0\n"
                              "players 2\n"
                              "1.00 axis LeftX 1\n"
                              "1.40 button A 1\n"
                              "1.50 button A 0\n"
                              "1.70 axis LeftX 0\n");
    WriteTextFile(clientScript, "players 2\n");
    return pair.StartMission(hostScript, clientScript, "Adventure4", 0, hostLevel, clientLevel, why);
}

class CampfireForgedHostTest : public SampleGameTest {
public:
    // The sample level's gate.
    static CampfireMoment* FindGate()
    {
        for (std::uint32_t index = 0; index < CampfireMoment::GetMomentCount(); ++index) {
            CampfireMoment* const each = CampfireMoment::GetMoment(index);
            if (each && each->GetOwner() && GetObjectLocalName(*each->GetOwner()) == String("CampfireGate"))
                return each;
        }
        return nullptr;
    }

protected:
    explicit CampfireForgedHostTest(const char* name) : SampleGameTest(name) {}

    // As the sample game's set-up, hosting and with the mission's script; a hosting game takes a few more frames
    // to give the level its player.
    void SetUp() override
    {
        WriteTextFile(m_userData.GetPath() / "script.input", "mission Adventure4 0\n");
        const std::string script = "-inputscript=" + (m_userData.GetPath() / "script.input").string();
        const Arguments arguments = {"game", "-van", script.c_str(), "-Host", "-Port=0"};
        m_application = std::make_unique<CorvaneGameApp>(MakeEngine(String(KESTRUM_CONTENT_DIR "/"), arguments));
        ASSERT_TRUE(m_application->IsEngineStarted());
        m_application->Initialize();
        ASSERT_TRUE(m_application->IsInitialized());
        ASSERT_TRUE(
            RunFramesUntil(30 * 60, [this] { return m_application->IsPlaying() && Player::GetPlayerCount() > 0; }));
    }

    // The game and the forger run until the condition holds.
    bool Run(const std::function<bool()>& condition)
    {
        return TestSupport::WaitUntil([&] {
            m_application->GetEngine().Tick();
            m_application->Update(1.0f / 60.0f);
            forger.Update(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return condition();
        });
    }

    // Joins the forger to this game's host and addresses `target` to the host's object of that network id.
    void JoinForger(const std::uint64_t targetId)
    {
        NetworkManager& host = *NetworkManager::GetInstance();
        ASSERT_TRUE(host.IsServer());
        ASSERT_TRUE(forger.Initialize());
        forger.Connect(String(("127.0.0.1|" + std::to_string(host.GetListeningPort())).c_str()));
        ASSERT_TRUE(Run([&] { return host.GetConnectionCount() == 1 && forger.GetConnectionCount() == 1; }));
        target.SetNetworkIDManager(forger.GetNetworkIDManager());
        ASSERT_TRUE(target.SetNetworkID(targetId));
        target.SetParent(this);
    }

    // Runs the game, capturing its log, until a line matches `refusal` (true) or the wait ends (false); the log read.
    bool RunUntilLogged(const std::regex& refusal, std::string& log)
    {
        testing::internal::CaptureStderr();
        bool found = false;
        Run([&] {
            log += testing::internal::GetCapturedStderr();
            found = std::regex_search(log, refusal);
            if (!found)
                testing::internal::CaptureStderr();
            return found;
        });
        if (!found)
            log += testing::internal::GetCapturedStderr();
        return found;
    }

    NetworkManager forger;
    Net::NetworkIDObject target;
};

} // namespace Kestrum::Test
