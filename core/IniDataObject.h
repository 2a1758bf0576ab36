#pragma once
// A data stream over an INI document. Every object level is one section: its plain values are the
// keys of that section, and a nested object n of the level with path p lives in the section
// "p/n". Section and key names are compared without regard to case. Every value is stored as text:
// numbers as classic-locale number texts, strings escaped as XML character references (so a line
// break survives), data as Base64. INI levels carry no serialization context and are never
// incremental. A write under a name that would not read back as the same name (a line break, a
// byte-order mark, "=" in a key or "]" in an object's name, blanks around it, a key starting with ";",
// "#" or "[", the empty name) fails and stores nothing. Number texts: see core/StoredNumbers.h.

#include <cstdint>
#include <memory>
#include <string>

#include "core/DataStream.h"
#include "core/Holder.h"

namespace Tarsk::Serialization
{

class CIniDocument;

struct CIniDocumentDeleter
{
    void operator()(CIniDocument* document) const;
};

using CIniDocumentPtr = std::unique_ptr<CIniDocument, CIniDocumentDeleter>;

class CIniBaseDataObject : public virtual IReadWriteDataStream
{
public:
    // A level named key inside the level whose path is section (empty for a root). A plain value
    // of the same name in the parent is replaced by this level.
    CIniBaseDataObject(const char* section, const char* key, CIniDocument* document);
    ~CIniBaseDataObject() override;

    CIniBaseDataObject(const CIniBaseDataObject&) = delete;
    CIniBaseDataObject& operator=(const CIniBaseDataObject&) = delete;

    bool IsIncremental() const override;
    bool ReadBool(const char* name, bool& value) const override;
    bool ReadInt(const char* name, int32_t& value) const override;
    bool ReadInt64(const char* name, int64_t& value) const override;
    bool ReadFloat(const char* name, float& value) const override;
    bool ReadDouble(const char* name, double& value) const override;
    // Sets the text to null before it looks, so a failed read leaves null.
    bool ReadString(const char* name, char*& text) const override;
    bool ReadData(const char* name, void*& data, int32_t& size) const override;
    bool ReadData(const char* name, void*& data, uint64_t& size) const override;
    bool ReadObject(const char* name, IDeSerialize& reader) const override;
    bool ReadData(const char* name, void* buffer, uint64_t& length) const override;
    const Containers::IConstNamedAttributes* GetContext() const override;

    // A key of that name, or a nested object of that name (its own section or deeper ones).
    virtual bool HasValue(const char* name) const;

    bool WriteBool(const char* name, const bool& value) override;
    bool WriteInt(const char* name, const int32_t& value) override;
    bool WriteInt64(const char* name, const int64_t& value) override;
    bool WriteFloat(const char* name, const float& value) override;
    bool WriteDouble(const char* name, const double& value) override;
    // A null or empty text leaves the name without a value.
    bool WriteString(const char* name, const char* text) override;
    bool WriteData(const char* name, const void* data, uint64_t size) override;
    bool WriteObject(const char* name, const ISerialize& writer) override;

    // Removes a key, or a nested object with every level inside it.
    virtual bool RemoveValue(const char* name);
    // Removes this level: its own section and every level inside it (or, when the level's name
    // is a plain value of its parent, that value).
    virtual void Clear();

    const std::string& GetPath() const { return m_path; }

protected:
    CIniDocument* GetDocument() const { return m_document; }

private:
    enum class EOpen
    {
        kForWrite,
        kForRead
    };
    CIniBaseDataObject(const std::string& section, const std::string& key, CIniDocument* document, EOpen open);

    // The stored text of a key of this level; null when absent.
    const char* GetKeyText(const char* name) const;
    std::string ChildPath(const char* name) const;
    bool HasObject(const char* name) const;
    void RemoveSectionTree(const std::string& path);
    bool StoreText(const char* name, const char* text);
    template <class T>
    bool ReadNumber(const char* name, T& value) const;
    template <class T>
    bool WriteNumber(const char* name, const T& value, int precision);

    std::string m_key;
    std::string m_section;
    std::string m_path;
    CIniDocument* m_document;  // not owned
};

// The root level, owning its document, with loading and saving of whole files.
class CIniDataObject : public Core::THolder<CIniDocumentPtr, 0>, public CIniBaseDataObject
{
public:
    explicit CIniDataObject(const char* name);
    ~CIniDataObject() override;

    // Clears the root level, then merges the file's sections and keys into the document
    // (sections of other names stay). False when the file cannot be read or parsed.
    bool LoadFile(const char* path);
    // Sections in the order of their names compared without regard to case, each "[name]"
    // followed by its "key=value" lines (keys in the same order), an empty line between sections.
    // Written to a temporary file in the same folder and renamed over the target.
    bool SaveFile(const char* path);
    // The text SaveFile writes.
    std::string SaveToString() const;
};

}  // namespace Tarsk::Serialization
