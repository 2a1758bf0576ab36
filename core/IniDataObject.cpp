#include "core/IniDataObject.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>
#include <vector>

// Used header-only in its narrow-character form: this unit instantiates the implementation, so
// neither the packaged library nor its conversion library is linked.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include "core/AtomicFileSave.h"
#include "core/Base64.h"
#include "core/RegularFile.h"
#include "core/StoredNumbers.h"
#include "core/XmlEscape.h"

namespace Tarsk::Serialization
{

// Narrow characters, names compared without regard to case, one value per key, no multi-line
// values.
class CIniDocument : public CSimpleIniA
{
public:
    CIniDocument() : CSimpleIniA(false, false, false) {}
};

void CIniDocumentDeleter::operator()(CIniDocument* document) const { delete document; }

namespace
{

// The largest file LoadFile accepts; settings files are far smaller.
constexpr int64_t kMaxFileSize = int64_t(64) << 20;

int CompareNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        int ca = static_cast<unsigned char>(*a);
        int cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z')
            cb += 'a' - 'A';
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

bool StartsWithNoCase(const char* text, const std::string& prefix)
{
    for (size_t i = 0; i < prefix.size(); ++i)
    {
        int ct = static_cast<unsigned char>(text[i]);
        int cp = static_cast<unsigned char>(prefix[i]);
        if (ct == 0)
            return false;
        if (ct >= 'A' && ct <= 'Z')
            ct += 'a' - 'A';
        if (cp >= 'A' && cp <= 'Z')
            cp += 'a' - 'A';
        if (ct != cp)
            return false;
    }
    return true;
}

std::vector<std::string> SortedNames(const CSimpleIniA::TNamesDepend& names)
{
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const auto& entry : names)
        sorted.emplace_back(entry.pItem);
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return CompareNoCase(a.c_str(), b.c_str()) < 0; });
    return sorted;
}

// SimpleIni trims blanks around values when it loads a file: leading and trailing spaces are
// kept as character references so that they survive.
std::string ProtectOuterSpaces(const char* escaped)
{
    std::string text(escaped);
    size_t first = 0;
    while (first < text.size() && text[first] == ' ')
        ++first;
    if (first == text.size())
    {
        std::string all;
        for (size_t i = 0; i < text.size(); ++i)
            all += "&#x20;";
        return all;
    }
    size_t last = text.size();
    while (last > first && text[last - 1] == ' ')
        --last;
    std::string result;
    for (size_t i = 0; i < first; ++i)
        result += "&#x20;";
    result.append(text, first, last - first);
    for (size_t i = last; i < text.size(); ++i)
        result += "&#x20;";
    return result;
}

// A name written as is must read back as the same name: a line break would split its line, a byte-order
// mark is dropped by the loader, "=" ends a key and "]" a section name, a key line starting with ";",
// "#" or "[" reads as a comment or a section, and blanks around a name are trimmed. Such names are
// refused.
bool IsStorableName(const char* name, bool section)
{
    if (!name || !*name)
        return false;
    const size_t length = std::strlen(name);
    if (name[0] == ' ' || name[0] == '\t' || name[length - 1] == ' ' || name[length - 1] == '\t')
        return false;
    if (std::strstr(name, "\xEF\xBB\xBF"))
        return false;
    if (!section && (name[0] == ';' || name[0] == '#' || name[0] == '['))
        return false;
    for (const char* p = name; *p; ++p)
    {
        if (*p == '\n' || *p == '\r')
            return false;
        if (*p == (section ? ']' : '='))
            return false;
    }
    return true;
}

// A line that opens a section name but never closes it is skipped by the reader, which then files the
// following keys under a section name running on from that line, so every save and load changes the
// file further. Such a line is made a comment before reading: the keys after it stay in the section
// before it, as the reader intends for invalid lines.
void CommentOutUnclosedSections(std::string& content)
{
    size_t i = 0;
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0)
        i = 3;
    while (i < content.size())
    {
        while (i < content.size() && (content[i] == ' ' || content[i] == '\t' || content[i] == '\r' ||
                                      content[i] == '\n'))
            ++i;
        const size_t start = i;
        while (i < content.size() && content[i] != '\r' && content[i] != '\n' && content[i] != ']')
            ++i;
        if (start < content.size() && content[start] == '[' && (i == content.size() || content[i] != ']'))
            content[start] = ';';
        while (i < content.size() && content[i] != '\r' && content[i] != '\n')
            ++i;
    }
}

// The reader takes names the writer refuses (a byte-order mark inside a name, which the next load drops
// when the name starts the file): such entries are junk that would change with every save, and go.
void DropUnstorableNames(CSimpleIniA& document)
{
    CSimpleIniA::TNamesDepend sections;
    document.GetAllSections(sections);
    for (const std::string& section : SortedNames(sections))
    {
        if (!section.empty() && !IsStorableName(section.c_str(), true))
        {
            document.Delete(section.c_str(), nullptr);
            continue;
        }
        CSimpleIniA::TNamesDepend keys;
        document.GetAllKeys(section.c_str(), keys);
        for (const std::string& key : SortedNames(keys))
        {
            if (!IsStorableName(key.c_str(), false))
                document.Delete(section.c_str(), key.c_str());
        }
    }
}

}  // namespace

// ----------------------------------------------------------------------------------------------
// CIniBaseDataObject

CIniBaseDataObject::CIniBaseDataObject(const char* section, const char* key, CIniDocument* document)
    : CIniBaseDataObject(section ? section : "", key ? key : "", document, EOpen::kForWrite)
{
}

CIniBaseDataObject::CIniBaseDataObject(const std::string& section, const std::string& key, CIniDocument* document,
                                       EOpen open)
    : m_key(key), m_section(section), m_path(section.empty() ? key : section + "/" + key), m_document(document)
{
    // A level written under a name replaces a plain value of that name. Reading never changes the
    // document.
    if (open == EOpen::kForWrite && m_document && m_document->GetValue(m_section.c_str(), m_key.c_str(), nullptr))
    {
        m_document->Delete(m_section.c_str(), m_key.c_str());
        m_document->SetValue(m_path.c_str(), nullptr, nullptr);
    }
}

CIniBaseDataObject::~CIniBaseDataObject() = default;

std::string CIniBaseDataObject::ChildPath(const char* name) const
{
    return m_path.empty() ? std::string(name) : m_path + "/" + name;
}

const char* CIniBaseDataObject::GetKeyText(const char* name) const
{
    if (!name || !m_document)
        return nullptr;
    return m_document->GetValue(m_path.c_str(), name, nullptr);
}

bool CIniBaseDataObject::HasObject(const char* name) const
{
    if (!name || !m_document)
        return false;
    const std::string child = ChildPath(name);
    if (m_document->GetSection(child.c_str()))
        return true;
    // A level that holds only nested levels has no section of its own.
    const std::string prefix = child + "/";
    CSimpleIniA::TNamesDepend sections;
    m_document->GetAllSections(sections);
    for (const auto& entry : sections)
        if (StartsWithNoCase(entry.pItem, prefix))
            return true;
    return false;
}

void CIniBaseDataObject::RemoveSectionTree(const std::string& path)
{
    m_document->Delete(path.c_str(), nullptr);
    const std::string prefix = path + "/";
    CSimpleIniA::TNamesDepend sections;
    m_document->GetAllSections(sections);
    std::vector<std::string> nested;
    for (const auto& entry : sections)
        if (StartsWithNoCase(entry.pItem, prefix))
            nested.emplace_back(entry.pItem);
    for (const auto& name : nested)
        m_document->Delete(name.c_str(), nullptr);
}

bool CIniBaseDataObject::IsIncremental() const { return false; }

const Containers::IConstNamedAttributes* CIniBaseDataObject::GetContext() const { return nullptr; }

bool CIniBaseDataObject::HasValue(const char* name) const { return GetKeyText(name) != nullptr || HasObject(name); }

template <class T>
bool CIniBaseDataObject::ReadNumber(const char* name, T& value) const
{
    return ParseStoredNumber(GetKeyText(name), value);
}

bool CIniBaseDataObject::ReadBool(const char* name, bool& value) const { return ReadNumber(name, value); }
bool CIniBaseDataObject::ReadInt(const char* name, int32_t& value) const { return ReadNumber(name, value); }
bool CIniBaseDataObject::ReadInt64(const char* name, int64_t& value) const { return ReadNumber(name, value); }
bool CIniBaseDataObject::ReadFloat(const char* name, float& value) const { return ReadNumber(name, value); }
bool CIniBaseDataObject::ReadDouble(const char* name, double& value) const { return ReadNumber(name, value); }

bool CIniBaseDataObject::ReadString(const char* name, char*& text) const
{
    text = nullptr;
    const char* stored = GetKeyText(name);
    if (!stored)
        return false;
    text = DecodeXmlEntities(stored);
    return true;
}

// Data is stored unescaped, so the key's text is the Base64 text itself.
bool CIniBaseDataObject::ReadData(const char* name, void*& data, int32_t& size) const
{
    const char* stored = GetKeyText(name);
    if (!stored)
        return false;
    data = DecodeBase64(stored, size);
    return true;
}

bool CIniBaseDataObject::ReadData(const char* name, void*& data, uint64_t& size) const
{
    const char* stored = GetKeyText(name);
    if (!stored)
        return false;
    data = DecodeBase64(stored, size);
    return true;
}

bool CIniBaseDataObject::ReadData(const char* name, void* buffer, uint64_t& length) const
{
    const char* stored = GetKeyText(name);
    if (!stored)
        return false;
    const uint64_t needed = GetBase64DecodedLength(stored, std::strlen(stored));
    if (!buffer)
    {
        length = needed;
        return true;
    }
    if (length < needed)
    {
        length = needed;
        return false;
    }
    length = needed > 0 ? DecodeBase64(buffer, stored) : 0;
    return true;
}

bool CIniBaseDataObject::ReadObject(const char* name, IDeSerialize& reader) const
{
    if (!HasObject(name))
        return false;
    CIniBaseDataObject level(m_path, name, m_document, EOpen::kForRead);
    return reader.DeSerialize(level);
}

bool CIniBaseDataObject::StoreText(const char* name, const char* text)
{
    if (!IsStorableName(name, false))
        return false;
    return m_document->SetValue(m_path.c_str(), name, text) >= 0;
}

template <class T>
bool CIniBaseDataObject::WriteNumber(const char* name, const T& value, int precision)
{
    std::string text;
    if (!FormatStoredNumber(value, precision, text))
        return false;
    return WriteString(name, text.c_str());
}

bool CIniBaseDataObject::WriteBool(const char* name, const bool& value) { return WriteString(name, value ? "1" : "0"); }
bool CIniBaseDataObject::WriteInt(const char* name, const int32_t& value) { return WriteNumber(name, value, 14); }
bool CIniBaseDataObject::WriteInt64(const char* name, const int64_t& value) { return WriteNumber(name, value, 23); }

bool CIniBaseDataObject::WriteFloat(const char* name, const float& value)
{
    return WriteNumber(name, static_cast<double>(value), 11);
}

bool CIniBaseDataObject::WriteDouble(const char* name, const double& value) { return WriteNumber(name, value, 20); }

bool CIniBaseDataObject::WriteString(const char* name, const char* text)
{
    if (!name || !m_document || !IsStorableName(name, false))
        return false;
    RemoveValue(name);
    char* escaped = Core::EscapeXML(text);
    if (!escaped)
        return true;  // nothing to store: the name is left without a value
    const std::string stored = ProtectOuterSpaces(escaped);
    delete[] escaped;
    return StoreText(name, stored.c_str());
}

bool CIniBaseDataObject::WriteData(const char* name, const void* data, uint64_t size)
{
    if (!name || !m_document || (!data && size != 0) || !IsStorableName(name, false))
        return false;
    RemoveValue(name);
    char* encoded = EncodeBase64(data, size);
    const bool stored = StoreText(name, encoded);
    delete[] encoded;
    return stored;
}

bool CIniBaseDataObject::WriteObject(const char* name, const ISerialize& writer)
{
    if (!name || !m_document || !IsStorableName(name, true))
        return false;
    RemoveValue(name);
    CIniBaseDataObject level(m_path, name, m_document, EOpen::kForWrite);
    return writer.Serialize(level);
}

bool CIniBaseDataObject::RemoveValue(const char* name)
{
    if (!name || !m_document)
        return true;
    if (GetKeyText(name))
        m_document->Delete(m_path.c_str(), name);
    else
        RemoveSectionTree(ChildPath(name));
    return true;
}

void CIniBaseDataObject::Clear()
{
    if (!m_document)
        return;
    if (m_document->GetValue(m_section.c_str(), m_key.c_str(), nullptr))
    {
        m_document->Delete(m_section.c_str(), m_key.c_str());
        return;
    }
    RemoveSectionTree(m_path);
}

// ----------------------------------------------------------------------------------------------
// CIniDataObject

CIniDataObject::CIniDataObject(const char* name)
    : Core::THolder<CIniDocumentPtr, 0>(CIniDocumentPtr(new CIniDocument)),
      CIniBaseDataObject("", name, m_held.get())
{
}

CIniDataObject::~CIniDataObject() = default;

bool CIniDataObject::LoadFile(const char* path)
{
    Clear();
    std::string content;
    std::string error;
    if (!System::ReadRegularFile(path, kMaxFileSize, content, error))
        return false;
    CommentOutUnclosedSections(content);
    if (m_held->LoadData(content.data(), content.size()) < 0)
        return false;
    DropUnstorableNames(*m_held);
    return true;
}

std::string CIniDataObject::SaveToString() const
{
    std::string text;
    CSimpleIniA::TNamesDepend sections;
    m_held->GetAllSections(sections);
    for (const auto& section : SortedNames(sections))
    {
        // The nameless section has no header line: when it holds no keys it writes nothing, and so no
        // blank line either (one would not read back).
        if (!text.empty())
            text += "\n";
        if (!section.empty())
            text += "[" + section + "]\n";
        CSimpleIniA::TNamesDepend keys;
        m_held->GetAllKeys(section.c_str(), keys);
        for (const auto& key : SortedNames(keys))
        {
            const char* value = m_held->GetValue(section.c_str(), key.c_str(), "");
            text += key + "=" + value + "\n";
        }
    }
    return text;
}

bool CIniDataObject::SaveFile(const char* path)
{
    if (!path || !*path)
        return false;
    return SaveTextAtomically(path, SaveToString());
}

}  // namespace Tarsk::Serialization
