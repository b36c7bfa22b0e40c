/*
 * Plays an effect built from an engine component through the effects runtime and checks the
 * property values that reach it. The factory answers for the bank's Sprite type, and CreateFx has
 * it make the component with its properties bound. The test then makes the post-load and precache
 * calls itself, reads the results and stops the effect.
 */
#include "fx/engine/FxComponentBase.h"
#include "fx/runtime/Property.h"
#include "tests/fx/runtime/FxTestSupport.h"

#include <gtest/gtest.h>

namespace Kestrum {
namespace {

// An engine component as the effects layer will write them: typed properties bound in the constructor,
// content loaded ahead through PrecacheContent.
class PrecachingComponent : public FxComponentBase {
public:
    explicit PrecachingComponent(const Lumora::ComponentCreationRecord& creation)
        : FxComponentBase(creation), m_texture("Texture", this, true), m_scale("Scale", this, true)
    {
    }

    void PrecacheContent(bool) override { precached = m_texture.GetStringValue(""); }

    std::string precached;
    Lumora::StringProperty m_texture;
    Lumora::FloatProperty m_scale;
};

// The name must equal the type name in the bank, as that is how the two are matched. Create and
// Destroy pair new with delete.
class PrecachingFactory : public Lumora::ComponentFactory {
public:
    const char* GetTypeName() const override { return "Sprite"; }
    Lumora::Component* Create(const Lumora::ComponentCreationRecord& creation, void*) override
    {
        return new PrecachingComponent(creation);
    }
    void Destroy(Lumora::Component* component) override { delete component; }
};

TEST(FxComponentBaseTest, EngineComponentsPlayThroughTheRuntime)
{
    // Not handed to the manager: constructing it is enough for the runtime to find it. It is
    // declared first so that it outlives the manager.
    PrecachingFactory factory;
    const std::vector<std::uint8_t> image = FxTest::BuildImage(R"(
        bank Engine
        type Sprite { property Texture String default "Textures\Spark.dds"
                      property Scale Float default 2 }
        fx Sparks id 1 duration 1 { component Sprite start 0 end 1 { override Scale 3 } })");
    Lumora::Manager* manager = Lumora::CreateManager();
    ASSERT_TRUE(manager->LoadBank(image.data(), image.size()));
    Lumora::FxInstance handle = manager->CreateFx("Sparks", nullptr);
    ASSERT_EQ(handle.GetComponentCount(), 1u);
    for (Lumora::ComponentSlot* slot = handle.GetComponentsBegin(); slot != handle.GetComponentsEnd(); ++slot) {
        if (auto* component = dynamic_cast<FxComponentBase*>(slot->component)) {
            component->OnOwnerPostLoad();
            component->PrecacheContent(false);
        }
    }
    auto* sprite = static_cast<PrecachingComponent*>(handle.GetComponentsBegin()->component);
    EXPECT_EQ(sprite->precached, "Textures\\Spark.dds");
    // The effect's override of 3 wins over the type's default of 2, while Texture, which has no
    // override, keeps its default.
    EXPECT_FLOAT_EQ(sprite->m_scale.GetFloatValue(0.0f), 3.0f);
    handle.Stop(true);
    manager->Update(0.0f);
    // Stopped at once, the next update pass releases it even though a handle holds it.
    EXPECT_FALSE(handle.IsValid());
    handle.Reset();
    Lumora::DestroyManager(manager);
}

} // namespace
} // namespace Kestrum
