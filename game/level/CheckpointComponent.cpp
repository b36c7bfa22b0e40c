/*
 * Makes a level object a checkpoint that revives dead players and shows that it was reached.
 * LoadSettings reads names, effects and sounds; OnPostLoad then registers with the SpawnManager
 * and looks up an optional effect object, where the idle effect and sound start. Activate may run
 * many times: each run makes this the active checkpoint and plays the activation, but only the
 * first on the authority revives anyone. Without an effect object the activation plays on the
 * checkpoint itself.
 */
#include "game/level/CheckpointComponent.h"

#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "engine/sound/SoundManager.h"
#include "fx/engine/FxParticleComponent.h"
#include "fx/engine/FxSpawnData.h"
#include "game/level/SpawnManager.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/LevelComponentFactory.h"
#include "world/scene/DottedNames.h"
#include "world/scene/SceneManager.h"

#include <cstdio>

namespace Kestrum {

namespace {

// A sound reference of the section, bound to its event when the sound manager knows it; silent otherwise.
void LoadCheckpointSound(const IniSection& section, const char* key, const String& checkpointName, SoundEvent& sound)
{
    // Reset before the key is read, so a reload without the key leaves no earlier sound bound. A
    // missing key is no error and prints nothing; a missing sound manager is reported like an
    // unknown sound.
    sound.Reset();
    SoundEventRef reference;
    if (!GetValue(section, String(key), reference))
        return;
    const SoundManager* const manager = SoundManager::GetInstance();
    if (!manager || !manager->PrepareSoundEvent(reference, sound))
        std::fprintf(stderr, "Level: checkpoint \"%s\" %s \"%s\" is not a known sound; it stays silent\n",
                     checkpointName.CStr(), key, reference.eventName.CStr());
}

void StartCheckpointEffect(const EffectSettings& effect, Object& object)
{
    EffectService* const effects = GameServices::Effects();
    if (effects && effect.IsValid())
        effects->StartEffectOnObject(effect, &object, FxSpawnData::NoPlayer);
}

// Both on this machine (offline or the host), or both of one remote machine that is known.
bool AreOnOneMachine(const Player& first, const Player& second)
{
    // One local and one remote player never match, so the machine ids are compared only when both
    // are remote. An unassigned id matches nobody, which keeps two players of unknown machines
    // from becoming partners.
    if (first.IsLocalPlayer() || second.IsLocalPlayer())
        return first.IsLocalPlayer() == second.IsLocalPlayer();
    const Net::NetworkGuid machine = first.GetOwnerMachine();
    return machine.IsAssigned() && machine == second.GetOwnerMachine();
}

// The first other living player in the level of the same machine; null when there is none.
const Player* FindLivingPartner(const Player& player)
{
    for (Player* const* entry = Player::GetAllPlayersBegin(); entry != Player::GetAllPlayersEnd(); ++entry) {
        const Player* const other = *entry;
        // Takes the first match in list order, not the nearest. The owner test skips players
        // without an object, as ReviveDeadPlayers uses the partner's position.
        if (other && other != &player && other->GetOwner() && !other->IsDead() && AreOnOneMachine(player, *other))
            return other;
    }
    return nullptr;
}

} // namespace

CheckpointComponent::CheckpointComponent() = default;
CheckpointComponent::~CheckpointComponent() = default;

void CheckpointComponent::LoadSettings(const IniSection& section)
{
    GameComponent::LoadSettings(section);
    const Object* const owner = GetOwner();
    // Without an owner the scope is empty and the section's name stands in for the object's in the
    // messages.
    const String scope = owner ? owner->GetPath() : String();
    const String name = owner ? owner->GetName() : section.GetName();

    // Cleared even if the key is missing, so loading again replaces the spawn names instead of
    // adding to them.
    m_spawnNames.Clear();
    Vector<String, MemoryBudgets::Game> spawns;
    if (section.GetValue(String("Spawns"), spawns)) {
        for (const String& spawn : spawns)
            m_spawnNames.PushBack(JoinDottedName(scope, spawn));
    }

    // Testing for the key first separates a missing override, which is normal and silent, from one
    // that cannot be read, which is reported and leaves the member unchanged.
    if (section.HasKey(String("OrderOverride"))) {
        std::int32_t order = -1;
        // Every negative number is folded into -1, so -7 and -1 mean the same; 0 and above are
        // kept as orders.
        if (section.GetValue(String("OrderOverride"), order))
            m_orderOverride = order < 0 ? -1 : order;
        else
            std::fprintf(stderr, "Level: checkpoint \"%s\" OrderOverride is not a whole number in range; it has none\n",
                         name.CStr());
    }

    section.GetValue(String("ActivatedEffectObjectName"), m_effectObjectName);
    section.GetValue(String("ActivatedRequestName"), m_activationRequestName);
    section.GetValue(String("ActivatedRequestNodeName"), m_requestNodeName);
    String effect;
    if (section.GetValue(String("IdleEffect"), effect))
        m_idleEffect.LoadFromString(effect);
    if (section.GetValue(String("ActivatedEffect"), effect))
        m_activatedEffect.LoadFromString(effect);
    LoadCheckpointSound(section, "ActivatedSound", name, m_activatedSound);
    LoadCheckpointSound(section, "IdleSound", name, m_idleSound);
    section.GetValue(String("BeginLevel"), m_beginLevel);
}

void CheckpointComponent::OnPostLoad()
{
    GameComponent::OnPostLoad();
    Object* const owner = GetOwner();
    if (!owner)
        return;
    owner->SetHidden(true);
    // Registered before the effect object is looked up, because the rest of the method returns
    // early when there is none, and such a checkpoint must be registered too.
    if (SpawnManager* const spawns = SpawnManager::GetInstance())
        spawns->AddCheckpoint(*this);

    m_effectObject = ObjectHandle();
    m_activationRequestId = NoAnimationId;
    m_requestNodeId = NoAnimationId;
    // Ending here also means no idle effect and no idle sound; a checkpoint without an effect
    // object shows and plays something only on activation.
    if (m_effectObjectName.IsEmpty())
        return;
    Object* const effectObject = SceneManager::FindObjectNear(*owner, m_effectObjectName);
    if (!effectObject) {
        std::fprintf(stderr, "Level: checkpoint \"%s\" effect object \"%s\" names nothing; it plays on the checkpoint\n",
                     owner->GetName().CStr(), m_effectObjectName.CStr());
        return;
    }
    m_effectObject = effectObject->GetHandle();

    auto* const animation = static_cast<AnimationComponent*>(effectObject->GetAnimationComponent());
    // The names are turned into ids once at load, and PlayActivation sends the stored ids. With no
    // request name or no animation component both stay NoAnimationId.
    if (!m_activationRequestName.IsEmpty() && animation) {
        m_activationRequestId = animation->GetMessageIDByName(m_activationRequestName.CStr());
        m_requestNodeId = animation->GetNodeIDByName(m_requestNodeName.CStr());
    }
    StartCheckpointEffect(m_idleEffect, *effectObject);
    m_idleSound.Start(effectObject->GetPosition(), effectObject->GetVelocity(), true);
}

void CheckpointComponent::Activate()
{
    Object* const owner = GetOwner();
    if (!owner)
        return;
    // Done on every activation, so going back to an earlier checkpoint makes it the active one
    // again.
    if (SpawnManager* const spawns = SpawnManager::GetInstance())
        spawns->SetActiveCheckpoint(this);
    // Printed before the counter goes up; the other way round, "first time" would never appear.
    std::fprintf(stderr, "Level: checkpoint \"%s\" activated (%s)\n", owner->GetName().CStr(),
                 m_activations == 0 ? "first time" : "again");
    ++m_activations;
    // Two separate records: m_activations counts on every machine, while m_activated is set once
    // and only on the authority. The flag is what keeps a second activation from reviving players
    // again.
    if (!m_activated && GameServices::IsAuthority()) {
        m_activated = true;
        ReviveDeadPlayers();
    }
    PlayActivation();
}

void CheckpointComponent::ReviveDeadPlayers()
{
    // Used below without a null test; Activate, the caller, has already returned if there is no
    // owner.
    const Object* const owner = GetOwner();
    for (Player* const* entry = Player::GetAllPlayersBegin(); entry != Player::GetAllPlayersEnd(); ++entry) {
        Player* const player = *entry;
        // A player without an object is not in the level yet: it starts at the spawn points.
        if (!player || !player->GetOwner() || !player->IsDead())
            continue;
        // Revived before the next player in the list is handled, so this one can serve as a
        // partner in turn. If A and B of one machine are both dead, A finds nobody and goes to the
        // checkpoint, then B is sent to A's position.
        player->Revived(false);
        const Player* const partner = FindLivingPartner(*player);
        const Vector3D target = partner ? partner->GetPosition() : owner->GetPosition();
        player->TeleportToPosition(target, true, true);
        std::fprintf(stderr, "Level: checkpoint \"%s\" revives \"%s\" at %s (%.1f, %.1f, %.1f)\n",
                     owner->GetName().CStr(), player->GetOwner()->GetName().CStr(),
                     partner ? "its partner" : "the checkpoint", static_cast<double>(target.x),
                     static_cast<double>(target.y), static_cast<double>(target.z));
    }
}

void CheckpointComponent::PlayActivation()
{
    Object* const owner = GetOwner();
    // Resolved again on each call, so an effect object that has gone since loading leads to the
    // same fallback as one that was never named. The fallback relies on Activate having checked
    // the owner.
    Object* const effectObject = m_effectObject.GetPtr();
    if (!effectObject) {
        StartCheckpointEffect(m_activatedEffect, *owner);
        m_activatedSound.Start(owner->GetPosition(), owner->GetVelocity(), false);
        return;
    }
    StartCheckpointEffect(m_activatedEffect, *effectObject);
    m_activatedSound.Start(effectObject->GetPosition(), effectObject->GetVelocity(), false);
    if (auto* const animation = static_cast<AnimationComponent*>(effectObject->GetAnimationComponent()))
        animation->SendRequest(m_requestNodeId, m_activationRequestId);
    // The idle effect runs on the effect object's particle component, so it is stopped there and
    // by its own effect; an unset idle effect was never started and is skipped.
    if (m_idleEffect.IsValid()) {
        if (auto* const particles = dynamic_cast<FxParticleComponent*>(effectObject->GetParticleComponent()))
            particles->StopFx(m_idleEffect.effect);
    }
    // Only OnPostLoad starts the idle sound, so after the first activation it stays off until the
    // next load.
    m_idleSound.Stop(false);
}

String CheckpointComponent::GetSpawnName(const std::uint32_t index) const
{
    // An index past the end gives an empty name instead of reading outside the list.
    return index < m_spawnNames.GetSize() ? m_spawnNames[index] : String();
}

Component* CheckpointComponent::CreateForLevelObject(Object& object)
{
    return CreateGameLevelComponent<CheckpointComponent>(object);
}

} // namespace Kestrum
