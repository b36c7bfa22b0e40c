#pragma once

#include "core/objects/ObjectHandle.h"
#include "game/level/Pickup.h"
#include "game/progress/NutTable.h"
#include "platform/net/NetworkIDObject.h"

#include <cstdint>

namespace Kestrum {

class Player;

// A dropped nut. After its activation delay it is drawn to a living player within that player's attraction
// range, flies to the player and, where this machine decides, adds its value to the player's nuts. Every peer
// makes, attracts and removes its own nuts; no call or variable carries them.
class NutPickup : public Pickup {
public:
    static constexpr std::uint16_t NutGroup = 15;
    static constexpr std::uint16_t AttractedGroup = 30;
    static constexpr float AttractedLifetime = 20.0f;

    NutPickup();
    ~NutPickup() override;

    GameComponent* CloneGameComponent() const override;
    void LoadSettings(const IniSection& section) override;
    bool NeedsTick() const override { return true; }
    void Tick(float seconds) override;
    void SetOwner(Object* owner) override;
    void OnPickup(Player& player) override;
    std::uint16_t GetCollisionGroup(bool requiresInteraction) const override;
    bool NotifiesClientsOnPickup() const override { return false; }

    void SetValue(std::int32_t value) { m_iValue = value; }
    std::int32_t GetValue() const { return m_iValue; }
    float GetAge() const { return m_fAge; }
    void SetAge(float seconds) { m_fAge = seconds; }
    ObjectHandle GetTargetPlayer() const { return m_hTargetPlayer; }

    // Restarts the object's lifetime at 20 seconds and takes the attracted group.
    void SetTargetPlayer(Player& player);
    // "NutPickup::ClientSetTargetPlayer": the host's choice of target; without such a player, the object goes.
    void ClientSetTargetPlayer(std::uint16_t playerNetworkId);

    // The nut pickups that are not prototypes.
    static std::int32_t GetLiveCount();

    // The nut table, as the nut pickups know it.
    static void LoadNutTables(const LevelSettings& settings) { NutTable::Load(settings); }
    static float GetPlayerCountMultiplier(std::uint32_t count) { return NutTable::GetPlayerCountMultiplier(count); }
    static float GetComboMultiplier(std::uint32_t level) { return NutTable::GetComboMultiplier(level); }
    static std::int32_t GetMinCorpseNuts() { return NutTable::GetMinCorpseNuts(); }
    static std::uint32_t GetDenominationCount() { return NutTable::DenominationCount; }
    static std::int32_t GetNutPoints(std::uint32_t denomination) { return NutTable::GetNutPoints(denomination); }
    static std::uint32_t GetNutObjectIndex(std::uint32_t denomination, float fraction)
    {
        return NutTable::GetNutObjectIndex(denomination, fraction);
    }
    static HString GetNutObjectName(std::uint32_t denomination, std::uint32_t index)
    {
        return NutTable::GetNutObjectName(denomination, index);
    }
    static NutTable::Counts SplitNuts(std::uint32_t amount) { return NutTable::SplitNuts(amount); }
    static NutTable::Counts SplitNutsSmallest(std::uint32_t amount) { return NutTable::SplitNutsSmallest(amount); }
    static NutTable::Counts SplitNutsCapped(std::uint32_t amount, std::uint32_t cap)
    {
        return NutTable::SplitNutsCapped(amount, cap);
    }

private:
    // The flight towards the living target, or its collection on arrival.
    void FlyToTarget(Player& target, const Vector3D& position, float seconds);

    std::int32_t m_iValue = 1;
    ObjectHandle m_hTargetPlayer;
    float m_fAge = 0.0f;
    bool m_bHasTarget = false;
    bool m_bCounted = true;
};

} // namespace Kestrum

template <>
struct Kestrum::Net::NetworkBaseClass<Kestrum::NutPickup> {
    using Type = Kestrum::Pickup;
};
