#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

#include "core/Command.h"

namespace Tarsk::Core
{

// Opaque handle of a registration; removal always goes by command.
typedef const void* TListenerHandle;

class IEventProvider
{
public:
    virtual TListenerHandle AddListener(ICommand* pCommand) = 0;
    virtual TListenerHandle AddListener(ICommand& command) = 0;
    // Removes the first registration of the command; with bDestroy the command is deleted and the
    // caller's pointer nulled, registered or not.
    virtual void RemoveListener(ICommand*& pCommand, bool bDestroy) = 0;
    virtual void RemoveAllListeners(ICommand* pCommand) = 0;
    virtual ~IEventProvider() {}
};

class INotify
{
public:
    // Const so that a const object can signal, and a provider can be relayed by a TConstCommand.
    virtual void Notify() const = 0;
    virtual ~INotify() {}
};

// Ordered listener list notified synchronously. A listener already executing is skipped; a
// notification issued from inside a listener reaches every listener not executing and ends the
// interrupted walk. Listeners may be added and removed while a notification runs. The provider
// never owns its listeners.
class CEventProvider : public virtual IEventProvider, public virtual INotify
{
public:
    CEventProvider() = default;
    ~CEventProvider() override;

    CEventProvider(const CEventProvider&) = delete;
    CEventProvider& operator=(const CEventProvider&) = delete;

    TListenerHandle AddListener(ICommand* pCommand) override;
    TListenerHandle AddListener(ICommand& command) override;
    void RemoveListener(ICommand*& pCommand, bool bDestroy) override;
    void RemoveAllListeners(ICommand* pCommand) override;

    void Notify() const override;

    // Notifications while disabled are only counted, never replayed; enabling resets the count.
    void EnableNotifications(bool bEnabled);
    bool AreNotificationsEnabled() const { return m_bEnabled; }
    int32_t GetPendingNotifications() const { return m_nPending; }

    int32_t GetListenersCount() const;
    bool HasListener(const ICommand* pCommand) const;

private:
    struct SRegistration
    {
        ICommand* pListener;
        SRegistration* pPrev;
        SRegistration* pNext;
        SRegistration* pSameNext;  // next registration of the same listener, while indexed
        bool bExecuting;
        bool bRemoved;  // unlinked while executing; freed by the walk that runs it
    };

    // The registrations of one listener in list order.
    struct SChain
    {
        SRegistration* pFirst;
        SRegistration* pLast;
    };
    typedef std::unordered_map<const ICommand*, SChain> TIndex;

    // Short lists are scanned; from this many registrations on, removal and lookup go through an
    // index so that a provider shared by thousands of listeners does not make removal quadratic.
    static constexpr int32_t kIndexFrom = 16;

    void Unlink(SRegistration* pReg);
    void BuildIndex();
    void AddToIndex(SRegistration* pReg);

    SRegistration* m_pFirst = nullptr;
    SRegistration* m_pLast = nullptr;
    int32_t m_nCount = 0;
    std::unique_ptr<TIndex> m_pIndex;
    // The registration the running walk visits next; null is the list's end. Shared by nested
    // walks, which is what ends an interrupted walk.
    mutable SRegistration* m_pWalkNext = nullptr;
    mutable int32_t m_nPending = 0;
    bool m_bEnabled = true;
};

template <class TArg>
class TIArgEventProvider
{
public:
    virtual TListenerHandle AddListener(TIArgCommand<TArg>* pCommand) = 0;
    virtual TListenerHandle AddListener(TIArgCommand<TArg>& command) = 0;
    virtual void RemoveListener(TIArgCommand<TArg>*& pCommand, bool bDestroy) = 0;
    virtual void RemoveAllListeners(TIArgCommand<TArg>* pCommand) = 0;
    virtual ~TIArgEventProvider() {}
};

template <class TArg>
class TIArgNotify
{
public:
    virtual void Notify(TArg arg) const = 0;
    virtual ~TIArgNotify() {}
};

// Listener list whose notification passes an argument. No enable switch. A nested notification
// walks the whole list (skipping executing listeners) and the interrupted walk then goes on.
template <class TArg>
class TArgEventProvider : public virtual TIArgEventProvider<TArg>, public virtual TIArgNotify<TArg>
{
public:
    typedef TIArgCommand<TArg> TListener;

    TArgEventProvider() = default;
    ~TArgEventProvider() override = default;

    TArgEventProvider(const TArgEventProvider&) = delete;
    TArgEventProvider& operator=(const TArgEventProvider&) = delete;

    TListenerHandle AddListener(TListener* pCommand) override
    {
        if (!pCommand)
            return nullptr;
        m_Registrations.push_back(SRegistration{pCommand, false});
        return &m_Registrations.back();
    }

    TListenerHandle AddListener(TListener& command) override { return AddListener(&command); }

    // Removes every registration of the command.
    void RemoveListener(TListener*& pCommand, bool bDestroy) override
    {
        if (!pCommand)
            return;
        RemoveAllListeners(pCommand);
        if (bDestroy)
        {
            delete pCommand;
            pCommand = nullptr;
        }
    }

    void RemoveAllListeners(TListener* pCommand) override
    {
        for (auto it = m_Registrations.begin(); it != m_Registrations.end();)
        {
            if (it->pListener == pCommand)
            {
                if (m_nWalkDepth > 0)
                {
                    // A walk may stand on this node: only mark it, the outermost walk erases it.
                    it->pListener = nullptr;
                    ++it;
                }
                else
                    it = m_Registrations.erase(it);
            }
            else
                ++it;
        }
    }

    void Notify(TArg arg) const override
    {
        ++m_nWalkDepth;
        for (auto it = m_Registrations.begin(); it != m_Registrations.end(); ++it)
        {
            if (!it->pListener || it->bExecuting)
                continue;
            it->bExecuting = true;
            it->pListener->Execute(arg);
            it->bExecuting = false;
        }
        if (--m_nWalkDepth == 0)
            m_Registrations.remove_if([](const SRegistration& r) { return r.pListener == nullptr; });
    }

    int32_t GetListenersCount() const
    {
        int32_t n = 0;
        for (const auto& r : m_Registrations)
            if (r.pListener)
                ++n;
        return n;
    }

private:
    struct SRegistration
    {
        TListener* pListener;  // null once removed during a walk
        bool bExecuting;
    };

    // std::list keeps nodes in place, so a walk survives additions and marked removals.
    mutable std::list<SRegistration> m_Registrations;
    mutable int32_t m_nWalkDepth = 0;
};

}  // namespace Tarsk::Core
