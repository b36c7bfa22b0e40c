#include "game/characters/PlayerCharacter.h"

#include "core/containers/Vector.h"
#include "core/math/AABB.h"
#include "core/math/Frustum.h"
#include "core/objects/Object.h"
#include "world/components/MovementComponent.h"

namespace Kestrum {

namespace {

using PlayerCharacterList = Vector<PlayerCharacter*, MemoryBudgets::Game>;

PlayerCharacterList& GetPlayerCharacters()
{
    static PlayerCharacterList players;
    return players;
}

constexpr float Within7000Squared = 4.9e7f;

} // namespace

PlayerCharacter::PlayerCharacter()
{
    GetPlayerCharacters().PushBack(this);
}

PlayerCharacter::~PlayerCharacter()
{
    PlayerCharacterList& players = GetPlayerCharacters();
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
    for (const PlayerCharacter* const player : GetPlayerCharacters()) {
        if (!player->IsDead())
            return false;
    }
    return true;
}

PlayerCharacter* FindNearestLivingPlayer(const Vector3D& point, const float radius, const Frustum* const frustum)
{
    PlayerCharacter* nearest = nullptr;
    float nearestSquared = 0.0f;
    for (PlayerCharacter* const player : GetPlayerCharacters()) {
        const Object* const owner = player->GetOwner();
        if (!owner || player->IsDead())
            continue;
        const Vector3D position = player->GetPosition();
        if (frustum) {
            const auto* const movement = static_cast<const MovementComponent*>(owner->GetMovementComponent());
            const Vector3D extents = movement ? movement->GetExtents() : Vector3D();
            if (frustum->Intersects(AABB::CreateFromCenterAndHalfExtents(position, extents)) == Frustum::Outside)
                continue;
        }
        const float squared = (position - point).LengthSquared();
        if (radius >= 0.0f && squared > radius * radius)
            continue;
        if (!nearest || squared <= nearestSquared) {
            nearest = player;
            nearestSquared = squared;
        }
    }
    return nearest;
}

PlayerCharacter* FindNearestLivingPlayer(const Vector3D& point)
{
    return FindNearestLivingPlayer(point, -1.0f, nullptr);
}

} // namespace Kestrum
