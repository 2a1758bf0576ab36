#pragma once

#include <cstdint>
#include <type_traits>

namespace Tarsk::Core
{

// The unit of callback: listeners, queued work, timer ticks.
class ICommand
{
public:
    virtual void Execute() = 0;
    virtual ~ICommand() {}
};

template <class TArg>
class TIArgCommand
{
public:
    typedef TArg TArgument;

    virtual void Execute(TArg arg) = 0;
    virtual ~TIArgCommand() {}
};

template <class TResult>
class TIReturnCommand
{
public:
    typedef TResult TResultType;

    virtual TResult Execute() = 0;
    virtual ~TIReturnCommand() {}
};

template <class TResult, class TArg>
class TIArgReturnCommand
{
public:
    typedef TResult TResultType;
    typedef TArg TArgument;

    virtual TResult Execute(TArg arg) = 0;
    virtual ~TIArgReturnCommand() {}
};

// Commands bind a member function to its target; they own neither. A virtual member function
// is dispatched to the target's override.

template <class T>
class TCommand : public virtual ICommand
{
public:
    typedef void (T::*TMemberFunction)();

    TCommand(T* pTarget, TMemberFunction pFunction) : m_pFunction(pFunction), m_pTarget(pTarget) {}

    void Execute() override { (m_pTarget->*m_pFunction)(); }

    T* GetTarget() const { return m_pTarget; }

private:
    TMemberFunction m_pFunction;
    T* m_pTarget;
};

template <class T>
class TConstCommand : public virtual ICommand
{
public:
    typedef void (T::*TMemberFunction)() const;

    TConstCommand(const T* pTarget, TMemberFunction pFunction) : m_pFunction(pFunction), m_pTarget(pTarget) {}

    void Execute() override { (m_pTarget->*m_pFunction)(); }

    const T* GetTarget() const { return m_pTarget; }

private:
    TMemberFunction m_pFunction;
    const T* m_pTarget;
};

template <class T, class TArg>
class TArgCommand : public virtual TIArgCommand<TArg>
{
public:
    typedef void (T::*TMemberFunction)(TArg);

    TArgCommand(T* pTarget, TMemberFunction pFunction) : m_pFunction(pFunction), m_pTarget(pTarget) {}

    void Execute(TArg arg) override { (m_pTarget->*m_pFunction)(arg); }

    T* GetTarget() const { return m_pTarget; }

private:
    TMemberFunction m_pFunction;
    T* m_pTarget;
};

template <class T, class TArg>
class TConstArgCommand : public virtual TIArgCommand<TArg>
{
public:
    typedef void (T::*TMemberFunction)(TArg) const;

    TConstArgCommand(const T* pTarget, TMemberFunction pFunction) : m_pFunction(pFunction), m_pTarget(pTarget)
    {
    }

    void Execute(TArg arg) override { (m_pTarget->*m_pFunction)(arg); }

    const T* GetTarget() const { return m_pTarget; }

private:
    TMemberFunction m_pFunction;
    const T* m_pTarget;
};

template <class T, class TResult>
class TReturnCommand : public virtual TIReturnCommand<TResult>
{
public:
    typedef TResult (T::*TMemberFunction)();

    TReturnCommand(T* pTarget, TMemberFunction pFunction) : m_pFunction(pFunction), m_pTarget(pTarget) {}

    TResult Execute() override { return (m_pTarget->*m_pFunction)(); }

    T* GetTarget() const { return m_pTarget; }

private:
    TMemberFunction m_pFunction;
    T* m_pTarget;
};

template <class T, class TResult, class TArg>
class TArgReturnCommand : public virtual TIArgReturnCommand<TResult, TArg>
{
public:
    typedef TResult (T::*TMemberFunction)(TArg);

    TArgReturnCommand(T* pTarget, TMemberFunction pFunction) : m_pFunction(pFunction), m_pTarget(pTarget) {}

    TResult Execute(TArg arg) override { return (m_pTarget->*m_pFunction)(arg); }

    T* GetTarget() const { return m_pTarget; }

private:
    TMemberFunction m_pFunction;
    T* m_pTarget;
};

// Turns an argument command and a stored argument into a plain command, e.g. to queue a call with
// its argument on another thread. A pointer argument may be owned (owned = 1): it is then freed with
// the wrapper, a text with array delete, an object through its virtual destructor.
template <class TArgCmd>
class TArgCommandWrapper : public virtual ICommand
{
public:
    typedef typename TArgCmd::TArgument TArgument;
    typedef std::remove_cvref_t<TArgument> TStored;

    TArgCommandWrapper(const TArgCmd& command, TArgument arg, int32_t owned = 0)
        : m_Command(command), m_Argument(arg), m_Owned(owned)
    {
    }

    ~TArgCommandWrapper() override
    {
        if constexpr (std::is_pointer_v<TStored>)
        {
            typedef std::remove_cv_t<std::remove_pointer_t<TStored>> TPointee;
            if (m_Owned == 1 && m_Argument)
            {
                if constexpr (std::is_same_v<TPointee, char>)
                    delete[] m_Argument;
                else if constexpr (!std::is_void_v<TPointee>)
                    delete m_Argument;
            }
        }
    }

    TArgCommandWrapper(const TArgCommandWrapper&) = delete;
    TArgCommandWrapper& operator=(const TArgCommandWrapper&) = delete;

    void Execute() override { m_Command.Execute(m_Argument); }

    TArgCmd& GetCommand() { return m_Command; }
    const TStored& GetArgument() const { return m_Argument; }
    int32_t GetOwned() const { return m_Owned; }

private:
    TArgCmd m_Command;
    TStored m_Argument;
    int32_t m_Owned;  // 1: the pointer argument belongs to the wrapper
};

}  // namespace Tarsk::Core
