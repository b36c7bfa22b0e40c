/*
 * Checks when a prefetch leads to a load request and when it does nothing. The fixture registers
 * one fake content type with a real load manager; the tests tick that manager until it is idle,
 * then read entry states and the fake's count of created loaders. Teardown drains the remaining
 * work before it unloads, while the type record behind the callbacks still exists.
 */
#include "FakeContent.h"

#include "core/content/ContentLoadManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::ContentTest {
namespace {

class ContentPrefetchTest : public ::testing::Test, public ContentFixtureBase {
protected:
    ContentPrefetchTest()
        : m_textures("FakeTexture", &m_events)
    {
        m_content->RegisterContentType(m_textures.GetName(), FakeTypeSlot<0>::Bind(m_textures, true));
    }

    void TearDown() override
    {
        // A held loader keeps answering OnMainThread, so it is released before the wait for idle.
        m_textures.ReleaseAll();
        EXPECT_TRUE(TickUntilIdle());
        // Done here because m_textures is destroyed before the base class deletes the manager.
        m_content->UnloadContent(AllContentGroups);
        EXPECT_EQ(m_textures.GetLiveLoaderCount(), 0);
    }

    std::vector<std::string> m_events;
    FakeContentType m_textures;
};

TEST_F(ContentPrefetchTest, RequestsOnlyUnknownContentAndLeavesAKnownEntryAlone)
{
    const ContentId id = MakeId("textures\\prefetched");
    m_content->Prefetch(m_textures.GetName(), id, 1u, false);
    // The entry exists by now, so this adds neither a second load nor group 2.
    m_content->Prefetch(m_textures.GetName(), id, 2u, false);
    EXPECT_EQ(m_content->GetPendingLoadCount(), 1u);
    ASSERT_TRUE(TickUntilIdle());
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), id), ContentState::Loaded);

    // Loaded content is not requested again, even with the reload flag, and gains no group.
    m_content->Prefetch(m_textures.GetName(), id, 4u, true);
    EXPECT_TRUE(m_content->IsIdle());
    EXPECT_EQ(m_textures.GetCreatedCount(), 1);
    // Unloading group 1 alone is enough, which shows that groups 2 and 4 were not added.
    m_content->UnloadContent(1u);
    EXPECT_EQ(m_content->GetState(m_textures.GetName(), id), ContentState::Unknown);

    // Once unloaded it is unknown again, so a prefetch requests it anew.
    m_content->Prefetch(m_textures.GetName(), id, 1u, false);
    ASSERT_TRUE(TickUntilIdle());
    EXPECT_EQ(m_textures.GetCreatedCount(), 2);
}

TEST_F(ContentPrefetchTest, UnregisteredTypeOrInvalidIdRequestsNothing)
{
    m_content->Prefetch(HString("NoSuchType"), MakeId("textures\\a"), 1u, false);
    m_content->Prefetch(m_textures.GetName(), ContentId(), 1u, false);
    EXPECT_TRUE(m_content->IsIdle());
    EXPECT_EQ(m_content->GetEntryCount(), 0u);
}

} // namespace
} // namespace Kestrum::ContentTest
