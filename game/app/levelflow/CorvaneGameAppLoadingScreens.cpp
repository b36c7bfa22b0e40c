/*
 * Shows the loading and splash screens, keeps frames moving while content loads, and requests what
 * a level needs. Loading frames are paced by a clock in PumpLoadingScreen, while WaitForContent
 * runs its own loop until the content manager is idle and the session is free. PreloadLevelContent
 * queues its requests in two steps, persistent content first and then the level's own, and waits
 * after each. m_loadingScreenName links showing, tips and hiding: while it is empty there is no
 * loading screen to write to or close. The splash ends through GUI events, after which
 * EndSplashScreens moves the application to the front end.
 */
#include "game/app/spine/CorvaneGameApp.h"

#include "core/content/ContentGroupTable.h"
#include "core/content/ContentLoadManager.h"
#include "core/events/GameEventManager.h"
#include "core/files/FileManager.h"
#include "core/loc/LocManager.h"
#include "core/math/GlobalRandom.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "core/threads/GameTimer.h"
#include "engine/Engine.h"
#include "engine/SessionInterface.h"
#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "engine/input/InputManager.h"
#include "game/app/spine/GameHelpers.h"
#include "game/ui/GUIFrontEnd.h"
#include "game/ui/GUIMovies.h"
#include "game/progress/AdventureList.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RPGItemManager.h"
#include "platform/flash/MovieView.h"
#include "world/level/QuenDataContentLoader.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace Kestrum {

namespace {

// Each name serves as movie name, screen name and content group name, so a single area's movie can
// be requested and unloaded on its own. A new area needs only an entry here and a movie of that
// name.
const char* const AreaLoadingScreens[] = {"LoadingScreen_farm", "LoadingScreen_cliffs", "LoadingScreen_oilfields",
                                          "LoadingScreen_workercity", "LoadingScreen_factory"};

// Content in this group outlives a level, because UnloadLevelContent does not name it.
const char* const PersistentPreloadGroup = "PersistentGameContent";
const char* const LevelPreloadGroup = "Scene";

// A loading screen's movie joins the groups.
void QueueMovie(const char* const movie, const std::uint32_t groups)
{
    // This only places a request. The movie can be counted on once a later wait has found the
    // content manager idle.
    ContentLoadManager* const content = ContentLoadManager::GetInstance();
    if (content)
        content->Load(HString(GUIManager::ContentTypeName), ContentId(GetGUIMovieFilePath(String(movie))), groups,
                      false);
}

const char* const GameDataContentType = "IniFile";
const char* const SplashScreenName = "Splasher";
const char* const SplashContentGroup = "Splasher";
const char* const SplashDoneEvent = "GUI.SplashScreen.SplashScreenIsDone";
const char* const SplashAbortEvent = "GUI.SplashScreen.SplashScreenAbort";
const char* const SkipSplashAction = "UI.SkipSplasher";

// The splash movie's "SplashScreenIsDone" call, as its GUI event (the Flash-call signature, without arguments).
class SplashScreenInterface final : public Movie::ExternalInterface {
public:
    void Callback(Movie::MovieView*, const char* const methodName, const Movie::Value*, std::uint32_t) override
    {
        // Calls with other method names are ignored, and an event that is not registered gives a
        // negative id and triggers nothing. The typed zero and null keep this call apart from the
        // device form that CheckSplashScreenSkip uses.
        GameEventManager* const events = GameEventManager::GetInstance();
        const std::int32_t id = events ? events->FindEvent(String(SplashDoneEvent)) : -1;
        if (id >= 0 && String(methodName) == "SplashScreenIsDone")
            events->TriggerEvent(id, std::uint32_t{0}, static_cast<const FlashValue*>(nullptr));
    }
};

// The settings files whose values name content the game keeps across levels, as game data: the global
// settings, the files they name and the combos.
void QueueGameDataFiles(const LevelSettings& settings, const std::uint32_t groups)
{
    ContentLoadManager* const content = ContentLoadManager::GetInstance();
    const FileManager* const files = FileManager::GetInstance();
    if (!content || !files)
        return;
    // Two of the names are fixed and two come from the level settings, where they may be unset.
    // Each is therefore tested for a valid path and an existing file, and one that fails is passed
    // over without a request.
    const FilePath dataFiles[] = {FilePath::CreateConfigFilePath(String("globals.ini")), settings.GetSpritesFile(),
                                  settings.GetDebugFile(), FilePath::CreateConfigFilePath(String("combos.ini"))};
    for (const FilePath& file : dataFiles) {
        if (file.IsValid() && files->Exists(file))
            content->Load(HString(GameDataContentType), ContentId(file), groups, false);
    }
}

void SetMovieText(GUIScreen& screen, const char* const path, const String& text)
{
    if (Movie::MovieView* const movie = screen.GetMovie())
        movie->SetVariable(path, Movie::Value::MakeString(text.CStr()));
}

String Localize(const String& key)
{
    const LocManager* const loc = LocManager::GetInstance();
    return loc ? loc->Localize(HString(key)) : key;
}

} // namespace

// Puts the number in place of the first %d. For TIP_%d_TEXT and 7 the mark is found at 4, so the
// key is TIP_, then 7, then everything from position 6 on: TIP_7_TEXT. A token without the mark
// comes back unchanged. The token is never used as a format string itself, so other percent signs
// in it pass through as plain text.
String FormatTipKey(const String& token, const std::int32_t number)
{
    const std::uint32_t at = token.Find(String("%d"));
    if (at == String::NotFound)
        return token;
    String key = token.Substring(0, at);
    String digits;
    digits.Printf("%d", number);
    key += digits;
    key += token.Substring(at + 2);
    return key;
}

const String& CorvaneGameApp::GetLoadingScreenName()
{
    static const String name("LoadingScreen");
    return name;
}

bool CorvaneGameApp::IsLoadingScreenName(const String& name)
{
    if (name == GetLoadingScreenName())
        return true;
    for (const char* const area : AreaLoadingScreens) {
        if (name == area)
            return true;
    }
    return false;
}

// Draws one forced frame of zero length at once, so the screen appears without waiting for the
// first period to pass.
void CorvaneGameApp::StartLoadingScreenClock()
{
    m_loadingScreenClock = true;
    m_loadingFrameTime = GameTimer::GetInstance().GetMillisecondsSinceStart();
    RunLoadingFrame(0.0f, true);
}

void CorvaneGameApp::StopLoadingScreenClock()
{
    // Both values mark the clock as stopped: PumpLoadingScreen returns when the flag is down and
    // also when the time is 0 or less.
    m_loadingScreenClock = false;
    m_loadingFrameTime = -1.0;
}

// At most one loading frame per period, and none unless the clock runs.
void CorvaneGameApp::PumpLoadingScreen()
{
    if (!m_loadingScreenClock || m_loadingFrameTime <= 0.0)
        return;
    const double now = GameTimer::GetInstance().GetMillisecondsSinceStart();
    // If the period were 33 ms and the last frame came at 1000 ms, a call at 1020 would return
    // here and one at 1040 would run a frame of 0.04 seconds.
    if (now - m_loadingFrameTime < LoadingFramePeriodMs)
        return;
    const float seconds = static_cast<float>((now - m_loadingFrameTime) / 1000.0);
    // The stamp moves before the frame runs. A pump from inside that frame then measures from its
    // start, and the time the frame takes counts towards the next period.
    m_loadingFrameTime = now;
    RunLoadingFrame(seconds, false);
}

// Stands in for a turn of the main loop while a load holds that loop up. Window messages come
// first, then input, the GUI and the drawing. When the message pump reports false, the application
// is told to quit, but the rest of this frame still runs.
void CorvaneGameApp::RunLoadingFrame(const float frameSeconds, const bool force)
{
    if (!GetEngine().PumpMessages())
        Quit();
    if (InputManager* const input = InputManager::GetInstance())
        input->Tick(frameSeconds, false);
    // Comes after the input tick because it asks for a press that the tick has just read.
    CheckSplashScreenSkip();
    if (GUIManager* const gui = GUIManager::GetInstance())
        gui->Advance(frameSeconds);
    RunFrame(frameSeconds, force, false, true);
}

void CorvaneGameApp::ShowLoadingScreen()
{
    GUIManager* const gui = GUIManager::GetInstance();
    const MissionKey& key = GetPendingMissionKey();
    IniFile levelFile;
    if (!gui || !key.HasLevelFile())
        return;
    String name = GetLoadingScreenName();
    if (key.GetLevelFile().GetFileType() == FileType::Ini) {
        // Leaves before m_loadingScreenName is touched, so a level file that cannot be read shows
        // no new screen.
        if (!levelFile.Load(key.GetLevelFile(), false, true))
            return;
        const IniSection* const defaults = levelFile.GetSection(String(IniSection::DefaultSectionName));
        String frame;
        // The frame name is only a suffix: farm gives LoadingScreen_farm, which is in the area
        // list, while desert would give a name that is not, and the plain loading screen stays
        // chosen.
        if (defaults && defaults->GetValue(String("LoadingScreenFrame"), frame)) {
            String area("LoadingScreen_");
            area += frame;
            if (IsLoadingScreenName(area))
                name = area;
        }
    }
    // Stored before the screen is pushed, because PickTip below finds the screen through this
    // name.
    m_loadingScreenName = name;
    // In the van the next mission's screen is made ready; elsewhere only the screen on show stays.
    if (ContentLoadManager* const content = GetEngine().GetContentLoadManager()) {
        for (const char* const area : AreaLoadingScreens) {
            // The screen about to be shown is left out of both branches, so its movie is never
            // unloaded just before it is needed.
            if (name == area)
                continue;
            if (m_inVan)
                QueueMovie(area, GetContentGroupMask(HString(area)));
            else
                content->UnloadContent(GetContentGroupMask(HString(area)));
        }
    }
    auto* const screen = dynamic_cast<GUIScreen*>(gui->PushScreen(name, name));
    if (!screen)
        return;
    m_tipsAvailable = false;
    m_tipCount = 0;
    m_tipToken.Clear();
    if (const IniSection* const settings = gui->GetSettingsSection(name)) {
        const bool count = settings->GetValue(String("TipsCount"), m_tipCount);
        const bool token = settings->GetValue(String("TipsToken"), m_tipToken);
        // Tips need both keys and a positive count. With a count of 0, PickTip would always ask
        // for tip 1, which does not exist.
        m_tipsAvailable = count && token && m_tipCount > 0;
        settings->GetValue(String("LoadingTipRefreshTime"), m_tipRefreshTime);
    }
    PickTip();
    if (Movie::MovieView* const movie = screen->GetMovie()) {
        // The map panel is hidden for a key the adventure list does not know, and the names are
        // then not asked for.
        const bool mission = key.IsValid() && m_adventureList && m_adventureList->IsMissionIndexValid(key);
        movie->SetVariable("_root.map_info._visible", Movie::Value::MakeBool(mission));
        if (mission) {
            // The list holds both names localised.
            SetMovieText(*screen, "_root.map_info.mission.text", m_adventureList->GetMissionDisplayName(key));
            SetMovieText(*screen, "_root.map_info.adventure.text", m_adventureList->GetAdventureDisplayName(key));
            String difficulty;
            GetLocalizedDifficultyName(difficulty);
            SetMovieText(*screen, "_root.map_info.difficulty.text", difficulty);
        }
    }
}

// A tip drawn with the engine's generator: the token with a number from 1 to the tip count.
void CorvaneGameApp::PickTip()
{
    // Starts again from zero with each pick, so the time is counted for the tip now on show.
    m_tipClock = 0.0f;
    if (m_tipsAvailable) {
        // With 8 tips a draw of 0.5 gives floor(4.0) + 1, which is tip 5. A draw of 0 gives tip 1,
        // and any draw below 1 stays at 8 or under.
        const auto index = static_cast<std::int32_t>(std::floor(GlobalRandom::UniformRandomFloat32() *
                                                                static_cast<float>(m_tipCount))) + 1;
        m_tipText = FormatTipKey(m_tipToken, index);
    } else {
        m_tipText.Clear();
    }
    // An empty text skips the lookup but is still written, which wipes a tip left from before.
    if (GUIScreen* const screen = GetLoadingScreen())
        SetMovieText(*screen, "_root.tip.text", m_tipText.IsEmpty() ? m_tipText : Localize(m_tipText));
}

void CorvaneGameApp::HideLoadingScreen()
{
    if (m_loadingScreenName.IsEmpty())
        return;
    GUIManager* const gui = GUIManager::GetInstance();
    ContentLoadManager* const content = GetEngine().GetContentLoadManager();
    // The order of this condition matters. The request to the screen comes first, so it is made
    // whenever there is a GUI, and the tests after it only decide about the unload. Moved behind
    // them, the request would be skipped in the van and for the plain screen. In the van the area
    // movies are kept ready, so they are not unloaded there.
    if (gui && gui->QueueScreenRequestByName(m_loadingScreenName) && !m_inVan &&
        m_loadingScreenName != GetLoadingScreenName() && content)
        content->UnloadContent(GetContentGroupMask(HString(m_loadingScreenName)));
    // Cleared last because the request and the unload need the name. A second call then returns at
    // the top.
    m_loadingScreenName.Clear();
}

GUIScreen* CorvaneGameApp::GetLoadingScreen() const
{
    const GUIManager* const gui = GUIManager::GetInstance();
    return gui && !m_loadingScreenName.IsEmpty() ? gui->FindGUIScreen(m_loadingScreenName) : nullptr;
}

// The title manager's region query picks the foreign splash; until it exists the home one shows.
const String& CorvaneGameApp::GetSplashScreenName()
{
    static const String name(SplashScreenName);
    return name;
}

GUIScreen* CorvaneGameApp::GetSplashScreen() const
{
    const GUIManager* const gui = GUIManager::GetInstance();
    return gui ? gui->FindGUIScreen(String(SplashScreenName)) : nullptr;
}

// The splash movie loads into its own group; its "SplashScreenIsDone" and the skip action become the named
// events the front end answers.
void CorvaneGameApp::ShowSplashScreen()
{
    GUIManager* const gui = GUIManager::GetInstance();
    // Once EndSplashScreens has set m_splashDone, a call here does nothing. The check below
    // likewise keeps a splash that is already up from being pushed twice.
    if (!gui || m_splashDone)
        return;
    const String& name = GetSplashScreenName();
    if (gui->FindScreen(name))
        return;
    // Loaded synchronously, unlike the other movies here, because the screen is pushed straight
    // afterwards and needs its movie by then.
    if (ContentLoadManager* const content = GetEngine().GetContentLoadManager())
        content->LoadSync(HString(GUIManager::ContentTypeName), ContentId(GetGUIMovieFilePath(name)),
                          GetContentGroupMask(HString(SplashContentGroup)), false);
    auto* const screen = dynamic_cast<GUIScreen*>(gui->PushScreen(name, name));
    // Connects the movie's own end call to the GUI event. Without it the movie could finish and
    // nothing would be told. No copy of the shared pointer is kept here, so the movie's side has
    // to hold it.
    if (screen && screen->GetMovie())
        screen->GetMovie()->SetExternalInterface(std::make_shared<SplashScreenInterface>());
}

// Each frame the splash is up: its skip action asks the front end to end it.
void CorvaneGameApp::CheckSplashScreenSkip()
{
    const InputManager* const input = InputManager::GetInstance();
    GameEventManager* const events = GameEventManager::GetInstance();
    InputDevice* device = nullptr;
    // The press is tested last, so the skip action counts only while a splash is really up. That
    // test also fills in the device, which travels with the event to show who skipped.
    if (m_splashDone || !input || !events || !GetSplashScreen() ||
        !input->WasBindingPressed(String(SkipSplashAction), false, AnyDeviceId, &device))
        return;
    const std::int32_t id = events->FindEvent(String(SplashAbortEvent));
    if (id >= 0)
        events->TriggerEvent(id, device);
}

void CorvaneGameApp::OnSplashScreenDone()
{
    const ContentLoadManager* const content = GetEngine().GetContentLoadManager();
    // The hand-over needs both idle content and an initialised application. If either is lacking,
    // the flag records that the movie is over while its end is still due.
    if ((!content || content->IsIdle()) && m_initialized)
        EndSplashScreens(true);
    else
        m_splashWaiting = true;
}

void CorvaneGameApp::EndSplashScreens(const bool showTitle)
{
    SetState(StateFrontEnd);
    if (GUIManager* const gui = GUIManager::GetInstance())
        gui->QueueScreenRequestByName(String(SplashScreenName));
    // Read before the flag is set. A second call still asks for the screen to close and unloads
    // the group, but it does not open the title screen again.
    const bool first = !m_splashDone;
    m_splashDone = true;
    if (ContentLoadManager* const content = GetEngine().GetContentLoadManager())
        content->UnloadContent(GetContentGroupMask(HString(SplashContentGroup)));
    if (showTitle && first && m_startsAtFrontEnd)
        ShowTitleScreen();
}

// Frames keep moving until the content manager is idle and the session is not busy. The wait stops early when
// the application is told to quit meanwhile; one driven frame by frame without its main loop (which sets the
// running flag) waits until the engine stops ticking.
bool CorvaneGameApp::WaitForContent()
{
    ContentLoadManager* const content = GetEngine().GetContentLoadManager();
    if (!content)
        return true;
    // Asked again on each turn, with the session fetched anew, because the session and its state
    // can change while the frames run.
    const auto waiting = [this, content] {
        const SessionInterface* const session = GetEngine().GetSession();
        return !content->IsIdle() || (session && IsSessionBusy(session->GetState()));
    };
    const bool mainLoop = IsRunning();
    bool ticking = true;
    // Tick comes last, so no engine frame is spent when there is nothing left to wait for. Its
    // result is kept to tell a stopped engine from a wait that ended normally.
    while ((!mainLoop || IsRunning()) && waiting() && (ticking = GetEngine().Tick())) {
        const float seconds = GetEngine().GetFrameDeltaSeconds();
        if (InputManager* const input = InputManager::GetInstance())
            input->Tick(seconds, false);
        // The network and the content manager are both served inside the loop, since the wait
        // depends on the state of each.
        UpdateNetwork(seconds);
        content->Pump();
        RunFrame(seconds, false, true, true);
        ++m_contentWaitFrameCount;
    }
    // An engine that stopped ticking was told to quit (a signal, the window closed): the wait ends with it.
    if (!ticking)
        Quit();
    // The result says that the content is there and nothing more. A wait cut short by a quit still
    // returns true when the content manager happens to be idle.
    if (content->IsIdle())
        return true;
    Quit();
    // Reached only when the wait ended with loads outstanding. They are flushed, and the false
    // result makes PreloadLevelContent stop, which fails the level load.
    content->FlushPendingLoads();
    return false;
}

bool CorvaneGameApp::PreloadLevelContent(const SceneManager::LevelFileList& levelFiles)
{
    ContentLoadManager* const content = GetEngine().GetContentLoadManager();
    if (!content || !WaitForContent())
        return false;
    // Each step's group is also the default one, so what its files request in turn (the settings files' values,
    // a level's placed files) joins it.
    const std::uint32_t persistent = GetContentGroupMask(HString(PersistentPreloadGroup));
    content->SetDefaultGroupMask(persistent);
    LoadPersistentGUIMovies();
    // In the van the area movies also join the persistent group, so the next mission's loading
    // screen is at hand whichever area it belongs to.
    if (m_inVan) {
        for (const char* const area : AreaLoadingScreens)
            QueueMovie(area, persistent);
    }
    QueueGameDataFiles(*m_levelSettings, persistent);
    // The item calls name no group, so they depend on the default mask set above and must stay in
    // this step.
    const RPGItemManager& items = RPGItemManager::Get();
    for (std::uint32_t index = 0; index < items.GetItemCount(); ++index)
        items.PreloadItemContent(items.GetItemAt(index).GetName());
    items.PreloadPickupTextures();
    // The persistent loads have to finish before the default group changes. Otherwise files they
    // go on to request would land in the level's group and be unloaded along with it.
    if (!WaitForContent())
        return false;
    const std::uint32_t scene = GetContentGroupMask(HString(LevelPreloadGroup));
    content->SetDefaultGroupMask(scene);
    LoadMetaGUIMovies();
    // The loot the mission can hand out: the weapons' content and pickup textures (the items' pickup art comes
    // with the item database's preload).
    if (const RPGDropList* const drops = GetMissionDropList()) {
        for (const RPGDropEntry& entry : drops->GetEntries()) {
            // A drop list entry that names no weapon gives null here and is skipped.
            if (const WeaponSettings* const weapon = m_levelSettings->GetWeaponSettings(entry.name)) {
                weapon->PreloadContent();
                weapon->PreloadPickupTexture();
            }
        }
    }
    for (const FilePath& levelFile : levelFiles)
        content->Load(HString(QuenDataContentLoader::ContentType), ContentId(levelFile), scene, false);
    // True means that nothing is pending, not that each map loaded, which is why LoadLevelSettings
    // looks the maps up afterwards.
    return WaitForContent();
}

} // namespace Kestrum
