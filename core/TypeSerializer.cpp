/*
 * Stores an object with its class id by writing the null flag, then the id, then the content under
 * a name derived from that id, which reading tries first.
 */
#include "core/TypeSerializer.h"

#include "core/Base64.h"

namespace Tarsk::Serialization
{

std::string GetTypeContentName(const char* typeId)
{
    std::string plain("content");
    if (typeId)
        plain += typeId;
    // The encoder's new[] buffer is copied, then freed here. A null id encodes "content" alone.
    char* encoded = EncodeBase64(plain.data(), plain.size());
    std::string name(encoded);
    delete[] encoded;
    return name;
}

bool ReadTypeContent(const IReadDataStream& stream, const char* typeId, IDeSerialize& object)
{
    if (stream.ReadObject(GetTypeContentName(typeId).c_str(), object))
        return true;
    return stream.ReadObject("content", object);
}

bool CTypeSerializer::Serialize(IWriteDataStream& stream) const
{
    if (!stream.WriteBool("isNull", m_object == nullptr))
        return false;
    if (!m_object)
        return true;
    const char* typeId = m_object->GetTypeId();
    // Without a class id, only the false "isNull" is written, and that counts as success.
    if (!typeId)
        return true;
    if (!stream.WriteString("type", typeId))
        return false;
    return stream.WriteObject(GetTypeContentName(typeId).c_str(), *m_object);
}

}  // namespace Tarsk::Serialization
