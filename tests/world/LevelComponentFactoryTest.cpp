#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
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
#include "world/components/RotationComponent.h"
#include "world/components/ScrollingTextureComponent.h"
#include "world/components/VisibilityEventComponent.h"
#include "world/level/LevelDataFormat.h"

#include <gtest/gtest.h>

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
    struct Case {
        const char* typeName;
        std::int32_t type;
        const std::type_info& cls;
        bool typedSlot;
        const char* name = "Part";
    };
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
    const Object* const object = MakeObject("Thing", "Health = 5\n[NoType]\nSpeed = 2\n[Empty]\nObjectType =\n"
                                                     "[Unknown]\nObjectType = Teapot\n[Case]\nObjectType = rotation\n");
    EXPECT_EQ(object->GetAttachmentCount(), 0u);
    EXPECT_EQ(object->GetComponentTypeMask(), 0u);
    EXPECT_EQ(CreateComponent(String("Teapot"), *m_scene.CreateObject(String("Other"))), nullptr);
    EXPECT_FALSE(IsLevelComponentTypeRegistered(String("Teapot")));
    EXPECT_TRUE(IsLevelComponentTypeRegistered(String("VisibilityEvent")));
}

TEST_F(LevelComponentFactoryTest, ALifetimeFromSettingsRunsUnlessItsSectionSaysOtherwise)
{
    const Object* const running = MakeObject("Running", "[Life]\nObjectType = Lifetime\nLifetime = 3\n");
    const Object* const stopped = MakeObject("Stopped", "[Life]\nObjectType = Lifetime\nActive = false\n");
    EXPECT_TRUE(static_cast<const LifetimeComponent*>(running->GetComponentByType(11))->IsActive());
    EXPECT_FALSE(static_cast<const LifetimeComponent*>(stopped->GetComponentByType(11))->IsActive());
}

TEST_F(LevelComponentFactoryTest, LightAndVisibilityEventsFromSettingsSwitchTheObjectsTheyName)
{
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
    Fire("Room.Reveal");
    EXPECT_FALSE(lamp->IsHidden());
    EXPECT_FALSE(light->IsHidden());
}

TEST_F(LevelComponentFactoryTest, AModelSectionReplacesTheModelThereAndHandsItBack)
{
    Object* const object = m_scene.CreateObject(String("Thing"));
    std::vector<std::string> log;
    int destroyed = 0;
    object->SetModelComponent(new LoggingComponent(log, "Old", 150, ComponentTypes::Model, &destroyed));
    IniFile data;
    ASSERT_TRUE(data.ParseText(String("[Look]\nObjectType = Model\n"), String("Thing"), false));
    CreateComponentsFromIni(*object, data, false);

    const auto* const model = dynamic_cast<const ModelComponent*>(object->GetModelComponent());
    ASSERT_NE(model, nullptr);
    // No "Mesh" key: the empty model stays and draws nothing.
    EXPECT_EQ(model->GetMesh(), nullptr);
    EXPECT_FALSE(model->IsVisible());
    m_scene.Flush(false);
    EXPECT_EQ(destroyed, 1);
}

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
    object->SetGameComponent(game);
    IniFile data;
    ASSERT_TRUE(data.ParseText(String("[Moves]\nObjectType = Animation\n[Spin]\nObjectType = Rotation\n"),
                               String("Thing"), false));
    CreateComponentsFromIni(*object, data, false);

    Component* const animation = object->GetAnimationComponent();
    ASSERT_NE(dynamic_cast<AnimationComponent*>(animation), nullptr);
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
        GameComponent::LoadSettings(section);
        section.GetValue(String("Health"), health);
    }
    std::int32_t health = 0;
};

Component* CreateGameLightEvent(Object& object)
{
    Component* const component = new GameLightEvent();
    object.AddComponent(component);
    return component;
}

Component* CreateGameGeometry(Object& object)
{
    Component* const component = new GameGeometry();
    object.SetGameComponent(component);
    return component;
}

TEST_F(LevelComponentFactoryTest, TheGameReplacesWorldTypesAndAddsItsOwn)
{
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

    UnregisterLevelComponentType(String("LightEvent"));
    UnregisterLevelComponentType(String("DefaultWorldGeometry"));
    EXPECT_FALSE(IsLevelComponentTypeRegistered(String("DefaultWorldGeometry")));
    const Object* const plain = MakeObject("Plain", settings);
    EXPECT_EQ(typeid(*plain->GetComponentByType(15)), typeid(LightEventComponent));
    EXPECT_EQ(plain->GetGameComponent(), nullptr);
}

} // namespace
} // namespace Kestrum::WorldTest
