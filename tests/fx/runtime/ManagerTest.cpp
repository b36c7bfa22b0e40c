/*
 * Checks the manager's bookkeeping: which bank and which factory a name leads to, what failed
 * requests report, and when instances are released. Banks are loaded from text through the
 * fixture, instances are made from them, and the results show in handles, listener counts, the
 * error recorder and the call log. Several tests change the instance list from inside a listener
 * while the manager is walking it. The order of loading, creating and registering matters
 * throughout, because the newest entry is looked at first.
 */
#include "fx/runtime/Listener.h"
#include "fx/runtime/Manager.h"
#include "tests/fx/runtime/FxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

using FxTest::CallbackListener;

class FxManagerTest : public FxTest::ManagerFixture {
protected:
    // As a fixture member it is current before SetUp and until after TearDown, so it also catches
    // errors from creating and destroying the manager.
    FxTest::RecordingErrorHandler m_errors;
};

TEST_F(FxManagerTest, BanksListMostRecentFirst)
{
    ASSERT_TRUE(Load("bank First\nfx Boom id 1 duration 1 { }\nfx Only id 2 duration 1 { }"));
    ASSERT_TRUE(Load("bank Second\nfx boom id 9 duration 1 { }"));
    EXPECT_EQ(m_manager->GetBankVersion(), 7u);
    EXPECT_EQ(m_manager->GetBankCount(), 2u);
    EXPECT_STREQ(m_manager->GetBankName(0u), "Second");
    EXPECT_STREQ(m_manager->GetBankName(1u), "First");
    // A bank can also be named by the address of its image, here the first one loaded.
    EXPECT_STREQ(m_manager->GetBankName(m_images[0].data()), "First");
    // Nothing was reported so far, so the message checked below comes from index 2, the first one
    // out of range.
    EXPECT_TRUE(m_errors.messages.empty());
    EXPECT_STREQ(m_manager->GetBankName(2u), "");
    EXPECT_EQ(m_errors.Last(), "Attempted to access bank index 2.  Manager has only 2 banks loaded.");

    // The same Fx name in two banks: the most recently loaded bank makes it.
    Lumora::FxInstance boom = m_manager->CreateFx("BOOM", nullptr);
    // Id 9 belongs to "boom" in the second bank, so the match ignores case. Id 1 would mean that
    // the older bank had won.
    EXPECT_EQ(boom.GetId(), 9);
    EXPECT_STREQ(boom.GetBankName(), "Second");
    EXPECT_EQ(boom.GetBankImage(), m_images[1].data());
    EXPECT_EQ(m_manager->CreateFx("first", "Boom", nullptr).GetId(), 1);
    // The cast selects the overload that takes an image address, and the unsigned 2u the one that
    // looks up by id.
    EXPECT_EQ(m_manager->CreateFx(static_cast<const void*>(m_images[0].data()), 2u, nullptr).GetId(), 2);
    EXPECT_EQ(m_manager->CreateFx("Second", 9u, nullptr).GetId(), 9);
    // A null image address means no particular bank, so the search goes on past the newer bank and
    // finds "Only" in the first.
    EXPECT_EQ(m_manager->CreateFx(static_cast<const void*>(nullptr), "Only", nullptr).GetId(), 2);

    // Unloading a bank also destroys its instances, so the handle held here turns invalid.
    EXPECT_TRUE(m_manager->UnloadBank("SECOND"));
    EXPECT_FALSE(boom.IsValid());
    // Null names no bank here, unlike in CreateFx, where it widens the search to all of them.
    EXPECT_FALSE(m_manager->UnloadBank(static_cast<const void*>(nullptr)));
    EXPECT_FALSE(m_manager->UnloadBank("Second"));
    EXPECT_TRUE(m_manager->IsBankLoaded(static_cast<const void*>(m_images[0].data())));
    EXPECT_TRUE(m_manager->UnloadBank(static_cast<const void*>(m_images[0].data())));
    EXPECT_EQ(m_manager->GetBankCount(), 0u);
}

TEST_F(FxManagerTest, CreationFailuresReportAndGiveTheInvalidHandle)
{
    ASSERT_TRUE(Load("bank Fx1\nfx Boom id 1 duration 1 { }"));
    // No bank was loaded from this address, so it stands for an unknown image.
    const std::uint8_t notLoaded[4] = {};
    struct Case {
        const char* name;
        std::function<Lumora::FxInstance&()> create;
        const char* message; // null: no report
    };
    // The first three requests name no Fx and are turned down without a report, while the others
    // fail a lookup. A message prints a found bank in its own spelling, "Fx1" for the request
    // "fx1", and uses fixed text where the request gave an id or an image address.
    const std::vector<Case> cases = {
        {"empty name", [&]() -> Lumora::FxInstance& { return m_manager->CreateFx("", nullptr); }, nullptr},
        {"null name", [&]() -> Lumora::FxInstance& { return m_manager->CreateFx("Fx1", static_cast<const char*>(nullptr), nullptr); },
         nullptr},
        {"id -1", [&]() -> Lumora::FxInstance& { return m_manager->CreateFx("Fx1", 0xFFFFFFFFu, nullptr); }, nullptr},
        {"missing everywhere", [&]() -> Lumora::FxInstance& { return m_manager->CreateFx("Nope", nullptr); },
         "Fx \"Nope\" could not be found in any bank."},
        {"missing in the bank", [&]() -> Lumora::FxInstance& { return m_manager->CreateFx("fx1", "Nope", nullptr); },
         "Fx \"Nope\" could not be found in bank \"Fx1\"."},
        {"missing id", [&]() -> Lumora::FxInstance& { return m_manager->CreateFx("Fx1", 4u, nullptr); },
         "Fx \"<Fx-Id>\" could not be found in bank \"Fx1\"."},
        {"bank not loaded", [&]() -> Lumora::FxInstance& { return m_manager->CreateFx("Gone", "Boom", nullptr); },
         "Attempted to spawn Fx \"Boom\" from unloaded bank \"Gone\"."},
        {"image not loaded",
         [&]() -> Lumora::FxInstance& { return m_manager->CreateFx(static_cast<const void*>(notLoaded), "Boom", nullptr); },
         "Attempted to spawn Fx \"Boom\" from unloaded bank \"<byte-stream>\"."},
        {"image not loaded, by id",
         [&]() -> Lumora::FxInstance& { return m_manager->CreateFx(static_cast<const void*>(notLoaded), 1u, nullptr); },
         "Attempted to spawn Fx \"<Fx-Id>\" from unloaded bank \"<byte-stream>\"."},
    };
    for (const Case& entry : cases) {
        // Needed before each case, or Last would still give the previous case's message where no
        // report is expected.
        m_errors.Clear();
        Lumora::FxInstance& handle = entry.create();
        // Compares addresses: a failed creation returns the one shared invalid handle, not a new
        // one.
        EXPECT_EQ(&handle, &Lumora::InvalidFxInstance) << entry.name;
        EXPECT_FALSE(handle.IsValid()) << entry.name;
        EXPECT_EQ(m_errors.Last(), entry.message != nullptr ? entry.message : "") << entry.name;
    }
}

TEST_F(FxManagerTest, LoadingABankOfALoadedNameReplacesIt)
{
    ASSERT_TRUE(Load("bank Same\nfx Boom id 1 duration 5 { }"));
    Lumora::FxInstance running = m_manager->CreateFx("Boom", nullptr);
    ASSERT_TRUE(running.IsValid());
    // A new component type changes the layout, so the bank is loaded from scratch.
    ASSERT_TRUE(Load("bank same\ntype T { }\nfx Boom id 1 duration 5 { }\nfx Extra id 2 duration 1 { }"));
    // "same" and "Same" count as one name, so the second load replaces the first and the count
    // stays at 1.
    EXPECT_EQ(m_manager->GetBankCount(), 1u);
    EXPECT_FALSE(running.IsValid());
    EXPECT_EQ(m_manager->GetFxCount("Same"), 2u);
    // The old image's address is forgotten along with its bank.
    EXPECT_FALSE(m_manager->IsBankLoaded(static_cast<const void*>(m_images[0].data())));
}

TEST_F(FxManagerTest, UpdatePassReleasesWhatNobodyHolds)
{
    AddFactory("C");
    ASSERT_TRUE(Load("bank U\ntype C { }\nfx Short id 1 duration 1 { component C start 0 end 0.5 }"));
    int userData = 0;
    // Nobody keeps these two: listeners tell when they go (their master handles go with them).
    CallbackListener fireAndForget;
    CallbackListener pausedUnheld;
    // The listener is added through the returned reference and no copy is made, so nothing holds
    // this instance.
    m_manager->CreateFx("Short", &userData).AddListener(&fireAndForget);
    // Checked before the next CreateFx, because each creation overwrites lastUserData.
    EXPECT_EQ(m_factories[0]->lastUserData, &userData);
    Lumora::FxInstance held = m_manager->CreateFx("Short", nullptr);
    // Keeps the instance once it has finished. heldAutoDestroy leaves this on, and its copy alone
    // will not keep it.
    held.SetAutoDestroy(false);
    Lumora::FxInstance heldAutoDestroy = m_manager->CreateFx("Short", nullptr);
    Lumora::FxInstance pausedHeld = m_manager->CreateFx("Short", nullptr);
    pausedHeld.Pause();
    Lumora::FxInstance& pausedMaster = m_manager->CreateFx("Short", nullptr);
    pausedMaster.AddListener(&pausedUnheld);
    pausedMaster.Pause();

    // Half of the 1 second duration: nothing has finished yet, so the paused instance without a
    // holder is the only one to go.
    m_manager->Update(0.5f);
    EXPECT_EQ(fireAndForget.calls, 0);
    EXPECT_EQ(pausedUnheld.calls, 1);
    m_manager->Render(3);
    // Four instances are left but three draw. The fourth, pausedHeld, was paused before its first
    // update.
    EXPECT_EQ(std::count(m_log.calls.begin(), m_log.calls.end(), "C.Render3"), 3);
    held.SetRenderEnabled(false);
    // 0.5 + 0.6 = 1.1 seconds passes the duration of 1, so the running instances finish in this
    // update.
    m_manager->Update(0.6f);
    EXPECT_EQ(fireAndForget.calls, 1);
    EXPECT_FALSE(heldAutoDestroy.IsValid());
    EXPECT_TRUE(held.IsValid());
    EXPECT_TRUE(held.IsFinished());
    EXPECT_TRUE(pausedHeld.IsValid());
    m_log.calls.clear();
    // Only held, with rendering turned off, and pausedHeld are left, so no call may reach a
    // component.
    m_manager->Render(3);
    EXPECT_TRUE(m_log.calls.empty());

    // Not auto-updating and unheld: released.
    held.SetAutoUpdate(false);
    // Play starts the finished instance over, and the 0.1 seconds given to it directly leave it
    // well short of its end.
    held.Play();
    Lumora::FxInstance& manual = held;
    manual.Update(0.1f);
    EXPECT_FALSE(held.IsFinished());
    // Goes by neither holders, pause nor the auto-destroy setting: both remaining instances are
    // removed.
    m_manager->DestroyAllFx();
    EXPECT_FALSE(held.IsValid());
    EXPECT_FALSE(pausedHeld.IsValid());
    // Equal counts show that each component a factory made was also given back to it.
    EXPECT_EQ(m_log.created, m_log.destroyed);
}

TEST_F(FxManagerTest, RemovalOfTheNextInstanceDuringAnAdvanceKeepsTheIterationGoing)
{
    ASSERT_TRUE(Load("bank R\nfx Quick id 1 duration 0.5 { }"));
    // The pass visits the newest instance first, so the three are reached in the reverse of the
    // order they are created in here.
    Lumora::FxInstance& oldest = m_manager->CreateFx("Quick", nullptr);
    Lumora::FxInstance& middle = m_manager->CreateFx("Quick", nullptr);
    Lumora::FxInstance& newest = m_manager->CreateFx("Quick", nullptr);
    // The callback needs a handle of its own, which stays usable after the instance is gone.
    Lumora::FxInstance middleCopy = middle;
    CallbackListener destroyNext([&] { middleCopy.Destroy(); });
    CallbackListener middleListener;
    CallbackListener oldestListener;
    newest.AddListener(&destroyNext);
    middle.AddListener(&middleListener);
    oldest.AddListener(&oldestListener);
    // Without automatic updates middle does not run to its end, so its removal is down to the
    // callback.
    middle.SetAutoUpdate(false);
    m_manager->Update(1.0f);
    EXPECT_EQ(destroyNext.calls, 1);
    EXPECT_EQ(middleListener.calls, 1);
    // This call shows that the pass got beyond the removed neighbour and reached the last
    // instance.
    EXPECT_EQ(oldestListener.calls, 1);
    EXPECT_FALSE(middleCopy.IsValid());
}

// A listener that empties the bank while the update pass is removing an instance: the instance the pass
// will visit next is claimed by the pass, so removing everything stops there instead of trying for ever,
// and the pass removes it right after.
TEST_F(FxManagerTest, RemovingAllDuringARemovalStops)
{
    ASSERT_TRUE(Load("bank R\nfx Quick id 1 duration 0.5 { }\nfx Long id 2 duration 9 { }"));
    // Long lasts 9 seconds and cannot finish in a 1 second update, so both of these can go only
    // through the removal that Quick's end sets off.
    Lumora::FxInstance& last = m_manager->CreateFx("Long", nullptr);
    Lumora::FxInstance& next = m_manager->CreateFx("Long", nullptr);
    Lumora::FxInstance& first = m_manager->CreateFx("Quick", nullptr);
    // The references above must not be used once their instances are gone, so copies are kept for
    // the checks.
    Lumora::FxInstance keptNext = next;
    Lumora::FxInstance keptLast = last;
    CallbackListener clearAll([&] { m_manager->DestroyAllFx(); });
    first.AddListener(&clearAll);
    m_manager->Update(1.0f);
    // One call only: removing everything from the callback does not announce the dying instance
    // again.
    EXPECT_EQ(clearAll.calls, 1);
    EXPECT_FALSE(keptNext.IsValid());
    EXPECT_FALSE(keptLast.IsValid());
    struct Count : Lumora::InstanceVisitor {
        void Visit(Lumora::FxInstance&) override { ++count; }
        int count = 0;
    } counter;
    m_manager->VisitInstances(counter);
    EXPECT_EQ(counter.count, 0);

    // The same from a listener of an instance destroyed directly.
    Lumora::FxInstance a = m_manager->CreateFx("Long", nullptr);
    Lumora::FxInstance b = m_manager->CreateFx("Long", nullptr);
    CallbackListener again([&] { m_manager->DestroyAllFx(); });
    // b is newer than a, and its listener removes everything while b itself is still being
    // destroyed.
    b.AddListener(&again);
    b.Destroy();
    EXPECT_FALSE(a.IsValid());
}

TEST_F(FxManagerTest, FactoriesAreFoundByNameLastRegisteredFirst)
{
    // The two names differ only in case, so both fit the bank's "Spark". The type "Orphan" gets no
    // factory.
    FxTest::LoggingFactory& lower = AddFactory("spark");
    FxTest::LoggingFactory& upper = AddFactory("SPARK");
    ASSERT_TRUE(Load("bank F\ntype Spark { }\ntype Orphan { }\n"
                     "fx Boom id 1 duration 1 { component Spark start 0 end 1\ncomponent Orphan start 0 end 1 }"));
    EXPECT_EQ(Lumora::ComponentFactory::Find("Spark"), &upper);
    Lumora::FxInstance handle = m_manager->CreateFx("Boom", nullptr);
    EXPECT_EQ(handle.GetComponentCount(), 2u);
    EXPECT_NE(handle.GetComponentsBegin()[0].component, nullptr);
    // A type without a factory keeps its place in the component list with a null pointer, so code
    // walking the list has to check for it.
    EXPECT_EQ(handle.GetComponentsBegin()[1].component, nullptr);
    // The component reports the spelling used in the bank, not the "SPARK" its factory was
    // registered under.
    EXPECT_STREQ(handle.GetComponentsBegin()[0].component->GetTypeName(), "Spark");

    upper.Unregister();
    EXPECT_FALSE(upper.IsRegistered());
    EXPECT_EQ(Lumora::ComponentFactory::Find("Spark"), &lower);
    upper.Register();
    // Registering twice in a row is allowed and leaves the factory findable as before.
    upper.Register();
    EXPECT_TRUE(upper.IsRegistered());
    EXPECT_EQ(Lumora::ComponentFactory::Find("spark"), &upper);
    lower.Unregister();
    lower.Unregister();
    EXPECT_EQ(Lumora::ComponentFactory::Find("spark"), &upper);
    // Registering again counts as the latest registration, so lower now comes before upper.
    lower.Register();
    EXPECT_EQ(Lumora::ComponentFactory::Find("spark"), &lower);
}

} // namespace
} // namespace Kestrum
