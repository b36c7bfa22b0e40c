#include "core/threads/Thread.h"
#include "world/physics/PhysXManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace Kestrum::Test {
namespace {

using ContactCall = std::tuple<PhysXObjectHandle, PhysXObjectHandle, std::uint32_t>;
using TriggerCall = std::tuple<PhysXObjectHandle, PhysXObjectHandle, bool>;

class ReportRecorder {
public:
    void OnContact(PhysXObjectHandle object, PhysXObjectHandle other, const PhysXContactEvent& contact)
    {
        contacts.emplace_back(object, other, contact.events);
    }
    void OnTrigger(PhysXObjectHandle trigger, PhysXObjectHandle other, bool entered)
    {
        triggers.emplace_back(trigger, other, entered);
    }

    std::vector<ContactCall> contacts;
    std::vector<TriggerCall> triggers;
};

class PhysXManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(manager.Initialize());
        manager.SetContactHandler(PhysXManager::ContactHandler::FromMember(&recorder, &ReportRecorder::OnContact));
        manager.SetTriggerHandler(PhysXManager::TriggerHandler::FromMember(&recorder, &ReportRecorder::OnTrigger));
    }

    static PhysXContactEvent Contact(PhysXObjectHandle a, PhysXObjectHandle b, std::uint32_t events)
    {
        PhysXContactEvent contact;
        contact.handleA = a;
        contact.handleB = b;
        contact.events = events;
        return contact;
    }

    PhysXManager manager;
    ReportRecorder recorder;
};

TEST_F(PhysXManagerTest, ContactsGoToBothObjectsOldestFirst)
{
    manager.QueueContactReport(Contact(1, 2, 10));
    manager.QueueContactReport(Contact(3, 4, 20));
    EXPECT_EQ(manager.GetPendingContactReportCount(), 2u);
    manager.DispatchContactReport();
    EXPECT_EQ(recorder.contacts, (std::vector<ContactCall>{{1, 2, 10}, {2, 1, 10}}));
    EXPECT_EQ(manager.GetPendingContactReportCount(), 1u);
    manager.DispatchContactReport();
    manager.DispatchContactReport();
    EXPECT_EQ(recorder.contacts.size(), 4u);
    EXPECT_EQ(recorder.contacts[2], ContactCall(3, 4, 20));
    EXPECT_EQ(manager.GetPendingContactReportCount(), 0u);
    EXPECT_TRUE(recorder.triggers.empty());
}

TEST_F(PhysXManagerTest, TriggersGoToTheTriggerObjectOldestFirst)
{
    manager.QueueTriggerReport({5, 6, true});
    manager.QueueTriggerReport({5, 6, false});
    manager.DispatchTriggerReport();
    manager.DispatchTriggerReport();
    manager.DispatchTriggerReport();
    EXPECT_EQ(recorder.triggers, (std::vector<TriggerCall>{{5, 6, true}, {5, 6, false}}));
    EXPECT_TRUE(recorder.contacts.empty());
}

TEST_F(PhysXManagerTest, TheEngineQueuesReachTheSameReports)
{
    manager.QueueContactReport(Contact(1, 2, 0));
    manager.QueueTriggerReport({7, 8, true});
    DeferredWorkQueue& contacts = manager.GetContactReportQueue();
    DeferredWorkQueue& triggers = manager.GetTriggerReportQueue();
    EXPECT_EQ(contacts.GetPendingCount(), 1u);
    EXPECT_EQ(triggers.GetPendingCount(), 1u);
    contacts.ProcessOne();
    triggers.ProcessOne();
    EXPECT_EQ(recorder.contacts.size(), 2u);
    EXPECT_EQ(recorder.triggers.size(), 1u);
    EXPECT_EQ(contacts.GetPendingCount(), 0u);
}

TEST_F(PhysXManagerTest, ShutdownDropsWhatIsQueued)
{
    manager.QueueContactReport(Contact(1, 2, 0));
    manager.QueueTriggerReport({7, 8, true});
    manager.Shutdown();
    EXPECT_FALSE(manager.IsInitialized());
    EXPECT_EQ(manager.GetPendingContactReportCount(), 0u);
    EXPECT_EQ(manager.GetPendingTriggerReportCount(), 0u);
}

// Reports arrive from the simulation's threads while the main thread dispatches.
struct Producer {
    PhysXManager* manager;
    std::int32_t first;
    std::int32_t count;
};

std::uint32_t ProduceContacts(Thread&, void* object)
{
    const Producer& producer = *static_cast<Producer*>(object);
    for (std::int32_t i = 0; i < producer.count; ++i) {
        PhysXContactEvent contact;
        contact.handleA = producer.first + i;
        contact.handleB = -1;
        producer.manager->QueueContactReport(contact);
    }
    return 0;
}

TEST_F(PhysXManagerTest, ReportsQueuedFromOtherThreadsAreAllDispatched)
{
    constexpr std::int32_t PerThread = 2000;
    Producer producers[3] = {{&manager, 0, PerThread}, {&manager, PerThread, PerThread}, {&manager, 2 * PerThread, PerThread}};
    std::vector<Thread*> threads;
    for (Producer& producer : producers)
        threads.push_back(new Thread(&ProduceContacts, &producer));
    for (Thread* thread : threads)
        ASSERT_TRUE(thread->Start());
    std::uint32_t dispatched = 0;
    for (Thread* thread : threads) {
        while (manager.GetPendingContactReportCount() > 0) {
            manager.DispatchContactReport();
            ++dispatched;
        }
        thread->WaitUntilThreadIsNotRunning();
        delete thread;
    }
    while (manager.GetPendingContactReportCount() > 0) {
        manager.DispatchContactReport();
        ++dispatched;
    }
    EXPECT_EQ(dispatched, 3u * PerThread);
    std::vector<bool> seen(3 * PerThread, false);
    for (const ContactCall& call : recorder.contacts) {
        if (std::get<0>(call) >= 0)
            seen[std::get<0>(call)] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 3 * PerThread);
}

} // namespace
} // namespace Kestrum::Test
