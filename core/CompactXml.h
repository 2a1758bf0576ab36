#pragma once
// Lean XML streams for documents that are written in one go and printed compactly, or read once from such
// a print (state chunks taken and given back at every undo point). They follow the attribute layout
// (mode 0) of core/XmlDataObject.h value for value and byte for byte, without building a document model:
//  - CCompactXmlWriter prints exactly what CXmlDataObject::PrintToString prints after the same writes;
//  - CCompactXmlReader reads the texts that writer prints (and the same texts in a few harmless
//    variations). Any other text it leaves alone: Parse answers false without judging it, and the caller
//    hands the text to CXmlDataObject, which accepts or refuses it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/DataStream.h"

namespace Tarsk::Serialization {

class CCompactXmlWriter : public IWriteDataStream {
public:
    // A new document: the default declaration and an empty root element.
    explicit CCompactXmlWriter(const char* rootName);
    ~CCompactXmlWriter() override;
    CCompactXmlWriter(const CCompactXmlWriter&) = delete;
    CCompactXmlWriter& operator=(const CCompactXmlWriter&) = delete;

    // The context answered by GetContext and handed to nested objects.
    void SetContext(const Containers::IConstNamedAttributes* context);

    bool WriteBool(const char* name, const bool& value) override;
    bool WriteInt(const char* name, const int32_t& value) override;
    bool WriteInt64(const char* name, const int64_t& value) override;
    bool WriteFloat(const char* name, const float& value) override;
    bool WriteDouble(const char* name, const double& value) override;
    bool WriteString(const char* name, const char* text) override;
    bool WriteData(const char* name, const void* data, uint64_t size) override;
    bool WriteObject(const char* name, const ISerialize& writer) override;
    const Containers::IConstNamedAttributes* GetContext() const override;

    // Compact print into a new[] zero-terminated text that the caller frees.
    bool PrintToString(char*& text) const;
    void Print(std::string& text) const;

private:
    struct CDocument;
    CCompactXmlWriter(CDocument* document, uint32_t element, const Containers::IConstNamedAttributes* context);
    bool StoreText(const char* name, const char* text);
    bool StoreText(const char* name, const char* text, size_t length);

    std::unique_ptr<CDocument> m_owned;
    CDocument* m_document;
    uint32_t m_element;
    const Containers::IConstNamedAttributes* m_context = nullptr;
};

class CCompactXmlReader : public IReadDataStream {
public:
    CCompactXmlReader();
    ~CCompactXmlReader() override;
    CCompactXmlReader(const CCompactXmlReader&) = delete;
    CCompactXmlReader& operator=(const CCompactXmlReader&) = delete;

    // True when the text is in the compact form and now bound; false when it is not (the text may still
    // be a good document, or a bad one: CXmlDataObject::Parse decides), and every read fails.
    bool Parse(const char* text, size_t length);
    // The root element's name; null while unbound.
    const char* GetRootName() const;

    // The context answered by GetContext and handed to nested objects.
    void SetContext(const Containers::IConstNamedAttributes* context);

    // A complete stream, as CXmlDataObject's.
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

private:
    struct CDocument;
    CCompactXmlReader(const CDocument* document, uint32_t element, const Containers::IConstNamedAttributes* context);
    // The value's text (null when the element has no attribute of that name) and, when asked, whether
    // the element holds a value or a child element of that name.
    const char* FindValue(const char* name, bool* present) const;

    std::unique_ptr<CDocument> m_owned;
    const CDocument* m_document;
    uint32_t m_element;
    const Containers::IConstNamedAttributes* m_context = nullptr;
    // Where the last look-up succeeded: values are mostly read in the order they were written.
    mutable uint32_t m_nextAttribute = 0;
    mutable uint32_t m_nextChild = 0;
};

} // namespace Tarsk::Serialization
