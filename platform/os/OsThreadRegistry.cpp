/*
 * Tracks threads in a doubly linked list whose nodes are the threads' own thread-local records,
 * guarded by one mutex. Registering links the record and stores its address under a pthread key;
 * at thread exit that key's destructor runs the exit callback and then unlinks the record. Lookups
 * and counts take the same mutex.
 */
#include "platform/os/OsThreadRegistry.h"

#include "platform/os/OsThread.h"

#include <pthread.h>

#include <atomic>

namespace Kestrum::OS {

namespace {

struct ThreadRecord {
    ThreadRecord* previous;
    ThreadRecord* next;
    std::uint32_t id;
    bool linked;
};

// Trivially destructible, so the record stays usable until the thread's storage is gone.
thread_local ThreadRecord t_record{};

pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;
ThreadRecord* g_first = nullptr;
std::size_t g_count = 0;
std::atomic<ThreadExitCallback> g_exitCallback{nullptr};
pthread_once_t g_exitKeyOnce = PTHREAD_ONCE_INIT;
pthread_key_t g_exitKey;

void LinkRecord(ThreadRecord& record)
{
    pthread_mutex_lock(&g_mutex);
    record.previous = nullptr;
    record.next = g_first;
    if (g_first)
        g_first->previous = &record;
    g_first = &record;
    record.linked = true;
    ++g_count;
    pthread_mutex_unlock(&g_mutex);
}

void UnlinkRecord(ThreadRecord& record)
{
    pthread_mutex_lock(&g_mutex);
    if (record.linked) {
        if (record.previous)
            record.previous->next = record.next;
        else
            g_first = record.next;
        if (record.next)
            record.next->previous = record.previous;
        record.linked = false;
        --g_count;
    }
    pthread_mutex_unlock(&g_mutex);
}

// The callback runs while the record is still linked and g_mutex is free, so it can query the
// registry without deadlocking on this non-recursive mutex.
void OnRegisteredThreadExit(void* value)
{
    const ThreadExitCallback callback = g_exitCallback.load();
    if (callback)
        callback();
    UnlinkRecord(*static_cast<ThreadRecord*>(value));
}

void CreateExitKey() { pthread_key_create(&g_exitKey, &OnRegisteredThreadExit); }

} // namespace

void RegisterCurrentThread()
{
    ThreadRecord& record = t_record;
    // No lock is needed, as only the owning thread writes its record's linked flag.
    if (record.linked)
        return;
    pthread_once(&g_exitKeyOnce, &CreateExitKey);
    // The id is set before linking, so a search from another thread cannot meet a record with id
    // 0.
    record.id = GetCurrentThreadId();
    LinkRecord(record);
    // pthread calls a key's destructor only for a non-null value, so this store is what arranges
    // the unlinking.
    pthread_setspecific(g_exitKey, &record);
}

bool IsCurrentThreadRegistered() { return t_record.linked; }

bool IsThreadRegistered(std::uint32_t threadId)
{
    pthread_mutex_lock(&g_mutex);
    bool found = false;
    for (const ThreadRecord* record = g_first; record && !found; record = record->next)
        found = record->id == threadId;
    pthread_mutex_unlock(&g_mutex);
    return found;
}

std::size_t GetRegisteredThreadCount()
{
    pthread_mutex_lock(&g_mutex);
    const std::size_t count = g_count;
    pthread_mutex_unlock(&g_mutex);
    return count;
}

void SetThreadExitCallback(ThreadExitCallback callback) { g_exitCallback.store(callback); }

} // namespace Kestrum::OS
