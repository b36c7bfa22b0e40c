/*
 * Spawns robots for one level object, from the decision that one is due to its creation, its
 * settings and its copy on client machines. Tick runs the timers and enters due spawners into one
 * bid shared by all of them; PostTick lets the winner spawn, so the Ticks of a frame have to come
 * before its PostTicks. Scripted rows take another path: AddScheduledSpawn queues them and
 * StepSchedule spawns them by the spawner's own clock. LoadSettings must run before OnPostLoad,
 * which resolves the names it read and works out the spawn point.
 */
#include "game/level/SpawnComponent.h"

#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "core/text/HString.h"
#include "core/text/StringUtils.h"
#include "engine/Engine.h"
#include "game/level/AnimatedSpawnerComponent.h"
#include "game/level/ScriptedSpawnSchedule.h"
#include "game/level/SpawnManager.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "game/robots/RobotSpawning.h"
#include "game/services/GameServices.h"
#include "game/settings/GameSettings.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "online/NetworkManager.h"
#include "platform/net/NetworkIDMember.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"
#include "world/scene/SceneManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Kestrum {

namespace {

// Robot type names that travel between machines are at most this long.
constexpr std::size_t SpawnCallMaxTypeNameLength = 64;
// A swap list asks for at most this many robots per spawn.
constexpr std::uint32_t SpawnMaxCopies = 16;
// A spawner's list with more pieces than this is invalid as a whole and falls back to all player
// counts; a wave's list just stops growing.
constexpr std::uint32_t SpawnMaxRelevantPlayerPieces = 16;
constexpr std::uint32_t SpawnMaxWaves = 64;
// The catapult looks this far down for the ground, against the level geometry's collision groups 1, 14, 21.
constexpr float SpawnGroundRayLength = 1000.0f;
constexpr std::uint32_t SpawnGroundGroups = (1u << 1) | (1u << 14) | (1u << 21);
// Rises and flight times up to about this size are treated as zero, which keeps
// ComputeCatapultFlight from dividing by almost nothing.
constexpr float SpawnFlightEpsilon = 0.001f;

std::uint32_t g_refusedClientSpawns = 0;

// The frame's bid, shared by every spawner: the best overdue time so far, its spawner and its copy (-1 regular).
constexpr float NoSpawnBid = -std::numeric_limits<float>::max();
float g_spawnBidBest = NoSpawnBid;
const SpawnComponent* g_spawnBidWinner = nullptr;
std::int32_t g_spawnBidDuplicate = -1;

// On a client the first connection is taken as the host. The connection count is tested first
// because the list may be empty.
bool IsSpawnCallFromHost()
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    return network && !network->IsServer() && network->GetConnectionCount() > 0 &&
           network->GetRPCSender() == network->GetConnections()[0];
}

// The whole trimmed text as a number of that type; no sign for unsigned types, nothing left over.
template <typename T>
bool ParseWholeNumber(const String& text, T& value)
{
    const String trimmed = TrimWhiteSpace(text);
    const char* const begin = trimmed.CStr();
    const char* const end = begin + trimmed.GetSize();
    if (begin == end || *begin == '+')
        return false;
    T parsed{};
    // Parsing stops at the first character that does not fit, so "12x" ends early and is refused.
    // The caller's value is written only on full success.
    const std::from_chars_result result = std::from_chars(begin, end, parsed);
    if (result.ec != std::errc() || result.ptr != end)
        return false;
    value = parsed;
    return true;
}

// Unknown text gives None, a type that never spawns.
SpawnComponent::SpawnType SpawnTypeFromText(const String& text)
{
    static const struct {
        const char* name;
        SpawnComponent::SpawnType type;
    } names[] = {{"Robot", SpawnComponent::SpawnType::Robot},
                 {"SpawnList", SpawnComponent::SpawnType::SpawnList},
                 {"SpawnWaves", SpawnComponent::SpawnType::SpawnWaves},
                 {"Scripted", SpawnComponent::SpawnType::Scripted}};
    for (const auto& entry : names) {
        if (text == String(entry.name))
            return entry.type;
    }
    return SpawnComponent::SpawnType::None;
}

void DefaultPlayerCounts(Vector<std::int32_t, MemoryBudgets::Game>& out)
{
    out.Clear();
    for (std::int32_t count = 1; count <= static_cast<std::int32_t>(SpawnComponent::AllPlayerCounts); ++count)
        out.PushBack(count);
}

SceneManager* SpawnSceneOf(const Object& object)
{
    return dynamic_cast<SceneManager*>(object.GetOwner());
}

// Null when the state service, the physics manager or its scene is absent; ComputeSpawnPosition
// then has no gravity and does not throw.
const PhysXScene* GetSpawnPhysicsScene()
{
    const GameStateService* const state = GameServices::State();
    const PhysXManager* const physics = state ? state->GetEngine().GetPhysicsManager() : nullptr;
    return physics ? physics->GetScene() : nullptr;
}

} // namespace

SpawnComponent::SpawnComponent() : Component(ComponentTypes::Spawn, String("SpawnComponent"))
{
    // In place before any settings are read, so a section without "RelevantPlayers" leaves the
    // spawner relevant for all counts.
    DefaultPlayerCounts(m_relevantPlayers);
}

SpawnComponent::~SpawnComponent()
{
    // A winner that goes before its PostTick must not hold the bid for good.
    if (g_spawnBidWinner == this)
        ResetFrameBid();
    // No robot reports to a spawner that is gone.
    const Object* const owner = GetOwner();
    // Only robots still pointing at this owner are released; one whose spawner has since changed
    // keeps its new one.
    for (const ObjectHandle handle : m_liveList) {
        Object* const object = handle.GetPtr();
        auto* const robot = object ? dynamic_cast<Robot*>(object->GetGameComponent()) : nullptr;
        if (robot && owner && robot->GetSpawner() == owner)
            robot->SetSpawner(nullptr);
    }
}

void SpawnComponent::BindRemoteCalls()
{
    if (NetworkManager* const network = NetworkManager::GetInstance())
        network->BindRPC<RPCNames::SpawnComponent_ClientSpawnRobot>(&SpawnComponent::ClientSpawnRobot);
}

// Settings.

bool SpawnComponent::ParsePoints(const String& text, const std::uint32_t playerCount, std::uint32_t& points)
{
    // One number serves all player counts, four serve one to four players. The pieces 10, 20, 30
    // and 40 give 30 for three players, a count of 0 reads the first and a count of 7 the last. On
    // failure the caller's points stay as they are.
    Vector<String, MemoryBudgets::Game> pieces;
    if (!SplitString(text, pieces) || (pieces.GetSize() != 1 && pieces.GetSize() != AllPlayerCounts))
        return false;
    std::uint32_t values[AllPlayerCounts] = {};
    for (std::uint32_t i = 0; i < pieces.GetSize(); ++i) {
        if (!ParseWholeNumber(pieces[i], values[i]))
            return false;
    }
    if (pieces.GetSize() == 1) {
        points = values[0];
        return true;
    }
    const std::uint32_t count = playerCount < 1 ? 1 : (playerCount > AllPlayerCounts ? AllPlayerCounts : playerCount);
    points = values[count - 1];
    return true;
}

void SpawnComponent::ParseRelevantPlayers(const String& text, Vector<std::int32_t, MemoryBudgets::Game>& out)
{
    // The pieces are collected apart from the result, because a single bad one discards them all
    // and makes the spawner relevant for every count from 1 to 4.
    Vector<String, MemoryBudgets::Game> pieces;
    Vector<std::int32_t, MemoryBudgets::Game> counts;
    bool valid = SplitString(text, pieces) && pieces.GetSize() <= SpawnMaxRelevantPlayerPieces;
    for (std::uint32_t i = 0; valid && i < pieces.GetSize(); ++i) {
        std::int32_t count = 0;
        valid = ParseWholeNumber(pieces[i], count);
        counts.PushBack(count);
    }
    if (!valid) {
        DefaultPlayerCounts(out);
        return;
    }
    out.Clear();
    for (const std::int32_t count : counts)
        out.PushBack(count);
}

void SpawnComponent::ReadWaves(const IniSection& section)
{
    m_waves.Clear();
    Vector<String, MemoryBudgets::Game> entries;
    if (!section.GetValue(String("Waves"), entries))
        return;
    const LevelService* const level = GameServices::Level();
    for (const String& entry : entries) {
        // Only waves that were kept count towards the limit; entries dropped further down do not
        // use it up.
        if (m_waves.GetSize() >= SpawnMaxWaves) {
            std::fprintf(stderr, "Level: spawner \"%s\" keeps its first %u waves\n", m_sectionName.CStr(),
                         static_cast<unsigned>(SpawnMaxWaves));
            break;
        }
        IniSection table(String("Wave"));
        if (!table.ParseInlineTable(entry))
            continue;
        Wave wave;
        DefaultPlayerCounts(wave.relevantPlayers);
        String relevant;
        if (table.GetValue(String("RelevantPlayers"), relevant)) {
            // Parentheses removed; pieces that are not numbers are skipped.
            relevant = relevant.ReplaceAll(String("("), String()).ReplaceAll(String(")"), String());
            Vector<String, MemoryBudgets::Game> pieces;
            // Once the key is present, the defaults no longer apply. A list without a single
            // number stays empty, so the wave is relevant for no player count and AdvanceWave
            // passes over it unless it is the first.
            wave.relevantPlayers.Clear();
            if (SplitString(relevant, pieces)) {
                for (const String& piece : pieces) {
                    std::int32_t count = 0;
                    if (ParseWholeNumber(piece, count) && wave.relevantPlayers.GetSize() < SpawnMaxRelevantPlayerPieces)
                        wave.relevantPlayers.PushBack(count);
                }
            }
        }
        table.GetValue(String("SpawnList"), wave.spawnList);
        String points;
        // Parsed in 64 bits so that a number too large for the 32-bit points is recognised by the
        // range test instead of being cut. Zero, negative and oversized values leave the wave's
        // default.
        std::int64_t wavePoints = 0;
        if (table.GetValue(String("Points"), points) && ParseWholeNumber(points, wavePoints) && wavePoints > 0 &&
            wavePoints <= std::numeric_limits<std::uint32_t>::max())
            wave.points = static_cast<std::uint32_t>(wavePoints);
        table.GetValue(String("InitialDelay"), wave.initialDelay);
        table.GetValue(String("Interval"), wave.interval);
        if (!std::isfinite(wave.initialDelay) || !std::isfinite(wave.interval))
            continue;
        // A wave without points or with a list the level does not hold is left out.
        if (wave.points == 0 || !level || !level->GetLevelSettings().GetSpawnList(wave.spawnList))
            continue;
        m_waves.PushBack(wave);
    }
}

void SpawnComponent::LoadSettings(const IniSection& section)
{
    Component::LoadSettings(section);
    m_sectionName = section.GetName();
    String type;
    m_type = section.GetValue(String("Type"), type) ? SpawnTypeFromText(type) : SpawnType::None;
    section.GetValue(String("SpawnListName"), m_spawnListName);
    String points;
    // The choice among four numbers is made now, with the player count at load time. A later
    // change of that count does not alter the points.
    if (section.GetValue(String("Points"), points) && !ParsePoints(points, GetGameplayPlayerCount(), m_points))
        std::fprintf(stderr, "Level: spawner \"%s\" \"Points\" \"%s\" is not one or four unsigned numbers\n",
                     m_sectionName.CStr(), points.CStr());
    section.GetValue(String("SubType"), m_subType);
    section.GetValue(String("Interval"), m_interval);
    section.GetValue(String("InitialDelay"), m_initialDelay);
    section.GetValue(String("Max"), m_max);
    section.GetValue(String("MaxAlive"), m_maxAlive);
    section.GetValue(String("FaceLeft"), m_faceLeft);
    section.GetValue(String("ActivateRadius"), m_activateRadius);
    // The timer is derived from these values and only ever added to, so a NaN let in here would
    // stay in it until the next spawn.
    if (!std::isfinite(m_interval))
        m_interval = 0.0f;
    if (!std::isfinite(m_initialDelay))
        m_initialDelay = 0.0f;
    if (!std::isfinite(m_activateRadius))
        m_activateRadius = DefaultActivateRadius;
    m_robotTags.Clear();
    section.GetValue(String("RobotTags"), m_robotTags);
    String relevant;
    if (section.GetValue(String("RelevantPlayers"), relevant))
        ParseRelevantPlayers(relevant, m_relevantPlayers);
    section.GetValue(String("PatrolPath"), m_patrolPathName);
    section.GetValue(String("InitialState"), m_initialState);
    // The key with the longer name wins, and the plain one is read only when it gives nothing. The
    // anchor below follows the same order.
    m_hasMovementRange = section.GetValue(String("SuppressorMovementRangeFromSpawn"), m_movementRange) ||
                         section.GetValue(String("MovementRangeFromSpawn"), m_movementRange);
    if (!section.GetValue(String("SuppressorMovementRangeAnchor"), m_movementAnchorName))
        section.GetValue(String("MovementRangeAnchor"), m_movementAnchorName);
    section.GetValue(String("RetreatAnchor"), m_retreatAnchorName);
    section.GetValue(String("CatapultFromObject"), m_catapultObjectName);
    // A named object switches the catapult on before anyone knows whether it exists;
    // ResolveObjectNames switches it off again if not. "CatapultOffset" is read only when no
    // object is named.
    m_catapultOn = !m_catapultObjectName.IsEmpty();
    if (!m_catapultOn) {
        m_hasCatapultOffset = section.GetValue(String("CatapultOffset"), m_catapultOffset) && m_catapultOffset.IsFinite();
        m_catapultOn = m_hasCatapultOffset;
    }
    section.GetValue(String("HideCatapultFromObject"), m_hideCatapultObject);
    if (m_catapultOn) {
        // Without its own value the apex equals the launch height, so the robot drops without
        // rising first. For a named object the offset is not known yet, and ResolveObjectNames
        // repeats this default.
        m_hasApexOffset = section.GetValue(String("CatapultApexOffset"), m_apexOffset) && std::isfinite(m_apexOffset);
        if (!m_hasApexOffset)
            m_apexOffset = m_catapultOffset.z;
    }
    section.GetValue(String("FlyerMovementVolume"), m_flyerVolumeName);
    section.GetValue(String("KillboxMember"), m_killboxMember);
    if (m_type == SpawnType::SpawnWaves)
        ReadWaves(section);
    // Cleared first so that a reload without "AttachTarget" does not keep the old target.
    m_attachTargetName = String();
    m_attachTargetSettings = AttachedObjectSettings();
    IniSection attach(String("AttachTarget"));
    if (section.GetValue(String("AttachTarget"), attach)) {
        attach.GetValue(String("Object"), m_attachTargetName);
        String attachment;
        if (attach.GetValue(String("Attachment"), attachment))
            m_attachTargetSettings.Load(attachment);
    }
    section.GetValue(String("AnimatedSpawnerObjectName"), m_animatedSpawnerName);
    section.GetValue(String("ScriptedSpawnCost"), m_scriptedSpawnCost);
    // An owner with the short name "GateA" adds the tag "SpawnedBy_GateA" to the robots made here.
    if (const Object* const owner = GetOwner()) {
        String tag("SpawnedBy_");
        tag += owner->GetShortName();
        m_robotTags.PushBack(tag);
    }
    // The first wave's interval replaces the spawner's, while its delay is added to the spawner's
    // own. Delays of 2 and 3 seconds make the first robot wait 5.
    if (!m_waves.IsEmpty()) {
        m_interval = m_waves.Front().interval;
        m_initialDelay += m_waves.Front().initialDelay;
    }
    // Started this far along, the timer reaches the interval after the initial delay alone. With
    // an interval of 10 and a delay of 3 it starts at 7 and gets to 10 after three seconds; after
    // a spawn it starts from 0.
    m_timer = m_interval - m_initialDelay;
    // Makes CreateSpawnedRobotWithId look the names up itself if a robot is asked for before
    // OnPostLoad.
    m_namesResolved = false;
    // Until the object's merged data replaces them, robots read the spawner's own section.
    SetRobotData(&section);
    JoinOnlineComponent();
    BindRemoteCalls();
}

void SpawnComponent::JoinOnlineComponent()
{
    Object* const owner = GetOwner();
    if (!owner)
        return;
    auto* online = static_cast<OnlineComponent*>(owner->GetOnlineComponent());
    // Remembered because the ids are assigned differently at the end for a component made here and
    // for one that was already on the owner.
    const bool created = online == nullptr;
    if (created) {
        online = new (MemoryBudgets::Network) OnlineComponent();
        owner->SetOnlineComponent(online);
    }
    if (online->IsSubObjectSlotUsed(NetworkSubObject)) {
        Net::NetworkIDObject* const subObject = online->GetNetworkObject(NetworkSubObject);
        // The slot may hold this spawner either as a Component pointer or as its own type, and the
        // two addresses can differ. Either one means the slot is already this spawner's; another
        // parent keeps it.
        if (subObject->GetParent() != static_cast<void*>(static_cast<Component*>(this)) &&
            subObject->GetParent() != static_cast<void*>(this)) {
            std::fprintf(stderr, "Level: spawner \"%s\" on \"%s\": network sub-object 16 is taken\n",
                         m_sectionName.CStr(), owner->GetName().CStr());
            return;
        }
    } else {
        // The slot is filled before any ids are assigned below, so that the spawner's sub-object
        // is there to receive one.
        online->SetNetworkObject(NetworkSubObject, this);
    }
    // The remote calls find the spawner by its class.
    if (Net::NetworkIDObject* const subObject = online->GetNetworkObject(NetworkSubObject))
        subObject->SetParent(this);
    // A spawner's own online component takes its static ids at once; one that joins an existing component (a
    // robot's, a networked level object's) takes the owner's ids, or a static id of its own while the level is
    // built when those were handed out already.
    if (created)
        online->AssignNetworkIDs(true);
    else if (AreStaticNetworkIDsEnabled() && online->GetReplicationId() != NoNetworkObjectId)
        AssignStaticNetworkID(*online->GetNetworkObject(NetworkSubObject));
}

// Joining may be repeated: a slot that already holds this spawner is not filled a second time.
void SpawnComponent::FinishSetup()
{
    JoinOnlineComponent();
}

// Null unless the slot belongs to this very spawner. SpawnRobotByName and SendLiveRobotsTo take
// null as a reason to send nothing.
Net::NetworkIDObject* SpawnComponent::GetRemoteCallTarget()
{
    const Object* const owner = GetOwner();
    const auto* const online = owner ? static_cast<const OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    Net::NetworkIDObject* const subObject = online ? online->GetNetworkObject(NetworkSubObject) : nullptr;
    if (!subObject || subObject->GetParent() != static_cast<void*>(static_cast<Component*>(this)))
        return nullptr;
    // A robot binds the slot without knowing the spawner's class: the calls find it only once it is typed.
    if (subObject->GetParentType() != Net::NetworkTypeTag<SpawnComponent>())
        subObject->SetParent(this);
    return subObject;
}

void SpawnComponent::SetRobotData(const IniSection* const properties)
{
    // The section is written out as text and parsed again, so the robots' data is independent of
    // the section passed in. Null clears both the data and the name.
    m_robotData.Clear();
    m_userPropertiesName = properties ? properties->GetName() : String();
    if (properties)
        m_robotData.ParseText(properties->ToString(), m_userPropertiesName, false);
}

// Post-load.

void SpawnComponent::OnPostLoad()
{
    Component::OnPostLoad();
    Object* const owner = GetOwner();
    if (!owner)
        return;
    owner->SetHidden(true);
    // Has to precede ComputeSpawnPosition, because a catapult given by object name gets its offset
    // here.
    ResolveObjectNames();
    // The robots read the object's merged data; the spawner's section stays among it under its name.
    IniFile merged;
    if (owner->GetSettings(merged)) {
        merged.Merge(m_robotData, false);
        m_robotData = merged;
    }
    ComputeSpawnPosition();
    // Scripted spawners need no player nearby; the times of their rows decide.
    if (m_type == SpawnType::Scripted)
        m_activated = true;
}

// The origin stands in for an anchor that is missing, so HandOverToBehavior asks HasRetreatAnchor
// before using the result.
Vector3D SpawnComponent::GetRetreatAnchor() const
{
    const Object* const anchor = m_retreatAnchor.GetPtr();
    return anchor ? anchor->GetPosition() : Vector3D();
}

void SpawnComponent::ResolveObjectNames()
{
    // Set even when there is no scene, so the lookup is not repeated for each robot. The earlier
    // results are cleared next, so a name that no longer resolves leaves nothing stale.
    m_namesResolved = true;
    m_patrolPath = nullptr;
    m_hasFlyerVolume = false;
    m_retreatAnchor = ObjectHandle();
    m_movementAnchor = ObjectHandle();
    m_attachTarget = ObjectHandle();
    m_animatedSpawner = ObjectHandle();
    const Object* const owner = GetOwner();
    const SceneManager* const scene = owner ? SpawnSceneOf(*owner) : nullptr;
    if (!scene)
        return;
    const String& context = owner->GetPath();
    const auto unresolved = [this](const char* key, const String& name) {
        std::fprintf(stderr, "Robots: spawner \"%s\" %s \"%s\" names nothing\n", m_sectionName.CStr(), key,
                     name.CStr());
    };
    // An empty name means the setting was not given and is passed over quietly; a name that finds
    // no object is logged.
    const auto find = [&](const char* key, const String& name) -> Object* {
        if (name.IsEmpty())
            return nullptr;
        Object* const found = SceneManager::FindObjectNear(*owner, name);
        if (!found)
            unresolved(key, name);
        return found;
    };
    // The offset is the object's position relative to the owner. An object 300 above the spawner
    // gives an offset height of 300, which is also the apex unless "CatapultApexOffset" was read.
    if (Object* const catapult = find("CatapultFromObject", m_catapultObjectName)) {
        m_catapultOffset = catapult->GetPosition() - owner->GetPosition();
        m_hasCatapultOffset = true;
        if (m_hideCatapultObject)
            catapult->SetHidden(true);
        if (!m_hasApexOffset)
            m_apexOffset = m_catapultOffset.z;
    } else if (!m_catapultObjectName.IsEmpty()) {
        // The object it names is not there: no catapult.
        m_catapultOn = false;
    }
    if (!m_patrolPathName.IsEmpty()) {
        m_patrolPath = scene->FindCurve(m_patrolPathName, context, true);
        if (!m_patrolPath)
            unresolved("PatrolPath", m_patrolPathName);
    }
    if (const Object* const anchor = find("MovementRangeAnchor", m_movementAnchorName))
        m_movementAnchor = anchor->GetHandle();
    if (const Object* const anchor = find("RetreatAnchor", m_retreatAnchorName))
        m_retreatAnchor = anchor->GetHandle();
    if (const Object* const volume = find("FlyerMovementVolume", m_flyerVolumeName)) {
        // The level keeps each object's bounds in the world's frame; the box's depth is centred on the play plane.
        AABB box = volume->GetBounds();
        const LevelService* const level = GameServices::Level();
        const float plane = level ? level->GetPlayerPlaneY() : 0.0f;
        // The box keeps its depth but moves onto the play plane. A volume from y 20 to 60 has a
        // half depth of 20 and, with the plane at 0, ends up from -20 to 20.
        const float halfDepth = (box.max.y - box.min.y) * 0.5f;
        box.min.y = plane - halfDepth;
        box.max.y = plane + halfDepth;
        m_flyerVolume = box;
        m_hasFlyerVolume = true;
    }
    if (const Object* const target = find("AttachTarget", m_attachTargetName)) {
        // A robot that will hang on a target is not thrown, so this overrides a catapult found
        // above.
        m_attachTarget = target->GetHandle();
        m_catapultOn = false;
    }
    if (const Object* const door = find("AnimatedSpawnerObjectName", m_animatedSpawnerName)) {
        // Only an object whose game component is an animated spawner counts as a door. Its lead
        // time decides how long before a spawn the door opens.
        if (const auto* const animated = dynamic_cast<const AnimatedSpawnerComponent*>(door->GetGameComponent())) {
            m_animatedSpawner = door->GetHandle();
            SetAnimatedSpawnerLeadTime(animated->GetTimeBeforeSpawnToPlayAnimation());
        }
    }
    // Starts from closed, so that the next request to open counts as a change.
    m_animatedSpawnerOpen = false;
}

SpawnComponent::CatapultFlight SpawnComponent::ComputeCatapultFlight(const Vector3D& ground, const Vector3D& offset,
                                                                     const float apexHeight, const float gravityUp)
{
    CatapultFlight flight;
    flight.position = ground;
    const Vector3D launch = ground + offset;
    // Gravity has to point down: zero would divide by zero below, and the negated test catches NaN
    // too. The flight returned here keeps the ground point as its position and is not marked as
    // thrown.
    if (!(gravityUp < 0.0f) || !launch.IsFinite() || !std::isfinite(apexHeight))
        return flight;
    // The rise from launch point to apex fixes the upward speed v, and the way down to the ground
    // fixes the time t. With gravity -10, an offset of (30, 0, 40) and an apex of 45, h is 5 and v
    // is 10; d is -40, so t is (30 + 10) / 10 = 4 seconds. The robot then crosses x at -30 / 4 =
    // -7.5.
    const float h = apexHeight - offset.z;
    // An apex at or below the launch point gives no upward speed, which also keeps the square root
    // away from negative values.
    const float v = h >= SpawnFlightEpsilon ? std::sqrt(-2.0f * gravityUp * h) : 0.0f;
    const float d = ground.z - launch.z;
    const float t = (std::sqrt(v * v + 2.0f * gravityUp * d) + v) / -gravityUp;
    // A launch point too deep below the ground makes the root negative and t a NaN. With gravity
    // -10, no rise and d at 10, the root would be of -200.
    if (!std::isfinite(t) || !std::isfinite(v) || t < 0.0f)
        return flight;
    flight.position = launch;
    flight.flightTime = t;
    flight.thrown = true;
    // With almost no flight time there is no distance to spread over it, so only the upward speed
    // remains.
    if (std::fabs(t) <= SpawnFlightEpsilon) {
        flight.velocity = Vector3D(0.0f, 0.0f, v);
    } else {
        const Vector3D across = (ground - launch) * (1.0f / t);
        flight.velocity = Vector3D(across.x, across.y, v);
    }
    return flight;
}

void SpawnComponent::ComputeSpawnPosition()
{
    const Object* const owner = GetOwner();
    if (!owner)
        return;
    const Vector3D here = owner->GetPosition();
    // These values describe a spawn without a throw and stay in force when the catapult is off.
    m_spawnPosition = here;
    m_launchVelocity = Vector3D();
    m_groundPoint = here;
    if (!m_catapultOn)
        return;
    float gravityUp = 0.0f;
    if (const PhysXScene* const physics = GetSpawnPhysicsScene()) {
        gravityUp = physics->GetGravity().z;
        // Starting the hit as NaN shows whether the ray wrote a point. If it found nothing, the
        // ground stays at the owner's position.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        Vector3D hit(nan, nan, nan);
        String name;
        physics->Raycast(here, Vector3D(0.0f, 0.0f, -1.0f), SpawnGroundRayLength, name, &hit, nullptr,
                         SpawnGroundGroups);
        if (hit.IsFinite())
            m_groundPoint = hit;
    }
    const CatapultFlight flight = ComputeCatapultFlight(m_groundPoint, m_catapultOffset, m_apexOffset, gravityUp);
    if (!flight.thrown)
        std::fprintf(stderr, "Level: spawner \"%s\" cannot throw (gravity %.1f): robots start on the ground\n",
                     m_sectionName.CStr(), static_cast<double>(gravityUp));
    m_spawnPosition = flight.position;
    m_launchVelocity = flight.velocity;
}

// Predicates.

std::uint32_t SpawnComponent::GetGameplayPlayerCount()
{
    const LevelService* const level = GameServices::Level();
    // The level's count is preferred, and the number of players is used only when that is 0. The
    // result is kept within 1 to 4, so ParsePoints can use it as an index after taking off one.
    const std::uint32_t gameplay = level ? level->GetPlayerCountForGameplay() : 0u;
    const std::uint32_t count = gameplay > 0 ? gameplay : Player::GetPlayerCount();
    return count < 1 ? 1 : (count > AllPlayerCounts ? AllPlayerCounts : count);
}

bool SpawnComponent::ContainsPlayerCount(const Vector<std::int32_t, MemoryBudgets::Game>& counts)
{
    const auto count = static_cast<std::int32_t>(GetGameplayPlayerCount());
    return counts.Find(count) != counts.End();
}

bool SpawnComponent::IsRelevantForPlayerCount() const
{
    return m_type != SpawnType::None && ContainsPlayerCount(m_relevantPlayers);
}

// Tells whether any robot may yet come, not whether one may come now: activation and the limit on
// living robots are left out. ScriptedSpawnSchedule::IsFinished depends on this to know when a
// started spawner has run dry.
bool SpawnComponent::CanStillSpawn() const
{
    if (m_type == SpawnType::None || m_disabled || !IsRelevantForPlayerCount())
        return false;
    // Copies a swap list asked for are work of their own: "Max" does not count them.
    if (!m_duplicates.IsEmpty())
        return true;
    if (IsMaxUsedUp())
        return false;
    // A waves spawner is not done while a wave remains, ready or not.
    return m_type == SpawnType::SpawnWaves ? !m_waves.IsEmpty() : HasRegularWorkLeft();
}

// "Max" is not considered here; the callers test it through IsMaxUsedUp or CanStillSpawn. A plain
// robot spawner with a type never runs out by this measure.
bool SpawnComponent::HasRegularWorkLeft() const
{
    switch (m_type) {
    case SpawnType::SpawnWaves:
        return IsWaveReady();
    case SpawnType::Scripted:
        return !m_scriptedQueue.IsEmpty();
    case SpawnType::SpawnList: {
        // Until the points left buy nothing at the game's difficulty.
        const SpawnList* const list = FindSpawnList(m_spawnListName);
        return list && list->CanDrawWithin(GameSettings::GetCurrentDifficulty(), m_points);
    }
    case SpawnType::Robot:
        // Without a robot type every spawn would fail.
        return !m_subType.IsEmpty();
    default:
        return false;
    }
}

bool SpawnComponent::IsMaxUsedUp() const
{
    // A negative "Max" means no limit. With a "Max" of 3, five spawns of which two were copies
    // leave three counted ones, and the spawner is used up.
    return m_max >= 0 && m_totalSpawned - m_copiesSpawned >= m_max;
}

bool SpawnComponent::CanSpawn() const
{
    return m_type != SpawnType::None && !m_disabled && m_activated && CanStillSpawn();
}

bool SpawnComponent::IsAtMaxAlive() const
{
    // A "MaxAlive" below 1 sets no limit.
    return m_maxAlive >= 1 && m_aliveCount >= static_cast<std::uint32_t>(m_maxAlive);
}

bool SpawnComponent::IsWaveRelevant() const
{
    return !m_waves.IsEmpty() && ContainsPlayerCount(m_waves.Front().relevantPlayers);
}

bool SpawnComponent::IsWaveReady() const
{
    // Other types are always ready in this sense, so UpdateAnimatedSpawnerForRegularSpawns can ask
    // without testing the type.
    if (m_type != SpawnType::SpawnWaves)
        return true;
    if (m_waves.IsEmpty() || !IsWaveRelevant())
        return false;
    const SpawnList* const list = FindSpawnList(m_waves.Front().spawnList);
    return list && list->CanDrawWithin(GameSettings::GetCurrentDifficulty(), m_waves.Front().points);
}

// Drops the current wave and any that follow it until one is relevant for the player count. If
// waves 2 and 3 are for four players only, a two-player game goes from wave 1 straight to wave 4.
void SpawnComponent::AdvanceWave()
{
    while (!m_waves.IsEmpty()) {
        m_waves.Erase(m_waves.Begin());
        if (m_waves.IsEmpty())
            return;
        // The new wave waits for its own initial delay; the spawner's delay was used up by the
        // first wave. With an interval of 6 and a delay of 2 the timer starts at 4.
        m_interval = m_waves.Front().interval;
        m_timer = m_interval - m_waves.Front().initialDelay;
        if (IsWaveRelevant())
            return;
    }
}

void SpawnComponent::DisablePermanently()
{
    if (m_disabled)
        return;
    // Closing comes before m_disabled is set. SetAnimatedSpawnerOpen does nothing away from the
    // host, so the flag is cleared separately for client machines.
    SetAnimatedSpawnerOpen(false);
    m_animatedSpawnerOpen = false;
    m_disabled = true;
}

Object* SpawnComponent::GetSpawnedObject(const std::uint32_t index) const
{
    // Null can mean an index past the end or a listed robot whose object is gone, so it does not
    // mark the end of the list.
    return index < m_liveList.GetSize() ? m_liveList[index].GetPtr() : nullptr;
}

// The frame.

bool SpawnComponent::IsPlayerWithinActivateRadius(const Vector3D& here) const
{
    const float radiusSquared = m_activateRadius * m_activateRadius;
    for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player) {
        const Object* const object = *player ? (*player)->GetOwner() : nullptr;
        if (object && (object->GetPosition() - here).LengthSquared() <= radiusSquared)
            return true;
    }
    return false;
}

// Called by the winner in PostTick and by a winner that is destroyed first. Until then the old
// best time would shut out smaller bids.
void SpawnComponent::ResetFrameBid()
{
    g_spawnBidBest = NoSpawnBid;
    g_spawnBidWinner = nullptr;
    g_spawnBidDuplicate = -1;
}

const SpawnComponent* SpawnComponent::GetFrameBidWinner()
{
    return g_spawnBidWinner;
}

float SpawnComponent::GetFrameBestOverdue()
{
    return g_spawnBidBest;
}

std::int32_t SpawnComponent::GetFrameBidDuplicate()
{
    return g_spawnBidDuplicate;
}

// Writing the first test as a negation rejects NaN together with negative times. Of the bids 0.2,
// 0.5 and 0.5 the second one wins.
void SpawnComponent::Bid(const float overdue, const std::int32_t duplicate)
{
    // Equal bids keep the spawner that ticked first.
    if (!(overdue >= 0.0f) || !(overdue > g_spawnBidBest))
        return;
    g_spawnBidBest = overdue;
    g_spawnBidWinner = this;
    g_spawnBidDuplicate = duplicate;
}

// Without hard-cap robots the cap does not hold anything back. With at least one, a cap of 20 and
// an interval of 5 seconds, 19 live robots let a spawn through, 20 do so only when it is more than
// 5 seconds overdue, and 21 never do.
bool SpawnComponent::IsAllowedByLiveCap(const std::uint32_t live, const std::uint32_t cap,
                                        const std::uint32_t hardCapRobots, const float overdue, const float interval)
{
    if (hardCapRobots == 0 || live < cap)
        return true;
    return live == cap && overdue > interval;
}

bool SpawnComponent::IsAllowedByLiveCap(const float overdue) const
{
    const SpawnManager* const spawns = SpawnManager::GetInstance();
    if (!spawns)
        return true;
    const std::uint32_t live = spawns->GetLiveRobotCount();
    const std::uint32_t cap = spawns->GetLiveRobotCap();
    // Below the cap the answer is clear, so the hard-cap robots need not be counted.
    if (live < cap)
        return true;
    return IsAllowedByLiveCap(live, cap, spawns->CountHardCapRobots(), overdue, m_interval);
}

void SpawnComponent::Tick(const float seconds)
{
    const Object* const owner = GetOwner();
    const Vector3D here = owner ? owner->GetPosition() : Vector3D();
    // Without a catapult the spawn point follows a moving owner. This stands before the authority
    // test, so it happens on clients too.
    if (!m_catapultOn && owner)
        m_spawnPosition = here;
    if (!GameServices::IsAuthority() || m_disabled || !GameServices::Level())
        return;
    const GameStateService* const state = GameServices::State();
    if (state && !state->IsLevelActive())
        return;
    // A negative or non-finite frame time counts as zero, so no timer runs backwards or turns into
    // NaN.
    const float dt = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
    // A spawner that requires a trigger is not woken by players coming near.
    if (!m_requiresTrigger && !m_activated && owner && IsPlayerWithinActivateRadius(here))
        m_activated = true;
    // The timer runs before activation too, so a spawner woken late is overdue at once.
    m_timer += dt;
    // A wave that is not ready makes no bid this frame; copies already bought still come.
    bool waveHeld = false;
    if (m_type == SpawnType::SpawnWaves && !IsWaveReady()) {
        if (CanAdvanceWave())
            AdvanceWave();
        if (m_duplicates.IsEmpty())
            return;
        waveHeld = true;
    }
    // A spawner driven by its owner keeps its timer running but makes no bid of its own.
    if (!CanSpawn() || m_drivenByOwner)
        return;
    // Copies count down one by one and bid with the time they are late: -0.3 seconds left bids
    // 0.3. "MaxAlive" does not hold them back. The index stays valid until PostTick as long as
    // entries are only appended.
    for (std::uint32_t i = 0; i < m_duplicates.GetSize(); ++i) {
        m_duplicates[i].secondsLeft -= dt;
        if (m_duplicates[i].secondsLeft <= 0.0f)
            Bid(-m_duplicates[i].secondsLeft, static_cast<std::int32_t>(i));
    }
    // Scripted rows do not take part in the bid; only copies queued by a swap do, through the loop
    // above.
    if (m_type == SpawnType::Scripted) {
        TickScriptedClock(dt);
        return;
    }
    // Regular spawns bid as -1, which SpawnFrameWinner tells apart from the index of a copy.
    if (!waveHeld && !IsMaxUsedUp() && HasRegularWorkLeft() && !IsAtMaxAlive() && IsSpawnDue())
        Bid(GetOverdueTime(), -1);
}

void SpawnComponent::PostTick(const float)
{
    // Runs for losers of the bid too, because a door has to open before its spawn is due.
    UpdateAnimatedSpawnerForRegularSpawns();
    if (g_spawnBidWinner != this)
        return;
    // Both values are copied before the reset wipes them. The reset comes before the refusals
    // below, so a refused winner does not block the next frame; no other spawner takes its place
    // in this one.
    const float overdue = g_spawnBidBest;
    const std::int32_t duplicate = g_spawnBidDuplicate;
    ResetFrameBid();
    // A spawn the cap refuses leaves the timer as it is: the spawner bids again, later still.
    if (!GameServices::IsAuthority() || IsShuttingDown() || !IsAllowedByLiveCap(overdue))
        return;
    SpawnFrameWinner(overdue, duplicate);
}

void SpawnComponent::SpawnFrameWinner(const float overdue, const std::int32_t duplicate)
{
    Robot* robot = nullptr;
    if (duplicate >= 0) {
        if (static_cast<std::uint32_t>(duplicate) >= m_duplicates.GetSize())
            return;
        // The name is copied because erasing the entry destroys it. The copy is used up even if
        // the spawn then fails.
        const String robotType = m_duplicates[static_cast<std::uint32_t>(duplicate)].robotType;
        m_duplicates.Erase(m_duplicates.Begin() + duplicate);
        // A copy is not one of the spawns "Max" counts, whenever it comes.
        const std::int32_t before = m_totalSpawned;
        // No swap is applied: the name was already swapped when the copy was queued, and a second
        // swap could ask for further copies.
        robot = SpawnRobotByName(robotType, false, m_scriptedSpawnCost);
        // The total also rises for an attempt that fails on an unknown type, so comparing it is
        // more exact than testing the returned robot.
        if (m_totalSpawned != before)
            ++m_copiesSpawned;
    } else {
        robot = SpawnRobot();
    }
    if (!robot)
        return;
    const Object* const owner = GetOwner();
    std::fprintf(stderr, "Spawning: %s won the frame's bid (%.2f s overdue) and spawned %s\n",
                 owner ? owner->GetShortName().CStr() : m_sectionName.CStr(), static_cast<double>(overdue),
                 robot->GetRobotTypeName().CStr());
}

// Spawning.

Robot* SpawnComponent::SpawnRobot()
{
    if (!GameServices::IsAuthority() || !IsRelevantForPlayerCount())
        return nullptr;
    // Scripted spawners have no case here and get null; their robots come from StepSchedule. The
    // points are passed by reference, so a purchase reduces the spawner's own or those of the
    // current wave.
    switch (m_type) {
    case SpawnType::Robot:
        return SpawnRobotByName(m_subType, true, m_scriptedSpawnCost);
    case SpawnType::SpawnList:
        return SpawnFromList(m_spawnListName, m_points);
    case SpawnType::SpawnWaves:
        return m_waves.IsEmpty() ? nullptr : SpawnFromList(m_waves.Front().spawnList, m_waves.Front().points);
    default:
        return nullptr;
    }
}

const SpawnList* SpawnComponent::FindSpawnList(const String& name)
{
    const LevelService* const level = GameServices::Level();
    return level && !name.IsEmpty() ? level->GetLevelSettings().GetSpawnList(name) : nullptr;
}

Robot* SpawnComponent::SpawnFromList(const String& listName, std::uint32_t& points)
{
    const SpawnList* const list = FindSpawnList(listName);
    if (!list)
        return nullptr;
    String robotName;
    std::uint32_t cost = 0;
    // The first draw ignores the points. With 5 points left and a draw that costs 8, the second
    // draw has to find something for at most 5. If it cannot, nothing is spent or spawned.
    if (!list->DrawRandom(robotName, cost))
        return nullptr;
    if (cost > points && !list->DrawAffordable(points, robotName, cost))
        return nullptr;
    // The list's cost comes out of the points; the robot counts as the spawner's own cost while it lives.
    points -= cost;
    // The points are already paid at this stage, so a spawn that fails afterwards does not return
    // them.
    return SpawnRobotByName(robotName, true, m_scriptedSpawnCost);
}

void SpawnComponent::QueueDuplicates(const String& typeName, const std::uint32_t copies)
{
    const SpawnManager* const spawns = SpawnManager::GetInstance();
    const float delay = spawns ? spawns->GetDuplicateSpawnDelay() : 0.0f;
    // Counting starts at 1 because the first robot is spawned directly. Three copies at a delay of
    // 0.5 queue two entries, due after 0.5 and 1.0 seconds. At most 15 entries are added, whatever
    // the swap asks for.
    for (std::uint32_t i = 1; i < copies && i < SpawnMaxCopies; ++i)
        m_duplicates.PushBack({typeName, static_cast<float>(i) * (std::isfinite(delay) ? delay : 0.0f)});
}

Robot* SpawnComponent::SpawnRobotByName(const String& typeName, const bool applySwap, const std::int32_t cost)
{
    if (!GameServices::IsAuthority() || m_disabled)
        return nullptr;
    String type = typeName;
    std::uint32_t copies = 1;
    // Without a swap the given name is used and the copy count stays 1, so nothing is queued.
    if (SpawnManager* const spawns = applySwap ? SpawnManager::GetInstance() : nullptr) {
        const Object* const owner = GetOwner();
        type = spawns->GetSwappedRobotName(typeName, owner ? owner->GetShortName() : String(), copies);
    }
    // The copies are queued under the swapped name, and before the robot is made, so they come
    // even if this creation fails.
    QueueDuplicates(type, copies);
    Robot* const robot = CreateSpawnedRobot(type, cost);
    if (!robot)
        return nullptr;
    Net::NetworkIDObject* const target = GetRemoteCallTarget();
    const Object* const robotObject = robot->GetOwner();
    NetworkManager* const network = NetworkManager::GetInstance();
    // Sent before the two steps below, so the call for this robot goes out ahead of any made for
    // the robots attached to it.
    if (network && target && robotObject && robotObject->GetOnlineComponent())
        network->CallRPC(GetRPCName(RPCNames::SpawnComponent_ClientSpawnRobot), target, type.CStr(),
                         robot->GetNetworkId(), Net::UnassignedNetworkGuid);
    robot->CompleteSpawn();
    robot->SpawnAttachedRobots();
    return robot;
}

// Passes no particular network id; a client instead hands in the one the host sent.
Robot* SpawnComponent::CreateSpawnedRobot(const String& typeName, const std::int32_t cost)
{
    return CreateSpawnedRobotWithId(typeName, cost, NoNetworkObjectId);
}

Robot* SpawnComponent::CreateSpawnedRobotWithId(const String& typeName, const std::int32_t cost,
                                                const std::uint16_t id)
{
    // The timer and the total change before the checks. A failed attempt therefore counts towards
    // "Max" and waits a full interval instead of trying again in the next frame.
    m_timer = 0.0f;
    ++m_totalSpawned;
    Object* const owner = GetOwner();
    const LevelService* const level = GameServices::Level();
    const RobotSettings* const settings =
        level && !typeName.IsEmpty() ? level->GetLevelSettings().GetRobotSettings(typeName) : nullptr;
    if (!owner || !settings) {
        std::fprintf(stderr, "Robots: spawner \"%s\" has no robot type \"%s\"\n", m_sectionName.CStr(),
                     typeName.CStr());
        return nullptr;
    }
    if (!m_namesResolved)
        ResolveObjectNames();
    // A plain spawner uses the owner's place at this moment. A catapult's point was fixed in
    // OnPostLoad and is worked out here only if that has not run yet.
    if (!m_catapultOn)
        m_spawnPosition = owner->GetPosition();
    else if (!IsPostLoaded())
        ComputeSpawnPosition();
    Robot* const robot = Kestrum::SpawnRobot(!m_faceLeft, m_spawnPosition, *settings, typeName, &m_robotData,
                                             m_initialState, owner->GetRotation(), m_userPropertiesName, cost, id);
    Object* const robotObject = robot ? robot->GetOwner() : nullptr;
    if (!robotObject)
        return nullptr;
    // Starts the flight worked out by ComputeSpawnPosition: the robot was made at the launch point
    // and now gets the launch velocity.
    if (m_catapultOn) {
        robot->ApplyDamageAcceleration(m_launchVelocity);
        // The host follows the throw until the robot lands; clients hear of it through the robot's state.
        if (GameServices::IsAuthority())
            robot->BeginThrow(m_groundPoint);
    }
    HandOverToBehavior(*robot);
    // The robot is given the owner object, not this component; the destructor compares against the
    // same object when it releases its robots.
    robot->SetSpawner(owner);
    robot->SetKillboxMember(m_killboxMember);
    // The list and the count rise together, and OnSpawnedRobotRemoved lowers them again.
    // "MaxAlive" reads the count, while SendLiveRobotsTo walks the list.
    m_liveList.PushBack(robotObject->GetHandle());
    ++m_aliveCount;
    for (const String& tag : m_robotTags)
        robot->AddTag(HString(tag));
    robot->AddTag(HString(typeName));
    PlayAnimatedSpawner(*robot);
    std::fprintf(stderr, "Robots: \"%s\" spawned by \"%s\" with network id %u\n", typeName.CStr(),
                 owner->GetName().CStr(), static_cast<unsigned>(robot->GetNetworkId()));
    if (m_catapultOn)
        std::fprintf(stderr, "Robots: robot %u thrown from (%.1f, %.1f, %.1f) onto (%.1f, %.1f, %.1f)\n",
                     static_cast<unsigned>(robot->GetNetworkId()), static_cast<double>(m_spawnPosition.x),
                     static_cast<double>(m_spawnPosition.y), static_cast<double>(m_spawnPosition.z),
                     static_cast<double>(m_groundPoint.x), static_cast<double>(m_groundPoint.y),
                     static_cast<double>(m_groundPoint.z));
    return robot;
}

void SpawnComponent::HandOverToBehavior(Robot& robot)
{
    RobotBehavior* const behavior = robot.GetBehavior();
    if (!behavior)
        return;
    // Passed on only when the lookup found a curve, so a robot without one keeps what its
    // behaviour has.
    if (m_patrolPath)
        behavior->SetSpawnPath(m_patrolPath);
    const bool aerialPatrol = behavior->GetTypeCode() == RobotBehaviorType_AerialPatrol;
    // The movement volume is for aerial patrols only, which in turn are left out of the anchored
    // range below.
    if (aerialPatrol && m_hasFlyerVolume)
        behavior->SetMovementVolume(m_flyerVolume);
    // Robots that keep to a stretch of the level: around the anchor (the spawner without one), over the given
    // offsets or the behaviour's own.
    const Object* const anchor = m_movementAnchor.GetPtr();
    if (!aerialPatrol && (m_hasMovementRange || anchor)) {
        const Object* const from = anchor ? anchor : GetOwner();
        const Vector3D point = from ? from->GetPosition() : Vector3D();
        Vector2D range = m_movementRange;
        // With an anchor but no range in the settings, the behaviour's own range is asked for and
        // centred on the anchor.
        if (!m_hasMovementRange)
            behavior->GetMovementRange(range);
        behavior->SetAnchorPoint(point);
        // The range is a pair of offsets along x. An anchor at x 500 with the offsets -200 and 300
        // keeps the robot between 300 and 800.
        behavior->SetMovementBounds(Vector2D(point.x + range.x, point.x + range.y));
    }
    if (HasRetreatAnchor())
        behavior->SetRetreatTarget(GetRetreatAnchor());
    // The part's game component hears of the robot as it attaches.
    if (m_attachTarget.GetPtr() && !behavior->SetAttachedObject(m_attachTargetSettings, m_attachTarget)) {
        std::fprintf(stderr, "Robots: spawner \"%s\" could not attach its robot to \"%s\"\n", m_sectionName.CStr(),
                     m_attachTargetName.CStr());
    }
}

std::uint32_t SpawnComponent::SendLiveRobotsTo(const Net::NetworkGuid machine,
                                               Vector<const Object*, MemoryBudgets::Game>* const sentObjects)
{
    NetworkManager* const network = NetworkManager::GetInstance();
    Net::NetworkIDObject* const target = GetRemoteCallTarget();
    // Only the host sends, and only to one definite machine; an unassigned address returns 0.
    if (!GameServices::IsAuthority() || !network || !target || !machine.IsAssigned())
        return 0;
    std::uint32_t sent = 0;
    for (const ObjectHandle handle : m_liveList) {
        const Object* const object = handle.GetPtr();
        const auto* const robot = object ? dynamic_cast<const Robot*>(object->GetGameComponent()) : nullptr;
        // Robots that are dead, about to be deleted, without an online component or without a type
        // name are left out, since the receiver could not use them or would lose them at once.
        if (!robot || robot->IsDead() || object->IsPendingDeletion() || !object->GetOnlineComponent() ||
            robot->GetRobotTypeName().IsEmpty())
            continue;
        // Only calls the network accepted are counted and listed, so the two results match.
        if (network->CallRPC(GetRPCName(RPCNames::SpawnComponent_ClientSpawnRobot), target,
                             robot->GetRobotTypeName().CStr(), robot->GetNetworkId(), machine)) {
            ++sent;
            if (sentObjects)
                sentObjects->PushBack(object);
        }
    }
    return sent;
}

// Clients.

std::uint32_t SpawnComponent::GetRefusedClientSpawnCount()
{
    return g_refusedClientSpawns;
}

void SpawnComponent::ResetRefusedClientSpawnCount()
{
    g_refusedClientSpawns = 0;
}

void SpawnComponent::RefuseClientSpawn(const char* const why) const
{
    ++g_refusedClientSpawns;
    std::fprintf(stderr, "Robots: \"SpawnComponent::ClientSpawnRobot\" for spawner \"%s\" refused: %s\n",
                 m_sectionName.CStr(), why);
}

void SpawnComponent::ClientSpawnRobot(const char* const typeName, const std::uint16_t id)
{
    // This is the one place that checks the sender. ClientSpawnRobotWithId does not repeat the
    // test, so calls from the network have to pass through here.
    if (GameServices::IsAuthority() || !IsSpawnCallFromHost())
        return RefuseClientSpawn("not from the host");
    ClientSpawnRobotWithId(typeName ? String(typeName) : String(), id);
}

Robot* SpawnComponent::ClientSpawnRobotWithId(const String& typeName, const std::uint16_t id)
{
    const LevelService* const level = GameServices::Level();
    // The name is checked for length and looked up in this machine's own settings before anything
    // is created.
    if (typeName.IsEmpty() || typeName.GetSize() > SpawnCallMaxTypeNameLength || !level ||
        !level->GetLevelSettings().GetRobotSettings(typeName)) {
        RefuseClientSpawn("no known robot type");
        return nullptr;
    }
    // The id must lie in the range meant for robots and must not belong to a living one, or two
    // robots would answer to the same id.
    if (!Robot::IsRobotNetworkId(id) || Robot::FindRobotByNetworkId(id)) {
        RefuseClientSpawn("robot id outside the pool or in use");
        return nullptr;
    }
    // A robot the host destroyed before its spawn reached this machine is not made.
    if (SpawnManager* const spawns = SpawnManager::GetInstance();
        spawns && spawns->IsEarlyDestroyedNetworkId(static_cast<std::uint64_t>(id))) {
        std::fprintf(stderr, "Robots: spawn of robot %u by \"%s\" skipped: destroyed before it came\n",
                     static_cast<unsigned>(id), m_sectionName.CStr());
        return nullptr;
    }
    // The id is the host's, so both machines mean the same robot by it. The call carries no cost,
    // which is why the spawner's own is used.
    return CreateSpawnedRobotWithId(typeName, m_scriptedSpawnCost, id);
}

void SpawnComponent::OnSpawnedRobotRemoved(Robot& robot)
{
    // A robot without an owner object cannot be found in the list. It still lowers the count, and
    // the test for zero keeps the unsigned count from wrapping.
    const Object* const object = robot.GetOwner();
    const auto found = object ? m_liveList.Find(object->GetHandle()) : m_liveList.End();
    const bool listed = found != m_liveList.End();
    if (listed)
        m_liveList.Erase(found);
    // A robot that never was this spawner's does not lower its count.
    if ((listed || !object) && m_aliveCount > 0)
        --m_aliveCount;
}

// Scripted spawning.

void SpawnComponent::AddScheduledSpawn(const String& robotType, const float time, const HString group,
                                       const std::int32_t cost)
{
    if (m_type != SpawnType::Scripted || !std::isfinite(time) || robotType.IsEmpty())
        return;
    // Row times count from the moment they are handed over: at a clock of 12 a row with time 5 is
    // due at 17. A negative cost is stored as 0.
    const QueuedSpawn spawn{robotType, time + m_scriptedClock, group, cost > 0 ? cost : 0};
    // Behind every row due at the same time or earlier: one schedule's rows arrive in order already, a further
    // schedule's rows merge into the queue by time.
    const auto at = std::upper_bound(m_scriptedQueue.begin(), m_scriptedQueue.end(), spawn.time,
                                     [](const float when, const QueuedSpawn& queued) { return when < queued.time; });
    m_scriptedQueue.Insert(at, spawn);
}

void SpawnComponent::TickScriptedClock(const float seconds)
{
    m_scriptedClock += std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
    // Registration is repeated each frame while rows are waiting and stops once the queue is
    // empty. Without a spawn manager only the clock advances.
    SpawnManager* const spawns = SpawnManager::GetInstance();
    if (spawns && GetOwner() && !m_scriptedQueue.IsEmpty())
        spawns->RegisterScriptedSpawner(*GetOwner());
}

float SpawnComponent::GetNextScheduledTime() const
{
    // The time is a reading of the spawner's clock, not the seconds that remain. An empty queue
    // gives -1.
    return m_scriptedQueue.IsEmpty() ? -1.0f : m_scriptedQueue.Front().time;
}

void SpawnComponent::AdvanceScriptedClock(const float seconds)
{
    // Moves the clock without registering the spawner, unlike TickScriptedClock.
    if (std::isfinite(seconds) && seconds > 0.0f)
        m_scriptedClock += seconds;
}

void SpawnComponent::SetAnimatedSpawnerLeadTime(const float seconds)
{
    m_animatedSpawnerLeadTime = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
}

void SpawnComponent::SetAnimatedSpawnerOpen(const bool open)
{
    // Acts on changes only, so callers may repeat the wanted state each frame. The flag is kept
    // even when there is no door to move.
    if (!GameServices::IsAuthority() || open == m_animatedSpawnerOpen)
        return;
    m_animatedSpawnerOpen = open;
    if (AnimatedSpawnerComponent* const door = GetAnimatedSpawner())
        door->SetOpen(open);
}

AnimatedSpawnerComponent* SpawnComponent::GetAnimatedSpawner() const
{
    const Object* const door = m_animatedSpawner.GetPtr();
    return door ? dynamic_cast<AnimatedSpawnerComponent*>(door->GetGameComponent()) : nullptr;
}

void SpawnComponent::UpdateAnimatedSpawnerForRegularSpawns()
{
    // Scripted spawners are left to StepSchedule, which drives the same door from the queue.
    if (m_type == SpawnType::Scripted || m_drivenByOwner || !GameServices::IsAuthority() || !GetAnimatedSpawner())
        return;
    // With an interval of 10 and a lead of 2 seconds the door opens once the timer reaches 8. The
    // spawn sets the timer back to 0, which closes it again unless the lead is as long as the
    // interval.
    const bool coming = CanSpawn() && IsWaveReady() && HasRegularWorkLeft() && !IsAtMaxAlive() &&
                        m_timer + m_animatedSpawnerLeadTime >= m_interval;
    SetAnimatedSpawnerOpen(coming);
}

void SpawnComponent::PlayAnimatedSpawner(const Robot& robot)
{
    AnimatedSpawnerComponent* const door = GetAnimatedSpawner();
    if (!door)
        return;
    // Cannot be null here: GetAnimatedSpawner has just resolved the same handle.
    const Object* const doorObject = m_animatedSpawner.GetPtr();
    std::fprintf(stderr, "Spawner: \"%s\" door opens for robot %u\n", doorObject->GetShortName().CStr(),
                 static_cast<unsigned>(robot.GetNetworkId()));
    door->PlaySpawnAnimation();
}

void SpawnComponent::StepSchedule()
{
    if (m_disabled || m_scriptedQueue.IsEmpty())
        return;
    // The method works on a copy of the clock and stores it at the end, after the group test may
    // have set it back.
    float clock = m_scriptedClock;
    const QueuedSpawn& first = m_scriptedQueue.Front();
    SpawnManager* const spawns = SpawnManager::GetInstance();
    const bool ready = !spawns || spawns->IsScheduleGroupReady(first.group);
    if (!ready) {
        // A group that has to wait holds the clock before the door's lead time, so all later rows
        // shift by the same amount and keep their spacing. Once the group is ready, the lead and
        // the hold time pass before its first robot. With a positive hold time the door stays shut
        // meanwhile.
        clock = std::min(clock, first.time - m_animatedSpawnerLeadTime - ScriptedHoldSeconds);
    } else if (first.time <= clock) {
        // Copied because the reference points into the queue and would not survive the erase. The
        // row is removed before the spawn, so one that fails is not tried again. A single call
        // spawns one row at most, even if several are due.
        const QueuedSpawn spawn = first;
        m_scriptedQueue.Erase(m_scriptedQueue.Begin());
        const Robot* const robot = SpawnRobotByName(spawn.robotType, true, spawn.cost);
        if (robot) {
            const Object* const owner = GetOwner();
            std::fprintf(stderr, "Spawning: scripted %s spawned %s (group %s)\n",
                         owner ? owner->GetShortName().CStr() : m_sectionName.CStr(),
                         robot->GetRobotTypeName().CStr(),
                         spawn.group.IsEmpty() ? ScriptedSpawnSchedule::DefaultGroupName : spawn.group.CStr());
        }
    }
    // Looks at the row now in front, so the door stays open when the next robot follows within the
    // lead time and closes otherwise.
    const bool opening = !m_scriptedQueue.IsEmpty() && m_scriptedQueue.Front().time <= clock + m_animatedSpawnerLeadTime;
    SetAnimatedSpawnerOpen(opening);
    m_scriptedClock = clock;
}

} // namespace Kestrum
