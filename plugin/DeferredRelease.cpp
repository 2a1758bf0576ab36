#include "plugin/DeferredRelease.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace Tarsk::Audio::Plugin::DeferredRelease
{

namespace
{

struct SItem
{
    void (*destroy)(void*);
    void* object;
};

// Constant-initialised and trivially destructible; guards everything below and the thread's state.
std::mutex s_lock;
static_assert(std::is_trivially_destructible_v<std::mutex>);
int32_t s_instances = 0;

// The release thread and its queue. It ends by itself once its queue is empty and no instance is open; the
// next hand-over joins it (it has ended) and starts another.
class CReleaseThread
{
public:
    CReleaseThread() : m_thread([this] { Body(); }) {}
    CReleaseThread(const CReleaseThread&) = delete;
    CReleaseThread& operator=(const CReleaseThread&) = delete;

    // Under s_lock.
    void Push(const SItem& item)
    {
        m_items.push_back(item);
        m_wake.notify_one();
    }
    void Wake() { m_wake.notify_one(); }
    bool HasEnded() const { return m_ended; }
    // Under s_lock: the thread ends once its queue is empty, whether instances are open or not.
    void AskToFinish()
    {
        m_finishing = true;
        m_wake.notify_one();
    }
    // Without s_lock.
    void Join() { m_thread.join(); }

private:
    void Body()
    {
        std::unique_lock<std::mutex> lock(s_lock);
        for (;;)
        {
            m_wake.wait(lock, [this] { return !m_items.empty() || m_finishing || s_instances == 0; });
            if (m_items.empty())
            {
                m_ended = true;
                return;
            }
            std::vector<SItem> items;
            items.swap(m_items);
            lock.unlock();
            for (const SItem& item : items)
                item.destroy(item.object);
            lock.lock();
        }
    }

    std::condition_variable m_wake;
    std::vector<SItem> m_items;
    bool m_finishing = false;
    bool m_ended = false;
    std::thread m_thread;  // last: starts once the members above exist
};

CReleaseThread* s_thread = nullptr;  // under s_lock

// At the module's unload (or the process's exit) whatever is still queued is released and the thread
// joined, before the module's other static objects go and before its code is unmapped.
struct SReleaseThreadEnd
{
    ~SReleaseThreadEnd()
    {
        CReleaseThread* ending = nullptr;
        {
            std::lock_guard<std::mutex> lock(s_lock);
            ending = s_thread;
            s_thread = nullptr;
            if (ending)
                ending->AskToFinish();
        }
        if (ending)
        {
            ending->Join();
            delete ending;
        }
    }
} s_releaseThreadEnd;

}  // namespace

void InstanceOpened()
{
    std::lock_guard<std::mutex> lock(s_lock);
    ++s_instances;
}

bool InstanceClosing()
{
    std::lock_guard<std::mutex> lock(s_lock);
    if (s_instances > 0)
        --s_instances;
    if (s_instances == 0 && s_thread)
        s_thread->Wake();  // it ends once its queue is empty
    return s_instances > 0;
}

void ReleaseWith(void (*destroy)(void*), void* object)
{
    if (!object)
        return;
    {
        std::lock_guard<std::mutex> lock(s_lock);
        if (s_thread && s_thread->HasEnded())
        {
            // It has left its body under the lock: the join only waits for its last return.
            s_thread->Join();
            delete s_thread;
            s_thread = nullptr;
        }
        try
        {
            if (!s_thread)
                s_thread = new CReleaseThread;
            s_thread->Push(SItem{destroy, object});
            return;
        }
        catch (...)
        {
            // No thread or no room in its queue: released here.
        }
    }
    destroy(object);
}

int32_t GetOpenInstances()
{
    std::lock_guard<std::mutex> lock(s_lock);
    return s_instances;
}

}  // namespace Tarsk::Audio::Plugin::DeferredRelease
