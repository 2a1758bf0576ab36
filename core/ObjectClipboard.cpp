/*
 * Moves objects through the clipboard as XML text and uses the format name as an index of what is
 * there. Copying writes the object into a document, prints it and stores the text under a name
 * built from category and data type. Pasting goes the other way: FindFormat picks a name,
 * ReadDocument parses its text, and the object reads its values from it. For an object whose class
 * is not known beforehand, CreatePastedObject comes first and PasteObject then fills the result.
 */
#include "core/ObjectClipboard.h"

#include <cstring>
#include <memory>
#include <string>

#include "core/ObjectsFactory.h"
#include "core/XmlDataObject.h"

namespace Tarsk::Serialization
{

namespace
{

constexpr const char* kRootName = "ClipboardData";
constexpr const char* kDataTypeName = "DataType";
constexpr const char* kDataName = "Data";

const char* TextOrEmpty(const char* text) { return text ? text : ""; }

using CFormats = std::unique_ptr<Containers::IConstValueIterator<const char*>>;

// The document stored under the format, parsed; null when there is no data or it does not parse. The text
// ends at the first zero byte or at the end of the data.
std::unique_ptr<CXmlDataObject> ReadDocument(const System::IClipboard& clipboard, const char* format,
                                             const Containers::IConstNamedAttributes* context)
{
    std::unique_ptr<Core::IConstBuffer> data(clipboard.GetData(format));
    if (!data || !data->GetData() || data->GetSize() == 0)
        return nullptr;
    const char* text = static_cast<const char*>(data->GetData());
    // The data need not be terminated, so the search is bounded by its size. The 8 bytes "<a/>",
    // zero, "xyz" give length 4.
    const void* zero = std::memchr(text, 0, data->GetSize());
    const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : data->GetSize();
    auto document = std::make_unique<CXmlDataObject>(kRootName, 0);
    document->SetContext(context);
    if (!document->Parse(text, length))
        return nullptr;
    return document;
}

}  // namespace

CObjectClipboard::CObjectClipboard(System::IClipboard& clipboard) : m_clipboard(clipboard) {}

// The pointer is only kept here and handed to each document made later, so the context must
// outlive those copies and reads.
void CObjectClipboard::SetContext(const Containers::IConstNamedAttributes* context) { m_context = context; }

// Category "Preset" and type "CFoo" give the prefix followed by "Preset]-CFoo". The name is
// overwritten first, so neither input may point into its text.
void CObjectClipboard::MakeFormatName(const char* dataType, const char* category, Core::CCharString& name)
{
    name = kFormatPrefix;
    name += TextOrEmpty(category);
    name += kCategoryEnd;
    name += TextOrEmpty(dataType);
}

bool CObjectClipboard::ParseFormatName(const char* name, Core::CCharString& category, Core::CCharString& dataType)
{
    const size_t prefixLength = std::strlen(kFormatPrefix);
    if (!name || std::strncmp(name, kFormatPrefix, prefixLength) != 0)
        return false;
    const char* rest = name + prefixLength;
    // The first "]-" ends the category: "a]-b]-c" splits into "a" and "b]-c". A category must
    // therefore not contain that mark, while a data type may. Both outputs stay untouched when the
    // split fails.
    const char* end = std::strstr(rest, kCategoryEnd);
    if (!end)
        return false;
    category.AssignCString("");
    category.AppendChars(rest, static_cast<int32_t>(end - rest));
    dataType = end + std::strlen(kCategoryEnd);
    return true;
}

bool CObjectClipboard::Clear() { return m_clipboard.Clear(); }

bool CObjectClipboard::CopyTypedObject(const ITypeSerializable& object, const char* dataType, const char* category)
{
    return Copy(object, object.GetTypeId(), dataType, category);
}

// With no type id the document gets no "DataType", so PasteObject can read it but
// CreatePastedObject cannot tell which class to build.
bool CObjectClipboard::CopyObject(const ISerialize& object, const char* dataType, const char* category)
{
    return Copy(object, nullptr, dataType, category);
}

bool CObjectClipboard::Copy(const ISerialize& object, const char* typeId, const char* dataType, const char* category)
{
    Core::CCharString format;
    MakeFormatName(dataType ? dataType : typeId, category, format);
    CXmlDataObject document(kRootName, 0);
    document.SetContext(m_context);
    // The real class id is stored even when the format is named after something else, such as an
    // interface; ReadStoredType gets it back from here.
    if (typeId && !document.WriteString(kDataTypeName, typeId))
        return false;
    if (!document.WriteObject(kDataName, object))
        return false;
    char* text = nullptr;
    if (!document.PrintToString(text) || !text)
    {
        // A failed print may still have set the text; deleting null does nothing.
        delete[] text;
        return false;
    }
    // The text is freed when this method returns, so the clipboard must be done with the pointer
    // by then.
    std::unique_ptr<char[]> owned(text);
    // The zero byte is part of the data.
    return m_clipboard.SetData(text, std::strlen(text) + 1, format);
}

bool CObjectClipboard::Matches(const char* name, const char* dataType, const char* category) const
{
    Core::CCharString storedCategory;
    Core::CCharString storedType;
    if (!ParseFormatName(name, storedCategory, storedType))
        return false;
    // Null accepts every category, but "" accepts only formats stored with an empty one.
    if (category && storedCategory != category)
        return false;
    if (!dataType)
        return true;
    // An equal name needs no registration. Otherwise the stored type is taken as a class and the
    // wanted type as its interface.
    return storedType == dataType || Runtime::IsObjectTypeRegistered(storedType, dataType);
}

bool CObjectClipboard::FindFormat(const char* dataType, const char* category, Core::CCharString& format) const
{
    CFormats formats(m_clipboard.CreateFormatsIterator());
    if (!formats)
        return false;
    for (bool more = formats->First(); more; more = formats->Next())
    {
        if (Matches(formats->GetCurrent(), dataType, category))
        {
            format = formats->GetCurrent();
            return true;
        }
    }
    return false;
}

bool CObjectClipboard::ReadStoredType(const char* format, Core::CCharString& typeId) const
{
    std::unique_ptr<CXmlDataObject> document = ReadDocument(m_clipboard, format, m_context);
    char* text = nullptr;
    if (!document || !document->ReadString(kDataTypeName, text) || !text)
    {
        delete[] text;
        return false;
    }
    // The string takes over the text, which is why only the failure path above deletes it.
    typeId.Adopt(text);
    return true;
}

// Judges by format names alone and parses nothing, so a true answer does not promise that
// PasteObject will succeed.
bool CObjectClipboard::CanPaste(const char* dataType, const char* category) const
{
    Core::CCharString format;
    return FindFormat(dataType, category, format);
}

bool CObjectClipboard::CanPasteAs(const char* interfaceId, const char* category) const
{
    // Unlike in CanPaste, null is not a wildcard here: a concrete interface is needed to look up a
    // class.
    if (!interfaceId)
        return false;
    CFormats formats(m_clipboard.CreateFormatsIterator());
    if (!formats)
        return false;
    bool answer = false;
    for (bool more = formats->First(); more; more = formats->Next())
    {
        Core::CCharString storedCategory;
        Core::CCharString storedType;
        if (!ParseFormatName(formats->GetCurrent(), storedCategory, storedType) ||
            (category && storedCategory != category))
            continue;
        answer = Runtime::IsObjectTypeRegistered(storedType, interfaceId);
        // Such a name arises when CopyTypedObject is given the interface id as its data type.
        if (!answer && storedType == interfaceId)
        {
            // Stored under the interface's own name: the document tells the class.
            Core::CCharString typeId;
            answer = ReadStoredType(formats->GetCurrent(), typeId) &&
                     Runtime::IsObjectTypeRegistered(typeId, interfaceId);
            break;
        }
    }
    return answer;
}

// The stored class id is not compared with the object, so the caller must pass one that
// understands the values under "Data".
bool CObjectClipboard::PasteObject(IDeSerialize& object, const char* dataType, const char* category) const
{
    Core::CCharString format;
    if (!FindFormat(dataType, category, format))
        return false;
    std::unique_ptr<CXmlDataObject> document = ReadDocument(m_clipboard, format, m_context);
    return document && document->ReadObject(kDataName, object);
}

void* CObjectClipboard::CreatePastedObject(const char* interfaceId, const char* category) const
{
    if (!interfaceId)
        return nullptr;
    Core::CCharString format;
    // PasteObject called with the same id and category searches the same way, so it reaches the
    // same format while the clipboard is unchanged.
    if (!FindFormat(interfaceId, category, format))
        return nullptr;
    Core::CCharString typeId;
    if (!ReadStoredType(format, typeId))
        return nullptr;
    // For a CFoo copied under the name IFoo, the format is found by IFoo, the document supplies
    // CFoo, and a CFoo is created as IFoo. The caller must cast the result to exactly that
    // interface.
    return Runtime::CreateObjectOfType(typeId, interfaceId);
}

}  // namespace Tarsk::Serialization
