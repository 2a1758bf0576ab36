#pragma once
// Helpers of the data-model tests: event counters, serialization contexts and XML documents.

#include <cstring>
#include <string>

#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/NamedAttributes.h"
#include "core/XmlDataObject.h"

namespace Tarsk::DataModelTests
{

// Counts the notifications of one event provider for as long as it lives.
class CEventCounter
{
public:
    explicit CEventCounter(Core::IEventProvider* provider) : m_provider(provider), m_command(this, &CEventCounter::Hit)
    {
        m_provider->AddListener(m_command);
    }
    ~CEventCounter() { m_provider->RemoveAllListeners(&m_command); }

    CEventCounter(const CEventCounter&) = delete;
    CEventCounter& operator=(const CEventCounter&) = delete;

    int count = 0;

private:
    void Hit() { ++count; }

    Core::IEventProvider* m_provider;
    Core::TCommand<CEventCounter> m_command;
};

// A serialization context with the given applicative context (none for null).
inline Containers::CNamedAttributes MakeContext(const char* applicativeContext)
{
    Containers::CNamedAttributes context;
    if (applicativeContext)
        context.SetValue("ApplicativeContext", applicativeContext);
    return context;
}

// An XML document whose root can also be read as an incremental stream.
class CTestXmlDocument : public Serialization::CXmlDataObject
{
public:
    explicit CTestXmlDocument(const char* rootName = "Preset") : CXmlDataObject(rootName) {}

    bool ParseText(const std::string& text) { return Parse(text.c_str(), text.size()); }

    std::string Print()
    {
        char* text = nullptr;
        if (!PrintToString(text))
            return std::string();
        std::string result(text);
        delete[] text;
        return result;
    }

    // The root's values, without the XML declaration.
    std::string PrintBody()
    {
        std::string text = Print();
        const size_t start = text.find("?>");
        return start == std::string::npos ? text : text.substr(start + 2);
    }

    // A stream over the same root that reads as incremental, nested levels included.
    Serialization::CXmlBaseDataObject IncrementalView(const Containers::IConstNamedAttributes* context = nullptr)
    {
        return Serialization::CXmlBaseDataObject(GetElement(), 0, context, true);
    }
};

}  // namespace Tarsk::DataModelTests
