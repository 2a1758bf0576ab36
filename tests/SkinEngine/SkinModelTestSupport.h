#pragma once
// Helpers of the skin model tests: the identifiers a model holds, a listener that counts, model
// objects that write their destruction into a journal, and a proxy and an active object that record
// what the model does to them.

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SkinEngine/SkinModel.h"
#include "core/Iterator.h"

namespace SkinModelTest
{

using namespace Tarsk;

inline std::set<std::string> Identifiers(const Runtime::IConstDynamicObjectsDictionary& dictionary)
{
    std::set<std::string> result;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(dictionary.CreateNamesIterator());
    if (names)
        for (bool more = names->First(); more; more = names->Next())
            result.insert(names->GetCurrent());
    return result;
}

class CCounter : public virtual Core::ICommand
{
public:
    void Execute() override { ++count; }
    int count = 0;
};

// Counts the notifications of a provider for as long as it lives.
class CListen
{
public:
    explicit CListen(Core::IEventProvider* provider) : m_provider(provider) { m_provider->AddListener(&m_counter); }
    ~CListen() { m_provider->RemoveAllListeners(&m_counter); }
    int Count() const { return m_counter.count; }

private:
    Core::IEventProvider* m_provider;
    CCounter m_counter;
};

using CJournal = std::vector<std::string>;

// A model parameter that notes its destruction.
class CJournalParam : public DataModel::Objects::CCaptureParam
{
public:
    CJournalParam(CJournal& journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}
    ~CJournalParam() override { m_journal.push_back("~" + m_name); }

private:
    CJournal& m_journal;
    std::string m_name;
};

// Something the model owns that notes its destruction.
class CJournalHolder : public virtual Core::IDestroy
{
public:
    CJournalHolder(CJournal& journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}
    ~CJournalHolder() override { m_journal.push_back("~" + m_name); }

private:
    CJournal& m_journal;
    std::string m_name;
};

// A cross-thread proxy stand-in: a plain parameter that notes each refresh with a probe's result.
class CRecordingProxy : public DataModel::Objects::CCaptureParam,
                        public virtual DataModel::TICaptureObjectProxy<DataModel::IConstCaptureParam,
                                                                       DataModel::ICaptureParam>
{
public:
    CRecordingProxy(CJournal& journal, std::function<std::string()> probe)
        : m_journal(journal), m_probe(std::move(probe))
    {
    }
    void UpdateValue() override { m_journal.push_back("update:" + (m_probe ? m_probe() : std::string())); }
    void EnableUpdate(bool enable) override { m_journal.push_back(enable ? "enable" : "disable"); }

private:
    CJournal& m_journal;
    std::function<std::string()> m_probe;
};

// A link stand-in that notes pauses and disconnections.
class CRecordingActive : public virtual DataModel::IDisconnectAndPause
{
public:
    CRecordingActive(CJournal& journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}
    void Pause(bool paused) override { m_journal.push_back(m_name + (paused ? ":pause" : ":resume")); }
    void Disconnect() override { m_journal.push_back(m_name + ":disconnect"); }

private:
    CJournal& m_journal;
    std::string m_name;
};

class CRecordingDisconnect : public virtual Core::IDisconnect
{
public:
    void Disconnect() override { ++count; }
    int count = 0;
};

}  // namespace SkinModelTest
