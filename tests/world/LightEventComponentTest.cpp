/*
 * Checks the components that answer a game event by switching lights or by hiding and showing
 * objects. Each test builds a small group of objects, loads a component from ini-style settings,
 * triggers the event and looks at the hidden state. Targets are listed by short names that are
 * looked up beside the component's owner, so "Lamp" on "Room0.Switch" means "Room0.Lamp". The list
 * is resolved while the component loads, before the first event.
 */
#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "tests/world/WorldTestSupport.h"
#include "world/components/LightComponent.h"
#include "world/components/LightEventComponent.h"
#include "world/components/VisibilityEventComponent.h"
#include "world/level/LevelDataFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace Kestrum::WorldTest {
namespace {

class LightEventComponentTest : public WorldFixture {
protected:
    using Settings = std::vector<std::pair<std::string, std::string>>;

    Object* AddLight(const char* name) { return AddPointLight(m_scene, name); }

    static LightComponent& LightOf(const Object* object)
    {
        return *static_cast<LightComponent*>(object->GetLightComponent());
    }

    template <typename ComponentType>
    ComponentType* Add(Object* owner, const Settings& settings)
    {
        // The component is attached first, then reads its settings, then gets OnPostLoad. Its
        // targets are named relative to the owner, so it needs an owner by the time it looks them
        // up. Callers check the target count as soon as this returns.
        auto* const component = new ComponentType();
        owner->AddComponent(component);
        IniSection ini{String("Switch")};
        for (const auto& [key, value] : settings)
            ini.SetValue(String(key.c_str()), String(value.c_str()));
        component->LoadSettings(ini);
        component->OnPostLoad();
        return component;
    }

    // The settings call the event "global.Switch", and here it is found as plain "Switch".
    void Fire() { Events().TriggerEvent(Events().FindEvent(String("Switch"))); }
    GameEventManager& Events() { return *GameEventManager::GetInstance(); }

    RecordingSceneManager m_scene;
};

TEST_F(LightEventComponentTest, TheActionSwitchesTheListedLights)
{
    struct Case {
        const char* action; // null: no key
        bool startHidden;
        bool hiddenAfter;
    };
    // The words ignore case. An empty or unknown word shows a hidden lamp, while a missing key
    // hides a visible one, as a toggle does.
    const Case cases[] = {{"oN", true, false},   {"off", false, true},  {"Toggle", false, true},
                          {"", true, false},     {"Flicker", true, false}, {nullptr, false, true}};
    // Rooms from earlier rounds stay in the scene and listen to the same event. The number keeps
    // their names apart, and each round checks its own lamp only.
    std::uint32_t index = 0;
    for (const Case& c : cases) {
        const std::string name = "Room" + std::to_string(index++);
        Object* const room = m_scene.CreateObject(String((name + ".Switch").c_str()));
        Object* const lamp = AddLight((name + ".Lamp").c_str());
        LightOf(lamp).SetHidden(c.startHidden);
        Settings settings = {{"EventName", "global.Switch"}, {"Lights", "Lamp, Nothing"}};
        if (c.action)
            settings.push_back({"Action", c.action});
        auto* const event = Add<LightEventComponent>(room, settings);
        // "Nothing" names no object and is dropped from the list.
        EXPECT_EQ(event->GetLightCount(), 1u) << name;
        Fire();
        EXPECT_EQ(LightOf(lamp).IsHidden(), c.hiddenAfter) << (c.action ? c.action : "(none)");
    }
}

TEST_F(LightEventComponentTest, TogglesRestoreTheStartAndSkipGoneOrUnlitObjects)
{
    Object* const room = m_scene.CreateObject(String("Hall.Switch"));
    Object* const a = AddLight("Hall.A");
    Object* const b = AddLight("Hall.B");
    m_scene.CreateObject(String("Hall.Plain")); // no light: dropped
    LightOf(b).Hide();
    auto* const event = Add<LightEventComponent>(
        room, {{"EventName", "global.Switch"}, {"Lights", "A, B, Plain, B"}});
    // B is listed twice: a toggle switches it twice, leaving it as it was.
    ASSERT_EQ(event->GetLightCount(), 3u);
    // No Action was given, so this is the default.
    EXPECT_EQ(event->GetAction(), LightEventComponent::Toggle);
    Fire();
    EXPECT_TRUE(LightOf(a).IsHidden());
    EXPECT_TRUE(LightOf(b).IsHidden());
    Fire();
    EXPECT_FALSE(LightOf(a).IsHidden());

    Object* doomed = a;
    m_scene.DestroyObject(doomed);
    m_scene.Update(false);
    // The list was resolved at load, so the entry for A has to be passed over here. B is again
    // switched twice and stays hidden.
    Fire(); // A is gone; the rest still switch
    EXPECT_TRUE(LightOf(b).IsHidden());
}

TEST_F(LightEventComponentTest, VisibilityEventsHideOrShowTheNamedObjects)
{
    struct Case {
        const char* action;
        bool hiddenAfter;
    };
    // An unknown word hides the object, whereas the light event shows its lamps for one.
    const Case cases[] = {{"show", false}, {"HIDE", true}, {"Blink", true}};
    std::uint32_t index = 0;
    for (const Case& c : cases) {
        const std::string name = "Stage" + std::to_string(index++);
        Object* const stage = m_scene.CreateObject(String((name + ".Switch").c_str()));
        Object* const lamp = AddLight((name + ".Lamp").c_str());
        // The light starts in the opposite state, so the check fails if the event does nothing.
        LightOf(lamp).SetHidden(!c.hiddenAfter);
        auto* const event = Add<VisibilityEventComponent>(
            stage, {{"EventName", "global.Switch"}, {"Objects", "Lamp, Missing"}, {"Action", c.action}});
        EXPECT_EQ(event->GetObjectCount(), 1u);
        Fire();
        // The event acts on the whole object, and the light on it has to follow.
        EXPECT_EQ(lamp->IsHidden(), c.hiddenAfter) << c.action;
        EXPECT_EQ(LightOf(lamp).IsHidden(), c.hiddenAfter) << c.action;
    }
}

} // namespace
} // namespace Kestrum::WorldTest
