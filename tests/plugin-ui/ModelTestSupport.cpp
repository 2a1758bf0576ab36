/*
 * Carries work between threads for tests and keeps their files in a folder that lives as long as
 * its object. Posted commands collect in a deque under a mutex until Pump runs them, oldest first,
 * on the thread that calls it. In the other direction, a callable is wrapped in a command and
 * handed to an invoker's synchronous call. An owned value of 1 makes the queue delete a command
 * after running it, or in its destructor if it never ran.
 */
#include "ModelTestSupport.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ModelTest
{

CClientQueue::~CClientQueue()
{
    for (SItem& item : m_items)
        if (item.owned == 1)
            delete item.command;
}

bool CClientQueue::InvokeSync(Core::ICommand* command, int32_t owned)
{
    if (!IsInvokerThread())
        return false;  // the tests never wait for their own thread
    command->Execute();
    if (owned == 1)
        delete command;
    return true;
}

bool CClientQueue::InvokeAsync(Core::ICommand* command, int32_t owned)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_items.push_back({command, owned});
    return true;
}

int CClientQueue::Pump()
{
    int ran = 0;
    for (;;)
    {
        SItem item;
        {
            // The lock covers only the taking of an item, so a command may post another while it
            // executes; the loop then runs and counts that one in the same call.
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_items.empty())
                return ran;
            item = m_items.front();
            m_items.pop_front();
        }
        item.command->Execute();
        if (item.owned == 1)
            delete item.command;
        ++ran;
    }
}

int CClientQueue::Queued()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_items.size());
}

namespace
{
class CWork : public virtual Core::ICommand
{
public:
    explicit CWork(const std::function<void()>& work) : m_work(work) {}
    void Execute() override { m_work(); }

private:
    const std::function<void()>& m_work;
};
}  // namespace

void RunOn(System::IThreadInvoker& invoker, const std::function<void()>& work)
{
    // The command sits on this stack frame and only refers to the caller's callable, so it is
    // passed as not owned and must not be kept after InvokeSync returns.
    CWork command(work);
    invoker.InvokeSync(&command, 0);
}

std::thread::id ThreadOf(System::IThreadInvoker& invoker)
{
    std::thread::id id;
    RunOn(invoker, [&] { id = std::this_thread::get_id(); });
    return id;
}

std::vector<std::string> MessagesOf(const CoreUtilities::CMemMessageLog& log, int32_t kind)
{
    std::vector<std::string> texts;
    const auto& records = log.GetRecords();
    for (int32_t i = 0; i < records.GetSize(); ++i)
        if (records[i].kind == kind)
            texts.emplace_back(records[i].text.GetCString());
    return texts;
}

CTempFolder::CTempFolder()
{
    // mkdtemp overwrites the six X's in place; on failure m_path stays empty, which the destructor
    // checks before removing anything.
    std::string pattern = std::string(getenv("HOME")) + "/models-XXXXXX";
    if (mkdtemp(pattern.data()))
        m_path = pattern;
}

CTempFolder::~CTempFolder()
{
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

std::string CTempFolder::Write(const std::string& relativePath, const std::string& text) const
{
    const std::filesystem::path path = std::filesystem::path(m_path) / relativePath;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

std::string CTempFolder::CopyFixture(const std::string& fixture, const std::string& relativePath) const
{
    return Write(relativePath, ReadFile(std::string(TARSK_TEST_DATA_DIR) + "/plugin-ui/" + fixture));
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace ModelTest
