/*
 * Keeps element definitions by name and resolves them one step at a time. ApplyDefinition fills in
 * the attributes an element lacks and returns the base type, which may itself be a defined name,
 * so a caller has to ask again to go further. Define replaces what is there, while AddDefinition
 * does the checks and stores a copy. Serialize and DeSerialize carry the whole map as a count
 * followed by numbered items. The log may be null, in which case refusals show only in the return
 * value.
 */
#include "SkinEngine/DefineParser.h"

#include <cstring>
#include <string>

#include "core/MalformedDataReport.h"
#include "core/MessageLog.h"
#include "core/NamedAttributesSerializer.h"

namespace Tarsk::AppEngine
{

namespace
{

// Writer and reader both build their keys here, so they must agree: index 0 gives "item0", index
// 12 gives "item12".
std::string ItemName(size_t index) { return "item" + std::to_string(index); }

}  // namespace

CDefineParser::CDefineParser(Core::IMessageLog* log) : m_pLog(log) {}

CDefineParser::~CDefineParser() = default;

// The result points at the stored set and must not be kept past an Undefine, a redefinition or a
// Clear of that name.
const Containers::CNamedAttributes* CDefineParser::Find(const char* name) const
{
    if (name == nullptr || m_definitions.empty())
        return nullptr;
    // Asked for every element of a document: no key copy.
    const auto found = m_definitions.find(name, CoreUtilities::CCharHash(), CoreUtilities::CCharToCharStringEquals());
    return found == m_definitions.end() ? nullptr : found->second.get();
}

void CDefineParser::Define(const char* name, const Containers::IConstNamedAttributes& attributes)
{
    if (name == nullptr)
        return;
    if (Find(name) != nullptr)
    {
        Undefine(name);
        AddDefinition(name, attributes);
        if (m_pLog != nullptr)
        {
            const std::string text =
                std::string(name) + ": this element has already been defined. The new definition overrides the previous one.";
            m_pLog->AddMessage(Core::IMessageLog::kWarning, text.c_str(), 0);
        }
        return;
    }
    AddDefinition(name, attributes);
}

bool CDefineParser::AddDefinition(const char* name, const Containers::IConstNamedAttributes& attributes)
{
    if (name == nullptr)
        return false;
    const char* baseType = attributes.GetValue("base_type");
    if (baseType == nullptr)
    {
        if (m_pLog != nullptr)
        {
            const std::string text =
                std::string(name) + ": invalid definition, the mandatory 'base_type' attribute is not defined";
            m_pLog->AddMessage(Core::IMessageLog::kError, text.c_str(), 0);
        }
        return false;
    }
    // An element based on itself would return its own name as the base type, and following base
    // types would never end. The comparison is exact, so names differing in case count as
    // different.
    if (strcmp(baseType, name) == 0)
    {
        if (m_pLog != nullptr)
        {
            const std::string text = std::string(name) + ": base_type cannot be the same as the defined element name.";
            m_pLog->AddMessage(Core::IMessageLog::kError, text.c_str(), 0);
        }
        return false;
    }
    // Called directly for a name already defined, this replaces the stored set without the warning
    // that Define gives.
    m_definitions[Core::CCharString(name)] = std::make_unique<Containers::CNamedAttributes>(attributes);
    return true;
}

const char* CDefineParser::ApplyDefinition(const char* name, Containers::INamedAttributes& attributes) const
{
    const Containers::CNamedAttributes* definition = Find(name);
    if (definition == nullptr)
        return nullptr;
    // Names and values come from separate iterators that are stepped together, which relies on
    // both walking the set in the same order.
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(definition->CreateNamesIterator());
    std::unique_ptr<Containers::IConstValueIterator<const char*>> values(definition->CreateValuesIterator());
    for (names->First(), values->First(); !names->IsDone() && !values->IsDone(); names->Next(), values->Next())
    {
        // The element's own attributes win. With defaults width=10 and height=5, an element that
        // has width=20 keeps 20 and gains height=5. "base_type" is copied like any other default,
        // so along a chain the attribute keeps the first base type; the next one has to be taken
        // from the return value.
        if (attributes.GetValue(names->GetCurrent()) == nullptr)
            attributes.SetValue(names->GetCurrent(), values->GetCurrent());
    }
    return definition->GetValue("base_type");
}

const char* CDefineParser::GetBaseType(const char* name) const
{
    const Containers::CNamedAttributes* definition = Find(name);
    return definition == nullptr ? nullptr : definition->GetValue("base_type");
}

void CDefineParser::Undefine(const char* name)
{
    if (name == nullptr || m_definitions.empty())
        return;
    const auto found = m_definitions.find(name, CoreUtilities::CCharHash(), CoreUtilities::CCharToCharStringEquals());
    if (found != m_definitions.end())
        m_definitions.erase(found);
}

void CDefineParser::Clear() { m_definitions.clear(); }

bool CDefineParser::Serialize(Serialization::IWriteDataStream& stream) const
{
    // The count goes first because the reader uses it to know how many items to ask for.
    if (!stream.WriteInt("itemsCount", static_cast<int32_t>(m_definitions.size())))
        return false;
    size_t index = 0;
    // Items are numbered in the order of the hash map, not in the order of definition, so an
    // item's number has no meaning of its own.
    for (const auto& [name, attributes] : m_definitions)
    {
        Serialization::CSerializableNamedAttributes value(attributes.get());
        Serialization::TSerializableNamedPointer<Serialization::CSerializableNamedAttributes> item(name.GetCString(),
                                                                                                   &value);
        if (!stream.WriteObject(ItemName(index++).c_str(), item))
            return false;
    }
    return true;
}

bool CDefineParser::DeSerialize(const Serialization::IReadDataStream& stream)
{
    int32_t count = 0;
    if (!stream.ReadInt("itemsCount", count) || count < 0)
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        auto attributes = std::make_unique<Containers::CNamedAttributes>();
        Serialization::CSerializableNamedAttributes value(attributes.get());
        // The item reads its attributes through value straight into the new set, and keeps the
        // name itself until it is copied below.
        Serialization::TSerializableNamedPointer<Serialization::CSerializableNamedAttributes> item(nullptr, &value);
        if (!stream.ReadObject(ItemName(size_t(i)).c_str(), item))
        {
            // Items read before the failure stay defined. With a count of 3 and an unreadable
            // "item1", the definition from "item0" is kept and the report is given index 1.
            Serialization::ReportMalformedData(
                Serialization::DeclaredCountText("A recorded list of definitions", count, i));
            return false;
        }
        Core::CCharString name(item.GetName());
        // Nameless items are skipped without failing the read. Of two items with the same name the
        // first one stays, the reverse of what Define does.
        if (name.IsEmpty() || m_definitions.find(name) != m_definitions.end())
            continue;
        m_definitions.emplace(name, std::move(attributes));
    }
    return true;
}

}  // namespace Tarsk::AppEngine
