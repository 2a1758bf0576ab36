/*
 * Storage, lookup, iteration and events are forwarded to the inner dictionary, and error reporting
 * through an optional log is added. Add reports a clash itself, while Find stays silent on a miss;
 * FindObjectById calls ReportLookupFailure when its caller wants the failure logged.
 */
#include "SkinEngine/AppObjectsDictionary.h"

#include "core/CharString.h"

namespace Tarsk::AppEngine
{

CAppObjectsDictionary::~CAppObjectsDictionary() { m_objects.RemoveAll(); }

Runtime::IDynamicObject* CAppObjectsDictionary::Find(const char* identifier) const
{
    return m_objects.Find(identifier);
}

Containers::IIterator<Runtime::IDynamicObject>* CAppObjectsDictionary::CreateIterator() const
{
    return m_objects.CreateIterator();
}

Containers::IConstIterator<Runtime::IDynamicObject>* CAppObjectsDictionary::CreateConstIterator() const
{
    return m_objects.CreateConstIterator();
}

Containers::IConstValueIterator<const char*>* CAppObjectsDictionary::CreateNamesIterator() const
{
    return m_objects.CreateNamesIterator();
}

CAppObjectsDictionary::IEntryEventProvider* CAppObjectsDictionary::GetAddedEventProvider() const
{
    return m_objects.GetAddedEventProvider();
}

CAppObjectsDictionary::IEntryEventProvider* CAppObjectsDictionary::GetRemovedEventProvider() const
{
    return m_objects.GetRemovedEventProvider();
}

Core::IMessageLog* CAppObjectsDictionary::SetMessageLog(Core::IMessageLog* log)
{
    // Handing back the old log lets a caller install another one for a while and restore it.
    Core::IMessageLog* previous = m_log;
    m_log = log;
    return previous;
}

void CAppObjectsDictionary::RemoveAll() { m_objects.RemoveAll(); }

bool CAppObjectsDictionary::Add(const char* identifier, Runtime::IDynamicObject* object, bool owned)
{
    // A refused object that was owned is already destroyed after this call, so below its pointer
    // is only compared with null and must not be dereferenced.
    const bool added = m_objects.Add(identifier, object, owned);
    // A null object is refused without a clash.
    if (!added && m_log && object)
    {
        Core::CCharString text("'");
        text.AppendCString(identifier);
        text.AppendCString("' : this object identifier already exists, use another identifier.");
        m_log->AddMessage(Core::IMessageLog::kError, text.GetCString(), 0);
    }
    return added;
}

Runtime::IDynamicObject* CAppObjectsDictionary::Detach(const char* identifier, bool& owned)
{
    return m_objects.Detach(identifier, owned);
}

void CAppObjectsDictionary::Remove(const char* identifier) { m_objects.Remove(identifier); }

namespace Detail
{

// A null kind selects the message for a missing object. FindObjectById therefore never passes null
// for an object that exists but lacks the interface, or the log would deny that it exists. For
// example, "vol" with the kind "slider" gives "vol: Unknown slider identifier (wrong object
// type)."
void ReportLookupFailure(const IConstAppObjectsDictionary& dictionary, const char* identifier, const char* kind)
{
    Core::IMessageLog* log = dictionary.GetMessageLog();
    if (!log)
        return;
    Core::CCharString text(identifier);
    if (!kind)
        text.AppendCString(": Unknown identifier (object does not exist).");
    else
    {
        text.AppendCString(": Unknown ");
        text.AppendCString(kind);
        text.AppendCString(" identifier (wrong object type).");
    }
    log->AddMessage(Core::IMessageLog::kError, text.GetCString(), 0);
}

}  // namespace Detail

}  // namespace Tarsk::AppEngine
