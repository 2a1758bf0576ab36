#pragma once
// Streams and objects for the model state tests: XML states written inline (complete or read as
// incremental), a counting initialiser factory and a collection that records its count changes.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SkinEngine/ModelState.h"
#include "core/XmlDataObject.h"
#include "datamodel/Collection.h"
#include "datamodel/CustomPropertyInfo.h"

namespace SkinStateTest
{

using namespace Tarsk;

// A state document parsed from text; Incremental() reads the same document as an incremental stream.
class CXmlState : public Serialization::CXmlDataObject
{
public:
    CXmlState() : CXmlDataObject("State") {}
    explicit CXmlState(const std::string& text) : CXmlDataObject("State") { ok = Parse(text.c_str(), text.size()); }

    std::unique_ptr<Serialization::CXmlBaseDataObject> Incremental()
    {
        return std::make_unique<Serialization::CXmlBaseDataObject>(GetElement(), 0, nullptr, true);
    }

    std::string Print()
    {
        char* text = nullptr;
        if (!PrintToString(text))
            return "<unprintable>";
        std::string result(text);
        delete[] text;
        // Without the declaration, which every document has.
        const size_t declarationEnd = result.find("?>");
        if (result.rfind("<?xml", 0) == 0 && declarationEnd != std::string::npos)
            result.erase(0, declarationEnd + 2);
        return result;
    }

    bool ok = true;
};

inline std::string Written(const AppEngine::CModelState& state)
{
    CXmlState document;
    EXPECT_TRUE(state.Serialize(document));
    return document.Print();
}

// What the initialisers saw, in order: "create", "connect:<name>", "run:<null|value>".
class CInitJournal
{
public:
    std::vector<std::string> events;
};

class CTestInit : public virtual AppEngine::ICustomPropertyInit
{
public:
    explicit CTestInit(CInitJournal& journal) : m_journal(journal) {}
    void SetObjectInfo(const DataModel::Objects::IConstCustomPropertyInfo& info) override
    {
        m_journal.events.push_back(std::string("connect:") + info.GetName());
    }
    void Execute(DataModel::Objects::IDynamicPropertyValue* value) override
    {
        m_journal.events.push_back(value ? "run:value" : "run:null");
    }

private:
    CInitJournal& m_journal;
};

class CTestInitFactory : public virtual AppEngine::ICustomPropertyInitFactory
{
public:
    AppEngine::ICustomPropertyInit* CreateValueObserver() override
    {
        journal.events.push_back("create");
        return new CTestInit(journal);
    }
    CInitJournal journal;
};

// A collection of nothing but a count; each change is written to the shared journal.
class CTestCollection : public virtual DataModel::ICollection
{
public:
    explicit CTestCollection(std::vector<std::string>& journal, int32_t count = 0) : m_journal(journal), m_count(count) {}
    int32_t GetCount() const override { return m_count; }
    void SetCount(int32_t count) override
    {
        m_journal.push_back("count:" + std::to_string(count));
        m_count = count;
        m_changed.Notify();
    }
    Core::TIArgEventProvider<int32_t>* GetCountChangingEvent() override { return &m_changing; }
    Core::IEventProvider* GetCountChangedEvent() override { return &m_changed; }
    bool PreCompile() override { return true; }
    void Disconnect() override {}

private:
    std::vector<std::string>& m_journal;
    int32_t m_count;
    Core::TArgEventProvider<int32_t> m_changing;
    Core::CEventProvider m_changed;
};

}  // namespace SkinStateTest
