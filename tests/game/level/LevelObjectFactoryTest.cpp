/*
 * Feeds settings text to the level object factory and checks which components the object ends up
 * with. The fixture registers the level types, and its helper parses the text, creates the
 * components and keeps what was logged meanwhile. A single table-driven test then compares the
 * game component, attachments, particle, lifetime, online part, hidden flag and refusals with each
 * row.
 */
#include "game/level/LevelObjectFactory.h"

#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/level/CheckpointComponent.h"
#include "game/level/CheckpointEventComponent.h"
#include "game/level/HazardComponent.h"
#include "game/level/OilPool.h"
#include "game/level/SpawnComponent.h"
#include "game/weapons/Weapon.h"
#include "tests/world/WorldTestSupport.h"
#include "world/components/LifetimeComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/components/WorldGeometryComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace Kestrum::WorldTest {
namespace {

class LevelObjectFactoryTest : public WorldFixture {
protected:
    // Registration has to come before any object is made, as the sections' ObjectType names are
    // looked up among the registered types.
    void SetUp() override { RegisterLevelObjectTypes(nullptr, {}); }

    // An object with a lamp (so that hiding shows), given the components the settings text names.
    Object* MakeObject(const std::string& settings)
    {
        Object* const object = AddPointLight(m_scene, "Yard.Thing");
        IniFile data;
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(data.ParseText(String(settings.c_str()), String("Thing"), false));
        // The capture encloses only the creation, so the log holds nothing from parsing or from
        // earlier cases.
        testing::internal::CaptureStderr();
        CreateComponentsFromIni(*object, data, false);
        m_log = testing::internal::GetCapturedStderr();
        return object;
    }

    // Shared by all rows of the test: each row adds another object of the same name, and checks go
    // through the returned pointer, not through a lookup by name.
    RecordingSceneManager m_scene;
    // Overwritten by each MakeObject call, so it belongs to the latest object only.
    std::string m_log;
};

// typeid of the dereferenced pointer gives the object's actual class, not Component. The names
// differ between compilers, so they are compared only with other typeid names, never with
// written-out text.
std::string TypeNameOf(const Component* component)
{
    return component ? typeid(*component).name() : "none";
}

// What a level object's sections make of it.
TEST_F(LevelObjectFactoryTest, EachSectionMakesWhatItsObjectTypeNames)
{
    // Tells a missing lifetime from one that is present but idle, which a bool could not.
    enum Life { NoLifetime, Active, Inactive };
    struct Case {
        const char* what;
        const char* settings;
        // The exact class expected, so a derived class would not pass for its base.
        std::string game;
        // The complete attachment list in index order; an extra or reordered attachment fails the
        // row.
        std::vector<std::string> further;
        bool particle = false;
        Life life = NoLifetime;
        bool networked = false;
        bool hidden = false;
        // Text the log must contain. When null, the log must not mention "refused" at all, so
        // unexpected refusals fail too.
        const char* refused = nullptr;
        // The network place of the component that takes part online: the game component's, or the spawner's own.
        std::int32_t place = ComponentTypes::Game;
    };
    // An object left without a game component by its sections is plain world geometry.
    const std::string none = typeid(WorldGeometryComponent).name();
    // Unlike the variable above, TypeNameOf returns the literal "none" for a null pointer, so an
    // object with no game component at all fails the rows that expect plain geometry.
    const std::string lifetime = typeid(LifetimeComponent).name();
    // Rows are filled by position, so the order of the fields in Case must not change. Two rows
    // differ by one section: the hazard alone gets an Inactive lifetime, but with a Lifetime
    // section ahead of it the result is Active and still a single attachment. Type names are
    // matched by case: "spawn" makes no spawner.
    const Case cases[] = {
        // The spawner brings its own online component for its remote calls.
        {"a spawner under any section name", "[Gate]\nObjectType = Spawn\n", none, {typeid(SpawnComponent).name()}, false,
         NoLifetime, true, false, nullptr, ComponentTypes::Spawn},
        {"a name in other letters", "[Gate]\nObjectType = spawn\n", none, {}},
        {"a six-pack's section, read by its robot", "[Guns]\nObjectType = SixPackSpawn\n", none, {}},
        {"a flyer's volume hides", "[Volume]\nObjectType = FlyerMovementVolume\n", none, {}, false, NoLifetime,
         false, true},
        {"a blimp's anchor hides", "[Anchor]\nObjectType = BlimpAnchorPoint\n", none, {}, false, NoLifetime, false,
         true},
        {"a hazard brings its particle and an idle lifetime", "[Tank]\nObjectType = HazardObject\n",
         typeid(HazardComponent).name(), {lifetime}, true, Inactive, true},
        {"a lifetime made first stays the only one", "[Life]\nObjectType = Lifetime\n[Tank]\nObjectType = HazardObject\n",
         typeid(HazardComponent).name(), {lifetime}, true, Active, true},
        {"an oil pool", "[Pool]\nObjectType = OilPool\n", typeid(OilPool).name(), {lifetime}, false, Inactive, true},
        {"a second game component is refused", "[Tank]\nObjectType = HazardObject\n[Gun]\nObjectType = Weapon\n",
         typeid(HazardComponent).name(), {lifetime}, true, Inactive, true, false, "section \"Gun\""},
        {"a weapon alone", "[Gun]\nObjectType = Weapon\n", typeid(Weapon).name(), {}},
        {"a checkpoint and its event", "[Point]\nObjectType = Checkpoint\n[Reached]\nObjectType = CheckpointEvent\n",
         typeid(CheckpointComponent).name(), {typeid(CheckpointEventComponent).name()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object* const object = MakeObject(c.settings);
        EXPECT_EQ(TypeNameOf(object->GetGameComponent()), c.game);
        std::vector<std::string> further;
        for (std::uint32_t index = 0; index < object->GetAttachmentCount(); ++index)
            further.push_back(TypeNameOf(object->GetAttachment(index)));
        EXPECT_EQ(further, c.further);
        EXPECT_EQ(dynamic_cast<FxParticleComponent*>(object->GetParticleComponent()) != nullptr, c.particle);
        // The cast of a null pointer is null, so an object without a lifetime ends up as
        // NoLifetime below.
        const auto* const life = dynamic_cast<const LifetimeComponent*>(object->GetComponentByType(11));
        EXPECT_EQ(life ? (life->IsActive() ? Active : Inactive) : NoLifetime, c.life);
        const auto* const online = dynamic_cast<const OnlineComponent*>(object->GetOnlineComponent());
        EXPECT_EQ(online != nullptr, c.networked);
        // Entered only when the component exists and is expected; a mismatch has already been
        // reported above.
        if (online && c.networked) {
            ASSERT_NE(online->GetNetworkObject(c.place), nullptr);
            // For the spawner the online member is its first attachment, since its game component
            // is just plain geometry; the other networked rows use the game component.
            const Component* const member =
                c.place == ComponentTypes::Game ? object->GetGameComponent() : object->GetAttachment(0);
            // The network object must belong to that very component, not merely exist at the right
            // place.
            EXPECT_EQ(online->GetNetworkObject(c.place)->GetParent(), member);
            EXPECT_FALSE(object->IsNetworkSetupPending());
        }
        EXPECT_EQ(object->IsHidden(), c.hidden);
        if (c.refused)
            EXPECT_NE(m_log.find(c.refused), std::string::npos) << m_log;
        else
            EXPECT_EQ(m_log.find("refused"), std::string::npos) << m_log;
    }
}

} // namespace
} // namespace Kestrum::WorldTest
