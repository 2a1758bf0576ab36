#include "gui/x11/OSXThreadInvoker.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "core/Lock.h"
#include "gui/x11/X11Class.h"
#include "gui/x11/X11EventLoop.h"

namespace Tarsk::GUI
{

namespace
{

constexpr const char* kCallbackClassBaseName = "COSXThreadInvoker_ObjCCallback";
constexpr const char* kInvokerCallbackIvar = "ObjCCallbackClass_callbackData";
constexpr const char* kCallbackSelector = "OnCallback";

// How a synchronous caller on another thread learns that its command ran or was discarded.
struct SSyncState
{
    std::mutex mutex;
    std::condition_variable finished;
    bool bFinished = false;
    bool bRan = false;

    void Finish(bool bRan_)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (bFinished)
            return;
        bFinished = true;
        bRan = bRan_;
        finished.notify_all();
    }

    bool Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [this] { return bFinished; });
        return bRan;
    }
};

}  // namespace

struct SInvokerState
{
    Tarsk::System::CCriticalSection pendingLock;
    Tarsk::System::CCriticalSection executionLock;
    std::set<CallbackStruct*> pending;  // by address
    std::optional<pthread_t> thread;    // under the pending lock
};

namespace
{

// An instance of the callback class: carries one record to the target thread. Its instance variable
// is read and written under the invoker's pending lock only.
class CCallbackObject : public CX11Object
{
public:
    CCallbackObject(CX11Class* pClass, std::shared_ptr<SInvokerState> pState)
        : CX11Object(pClass), m_pState(std::move(pState))
    {
    }

    // A delivery that never happens (the loop dropped it) forgets the record like a cancellation.
    ~CCallbackObject() override
    {
        {
            Tarsk::Core::CAutoLock lock(m_pState->pendingLock);
            auto* pRecord = static_cast<CallbackStruct*>(GetIvar(kInvokerCallbackIvar));
            if (pRecord && m_pState->pending.erase(pRecord))
                delete pRecord;
            SetIvar(kInvokerCallbackIvar, nullptr);
        }
        if (m_pSync)
            m_pSync->Finish(false);
    }

    // Runs the record when it is still pending; false when it was cancelled.
    bool Run()
    {
        Tarsk::Core::CAutoLock execution(m_pState->executionLock);
        CallbackStruct* pRecord;
        {
            Tarsk::Core::CAutoLock pending(m_pState->pendingLock);
            pRecord = static_cast<CallbackStruct*>(GetIvar(kInvokerCallbackIvar));
            if (!pRecord || !m_pState->pending.erase(pRecord))
                return false;
        }
        if (Tarsk::Core::ICommand* pCommand = pRecord->command.Get())
            pCommand->Execute();
        {
            Tarsk::Core::CAutoLock pending(m_pState->pendingLock);
            SetIvar(kInvokerCallbackIvar, nullptr);
        }
        delete pRecord;  // deletes an owned command
        if (m_pSync)
            m_pSync->Finish(true);
        return true;
    }

    std::shared_ptr<SInvokerState> m_pState;
    std::shared_ptr<SSyncState> m_pSync;  // only for a synchronous call from another thread
};

intptr_t OnCallback(CX11Object* pReceiver, const char*, void*)
{
    auto* pObject = dynamic_cast<CCallbackObject*>(pReceiver);
    return pObject && pObject->Run() ? 1 : 0;
}

// The loop's request: sends "OnCallback" once; the callback object goes with the request.
class CCallbackRequest : public IX11Perform
{
public:
    explicit CCallbackRequest(std::unique_ptr<CCallbackObject> pObject) : m_pObject(std::move(pObject)) {}
    void Perform() override { m_pObject->Send(kCallbackSelector); }

private:
    std::unique_ptr<CCallbackObject> m_pObject;
};

CX11Class* GetCallbackClass()
{
    static std::mutex creation;
    std::lock_guard<std::mutex> lock(creation);
    // Looked up once per set of class records: posting is frequent.
    static CX11Class* s_pCached = nullptr;
    static uint64_t s_CachedGeneration = 0;
    const uint64_t generation = GetClassRegistryGeneration();
    if (s_pCached && s_CachedGeneration == generation)
        return s_pCached;
    char* name = OSXGUIUtils::MakeModuleClassName(kCallbackClassBaseName);
    CX11Class* pClass = OSXGUIUtils::GetClassByName(name);
    if (!pClass)
    {
        pClass = OSXGUIUtils::AllocateClass(name, nullptr);
        if (pClass)
        {
            pClass->AddIvar(kInvokerCallbackIvar);
            pClass->AddMethod(kCallbackSelector, OnCallback);
            OSXGUIUtils::RegisterClass(pClass);
        }
    }
    delete[] name;
    s_pCached = pClass;
    s_CachedGeneration = generation;
    return pClass;
}

void DestroyOwned(Tarsk::Core::ICommand* pCommand, int32_t owned)
{
    if (owned)
        delete pCommand;
}

}  // namespace

COSXThreadInvoker::COSXThreadInvoker(std::optional<pthread_t> thread, CX11EventLoop* pLoop)
    : m_pState(std::make_shared<SInvokerState>()), m_pLoop(pLoop ? pLoop : &CX11EventLoop::Get())
{
    m_pState->thread = thread;
}

COSXThreadInvoker::~COSXThreadInvoker()
{
    CancelPending();
}

void COSXThreadInvoker::SetThread(std::optional<pthread_t> thread)
{
    bool bChanged;
    bool bHadThread;
    {
        Tarsk::Core::CAutoLock lock(m_pState->pendingLock);
        const std::optional<pthread_t>& current = m_pState->thread;
        bHadThread = current.has_value();
        bChanged = current.has_value() != thread.has_value() || (current && !pthread_equal(*current, *thread));
        m_pState->thread = thread;
    }
    // Posts queued for the old thread would otherwise wait forever or run on the wrong thread. Without an
    // old thread nothing was posted (Invoke refuses) and nothing runs: the first attach, which a caller may
    // make under locks of its own that posted commands take, waits for no running command.
    if (bChanged && bHadThread)
        Discard(true);  // a command may still run on the old thread
}

std::optional<pthread_t> COSXThreadInvoker::GetThread()
{
    Tarsk::Core::CAutoLock lock(m_pState->pendingLock);
    return m_pState->thread;
}

bool COSXThreadInvoker::IsInvokerThread()
{
    const std::optional<pthread_t> thread = GetThread();
    return thread && pthread_equal(*thread, pthread_self());
}

bool COSXThreadInvoker::InvokeSync(Tarsk::Core::ICommand* pCommand, int32_t owned)
{
    return Invoke(pCommand, owned, true);
}

bool COSXThreadInvoker::InvokeAsync(Tarsk::Core::ICommand* pCommand, int32_t owned)
{
    return Invoke(pCommand, owned, false);
}

bool COSXThreadInvoker::Invoke(Tarsk::Core::ICommand* pCommand, int32_t owned, bool bWait)
{
    const std::optional<pthread_t> thread = GetThread();
    CX11Class* pClass = thread ? GetCallbackClass() : nullptr;
    if (!pClass)
    {
        DestroyOwned(pCommand, owned);
        return false;
    }
    auto pObject = std::make_unique<CCallbackObject>(pClass, m_pState);
    auto* pRecord = new CallbackStruct;
    pRecord->command.Set(pCommand, owned != 0);
    pRecord->pCallbackObject = pObject.get();
    pRecord->pInvoker = this;
    pObject->SetIvar(kInvokerCallbackIvar, pRecord);
    {
        Tarsk::Core::CAutoLock lock(m_pState->pendingLock);
        m_pState->pending.insert(pRecord);
    }

    const bool bOnTarget = pthread_equal(*thread, pthread_self());
    if (bWait && bOnTarget)
        return pObject->Run();  // performed at once on the calling thread

    std::shared_ptr<SSyncState> pSync;
    if (bWait)
        pObject->m_pSync = pSync = std::make_shared<SSyncState>();
    // Posts from the target thread itself stay out of mouse tracking; others run in every mode.
    const uint32_t modes = bOnTarget ? (kX11ModeDefault | kX11ModeModal) : kX11ModesCommon;
    m_pLoop->Post(std::make_unique<CCallbackRequest>(std::move(pObject)), *thread, modes);
    return pSync ? pSync->Wait() : true;
}

void COSXThreadInvoker::CancelPending()
{
    Discard(!IsInvokerThread());
}

void COSXThreadInvoker::Discard(bool bWaitForRunning)
{
    Tarsk::Core::CAutoLock execution(bWaitForRunning ? &m_pState->executionLock : nullptr);
    Tarsk::Core::CAutoLock pending(m_pState->pendingLock);
    for (CallbackStruct* pRecord : m_pState->pending)
    {
        auto* pObject = static_cast<CCallbackObject*>(pRecord->pCallbackObject);
        pObject->SetIvar(kInvokerCallbackIvar, nullptr);
        // Nothing would deliver a waiting caller's command any more: release it with false.
        if (pObject->m_pSync)
            pObject->m_pSync->Finish(false);
        delete pRecord;  // deletes an owned command
    }
    m_pState->pending.clear();
}

bool LoadApplicationFramework()
{
    return CX11EventLoop::Get().OpenDisplay();
}

}  // namespace Tarsk::GUI

namespace Tarsk::System::OSXUtils
{

namespace
{

bool IsValidUtf8(const unsigned char* text, size_t length)
{
    size_t i = 0;
    while (i < length)
    {
        const unsigned char lead = text[i];
        size_t extra;
        uint32_t codePoint;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0)
        {
            extra = 1;
            codePoint = lead & 0x1F;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            extra = 2;
            codePoint = lead & 0x0F;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            extra = 3;
            codePoint = lead & 0x07;
        }
        else
            return false;
        if (length - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            if ((text[i + k] & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (text[i + k] & 0x3F);
        }
        static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (codePoint < kMinimum[extra] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;  // overlong forms, beyond Unicode, surrogates
        i += extra + 1;
    }
    return true;
}

}  // namespace

bool CFStringToString(const char* pNativeString, Tarsk::Core::CCharString& output)
{
    if (!pNativeString)
        return false;
    const size_t length = strlen(pNativeString);
    if (length > 0x7FFFFFF0u || !IsValidUtf8(reinterpret_cast<const unsigned char*>(pNativeString), length))
    {
        output = "";
        return false;
    }
    output = pNativeString;
    return true;
}

}  // namespace Tarsk::System::OSXUtils
