#pragma once
// Element definitions: a DEFINE block names new element types as an existing type with preset
// attributes ("base_type" names the type, the other attributes become defaults).

#include <memory>

#include <boost/unordered_map.hpp>

#include "core/CharString.h"
#include "core/DataStream.h"
#include "core/NamedAttributes.h"
#include "core/StringHash.h"

namespace Tarsk::Core
{
class IMessageLog;
}

namespace Tarsk::AppEngine
{

class CDefineParser : public virtual Serialization::ISerializable
{
public:
    explicit CDefineParser(Core::IMessageLog* log);
    ~CDefineParser() override;
    CDefineParser(const CDefineParser&) = delete;
    CDefineParser& operator=(const CDefineParser&) = delete;

    // "itemsCount", then "item0"... each { "name", "value" } with the attributes, "base_type" included.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Replaces an existing definition of the name (with a warning).
    virtual void Define(const char* name, const Containers::IConstNamedAttributes& attributes);
    // Adds the definitions read, unchecked; a name already defined keeps its definition.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;
    // Stores a copy of the attributes unless "base_type" is missing or names the element itself.
    virtual bool AddDefinition(const char* name, const Containers::IConstNamedAttributes& attributes);

    // Adds each default the element does not have; the base type, or null when name is not defined.
    const char* ApplyDefinition(const char* name, Containers::INamedAttributes& attributes) const;
    const char* GetBaseType(const char* name) const;
    bool IsDefined(const char* name) const { return Find(name) != nullptr; }
    void Undefine(const char* name);
    void Clear();

private:
    const Containers::CNamedAttributes* Find(const char* name) const;

    Core::IMessageLog* m_pLog;  // not owned; may be null
    boost::unordered_map<Core::CCharString, std::unique_ptr<Containers::CNamedAttributes>,
                         CoreUtilities::CCharStringHash, CoreUtilities::CCharStringEquals>
        m_definitions;
};

}  // namespace Tarsk::AppEngine
