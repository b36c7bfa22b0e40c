/*
 * Loads the pending mission's level, builds its physics scene and objects, and takes them down
 * again when the level ends. LoadLevelSettings drives the load: it reads the level file into a map
 * list, makes the mission current, preloads the content and then calls the building steps in a
 * fixed order. Values from the level file land in members and in the spawn manager, which are
 * given defaults before the read. A load that fails at any checked step goes through one branch
 * that puts the earlier mission back, unloads the level's content and returns to the title screen.
 * EndLevel is the counterpart, and its two flags decide how much is kept for the next load.
 */
#include "game/app/spine/CorvaneGameApp.h"

#include "online/GameInfo.h"
#include "game/app/levelflow/LevelSpawnPoints.h"

#include "core/content/ContentGroupTable.h"
#include "core/content/ContentLoadManager.h"
#include "core/loc/LocManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "engine/Engine.h"
#include "fx/engine/FxManager.h"
#include "game/app/spine/GameHelpers.h"
#include "game/hud/HUD.h"
#include "game/level/CorvaneCamera.h"
#include "game/characters/ObjectTemplate.h"
#include "game/level/SpawnManager.h"
#include "game/player/Player.h"
#include "game/progress/AdventureList.h"
#include "game/modes/GameMode.h"
#include "game/settings/LevelSettings.h"
#include "online/GameInfo.h"
#include "online/NetworkManager.h"
#include "platform/net/NetworkIDMember.h"
#include "render/draw/Renderer.h"
#include "world/level/LevelInstance.h"
#include "world/physics/PhysXManager.h"
#include "world/scene/kdTreeSceneManager.h"

#include <cstdio>

namespace Kestrum {

namespace {

// Put into m_rendererConfig before the level file is read, so a plain map file or an unreadable
// one still leaves ConfigureRenderer a name to work with.
const char* const DefaultRendererConfig = "DefaultConfig";
// LoadLevelSettings makes this the default group and UnloadLevelContent unloads it. The two must
// name the same group, or the level's content would stay loaded after the level.
const char* const LevelContentGroup = "Scene";
// Load states are looked up by type and path together, so this must match the type under which the
// settings files were requested.
const char* const TemplateContentType = "IniFile";
const char* const OilPoolTemplate = "Effects\\FatboyOilPool.ini";

} // namespace

// Reads the level file's keys into the map list and the level's values; false when the file cannot be read.
bool CorvaneGameApp::LoadLevelFile(const FilePath& levelFile, SceneManager::LevelFileList& maps)
{
    // A file that is not an ini is taken as the map itself: the list gets that single entry, and
    // the values the caller set beforehand stay in force.
    if (levelFile.GetFileType() != FileType::Ini) {
        maps.PushBack(levelFile);
        return true;
    }
    IniFile file;
    // Returns before the old game mode is deleted, so a failed read changes neither m_gameMode nor
    // the defaults.
    if (!file.Load(levelFile, false, true))
        return false;
    const IniSection* const defaults = file.GetSection(String(IniSection::DefaultSectionName));
    // Without a default section the map list stays empty. This method still returns true then, and
    // it is the caller's check for an empty list that makes the load fail.
    if (defaults) {
        Vector<String, MemoryBudgets::Game> entries;
        defaults->GetValue(String("MapList"), entries);
        for (const String& entry : entries) {
            // An entry that IsLocalContentName rejects gets a default-constructed path instead of
            // a content path. Paths that are not valid are left out of the list without failing
            // the read.
            const FilePath map = IsLocalContentName(entry) ? FilePath::CreateContentFilePath(entry) : FilePath();
            if (map.IsValid())
                maps.PushBack(map);
        }
    }
    // The mode is owned through a raw pointer. It is cleared at once, so nothing that runs before
    // the new mode is assigned can reach the deleted one.
    delete m_gameMode;
    m_gameMode = nullptr;
    String mode;
    if (defaults)
        defaults->GetValue(String("GameMode"), mode);
    m_gameMode = GameMode::Create(GameMode::KindFromName(mode));
    // The survival mode caps live robots lower while the network is congested.
    m_spawnManager->SetLimitsLiveRobotsWhenCongested(m_gameMode && m_gameMode->LimitsLiveRobotsWhenCongested());
    if (defaults) {
        defaults->GetValue(String("RendererConfig"), m_rendererConfig);
        defaults->GetValue(String("DifficultyRating"), m_difficultyRating);
        // The spawn manager is told only when the key was read, so a level file without this key,
        // or without the delay below, keeps the value LoadLevelSettings passed on from the level
        // settings.
        std::int32_t robots = 0;
        if (defaults->GetValue(String("MaxScriptedLiveRobotCount"), robots))
            m_spawnManager->SetMaxScriptedLiveRobotCount(robots);
        float delay = 0.0f;
        if (defaults->GetValue(String("SpawnSwapListDuplicateSpawnDelay"), delay))
            m_spawnManager->SetSpawnSwapListDuplicateSpawnDelay(delay);
    }
    m_gameMode->LoadTables(defaults);
    return true;
}

// Makes the physics scene in which the maps' objects will live, so it runs before the maps are
// loaded into the scene. It reports no result: when the settings are missing or the scene cannot
// be made, it prints a message and the level load carries on.
void CorvaneGameApp::CreateLevelPhysics(const SceneManager::LevelFileList& maps)
{
    const LevelPhysicsSettings& physicsSettings = m_levelSettings->GetPhysicsSettings();
    SceneManager* const scene = GetEngine().GetSceneManager();
    PhysXManager* const physics = GetEngine().GetPhysicsManager();
    if (!physics)
        return;
    if (!physicsSettings.physicsLoaded) {
        std::fprintf(stderr, "Corvane: the level has no physics scene: no \"Physics\" section was read\n");
        return;
    }
    // The bounds are worked out from the map files because the maps are not in the scene yet. The
    // ratio is growth on top of the full size, so a ratio of 0.25 passes a factor of 1.25.
    if (scene)
        scene->ComputeWorldBounds(maps, 1.0f + physicsSettings.worldExtentMinDimensionExpansionRatio);
    const AABB bounds = scene ? scene->GetWorldBounds() : SceneManager::DefaultWorldBounds;
    LevelPairSettings pairs;
    pairs.playersCollideWithRobots = m_levelSettings->GetPlayersCollideWithRobots();
    pairs.robotsCollideWithRobots = m_levelSettings->GetRobotsCollideWithRobots();
    pairs.inVan = QueryGameModeFlag(true);
    if (!CreateLevelPhysicsScene(*physics, physicsSettings, bounds, pairs))
        std::fprintf(stderr, "Corvane: the level's physics scene could not be made\n");
}

// Loads the whole level in one call. An empty map list, no scene manager, a failed preload or a
// missing map each make "loaded" false, and that flag alone chooses between building the level and
// going back to the title. Static ids, the long operation and the renderer setup are dealt with on
// both paths, so a new early return in the middle would leave them unbalanced.
void CorvaneGameApp::LoadLevelSettings()
{
    Engine& engine = GetEngine();
    ContentLoadManager* const content = engine.GetContentLoadManager();
    // What the level loads belongs to its group, which the level's end unloads.
    if (content) {
        // Requests already under way are finished before the default group changes, which keeps
        // them apart from what the level asks for.
        content->WaitUntilIdle();
        content->SetDefaultGroupMask(GetContentGroupMask(HString(LevelContentGroup)));
    }
    LoadComboSounds();
    // True only when this call begins the long operation itself. One that a caller already began
    // is left for that caller to end.
    const bool longOperation = !engine.IsInLongOperation();
    if (longOperation)
        engine.BeginLongOperation();
    m_spawnManager->ClearLevelLists();
    // A copy, because the failure branch clears the adventure list's pending key and still prints
    // this name afterwards.
    const MissionKey key = GetPendingMissionKey();
    const FilePath levelFile = key.GetLevelFile();

    // Every peer builds the level's objects in the same order, so while it is built they take static ids.
    SetStaticNetworkIDsEnabled(true);
    SceneManager::LevelFileList maps;
    // These defaults have to come before LoadLevelFile, which writes to the same members and the
    // same spawn manager limits. Set afterwards, they would wipe out the level file's own values.
    m_rendererConfig = DefaultRendererConfig;
    m_difficultyRating = 0;
    m_spawnManager->SetMaxScriptedLiveRobotCount(m_levelSettings->GetMaxScriptedLiveRobotCount());
    m_spawnManager->SetSpawnSwapListDuplicateSpawnDelay(m_levelSettings->GetSpawnSwapListDuplicateSpawnDelay());
    // A failed read only prints a message here. It leaves the map list empty, and that is what
    // turns "loaded" false further down.
    if (!levelFile.IsValid() || !LoadLevelFile(levelFile, maps))
        std::fprintf(stderr, "Corvane: the level file \"%s\" of \"%s\" could not be read\n", levelFile.GetAbsoluteFilename().CStr(), key.GetName().CStr());
    // The level's objects are made for the mission they belong to.
    if (m_adventureList)
        m_adventureList->SetLevelDifficultyRating(m_difficultyRating);
    // Has to come before the preload, which walks the mission's drop list to find the weapons it
    // should load.
    SetCurrentMission(key, true);

    SceneManager* const scene = engine.GetSceneManager();
    // The level's content loads while the loading screen keeps moving.
    bool loaded = !maps.IsEmpty() && scene && PreloadLevelContent(maps);
    if (loaded) {
        // A preload that finished does not prove that each map arrived, so they are looked up one
        // by one. The loop has no early exit, and each missing map gets its own message.
        for (const FilePath& map : maps) {
            if (!scene->FindLoadedLevel(map)) {
                std::fprintf(stderr, "Corvane: the map \"%s\" of level \"%s\" did not load\n",
                             map.GetAbsoluteFilename().CStr(), key.GetName().CStr());
                loaded = false;
            }
        }
    }
    if (loaded) {
        // The order of these steps matters. The physics scene comes before the maps, the cameras
        // and spawn points are read from the scene the maps have filled, and the persistent
        // objects are made before FinishLevelLoad. The player plane and the camera come after it,
        // because they ask for a start object and the spawn manager gathers those in that step.
        CreateLevelPhysics(maps);
        scene->LoadLevels(maps);
        CollectSceneCameras();
        scene->Update(false);
        ReadLevelSpawnPoints();
        CreatePersistentObjects();
        FinishLevelLoad();
        SetPlayerPlaneFromSpawn();
        if (auto* const camera = static_cast<CorvaneCamera*>(GetCamera())) {
            const Object* const spawn = GetPlayerStartObject(0);
            camera->ResetToPosition(spawn ? spawn->GetPosition() : Vector3D::Zero);
        }
        // The instanced objects entered the tree's root one by one: the tree is built again over all of them.
        if (auto* const tree = dynamic_cast<kdTreeSceneManager*>(scene)) {
            HandCameraToScene();
            tree->RebuildTree();
        }
        // PhysX does not simulate a sleeping actor until something wakes it, so the placed bodies
        // begin the level at rest instead of settling in its first frames.
        if (PhysXManager* const physics = engine.GetPhysicsManager(); physics && physics->GetScene())
            physics->GetScene()->SleepAllActors();
    }
    // The level-load id mode and the long operation end whether the level loaded or not.
    SetStaticNetworkIDsEnabled(false);
    if (loaded) {
        if (IsAuthority())
            UpdateGameplayPlayerCount();
        // Set only on success, so the failure branch can still find the earlier mission here.
        m_currentMission = key;
        ++m_levelLoadCount;
        std::fprintf(stderr, "Corvane: level \"%s\" loaded (%u maps)\n", key.GetName().CStr(), maps.GetSize());
        ReportLevelLoaded(key);
    } else {
        ++m_levelLoadFailureCount;
        m_levelLoadFailed = true;
        // The failed mission was already made current before the preload, so the earlier one is
        // put back. Passing false leaves out the message about a mission starting.
        SetCurrentMission(m_currentMission, false);
        if (m_adventureList)
            m_adventureList->ClearPendingMissionKey();
        HideLoadingScreen();
        // What the level loaded before it failed does not stay behind.
        UnloadLevelContent();
        ReturnToTitleScreen(HString("level_load_failed_message"));
        std::fprintf(stderr, "Corvane: level \"%s\" did not load; back to the title\n", key.GetName().CStr());
    }
    if (longOperation)
        engine.EndLongOperation();
    // Runs after a failure too, with the default name or the one the level file had set by then.
    ConfigureRenderer(m_rendererConfig);
}

// The adventure list was handed the level file's rating during the load and has the final word.
// The member is the answer only when there is no list.
std::uint32_t CorvaneGameApp::GetDifficultyRating() const
{
    return m_adventureList ? m_adventureList->GetCurrentDifficultyRating() : m_difficultyRating;
}

// Makes the mission current and switches the drop list to match. The "starting" flag adds nothing
// but the printed summary, and the index is checked first so that GetMission is asked only about a
// mission the list knows.
void CorvaneGameApp::SetCurrentMission(const MissionKey& key, const bool starting)
{
    if (!m_adventureList)
        return;
    m_adventureList->SetCurrentMission(key);
    // The drop list name is that of the current mission, so it must be asked for after the list
    // has switched.
    SetMissionDropList(m_adventureList->GetCurrentMissionDropListName());
    if (!starting || !m_adventureList->IsMissionIndexValid(key))
        return;
    const MissionDefinition& mission = m_adventureList->GetMission(key);
    String stars;
    for (std::uint32_t players = 1; players <= MissionDefinition::MaxPlayers; ++players) {
        String list;
        // Players and stars both count from 1. Requirements of 10 to 50 in tens for one player and
        // 15 to 55 for two begin the text as 1P 10/20/30/40/50, 2P 15/25/35/45/55.
        list.Printf("%s%uP %u/%u/%u/%u/%u", players > 1 ? ", " : "", players, mission.GetStarRequirement(players, 1),
                    mission.GetStarRequirement(players, 2), mission.GetStarRequirement(players, 3),
                    mission.GetStarRequirement(players, 4), mission.GetStarRequirement(players, 5));
        stars += list;
    }
    std::fprintf(stderr,
                 "Adventures: mission %s %u (\"%s\") starts: difficulty %s, rating %u, drop list \"%s\", stars %s\n",
                 key.GetAdventureName().CStr(), static_cast<std::uint32_t>(key.GetMissionIndex()),
                 mission.levelName.CStr(), GetDifficultyNameToken(static_cast<std::int32_t>(mission.difficultyLevel)),
                 mission.difficultyRating, mission.dropListName.CStr(), stars.CStr());
}

void CorvaneGameApp::ReportLevelLoaded(const MissionKey& key)
{
    if (GameInfo* const gameInfo = GetEngine().GetGameInfo())
        gameInfo->ReportLevelLoaded(key.GetName(), static_cast<std::int16_t>(key.GetMissionIndex()));
}

void CorvaneGameApp::CollectSceneCameras()
{
    // The cast is unchecked, so the application's camera must be a CorvaneCamera or null.
    auto* const camera = static_cast<CorvaneCamera*>(GetCamera());
    const SceneManager* const scene = GetEngine().GetSceneManager();
    if (!camera || !scene || !scene->GetRootInstance())
        return;
    // Cleared first, so a repeated call replaces the volumes instead of adding them twice.
    camera->ClearLevelCameras();
    AddSceneSplineVolumes(*scene, *camera);
}

void CorvaneGameApp::ReadLevelSpawnPoints()
{
    IniFile spawns;
    FilePath spawnsFile = m_levelSettings->GetSpawnsFile();
    if (!spawnsFile.IsValid())
        spawnsFile = FilePath::CreateConfigFilePath(String("spawns.ini"));
    // A spawns file that cannot be read does not stop the step: the objects are still handed on,
    // with null in place of the settings.
    const bool spawnsLoaded = spawns.Load(spawnsFile, false, true);
    SceneManager* const scene = GetEngine().GetSceneManager();
    if (!scene || !scene->GetRootInstance())
        return;
    scene->Update(false);
    LevelInstance::ObjectHandleList handles;
    scene->GetRootInstance()->CollectObjects(handles, true);
    Vector<Object*, MemoryBudgets::Game> objects;
    for (const ObjectHandle handle : handles) {
        // Handles that no longer resolve are dropped, so the list holds no null pointers. The raw
        // pointers are kept for the one call below.
        if (Object* const object = handle.GetPtr())
            objects.PushBack(object);
    }
    ReadSpawnPointsOf(objects.GetData(), objects.GetSize(), spawnsLoaded ? &spawns : nullptr,
                      static_cast<CorvaneCamera*>(GetCamera()), *m_spawnManager);
}

// The templates the level's pickups and effects are made from, each only when its settings were loaded.
void CorvaneGameApp::CreatePersistentObjects()
{
    // Built on the first call and kept for later levels.
    static const FilePath oilPool = FilePath::CreateConfigFilePath(String(OilPoolTemplate));
    const ContentLoadManager* const content = GetEngine().GetContentLoadManager();
    SceneManager* const scene = GetEngine().GetSceneManager();
    if (!content || !scene)
        return;
    const HString settingsType(TemplateContentType);
    // Nothing is loaded at this point. A template whose file is not in the loaded state is skipped
    // without a message, so the file has to be requested during the preload.
    if (content->GetState(settingsType, ContentId(oilPool)) == ContentState::Loaded)
        CreateObjectFromTemplate(*scene, oilPool, true, HString(OilPoolTemplate));
    for (const HString pickup : m_levelSettings->GetPickupTypeNames()) {
        // A pickup type named Ammo gives the path Pickups\Ammo.ini under the config files.
        String path("Pickups\\");
        path += String(pickup);
        path += ".ini";
        const FilePath file = FilePath::CreateConfigFilePath(path);
        if (content->GetState(settingsType, ContentId(file)) == ContentState::Loaded)
            CreateObjectFromTemplate(*scene, file, true, pickup);
    }
}

// After the level's objects exist: their components finish loading, the spawn manager orders the checkpoints
// and collects the player spawn points, and the players' last average position is where the first of them spawns.
void CorvaneGameApp::FinishLevelLoad()
{
    if (const SceneManager* const scene = GetEngine().GetSceneManager(); scene && scene->GetRootInstance()) {
        LevelInstance::ObjectHandleList objects;
        scene->GetRootInstance()->CollectObjects(objects, true);
        for (const ObjectHandle handle : objects) {
            if (Object* const object = handle.GetPtr())
                object->OnPostLoad();
        }
    }
    m_spawnManager->OnLevelLoaded();
    RefreshDamageNumberDepth();
    const Object* const spawn = GetPlayerStartObject(0);
    m_lastAveragePlayerPosition = spawn ? spawn->GetPosition() : Vector3D::Zero;
    if (m_ownHUD)
        m_ownHUD->Refresh();
}

// Keeps the y of the first player's start object: a start at (4, 2.5, 9) gives 2.5, and no start
// object gives 0. FinishLevelLoad must have run, since the start points are gathered there.
void CorvaneGameApp::SetPlayerPlaneFromSpawn()
{
    const Object* const spawn = GetPlayerStartObject(0);
    m_playerPlaneY = spawn ? spawn->GetPosition().y : 0.0f;
}

// Ends the level's effects and destroys every level object before its physics scene goes, so that nothing
// is left pointing into the scene the next level replaces.
void CorvaneGameApp::EndLevel(const bool keepPendingMission, const bool changeLevel)
{
    // The flags drop before anything is destroyed, so code reached during the teardown already
    // sees the level as inactive.
    m_levelActive = false;
    m_playTimeCounting = false;
    ResetProgressSentFlags();
    if (auto* const camera = static_cast<CorvaneCamera*>(GetCamera()))
        camera->ClearLevelCameras();
    if (m_fxManager)
        m_fxManager->DestroyAllFx();
    m_hazardDamageQueue.Clear();
    m_survivalWavesActive = false;
    Player::DestroyAll();
    ResetComboMeter();
    DropLevelMusicCues();
    if (SceneManager* const scene = GetEngine().GetSceneManager())
        scene->ClearScene();
    if (PhysXManager* const physics = GetEngine().GetPhysicsManager())
        physics->DestroyScene();
    // Skipped only when the pending mission is kept and the level does not change. The other three
    // combinations of the flags reset the material parameters and the spawn manager and count as a
    // reset.
    if (!keepPendingMission || changeLevel) {
        if (Renderer* const renderer = GetEngine().GetRenderer())
            renderer->ResetGlobalMaterialParameters();
        if (m_spawnManager)
            m_spawnManager->Reset();
        ++m_levelResetCount;
    }
    // Without a level change the content stays loaded, ready for the same level to start again.
    if (changeLevel)
        UnloadLevelContent();
    // The pending key is what LoadLevelSettings reads, so it has to survive here when the caller
    // wants that mission loaded next.
    if (!keepPendingMission && m_adventureList)
        m_adventureList->ClearPendingMissionKey();
    Unpause();
    SetLevelState(LevelState::Idle);
}

void CorvaneGameApp::UnloadLevelContent()
{
    // One mask covers both groups. Content in the persistent preload group is not named, so it
    // remains for the next level.
    if (ContentLoadManager* const content = GetEngine().GetContentLoadManager())
        content->UnloadContent(GetContentGroupMask(HString("MetaGui"), HString(LevelContentGroup)));
    ++m_levelContentUnloadCount;
}

// The localised name of the difficulty of the pending mission's adventure.
void CorvaneGameApp::GetLocalizedDifficultyName(String& name) const
{
    // Uses the pending key because ShowLoadingScreen fills its other texts from that same key.
    // Without an adventure list the difficulty is 0.
    const std::uint32_t difficulty =
        m_adventureList ? m_adventureList->GetAdventureDifficulty(GetPendingMissionKey().GetAdventureName()) : 0u;
    const char* const token = GetDifficultyNameToken(static_cast<std::int32_t>(difficulty));
    const LocManager* const loc = LocManager::GetInstance();
    // Without a localisation manager the raw token is given instead of an empty name.
    name = loc ? loc->Localize(HString(token)) : String(token);
}

} // namespace Kestrum
