/*
 * Hides the HUD and opens a GUI screen at Start, and undoes both at Stop. The constructor turns
 * the screen name into a path once, and prefetching, opening and closing all work from that path,
 * so they agree on the movie. The HUD part and the screen part are independent: either can be used
 * without the other.
 */
#include "fx/engine/FxUIController.h"

#include "core/content/ContentGroupTable.h"
#include "core/content/ContentId.h"
#include "core/content/ContentLoadManager.h"
#include "core/files/GamePaths.h"
#include "core/files/Path.h"
#include "engine/GameApp.h"
#include "engine/gui/GUIManager.h"

namespace Kestrum {

const char* GetFxGUIScreenTypeName(const std::uint32_t index)
{
    // The order must match NonModalScreenType (0) and ModalScreenType (1), which Start passes as
    // the index.
    static const char* const names[] = {"FxGUIScreenNonModal", "FxGUIScreenModal"};
    return index < 2 ? names[index] : nullptr;
}

// The screen path is built from m_openUIScreen inside the initializer list. This relies on
// m_screenPath being declared after that property in the class, since members are constructed in
// declaration order.
FxUIController::FxUIController(const Lumora::ComponentCreationRecord& creation, void*)
    : FxComponentBase(creation)
    , m_hideHUD("HUD.Hide HUD", this, true)
    , m_hudFadeOutTime("HUD.HUD Fade Out Time", this, true)
    , m_hudFadeInTime("HUD.HUD Fade In Time", this, true)
    , m_centerHUDElementsOnly("HUD.Center HUD Elements Only", this, true)
    , m_openUIScreen("UI Screen.Open UI Screen", this, true)
    , m_allowUIScreenToPassInput("UI Screen.Allow UI Screen to Pass Input", this, true)
    , m_screenPath(MakeScreenPath(m_openUIScreen.GetStringValue("")))
{
}

FilePath FxUIController::MakeScreenPath(const char* const screenName)
{
    if (screenName == nullptr || screenName[0] == '\0')
        return FilePath();
    static const String contentPrefix = Path::Normalize(String(GamePaths::ContentFolder)).ToLowerASCII();
    String path = Path::Normalize(String(screenName));
    // Data paths are matched without regard to case.
    const std::uint32_t position = path.ToLowerASCII().Find(contentPrefix);
    // The prefix is searched for in a lowered copy but cut from the original text, which keeps its
    // case; ASCII lowering leaves positions unchanged. Everything before the prefix goes too, so
    // "Data\Content\GUI\Shop.gfx" and a longer path ending in it both leave "GUI\Shop.gfx".
    if (position != String::NotFound)
        path = path.Substring(position + contentPrefix.GetSize());
    return FilePath::CreateFromPath(GameDirectory::Content, path);
}

String FxUIController::GetScreenMovieName() const
{
    return Path::GetPathWithoutExtension(String(m_screenPath.GetPathCStr()));
}

void FxUIController::PrecacheContent(bool)
{
    if (!m_screenPath.IsValid())
        return;
    if (ContentLoadManager* const content = ContentLoadManager::GetInstance())
        content->Prefetch(HString("Gui"), ContentId(m_screenPath), GetContentGroupMask(HString("Scene")), false);
}

void FxUIController::Start()
{
    if (m_hideHUD.GetBoolValue(false)) {
        if (GameApp* const app = GameApp::GetInstance())
            app->HideHUD(m_hudFadeOutTime.GetFloatValue(0.0f), m_centerHUDElementsOnly.GetBoolValue(false));
    }
    if (!m_screenPath.IsValid())
        return;
    // Modal is the default when the property gives no value.
    const std::uint32_t screenType =
        m_allowUIScreenToPassInput.GetBoolValue(false) ? NonModalScreenType : ModalScreenType;
    if (GUIManager* const gui = GUIManager::GetInstance())
        gui->PushScreen(String(GetFxGUIScreenTypeName(screenType)), GetScreenMovieName());
}

void FxUIController::Stop()
{
    if (m_hideHUD.GetBoolValue(false)) {
        if (GameApp* const app = GameApp::GetInstance())
            app->ShowHUD(m_hudFadeInTime.GetFloatValue(0.0f), m_centerHUDElementsOnly.GetBoolValue(false));
    }
    if (!m_screenPath.IsValid())
        return;
    // The screen is found by name, so this text must equal the one Start pushed. It does, because
    // m_screenPath is not changed after construction.
    if (GUIManager* const gui = GUIManager::GetInstance())
        gui->QueueScreenRequestByName(GetScreenMovieName());
}

} // namespace Kestrum
