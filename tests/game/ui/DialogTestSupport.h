/*
 * Runs the game's dialogs in a test without a window: it starts the managers they need, records
 * what they ask of the application, and sends them keys, clicks and drawing calls. A test shows a
 * dialog, calls Frame so that the queued screen opens, finds it by name, then presses, clicks,
 * reads text or samples pixels. Calls reaching the application are kept as short strings until
 * Take hands them over. Start and TearDown work as a pair: managers come up from paths and files
 * to the GUI, and the GUI goes down first.
 */
#pragma once

#include "core/content/ContentLoadManager.h"
#include "core/events/GameEventManager.h"
#include "core/files/FileManager.h"
#include "core/files/GamePaths.h"
#include "core/jobs/JobManager.h"
#include "core/loc/LocManager.h"
#include "core/threads/Thread.h"
#include "engine/gui/GUIManagerD3D9.h"
#include "engine/gui/GUIScreen.h"
#include "game/services/GameServices.h"
#include "game/services/SavePromptService.h"
#include "game/ui/GUIDialogs.h"
#include "game/ui/GUIEvents.h"
#include "game/ui/GUIScreen_ButtonDialog.h"
#include "game/ui/GUIScreen_Confirmation.h"
#include "game/ui/GUISavePrompts.h"
#include "platform/flash/PixelBufferRenderer.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Kestrum::Test {

// The application as the dialogs see it: every call is written down ("pause 4 menu", "save profile 1", ...).
class RecordingSavePrompts final : public SavePromptService {
public:
    bool IsGamePaused() override { return paused; }
    // Reading the request clears it, so a second call answers false until a test sets
    // pauseRequested again.
    bool TakePendingPauseRequest() override
    {
        const bool pending = pauseRequested;
        pauseRequested = false;
        return pending;
    }
    // Besides being logged, the pause takes effect: IsGamePaused answers true from here until
    // Unpause.
    void OpenPauseScreen(std::uint32_t device, bool showMenu) override
    {
        Record("pause " + std::to_string(device) + (showMenu ? " menu" : ""));
        paused = true;
    }
    void Unpause() override
    {
        Record("unpause");
        paused = false;
    }
    void Quit() override { Record("quit"); }
    std::uint32_t GetConnectionCount() override { return connections; }
    std::uint32_t GetPlayerCount() override { return players; }
    void SetSlotSaveEnabled(std::uint32_t device, bool enabled) override
    {
        Record("slot " + std::to_string(device) + (enabled ? " on" : " off"));
    }
    void SetSettingsSaveEnabled(std::uint32_t device, bool enabled) override
    {
        Record("settings " + std::to_string(device) + (enabled ? " on" : " off"));
    }
    void AcceptPlayWithoutSaving(std::uint32_t device) override { Record("without saving " + std::to_string(device)); }
    void SaveProfile(std::uint32_t device, bool withLoadAnimation) override
    {
        Record("save profile " + std::to_string(device) + (withLoadAnimation ? " animated" : ""));
    }
    void SaveSettings(std::uint32_t device) override { Record("save settings " + std::to_string(device)); }
    void ContinueTitleScreenAdvance(std::uint32_t device) override { Record("title " + std::to_string(device)); }

    // The swap leaves the log empty, so each Take returns just the calls recorded since the last
    // one.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

    bool paused = false;
    bool pauseRequested = false;
    std::uint32_t connections = 0;
    std::uint32_t players = 1;
    std::vector<std::string> calls;

private:
    void Record(const std::string& call) { calls.push_back(call); }
};

// The dialogs over the built UI package, with the localised texts the test writes (none: every key shows its own
// text), the GUI manager without a window, the dialog screens and events registered and the recording application
// as the save-prompt service.
class DialogFixture : public ::testing::Test {
protected:
    // Handed to FileManager::Create as a callback, so it is static and uses nothing of the
    // fixture.
    static void MountUIPackage(FileManager& files)
    {
        files.MountDiskFileSystem();
        // The macro must expand to a string literal, since it is joined to the path at compile
        // time.
        files.MountPackage(String(KESTRUM_CONTENT_DIR "/Data/PC_UI.sar"));
    }

    void SetUp() override { Start(std::string()); }

    // Derived fixtures call this from SetUp with their own "key=text" lines, each ended by a
    // newline. A failing ASSERT returns from this function only, which is why m_started is set at
    // the very end.
    void Start(const std::string& localeTexts, bool registerDialogs = true)
    {
        // The section heading is added here and the file is written before the managers that work
        // with files exist.
        if (!localeTexts.empty()) {
            WriteTextFile(m_folder.GetPath() / "Data" / "Content" / "Loc" / "English" / "locale.inix",
                          "[Strings]\n" + localeTexts);
        }
        ASSERT_TRUE(GamePaths::CreateWithBaseDir(String(m_folder.GetBaseFolder().c_str())));
        ASSERT_TRUE(FileManager::Create(&MountUIPackage));
        ASSERT_TRUE(GameEventManager::Create());
        if (!localeTexts.empty()) {
            ASSERT_TRUE(LocManager::Create());
            LocManager::GetInstance()->LoadStrings();
        }
        SetMainThreadId(Thread::GetThisThreadId());
        m_jobs = new JobManager(2);
        m_content = new ContentLoadManager();
        m_gui = new GUIManagerD3D9(nullptr);
        ASSERT_TRUE(m_gui->Initialize());
        if (registerDialogs) {
            m_gui->RegisterScreen(String("Confirmation"), &CreateConfirmationScreen);
            m_gui->RegisterScreen(String("ButtonDialog"), &CreateButtonDialogScreen);
            RegisterGUIScreensAndEvents(String("Splasher"));
        }
        m_services.savePrompts = &m_application;
        GameServices::Set(&m_services);
        // Reached only when every step above succeeded; otherwise TearDown returns at once and
        // touches none of the pointers.
        m_started = true;
    }

    // The GUI manager goes while content, jobs and events still exist. The singletons then go in
    // the reverse of their creation order.
    void TearDown() override
    {
        if (!m_started)
            return;
        m_gui->Shutdown();
        delete m_gui;
        ClearConfirmationResults();
        GameServices::Set(nullptr);
        m_content->UnloadContent(0xFFFFFFFFu);
        delete m_content;
        delete m_jobs;
        LocManager::Destroy();
        GameEventManager::Destroy();
        FileManager::Destroy();
        GamePaths::Destroy();
    }

    // The queued pushes and removals happen, and the movies advance one frame.
    void Frame() { m_gui->Advance(1.0f / 30.0f); }

    // Null when no screen of that name is open, which is how the tests check that a dialog has
    // closed.
    GUIScreen* Find(const char* name) const { return m_gui->FindGUIScreen(String(name)); }

    static std::string Text(const GUIScreen& screen, const char* path)
    {
        std::string text;
        screen.GetFlash().GetVariable(String(path)).GetText(&text);
        return text;
    }

    // A press and release of the key, given to the top screen.
    void PressKey(ButtonCode key)
    {
        // The press must come first: a dialog does not take a release as an answer when the key
        // went down before it opened.
        m_gui->OnButtonEvent(nullptr, key, ButtonPressed);
        m_gui->OnButtonEvent(nullptr, key, ButtonReleased);
    }

    // A mouse click at the stage point, the movie shown 1280 x 720.
    static void Click(const GUIScreen& screen, float x, float y)
    {
        Movie::MovieView* const movie = screen.GetMovie();
        ASSERT_NE(movie, nullptr);
        // With the viewport as large as the 1280 x 720 stage, the scale is 1 and stage points
        // serve directly as mouse coordinates.
        movie->SetViewport(1280, 720, 0, 0, 1280, 720);
        Movie::InputEvent event;
        event.x = x;
        event.y = y;
        event.type = Movie::InputEvent::Type::MouseDown;
        movie->HandleEvent(event);
        event.type = Movie::InputEvent::Type::MouseUp;
        movie->HandleEvent(event);
    }

    // The screen drawn alone into a buffer of the size, its movie fitted as the GUI manager fits it.
    static void Draw(const GUIScreen& screen, Movie::PixelBufferRenderer& target)
    {
        Movie::MovieView* const movie = screen.GetMovie();
        ASSERT_NE(movie, nullptr);
        const int width = static_cast<int>(target.GetWidth());
        const int height = static_cast<int>(target.GetHeight());
        movie->SetViewport(width, height, 0, 0, width, height);
        // NoBorder covers the whole buffer and crops what sticks out. StagePixel repeats this
        // calculation, so the two must change together.
        movie->SetViewScaleMode(Movie::ScaleMode::NoBorder);
        movie->SetViewAlignment(Movie::Alignment::Center);
        target.Clear(Movie::Rgba{0, 0, 0, 255});
        movie->Display(target);
    }

    // The pixel showing the stage point, the stage scaled to cover the buffer and centred.
    static Movie::Rgba StagePixel(const Movie::PixelBufferRenderer& target, float x, float y)
    {
        const float width = static_cast<float>(target.GetWidth());
        const float height = static_cast<float>(target.GetHeight());
        // The larger ratio wins. For 1024 x 768 that is 768 / 720 = 1.067, making the stage
        // 1365.33 wide and its left edge -170.67; stage x 300 then lands at 149.33, column 149. At
        // that size x must stay between 160 and 1120, or the point lies outside the buffer.
        const float scale = std::max(width / 1280.0f, height / 720.0f);
        return target.GetPixel(static_cast<std::uint32_t>((width - 1280.0f * scale) / 2.0f + x * scale),
                               static_cast<std::uint32_t>((height - 720.0f * scale) / 2.0f + y * scale));
    }
    // Pixels of the stage rectangle that are near white.
    static int CountWhite(const Movie::PixelBufferRenderer& target, float left, float top, float right, float bottom)
    {
        // Samples once per stage unit, not per buffer pixel, with right and bottom excluded. An
        // area from 330, 260 to 950, 400 gives 620 * 140 = 86800 samples.
        int white = 0;
        for (float y = top; y < bottom; y += 1.0f)
            for (float x = left; x < right; x += 1.0f) {
                const Movie::Rgba p = StagePixel(target, x, y);
                // All three channels must exceed 192, so the amber OK button, whose green is 160,
                // does not count as white.
                white += p.r > 0xC0 && p.g > 0xC0 && p.b > 0xC0 ? 1 : 0;
            }
        return white;
    }

    EngineContentFolder m_folder;
    // Owned by the fixture: Start creates these three and TearDown deletes them.
    JobManager* m_jobs = nullptr;
    ContentLoadManager* m_content = nullptr;
    GUIManagerD3D9* m_gui = nullptr;
    RecordingSavePrompts m_application;
    // Start passes on its address, and a derived fixture may fill in further services afterwards.
    GameServices m_services;
    bool m_started = false;
};

} // namespace Kestrum::Test
