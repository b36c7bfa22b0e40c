/*
 * Holds the one platform object, the title manager and the matchmaker for the game's run, and
 * picks the mouse cursor. Constructing the object publishes it, but the two services exist only
 * between CreatePlatformObjects and DestroyPlatformObjects. The title manager is a file-wide
 * pointer, while the matchmaker is kept by its own class.
 */
#include "game/app/platform/CorvanePC.h"

#include "core/files/GamePaths.h"
#include "core/memory/MemoryManager.h"
#include "engine/TitleManager.h"
#include "game/services/CorvaneMatchmaker.h"
#include "game/app/spine/CorvaneTitleManager.h"
#include "engine/gui/GUIManager.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "online/SteamAchievementManager.h"
#include "platform/window/Cursor.h"

#include <string>

namespace Kestrum {

namespace {

Corvane* g_platform = nullptr;
CorvaneTitleManager* g_titleManager = nullptr;

} // namespace

Corvane::Corvane()
{
    g_platform = this;
}

Corvane::~Corvane()
{
    // With two objects A and then B, deleting A leaves the pointer on B.
    if (g_platform == this)
        g_platform = nullptr;
}

Corvane* Corvane::GetInstance()
{
    return g_platform;
}

CorvaneTitleManager* Corvane::GetCorvaneTitleManager()
{
    return g_titleManager;
}

CorvaneMatchmaker* Corvane::GetMatchmaker()
{
    return CorvaneMatchmaker::GetInstance();
}

CorvanePC::CorvanePC() = default;

CorvanePC::~CorvanePC()
{
    // Repeats harmlessly after an explicit call: both pointers are null by then, and deleting null
    // does nothing.
    DestroyPlatformObjects();
    delete m_targetCursor;
    delete m_arrowCursor;
    delete m_loadingCursor;
}

void CorvanePC::LoadCursors()
{
    const GamePaths* const paths = GamePaths::GetInstance();
    const String base = paths ? paths->GetBaseDir() : String();
    // Returns null when the file cannot be read, so one bad cursor does not stop the others; the
    // reason in error is dropped.
    const auto load = [&base](const char* const name) -> Windowing::Cursor* {
        Windowing::CursorFileContents contents;
        std::string error;
        const String path = base + name;
        if (!Windowing::LoadCursorFile(path.CStr(), Windowing::CursorShownSize, contents, error))
            return nullptr;
        return new (MemoryBudgets::Game) Windowing::Cursor(std::move(contents));
    };
    m_targetCursor = load("Data/cursor_target.cur");
    m_arrowCursor = load("Data/cursor_arrow.cur");
    m_loadingCursor = load("Data/cursor_loading.ani");
}

const Windowing::Cursor* CorvanePC::ChooseCursor() const
{
    const GUIManager* const gui = GUIManager::GetInstance();
    // The HUD is tested first, so it wins even while a level is loading.
    if (gui && gui->GetTopScreenName().Compare(String("HUD")) == 0)
        return m_targetCursor;
    const auto* const application = static_cast<const CorvaneGameApp*>(GameApp::GetInstance());
    if (application && application->GetLevelState() == LevelState::Loading)
        return m_loadingCursor;
    return m_arrowCursor;
}

const Windowing::Cursor* CorvanePC::ChooseCursorOf(void* const platform)
{
    // The pointer must have been a CorvanePC* when it became void*, as the cast cannot check it.
    return static_cast<const CorvanePC*>(platform)->ChooseCursor();
}

void CorvanePC::Tick(float)
{
    ++m_ticks;
}

TitleManager* CorvanePC::GetTitleManager()
{
    return g_titleManager;
}

void CorvanePC::CreatePlatformObjects()
{
    // Each service is made only if absent, so a second call keeps the existing ones.
    if (!g_titleManager)
        g_titleManager = new (MemoryBudgets::Game) CorvaneTitleManagerPC();
    if (!CorvaneMatchmaker::GetInstance())
        CorvaneMatchmaker::SetInstance(new (MemoryBudgets::Game) CorvaneMatchmakerSteam());
}

void CorvanePC::DestroyPlatformObjects()
{
    delete CorvaneMatchmaker::GetInstance();
    CorvaneMatchmaker::SetInstance(nullptr);
    delete g_titleManager;
    g_titleManager = nullptr;
}

AchievementManager* CorvanePC::CreateAchievementManager()
{
    return CreateSteamAchievementManager();
}

} // namespace Kestrum
