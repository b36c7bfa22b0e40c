#pragma once

// The HUD movie as the game packs it, on a GUI manager without a window, with a HUD writing its mode panels,
// bars and arrows into it, and the services those read: the game state, a camera, the level's adventures.

#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "engine/SessionInterface.h"
#include "game/hud/HUD.h"
#include "game/hud/HUDMovie.h"
#include "game/progress/AdventureList.h"
#include "game/ui/GUIEvents.h"
#include "render/draw/Camera.h"
#include "tests/game/level/ScenePlayerSupport.h"
#include "tests/game/robots/RobotTestDoubles.h"
#include "tests/game/hud/HUDCoreTestSupport.h"
#include "tests/game/ui/DialogTestSupport.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace Kestrum::Test {

class HUDModeState final : public GameStateService {
public:
    Engine& GetEngine() const override { std::abort(); }
    std::uint32_t GetUpdateCount() const override { return 0; }
    bool IsPaused() override { return false; }
    bool IsCombatPaused() const override { return false; }
    bool IsScriptedSequenceActive() const override { return false; }
    bool IsInVan() const override { return inVan; }
    bool IsLevelActive() const override { return levelActive; }

    bool inVan = false;
    bool levelActive = true;
};

// An orthographic camera at the origin: the view is 1280 x 720 world units across, as the viewport is pixels.
class HUDModeView final : public ViewService {
public:
    HUDModeView()
    {
        camera.SetOrthographic(-640.0f, 640.0f, -360.0f, 360.0f, 1.0f, 1000.0f);
        camera.UpdateView();
    }
    PlayerHUD* GetGameHUD() const override { return hud; }
    Camera* GetCamera() const override { return withCamera ? &camera : nullptr; }
    GameCamera* GetGameCamera() const override { return nullptr; }
    Vector3D GetAveragePlayerPosition(bool) const override { return Vector3D(); }

    PlayerHUD* hud = nullptr;
    mutable Camera camera;
    bool withCamera = true;
};

class HUDModeLevel final : public QuietLevel {
public:
    AdventureList* GetAdventureList() const override { return adventures; }
    bool IsQuickMatchActive() const override { return quickMatch; }

    AdventureList* adventures = nullptr;
    bool quickMatch = false;
};

class HUDModeMovieTest : public DialogFixture {
protected:
    void SetUp() override { StartWithTexts(std::string()); }

    // The localised texts are "key=text" lines.
    void StartWithTexts(const std::string& texts)
    {
        Start(texts, false);
        m_ownHandles = HandleTable::Create();
        m_gui->RegisterScreen(String("HUD"), &CreatePlainGUIScreen);
        m_screen = static_cast<GUIScreen*>(m_gui->PushScreen(String("HUD")));
        ASSERT_NE(m_screen, nullptr);
        Frame();
        root = m_screen->GetFlash().GetRoot();
        ASSERT_TRUE(HUDMovie::Has(root, "survivalmode")) << "the HUD movie is loaded";
        hud = std::make_unique<HUD>();
        hud->SetModeMovieRoot(root);
        hud->SetModeSession(&session);
        hud->SetGameState(&game);
        view.hud = hud.get();
        m_services.view = &view;
        m_services.state = &state;
        m_services.level = &level;
        playerSettings.health = 100.0f;
    }

    void TearDown() override
    {
        hud.reset();
        Player::DestroyAll();
        scene.DestroyAllObjects();
        scene.Flush(true);
        if (m_ownHandles)
            HandleTable::Destroy();
        DialogFixture::TearDown();
    }

    // The game as the HUD asks it: the van and the tutorial.
    FakeHUDGameState game;

    FlashValue At(const char* path) const { return HUDMovie::Path(root, path); }
    std::string TextAt(const char* path) const
    {
        std::string text;
        At(path).GetText(&text);
        return text;
    }
    std::string HTMLAt(const char* path) const
    {
        FlashValue html;
        At(path).GetMember("htmlText", &html);
        return html.IsString() ? html.GetString() : std::string();
    }
    bool VisibleAt(const char* path) const { return HUDMovie::IsVisible(At(path)); }
    double NumberAt(const char* path, const char* property) const { return HUDMovie::GetNumber(At(path), property); }

    // A remote player of the session, on another machine, with the name.
    void AddSessionPlayer(const std::int32_t index, const char* name, const bool flag = false)
    {
        GlobalUserData record;
        record.machineGuid = Net::NetworkGuid{0x2222};
        record.localUser = 0;
        record.playerSlot = index;
        record.flags = flag ? 1u : 0u;
        GlobalUserData::CopyName(record.localName, name);
        GlobalUserData::CopyName(record.onlineName, name);
        ASSERT_TRUE(session.ApplyRecord(index, record));
        ASSERT_TRUE(SessionPlayerHandle(index, &session).IsValid());
    }

    GUIScreen* m_screen = nullptr;
    FlashValue root;
    std::unique_ptr<HUD> hud;
    HUDModeState state;
    HUDModeView view;
    HUDModeLevel level;
    SessionInterface session;
    BasicSceneManager scene;
    PlayerSettings playerSettings;
    bool m_ownHandles = false;
};

} // namespace Kestrum::Test
