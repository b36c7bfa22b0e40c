/*
 * Checks which file an include name in an effect leads to, and which names are refused. The test
 * lays out real files inside and outside the content folder, then opens names through one include
 * handler, first from the top effect and then from an included file.
 */
#include "../core/files/FileTestSupport.h"

#include "core/files/FileManager.h"
#include "render/device/D3D9Device.h"
#include "render/device/Effect.h"
#include "render/device/EffectCache.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum {
namespace {

using FileTestSupport::ScopedGamePaths;
using FileTestSupport::TemporaryFolder;

void MountDisk(FileManager& files)
{
    files.MountDiskFileSystem();
}

// Include names come from effect sources: whatever they say, they reach only files of the content folders.
TEST(EffectIncludeTest, IncludeNamesResolveOnlyInsideTheContentFolder)
{
    TemporaryFolder folder;
    ScopedGamePaths paths(folder);
    ASSERT_TRUE(FileManager::Create(&MountDisk));
    folder.WriteFile("game/Data/Content/Effects/Test/Top.fx", "top");
    folder.WriteFile("game/Data/Content/Effects/Test/Near.fxh", "near");
    folder.WriteFile("game/Data/Content/Effects/Shared/Common.fxh", "common");
    folder.WriteFile("game/Data/Secret.fxh", "secret");
    folder.WriteFile("Outside.fxh", "outside");
    {
        D3D9Device device;
        EffectCache cache(device);
        // The handler is given the top effect's path because an include opened with a null parent
        // is looked up next to that file, here in Effects/Test.
        D3D9IncludeHandler handler(cache, FilePath::CreateContentFilePath("Effects\\Test\\Top.fx"));
        const std::string contentRoot = folder.GetEnginePath("game/Data/Content").CStr();
        struct Case {
            std::string name;
            const char* expected; // null: refused
        };
        // The files named in the refused cases exist, apart from Missing.fxh and the rooted
        // \Secret.fxh, so it is their place that rules them out. From Effects/Test, three steps up
        // lead to game/Data, where Secret.fxh lies, and five lead to the folder holding
        // Outside.fxh. An absolute path is accepted when it ends up inside the content folder.
        const Case cases[] = {
            {"Near.fxh", "near"},
            {"..\\Shared\\Common.fxh", "common"},
            {"../Shared/./Common.fxh", "common"},
            {contentRoot + "\\Effects\\Shared\\Common.fxh", "common"},
            {"..\\..\\..\\Secret.fxh", nullptr},
            {"..\\..\\..\\..\\..\\Outside.fxh", nullptr},
            {folder.GetEnginePath("game/Data/Secret.fxh").CStr(), nullptr},
            {folder.GetEnginePath("Outside.fxh").CStr(), nullptr},
            {"\\Secret.fxh", nullptr},
            {"Missing.fxh", nullptr},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const void* data = nullptr;
            std::uint32_t size = 0;
            const bool opened = handler.Open(c.name.c_str(), nullptr, data, size);
            ASSERT_EQ(opened, c.expected != nullptr);
            if (opened) {
                EXPECT_EQ(std::string(static_cast<const char*>(data), size), c.expected);
            }
        }

        // A nested include is looked up next to the file that holds it.
        const void* shared = nullptr;
        std::uint32_t size = 0;
        ASSERT_TRUE(handler.Open("..\\Shared\\Common.fxh", nullptr, shared, size));
        const void* sibling = nullptr;
        // The data pointer from the first Open names the parent. Near.fxh exists beside Top.fx but
        // not yet in Shared, so this failure shows that the search does not fall back to the top
        // effect's folder.
        EXPECT_FALSE(handler.Open("Near.fxh", shared, sibling, size));
        folder.WriteFile("game/Data/Content/Effects/Shared/Near.fxh", "shared near");
        ASSERT_TRUE(handler.Open("Near.fxh", shared, sibling, size));
        EXPECT_EQ(std::string(static_cast<const char*>(sibling), size), "shared near");
    }
    FileManager::Destroy();
}

} // namespace
} // namespace Kestrum
