#pragma once
// Objects on the system clipboard: each is an XML document ("ClipboardData" with the object's values in its
// nested object "Data", and its class id in "DataType" for typed objects) stored with its terminating zero
// under a private format name "_VarnholdAudio_-[<category>]-<data type>", so that a paste target can tell
// whether the clipboard holds something it can take.

#include "core/CharString.h"
#include "core/Clipboard.h"
#include "core/DataStream.h"
#include "core/TypeSerializer.h"

namespace Tarsk::Containers
{
class IConstNamedAttributes;
}

namespace Tarsk::Serialization
{

class IObjectClipboard
{
public:
    virtual bool Clear() = 0;
    // Stores the object under the category and the data type (null: the object's class id).
    virtual bool CopyTypedObject(const ITypeSerializable& object, const char* dataType, const char* category) = 0;
    // Stores the object under the category and the data type (null: none).
    virtual bool CopyObject(const ISerialize& object, const char* dataType, const char* category) = 0;
    // Whether a format matches: the data type equal to dataType or a class registered for it as an interface
    // (null: any of ours), of the category (null: any).
    virtual bool CanPaste(const char* dataType, const char* category) const = 0;
    // Whether the stored object can be created as the interface.
    virtual bool CanPasteAs(const char* interfaceId, const char* category) const = 0;
    // Reads the first matching document's "Data" into the object.
    virtual bool PasteObject(IDeSerialize& object, const char* dataType, const char* category) const = 0;
    // A new, empty object of the stored class, created as the interface; its values are read afterwards with
    // PasteObject. Null when nothing fits.
    virtual void* CreatePastedObject(const char* interfaceId, const char* category) const = 0;
    virtual ~IObjectClipboard() = default;
};

class CObjectClipboard : public virtual IObjectClipboard
{
public:
    static constexpr const char* kFormatPrefix = "_VarnholdAudio_-[";
    static constexpr const char* kCategoryEnd = "]-";

    // The clipboard is not owned.
    explicit CObjectClipboard(System::IClipboard& clipboard);
    ~CObjectClipboard() override = default;

    CObjectClipboard(const CObjectClipboard&) = delete;
    CObjectClipboard& operator=(const CObjectClipboard&) = delete;

    // The serialization context of the documents written and read (not owned; null for none).
    void SetContext(const Containers::IConstNamedAttributes* context);

    // prefix + category + "]-" + data type; null texts count as empty.
    static void MakeFormatName(const char* dataType, const char* category, Core::CCharString& name);
    // Splits one of our format names; false for any other name.
    static bool ParseFormatName(const char* name, Core::CCharString& category, Core::CCharString& dataType);

    bool Clear() override;
    bool CopyTypedObject(const ITypeSerializable& object, const char* dataType, const char* category) override;
    bool CopyObject(const ISerialize& object, const char* dataType, const char* category) override;
    bool CanPaste(const char* dataType, const char* category) const override;
    bool CanPasteAs(const char* interfaceId, const char* category) const override;
    bool PasteObject(IDeSerialize& object, const char* dataType, const char* category) const override;
    void* CreatePastedObject(const char* interfaceId, const char* category) const override;

private:
    bool Copy(const ISerialize& object, const char* typeId, const char* dataType, const char* category);
    bool Matches(const char* name, const char* dataType, const char* category) const;
    // The first format that matches; false when none does or the formats cannot be listed.
    bool FindFormat(const char* dataType, const char* category, Core::CCharString& format) const;
    // The class id stored in the document of the format; false when it cannot be read or has none.
    bool ReadStoredType(const char* format, Core::CCharString& typeId) const;

    System::IClipboard& m_clipboard;
    const Containers::IConstNamedAttributes* m_context = nullptr;
};

}  // namespace Tarsk::Serialization
