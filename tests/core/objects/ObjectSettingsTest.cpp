/*
 * Checks how GetSettings builds one settings file from two registry entries that the model
 * component names. A probe component answers with the mesh key and content key of the current
 * table row, the registry holds the text for both keys, and ValueOf reads the merged result back.
 * The registry has to exist before the entries are registered, and it is destroyed after the last
 * query.
 */
#include "core/objects/Object.h"

#include "core/files/FilePath.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "core/settings/NamedIniRegistry.h"
#include "tests/core/objects/ObjectTestSupport.h"

#include <gtest/gtest.h>

namespace Kestrum {
namespace {

using ObjectTestSupport::ObjectTest;

class ModelSettingsProbe : public Component, public IObjectModelSettings {
public:
    ModelSettingsProbe(const NamedIniKey& mesh, const NamedIniKey& content)
        : Component(ComponentTypes::Model, "model")
        , m_mesh(mesh)
        , m_content(content)
    {
    }
    Component* Clone() const override { return new ModelSettingsProbe(m_mesh, m_content); }
    NamedIniKey GetMeshSettingsKey() const override { return m_mesh; }
    NamedIniKey GetContentSettingsKey() const override { return m_content; }

private:
    NamedIniKey m_mesh;
    NamedIniKey m_content;
};

// A missing section yields an empty string, which is also how the table writes a value that should
// be absent.
String ValueOf(const IniFile& file, const char* section, const char* key)
{
    String value;
    const IniSection* const found = file.GetSection(section);
    if (found)
        found->GetValue(key, value);
    return value;
}

TEST_F(ObjectTest, GetSettingsMergesMeshEntryThenModelEntry)
{
    ASSERT_TRUE(NamedIniRegistry::Create());
    NamedIniRegistry& registry = *NamedIniRegistry::GetInstance();
    const NamedIniKey meshKey{FilePath::CreateFromPath(GameDirectory::Content, "Models\\Crate.quen"), HString("Crate")};
    const NamedIniKey contentKey{FilePath::CreateFromPath(GameDirectory::Content, "Levels\\Dock.quen"),
                                 HString("Crate01")};
    ASSERT_EQ(registry.Register(meshKey, "[Model]\nHealth=10\nMaterial=Wood\n"), NamedIniRegistry::Registered);
    ASSERT_EQ(registry.Register(contentKey, "[Model]\nHealth=25\n[Extra]\nTag=Dock\n"), NamedIniRegistry::Registered);

    struct Case {
        const char* what;
        NamedIniKey mesh;
        NamedIniKey content;
        bool found;
        const char* health;
        const char* material;
        const char* tag;
    };
    // A default key matches neither registered entry, so it stands for a side without settings.
    const NamedIniKey none;
    // Health is in both entries, 10 from the mesh and 25 from the content, so 25 in the first row
    // proves the merge order. Material and Tag each come from one side only.
    const Case cases[] = {
        {"both: content overwrites mesh", meshKey, contentKey, true, "25", "Wood", "Dock"},
        {"mesh only", meshKey, none, true, "10", "Wood", ""},
        {"content only", none, contentKey, true, "25", "", "Dock"},
        {"neither registered", none, none, false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object object;
        object.SetModelComponent(new ModelSettingsProbe(c.mesh, c.content));
        IniFile out;
        // The prefilled section shows whether the output was replaced or left alone: after a hit,
        // Kept must read back empty.
        out.ParseText("[Old]\nKept=1\n", "old", false);
        EXPECT_EQ(object.GetSettings(out), c.found);
        EXPECT_EQ(ValueOf(out, "Model", "Health"), String(c.health));
        EXPECT_EQ(ValueOf(out, "Model", "Material"), String(c.material));
        EXPECT_EQ(ValueOf(out, "Extra", "Tag"), String(c.tag));
        // A miss leaves the caller's settings as they were.
        EXPECT_EQ(ValueOf(out, "Old", "Kept"), String(c.found ? "" : "1"));
    }

    // With no model component there are no keys to ask for, so the call reports false although
    // both entries are still registered.
    Object withoutModel;
    IniFile out;
    EXPECT_FALSE(withoutModel.GetSettings(out));
    NamedIniRegistry::Destroy();
}

} // namespace
} // namespace Kestrum
