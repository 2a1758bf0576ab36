#pragma once
// Fonts: a description (face, size, weight, style, quality) and a native font made from it only when
// somebody draws. CFont owns its native font; CSharedFont takes it from the process-wide font manager,
// which keeps one native font per distinct description.

#include <cstdint>

#include "core/CharString.h"
#include "core/Command.h"
#include "core/EventProvider.h"
#include "gui/graphics/NativeFont.h"

namespace Tarsk::Graphics
{

class IFontDescription
{
public:
    virtual void SetFaceName(const char* faceName) = 0;
    virtual const char* GetFaceName() const = 0;
    virtual void SetSize(int32_t size, bool sizeInPoints) = 0;
    virtual int32_t GetSize() const = 0;
    virtual bool IsSizeInPoints() const = 0;
    // 0 default, 1 anti-aliased, 2 sub-pixel, 3 no anti-aliasing.
    virtual void SetQuality(int32_t quality) = 0;
    virtual int32_t GetQuality() const = 0;
    // 400 normal, 700 bold.
    virtual void SetWeight(int32_t weight) = 0;
    virtual int32_t GetWeight() const = 0;
    virtual void SetItalic(bool italic) = 0;
    virtual bool IsItalic() const = 0;
    virtual void SetUnderline(bool underline) = 0;
    virtual bool IsUnderline() const = 0;
    virtual void SetExtraStyle(bool extraStyle) = 0;
    virtual bool HasExtraStyle() const = 0;
    virtual ~IFontDescription() {}
};

// The size in points: a size in pixels is converted as ceil(size × 0.75).
int32_t GetFontSizeInPoints(const IFontDescription& description);

// The font key: face name (bytes), weight, italic and the size compared in points when the units
// differ. Quality, underline and the extra style do not count.
bool AreFontDescriptionsEqual(const IFontDescription& a, const IFontDescription& b);
uint64_t HashFontDescription(const IFontDescription& description);

class CFontDescription : public virtual IFontDescription
{
public:
    CFontDescription() = default;
    CFontDescription(const CFontDescription& other);
    CFontDescription& operator=(const CFontDescription& other)
    {
        Assign(other);
        return *this;
    }

    void SetFaceName(const char* faceName) override;
    const char* GetFaceName() const override { return m_FaceName.GetCString(); }
    void SetSize(int32_t size, bool sizeInPoints) override;
    int32_t GetSize() const override { return m_nSize; }
    bool IsSizeInPoints() const override { return m_bSizeInPoints; }
    void SetQuality(int32_t quality) override;
    int32_t GetQuality() const override { return m_nQuality; }
    void SetWeight(int32_t weight) override;
    int32_t GetWeight() const override { return m_nWeight; }
    void SetItalic(bool italic) override;
    bool IsItalic() const override { return m_bItalic; }
    void SetUnderline(bool underline) override;
    bool IsUnderline() const override { return m_bUnderline; }
    void SetExtraStyle(bool extraStyle) override;
    bool HasExtraStyle() const override { return m_bExtraStyle; }

    // Copies every field when any differs, then notifies once.
    void Assign(const IFontDescription& other);
    void Assign(const CFontDescription& other) { Assign(static_cast<const IFontDescription&>(other)); }

    // Notified after each change.
    Core::CEventProvider& GetChangeEvent() const { return m_ChangeEvent; }

    bool operator==(const CFontDescription& other) const { return AreFontDescriptionsEqual(*this, other); }

private:
    Core::CCharString m_FaceName;
    int32_t m_nSize = 0;
    bool m_bSizeInPoints = true;
    int32_t m_nQuality = 1;
    int32_t m_nWeight = 400;
    bool m_bItalic = false;
    bool m_bUnderline = false;
    bool m_bExtraStyle = false;
    mutable Core::CEventProvider m_ChangeEvent;
};

class IFont
{
public:
    virtual const IFontDescription& GetDescription() const = 0;
    virtual IFontDescription& GetDescription() = 0;
    virtual double GetContextFontSize(TNativeContext context) const = 0;
    virtual IFont* Clone() const = 0;
    // The native font made from the current description (the font keeps it); null when none exists.
    virtual TNativeFont GetNativeFont() = 0;
    virtual TNativeFont GetNativeFont() const = 0;
    virtual ~IFont() {}
};

class CFont : public virtual IFont
{
public:
    explicit CFont(const IFontDescription& description);
    CFont();
    // Adopts the caller's reference of the native font (may be null) and reads its description.
    explicit CFont(TNativeFont font);
    ~CFont() override;

    CFont(const CFont&) = delete;

    const IFontDescription& GetDescription() const override { return m_Description; }
    IFontDescription& GetDescription() override { return m_Description; }
    double GetContextFontSize(TNativeContext context) const override;
    IFont* Clone() const override;
    TNativeFont GetNativeFont() override;
    TNativeFont GetNativeFont() const override;

    CFont& operator=(const IFont& other);
    CFont& operator=(const CFont& other);
    // Adopts the caller's reference; the description follows the font (defaults for null).
    void SetNativeFont(TNativeFont font);
    // The native font, now owned by the caller.
    TNativeFont DetachNativeFont();

private:
    void OnDescriptionChanged() { m_bStale = true; }

    mutable TNativeFont m_pNativeFont = nullptr;
    mutable bool m_bStale = true;
    Core::TCommand<CFont> m_StaleCommand;
    CFontDescription m_Description;
};

class CFontManager;

class CSharedFont : public virtual IFont
{
public:
    explicit CSharedFont(CFontManager* manager);
    CSharedFont(CFontManager* manager, const IFontDescription& description);
    CSharedFont(const CSharedFont& other);
    ~CSharedFont() override;

    const IFontDescription& GetDescription() const override { return m_Description; }
    IFontDescription& GetDescription() override { return m_Description; }
    double GetContextFontSize(TNativeContext context) const override;
    IFont* Clone() const override;
    TNativeFont GetNativeFont() override;
    TNativeFont GetNativeFont() const override;

    CSharedFont& operator=(const CSharedFont& other);
    void SetDescription(const IFontDescription& description);
    void SetFont(const IFont& font);

private:
    void OnDescriptionChanged() { m_bStale = true; }

    CFontDescription m_Description;
    CFontManager* m_pManager;
    mutable TNativeFont m_pNativeFont = nullptr;
    mutable bool m_bHoldsFont = false;
    mutable CFontDescription m_AcquiredDescription;
    mutable bool m_bStale = true;
    Core::TCommand<CSharedFont> m_StaleCommand;
};

// One native font per distinct description, counted by its users.
class CFontManager
{
public:
    CFontManager();
    virtual ~CFontManager();

    CFontManager(const CFontManager&) = delete;
    CFontManager& operator=(const CFontManager&) = delete;

    // The native font of the description (may be null, which is cached too); one use counted.
    virtual TNativeFont Acquire(const IFontDescription& description);
    // Gives up one use; the entry goes with its last user.
    virtual void Release(const IFontDescription& description);

    // Uses of the description's entry; 0 when there is none.
    int32_t GetUseCount(const IFontDescription& description) const;
    int32_t GetEntriesCount() const;
    // Lets go of every entry, whatever its uses (the module's static objects going); later releases are
    // ignored.
    void ReleaseAll();

private:
    struct SMap;
    SMap* m_pMap;
};

// The process-wide font manager, made on first use.
CFontManager* GetFontManager();
// The default font (the system user-interface font) as a shared font, made on first use.
IFont* GetDefaultFont();
const IFontDescription& GetDefaultFontDescription();

}  // namespace Tarsk::Graphics
