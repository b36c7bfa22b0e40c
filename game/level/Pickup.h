#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector3D.h"
#include "engine/SessionPlayer.h"
#include "engine/sound/SoundEvent.h"
#include "world/components/GameComponent.h"

#include <cstdint>

namespace Kestrum {

class Player;

// The base of everything a player collects: nut, buff, health, ammo and mission-loot pickups. The host (or an
// offline game) decides who collects a networked pickup and tells the clients; the collector hears the
// pickup's sound; then the pickup's object is destroyed.
class Pickup : public GameComponent {
public:
    using PlayerCounts = Vector<std::int32_t, MemoryBudgets::Game>;

    static constexpr std::uint16_t InteractionGroup = 25;
    static constexpr std::uint16_t TouchGroup = 13;

    Pickup();
    ~Pickup() override;

    // "SoundEvent", "RequirePlayerInteractionToPickup", "RelevantPlayers" (1, 2, 3, 4 when absent).
    void LoadSettings(const IniSection& section) override;
    // Destroys the object when the game's player count is not among the relevant ones.
    void OnPostLoad() override;
    // The owner becomes a "Pickup" object.
    void SetOwner(Object* owner) override;
    GameComponent* CloneGameComponent() const override;
    void OnContact(Object* other, const char* otherActorName, const char* ownActorName, std::uint32_t events,
                   const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction) override;
    bool OnPlayerInteract(ObjectHandle player) override;

    // Group, frozen axes, position, damping 4.0 and the launch velocity, when the object has a physics actor.
    virtual void InitializePhysics(const Vector3D& velocity, const Vector3D& position);
    virtual bool NotifiesClientsOnPickup() const { return true; }
    virtual void OnPickup(Player& player);
    virtual std::uint16_t GetCollisionGroup(bool requiresInteraction) const;

    void SetRequiresInteraction(bool required);
    bool RequiresInteraction() const { return m_bRequiresInteraction; }
    void SetOwnerPlayer(const SessionPlayerHandle& owner) { m_hOwnerPlayer = owner; }
    const SessionPlayerHandle& GetOwnerPlayer() const { return m_hOwnerPlayer; }
    // A game without a session has no session players: its pickups keep the owner's player index as well.
    void SetOwnerPlayerIndex(std::int32_t index) { m_iOwnerPlayerIndex = index; }
    bool HasOwnerPlayer() const { return m_hOwnerPlayer.IsValid() || m_iOwnerPlayerIndex >= 0; }
    // True for every player when the pickup has no owner.
    bool IsOwnedBy(const Player& player) const;
    // The owner's player object; null without an owner or when it has none.
    Player* FindOwnerPlayer() const;
    void SetActivationDelay(float seconds) { m_fActivationDelay = seconds; }
    float GetActivationDelay() const { return m_fActivationDelay; }
    const PlayerCounts& GetRelevantPlayerCounts() const { return m_aRelevantPlayers; }
    // "Pickup::ClientOnPickup": the host's collection by the player of that network id; without one, the
    // object goes.
    void ClientOnPickup(std::uint16_t playerNetworkId);
    void CopyTo(Pickup& other) const;
    const SoundEventRef& GetSound() const { return m_sound; }

protected:
    // This machine decides collections: the host, or a game without a session.
    static bool IsAuthority();
    void SetSound(const SoundEventRef& sound) { m_sound = sound; }

private:
    SoundEventRef m_sound;
    float m_fActivationDelay = 0.0f;
    bool m_bRequiresInteraction = false;
    PlayerCounts m_aRelevantPlayers;
    SessionPlayerHandle m_hOwnerPlayer;
    std::int32_t m_iOwnerPlayerIndex = -1;
};

} // namespace Kestrum
