#pragma once

#include "core/DataStream.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tinyxml2 {
class XMLAttribute;
class XMLDocument;
class XMLElement;
}

namespace Tarsk::Serialization {

// The deepest element (the root is at depth 1) of a document that can be
// written and read back.
constexpr int kMaxXmlElementDepth = 98;

// A data stream bound to one XML element. Layout modes:
//  0: values are attributes of the element, nested objects child elements
//     named after the value (every document of the system uses this mode);
//  1: every value is a child element named after the value;
//  2: typed child elements ("BOOL", "INTEGER", ..., "OBJECT") whose "name"
//     attribute holds the value name.
// Value names that are not valid XML names are stored in an escaped form
// (see EncodeXmlName) so that every document written can be read back.
// For the same reason the writer nests no element deeper than the parser
// accepts: WriteObject (and, in modes 1 and 2, every value write) below
// kMaxXmlElementDepth fails and stores nothing.
// Number texts: see core/StoredNumbers.h.
class CXmlBaseDataObject : public virtual IReadWriteDataStream {
public:
    CXmlBaseDataObject(tinyxml2::XMLElement* element, int32_t mode,
                       const Containers::IConstNamedAttributes* context, bool incremental);
    ~CXmlBaseDataObject() override;

    // The context answered by GetContext and handed to nested objects.
    void SetContext(const Containers::IConstNamedAttributes* context);

    bool IsIncremental() const override;
    bool ReadBool(const char* name, bool& value) const override;
    bool ReadInt(const char* name, int32_t& value) const override;
    bool ReadInt64(const char* name, int64_t& value) const override;
    bool ReadFloat(const char* name, float& value) const override;
    bool ReadDouble(const char* name, double& value) const override;
    bool ReadString(const char* name, char*& text) const override;
    bool ReadData(const char* name, void*& data, int32_t& size) const override;
    bool ReadData(const char* name, void*& data, uint64_t& size) const override;
    bool ReadObject(const char* name, IDeSerialize& reader) const override;
    bool ReadData(const char* name, void* buffer, uint64_t& length) const override;
    const Containers::IConstNamedAttributes* GetContext() const override;

    virtual bool HasValue(const char* name) const;

    bool WriteBool(const char* name, const bool& value) override;
    bool WriteInt(const char* name, const int32_t& value) override;
    bool WriteInt64(const char* name, const int64_t& value) override;
    bool WriteFloat(const char* name, const float& value) override;
    bool WriteDouble(const char* name, const double& value) override;
    bool WriteString(const char* name, const char* text) override;
    bool WriteData(const char* name, const void* data, uint64_t size) override;
    bool WriteObject(const char* name, const ISerialize& writer) override;

    virtual bool RemoveValue(const char* name);
    virtual void Clear();

protected:
    void Bind(tinyxml2::XMLElement* element) { m_element = element; }
    tinyxml2::XMLElement* GetElement() const { return m_element; }

private:
    // Where a value of an element with many values is found without comparing its name with all of them.
    // Nested streams only: an element created by WriteObject is written through its stream alone, and one
    // handed to a reader by ReadObject is read only; so what the stream knows of it stays true.
    //  - written: a filter of the names stored so far (no bit set: no such attribute or child yet);
    //  - read: the first attribute and the first child element of each name, by name hash, built at the
    //    first look-up.
    enum class ENestedUse : uint8_t { None, Written, Read };
    struct CNameIndex {
        bool built = false;
        std::vector<std::pair<uint64_t, const tinyxml2::XMLAttribute*>> attributes;
        std::vector<std::pair<uint64_t, tinyxml2::XMLElement*>> children;
    };
    static constexpr size_t kNameFilterWords = 32;
    bool MayHoldName(uint64_t hash) const;
    void NoteName(uint64_t hash);
    const CNameIndex* GetNameIndex() const;
    void ForgetNames();
    const char* FindAttributeText(const std::string& encoded) const;
    tinyxml2::XMLElement* FindChildElement(const std::string& encoded) const;
    void RemoveStored(const char* name, const std::string& encoded);

    tinyxml2::XMLElement* FindValueElement(const char* name) const;
    // The stored text of a value; null when there is none.
    const char* GetValueText(const char* name) const;
    bool StoreText(const char* name, const char* text, const char* kindTag);

    tinyxml2::XMLElement* m_element;
    int32_t m_mode;
    const Containers::IConstNamedAttributes* m_context;
    bool m_incremental;
    ENestedUse m_nestedUse = ENestedUse::None;
    uint64_t m_nameFilter[kNameFilterWords] = {};
    mutable CNameIndex m_nameIndex;
};

// Owns one document, created with entity processing on and whitespace kept.
class CXmlDocHolder {
public:
    CXmlDocHolder();
    virtual ~CXmlDocHolder();
    CXmlDocHolder(const CXmlDocHolder&) = delete;
    CXmlDocHolder& operator=(const CXmlDocHolder&) = delete;

protected:
    tinyxml2::XMLDocument* m_document;
};

// A whole XML document and the stream of its root element. The stream is
// complete (not incremental) and starts without a context.
class CXmlDataObject : public CXmlDocHolder, public CXmlBaseDataObject {
public:
    // A new document: the default declaration and an empty root element.
    explicit CXmlDataObject(const char* rootName, int32_t mode = 0);
    ~CXmlDataObject() override;

    // The largest file LoadFile reads when the caller gives no bound of its own.
    static constexpr int64_t kMaxFileSize = int64_t(64) << 20;

    // Replace the document by the file's or the text's; the stream binds to
    // the loaded root whatever its name. A document must hold exactly one
    // element: text before or after it is refused. On failure the stream is unbound and
    // every read and write fails until a later load succeeds.
    // Only a regular file of at most maxSize bytes is read; a larger one is
    // refused before any of it is read. A file that is refused as such (missing,
    // not a regular file, too large) sets `error`, when given, to a sentence for
    // the user; a file that is read but holds no document leaves it empty.
    bool LoadFile(const char* path);
    bool LoadFile(const char* path, int64_t maxSize, std::string* error);
    bool Parse(const char* text, size_t length);

    // Indented by four spaces per level. The file is written under a
    // temporary name in the same folder and then renamed over the target, so
    // a failed save leaves the previous file as it was. With a bound, a document
    // that would be larger is not written (the readers of the file would refuse
    // it), and `error`, when given, says so.
    bool SaveFile(const char* path);
    bool SaveFile(const char* path, int64_t maxSize, std::string* error);
    // The text SaveFile writes, for a caller that writes it itself.
    bool PrintFileText(std::string& text);

    // Compact print into a new[] zero-terminated text that the caller frees.
    bool PrintToString(char*& text);

private:
    bool BindToRoot();
};

// The element or attribute name under which a value name is stored. Valid
// XML names are kept as they are; any other byte becomes "_xHHHH_" (and an
// underscore that would read as such an escape is escaped itself), the empty
// name becomes "_x0000_". The mapping is one-to-one.
std::string EncodeXmlName(const char* name);
bool IsValidXmlName(const char* name);

} // namespace Tarsk::Serialization
