#pragma once
// Model actions made from an object and member functions of it: the commands an editor or a host offers
// to skins and menus without writing one class per command.
//
// TActionWrapper runs the member function on the calling thread. Its enabled state is either its own flag
// or the object's, through an optional getter, setter and enabled-changed event getter.
// TConstAsyncActionWrapper queues a member function (a const one for a const object) on a thread invoker,
// the user-interface thread; it is enabled unless an optional query of the object says otherwise, and a
// queued call never runs once the wrapper is disconnected or deleted.

#include <cstdint>
#include <type_traits>

#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/ThreadInvoker.h"
#include "datamodel/Action.h"
#include "datamodel/ActionInfo.h"
#include "datamodel/PostedCallGuard.h"

namespace Tarsk::DataModel::Objects
{

// What both wrappers share: the descriptor, the enabled-changed and execution events, and the count of
// nested runs that makes the execution event bracket the outermost run only.
class CActionWrapperBase : public virtual IConstActionWrapper
{
public:
    Core::IEventProvider* GetEnableEventProvider() override { return &m_enabledChangedEvent; }
    Core::IEventProvider* GetEnabledChangedEvent() { return &m_enabledChangedEvent; }
    bool IsExecuting() const override { return m_executionDepth > 0; }
    Core::IEventProvider* GetExecutionEvent() override { return &m_executingEvent; }
    Core::IEventProvider* GetExecutingEvent() { return &m_executingEvent; }
    const IConstActionInfo& GetInfo() const override { return m_info; }
    CActionInfo& GetInfo() { return m_info; }

protected:
    CActionWrapperBase(const char* name, const char* comment) : m_info(name ? name : "", comment ? comment : "") {}

    // Calls the object's member function between the execution notifications.
    template <class TObject, class TFunction>
    void RunCounted(TObject* object, TFunction function)
    {
        if (m_executionDepth++ == 0)
            m_executingEvent.Notify();
        (object->*function)();
        if (--m_executionDepth == 0)
            m_executingEvent.Notify();
    }

    Core::CEventProvider m_enabledChangedEvent;

private:
    CActionInfo m_info;
    Core::CEventProvider m_executingEvent;
    int32_t m_executionDepth = 0;
};

template <class T>
class TActionWrapper : public CActionWrapperBase
{
public:
    using TExecuteFunction = void (T::*)();
    using TEnabledGetter = bool (T::*)() const;
    using TEnabledSetter = void (T::*)(bool);
    using TEnabledEventGetter = Core::IEventProvider* (T::*)();

    TActionWrapper(T* object, TExecuteFunction execute, TEnabledGetter getEnabled = nullptr,
                   TEnabledSetter setEnabled = nullptr, TEnabledEventGetter getEnabledEvent = nullptr,
                   const char* name = "", const char* comment = "")
        : CActionWrapperBase(name, comment), m_object(object), m_execute(execute),
          m_getEnabled(getEnabled), m_setEnabled(setEnabled), m_getEnabledEvent(getEnabledEvent),
          m_enabledListener(this, &TActionWrapper::ObjectEnabledChanged)
    {
        if (m_object && m_getEnabledEvent)
        {
            m_objectEnabledEvent = (m_object->*m_getEnabledEvent)();
            if (m_objectEnabledEvent)
                m_objectEnabledEvent->AddListener(&m_enabledListener);
        }
    }

    ~TActionWrapper() override { Disconnect(); }

    TActionWrapper(const TActionWrapper&) = delete;
    TActionWrapper& operator=(const TActionWrapper&) = delete;

    bool IsEnabled() const override
    {
        if (m_object && m_getEnabled)
            m_enabled = (m_object->*m_getEnabled)();
        return m_enabled;
    }

    void SetEnabled(bool enabled) override
    {
        if (enabled == m_enabled)
            return;
        m_enabled = enabled;
        if (m_object && m_setEnabled)
            (m_object->*m_setEnabled)(enabled);
        // With both a setter and the object's event, the object's notification reaches us through the
        // listener; otherwise nobody else would tell.
        if (!m_setEnabled || !m_objectEnabledEvent)
            m_enabledChangedEvent.Notify();
    }
    void Enable(bool enabled) override { SetEnabled(enabled); }

    // A disabled action does not run: a skin button or a menu entry that missed the change must not
    // save over a factory preset.
    void Execute() override
    {
        if (!m_object || !m_execute || !IsEnabled())
            return;
        RunCounted(m_object, m_execute);
    }

    // Stops following the object's enabled state and lets go of the object: later executions do nothing.
    void Disconnect() override
    {
        if (m_objectEnabledEvent)
            m_objectEnabledEvent->RemoveAllListeners(&m_enabledListener);
        m_objectEnabledEvent = nullptr;
        m_object = nullptr;
    }

    T* GetObject() const { return m_object; }

private:
    void ObjectEnabledChanged() { m_enabledChangedEvent.Notify(); }

    T* m_object;
    TExecuteFunction m_execute;
    TEnabledGetter m_getEnabled;
    TEnabledSetter m_setEnabled;
    TEnabledEventGetter m_getEnabledEvent;
    Core::TCommand<TActionWrapper> m_enabledListener;
    Core::IEventProvider* m_objectEnabledEvent = nullptr;
    mutable bool m_enabled = true;
};

// A member function of T without arguments returning R; const when T is const-qualified.
template <class T, class R>
using TNoArgMember = std::conditional_t<std::is_const_v<T>, R (std::remove_const_t<T>::*)() const,
                                        R (std::remove_const_t<T>::*)()>;

template <class T>
class TConstAsyncActionWrapper : public CActionWrapperBase
{
public:
    using TClass = std::remove_const_t<T>;
    using TExecuteFunction = TNoArgMember<T, void>;
    using TEnabledGetter = bool (TClass::*)() const;
    using TEnabledEventGetter = TNoArgMember<T, Core::IEventProvider*>;
    using TInvokerGetter = System::IThreadInvoker* (TClass::*)() const;

    TConstAsyncActionWrapper(T* object, TExecuteFunction execute, System::IThreadInvoker* invoker = nullptr,
                             const char* name = "", const char* comment = "",
                             TEnabledGetter getEnabled = nullptr,
                             TEnabledEventGetter getEnabledEvent = nullptr)
        : CActionWrapperBase(name, comment),
          m_object(object),
          m_execute(execute),
          m_invoker(invoker),
          m_getEnabled(getEnabled),
          m_enabledListener(this, &TConstAsyncActionWrapper::ObjectEnabledChanged)
    {
        if (m_object && getEnabledEvent)
        {
            m_objectEnabledEvent = (m_object->*getEnabledEvent)();
            if (m_objectEnabledEvent)
                m_objectEnabledEvent->AddListener(&m_enabledListener);
        }
    }

    ~TConstAsyncActionWrapper() override { Disconnect(); }

    TConstAsyncActionWrapper(const TConstAsyncActionWrapper&) = delete;
    TConstAsyncActionWrapper& operator=(const TConstAsyncActionWrapper&) = delete;

    // The thread the calls are queued on; without one, executing does nothing.
    void SetThreadInvoker(System::IThreadInvoker* invoker) { m_invoker = invoker; }
    // Asks the object for the thread at each execution instead (its thread may come after the action).
    void SetThreadInvokerGetter(TInvokerGetter getter) { m_getInvoker = getter; }
    System::IThreadInvoker* GetThreadInvoker() const
    {
        return m_object && m_getInvoker ? (m_object->*m_getInvoker)() : m_invoker;
    }

    // Enabled unless the object's query says otherwise; the state is the object's, not settable here.
    bool IsEnabled() const override { return !m_object || !m_getEnabled || (m_object->*m_getEnabled)(); }
    void SetEnabled(bool) override {}
    void Enable(bool) override {}

    // Queues the call and returns at once; the call runs later on the invoker's thread, if the action is
    // still enabled then.
    void Execute() override
    {
        if (m_object && m_execute && IsEnabled())
            m_guard.Post(GetThreadInvoker(), this, &TConstAsyncActionWrapper::RunQueued);
    }

    // Calls still queued do nothing from now on, and the object's enabled state is no longer followed.
    void Disconnect() override
    {
        m_guard.Close();
        if (m_objectEnabledEvent)
            m_objectEnabledEvent->RemoveAllListeners(&m_enabledListener);
        m_objectEnabledEvent = nullptr;
        m_object = nullptr;
    }

private:
    void RunQueued()
    {
        if (m_object && m_execute && IsEnabled())
            RunCounted(m_object, m_execute);
    }

    void ObjectEnabledChanged() { m_enabledChangedEvent.Notify(); }

    T* m_object;
    TExecuteFunction m_execute;
    System::IThreadInvoker* m_invoker;
    TInvokerGetter m_getInvoker = nullptr;
    TEnabledGetter m_getEnabled;
    Core::TCommand<TConstAsyncActionWrapper> m_enabledListener;
    Core::IEventProvider* m_objectEnabledEvent = nullptr;
    CPostedCallGuard m_guard;
};

}  // namespace Tarsk::DataModel::Objects
