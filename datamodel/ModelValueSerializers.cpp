/*
 * Probes a stream for null and type entries, and writes or reads a group's content as one nested
 * object through a content serializer that lives for a single call.
 */
#include "datamodel/ModelValueSerializers.h"

#include "core/EmptyDataObject.h"
#include "datamodel/ObjectsGroup.h"

namespace Tarsk::Serialization
{

bool CTypeDeSerializerTester::DeSerialize(const IReadDataStream& stream)
{
    incremental = stream.IsIncremental();
    called = true;
    if (incremental)
    {
        hasIsNull = stream.ReadBool("isNull", isNull);
        // Only the presence of a type is kept; the text is freed at once, and delete[] accepts the
        // null left when nothing was read.
        char* type = nullptr;
        hasType = stream.ReadString("type", type);
        delete[] type;
    }
    return true;
}

}  // namespace Tarsk::Serialization

namespace Tarsk::DataModel
{

bool CObjectsGroupContentValueSerializer::Serialize(Serialization::IWriteDataHolder& holder) const
{
    CObjectsGroupContentSerializer writer(*m_constGroup, m_policy);
    return holder.WriteObject(writer);
}

CObjectsGroupContentValueDeSerializer::CObjectsGroupContentValueDeSerializer(IObjectsGroup* group,
                                                                             const IDataModelPersistencyPolicy* policy)
    : CObjectsGroupContentValueSerializer(group, policy), m_group(group)
{
}

bool CObjectsGroupContentValueDeSerializer::DeSerialize(const Serialization::IReadDataHolder& holder)
{
    CObjectsGroupContentDeSerializer reader(*m_group, m_policy);
    const bool result = holder.ReadObject(reader);
    if (reader.IsFound())
        return result;
    // With no nested object found, the reader runs on an empty one of the same mode and context;
    // the result is then true only for incremental input.
    Serialization::CEmptyDataObject empty(holder.IsIncremental(), holder.GetContext());
    reader.DeSerialize(empty);
    return holder.IsIncremental();
}

}  // namespace Tarsk::DataModel
