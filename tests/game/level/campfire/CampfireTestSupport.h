#pragma once

// A campfire moment on a level object of a scene of its own, playing an effect of a small bank built from text and
// loaded by a real effects manager, with actor doubles that record what the moment and its tracks ask of them.

#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "fx/engine/FxComponentBase.h"
#include "fx/engine/FxFactory.h"
#include "fx/engine/FxUserData.h"
#include "fx/runtime/FxInstance.h"
#include "game/characters/ICampfireActor.h"
#include "game/level/campfire/CampfireMoment.h"
#include "tests/fx/engine/FxManagerTestSupport.h"
#include "world/scene/BasicSceneManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::CampfireTest {

// An actor that records every call as "<name>.<operation>" into a shared list and keeps the moment it is given.
class RecordingCampfireActor : public ICampfireActor {
public:
    RecordingCampfireActor(std::string name, std::vector<std::string>& log, Object* object = nullptr)
        : m_name(std::move(name)), m_log(log), m_object(object)
    {
    }
    ~RecordingCampfireActor() override
    {
        // A held actor going away tells its moment, as players, robots and plain objects do.
        if (m_moment)
            m_moment->OnActorDestroyed(*this);
    }

    bool BeginCampfireControl() override { return Record("BeginCampfireControl"), true; }
    void EndCampfireControl() override { Record("EndCampfireControl"); }
    bool BeginMovementControl() override { return Record("BeginMovementControl"), movable; }
    Vector3D GetCampfireTargetPosition() const override { return target; }
    void SetCampfireTargetPosition(const Vector3D& position) override
    {
        Record("SetCampfireTargetPosition");
        target = position;
    }
    void EndMovementControl() override { Record("EndMovementControl"); }
    bool BeginAnimationControl() override { return Record("BeginAnimationControl"), true; }
    AnimationComponent* GetAnimationComponent() const override { return nullptr; }
    void EndAnimationControl() override { Record("EndAnimationControl"); }
    void DestroyCampfireActor() override
    {
        Record("DestroyCampfireActor");
        ++destroyRequests;
    }
    Object* GetObject() const override { return m_object; }
    ICampfireActorHolder* GetCampfireMoment() const override { return m_moment; }
    void SetCampfireMoment(ICampfireActorHolder* moment) override
    {
        Record(moment ? "SetCampfireMoment" : "SetCampfireMoment(null)");
        m_moment = moment;
    }
    bool GetActorStateBool(std::int32_t state) const override
    {
        return state >= 0 && state < 4 ? boolStates[state] : false;
    }
    void SetActorStateBool(std::int32_t state, bool value) override
    {
        Record("SetActorStateBool" + std::to_string(state));
        if (state >= 0 && state < 4)
            boolStates[state] = value;
    }
    float GetActorStateFloat(std::int32_t state) const override
    {
        return state >= 0 && state < 3 ? floatStates[state] : 0.0f;
    }
    void SetActorStateFloat(std::int32_t state, float value) override
    {
        Record("SetActorStateFloat" + std::to_string(state));
        if (state >= 0 && state < 3)
            floatStates[state] = value;
    }
    void OnCampfireActorEvent(std::int32_t event) override
    {
        Record("OnCampfireActorEvent" + std::to_string(event));
        if (m_moment)
            m_moment->ReleaseActor(*this);
    }

    const std::string& GetName() const { return m_name; }
    // Without telling the moment (as a robot blown up without its destructor's notice would).
    void ForgetMoment() { m_moment = nullptr; }

    Vector3D target;
    bool movable = true;
    bool boolStates[4] = {true, true, true, true};
    float floatStates[3] = {};
    int destroyRequests = 0;

private:
    void Record(const std::string& operation) const { m_log.push_back(m_name + "." + operation); }

    std::string m_name;
    std::vector<std::string>& m_log;
    Object* m_object;
    ICampfireActorHolder* m_moment = nullptr;
};

// A component that hands its Start, Update and Stop to hooks the test sets ("Hook" in the bank), knowing the
// moment its instance was made for.
class CampfireHookComponent : public FxComponentBase {
public:
    static constexpr const char* kFxTypeName = "Hook";
    using Hook = std::function<void(CampfireHookComponent&)>;

    CampfireHookComponent(const Lumora::ComponentCreationRecord& creation, void* userData)
        : FxComponentBase(creation), moment(FxUserDataAs<CampfireMoment>(userData))
    {
    }
    void Start() override { Call(onStart()); }
    void Update(float) override { Call(onUpdate()); }
    void Stop() override { Call(onStop()); }

    static Hook& onStart()
    {
        static Hook hook;
        return hook;
    }
    static Hook& onUpdate()
    {
        static Hook hook;
        return hook;
    }
    static Hook& onStop()
    {
        static Hook hook;
        return hook;
    }
    static void ClearHooks() { onStart() = onUpdate() = onStop() = Hook(); }

    CampfireMoment* moment;

private:
    void Call(const Hook& hook)
    {
        if (hook)
            hook(*this);
    }
};

// The bank of the moment tests: "Probe" components (logged by the fixture's factory) under four effects.
//   Scene: 2 s, one probe over the whole length.
//   Held: a 1 s intro, a 1 s phase that repeats until released, a 1 s outro.
//   Long: 60 s with ten probes.
//   Short: 0.35 s.
//   Hooked: 1 s with a probe and a hook.
inline const char* const CampfireTestBank = R"(
    bank Campfire
    type Probe { property "Actor Slot" Integer default 0 }
    fx Scene id 1 duration 2 { component Probe start 0 end 2 }
    fx Held id 2 duration 3 {
        phase Intro 1 repeat 0
        phase Hold 1 repeat -1
        phase Outro 1 repeat 0
        component Probe start 0 end 3
    }
    fx Long id 3 duration 60 {
        component Probe start 0 end 60
        component Probe start 0 end 60
        component Probe start 0 end 60
        component Probe start 0 end 60
        component Probe start 0 end 60
        component Probe start 0 end 60
        component Probe start 0 end 60
        component Probe start 0 end 60
        component Probe start 0 end 60
        component Probe start 0 end 60
    }
    fx Short id 4 duration 0.35 { component Probe start 0 end 0.35 }
    type Hook { }
    fx Hooked id 5 duration 1 { component Probe start 0 end 1
        component Hook start 0 end 1 }
)";

// The tracks of type T an effect instance plays, in its order; none without a valid instance.
template <typename T>
std::vector<T*> CampfireTracksOf(Lumora::FxInstance* effect)
{
    std::vector<T*> tracks;
    if (!effect || !effect->IsValid())
        return tracks;
    for (Lumora::ComponentSlot* slot = effect->GetComponentsBegin(); slot != effect->GetComponentsEnd(); ++slot)
        if (T* const track = dynamic_cast<T*>(slot->component))
            tracks.push_back(track);
    return tracks;
}

// The effects manager of FxManagerFixture with the campfire bank loaded ("Fx\Campfire.fxb"), an event manager and
// a scene manager for the level objects. Moments are made on objects of that scene; actors live until TearDown.
class CampfireMomentFixture : public FxTest::FxManagerFixture {
protected:
    static constexpr const char* BankFile = "Campfire.fxb";

    void SetUp() override
    {
        FxManagerFixture::SetUp();
        ASSERT_TRUE(GameEventManager::Create());
        m_scene = std::make_unique<BasicSceneManager>();
        m_probes = &AddFactory("Probe");
        CampfireHookComponent::ClearHooks();
        m_fx->AddFactory(new FxFactory<CampfireHookComponent>());
        WriteBank(BankFile, CampfireTestBank);
        const FxReference scene = Reference(BankFile, "Scene");
        ASSERT_TRUE(m_content->LoadSync(HString(FxManager::ContentType), ContentId(scene.bank, scene.name)));
    }

    void TearDown() override
    {
        // Moments release their actors while both still exist.
        m_scene->DestroyAllObjects();
        m_scene->Flush(true);
        m_scene.reset();
        m_actors.clear();
        CampfireHookComponent::ClearHooks();
        GameEventManager::Destroy();
        FxManagerFixture::TearDown();
    }

    // Banks of a test's own, written and loaded next to the campfire bank.
    struct TrackBank {
        const char* file;
        const char* text;
        const char* effect;
    };
    void LoadTrackBanks(std::initializer_list<TrackBank> banks)
    {
        for (const TrackBank& bank : banks) {
            WriteBank(bank.file, bank.text);
            const FxReference reference = Reference(bank.file, bank.effect);
            ASSERT_TRUE(
                m_content->LoadSync(HString(FxManager::ContentType), ContentId(reference.bank, reference.name)));
        }
    }

    // A moment playing an effect of one of those banks, post-loaded.
    CampfireMoment* MakeTrackMoment(const char* bank, const char* effect, const std::string& keys = std::string(),
                                    const char* objectName = "Camp.Moment")
    {
        CampfireMoment* const moment = LoadMoment(std::string("CampfireEffectFilename=Fx\\\\") + bank +
                                                      "\nCampfireEffectName=" + effect + "\n" + keys,
                                                  objectName);
        if (moment)
            moment->OnPostLoad();
        return moment;
    }

    template <typename T>
    static std::vector<T*> Tracks(const CampfireMoment& moment)
    {
        return CampfireTracksOf<T>(moment.GetEffectHandle());
    }

    // The keys of a moment playing the effect of the bank; more keys follow.
    static std::string EffectKeys(const char* effect)
    {
        return std::string("CampfireEffectFilename=Fx\\\\") + BankFile + "\nCampfireEffectName=" + effect + "\n";
    }

    Object& MakeObject(const char* name, const Vector3D& position = Vector3D())
    {
        Object* const object = m_scene->CreateObject(String(name));
        object->SetPosition(position);
        return *object;
    }

    // A moment from the level factory's creator on a new object, loaded from "[Moment]" with the keys; not
    // post-loaded. Null when the keys do not parse.
    CampfireMoment* LoadMoment(const std::string& keys, const char* objectName = "Camp.Moment")
    {
        IniFile file;
        if (!file.ParseText(String(("[Moment]\n" + keys).c_str()), String("test"), false))
            return nullptr;
        Object& object = MakeObject(objectName);
        auto* const moment = static_cast<CampfireMoment*>(CampfireMoment::CreateForLevelObject(object));
        if (!moment)
            return nullptr;
        moment->LoadSettings(*file.GetSection(String("Moment")));
        return moment;
    }

    // LoadMoment playing the effect, then post-loaded: dormant with its instance.
    CampfireMoment* MakeMoment(const char* effect, const std::string& keys = std::string(),
                               const char* objectName = "Camp.Moment")
    {
        CampfireMoment* const moment = LoadMoment(EffectKeys(effect) + keys, objectName);
        if (moment)
            moment->OnPostLoad();
        return moment;
    }

    RecordingCampfireActor& MakeActor(const char* name, Object* object = nullptr)
    {
        m_actors.emplace_back(std::make_unique<RecordingCampfireActor>(name, m_actorLog, object));
        return *m_actors.back();
    }

    // One frame of the game for the moment: its tick, then the effects runtime.
    void Frame(CampfireMoment& moment, float seconds)
    {
        moment.Tick(seconds);
        m_fx->Update(seconds);
    }

    // Frames until the moment no longer runs; false when it still runs after the bound.
    bool RunUntilEnded(CampfireMoment& moment, float seconds = 0.1f, int maxFrames = 10000)
    {
        for (int frame = 0; frame < maxFrames && moment.IsRunning(); ++frame)
            Frame(moment, seconds);
        return !moment.IsRunning();
    }

    struct EventCounter {
        void Heard() { ++count; }
        int count = 0;
    };

    // Counts how often the event fires from now on.
    const EventCounter& Listen(const String& eventName)
    {
        m_heard.emplace_back();
        EventCounter& counter = m_heard.back();
        EXPECT_TRUE(GameEventManager::GetInstance()->RegisterComponentCallback(eventName, &counter, &EventCounter::Heard));
        return counter;
    }

    std::unique_ptr<BasicSceneManager> m_scene;
    FxTest::LoggingFactory* m_probes = nullptr;
    std::vector<std::string> m_actorLog;
    std::deque<std::unique_ptr<RecordingCampfireActor>> m_actors;
    std::deque<EventCounter> m_heard;
};

} // namespace Kestrum::CampfireTest
