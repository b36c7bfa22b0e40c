/*
 * Seats one player at a time on a level object and lets the same player get up with a second
 * press. The press enters through OnPlayerInteract, which resolves the handle to a player and
 * leaves the decision to Interact. The handle of the seated player is the only state that changes
 * between presses. CreateForLevelObject provides the interaction component before the seat, and
 * LoadSettings then gives that component the seat's reach as its range.
 */
#include "game/level/SeatComponent.h"

#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "game/player/Player.h"
#include "world/components/LevelComponentFactory.h"

#include <cstdio>

namespace Kestrum {

SeatComponent::SeatComponent() : Component(ComponentTypes::Unknown, String("Seat")) {}

SeatComponent::~SeatComponent() = default;

void SeatComponent::LoadSettings(const IniSection& section)
{
    // Read into a copy so that a negative or NaN value fails the comparison and leaves the current
    // reach alone.
    float reach = m_fReach;
    if (section.GetValue(String("Reach"), reach) && reach >= 0.0f)
        m_fReach = reach;
    section.GetValue(String("Offset"), m_vOffset);
    String attachment;
    if (section.GetValue(String("AttachmentName"), attachment) && !attachment.IsEmpty())
        m_sAttachmentName = attachment;
    Vector<String, MemoryBudgets::Game> items;
    if (section.GetValue(String("Items"), items))
        m_aItems = items;
    if (const Object* const owner = GetOwner()) {
        if (PlayerInteractionComponent* const interaction = PlayerInteractionComponent::FindOn(*owner))
            interaction->SetRange(m_fReach);
    }
}

bool SeatComponent::OnPlayerInteract(const ObjectHandle player)
{
    Object* const object = player.GetPtr();
    Player* const seated = object ? dynamic_cast<Player*>(object->GetGameComponent()) : nullptr;
    return seated && Interact(*seated);
}

bool SeatComponent::Interact(Player& player)
{
    Object* const seat = GetOwner();
    Object* const playerObject = player.GetOwner();
    if (!seat || !playerObject)
        return false;
    // While the seat is taken, only its occupant gets an effect, and getting up is not tied to the
    // reach.
    if (m_hSeated.IsValid()) {
        if (m_hSeated != playerObject->GetHandle())
            return false;
        player.DetachFromObject();
        m_hSeated = ObjectHandle();
        std::fprintf(stderr, "Seat: \"%s\" lets player %d get up\n", seat->GetName().CStr(), player.GetPlayerID());
        return true;
    }
    // A player already riding something (a caravan) is that ride's: the seat gives way.
    if (player.GetAttachedTo().IsValid() && player.GetAttachedTo() != seat->GetHandle())
        return false;
    // Only x and z count; y is ignored. With a reach of 100, a player 60 away in x and 80 in z is
    // exactly at the limit (3600 + 6400 = 10000) and may still sit.
    const Vector3D apart = player.GetPosition() - seat->GetPosition();
    if (apart.x * apart.x + apart.z * apart.z > m_fReach * m_fReach || player.IsDead())
        return false;
    player.AttachToObject(*seat, String(), m_vOffset, Quaternion::Identity, m_sAttachmentName);
    m_hSeated = playerObject->GetHandle();
    std::fprintf(stderr, "Seat: \"%s\" seats player %d\n", seat->GetName().CStr(), player.GetPlayerID());
    // Each name is lowered to ASCII lower case and added to the profile before it is equipped. A
    // refused item is logged and does not undo the seating.
    for (const String& item : m_aItems) {
        const HString name(item.ToLowerASCII().CStr());
        player.AddRPGItemToProfile(name);
        player.EquipRPGItem(name);
        std::fprintf(stderr, "Seat: player %d equips \"%s\"%s, ability flags 0x%x\n", player.GetPlayerID(), name.CStr(),
                     player.IsRPGItemEquipped(name) ? "" : " (refused)", player.GetAbilityFlags());
    }
    return true;
}

Component* SeatComponent::CreateForLevelObject(Object& object)
{
    // An interaction component the object already has is shared. A new one is finished only if its
    // network registration succeeds.
    if (!PlayerInteractionComponent::FindOn(object)) {
        Component* const interaction = PlayerInteractionComponent::CreateForLevelObject(object);
        if (RegisterNetworkedComponent(object, *interaction, PlayerInteractionComponent::NetworkPlace))
            PlayerInteractionComponent::FinishLevelObject(object, *interaction);
    }
    return CreateFurtherLevelComponent<SeatComponent>(object);
}

} // namespace Kestrum
