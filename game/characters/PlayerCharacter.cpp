#include "game/characters/PlayerCharacter.h"

#include "core/containers/Vector.h"
#include "core/objects/Object.h"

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

} // namespace Kestrum
