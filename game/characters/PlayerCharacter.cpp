/*
 * Keeps the process-wide list of player characters and answers questions about it: who has an
 * index, who is near a point, whether the whole party is down. The constructor and destructor
 * alone change that list, so queries see whoever exists at that moment, with or without an object.
 * A second list tallies robots killed by punched-back rounds, by attack id, and finds its player
 * again through the first list when a tally completes. Neither list takes a lock.
 */
#include "game/characters/PlayerCharacter.h"

#include "core/containers/Vector.h"
#include "core/math/AABB.h"
#include "core/math/Frustum.h"
#include "core/math/Matrix4D.h"
#include "core/objects/Object.h"
#include "core/threads/GameTimer.h"
#include "engine/SessionInterface.h"
#include "game/services/GameServices.h"
#include "game/settings/LevelSettings.h"
#include "online/NetworkManager.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

using PlayerCharacterList = Vector<PlayerCharacter*, MemoryBudgets::Game>;

// Built on the first call, so a player character made during another file's static initialisation
// still finds a constructed list.
PlayerCharacterList& GetPlayerCharacters()
{
    static PlayerCharacterList players;
    return players;
}

// 7000 x 7000 = 49,000,000, compared with a squared distance to spare the square root.
constexpr float Within7000Squared = 4.9e7f;

// The kills of one punched-back attack, counted for its player.
struct PunchedBulletCount {
    std::int32_t attackId = 0;
    std::uint32_t kills = 0;
    // An index, not a pointer: a player deleted while the tally runs is then simply not found.
    std::int32_t playerId = -1;
    double startSeconds = 0.0;
};

using PunchedBulletList = Vector<PunchedBulletCount, MemoryBudgets::Game>;

PunchedBulletList& GetPunchedBullets()
{
    static PunchedBulletList counts;
    return counts;
}

constexpr double PunchedBulletCountSeconds = 30.0;
constexpr std::uint32_t DefaultPunchManyBulletsKillCount = 3;

double PunchedBulletClockSeconds()
{
    return GameTimer::GetInstance().GetMillisecondsSinceStart() / 1000.0;
}

// A session without a local player user; no session at all counts as one with the local users present.
bool HasNoLocalUser()
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    const SessionInterface* const session = network ? network->GetSession() : nullptr;
    return session && session->CountLocalPlayerUsers() == 0;
}

// The movement box centred on the object's origin, carried by its world transform: the box around the eight
// placed corners, worked out from the centre and the absolute linear part.
AABB PlacedMovementBox(const PlayerCharacter& player, const Object& owner)
{
    // Elements 12 to 14 hold the translation. Half extents (10, 20, 30) turned 90 degrees about Z
    // give a reach of (20, 10, 30); the absolute values keep it positive whatever the turn.
    const Matrix4D world = Object::GetWorldTransform(&owner);
    const Vector3D half = player.GetHalfExtents();
    const Vector3D centre(world.m[12], world.m[13], world.m[14]);
    Vector3D reach;
    float* const axes[3] = {&reach.x, &reach.y, &reach.z};
    for (std::uint32_t row = 0; row < 3; ++row)
        *axes[row] = std::fabs(world.m[row]) * half.x + std::fabs(world.m[4 + row]) * half.y +
                     std::fabs(world.m[8 + row]) * half.z;
    return AABB(centre - reach, centre + reach);
}

} // namespace

PlayerCharacter::PlayerCharacter()
{
    GetPlayerCharacters().PushBack(this);
}

PlayerCharacter::~PlayerCharacter()
{
    PlayerCharacterList& players = GetPlayerCharacters();
    // The derived part is already destroyed here, so entries are compared by address and nothing
    // virtual is called on them.
    for (auto entry = players.begin(); entry != players.end(); ++entry) {
        if (*entry == this) {
            players.Erase(entry);
            break;
        }
    }
}

std::uint32_t PlayerCharacter::GetPlayerCharacterCount()
{
    return GetPlayerCharacters().GetSize();
}

PlayerCharacter* const* PlayerCharacter::GetAllPlayerCharactersBegin()
{
    return GetPlayerCharacters().begin();
}

PlayerCharacter* const* PlayerCharacter::GetAllPlayerCharactersEnd()
{
    return GetPlayerCharacters().end();
}

PlayerCharacter* PlayerCharacter::FindPlayerCharacterByID(const std::int32_t index)
{
    for (PlayerCharacter* const player : GetPlayerCharacters()) {
        if (player->GetPlayerID() == index)
            return player;
    }
    return nullptr;
}

bool PlayerCharacter::IsAnyPlayerCharacterWithin7000(const Vector3D& point)
{
    for (const PlayerCharacter* const player : GetPlayerCharacters()) {
        if (!player->GetOwner())
            continue;
        const Vector3D to = player->GetPosition() - point;
        if (to.x * to.x + to.y * to.y + to.z * to.z <= Within7000Squared)
            return true;
    }
    return false;
}

bool AreAllPlayersDown()
{
    if (HasNoLocalUser())
        return false;
    for (const PlayerCharacter* const player : GetPlayerCharacters()) {
        // A timer of exactly 0 still counts as a revive in progress and keeps the party up.
        if (!player->IsDead() || player->GetReviveTimer() >= 0.0f)
            return false;
    }
    return true;
}

PlayerCharacter* FindNearestLivingPlayer(const Vector3D& point, const float radius, const Frustum* const frustum)
{
    PlayerCharacter* nearest = nullptr;
    float limit = radius * radius;
    // Squaring loses the sign, so a negative radius is remembered here: -1 would otherwise become
    // a limit of 1.
    bool limited = radius >= 0.0f;
    for (PlayerCharacter* const player : GetPlayerCharacters()) {
        const Object* const owner = player->GetOwner();
        if (!owner || player->IsDead())
            continue;
        const float squared = (player->GetPosition() - point).LengthSquared();
        if (limited && squared > limit)
            continue;
        // The view test costs most, so it runs only for a player that would be chosen.
        if (frustum && frustum->Intersects(PlacedMovementBox(*player, *owner)) == Frustum::Outside)
            continue;
        // The limit shrinks only for a player that passed the view test, so a nearer one out of
        // view does not hide a farther one in view.
        nearest = player;
        limit = squared;
        limited = true;
    }
    return nearest;
}

PlayerCharacter* FindNearestLivingPlayer(const Vector3D& point)
{
    return FindNearestLivingPlayer(point, -1.0f, nullptr);
}

void CountPunchedBulletKill(const std::int32_t attackId, PlayerCharacter* const player, const double nowSeconds)
{
    if (attackId == 0 || !player)
        return;
    const LevelService* const level = GameServices::Level();
    const std::uint32_t needed =
        level ? level->GetLevelSettings().GetPunchManyBulletsKillCount() : DefaultPunchManyBulletsKillCount;
    PunchedBulletList& counts = GetPunchedBullets();
    bool counted = false;
    // The walk goes on after a match because it also drops expired counts. The index stays put
    // after an erase, since the next entry has moved into that place.
    for (std::uint32_t index = 0; index < counts.GetSize();) {
        PunchedBulletCount& entry = counts[index];
        // Tested before the id, so an expired count cannot take this kill. The start time is not
        // renewed: after a first kill at 10 s, one at 40 s still counts and one at 41 s starts a
        // new tally.
        if (nowSeconds - entry.startSeconds > PunchedBulletCountSeconds) {
            counts.Erase(counts.begin() + index);
            continue;
        }
        if (!counted && entry.attackId == attackId) {
            counted = true;
            if (++entry.kills >= needed) {
                // The player recorded at the first kill gets the feat, whoever this call names.
                // The lookup comes before the erase, while entry still refers to its own slot.
                PlayerCharacter* const owner = PlayerCharacter::FindPlayerCharacterByID(entry.playerId);
                std::fprintf(stderr, "Player: attack %d punched back rounds that killed %u robots\n", attackId,
                             entry.kills);
                counts.Erase(counts.begin() + index);
                if (owner)
                    owner->CompletedPunchManyBullets();
                continue;
            }
        }
        ++index;
    }
    if (counted)
        return;
    PunchedBulletCount entry;
    entry.attackId = attackId;
    entry.kills = 1;
    entry.playerId = player->GetPlayerID();
    entry.startSeconds = nowSeconds;
    // A needed count of 0 or 1 is met by the first kill, so nothing is stored.
    if (entry.kills >= needed) {
        player->CompletedPunchManyBullets();
        return;
    }
    counts.PushBack(entry);
}

void CountPunchedBulletKill(const std::int32_t attackId, PlayerCharacter* const player)
{
    CountPunchedBulletKill(attackId, player, PunchedBulletClockSeconds());
}

void ClearPunchedBulletKills()
{
    GetPunchedBullets().Clear();
}

} // namespace Kestrum
