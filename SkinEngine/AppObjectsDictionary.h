#pragma once
// The dictionary of named objects of a skin model: the dynamic objects dictionary plus a message log
// that hears of identifier clashes, and the typed lookup by identifier with which element handlers,
// connections and actions resolve the identifiers written in a skin.

#include <cstdint>
#include <type_traits>

#include "core/Dictionary.h"
#include "core/DynamicObject.h"
#include "core/MessageLog.h"
#include "core/TypeInfo.h"

namespace Tarsk::AppEngine
{

class IConstAppObjectsDictionary : public virtual Runtime::IConstDynamicObjectsDictionary
{
public:
    // Where clashes and failed lookups are reported; may be null.
    virtual Core::IMessageLog* GetMessageLog() const = 0;
};

class IAppObjectsDictionary : public virtual IConstAppObjectsDictionary,
                              public virtual Runtime::IDynamicObjectsDictionary
{
public:
    // Stores the log (not owned, may be null); returns the previous one.
    virtual Core::IMessageLog* SetMessageLog(Core::IMessageLog* log) = 0;
    // Takes the entry out without destroying its object; null (owned untouched) when absent.
    virtual Runtime::IDynamicObject* Detach(const char* identifier, bool& owned) = 0;
};

// Identifiers are copied and compared exactly (case-sensitive); entries have no reliable order. Used on
// the thread of the model that owns it.
class CAppObjectsDictionary : public virtual IAppObjectsDictionary
{
public:
    explicit CAppObjectsDictionary(Core::IMessageLog* log = nullptr) : m_log(log) {}
    // Removes every entry first, notifying the removed event for each.
    ~CAppObjectsDictionary() override;

    CAppObjectsDictionary(const CAppObjectsDictionary&) = delete;
    CAppObjectsDictionary& operator=(const CAppObjectsDictionary&) = delete;

    Runtime::IDynamicObject* Find(const char* identifier) const override;
    Containers::IIterator<Runtime::IDynamicObject>* CreateIterator() const override;
    Containers::IConstIterator<Runtime::IDynamicObject>* CreateConstIterator() const override;
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override;
    IEntryEventProvider* GetAddedEventProvider() const override;
    IEntryEventProvider* GetRemovedEventProvider() const override;

    Core::IMessageLog* SetMessageLog(Core::IMessageLog* log) override;
    Core::IMessageLog* GetMessageLog() const override { return m_log; }

    void RemoveAll() override;
    // False for a taken identifier: the first entry stays, an owned new object is destroyed and the
    // clash goes to the log as an error.
    bool Add(const char* identifier, Runtime::IDynamicObject* object, bool owned) override;
    Runtime::IDynamicObject* Detach(const char* identifier, bool& owned) override;
    void Remove(const char* identifier) override;

    int32_t GetCount() const { return m_objects.GetCount(); }

private:
    Runtime::CDynamicObjectsDictionary m_objects;
    Core::IMessageLog* m_log;  // not owned
};

// The kind named in the wrong-type message of each requested interface.
template <class TInterface>
struct TObjectKindText;

namespace Detail
{
// Reports "<identifier>: Unknown identifier (object does not exist)." or, with a kind,
// "<identifier>: Unknown <kind> identifier (wrong object type)." as an error.
void ReportLookupFailure(const IConstAppObjectsDictionary& dictionary, const char* identifier, const char* kind);
}  // namespace Detail

// The object registered under the identifier, as the requested interface; null when there is none or it
// lacks the interface. With report set, each failure goes to the dictionary's log (when it has one).
template <class TInterface>
TInterface* FindObjectById(const IConstAppObjectsDictionary& dictionary, const char* identifier, bool report,
                           const char* kind)
{
    Runtime::IDynamicObject* object = dictionary.Find(identifier);
    if (!object)
    {
        if (report)
            Detail::ReportLookupFailure(dictionary, identifier, nullptr);
        return nullptr;
    }
    if constexpr (std::is_same_v<TInterface, Runtime::IDynamicObject>)
        return object;
    else
    {
        auto* found = static_cast<TInterface*>(object->GetInterface(Runtime::TTypeTraits<TInterface>::GetId()));
        if (!found && report)
            Detail::ReportLookupFailure(dictionary, identifier, kind ? kind : "");
        return found;
    }
}

// The same with the interface's standard kind text.
template <class TInterface>
TInterface* FindObjectById(const IConstAppObjectsDictionary& dictionary, const char* identifier, bool report)
{
    if constexpr (std::is_same_v<TInterface, Runtime::IDynamicObject>)
        return FindObjectById<TInterface>(dictionary, identifier, report, nullptr);
    else
        return FindObjectById<TInterface>(dictionary, identifier, report, TObjectKindText<TInterface>::kText);
}

}  // namespace Tarsk::AppEngine
