/*
 * Runs core start-up and shutdown against a temporary content folder and checks that the global
 * handle table exists exactly between the two. Start-up insists on creating the table itself, so
 * both tests need to begin without one and leave none behind. The data home is redirected into the
 * same temporary folder before start-up runs.
 */
#include "core/files/CoreStartup.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "tests/core/files/FileTestSupport.h"

#include <gtest/gtest.h>

namespace Kestrum {
namespace {

using FileTestSupport::ScopedEnvironment;
using FileTestSupport::TemporaryFolder;

TEST(HandleTableStartupTest, CoreStartupMakesTheTableAndCoreShutdownRemovesIt)
{
    TemporaryFolder folder;
    const ScopedEnvironment dataHome{"XDG_DATA_HOME", (folder / "data home").string()};
    folder.WriteFile("content/Data/Config/application.ini", "[Application]\n");
    ASSERT_EQ(HandleTable::GetInstance(), nullptr);
    ASSERT_TRUE(CoreInitialize(folder.GetEnginePath("content")));
    ASSERT_NE(HandleTable::GetInstance(), nullptr);
    // Declared outside the inner scope so that it outlives the object and can show that
    // destruction invalidates it.
    ObjectHandle handle;
    {
        Object object;
        handle = object.GetHandle();
        EXPECT_EQ(handle.GetPtr(), &object);
    }
    EXPECT_FALSE(handle.IsValid());
    CoreShutdown();
    EXPECT_EQ(HandleTable::GetInstance(), nullptr);
}

TEST(HandleTableStartupTest, CoreStartupStopsWhenATableAlreadyExists)
{
    TemporaryFolder folder;
    const ScopedEnvironment dataHome{"XDG_DATA_HOME", (folder / "data home").string()};
    folder.WriteFile("content/Data/Config/application.ini", "[Application]\n");
    ASSERT_TRUE(HandleTable::Create());
    EXPECT_FALSE(CoreInitialize(folder.GetEnginePath("content")));
    // Nothing of the failed start-up is left running, so a clean start works afterwards.
    DestroyHandleTable();
    ASSERT_TRUE(CoreInitialize(folder.GetEnginePath("content")));
    CoreShutdown();
}

} // namespace
} // namespace Kestrum
