#pragma once

#include "core/text/String.h"
#include "engine/sound/SoundEvent.h"
#include "fx/runtime/Property.h"
#include "game/level/campfire/CampfireTrack.h"
#include "game/settings/EffectSettings.h"

#include <cstdint>

namespace Kestrum {

class Object;
struct FxReference;

// The effect name an "Effect Filename" text gives: with a folder, the file name without its extension
// ("effects\campfire\smoke_burst.fx" is "smoke_burst"); without one, the whole text ("smoke_burst.fx").
HString EffectNameFromFilename(const String& fileName);
// The bank file an "Effect Bank" text names among the alternate content, its extension replaced by ".fxb". A text
// that is rooted, names a drive or climbs out with ".." names no file (the invalid path).
FilePath MakeEffectBankPath(const String& bankText);
// The sound an inline "(SoundProject=..., SoundName=...)" text names; an empty reference for a text that is not one
// or whose project leaves the content folder.
SoundEventRef MakeSoundEventRef(const String& text);

// Starts an effect of a bank on an actor of the moment (at a bone) or on an anchor when its window opens, and stops
// it when the window closes or the instance restarts.
class Campfire_FxParticleTrigger final : public CampfireTrack {
public:
    static constexpr const char* kFxTypeName = "ParticleTrigger";
    static constexpr std::int32_t ActorMode = 0;
    static constexpr std::int32_t AnchorMode = 1;
    static constexpr std::int32_t NoMode = 2;

    Campfire_FxParticleTrigger(const Lumora::ComponentCreationRecord& creation, void* userData);

    const char* GetTypeName() const override { return kFxTypeName; }
    bool OnPropertyChanged(const char* propertyName) override;
    void Start() override;
    void Stop() override;
    void Reset() override;
    void PrecacheContent(bool immediately) override;

    void SpawnOnActor();
    void SpawnOnAnchor();
    void StopParticles();

    const EffectSettings& GetEffectSettings() const { return m_effect; }
    std::int32_t GetMode() const { return m_mode; }
    std::int32_t GetActorSlot() const { return m_actorSlot; }
    std::int32_t GetAnchor() const { return m_anchor; }

private:
    // The effect the bank and file properties name; false when either is missing or names nothing.
    bool ReadEffectReference(FxReference& reference) const;

    Lumora::StringProperty m_name;
    Lumora::StringProperty m_effectBank;
    Lumora::StringProperty m_effectFilename;
    Lumora::IntegerProperty m_modeProperty;
    Lumora::IntegerProperty m_actorSlotProperty;
    Lumora::StringProperty m_targetBone;
    Lumora::IntegerProperty m_spawnTarget;
    EffectSettings m_effect;
    std::int32_t m_mode = NoMode;
    std::int32_t m_actorSlot = InvalidCampfireActorSlot;
    std::int32_t m_anchor = InvalidCampfireAnchor;
};

// Plays a sound event without a position (mode 0), at an anchor (1) or at an actor (2), following it while it
// plays. A positioned sound too faint to hear from the camera when the window opens is not started. The sound
// plays on past the window unless "Stop At Deactivate" is set.
class Campfire_FxPlaySoundEffect final : public CampfireTrack {
public:
    static constexpr const char* kFxTypeName = "PlaySoundEffect";
    static constexpr std::int32_t PositionlessMode = 0;
    static constexpr std::int32_t AnchorMode = 1;
    static constexpr std::int32_t ActorMode = 2;
    // Below this loudness heard from the camera a positioned sound is not started.
    static constexpr float MinimumAudibility = 0.001f;

    Campfire_FxPlaySoundEffect(const Lumora::ComponentCreationRecord& creation, void* userData);
    ~Campfire_FxPlaySoundEffect() override;

    const char* GetTypeName() const override { return kFxTypeName; }
    bool OnPropertyChanged(const char* propertyName) override;
    void Update(float dt) override;
    void Start() override;
    void Stop() override;
    void SetPaused(bool paused) override;
    void PrecacheContent(bool immediately) override;

    bool ReadMode();
    bool LoadSoundEvent();
    bool StopSound();
    void SetSoundPaused(bool paused);
    // Where the sound plays: the anchor's or the actor's object position and velocity; false to play it without
    // a position.
    bool GetSoundPosition(Vector3D& position, Vector3D& velocity) const;

    std::int32_t GetMode() const { return m_mode; }
    const SoundEvent& GetSoundEvent() const { return m_sound; }
    // Starts refused because the sound could not be heard from the camera.
    std::uint32_t GetInaudibleStartCount() const { return m_inaudibleStarts; }

private:
    Lumora::StringProperty m_name;
    Lumora::StringProperty m_soundEventProperty;
    Lumora::IntegerProperty m_modeProperty;
    Lumora::BooleanProperty m_stopAtDeactivate;
    Lumora::IntegerProperty m_actorSlotProperty;
    Lumora::IntegerProperty m_spawnTarget;
    SoundEvent m_sound;
    std::int32_t m_mode = PositionlessMode;
    std::uint32_t m_inaudibleStarts = 0;
};

// Fires a named game event when its window opens. The name is scoped by the moment's object and held in the event
// table from level load on, so level objects can listen to it before the scene plays.
class Campfire_FxEventTrigger final : public CampfireTrack {
public:
    static constexpr const char* kFxTypeName = "EventTrigger";

    Campfire_FxEventTrigger(const Lumora::ComponentCreationRecord& creation, void* userData);
    ~Campfire_FxEventTrigger() override;

    const char* GetTypeName() const override { return kFxTypeName; }
    bool OnPropertyChanged(const char* propertyName) override;
    void Start() override;
    void OnOwnerPostLoad() override;

    // The scoped name; empty until post-load (or without a moment or a name).
    const String& GetEventName() const { return m_eventName; }
    std::uint32_t GetFiredCount() const { return m_firedCount; }

private:
    // The "Event Name" text scoped by the moment's object; empty without a moment, its object or a name.
    String QualifyName() const;
    void ReleaseHeldName();

    Lumora::StringProperty m_eventNameProperty;
    String m_eventName;
    // The name this track holds in the event table (so the table can free it once nobody holds it).
    String m_heldName;
    std::uint32_t m_firedCount = 0;
};

// Pauses combat for the length of its window. Overlapping tracks share the one flag: the first to stop clears it
// and one still open sets it again at its next step.
class Campfire_FxPauseCombat final : public CampfireTrack {
public:
    static constexpr const char* kFxTypeName = "PauseCombat";

    Campfire_FxPauseCombat(const Lumora::ComponentCreationRecord& creation, void* userData);
    ~Campfire_FxPauseCombat() override;

    const char* GetTypeName() const override { return kFxTypeName; }
    void Update(float dt) override;
    void Start() override;
    void Stop() override;

    bool IsActive() const { return m_active; }

private:
    bool m_active = false;
};

} // namespace Kestrum
