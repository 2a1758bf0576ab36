/*
 * Saves a set of named text values as a name-sorted list and loads it back. Writing gathers the
 * pairs with CollectSorted and passes them to the container serializer; reading fills a list first
 * and only then rewrites the target. CSerializableNamedAttributes points both directions at one
 * set, which must outlive it.
 */
#include "core/NamedAttributesSerializer.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/NamedAttributes.h"

namespace Tarsk::Serialization
{

namespace
{

using CNamedText = TSerializableNamedValue<Core::CCharString>;
using CNamedTextList = std::vector<CNamedText>;

const char kListName[] = "namedValues";
const char kItemName[] = "item";

CNamedTextList CollectSorted(const Containers::IConstNamedAttributes& source)
{
    CNamedTextList list;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(source.CreateNamesIterator());
    std::unique_ptr<Containers::IConstValueIterator<const char*>> values(source.CreateValuesIterator());
    if (!names || !values)
        return list;
    for (names->First(), values->First(); !names->IsDone() && !values->IsDone(); names->Next(), values->Next())
        list.emplace_back(names->GetCurrent(), Core::CCharString(values->GetCurrent()));
    // strcmp compares bytes, so "B" sorts before "a" and the stored order is the same in every
    // locale.
    std::stable_sort(list.begin(), list.end(), [](const CNamedText& a, const CNamedText& b) {
        return std::strcmp(a.GetName().GetCString(), b.GetName().GetCString()) < 0;
    });
    return list;
}

}  // namespace

bool CNamedAttributesSerializer::Serialize(IWriteDataStream& stream) const
{
    if (!m_source)
        return false;
    const CNamedTextList list = CollectSorted(*m_source);
    return stream.WriteObject(kListName, TStdContainerSerializer<CNamedTextList>(&list, kItemName));
}

bool CNamedAttributesDeSerializer::DeSerialize(const IReadDataStream& stream)
{
    if (!m_target)
        return false;
    const bool incremental = stream.IsIncremental();
    CNamedTextList list;
    if (incremental)
        list = CollectSorted(*m_target);

    TStdContainerDeSerializer<CNamedText, CNamedTextList> reader(&list, kItemName);
    const bool read = stream.ReadObject(kListName, reader);

    // Clearing waits until the list is filled, because an incremental read takes its starting
    // pairs from the target. Without it, a list that went from a, b to a, c would leave b behind.
    m_target->Clear();
    // For an incremental stream a failed read is no error: the pairs in the list are written back.
    if (!read && !incremental)
        return false;
    // In list order, so that a later pair of an equal name wins.
    for (const auto& pair : list)
        m_target->SetValue(pair.GetName().GetCString(), pair.GetValue().GetCString());
    return true;
}

CSerializableNamedAttributes::CSerializableNamedAttributes(Containers::INamedAttributes* attributes)
    : m_serializer(attributes), m_deserializer(attributes)
{
}

bool CSerializableNamedAttributes::Serialize(IWriteDataStream& stream) const { return m_serializer.Serialize(stream); }

bool CSerializableNamedAttributes::DeSerialize(const IReadDataStream& stream)
{
    return m_deserializer.DeSerialize(stream);
}

}  // namespace Tarsk::Serialization
