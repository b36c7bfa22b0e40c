/*
 * Checks how the settings of a model and of its mesh turn into components on an object. The first
 * tests read a "Mesh" key through ModelComponent::LoadSettings, which puts another model component
 * on the object, and then let the settings stored with that mesh create further components. The
 * next test gives an animated object models with different bone lists and follows the skinning
 * matrices into each model's bone order. The last reaches one animation bundle by two settings
 * routes and expects the runtime to hold it once. The fixtures write the level and bundle files in
 * SetUp, since the test bodies load them by content path.
 */
#include "core/content/ContentLoadManager.h"
#include "core/files/CoreStartup.h"
#include "core/jobs/JobManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "core/settings/NamedIniRegistry.h"
#include "core/threads/Thread.h"
#include "render/device/D3D9Device.h"
#include "render/draw/EffectManager.h"
#include "render/draw/Mesh.h"
#include "render/draw/Renderer.h"
#include "tests/core/files/FileTestSupport.h"
#include "tests/world/LevelSceneTestSupport.h"
#include "tests/world/AnimationTestSupport.h"
#include "tests/world/LevelDataTestSupport.h"
#include "tools/quen/LevelDataWriter.h"
#include "world/animation/AnimationComponent.h"
#include "world/animation/AnimationRuntime.h"
#include "world/components/FlipbookComponent.h"
#include "world/components/LevelComponentFactory.h"
#include "world/components/ModelComponent.h"
#include "world/components/RotationComponent.h"
#include "world/level/LevelDataReader.h"
#include "world/scene/BasicSceneManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

// The level scene; "Levels\Prop.quen" holds one mesh whose settings add a rotation and a flipbook.
class ModelSettingsTest : public Test::LevelSceneFixture {
protected:
    ModelSettingsTest() : LevelSceneFixture("modelsettings", "model settings test") {}

    void SetUp() override
    {
        // A failed ASSERT in a called function leaves only that function. The wrapper makes SetUp
        // return as well, so no level is written for a scene that did not start.
        ASSERT_NO_FATAL_FAILURE(LevelSceneFixture::SetUp());
        // The Settings value has to stay on one line of the description, so its line breaks are
        // written as a backslash and an n. Unfolded it has two sections, Spin and Pages, each
        // naming one component by its ObjectType.
        ASSERT_NO_FATAL_FAILURE(WriteLevel(
            "Prop.quen",
            "[Level]\n[Material]\nName = Plain\n[Mesh]\nName = Prop\nBounds = 0 0 0 1 1 0\n"
            "Settings = [Spin]\\nObjectType = Rotation\\nRotationsPerSecondZ = 1\\n[Pages]\\nObjectType = Flipbook\n"
            "Element = 0 0 2 0 0 0\nVertex = 0 0 0\nVertex = 1 0 0\nVertex = 0 1 0\n"
            "[Group]\nType = 5\nMinVertex = 0\nVertexCount = 3\nIndices = 0 1 2\n"));
    }

    // An empty model on a new object of the scene, loaded from the given settings lines (a backslash in
    // settings text is written twice).
    ModelComponent* LoadModel(Object*& object, const std::string& lines)
    {
        object = m_scene->CreateObject(String("Thing"));
        auto* const model = new ModelComponent(String("Unknown ModelComponent"));
        // The model goes onto the object before it reads its settings, because a "Mesh" key
        // exchanges the object's model. The returned pointer is therefore the component that did
        // the reading, and ModelOf gives the one the object holds afterwards.
        object->SetModelComponent(model);
        IniFile data;
        // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile
        // in a function that returns a pointer.
        EXPECT_TRUE(data.ParseText(String(("[Look]\n" + lines).c_str()), String("Thing"), false));
        model->LoadSettings(*data.GetSection(String("Look")));
        return model;
    }

    // Null both for an object without a model component and for one whose model component is of
    // another class.
    static const ModelComponent* ModelOf(const Object* object)
    {
        return dynamic_cast<const ModelComponent*>(object->GetModelComponent());
    }

};

TEST_F(ModelSettingsTest, TheMeshKeyPutsTheNamedModelInPlaceOfTheComponentThatReadIt)
{
    Object* object = nullptr;
    // The four backslashes of the literal are two in the settings text, which stand for one in the
    // path. The file was written as "Prop.quen", so the letter case of the setting does not matter
    // to the load.
    ModelComponent* const reader = LoadModel(object, "Mesh = Levels\\\\PROP.quen\n");
    const ModelComponent* const model = ModelOf(object);
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model, reader);
    ASSERT_NE(model->GetMesh(), nullptr);
    EXPECT_TRUE(model->IsVisible());
    // This name comes from the mesh's own Name line, not from the path, which spelled it "PROP".
    EXPECT_STREQ(model->GetMesh()->GetName().CStr(), "Prop");
    // The reader is shut down and waits for the scene manager to delete it after the frame.
    EXPECT_TRUE(reader->IsShuttingDown());
    // The flush may delete the reader, so its pointer is not used after this. The object must
    // still hold the new model: the end of the old component may not clear the object's model
    // again.
    m_scene->Flush(false);
    EXPECT_EQ(ModelOf(object), model);
}

TEST_F(ModelSettingsTest, WithoutAMeshThatLoadsTheReaderStaysEmpty)
{
    // No key, a file that does not exist and a key without a value must all end alike: the reader
    // stays on the object, without a mesh, invisible and not shut down.
    for (const char* lines : {"", "Mesh = Levels\\\\Missing.quen\n", "Mesh =\n"}) {
        Object* object = nullptr;
        ModelComponent* const reader = LoadModel(object, lines);
        EXPECT_EQ(ModelOf(object), reader) << lines;
        EXPECT_EQ(reader->GetMesh(), nullptr) << lines;
        EXPECT_FALSE(reader->IsVisible()) << lines;
        EXPECT_FALSE(reader->IsShuttingDown()) << lines;
        // LoadModel built the component under another name. "Look" is the section's name, so the
        // settings were read although no mesh came of them.
        EXPECT_STREQ(reader->GetName().CStr(), "Look");
    }
}

TEST_F(ModelSettingsTest, AnObjectsModelSettingsMakeItsComponents)
{
    // A "Model" section naming the mesh, as level data gives it; the mesh's own settings then make the rest.
    Object* const object = m_scene->CreateObject(String("Thing"));
    IniFile data;
    ASSERT_TRUE(data.ParseText(String("[Look]\nObjectType = Model\nMesh = Levels\\\\Prop.quen\n"), String("Thing"), false));
    CreateComponentsFromIni(*object, data, false);
    ASSERT_NE(ModelOf(object), nullptr);
    ASSERT_NE(ModelOf(object)->GetMesh(), nullptr);

    // The model has to be in place with its mesh before this call. The ini above has only the Look
    // section; Spin and Pages stand in the Settings value of the mesh in "Prop.quen".
    CreateObjectComponents(*object);
    const auto* const rotation = dynamic_cast<const RotationComponent*>(object->GetComponentByType(27));
    ASSERT_NE(rotation, nullptr);
    EXPECT_TRUE(rotation->IsActive());
    EXPECT_STREQ(rotation->GetName().CStr(), "Spin");
    EXPECT_NE(dynamic_cast<const FlipbookComponent*>(object->GetComponentByType(10)), nullptr);

    // An object without settings gets nothing.
    Object* const bare = m_scene->CreateObject(String("Bare"));
    CreateObjectComponents(*bare);
    EXPECT_EQ(bare->GetComponentTypeMask(), 0u);
}

} // namespace

namespace AnimationTest {
namespace {

// The character bundle's rig: Root, Hips, Head.
const char* const CharacterBundle = "kbundle 1\n"
                                    "asset 1 300\n"
                                    "bone Root -1 1 0 0 0 0 0 0\nbone Hips 0 1 0 0 0 0 0 1\n"
                                    "bone Head 1 1 0 0 0 0 0 1\ntrajectory 0\n"
                                    "end\n"
                                    "asset 9 301\nfile 0 Idle\nend\n"
                                    "asset 0 302\n"
                                    "rig 300\nanimationset 0 0\n"
                                    "animation 10 Idle 0 loop\n"
                                    "root 10\n"
                                    "end\n";
// Only the head has a track. At time 0 its key equals the bundle's Head line, and at time 1 the
// last number is 2 instead of 1, so the head rises by 1 over one second while Root and Hips keep
// their pose.
const char* const IdleText = "nsa 1\nduration 1\ntrack Head\nkey 0 1 0 0 0 0 0 1\nkey 1 1 0 0 0 0 0 2\n";

// Takes the place of a skinned model in ApplySkinning. It copies the matrices, so they can be read
// after the call, and each call replaces the earlier ones, so the size is the bone count of the
// last call.
class RecordedSkinning : public ISkinningTarget {
public:
    void SetSkinningMatrices(const Matrix3x4* matrices, std::uint32_t count) override
    {
        skinning.assign(matrices, matrices + count);
    }
    std::vector<Matrix3x4> skinning;
};

class ModelMeshAnimationTest : public AnimationFixture {
protected:
    MaterialLibrary m_materials;

    // Builds the level data in memory from its text description. The path only gives the data a
    // name, as no "Body.quen" is written. A bad description shows in the reader's state, which
    // callers check before they use the result.
    static SharedPtr<LevelDataReader> ReadModel(const char* description)
    {
        FileTestSupport::MemorySyncFile file(Kestrum::Test::WriteDescription(description));
        return SharedPtr<LevelDataReader>(
            new LevelDataReader(FilePath::CreateContentFilePath(String("Models\\Body.quen")), file));
    }
};

TEST_F(ModelMeshAnimationTest, SetMeshBindsTheOwnersAnimationToTheNewModelsBones)
{
    Write("Character.mor", CharacterBundle);
    Write("Idle.nsa", IdleText);
    Object object;
    auto* const animation = new AnimationComponent();
    object.SetAnimationComponent(animation);
    ASSERT_TRUE(animation->SetNetwork(BundlePath("Character"), false));
    // With no model on the object yet, the count is that of the rig: Root, Hips and Head.
    ASSERT_EQ(animation->GetModelBoneCount(), 3u);
    auto* const model = new ModelComponent(String("Body"));
    // SetMesh reaches the animation through the model's owner, so the model must be on the object
    // first.
    object.SetModelComponent(model);

    // The rig's bones in the opposite order and without Hips. Matching by index instead of by name
    // would put Root, which does not move, at index 0 and fail the check on the head.
    const SharedPtr<LevelDataReader> twoBones = ReadModel("[Level]\nMode = 1\n[Bone]\nName = Head\n[Bone]\nName = Root\n");
    ASSERT_EQ(twoBones->GetState(), LevelDataReader::Valid) << twoBones->GetError().CStr();
    model->SetMesh(*twoBones, 0);
    EXPECT_EQ(animation->GetModelBoneCount(), 2u);
    // Model bone 0 is the rig's head, which the idle raises from its bind pose; bone 1 the root, which stays.
    for (int frame = 0; frame < 3; ++frame)
        animation->Tick(0.1f);
    RecordedSkinning skin;
    animation->ApplySkinning(skin);
    ASSERT_EQ(skin.skinning.size(), 2u);
    // Element 11, the last of the 3x4 matrix, is the shift along z. Three ticks of 0.1 s can raise
    // the head by about 0.3, and the low bound of 0.05 leaves room for where the idle starts.
    EXPECT_GT(skin.skinning[0].m[11], 0.05f);
    EXPECT_NEAR(skin.skinning[1].m[11], 0.0f, 1e-4f);

    // A model without bones is skinned in the rig's order again.
    const SharedPtr<LevelDataReader> rigid = ReadModel("[Level]\nMode = 1\n");
    ASSERT_EQ(rigid->GetState(), LevelDataReader::Valid);
    model->SetMesh(*rigid, 0);
    EXPECT_EQ(animation->GetModelBoneCount(), 3u);
}

// The level scene with the animation runtime; "Levels\Rig.quen" holds one mesh whose settings name the
// character bundle as its "AnimationNetwork".
class ModelNetworkSettingTest : public Kestrum::Test::LevelSceneFixture {
protected:
    ModelNetworkSettingTest() : LevelSceneFixture("modelnetwork", "model network setting test") {}

    // The runtime is created ahead of the scene and destroyed after it, so the scene's animation
    // components have it for their whole life.
    void StartBeforeScene() override { ASSERT_TRUE(AnimationRuntime::Create()); }
    void StopAfterScene() override { AnimationRuntime::Destroy(); }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LevelSceneFixture::SetUp());
        const std::filesystem::path animation = m_folder.GetPath() / "Data" / "Content" / "Animation";
        // The bundle names its animation just "Idle", without a folder, so the animation file goes
        // beside it.
        Kestrum::Test::WriteTextFile(animation / "Character.mor", CharacterBundle);
        Kestrum::Test::WriteTextFile(animation / "Idle.nsa", IdleText);
        // Only the first equals sign of the Settings line belongs to the description. What
        // follows, with the second one, is the setting kept with the mesh.
        ASSERT_NO_FATAL_FAILURE(WriteLevel(
            "Rig.quen", "[Level]\n[Material]\nName = Plain\n[Mesh]\nName = Rig\nBounds = 0 0 0 1 1 0\n"
                        "Settings = AnimationNetwork = Animation/Character.mor\n"
                        "Element = 0 0 2 0 0 0\nVertex = 0 0 0\nVertex = 1 0 0\nVertex = 0 1 0\n"
                        "[Group]\nType = 5\nMinVertex = 0\nVertexCount = 3\nIndices = 0 1 2\n"));
    }
};

// "AnimationNetwork" names one bundle whichever settings it comes from: the network a model's settings
// give its object (AttachModel) is the one an animation component's own settings bind, found once.
TEST_F(ModelNetworkSettingTest, TheModelsNetworkSettingFindsTheBundleTheComponentsSettingFinds)
{
    Object* const rigged = m_scene->CreateObject(String("Rigged"));
    m_scene->AttachModel(*rigged, FilePath::CreateContentFilePath(String("Levels\\Rig.quen")), Matrix4D::Identity, 1,
                         false);
    ASSERT_NE(rigged->GetModelComponent(), nullptr);
    // The object was created without an animation component, so this one was made by AttachModel
    // from the mesh's setting.
    const auto* const attached = dynamic_cast<const AnimationComponent*>(rigged->GetAnimationComponent());
    ASSERT_NE(attached, nullptr);
    ASSERT_TRUE(attached->HasNetwork());

    Object* const placed = m_scene->CreateObject(String("Placed"));
    auto* const own = new AnimationComponent();
    placed->SetAnimationComponent(own);
    IniSection section(String("Placed"));
    // A backslash here, a forward slash in the mesh's setting. Both must become the same file
    // path; otherwise the runtime would count two bundles for one file.
    section.SetValue(String("AnimationNetwork"), String("Animation\\Character.mor"));
    own->LoadSettings(section);
    ASSERT_TRUE(own->HasNetwork());

    EXPECT_EQ(attached->GetNetworkFilePath(), own->GetNetworkFilePath());
    EXPECT_EQ(own->GetNetworkFilePath(),
              AnimationComponent::GetNetworkSettingPath(String("Animation\\Character.mor")));
    EXPECT_EQ(AnimationRuntime::GetInstance()->GetBundleCount(), 1u);
}

} // namespace
} // namespace AnimationTest
} // namespace Kestrum
