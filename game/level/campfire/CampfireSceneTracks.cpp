/*
 * Turns property values of a campfire scene into particles, sounds, game events and a combat pause
 * that follow a track's window. Three helpers first turn designer text into an effect name, a bank
 * path or a sound reference, and give an empty or invalid result for text they refuse. Sounds and
 * event names must be prepared before the window opens: the sound is loaded at construction or on
 * a property change, and the event name is acquired at post-load, since Start only looks them up.
 * Particle, sound and combat tracks act on state kept in the track, while the event name table and
 * the combat flag are shared with the rest of the game.
 */
#include "game/level/campfire/CampfireSceneTracks.h"

#include "core/content/ContentId.h"
#include "core/content/ContentLoadManager.h"
#include "core/events/GameEventManager.h"
#include "core/files/FilePath.h"
#include "core/files/Path.h"
#include "core/objects/Object.h"
#include "core/text/StringUtils.h"
#include "engine/sound/SoundManager.h"
#include "fx/engine/FxManager.h"
#include "fx/engine/FxParticleComponent.h"
#include "fx/engine/FxReference.h"
#include "fx/engine/FxSpawnData.h"
#include "game/characters/ICampfireActor.h"
#include "game/level/campfire/CampfireMoment.h"
#include "game/services/GameServices.h"
#include "game/settings/ContentName.h"
#include "render/draw/Camera.h"
#include "world/components/EventNames.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Kestrum {

namespace {

// One NaN or infinite component rejects the whole vector.
bool IsFiniteCampfireSoundVector(const Vector3D& position)
{
    return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z);
}

// Gives "" for a missing text, so callers can build a String from the result without a null test.
const char* CampfireSceneTrackText(const Lumora::BaseProperty& property)
{
    const char* const text = property.GetStringValue("");
    return text ? text : "";
}

// The particle component of the object that plays the track's effects; null when it has none of that kind.
FxParticleComponent* CampfireSceneEffectHost(Object* const object)
{
    return object ? dynamic_cast<FxParticleComponent*>(object->GetParticleComponent()) : nullptr;
}

} // namespace

HString EffectNameFromFilename(const String& fileName)
{
    // With both separator styles made the same, one search finds the last folder separator:
    // "a\b/c.fx" splits before "c.fx".
    const String normal = fileName.ReplaceAll(String("\\"), String("/"));
    const std::uint32_t slash = normal.FindLast('/');
    if (slash == String::NotFound)
        return HString(normal);
    const String file = normal.Substring(slash + 1);
    // The dot is searched for in the file part only, so a dot in a folder name is not taken for an
    // extension: "fx.old/smoke" gives "smoke", and "fx/smoke.big.fx" gives "smoke.big".
    const std::uint32_t dot = file.FindLast('.');
    return HString(dot == String::NotFound ? file : file.Substring(0, dot));
}

FilePath MakeEffectBankPath(const String& bankText)
{
    const String normal = Path::Normalize(bankText);
    // The text is tested before it is rebuilt, so a refused one never reaches the path functions
    // below.
    if (!IsLocalContentName(normal))
        return FilePath();
    // The extension is replaced rather than appended: "camp.xyz" and plain "camp" both lead to
    // "camp.fxb".
    String bank = Path::GetPathWithoutExtension(normal);
    bank += String(".fxb");
    String simplified;
    if (!Path::CombineAndSimplify(String(), bank, simplified))
        return FilePath();
    return FilePath::CreateAlternateContentFilePath(simplified);
}

SoundEventRef MakeSoundEventRef(const String& text)
{
    SoundEventRef reference;
    HashTable<String, String, MemoryBudgets::Strings> table;
    if (!ParseTable(text, table))
        return reference;
    String project;
    // The project is checked before the settings are loaded, so a refused text leaves the
    // reference empty. The sound name is not checked here; callers test the reference with
    // IsValid.
    if (!table.GetValue(String("SoundProject"), project) || !IsLocalContentName(Path::Normalize(project)))
        return reference;
    LoadSoundEventSettings(reference, table);
    return reference;
}

// ---- particle trigger ----

Campfire_FxParticleTrigger::Campfire_FxParticleTrigger(const Lumora::ComponentCreationRecord& creation,
                                                       void* const userData)
    : CampfireTrack(creation, userData),
      m_name("Name", this, true),
      m_effectBank("Effect Bank", this, true),
      m_effectFilename("Effect Filename", this, true),
      m_modeProperty("Mode", this, true),
      m_actorSlotProperty("Actor Particles.Actor Slot", this, true),
      m_targetBone("Actor Particles.Target Bone", this, true),
      m_spawnTarget("Anchor Particles.Spawn Target", this, true)
{
}

// Resets the reference first, so an unbound property leaves no effect from an earlier read. An
// empty bank text fails without a log line, while a bank text that is present but refused is
// reported.
bool Campfire_FxParticleTrigger::ReadEffectReference(FxReference& reference) const
{
    reference.Reset();
    if (!m_effectBank.IsBound() || !m_effectFilename.IsBound())
        return false;
    const String bankText(CampfireSceneTrackText(m_effectBank));
    reference.bank = MakeEffectBankPath(bankText);
    reference.name = EffectNameFromFilename(String(CampfireSceneTrackText(m_effectFilename)));
    if (!reference.bank.IsValid() && !bankText.IsEmpty())
        std::fprintf(stderr, "Campfire: particles refused: the bank \"%s\" is outside the content folder\n",
                     bankText.CStr());
    return reference.IsValid();
}

void Campfire_FxParticleTrigger::Start()
{
    m_effect.Clear();
    if (!m_modeProperty.IsBound() || !m_effectBank.IsBound() || !m_effectFilename.IsBound())
        return;
    // The result is not needed here: both spawn methods test the effect settings before they start
    // anything.
    ReadEffectReference(m_effect.effect);
    m_effect.bone = String(CampfireSceneTrackText(m_targetBone));
    // Mode, slot and anchor are copied because StopParticles must find the object the effect
    // started on, even after the properties have been edited. Values other than the actor and
    // anchor modes start nothing.
    m_mode = m_modeProperty.GetIntValue(0);
    m_actorSlot = m_actorSlotProperty.GetIntValue(InvalidCampfireActorSlot);
    m_anchor = m_spawnTarget.GetIntValue(InvalidCampfireAnchor);
    if (m_mode == ActorMode)
        SpawnOnActor();
    else if (m_mode == AnchorMode)
        SpawnOnAnchor();
}

void Campfire_FxParticleTrigger::SpawnOnActor()
{
    // An unbound slot property leaves the invalid slot in the member, so this test ends the call
    // before an actor is looked up.
    if (!GetMoment() || !IsValidCampfireActorSlot(m_actorSlot))
        return;
    const ICampfireActor* const actor = GetActorInSlot(m_actorSlotProperty.GetIntValue(0));
    Object* const object = actor ? actor->GetObject() : nullptr;
    EffectService* const effects = GameServices::Effects();
    if (!object || !effects || !m_effect.IsValid())
        return;
    if (effects->StartEffectOnObject(m_effect, object, FxSpawnData::NoPlayer))
        std::fprintf(stderr, "Campfire: particles \"%s\" start on %s\n", m_effect.effect.name.CStr(),
                     GetSlotName(m_actorSlot).CStr());
}

void Campfire_FxParticleTrigger::SpawnOnAnchor()
{
    Object* const object = GetAnchorInSlot(m_anchor);
    EffectService* const effects = GameServices::Effects();
    if (!object || !effects || !m_effect.IsValid())
        return;
    if (effects->StartEffectOnObject(m_effect, object, FxSpawnData::NoPlayer))
        std::fprintf(stderr, "Campfire: particles \"%s\" start on anchor %d\n", m_effect.effect.name.CStr(),
                     static_cast<int>(m_anchor));
}

// Finds the object again from the mode and slot kept at Start, so no object pointer has to outlive
// a frame. The mode ends as NoMode, which makes a repeated call find no object; Stop, Reset and a
// property change can therefore follow one another in any order.
void Campfire_FxParticleTrigger::StopParticles()
{
    if (GetMoment() && m_effect.IsValid()) {
        Object* object = nullptr;
        if (m_mode == AnchorMode)
            object = GetAnchorInSlot(m_anchor);
        else if (m_mode == ActorMode)
            if (const ICampfireActor* const actor = GetActorInSlot(m_actorSlot))
                object = actor->GetObject();
        if (FxParticleComponent* const host = CampfireSceneEffectHost(object))
            host->StopFx(m_effect.effect);
    }
    m_effect.Clear();
    m_mode = NoMode;
    m_actorSlot = InvalidCampfireActorSlot;
    m_anchor = InvalidCampfireAnchor;
}

void Campfire_FxParticleTrigger::Stop()
{
    StopParticles();
}

void Campfire_FxParticleTrigger::Reset()
{
    StopParticles();
}

bool Campfire_FxParticleTrigger::OnPropertyChanged(const char* const propertyName)
{
    // The running effect is stopped for a change of any property, while the members still describe
    // where it was started. The new values take effect at the next Start.
    StopParticles();
    if (propertyName && (std::strcmp(propertyName, "Effect Filename") == 0 || std::strcmp(propertyName, "Effect Bank") == 0))
        PrecacheContent(false);
    return false;
}

void Campfire_FxParticleTrigger::PrecacheContent(bool)
{
    // A local reference is used so that preloading leaves the settings of a running effect alone.
    FxReference reference;
    if (!ReadEffectReference(reference))
        return;
    if (ContentLoadManager* const content = ContentLoadManager::GetInstance())
        content->Load(HString(FxManager::ContentType), ContentId(reference.bank, reference.name));
}

// ---- sound ----

Campfire_FxPlaySoundEffect::Campfire_FxPlaySoundEffect(const Lumora::ComponentCreationRecord& creation,
                                                       void* const userData)
    : CampfireTrack(creation, userData),
      m_name("Name", this, true),
      m_soundEventProperty("Sound Event", this, true),
      m_modeProperty("Mode", this, true),
      m_stopAtDeactivate("Stop At Deactivate", this, true),
      m_actorSlotProperty("Localized to Actor Mode.Actor Slot", this, true),
      m_spawnTarget("Localized to Spawn Target Mode.Spawn Target", this, true)
{
    // Start does not load the event itself, so a track with a moment prepares it here. Without a
    // moment it stays unloaded and Start returns early, unless a property change loads it.
    if (GetMoment()) {
        ReadMode();
        LoadSoundEvent();
    }
}

Campfire_FxPlaySoundEffect::~Campfire_FxPlaySoundEffect()
{
    if (GetMoment() && GetMoment()->IsPreviewing())
        StopSound();
}

bool Campfire_FxPlaySoundEffect::ReadMode()
{
    // An unbound mode falls back to positionless and returns false, which makes OnPropertyChanged
    // leave the current sound alone.
    m_mode = PositionlessMode;
    if (!m_modeProperty.IsBound())
        return false;
    m_mode = m_modeProperty.GetIntValue(0);
    return true;
}

bool Campfire_FxPlaySoundEffect::LoadSoundEvent()
{
    // The old event is dropped first, so a text that cannot be resolved leaves no earlier sound to
    // be played by Start.
    m_sound.Reset();
    const SoundEventRef reference = MakeSoundEventRef(String(CampfireSceneTrackText(m_soundEventProperty)));
    const SoundManager* const sounds = SoundManager::GetInstance();
    if (!reference.IsValid() || !sounds)
        return false;
    return sounds->PrepareSoundEvent(reference, m_sound);
}

bool Campfire_FxPlaySoundEffect::StopSound()
{
    m_sound.Stop(false);
    // The constant true lets the call stand in the condition chain of OnPropertyChanged.
    return true;
}

void Campfire_FxPlaySoundEffect::SetSoundPaused(const bool paused)
{
    m_sound.SetPaused(paused);
}

// Reads the slot properties on each call, so an edited slot or a replaced actor is followed
// without a restart. In positionless mode no object is chosen and the result is false. The outputs
// may already be overwritten when a non-finite position makes it return false, so callers must use
// them only on true.
bool Campfire_FxPlaySoundEffect::GetSoundPosition(Vector3D& position, Vector3D& velocity) const
{
    const Object* object = nullptr;
    if (m_mode == AnchorMode) {
        if (!GetMoment() || !m_spawnTarget.IsBound())
            return false;
        object = GetAnchorInSlot(m_spawnTarget.GetIntValue(0));
    } else if (m_mode == ActorMode) {
        if (!GetMoment() || !m_actorSlotProperty.IsBound())
            return false;
        const ICampfireActor* const actor = GetActorInSlot(m_actorSlotProperty.GetIntValue(0));
        object = actor ? actor->GetObject() : nullptr;
    }
    if (!object)
        return false;
    position = object->GetPosition();
    velocity = object->GetVelocity();
    if (!IsFiniteCampfireSoundVector(position))
        return false;
    // A bad velocity costs only the velocity: the sound still plays at its position.
    if (!IsFiniteCampfireSoundVector(velocity))
        velocity = Vector3D();
    return true;
}

void Campfire_FxPlaySoundEffect::Start()
{
    // A sound left over from an earlier window is stopped before the new one begins.
    StopSound();
    if (!m_sound.HasEvent())
        return;
    Vector3D position;
    Vector3D velocity;
    if (GetSoundPosition(position, velocity)) {
        m_sound.Set2D(false);
        const SoundManager* const sounds = SoundManager::GetInstance();
        const ViewService* const view = GameServices::View();
        const Camera* const camera = view ? view->GetCamera() : nullptr;
        // Without a camera there is nobody to judge loudness from: the sound plays.
        if (sounds && camera && sounds->GetEventAudibility(*camera, position, m_sound) < MinimumAudibility) {
            ++m_inaudibleStarts;
            return;
        }
        if (m_sound.Start(position, velocity, false))
            std::fprintf(stderr, "Campfire: sound \"%s\" plays at (%g, %g, %g)\n", m_sound.GetEventName().CStr(),
                         static_cast<double>(position.x), static_cast<double>(position.y),
                         static_cast<double>(position.z));
        return;
    }
    // Reached in positionless mode and also when the anchor or actor is missing, so a lost object
    // makes the sound 2D instead of silent.
    m_sound.Set2D(true);
    if (m_sound.Start(Vector3D(), Vector3D(), false))
        std::fprintf(stderr, "Campfire: sound \"%s\" plays\n", m_sound.GetEventName().CStr());
}

// The choice between 2D and 3D is made again at each step: a sound whose object disappears goes on
// without a position and becomes positioned again if the object returns.
void Campfire_FxPlaySoundEffect::Update(float)
{
    if (!m_sound.IsActive())
        return;
    Vector3D position;
    Vector3D velocity;
    if (GetSoundPosition(position, velocity)) {
        m_sound.Set2D(false);
        m_sound.Set3DAttributes(position, velocity);
    } else {
        m_sound.Set2D(true);
    }
}

void Campfire_FxPlaySoundEffect::Stop()
{
    // An unset flag counts as false, so the sound runs on until it ends or the next Start cuts it.
    if (m_stopAtDeactivate.GetBoolValue(false) && m_sound.IsActive()) {
        std::fprintf(stderr, "Campfire: sound \"%s\" stops\n", m_sound.GetEventName().CStr());
        StopSound();
    }
}

void Campfire_FxPlaySoundEffect::SetPaused(const bool paused)
{
    SetSoundPaused(paused);
}

bool Campfire_FxPlaySoundEffect::OnPropertyChanged(const char* const propertyName)
{
    if (!propertyName)
        return false;
    bool applied = false;
    if (std::strcmp(propertyName, "Mode") == 0) {
        // The order matters: an unbound mode ends the chain before the playing sound is stopped,
        // and the event is prepared again only after the stop.
        applied = ReadMode() && StopSound() && LoadSoundEvent();
    } else if (std::strcmp(propertyName, "Sound Event") == 0) {
        StopSound();
        PrecacheContent(false);
        applied = LoadSoundEvent();
    }
    if (!applied)
        return false;
    // A successful change restarts the sound at once, so the edit can be heard. Slot changes need
    // no such step, since the position is read from the properties each time.
    Start();
    return true;
}

void Campfire_FxPlaySoundEffect::PrecacheContent(bool)
{
    const SoundEventRef reference = MakeSoundEventRef(String(CampfireSceneTrackText(m_soundEventProperty)));
    ContentId id;
    if (!MakeContentId(reference, id))
        return;
    if (ContentLoadManager* const content = ContentLoadManager::GetInstance())
        content->Load(HString("Sound"), id);
}

// ---- event trigger ----

Campfire_FxEventTrigger::Campfire_FxEventTrigger(const Lumora::ComponentCreationRecord& creation,
                                                 void* const userData)
    : CampfireTrack(creation, userData), m_eventNameProperty("Event Name", this, true)
{
}

// Gives back the name acquired at post-load, so the table does not keep it on this track's
// account.
Campfire_FxEventTrigger::~Campfire_FxEventTrigger()
{
    ReleaseHeldName();
}

String Campfire_FxEventTrigger::QualifyName() const
{
    const CampfireMoment* const moment = GetMoment();
    const Object* const object = moment ? moment->GetOwner() : nullptr;
    const String text(CampfireSceneTrackText(m_eventNameProperty));
    if (!object || text.IsEmpty())
        return String();
    return QualifyEventName(text, object);
}

void Campfire_FxEventTrigger::ReleaseHeldName()
{
    if (m_heldName.IsEmpty())
        return;
    // The held name is cleared even when the event manager is already gone, so the release is made
    // once at most.
    if (GameEventManager* const events = GameEventManager::GetInstance())
        events->ReleaseEventName(m_heldName);
    m_heldName.Clear();
}

void Campfire_FxEventTrigger::OnOwnerPostLoad()
{
    const String name = QualifyName();
    if (name.IsEmpty())
        return;
    m_eventName = name;
    // A repeated post-load with the same name must not acquire it again, because the track
    // releases it only once.
    if (name == m_heldName)
        return;
    ReleaseHeldName();
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events)
        return;
    // The id is only tested, not kept: Start finds the event by name each time. A failed
    // registration leaves nothing held and so nothing to release.
    if (events->AcquireEventName(name) == GameEventManager::InvalidEventId) {
        std::fprintf(stderr, "Campfire: event \"%s\" could not be registered\n", name.CStr());
        return;
    }
    m_heldName = name;
}

void Campfire_FxEventTrigger::Start()
{
    const String name = QualifyName();
    GameEventManager* const events = GameEventManager::GetInstance();
    if (name.IsEmpty() || !events)
        return;
    // Start looks the event up without registering it, so a name nobody holds fires nothing and is
    // not counted.
    const std::int32_t id = events->FindEvent(name);
    if (id == GameEventManager::InvalidEventId)
        return;
    ++m_firedCount;
    std::fprintf(stderr, "Campfire: event \"%s\" fires\n", name.CStr());
    events->TriggerEvent(id);
}

bool Campfire_FxEventTrigger::OnPropertyChanged(const char* const propertyName)
{
    // Editing the name goes through the post-load path, which swaps the held name for the new one.
    if (propertyName && std::strcmp(propertyName, "Event Name") == 0)
        OnOwnerPostLoad();
    return false;
}

// ---- combat pause ----

namespace {

void SetCampfireCombatPaused(const bool paused)
{
    // Without a game state service the request is dropped silently.
    if (GameStateService* const state = GameServices::State())
        state->SetCombatPaused(paused);
}

} // namespace

Campfire_FxPauseCombat::Campfire_FxPauseCombat(const Lumora::ComponentCreationRecord& creation, void* const userData)
    : CampfireTrack(creation, userData)
{
}

Campfire_FxPauseCombat::~Campfire_FxPauseCombat()
{
    // An instance destroyed inside the window (an effect played outside a moment, a level torn down) would
    // otherwise leave combat paused for good.
    if (m_active) {
        m_active = false;
        SetCampfireCombatPaused(false);
        std::fprintf(stderr, "Campfire: combat resumed\n");
    }
}

void Campfire_FxPauseCombat::Start()
{
    m_active = true;
    SetCampfireCombatPaused(true);
    std::fprintf(stderr, "Campfire: combat paused\n");
}

void Campfire_FxPauseCombat::Update(float)
{
    // The test keeps a step that comes after Stop from pausing combat again.
    if (m_active)
        SetCampfireCombatPaused(true);
}

void Campfire_FxPauseCombat::Stop()
{
    // Clearing this also tells the destructor that the pause is already lifted, so it does not
    // resume combat a second time.
    m_active = false;
    SetCampfireCombatPaused(false);
    std::fprintf(stderr, "Campfire: combat resumed\n");
}

} // namespace Kestrum
