#pragma once
// A connection by identifier, queued while an element is read and run when the model is linked: the
// object named by the identifier is looked up in the model's dictionary and handed to an operation of
// the object that receives it (a link's source or target, a trigger's action or event).
#include <string>
#include <type_traits>
#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinEngine/ObjectKindTexts.h"
#include "core/Command.h"

namespace Tarsk::AppEngine
{

template <class T, class TObject>
class TConnectCommand : public virtual Core::TIReturnCommand<bool>
{
public:
    using TConnect = void (T::*)(TObject*);

    // The dictionary and the receiver are borrowed; the identifier is copied (null stays null).
    TConnectCommand(const IConstAppObjectsDictionary& dictionary, T* receiver, TConnect connect,
                    const char* identifier)
        : m_dictionary(dictionary), m_receiver(receiver), m_connect(connect), m_hasIdentifier(identifier != nullptr),
          m_identifier(identifier ? identifier : "")
    {
    }

    // False when nothing usable goes by the identifier; the lookup has reported why.
    bool Execute() override
    {
        TObject* found = FindObjectById<std::remove_const_t<TObject>>(m_dictionary, m_identifier.c_str(), true);
        if (!found)
            return false;
        (m_receiver->*m_connect)(found);
        return true;
    }

    const char* GetIdentifier() const { return m_hasIdentifier ? m_identifier.c_str() : nullptr; }

private:
    const IConstAppObjectsDictionary& m_dictionary;
    T* m_receiver;  // not owned
    TConnect m_connect;
    bool m_hasIdentifier;
    std::string m_identifier;
};

// Deduces the command's types from the connect operation, which may belong to a base of the receiver.
template <class TReceiver, class T, class TObject>
TConnectCommand<T, TObject>* NewConnectCommand(const IConstAppObjectsDictionary& dictionary, TReceiver* receiver,
                                               void (T::*connect)(TObject*), const char* identifier)
{
    return new TConnectCommand<T, TObject>(dictionary, static_cast<T*>(receiver), connect, identifier);
}

}  // namespace Tarsk::AppEngine

namespace Tarsk::AppEngine
{

// A connection by reference: the found object is handed to the receiver by reference.
template <class T, class TObject>
class TConnectByRefCommand : public virtual Core::TIReturnCommand<bool>
{
public:
    using TConnect = void (T::*)(TObject&);

    TConnectByRefCommand(const IConstAppObjectsDictionary& dictionary, T* receiver, TConnect connect,
                         const char* identifier)
        : m_dictionary(dictionary), m_receiver(receiver), m_connect(connect), m_identifier(identifier ? identifier : "")
    {
    }

    bool Execute() override
    {
        TObject* found = FindObjectById<std::remove_const_t<TObject>>(m_dictionary, m_identifier.c_str(), true);
        if (!found)
            return false;
        (m_receiver->*m_connect)(*found);
        return true;
    }

private:
    const IConstAppObjectsDictionary& m_dictionary;
    T* m_receiver;  // not owned
    TConnect m_connect;
    std::string m_identifier;
};

// A connection by reference under a name: the receiver knows the found object by the name when one was
// given, else by its identifier. The connect operation's result does not count.
template <class T, class TObject, class TResult = void>
class TConnectByRefWithIdCommand : public virtual Core::TIReturnCommand<bool>
{
public:
    using TConnect = TResult (T::*)(const char*, TObject*);

    TConnectByRefWithIdCommand(const IConstAppObjectsDictionary& dictionary, T* receiver, TConnect connect,
                               const char* identifier, const char* name)
        : m_dictionary(dictionary), m_receiver(receiver), m_connect(connect), m_identifier(identifier ? identifier : ""),
          m_hasName(name != nullptr), m_name(name ? name : "")
    {
    }

    bool Execute() override
    {
        TObject* found = FindObjectById<std::remove_const_t<TObject>>(m_dictionary, m_identifier.c_str(), true);
        if (!found || !Accept(found))
            return false;
        (m_receiver->*m_connect)(m_hasName ? m_name.c_str() : m_identifier.c_str(), found);
        return true;
    }

protected:
    // A refusal reports its own reason.
    virtual bool Accept(TObject*) { return true; }

    const IConstAppObjectsDictionary& m_dictionary;
    T* m_receiver;  // not owned
    TConnect m_connect;
    std::string m_identifier;
    bool m_hasName;
    std::string m_name;
};

}  // namespace Tarsk::AppEngine

namespace Tarsk::AppEngine
{

// Deduces the command's types from a connect operation of a base of the receiver; the object goes by
// its identifier.
template <class TReceiver, class T, class TObject, class TResult>
TConnectByRefWithIdCommand<T, TObject, TResult>* NewConnectByRefWithIdCommand(
    const IConstAppObjectsDictionary& dictionary, TReceiver* receiver, TResult (T::*connect)(const char*, TObject*),
    const char* identifier, const char* name = nullptr)
{
    return new TConnectByRefWithIdCommand<T, TObject, TResult>(dictionary, static_cast<T*>(receiver), connect,
                                                               identifier, name);
}

}  // namespace Tarsk::AppEngine
