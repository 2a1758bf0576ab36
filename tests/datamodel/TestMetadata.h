/*
 * Answers requests by name and interface id from a vector of heap-held entries, each holding a
 * parameter or a string. CreateObject looks an entry up with Find and returns either a detached
 * copy of the value or descriptor, or a serializer built on the stored object itself. Such
 * serializers, like the name iterators, point into the store and must be gone before it is. Names
 * are not checked for duplicates: Find returns the first match, so a later entry of the same name
 * is listed but not reachable by name.
 */
#pragma once
// A plain metadata store for tests: parameters and strings kept in insertion order, handed out as new
// objects that the caller deletes (values copied, serializers over the stored entries).

#include <memory>
#include <string>
#include <vector>

#include "core/CStringFunctions.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/ConstantToCaptureParamAdapter.h"
#include "datamodel/ModelValueSerializers.h"
#include "datamodel/NamedObjectsFactory.h"
#include "math/Constant.h"

namespace Tarsk::DataModelTests
{

class CTestMetadata : public virtual Runtime::IClonableNamedObjectsFactory
{
public:
    CTestMetadata() = default;

    // Writable entries unless told otherwise; read-only entries offer no value serializer.
    DataModel::Objects::CCaptureParam& AddParam(const char* name, double value, bool writable = true)
    {
        // Entries live on the heap, so the returned reference stays valid when later additions
        // make the vector reallocate.
        auto entry = std::make_unique<SEntry>();
        entry->name = name;
        entry->writable = writable;
        entry->param = std::make_unique<DataModel::Objects::CCaptureParam>();
        entry->param->GetInfo().SetName(name);
        // The wide range goes in before the value, so values up to a billion either way lie inside
        // it.
        entry->param->GetInfo().SetMax(1e9);
        entry->param->GetInfo().SetMin(-1e9);
        entry->param->SetValue(value);
        m_entries.push_back(std::move(entry));
        return *m_entries.back()->param;
    }

    DataModel::Objects::CCaptureString& AddString(const char* name, const char* text, bool writable = true)
    {
        auto entry = std::make_unique<SEntry>();
        entry->name = name;
        entry->writable = writable;
        entry->text = std::make_unique<DataModel::Objects::CCaptureString>(text);
        entry->text->GetInfo().SetName(name);
        m_entries.push_back(std::move(entry));
        return *m_entries.back()->text;
    }

    void* CreateObject(const char* name, const char* interfaceId, System::IThreadInvoker* /*target*/) const override
    {
        const SEntry* entry = Find(name);
        if (!entry || !interfaceId)
            return nullptr;
        using namespace DataModel;
        // A string entry asked for a parameter interface fails this test, drops through the rest
        // and ends with null.
        if (Core::StringsEqual(interfaceId, IConstCaptureParam::kTypeId) && entry->param)
        {
            // The pointer is typed as the interface before it turns into void*, because the caller
            // casts back to that interface and a base's address can differ from the object's.
            IConstCaptureParam* copy = new Objects::CConstantToCaptureParamAdapter(
                new Math::CConstant(entry->param->GetValue()), 1);
            return copy;
        }
        if (Core::StringsEqual(interfaceId, IConstCaptureString::kTypeId) && entry->text)
        {
            IConstCaptureString* copy = new Objects::CCaptureString(entry->text->GetValue());
            return copy;
        }
        if (Core::StringsEqual(interfaceId, IConstObjectInfo::kTypeId))
        {
            IConstObjectInfo* copy = entry->param ? static_cast<IConstObjectInfo*>(new Objects::CParamInfo(entry->param->GetInfo()))
                                                  : new Objects::CStringInfo(entry->text->GetInfo());
            return copy;
        }
        // Placed after the constant interfaces, so read-only entries still hand out values and
        // descriptors.
        if (!entry->writable)
            return nullptr;
        Serialization::IValueSerializable* serializer = nullptr;
        if (entry->param)
            serializer = new ModelValueDeSerializer<ICaptureParam>(entry->param.get());
        else
            serializer = new ModelValueDeSerializer<ICaptureString>(entry->text.get());
        if (Core::StringsEqual(interfaceId, Serialization::kIValueSerializableId))
            return serializer;
        // One object serves both ids, but the address must be that of the interface asked for.
        if (Core::StringsEqual(interfaceId, Serialization::kIValueDeSerializeId))
            return static_cast<Serialization::IValueDeSerialize*>(serializer);
        // An id that matched nothing leaves the serializer without a taker.
        delete serializer;
        return nullptr;
    }

    // The caller deletes what it got.
    bool ReleaseObject(void* /*object*/, const char* /*interfaceId*/) const override { return false; }

    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override
    {
        return new CNamesIterator(m_entries);
    }

    IClonableNamedObjectsFactory* Clone() const override
    {
        auto* clone = new CTestMetadata;
        for (const auto& entry : m_entries)
        {
            // A parameter's descriptor replaces the one AddParam set up; a string takes along its
            // name, text and writable flag.
            if (entry->param)
                clone->AddParam(entry->name.c_str(), entry->param->GetValue(), entry->writable)
                    .GetInfo()
                    .CopyFrom(static_cast<const DataModel::Objects::IConstParamInfo&>(entry->param->GetInfo()));
            else
                clone->AddString(entry->name.c_str(), entry->text->GetValue(), entry->writable);
        }
        return clone;
    }

    // Null means an unknown name or a string entry. The object is the stored one, so changes made
    // through it show in later copies.
    DataModel::Objects::CCaptureParam* FindParam(const char* name) const
    {
        const SEntry* entry = Find(name);
        return entry ? entry->param.get() : nullptr;
    }
    DataModel::Objects::CCaptureString* FindString(const char* name) const
    {
        const SEntry* entry = Find(name);
        return entry ? entry->text.get() : nullptr;
    }

private:
    // AddParam and AddString set exactly one of the two pointers. CreateObject and Clone rely on
    // that: without a param they use text unchecked.
    struct SEntry
    {
        std::string name;
        bool writable = true;
        std::unique_ptr<DataModel::Objects::CCaptureParam> param;
        std::unique_ptr<DataModel::Objects::CCaptureString> text;
    };
    using CEntries = std::vector<std::unique_ptr<SEntry>>;

    class CNamesIterator : public virtual Containers::IConstValueIterator<const char*>
    {
    public:
        // Starts past the end, so First must be called before the first read.
        explicit CNamesIterator(const CEntries& entries) : m_entries(entries), m_index(entries.size()) {}
        bool IsDone() const override { return m_index >= m_entries.size(); }
        void Close() override { m_index = m_entries.size(); }
        bool First() override
        {
            m_index = 0;
            return !IsDone();
        }
        bool Next() override
        {
            if (!IsDone())
                ++m_index;
            return !IsDone();
        }
        // Valid just while IsDone is false; the text belongs to the entry.
        const char* GetCurrent() const override { return m_entries[m_index]->name.c_str(); }

    private:
        const CEntries& m_entries;
        size_t m_index;
    };

    const SEntry* Find(const char* name) const
    {
        for (const auto& entry : m_entries)
        {
            // Comparing a std::string with a null pointer is undefined, so name is checked first.
            if (name && entry->name == name)
                return entry.get();
        }
        return nullptr;
    }

    CEntries m_entries;
};

}  // namespace Tarsk::DataModelTests
