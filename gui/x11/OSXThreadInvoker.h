#pragma once
// Hands commands to the user-interface thread through the X11 layer's run loop, and the platform
// helpers that go with it.

#include <pthread.h>

#include <memory>
#include <optional>
#include <set>

#include "core/CharString.h"
#include "core/CriticalSection.h"
#include "core/Ownership.h"
#include "core/ThreadInvoker.h"

namespace Tarsk::GUI
{

class CX11EventLoop;
class CX11Object;
class COSXThreadInvoker;
struct SInvokerState;

// One posted command; pending while it sits in its invoker's set.
struct CallbackStruct
{
    Tarsk::Core::TOwnership<Tarsk::Core::ICommand> command;
    CX11Object* pCallbackObject = nullptr;
    COSXThreadInvoker* pInvoker = nullptr;
};

// Runs commands on its target thread when that thread pumps the run loop. Posts made on the target
// thread itself run in the default and modal modes only (never inside mouse tracking); posts from
// other threads run in every mode. Commands not run when the target changes or the invoker dies are
// discarded, never run.
class COSXThreadInvoker : public virtual Tarsk::System::IThreadInvoker
{
public:
    // pLoop: the loop that carries the posts; null for the library's loop.
    explicit COSXThreadInvoker(std::optional<pthread_t> thread = std::nullopt, CX11EventLoop* pLoop = nullptr);
    ~COSXThreadInvoker() override;

    COSXThreadInvoker(const COSXThreadInvoker&) = delete;
    COSXThreadInvoker& operator=(const COSXThreadInvoker&) = delete;

    // A different target (none included) discards what is pending for the old one.
    void SetThread(std::optional<pthread_t> thread);
    std::optional<pthread_t> GetThread();

    // On the target thread: runs at once. From another thread: waits until the target thread ran it;
    // false when it was discarded meanwhile, or when there is no target (an owned command is deleted).
    bool InvokeSync(Tarsk::Core::ICommand* pCommand, int32_t owned) override;
    // Queues the command; false without a target (an owned command is deleted).
    bool InvokeAsync(Tarsk::Core::ICommand* pCommand, int32_t owned) override;
    bool IsInvokerThread() override;

    // Discards every pending command (owned ones are deleted), after a command that is running on
    // another thread has finished. Lock order everywhere: execution lock, then pending lock. On the
    // invoker's own thread no command runs elsewhere (they run on it): the execution lock is not taken, so
    // that a caller may cancel, or delete the invoker, under a lock of its own that its commands take.
    void CancelPending();

private:
    bool Invoke(Tarsk::Core::ICommand* pCommand, int32_t owned, bool bWait);
    void Discard(bool bWaitForRunning);

    // The pending set, its two locks and the target live apart from the invoker and are shared with
    // the callback objects in the loop's queue: a delivery that comes after the invoker died (or
    // while a command deletes its own invoker) still finds them.
    std::shared_ptr<SInvokerState> m_pState;
    CX11EventLoop* m_pLoop;
};

// Connects the toolkit to the X server once per library copy; false without a display. Widget and
// window bases call it before making native objects.
bool LoadApplicationFramework();

}  // namespace Tarsk::GUI

namespace Tarsk::System::OSXUtils
{

// Copies a native (UTF-8) string into the framework string. Null: false, output untouched. Text that
// is not valid UTF-8: the output becomes "" and false.
bool CFStringToString(const char* pNativeString, Tarsk::Core::CCharString& output);

}  // namespace Tarsk::System::OSXUtils
