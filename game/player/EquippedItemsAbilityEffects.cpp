/*
 * Plays and stops the particle effects that worn items give to abilities. Both directions find the
 * target object through GetAbilityEffectTarget and filter the item's records by ability, but
 * starting goes through the effect service while stopping goes to the target's own particle
 * component.
 */
#include "game/player/EquippedItems.h"

#include "core/objects/Object.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/services/GameServices.h"
#include "game/player/Player.h"

namespace Kestrum {

Object* EquippedItems::GetAbilityEffectTarget(const std::int32_t slot) const
{
    if (slot == HeadSlot)
        return m_owner.IsValid() ? m_owner.GetPtr() : nullptr;
    if (!InRange(slot) || m_attachedObjects[slot].IsEmpty())
        return nullptr;
    // New objects are appended, so the first one stays the target from start to stop while the
    // item is worn. The handle may still give null, which both callers check.
    return m_attachedObjects[slot][0].GetPtr();
}

void EquippedItems::StartAbilityEffects(const std::int32_t ability)
{
    for (std::int32_t slot = 0; slot < RPGItemSlotCount; ++slot)
        StartAbilityEffects(slot, ability);
}

void EquippedItems::StopAbilityEffects(const std::int32_t ability)
{
    for (std::int32_t slot = 0; slot < RPGItemSlotCount; ++slot)
        StopAbilityEffects(slot, ability);
}

void EquippedItems::StartAbilityEffects(const std::int32_t slot, const std::int32_t ability)
{
    Object* const target = IsSlotFilled(slot) ? GetAbilityEffectTarget(slot) : nullptr;
    EffectService* const application = GameServices::Effects();
    if (!target || !application)
        return;
    const auto* const player = dynamic_cast<const Player*>(target->GetGameComponent());
    // An ID of 0 or less, or a target that is not a player, gives user 0, so a negative ID is not
    // cast to a huge unsigned number.
    const std::uint32_t user = player && player->GetPlayerID() > 0 ? static_cast<std::uint32_t>(player->GetPlayerID()) : 0u;
    for (const RPGAbilityEffect& record : m_slots[slot]->abilityEffects) {
        // An item may hold several records for one ability; each match starts.
        if (record.ability == ability)
            application->StartEffectOnObject(record.effect, target, user);
    }
}

void EquippedItems::StopAbilityEffects(const std::int32_t slot, const std::int32_t ability)
{
    const Object* const target = IsSlotFilled(slot) ? GetAbilityEffectTarget(slot) : nullptr;
    auto* const particles = target ? dynamic_cast<FxParticleComponent*>(target->GetParticleComponent()) : nullptr;
    if (!particles)
        return;
    for (const RPGAbilityEffect& record : m_slots[slot]->abilityEffects) {
        if (record.ability == ability)
            particles->StopFx(record.effect.effect);
    }
}

} // namespace Kestrum
