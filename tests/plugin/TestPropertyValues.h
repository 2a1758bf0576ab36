/*
 * Lets a test find out when and on which thread a property value died. A value reports its content
 * to one process-wide log from its destructor, and the test reads that log afterwards, either
 * emptying it or just asking for a content number. Clones carry the same number as their source
 * and the descriptor's own default value reports too, so distinct numbers are needed to tell
 * deletions apart. The log outlives a single test, so entries left by an earlier one stay until
 * they are taken.
 */
#pragma once
// Custom-property values for the tests: a value with an integer content that records on which thread it
// was deleted, and a descriptor with such a default value.

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/DynamicPropertyValue.h"
#include "datamodel/ObjectInfo.h"

namespace Tarsk::PluginTests
{

// Every deletion of a CRecordingValue, in order: its content and the deleting thread.
struct SDeletion
{
    int content;
    std::thread::id thread;
};

// A mutex guards the list in all three operations, because values may be deleted on one thread
// while the test reads on another.
class CDeletionLog
{
public:
    static CDeletionLog& Get()
    {
        static CDeletionLog s_log;
        return s_log;
    }
    void Add(int content)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_deletions.push_back(SDeletion{content, std::this_thread::get_id()});
    }
    // Swapping with an empty list returns the entries and clears the log under one lock, so a
    // deletion on another thread lands either in this result or in the next one.
    std::vector<SDeletion> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<SDeletion> deletions;
        deletions.swap(m_deletions);
        return deletions;
    }
    // Leaves the log as it is, so it can be asked repeatedly. Deletions already removed by Take()
    // no longer count.
    bool WasDeleted(int content)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const SDeletion& d : m_deletions)
            if (d.content == content)
                return true;
        return false;
    }

private:
    std::mutex m_mutex;
    std::vector<SDeletion> m_deletions;
};

class CRecordingValue : public virtual DataModel::Objects::IDynamicPropertyValue
{
public:
    static constexpr const char* kTypeId = "{5C1B7E52-3A7F-4E52-9C41-0D3A1F2B7E10}";

    explicit CRecordingValue(int content) : m_content(content) {}
    // Runs on whichever thread destroys the value, and that is the thread the log records.
    ~CRecordingValue() override { CDeletionLog::Get().Add(m_content); }

    int GetContent() const { return m_content; }

    void* GetInterface(const char*) override { return nullptr; }
    const void* GetConstInterface(const char*) const override { return nullptr; }
    // The result is a separate heap object that the receiver must delete, and its deletion is
    // logged under the same content.
    IDynamicPropertyValue* Clone() const override { return new CRecordingValue(m_content); }
    bool IsEqual(const IDynamicPropertyValue& other) const override
    {
        // The base is virtual, so only a dynamic_cast can get from it to this class. A value of
        // another type gives null and compares unequal.
        const auto* value = dynamic_cast<const CRecordingValue*>(&other);
        return value && value->m_content == m_content;
    }
    const char* GetTypeId() const override { return kTypeId; }
    // Nothing is written and nothing is read back, yet both report success: the content stays what
    // the constructor set.
    bool Serialize(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Serialization::IReadDataStream&) override { return true; }

private:
    int m_content;
};

class CRecordingPropertyInfo : public DataModel::CObjectInfo,
                               public virtual DataModel::Objects::IConstCustomPropertyInfo
{
public:
    CRecordingPropertyInfo(const char* name, int defaultContent,
                           const Runtime::IClonableNamedObjectsFactory* metadata = nullptr)
        : CObjectInfo(name, "", metadata), m_default(defaultContent)
    {
    }
    const DataModel::Objects::IDynamicPropertyValue& GetDefaultValue() const override { return m_default; }

private:
    // Held by value, so it dies with the descriptor and adds its own entry to the deletion log.
    // References from GetDefaultValue() are good only until then.
    CRecordingValue m_default;
};

}  // namespace Tarsk::PluginTests
