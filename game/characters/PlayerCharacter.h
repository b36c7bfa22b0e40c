#pragma once

#include "core/math/Vector3D.h"
#include "game/characters/Character.h"
#include "platform/net/NetTypes.h"

#include <cstdint>

namespace Kestrum {

// A player's character as the folders below the player see it: its index, session slot, machine and aim, and
// the list of every player character alive. The player derives from it; a player character joins the list when it
// is made and leaves it when it is deleted, in the order they were made.
class Frustum;

class PlayerCharacter : public Character {
public:
    static constexpr std::uint32_t MaxPlayers = 4;

    ~PlayerCharacter() override;

    static std::uint32_t GetPlayerCharacterCount();
    static PlayerCharacter* const* GetAllPlayerCharactersBegin();
    static PlayerCharacter* const* GetAllPlayerCharactersEnd();
    // The player character of the index chosen at set-up; null when none has it.
    static PlayerCharacter* FindPlayerCharacterByID(std::int32_t index);
    // Some listed player character with an object stands within 7000 units of the point.
    static bool IsAnyPlayerCharacterWithin7000(const Vector3D& point);

    // The index chosen at set-up (0-3).
    virtual std::int32_t GetPlayerID() const = 0;
    // The local slot of the session user.
    virtual std::uint32_t GetSessionSlot() const = 0;
    // The machine of the player's session user; unassigned without one.
    virtual Net::NetworkGuid GetOwnerMachineGUID() const = 0;
    // The aim cursor of the frame's input, in screen coordinates, and how far the aim follows it (0 to 1).
    virtual Vector3D GetAimCursorPosition() const = 0;
    virtual float GetAimCursorBlend() const = 0;
    // The index of the player's session record (0-15), negative without one.
    virtual std::int32_t GetSessionPlayerIndex() const = 0;
    // The player's experience level, from 1.
    virtual std::uint32_t GetPlayerLevel() const = 0;
    // A kill of the multi-kill tally of that id.
    virtual void AddKillTally(std::uint32_t killTallyId) = 0;
    // The revive countdown of a player being revived: 0 or more while it runs, negative otherwise.
    virtual float GetReviveTimer() const { return -1.0f; }
    // The feat of one punched bullet killing "PunchManyBulletsKillCount" robots.
    virtual void CompletedPunchManyBullets() {}

protected:
    PlayerCharacter();
};

// The whole party is down: a session with a local user whose listed players are all dead, none of them being
// revived (an empty list counts as down). Without a network session the local users are taken as present.
bool AreAllPlayersDown();
// The nearest player character in the world that is not dead whose squared distance to the point is within
// radius squared (a negative radius: any distance), counting only those whose movement box, placed by the
// object's world transform, is not wholly outside the frustum when one is given; of equal distances the later
// in the list wins. Null when there is none.
PlayerCharacter* FindNearestLivingPlayer(const Vector3D& point, float radius, const Frustum* frustum);
// The same at any distance, without a frustum.
PlayerCharacter* FindNearestLivingPlayer(const Vector3D& point);

// A robot killed by a round punched back by a player's melee attack of that id. The kills of one attack are
// counted for 30 seconds of game time; the "PunchManyBulletsKillCount"th completes the player's feat and ends
// the count, so a further kill of the same id starts a new one; a count older than that is dropped. Host only; null players and id 0 count nothing.
void CountPunchedBulletKill(std::int32_t attackId, PlayerCharacter* player);
// The same at a given time of the count's clock, in seconds.
void CountPunchedBulletKill(std::int32_t attackId, PlayerCharacter* player, double nowSeconds);
// Forgets every count (a level ends).
void ClearPunchedBulletKills();

} // namespace Kestrum
