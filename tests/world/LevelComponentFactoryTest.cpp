/*
 * Builds objects from settings text and checks which components appear, in which place, under
 * which name and with which network ids. The ObjectType of a section selects a creator from a
 * table that RegisterLevelComponentType can extend or override; the creator attaches the
 * component, which then loads its section. Announcing a new animation and finishing the network
 * set-up come last, and on a prototype they stay pending until FinishCopiedObjectSetup runs on a
 * copy. The type table, the list of reported unknown types and the online services are shared by
 * the whole process, so a test that changes them has to put them back or reset them first.
 */
#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "core/settings/NamedIniRegistry.h"
#include "platform/net/NetworkIDManager.h"
#include "platform/net/NetworkIDMember.h"
#include "tests/world/WorldTestSupport.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/AttachmentComponent.h"
#include "world/components/FlipbookComponent.h"
#include "world/components/GameComponent.h"
#include "world/components/LevelComponentFactory.h"
#include "world/components/LifetimeComponent.h"
#include "world/components/LightComponent.h"
#include "world/components/LightEventComponent.h"
#include "world/components/ModelComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/components/RotationComponent.h"
#include "world/components/ScrollingTextureComponent.h"
#include "world/components/VisibilityEventComponent.h"
#include "world/level/LevelDataFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

namespace Kestrum::WorldTest {
namespace {

class LevelComponentFactoryTest : public WorldFixture {
protected:
    // Components from settings text, as a level object's settings make them.
    Object* MakeObject(const char* name, const std::string& settings, bool asPrototype = false)
    {
        Object* const object = m_scene.CreateObject(String(name));
        IniFile data;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns a pointer.
        EXPECT_TRUE(data.ParseText(String(settings.c_str()), String(name), false));
        CreateComponentsFromIni(*object, data, asPrototype);
        return object;
    }

    Object* AddLamp(const char* name) { return AddPointLight(m_scene, name); }

    static void Fire(const char* event)
    {
        GameEventManager& events = *GameEventManager::GetInstance();
        events.TriggerEvent(events.FindEvent(String(event)));
    }

    RecordingSceneManager m_scene;
};

TEST_F(LevelComponentFactoryTest, EachWorldTypeNameMakesItsComponentInItsPlaceNamedAfterItsSection)
{
    // typedSlot marks the types that have a place of their own on the object and so do not count
    // among its attachments. The class is held by reference because type_info cannot be copied;
    // the objects typeid yields live until the program ends.
    struct Case {
        const char* typeName;
        std::int32_t type;
        const std::type_info& cls;
        bool typedSlot;
        const char* name = "Part";
    };
    // LightEvent and VisibilityEvent share type 15, so the lookup by number cannot tell them apart
    // and the class has to be compared as well.
    const Case cases[] = {
        // The animation keeps the name it was made with.
        {"Animation", ComponentTypes::Animation, typeid(AnimationComponent), true, "Unknown AnimationComponent"},
        {"Attachment", ComponentTypes::Attachment, typeid(AttachmentComponent), true},
        {"Model", ComponentTypes::Model, typeid(ModelComponent), true},
        {"Flipbook", 10, typeid(FlipbookComponent), false},
        {"ScrollingTexture", 22, typeid(ScrollingTextureComponent), false},
        {"Lifetime", 11, typeid(LifetimeComponent), false},
        {"Rotation", 27, typeid(RotationComponent), false},
        {"LightEvent", 15, typeid(LightEventComponent), false},
        {"VisibilityEvent", 15, typeid(VisibilityEventComponent), false},
    };
    for (const Case& c : cases) {
        const Object* const object = MakeObject("Thing", std::string("[Part]\nObjectType = ") + c.typeName + "\n");
        const Component* const component = object->GetComponentByType(c.type);
        ASSERT_NE(component, nullptr) << c.typeName;
        EXPECT_EQ(typeid(*component), c.cls) << c.typeName;
        EXPECT_STREQ(component->GetName().CStr(), c.name) << c.typeName;
        EXPECT_EQ(object->GetAttachmentCount(), c.typedSlot ? 0u : 1u) << c.typeName;
        EXPECT_EQ(component->GetOwner(), object) << c.typeName;
    }
}

TEST_F(LevelComponentFactoryTest, SectionsWithoutAKnownTypeMakeNothing)
{
    // Five ways to name no type: lines before any section, a section without the key, an empty
    // value, an unknown name, and a known name in the wrong case.
    const Object* const object = MakeObject("Thing", "Health = 5\n[NoType]\nSpeed = 2\n[Empty]\nObjectType =\n"
                                                     "[Unknown]\nObjectType = Teapot\n[Case]\nObjectType = rotation\n");
    EXPECT_EQ(object->GetAttachmentCount(), 0u);
    // The attachment count leaves out the typed places, so the empty mask is needed to show that
    // those were not filled either.
    EXPECT_EQ(object->GetComponentTypeMask(), 0u);
    EXPECT_EQ(CreateComponent(String("Teapot"), *m_scene.CreateObject(String("Other"))), nullptr);
    EXPECT_FALSE(IsLevelComponentTypeRegistered(String("Teapot")));
    EXPECT_TRUE(IsLevelComponentTypeRegistered(String("VisibilityEvent")));
}

TEST_F(LevelComponentFactoryTest, ALifetimeFromSettingsRunsUnlessItsSectionSaysOtherwise)
{
    // No Active key here, so the lifetime runs by default; the second object switches it off
    // explicitly.
    const Object* const running = MakeObject("Running", "[Life]\nObjectType = Lifetime\nLifetime = 3\n");
    const Object* const stopped = MakeObject("Stopped", "[Life]\nObjectType = Lifetime\nActive = false\n");
    EXPECT_TRUE(static_cast<const LifetimeComponent*>(running->GetComponentByType(11))->IsActive());
    EXPECT_FALSE(static_cast<const LifetimeComponent*>(stopped->GetComponentByType(11))->IsActive());
}

TEST_F(LevelComponentFactoryTest, LightAndVisibilityEventsFromSettingsSwitchTheObjectsTheyName)
{
    // The sections below say plain "Lamp", yet "Room.Lamp" is the object switched: object names
    // are found through the owner's path, as event names are.
    Object* const lamp = AddLamp("Room.Lamp");
    Object* const room = MakeObject("Room.Switch", "[Lights]\nObjectType = LightEvent\nEventName = Flip\n"
                                                   "Lights = Lamp\nAction = Off\n"
                                                   "[Shows]\nObjectType = VisibilityEvent\nEventName = Reveal\n"
                                                   "Objects = Lamp\nAction = Show\n");
    ASSERT_EQ(room->GetAttachmentCount(), 2u);
    room->OnPostLoad();
    auto* const light = static_cast<LightComponent*>(lamp->GetLightComponent());
    ASSERT_FALSE(light->IsHidden());

    // The event names are qualified by the owner's path.
    Fire("Room.Flip");
    EXPECT_TRUE(light->IsHidden());
    // Showing the object also brings back its light, which "Flip" had hidden on the light
    // component itself.
    Fire("Room.Reveal");
    EXPECT_FALSE(lamp->IsHidden());
    EXPECT_FALSE(light->IsHidden());
}

TEST_F(LevelComponentFactoryTest, AModelSectionReplacesTheModelThereAndHandsItBack)
{
    Object* const object = m_scene.CreateObject(String("Thing"));
    std::vector<std::string> log;
    int destroyed = 0;
    // A model set by code, not by a section, gives way to the section's model. Compare the second
    // Model section in one text, which is refused.
    object->SetModelComponent(new LoggingComponent(log, "Old", 150, ComponentTypes::Model, &destroyed));
    IniFile data;
    ASSERT_TRUE(data.ParseText(String("[Look]\nObjectType = Model\n"), String("Thing"), false));
    CreateComponentsFromIni(*object, data, false);

    const auto* const model = dynamic_cast<const ModelComponent*>(object->GetModelComponent());
    ASSERT_NE(model, nullptr);
    // No "Mesh" key: the empty model stays and draws nothing.
    EXPECT_EQ(model->GetMesh(), nullptr);
    EXPECT_FALSE(model->IsVisible());
    // The replaced model may wait in the scene until this Flush. It was given log and destroyed,
    // locals that end before m_scene does, so it has to be gone before the test returns.
    m_scene.Flush(false);
    EXPECT_EQ(destroyed, 1);
}

// A game component that is also a listener; it keeps each announced pointer, so both the number of
// announcements and their subject can be checked.
class ListeningGameComponent : public GameComponent, public IAnimationChangeListener {
public:
    void OnAnimationComponentChanged(Component* animation) override { heard.push_back(animation); }
    std::vector<Component*> heard;
};

TEST_F(LevelComponentFactoryTest, AnAnimationFromSettingsReplacesTheOldOneAndIsAnnouncedOnceAllAreMade)
{
    Object* const object = m_scene.CreateObject(String("Thing"));
    std::vector<std::string> log;
    int destroyed = 0;
    object->SetAnimationComponent(new LoggingComponent(log, "Old", 150, ComponentTypes::Animation, &destroyed));
    auto* const game = new ListeningGameComponent();
    // Set before the settings are applied, so that a listener is in place when the new animation
    // is announced.
    object->SetGameComponent(game);
    IniFile data;
    ASSERT_TRUE(data.ParseText(String("[Moves]\nObjectType = Animation\n[Spin]\nObjectType = Rotation\n"),
                               String("Thing"), false));
    CreateComponentsFromIni(*object, data, false);

    Component* const animation = object->GetAnimationComponent();
    ASSERT_NE(dynamic_cast<AnimationComponent*>(animation), nullptr);
    // The whole list is compared, so a repeated announcement, or one that names the old animation,
    // would fail.
    EXPECT_EQ(game->heard, std::vector<Component*>{animation});
    EXPECT_FALSE(object->IsAnimationChangePending());
    m_scene.Flush(false);
    EXPECT_EQ(destroyed, 1);

    // A prototype keeps the announcement pending for each copy made from it.
    Object* const prototype = m_scene.CreateObject(String("Prototype"));
    CreateComponentsFromIni(*prototype, data, true);
    EXPECT_TRUE(prototype->IsAnimationChangePending());
}

// What the game does: its own class under a world name, and types of its own.
class GameLightEvent : public LightEventComponent {};

class GameGeometry : public GameComponent {
public:
    void LoadSettings(const IniSection& section) override
    {
        // The base reads its own settings first; the game's key is added on top.
        GameComponent::LoadSettings(section);
        section.GetValue(String("Health"), health);
    }
    // Starts at 0, so the 7 expected in the test can come from the settings text alone.
    std::int32_t health = 0;
};

// A creator makes the component, attaches it to the object and returns it. It neither names it nor
// loads its settings: the factory does that with the returned pointer.
Component* CreateGameLightEvent(Object& object)
{
    Component* const component = new GameLightEvent();
    object.AddComponent(component);
    return component;
}

Component* CreateGameGeometry(Object& object)
{
    Component* const component = new GameGeometry();
    // Fills the game place instead of joining the attachments; the test finds it through
    // GetGameComponent.
    object.SetGameComponent(component);
    return component;
}

TEST_F(LevelComponentFactoryTest, TheGameReplacesWorldTypesAndAddsItsOwn)
{
    // Registering a name the world already uses puts the game's creator in front of the world's
    // own.
    RegisterLevelComponentType(String("LightEvent"), &CreateGameLightEvent);
    RegisterLevelComponentType(String("DefaultWorldGeometry"), &CreateGameGeometry);
    const char* const settings = "Health = 7\n[Lights]\nObjectType = LightEvent\n";
    const Object* const object = MakeObject("Thing", settings);
    const Component* const event = object->GetComponentByType(15);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(typeid(*event), typeid(GameLightEvent));
    // An object without a game component gets the default geometry, loaded from the lines before any section.
    const auto* const geometry = dynamic_cast<const GameGeometry*>(object->GetGameComponent());
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->health, 7);

    // Taking the game's entry away brings the world's class back under "LightEvent", while
    // "DefaultWorldGeometry" has nothing behind it. It also keeps the shared table unchanged for
    // later tests.
    UnregisterLevelComponentType(String("LightEvent"));
    UnregisterLevelComponentType(String("DefaultWorldGeometry"));
    EXPECT_FALSE(IsLevelComponentTypeRegistered(String("DefaultWorldGeometry")));
    const Object* const plain = MakeObject("Plain", settings);
    EXPECT_EQ(typeid(*plain->GetComponentByType(15)), typeid(LightEventComponent));
    EXPECT_EQ(plain->GetGameComponent(), nullptr);
}

// A part that takes part in remote calls: a further component that clones.
class SyncPart : public Component {
public:
    SyncPart() : Component(ComponentTypes::NetworkAnimSync, String("sync")) {}
    // Copies of a prototype get a part of their own through this. The part has no state, so a new
    // one is a full copy.
    Component* Clone() const override { return new SyncPart(); }
};

Component* CreateSyncPart(Object& object)
{
    Component* const component = new SyncPart();
    object.AddComponent(component);
    return component;
}

// The cast matters: the network place takes its class from the type passed in, and the tests
// expect the tag of SyncPart, not Component. It is valid because this function is registered
// together with CreateSyncPart, which makes nothing else.
void ClassSyncPart(Object& object, Component& component)
{
    SetNetworkPlaceClass(object, static_cast<SyncPart&>(component), ComponentTypes::NetworkAnimSync);
}

// A game component that clones, networked in the game place.
class NetGeometry : public GameComponent {
public:
    Component* Clone() const override { return new NetGeometry(); }
};

// The network of a host: sub-objects take ids from a real manager.
class HostServices : public OnlineServices {
public:
    // Acting as the server lets sub-objects be given ids here instead of waiting for a remote
    // host.
    bool IsServer() const override { return true; }
    Net::NetworkIDManager* GetNetworkIDManager() override { return &manager; }
    // Null stands for no replicated variables; the tests look at ids and places only.
    ReplicatedVariables* CreateReplicatedVariables(std::uint32_t, std::uint16_t) override { return nullptr; }
    Net::NetworkIDManager manager;
};

class LevelFactoryRowsTest : public LevelComponentFactoryTest {
protected:
    // The services have to be set before a test makes its first object, since network set-up asks
    // them for ids.
    void SetUp() override
    {
        SetOnlineServices(&m_services);
        SetStaticNetworkIDsEnabled(true);
        // The row gives the name, the creator, the place on the object, the network place and the
        // function that sets the class for remote calls. SyncA and SyncB differ in name alone, so
        // one object can hold two parts that ask for the same network place.
        RegisterLevelComponentType({String("SyncA"), &CreateSyncPart, JoinsAsFurtherComponent,
                                    ComponentTypes::NetworkAnimSync, &ClassSyncPart});
        RegisterLevelComponentType({String("SyncB"), &CreateSyncPart, JoinsAsFurtherComponent,
                                    ComponentTypes::NetworkAnimSync, &ClassSyncPart});
        RegisterLevelComponentType({String("NetGeometry"), &CreateNetGeometry, ComponentTypes::Game,
                                    ComponentTypes::Game});
    }
    // Undoes SetUp. The playing query is reset as well because one test sets it, and the services
    // pointer must be dropped because m_services ends with the fixture.
    void TearDown() override
    {
        for (const char* name : {"SyncA", "SyncB", "NetGeometry"})
            UnregisterLevelComponentType(String(name));
        SetLevelPlayingQuery(nullptr);
        SetStaticNetworkIDsEnabled(false);
        SetOnlineServices(nullptr);
    }

    static Component* CreateNetGeometry(Object& object)
    {
        Component* const component = new NetGeometry();
        object.SetGameComponent(component);
        return component;
    }

    // Gives null when the object has no online component, as dynamic_cast passes null through.
    static OnlineComponent* OnlineOf(const Object& object)
    {
        return dynamic_cast<OnlineComponent*>(object.GetOnlineComponent());
    }
    // Gives null both for an object that is not networked and for a place nobody holds, so a test
    // can compare the result directly.
    static const void* ParentAt(const Object& object, std::int32_t place)
    {
        const OnlineComponent* const online = OnlineOf(object);
        const Net::NetworkIDObject* const subObject = online ? online->GetNetworkObject(place) : nullptr;
        return subObject ? subObject->GetParent() : nullptr;
    }
    // Unlike ParentAt this checks nothing on the way: the object must be networked and the place
    // filled.
    static Net::NetworkID IdAt(const Object& object, std::int32_t place)
    {
        return OnlineOf(object)->GetNetworkObject(place)->GetNetworkID();
    }

    HostServices m_services;
};

TEST_F(LevelFactoryRowsTest, SectionsAreMadeInFileOrderAndASecondSectionForAFilledSlotIsRefused)
{
    // The refusals are written to stderr, which is captured here so that their text can be
    // compared.
    testing::internal::CaptureStderr();
    Object* const object = MakeObject("Thing", "[Zed]\nObjectType = Rotation\n[Look]\nObjectType = Model\n"
                                               "[Alpha]\nObjectType = Flipbook\n[Look2]\nObjectType = Model\n"
                                               "[First]\nObjectType = NetGeometry\n[Second]\nObjectType = NetGeometry\n"
                                               "[Mid]\nObjectType = Rotation\n");
    const std::string log = testing::internal::GetCapturedStderr();

    std::vector<std::string> further;
    for (std::uint32_t index = 0; index < object->GetAttachmentCount(); ++index)
        further.push_back(object->GetAttachment(index)->GetName().CStr());
    // File order, not name order: sorted, the names would read Alpha, Mid, Zed.
    EXPECT_EQ(further, (std::vector<std::string>{"Zed", "Alpha", "Mid"}));
    // The first section of each typed slot keeps it; the second makes nothing.
    EXPECT_STREQ(object->GetModelComponent()->GetName().CStr(), "Look");
    EXPECT_STREQ(object->GetGameComponent()->GetName().CStr(), "First");
    // The refused second section must not have taken over the network place either.
    EXPECT_EQ(ParentAt(*object, ComponentTypes::Game), object->GetGameComponent());
    EXPECT_NE(log.find("\"Thing\" already has its Model; section \"Look2\""), std::string::npos) << log;
    EXPECT_NE(log.find("already has its GameComponent; section \"Second\""), std::string::npos) << log;
    m_scene.Flush(false);
    // Refused sections leave no component behind that still waits to be removed.
    EXPECT_EQ(m_scene.GetPendingRemovalCount(), 0u);

    // A game component made outside the data is not replaced either.
    Object* const held = m_scene.CreateObject(String("Held"));
    auto* const first = new NetGeometry();
    held->SetGameComponent(first);
    testing::internal::CaptureStderr();
    // A model or animation set by hand gives way to its section, but a game component keeps its
    // place and the call returns null.
    EXPECT_EQ(CreateComponent(String("NetGeometry"), *held), nullptr);
    // Called for its effect of ending the capture, since googletest allows one stderr capture at a
    // time; the text itself is not needed.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(held->GetGameComponent(), first);
}

TEST_F(LevelFactoryRowsTest, AnUnknownTypeIsReportedOncePerLevel)
{
    // Makes two objects with the same type and counts the reports, so a result of 1 means that the
    // second object was silent.
    const auto reports = [this](const char* type) {
        testing::internal::CaptureStderr();
        MakeObject("A", std::string("[X]\nObjectType = ") + type + "\n");
        MakeObject("B", std::string("[Y]\nObjectType = ") + type + "\n");
        const std::string log = testing::internal::GetCapturedStderr();
        std::size_t count = 0;
        for (std::size_t at = log.find("unknown object type"); at != std::string::npos;
             at = log.find("unknown object type", at + 1))
            ++count;
        return count;
    };
    // Other tests in the same process may already have reported "Teapot", which would turn the
    // first count into 0.
    ForgetReportedLevelComponentTypes();
    EXPECT_EQ(reports("Teapot"), 1u);
    // The memory holds across objects and calls until it is cleared.
    EXPECT_EQ(reports("Teapot"), 0u);
    // Names compare exactly: a known name in other letters is unknown.
    EXPECT_EQ(reports("rotation"), 1u);
    ForgetReportedLevelComponentTypes();
    EXPECT_EQ(reports("Teapot"), 1u);
}

TEST_F(LevelFactoryRowsTest, ANetworkPlaceIsFilledOnce)
{
    testing::internal::CaptureStderr();
    Object* const object = MakeObject("Press", "[Anim]\nObjectType = SyncA\n[Piston]\nObjectType = SyncB\n");
    const std::string log = testing::internal::GetCapturedStderr();
    // Losing the network place does not cost the second part its place on the object: both are
    // attached.
    ASSERT_EQ(object->GetAttachmentCount(), 2u);
    const OnlineComponent* const online = OnlineOf(*object);
    ASSERT_NE(online, nullptr);
    // Only the component made first holds place 29, with its own class for remote calls.
    EXPECT_EQ(ParentAt(*object, 29), object->GetAttachment(0));
    EXPECT_EQ(online->GetNetworkObject(29)->GetParentType(), Net::NetworkTypeTag<SyncPart>());
    EXPECT_NE(log.find("\"Press\" network place 29 is taken"), std::string::npos) << log;
    EXPECT_NE(IdAt(*object, 29), Net::UnassignedNetworkID);
    EXPECT_FALSE(object->IsNetworkSetupPending());

    // A place outside the thirty is refused; the online component stays the one made.
    testing::internal::CaptureStderr();
    // Places run from 0 to 29, so 30 is the first one outside.
    EXPECT_FALSE(RegisterNetworkedComponent(*object, *object->GetAttachment(1), 30));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(OnlineOf(*object), online);
}

TEST_F(LevelFactoryRowsTest, APrototypeKeepsItsSetUpPendingAndEachCopyTakesIdsOfItsOwn)
{
    const HString type("Crate");
    Object* const prototype = m_scene.CreatePrototype(type);
    IniFile data;
    ASSERT_TRUE(data.ParseText(String("[Body]\nObjectType = NetGeometry\n[Moves]\nObjectType = Animation\n"
                                      "[Sync]\nObjectType = SyncA\n"),
                               String("Crate"), false));
    CreateComponentsFromIni(*prototype, data, true);
    EXPECT_TRUE(prototype->IsNetworkSetupPending());
    EXPECT_TRUE(prototype->IsAnimationChangePending());

    std::vector<Object*> copies;
    // The prototype's own ids are included, so a copy that merely inherited them would show up as
    // a duplicate. Places 2 and 29 hold the game component and the sync part.
    std::vector<Net::NetworkID> ids{IdAt(*prototype, 2), IdAt(*prototype, 29)};
    for (const char* name : {"Crate1", "Crate2"}) {
        // Copies made during play take their ids from the host's manager rather than the level's counter.
        SetLevelPlayingQuery(copies.empty() ? nullptr : +[] { return true; });
        // The first copy is made with no playing query and the second during play, so both sources
        // of ids are used and must not overlap.
        Object* const copy = m_scene.CreateObjectFromPrototype(type, String(name));
        ASSERT_NE(copy, nullptr);
        // Has to follow the copying: the copy still carries the pending work of its prototype, and
        // this call announces the animation and sets up the network places. The ids are read after
        // it.
        FinishCopiedObjectSetup(*copy);
        EXPECT_FALSE(copy->IsNetworkSetupPending()) << name;
        EXPECT_FALSE(copy->IsAnimationChangePending()) << name;
        ASSERT_NE(OnlineOf(*copy), nullptr) << name;
        EXPECT_NE(OnlineOf(*copy), OnlineOf(*prototype)) << name;
        // The places the prototype holds, bound to the copy's own components and classes.
        EXPECT_EQ(ParentAt(*copy, 2), copy->GetGameComponent()) << name;
        EXPECT_EQ(ParentAt(*copy, 29), copy->GetComponentByType(ComponentTypes::NetworkAnimSync)) << name;
        EXPECT_EQ(OnlineOf(*copy)->GetNetworkObject(29)->GetParentType(), Net::NetworkTypeTag<SyncPart>()) << name;
        ids.push_back(IdAt(*copy, 2));
        ids.push_back(IdAt(*copy, 29));
        copies.push_back(copy);
    }
    // Works on a copy that is sorted first, because std::unique removes neighbouring duplicates
    // only. Six ids are expected: two from the prototype and two from each of the two copies.
    std::vector<Net::NetworkID> distinct = ids;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(distinct.size(), ids.size());
    EXPECT_EQ(std::count(ids.begin(), ids.end(), Net::UnassignedNetworkID), 0);
    // Finishing the copies must not use up the prototype's pending state, which later copies need
    // too.
    EXPECT_TRUE(prototype->IsNetworkSetupPending());
}

TEST_F(LevelComponentFactoryTest, TheObjectsOwnDataOverridesItsMeshPartsKeyByKey)
{
    // The registry is a singleton that may already exist; it is created, and later destroyed, only
    // if this test found none.
    const bool madeRegistry = NamedIniRegistry::GetInstance() == nullptr;
    if (madeRegistry) {
        ASSERT_TRUE(NamedIniRegistry::Create());
    }
    NamedIniRegistry& registry = *NamedIniRegistry::GetInstance();
    const NamedIniKey meshKey{FilePath::CreateFromPath(GameDirectory::Content, "Models\\Lamp.quen"), HString("Lamp")};
    const NamedIniKey ownKey{FilePath::CreateFromPath(GameDirectory::Content, "Levels\\Yard.quen"), HString("Lamp01")};
    ASSERT_EQ(registry.Register(meshKey, "[Life]\nObjectType = Lifetime\nActive = true\n[Spin]\nObjectType = Rotation\n"),
              NamedIniRegistry::Registered);
    // The object's own [Life] has no ObjectType: the type comes from the mesh part's section and
    // Active alone is overridden. [Pages] exists here only, and [Spin] in the mesh data only.
    ASSERT_EQ(registry.Register(ownKey, "[Life]\nActive = false\n[Pages]\nObjectType = Flipbook\n"),
              NamedIniRegistry::Registered);

    // Stands in the model place and supplies the two registry keys through IObjectModelSettings,
    // so no real mesh is needed.
    class KeyedModel : public Component, public IObjectModelSettings {
    public:
        KeyedModel(const NamedIniKey& mesh, const NamedIniKey& own)
            : Component(ComponentTypes::Model, "model"), m_mesh(mesh), m_own(own)
        {
        }
        NamedIniKey GetMeshSettingsKey() const override { return m_mesh; }
        NamedIniKey GetContentSettingsKey() const override { return m_own; }
        NamedIniKey m_mesh;
        NamedIniKey m_own;
    };
    Object* const object = m_scene.CreateObject(String("Lamp01"));
    // The model must be in place before the call below, which takes the two settings keys from it.
    object->SetModelComponent(new KeyedModel(meshKey, ownKey));
    CreateObjectComponents(*object);

    const auto* const life = dynamic_cast<const LifetimeComponent*>(object->GetComponentByType(11));
    ASSERT_NE(life, nullptr);
    // The mesh data says true and the object's own data false; the object's own value wins.
    EXPECT_FALSE(life->IsActive());
    // Types 27 and 10 come from one source each, so the merge has to keep the sections found on
    // either side.
    EXPECT_NE(object->GetComponentByType(27), nullptr);
    EXPECT_NE(object->GetComponentByType(10), nullptr);
    if (madeRegistry)
        NamedIniRegistry::Destroy();
}

} // namespace
} // namespace Kestrum::WorldTest
