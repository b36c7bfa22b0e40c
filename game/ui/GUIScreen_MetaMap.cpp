#include "game/ui/GUIScreen_MetaMap.h"

#include "core/memory/MemoryManager.h"
#include "engine/gui/GUIManager.h"
#include "game/ui/GUIMetaMapWorld.h"

#include <cstdio>

namespace Kestrum {

namespace {

MetaMapWorld* s_worldForTests = nullptr;

} // namespace

const char* const GUIScreen_MetaMap::SoundKeys[SoundCount] = {
    "WorldMapEngineStartEvent", "WorldMapAppearEvent",       "WorldMapSelectEvent",
    "WorldMapDifficultyEvent",  "WorldMapBackEvent",         "WorldMapRolloverEvent",
    "AdventureRolloverEvent",   "AdventureIconsAppearEvent", "AdventureSelectEvent",
    "AdventureDifficultyEvent", "AdventureBackEvent",        "AdventureLeaderboardEvent",
};

void GUIScreen_MetaMap::SetWorldForTests(MetaMapWorld* const world)
{
    s_worldForTests = world;
}

GUIScreen_MetaMap::GUIScreen_MetaMap()
    : m_world(s_worldForTests ? s_worldForTests : &GetGameMetaMapWorld())
{
}

GUIScreen_MetaMap::~GUIScreen_MetaMap()
{
    SetDriver(NoDriver);
}

void GUIScreen_MetaMap::Advance(const float seconds)
{
    GUIScreenModal::Advance(seconds);
}

void GUIScreen_MetaMap::SetDriver(const std::int32_t user)
{
    m_driver = user;
}

void GUIScreen_MetaMap::LoadSoundEvents() {}
void GUIScreen_MetaMap::PlaySoundEvent(std::int32_t) {}
void GUIScreen_MetaMap::PlayTravelSound() {}
void GUIScreen_MetaMap::StopTravelSound() {}
void GUIScreen_MetaMap::EndTutorial() {}
void GUIScreen_MetaMap::Select(HString) {}
void GUIScreen_MetaMap::Back() {}
void GUIScreen_MetaMap::OnMouseOver(HString) {}
void GUIScreen_MetaMap::OnAnalogStickNavigation(const FlashValue&) {}
void GUIScreen_MetaMap::OnPathNavigationComplete() {}
void GUIScreen_MetaMap::ChangeDifficulty(std::int32_t) {}
void GUIScreen_MetaMap::ViewLeaderboard() {}
void GUIScreen_MetaMap::SelectPrevious() {}
void GUIScreen_MetaMap::SelectNext() {}
void GUIScreen_MetaMap::SelectAdventure(const HString name)
{
    m_selectedAdventure = name;
}
MissionKey GUIScreen_MetaMap::GetSelectedMissionKey() const
{
    return MissionKey();
}
HString GUIScreen_MetaMap::GetFirstEnabledAdventure() const
{
    return HString();
}
bool GUIScreen_MetaMap::DriverHasMissionStars(const MissionKey&) const
{
    return false;
}
bool GUIScreen_MetaMap::IsMissionNodeSelectable(std::int32_t) const
{
    return false;
}
bool GUIScreen_MetaMap::CanConfirmMissionNode(std::int32_t) const
{
    return false;
}
void GUIScreen_MetaMap::RunFirstFrameSetup() {}
void GUIScreen_MetaMap::CollectAdventures(std::int32_t) {}
PlayerProfile* GUIScreen_MetaMap::FindDriverProfile() const
{
    return m_world->FindPlayerProfile(m_driver);
}
const Adventure* GUIScreen_MetaMap::FindAdventure(HString) const
{
    return nullptr;
}
MissionKey GUIScreen_MetaMap::GetDriverMissionKey() const
{
    return MissionKey();
}

String GUIScreen_MetaMap::GetAdventureClipName(const HString adventureName)
{
    const std::int32_t number = GetAdventureNumber(adventureName);
    String name;
    if (number >= 1 && number <= AdventureClipCount)
        name.Printf("Adventure%02d", number);
    return name;
}

std::int32_t GUIScreen_MetaMap::GetDifficultyForAdventureNumber(const std::int32_t number)
{
    if (number < 1 || number > AdventureClipCount)
        return -1;
    return (number - 1) / AdventuresPerPath;
}

const char* GUIScreen_MetaMap::GetDifficultyLabel(const std::int32_t difficulty)
{
    static const char* const Labels[DifficultyCount] = {"normal", "hard", "insane"};
    return difficulty >= 0 && difficulty < DifficultyCount ? Labels[difficulty] : Labels[0];
}

GUIScreen_MetaMap* FindMetaMapScreen(GUIManager& gui)
{
    return dynamic_cast<GUIScreen_MetaMap*>(gui.FindScreen(String(GUIScreen_MetaMap::ScreenName)));
}

GUIScreen_MetaMap* FindMetaMapScreen()
{
    GUIManager* const gui = GUIManager::GetInstance();
    return gui ? FindMetaMapScreen(*gui) : nullptr;
}

bool ShowMetaMapScreen(std::int32_t)
{
    return false;
}

void ShowMetaMapScreenForFirstUser()
{
    ShowMetaMapScreen(0);
}

} // namespace Kestrum
