#pragma once
// Helpers of the model tests: a client queue the test pumps by hand (the user-interface thread's queue), work
// run on the process-wide models' thread, and model documents written into a temporary folder.

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/Command.h"
#include "core/MemMessageLog.h"
#include "core/MessageLoop.h"
#include "core/ThreadInvoker.h"

namespace ModelTest
{

using namespace Tarsk;

// Commands posted from other threads wait until the owner thread pumps; a synchronous call from the owner
// thread runs at once.
class CClientQueue : public virtual System::IThreadInvoker
{
public:
    CClientQueue() : m_owner(std::this_thread::get_id()) {}
    ~CClientQueue() override;

    bool InvokeSync(Core::ICommand* command, int32_t owned) override;
    bool InvokeAsync(Core::ICommand* command, int32_t owned) override;
    bool IsInvokerThread() override { return std::this_thread::get_id() == m_owner; }

    // Runs what is queued; answers how many commands ran.
    int Pump();
    int Queued();

private:
    struct SItem
    {
        Core::ICommand* command;
        int32_t owned;
    };
    std::thread::id m_owner;
    std::mutex m_lock;
    std::deque<SItem> m_items;
};

// Runs the work on the loop's thread while the caller waits.
void RunOn(System::IThreadInvoker& invoker, const std::function<void()>& work);

// The thread id of the loop's thread.
std::thread::id ThreadOf(System::IThreadInvoker& invoker);

// The texts of a log's records of one kind, in order.
std::vector<std::string> MessagesOf(const CoreUtilities::CMemMessageLog& log, int32_t kind);

// A fresh folder below the test home, removed with the object.
class CTempFolder
{
public:
    CTempFolder();
    ~CTempFolder();
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // Writes the text to a file below the folder (creating missing folders) and answers its path.
    std::string Write(const std::string& relativePath, const std::string& text) const;
    // A fixture of tests/data/plugin-ui copied below the folder; answers the copy's path.
    std::string CopyFixture(const std::string& fixture, const std::string& relativePath) const;

private:
    std::string m_path;
};

std::string ReadFile(const std::string& path);

}  // namespace ModelTest
