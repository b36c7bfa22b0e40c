#pragma once

#include "world/components/GameComponent.h"

#include <cstdint>

namespace Kestrum {

class IniSection;
class Object;

// The game component of static scenery ("DefaultWorldGeometry"): which collision group its physics actor is
// in (solid, bullet-transparent or a killbox wall), whether players may drop through it, and where its
// contacts go (the object's world damage component). The object becomes world geometry (type 6).
class WorldGeometryComponent : public GameComponent {
public:
    static constexpr std::uint16_t SolidGroup = 1;
    static constexpr std::uint16_t BulletTransparentGroup = 14;
    static constexpr std::uint16_t KillboxWallGroup = 26;
    // Physics groups are 0 to 31.
    static constexpr std::int32_t MaxCollisionGroup = 31;

    WorldGeometryComponent();
    ~WorldGeometryComponent() override = default;

    HString GetTypeName() const override;
    GameComponent* CloneGameComponent() const override;
    // "CanDropThrough", "BlockBullets", "KillboxWall"; then the group goes to the owner's physics actor.
    void LoadSettings(const IniSection& section) override;
    // An actor that arrived after the settings takes the group now.
    void OnPostLoad() override;
    // The base, then the owner becomes world geometry.
    void SetOwner(Object* owner) override;
    // Passed unchanged to the owner's world damage component, when it has one.
    void OnContact(Object* other, const char* otherActorName, const char* ownActorName, std::uint32_t events,
                   const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction) override;

    bool CanDropThrough() const { return m_canDropThrough; }
    bool BlocksBullets() const { return m_blockBullets; }
    bool IsKillboxWall() const { return m_killboxWall; }
    // 26 for a killbox wall, else 1 when it blocks bullets, else 14.
    std::uint16_t GetCollisionGroup() const { return CollisionGroupFor(m_blockBullets, m_killboxWall); }
    static std::uint16_t CollisionGroupFor(bool blockBullets, bool killboxWall);

    static bool IsCollisionGroupInRange(std::int64_t group) { return group >= 0 && group <= MaxCollisionGroup; }
    // Gives the group to the object's physics actor. False when it has none, and false with a message for a
    // group outside 0 to 31, which changes nothing.
    static bool ApplyCollisionGroup(Object& object, std::int64_t group);

private:
    bool m_canDropThrough = false;
    bool m_blockBullets = true;
    bool m_killboxWall = false;
    // The settings were read while the owner had no physics actor yet.
    bool m_groupPending = false;
};

} // namespace Kestrum
