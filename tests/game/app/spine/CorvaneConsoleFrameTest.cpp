#include "core/files/FileManager.h"
#include "engine/console/Console.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/app/platform/MountPackages.h"
#include "platform/input/KeyNumbers.h"
#include "platform/input/PlatformInput.h"
#include "platform/window/Window.h"
#include "platform/window/WindowEvents.h"
#include "render/device/D3D9Device.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

namespace Keys = PlatformInput;

class ScopedPackageMounting {
public:
    ScopedPackageMounting() { FileManager::SetMountCallback(&MountPackages); }
    ~ScopedPackageMounting() { FileManager::SetMountCallback(nullptr); }
};

// A rectangle of the frame, in back-buffer pixels.
struct Region {
    std::uint32_t left;
    std::uint32_t top;
    std::uint32_t right;
    std::uint32_t bottom;
};

// The console as a player meets it: the game on the packed sample content, headless, keys pressed on the
// game window's keyboard (events through the window layer, read by the input devices like a real keyboard's),
// and what the console shows read back from the frame the game draws.
class CorvaneConsoleFrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_application = std::make_unique<CorvaneGameApp>(MakeEngine(String(KESTRUM_CONTENT_DIR "/"), {"game", "-van"}));
        ASSERT_TRUE(m_application->IsEngineStarted());
        m_application->Initialize();
        // The level flow builds the van over a few frames, behind the loading screen.
        for (int frame = 0; frame < 10 && !m_application->IsPlaying(); ++frame)
            m_application->Update(1.0f / 30.0f);
        ASSERT_TRUE(m_application->IsPlaying());
        m_device = static_cast<D3D9Device*>(m_application->GetEngine().GetRenderDevice());
        ASSERT_NE(m_device, nullptr);
        m_window = m_device->GetWindow();
        ASSERT_NE(m_window, nullptr);
        Frame();
    }

    void Frame()
    {
        m_application->GetEngine().Tick();
        m_application->Update(1.0f / 30.0f);
        m_application->Render(1.0f / 30.0f);
    }

    static std::int32_t ScancodeOf(const std::uint8_t key)
    {
        std::int32_t scancode = 1;
        while (scancode < 512 && Keys::GetKeyNumberFromScancode(scancode) != key)
            ++scancode;
        return scancode;
    }

    // Down in one frame, up in the next, as a typist's key.
    void Press(const std::uint8_t key)
    {
        const std::int32_t scancode = ScancodeOf(key);
        ASSERT_LT(scancode, 512) << int(key);
        ASSERT_TRUE(Windowing::SimulateKeyScancode(*m_window, scancode, true));
        Frame();
        ASSERT_TRUE(Windowing::SimulateKeyScancode(*m_window, scancode, false));
        Frame();
    }

    // Down and up again before the next frame, as a quick typist's key at a low frame rate.
    void Tap(const std::uint8_t key)
    {
        const std::int32_t scancode = ScancodeOf(key);
        ASSERT_LT(scancode, 512) << int(key);
        ASSERT_TRUE(Windowing::SimulateKeyScancode(*m_window, scancode, true));
        ASSERT_TRUE(Windowing::SimulateKeyScancode(*m_window, scancode, false));
        Frame();
        Frame();
    }

    void Type(const std::string& text)
    {
        static const std::uint8_t Letters[26] = {
            Keys::KeyA, Keys::KeyB, Keys::KeyC, Keys::KeyD, Keys::KeyE, Keys::KeyF, Keys::KeyG,
            Keys::KeyH, Keys::KeyI, Keys::KeyJ, Keys::KeyK, Keys::KeyL, Keys::KeyM, Keys::KeyN,
            Keys::KeyO, Keys::KeyP, Keys::KeyQ, Keys::KeyR, Keys::KeyS, Keys::KeyT, Keys::KeyU,
            Keys::KeyV, Keys::KeyW, Keys::KeyX, Keys::KeyY, Keys::KeyZ};
        for (const char c : text)
            Press(Letters[c - 'a']);
    }

    std::vector<std::uint8_t> ReadFrame()
    {
        const Viewport& backBuffer = m_device->GetBackBufferViewport();
        m_width = backBuffer.targetWidth;
        std::vector<std::uint8_t> pixels;
        EXPECT_TRUE(m_device->GetGfxDevice().ReadPixels(nullptr, 0, 0, backBuffer.targetWidth,
                                                        backBuffer.targetHeight, pixels));
        return pixels;
    }

    // The pixels of a region of the console's 1280 x 720 stage, row after row: the stage is shown whole at
    // the top left of the back buffer.
    std::vector<std::uint8_t> Cut(const std::vector<std::uint8_t>& frame, const Region& stage) const
    {
        const Viewport& backBuffer = m_device->GetBackBufferViewport();
        const float scale = std::min(static_cast<float>(backBuffer.targetWidth) / 1280.0f,
                                     static_cast<float>(backBuffer.targetHeight) / 720.0f);
        const auto toPixels = [scale](std::uint32_t at) {
            return static_cast<std::uint32_t>(static_cast<float>(at) * scale);
        };
        const Region region{toPixels(stage.left), toPixels(stage.top), toPixels(stage.right), toPixels(stage.bottom)};
        std::vector<std::uint8_t> out;
        for (std::uint32_t y = region.top; y < region.bottom; ++y) {
            const std::uint8_t* const row = &frame[4 * (std::size_t{y} * m_width + region.left)];
            out.insert(out.end(), row, row + 4 * (region.right - region.left));
        }
        return out;
    }

    // Pixels of a region in one of the console's text colours: the line's and the output's greys, the help's
    // blue (glyph edges blend into the dark bar).
    enum class Ink { Line, Help, Output };
    std::uint32_t Count(const std::vector<std::uint8_t>& frame, const Region& region, const Ink ink) const
    {
        std::uint32_t count = 0;
        const std::vector<std::uint8_t> pixels = Cut(frame, region);
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            const int r = pixels[i];
            const int g = pixels[i + 1];
            const int b = pixels[i + 2];
            const bool grey = r >= 0x90 && g >= 0x90 && b >= 0x90 && std::abs(r - b) < 0x18 && std::abs(r - g) < 0x18;
            const bool match = ink == Ink::Help ? b >= 0x90 && b > r + 0x28 && g > r : grey;
            count += match ? 1 : 0;
        }
        return count;
    }

    const TemporaryFolder m_userData{"console-frame"};
    const ScopedEnvironmentVariable m_dataHome{"XDG_DATA_HOME", m_userData.GetPath().string()};
    const ScopedPackageMounting m_mounting;
    std::unique_ptr<CorvaneGameApp> m_application;
    D3D9Device* m_device = nullptr;
    Windowing::Window* m_window = nullptr;
    std::uint32_t m_width = 0;
};

// The line's row (prompt, typed text and cursor), the help under it and the output under that.
constexpr Region LineRow{28, 2, 1000, 30};
constexpr Region Below{8, 36, 1000, 300};

TEST_F(CorvaneConsoleFrameTest, TheConsoleShowsTheLineItsHelpTheOutputHistoryAndCompletion)
{
    Console* const console = m_application->GetEngine().GetConsole();
    ASSERT_NE(console, nullptr);
    Press(Keys::KeyGrave);
    const std::vector<std::uint8_t> open = ReadFrame();
    const std::vector<std::uint8_t> emptyRow = Cut(open, LineRow);
    // The cursor, white on the dark bar; nothing under it yet.
    const std::uint32_t cursor = Count(open, LineRow, Ink::Line);
    EXPECT_GT(cursor, 5u);
    EXPECT_EQ(Count(open, Below, Ink::Help), 0u);
    EXPECT_EQ(Count(open, Below, Ink::Output), 0u);

    Type("help");
    EXPECT_EQ(std::string(console->GetInputLine().CStr()), "help");
    const std::vector<std::uint8_t> typed = ReadFrame();
    const std::vector<std::uint8_t> helpRow = Cut(typed, LineRow);
    EXPECT_GT(Count(typed, LineRow, Ink::Line), cursor + 20);
    // The help of the command being typed, in its colour.
    EXPECT_GT(Count(typed, Below, Ink::Help), 100u);

    Press(Keys::KeyReturn);
    const std::vector<std::uint8_t> answered = ReadFrame();
    EXPECT_EQ(Cut(answered, LineRow), emptyRow) << "the line is empty again, the cursor at its start";
    EXPECT_EQ(Count(answered, Below, Ink::Help), 0u);
    // Every command and its help, one a line: many lines of the output's colour.
    EXPECT_GT(Count(answered, Below, Ink::Output), 2000u);

    // History: Up brings the line back exactly as it was drawn.
    Press(Keys::KeyUp);
    EXPECT_EQ(Cut(ReadFrame(), LineRow), helpRow);
    for (int i = 0; i < 4; ++i)
        Press(Keys::KeyBack);
    EXPECT_EQ(Cut(ReadFrame(), LineRow), emptyRow);

    // Completion: "setg" and Tab show the same line as the whole name typed out, with its help under it.
    Type("setg");
    const std::uint32_t partialHelp = Count(ReadFrame(), Below, Ink::Help);
    EXPECT_GT(partialHelp, 20u) << "the one name that completes the line";
    Press(Keys::KeyTab);
    const std::vector<std::uint8_t> completed = ReadFrame();
    EXPECT_GT(Count(completed, Below, Ink::Help), partialHelp);
    for (int i = 0; i < 12; ++i)
        Press(Keys::KeyBack);
    Type("setgamespeed");
    EXPECT_EQ(Cut(ReadFrame(), LineRow), Cut(completed, LineRow));

    // The console key closes it: the bar is gone.
    Press(Keys::KeyGrave);
    EXPECT_NE(Cut(ReadFrame(), LineRow), emptyRow);
}

TEST_F(CorvaneConsoleFrameTest, KeysTappedBetweenTwoFramesAreNotLost)
{
    Console* const console = m_application->GetEngine().GetConsole();
    ASSERT_NE(console, nullptr);
    Tap(Keys::KeyGrave);
    for (const std::uint8_t key : {Keys::KeyH, Keys::KeyE, Keys::KeyL, Keys::KeyP})
        Tap(key);
    EXPECT_EQ(std::string(console->GetInputLine().CStr()), "help");
    Tap(Keys::KeyReturn);
    EXPECT_EQ(std::string(console->GetInputLine().CStr()), "");
}

} // namespace
} // namespace Kestrum::Test
