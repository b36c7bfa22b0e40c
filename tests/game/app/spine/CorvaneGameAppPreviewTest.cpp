/*
 * Takes the application through start-up and shutdown once for each command line in a table and
 * looks at the process's listening sockets along the way. Cases without a usable port end after
 * checking that there is no preview and no socket. The remaining case waits for a port, connects
 * to it and runs one frame before shutting down. Every case counts all listening sockets, so one
 * left open by an earlier case would fail a later one.
 */
#include "fx/engine/FxManager.h"
#include "fx/engine/FxPreview.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "platform/os/OsSocket.h"
#include "tests/game/GameTestSupport.h"
#include "tests/fx/engine/FxPreviewTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace Kestrum::Test {
namespace {

std::size_t CountLoopbackListeners(std::uint16_t port)
{
    std::size_t count = 0;
    for (const FxTest::ListeningSocket& socket : FxTest::GetListeningSockets())
        count += socket.address == 0x7F000001u && socket.port == port ? 1 : 0;
    return count;
}

struct SwitchCase {
    const char* argument;
    bool starts;
};

// The game opens no listening socket unless its command line asks for the effects preview; then the
// preview listens on 127.0.0.1 only, a tool there connects, and shutdown closes it.
TEST(CorvaneGameAppPreviewTest, ThePreviewListensOnlyWhenTheCommandLineAsksForIt)
{
    // "no port" is not a number and 70000 is above 65535, the highest port, so both are refused.
    // Port 0 is valid and lets the system pick a free port, which avoids clashes between test
    // runs.
    const SwitchCase cases[] = {
        {nullptr, false},
        {"-fxpreview=no port", false},
        {"-fxpreview=70000", false},
        {"-fxpreview=0", true},
    };
    for (const SwitchCase& test : cases) {
        const char* const name = test.argument ? test.argument : "(none)";
        const EngineContentFolder content;
        Arguments arguments = {"game", "-van"};
        if (test.argument)
            arguments.push_back(test.argument);
        CorvaneGameApp application(MakeEngine(content, arguments));
        ASSERT_TRUE(application.IsEngineStarted());
        application.Initialize();
        FxManager* const fx = FxManager::GetInstance();
        ASSERT_NE(fx, nullptr) << name;
        if (!test.starts) {
            EXPECT_EQ(fx->GetPreview(), nullptr) << name;
            EXPECT_TRUE(FxTest::GetListeningSockets().empty()) << name;
            application.Shutdown();
            continue;
        }
        ASSERT_NE(fx->GetPreview(), nullptr);
        const FxPreview& preview = *fx->GetPreview();
        // The port stays 0 until the preview is listening, so this polls for it, giving up after
        // 2500 waits of 2 ms, at least five seconds.
        for (int attempt = 0; attempt < 2500 && preview.GetListeningPort() == 0; ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::uint16_t port = preview.GetListeningPort();
        ASSERT_NE(port, 0);
        // One listener on this loopback port and one in total together rule out a second socket on
        // another address.
        EXPECT_EQ(CountLoopbackListeners(port), 1u);
        EXPECT_EQ(FxTest::GetListeningSockets().size(), 1u);
        OS::TcpSocket tool;
        // The tool stays connected through the update and the shutdown, so closing is tested with
        // a client attached.
        EXPECT_TRUE(tool.ConnectToLoopback(port));
        application.Update(0.0f);
        application.Shutdown();
        EXPECT_EQ(FxManager::GetInstance(), nullptr);
        EXPECT_TRUE(FxTest::GetListeningSockets().empty());
    }
}

} // namespace
} // namespace Kestrum::Test
