/*
 * Gives campfire tracks their shared lookups and supplies an effects manager with the factories
 * that create them. A track resolves its moment once, at construction, from the effect instance's
 * user data; slot and anchor lookups then go through that pointer and yield null without it.
 * Registration walks a fixed table whose rows pair a type name with a function that adds the
 * matching factory. Factories enter a process-wide list when constructed and leave it when
 * destroyed, and each row consults that list before adding.
 */
#include "game/level/campfire/CampfireTrack.h"

#include "fx/engine/FxFactory.h"
#include "fx/engine/FxManager.h"
#include "fx/engine/FxUserData.h"
#include "fx/runtime/Property.h"
#include "game/level/campfire/CampfireActorStateTracks.h"
#include "game/level/campfire/CampfireCameraTrack.h"
#include "game/level/campfire/CampfireEnvironmentTracks.h"
#include "game/level/campfire/CampfireMoment.h"
#include "game/level/campfire/CampfireMotionTracks.h"
#include "game/level/campfire/CampfireSceneTracks.h"
#include "game/level/campfire/CampfireSpawnTracks.h"
#include "game/settings/ContentName.h"
#include "online/NetworkManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Kestrum {

CampfireMoment* GetCampfireMomentFromUserData(void* const userData)
{
    return userData ? FxUserDataAs<CampfireMoment>(userData) : nullptr;
}

CampfireTrack::CampfireTrack(const Lumora::ComponentCreationRecord& creation, void* const userData)
    : FxComponentBase(creation), m_pMoment(GetCampfireMomentFromUserData(userData))
{
}

ICampfireActor* CampfireTrack::GetActorInSlot(const std::int32_t slot) const
{
    // An unbound slot property reads as 15, which fails the 0-13 check, so callers can pass
    // ReadActorSlotProperty's result straight in.
    return m_pMoment && IsValidCampfireActorSlot(slot) ? m_pMoment->GetActor(slot) : nullptr;
}

Object* CampfireTrack::GetAnchorInSlot(const std::int32_t anchor) const
{
    return m_pMoment && IsValidCampfireAnchor(anchor) ? m_pMoment->GetAnchorObject(anchor) : nullptr;
}

std::int32_t CampfireTrack::ReadActorSlotProperty(const Lumora::BaseProperty& property)
{
    // Bound without a value gives 0, a usable slot; only an unbound property gives the invalid
    // index.
    return property.IsBound() ? property.GetIntValue(0) : InvalidCampfireActorSlot;
}

std::int32_t CampfireTrack::ReadAnchorProperty(const Lumora::BaseProperty& property)
{
    return property.IsBound() ? property.GetIntValue(0) : InvalidCampfireAnchor;
}

String CampfireTrack::GetSlotName(const std::int32_t slot)
{
    if (IsValidCampfireActorSlot(slot))
        return CampfireMoment::GetActorSlotName(slot);
    // The longest text, "slot -2147483648", needs 17 bytes with its terminator, so 32 never
    // truncates.
    char text[32];
    std::snprintf(text, sizeof(text), "slot %d", static_cast<int>(slot));
    return String(text);
}

bool CampfireTrack::IsAuthority(const NetworkManager* const network)
{
    return !network || network->IsServer();
}

namespace {

// The campfire factories alive, each with the manager it was handed to, so that registering again with the same
// manager adds nothing. A manager deletes its factories when it shuts down, which takes them off this list.
class CampfireFactoryEntry {
public:
    // A base that is not a template, so one list can hold the factories of different track types.
    virtual ~CampfireFactoryEntry() = default;
    virtual const char* GetCampfireTypeName() const = 0;
    const FxManager* owner = nullptr;
};

// Kept for the whole process: a manager may delete its factories during static destruction.
std::vector<const CampfireFactoryEntry*>& LiveCampfireFactories()
{
    static auto* const live = new std::vector<const CampfireFactoryEntry*>();
    return *live;
}

template <typename T>
class CampfireFxFactory final : public FxFactory<T>, public CampfireFactoryEntry {
public:
    explicit CampfireFxFactory(const FxManager& manager)
    {
        owner = &manager;
        LiveCampfireFactories().push_back(this);
    }
    ~CampfireFxFactory() override
    {
        auto& live = LiveCampfireFactories();
        // The comparison converts this to the same base pointer the constructor stored, so the
        // addresses match despite the two base classes.
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
    }
    const char* GetCampfireTypeName() const override { return T::kFxTypeName; }
};

bool ManagerHasCampfireFactory(const FxManager& manager, const char* const typeName)
{
    // Both owner and name must match: a second manager still gets its own full set.
    for (const CampfireFactoryEntry* const entry : LiveCampfireFactories())
        if (entry->owner == &manager && std::strcmp(entry->GetCampfireTypeName(), typeName) == 0)
            return true;
    return false;
}

template <typename T>
void AddCampfireFactory(FxManager& manager)
{
    // The check is made per type, so a partly filled manager receives just what it lacks. Type
    // names must stay unique: a track repeating an earlier row's name would be skipped silently.
    if (!ManagerHasCampfireFactory(manager, T::kFxTypeName))
        manager.AddFactory(new (MemoryBudgets::TBD) CampfireFxFactory<T>(manager));
}

struct CampfireFactoryRow {
    const char* typeName;
    void (*add)(FxManager& manager);
};

template <typename T>
constexpr CampfireFactoryRow CampfireRow()
{
    // Name and function come from the same T, so a row cannot pair one track's name with another's
    // factory.
    return CampfireFactoryRow{T::kFxTypeName, &AddCampfireFactory<T>};
}

// The fixed order of the campfire tracks: "AttachActorToObject", "AnimationController", "CameraController",
// "ColorCorrection", "EventTrigger", "Fog", "GlobalLighting", "MovementController", "ParticleTrigger",
// "ParticulateAccumulation", "PauseCombat", "PlaySoundEffect", "Precipitation", "SetActorState",
// "SetActorStateFloat", "SpawnRobot", "SpawnQuenFile", "TriggerActorEvent".
const CampfireFactoryRow kCampfireFactoryRows[] = {
    CampfireRow<Campfire_FxAttachActorToObject>(),
    CampfireRow<Campfire_FxAnimationController>(),
    CampfireRow<Campfire_FxCameraController>(),
    CampfireRow<Campfire_FxColorCorrection>(),
    CampfireRow<Campfire_FxEventTrigger>(),
    CampfireRow<Campfire_FxFog>(),
    CampfireRow<Campfire_FxGlobalLighting>(),
    CampfireRow<Campfire_FxMovementController>(),
    CampfireRow<Campfire_FxParticleTrigger>(),
    CampfireRow<Campfire_FxParticulateAccumulation>(),
    CampfireRow<Campfire_FxPauseCombat>(),
    CampfireRow<Campfire_FxPlaySoundEffect>(),
    CampfireRow<Campfire_FxPrecipitation>(),
    CampfireRow<Campfire_FxSetActorStateBool>(),
    CampfireRow<Campfire_FxSetActorStateFloat>(),
    CampfireRow<Campfire_FxSpawnRobot>(),
    CampfireRow<Campfire_FxSpawnQuenFile>(),
    CampfireRow<Campfire_FxTriggerActorEvent>(),
};

} // namespace

FilePath MakeContentPath(const String& text)
{
    // Slashes are unified first because the prefix is spelled with backslashes.
    String path = text.ReplaceAll(String("/"), String("\\"));
    const String prefix("data\\content\\");
    // The search runs on a lowercased copy, but the cut is made in the original, which keeps its
    // case. "D:/Game/Data/Content/levels/a.x" is found at 8; adding the prefix's 13 characters
    // cuts at 21 and leaves "levels\a.x".
    const std::uint32_t found = path.ToLowerASCII().Find(prefix);
    if (found != String::NotFound)
        path = path.Substring(found + prefix.GetSize());
    // Checked after the cut, so a drive letter before the prefix is dropped harmlessly while one
    // in the remainder is refused. A text ending right after the prefix leaves nothing and gives
    // the invalid path.
    if (path.IsEmpty() || !IsLocalContentName(path))
        return FilePath();
    return FilePath::CreateContentFilePath(path);
}

void RegisterCampfireFxFactories(FxManager& manager)
{
    for (const CampfireFactoryRow& row : kCampfireFactoryRows)
        row.add(manager);
}

std::uint32_t GetCampfireFxFactoryCount()
{
    return static_cast<std::uint32_t>(sizeof(kCampfireFactoryRows) / sizeof(kCampfireFactoryRows[0]));
}

const char* GetCampfireFxFactoryTypeName(const std::uint32_t index)
{
    // With 18 rows, index 17 is the last name and 18 gives null, so a caller can also loop until
    // null.
    return index < GetCampfireFxFactoryCount() ? kCampfireFactoryRows[index].typeName : nullptr;
}

} // namespace Kestrum
