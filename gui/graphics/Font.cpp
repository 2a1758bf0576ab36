/*
 * Turns font descriptions into native fonts on demand and shares them among users. A description
 * notifies when a field really changes; its font just marks itself stale and makes or fetches the
 * native font at the next GetNativeFont, however many changes came between. CFont owns what it
 * makes, while CSharedFont counts one use in a CFontManager and gives it back under the
 * description it acquired with. The process-wide manager and the default font are function
 * statics, and the order they are made in decides the order they go.
 */
#include "gui/graphics/Font.h"

#include <cmath>
#include <cstring>
#include <memory>

#include <boost/unordered_map.hpp>

#include "core/NeverDestroyed.h"
#include "core/StringHash.h"
#include "gui/graphics/SharedNativeObject.h"

namespace Tarsk::Graphics
{

int32_t GetFontSizeInPoints(const IFontDescription& description)
{
    if (description.IsSizeInPoints())
        return description.GetSize();
    // 13 pixels (9.75) give 10 points; 15 pixels (11.25) and 16 pixels (12) both give 12.
    return int32_t(std::ceil(double(description.GetSize()) * 0.75));
}

bool AreFontDescriptionsEqual(const IFontDescription& a, const IFontDescription& b)
{
    if (std::strcmp(a.GetFaceName(), b.GetFaceName()) != 0 || a.GetWeight() != b.GetWeight() ||
        a.IsItalic() != b.IsItalic())
        return false;
    // Sizes in the same unit are compared as they stand, which keeps 15 and 16 pixels apart
    // although both convert to 12 points.
    if (a.IsSizeInPoints() == b.IsSizeInPoints())
        return a.GetSize() == b.GetSize();
    return GetFontSizeInPoints(a) == GetFontSizeInPoints(b);
}

uint64_t HashFontDescription(const IFontDescription& description)
{
    // Equal descriptions must hash alike, and 12 points equals 16 pixels, so a hash of the raw
    // size would break lookups. Weight and italic are left to the equality test.
    return Core::StringHash(description.GetFaceName());
}

// ---- CFontDescription

CFontDescription::CFontDescription(const CFontDescription& other) : IFontDescription() { Assign(other); }

void CFontDescription::SetFaceName(const char* faceName)
{
    // An unchanged value does not notify, so a font listening here keeps its native font; the
    // other setters follow the same rule.
    if (m_FaceName == faceName)
        return;
    m_FaceName = faceName;
    m_ChangeEvent.Notify();
}

void CFontDescription::SetSize(int32_t size, bool sizeInPoints)
{
    if (m_nSize == size && m_bSizeInPoints == sizeInPoints)
        return;
    m_nSize = size;
    m_bSizeInPoints = sizeInPoints;
    m_ChangeEvent.Notify();
}

void CFontDescription::SetQuality(int32_t quality)
{
    if (m_nQuality == quality)
        return;
    m_nQuality = quality;
    m_ChangeEvent.Notify();
}

void CFontDescription::SetWeight(int32_t weight)
{
    if (m_nWeight == weight)
        return;
    m_nWeight = weight;
    m_ChangeEvent.Notify();
}

void CFontDescription::SetItalic(bool italic)
{
    if (m_bItalic == italic)
        return;
    m_bItalic = italic;
    m_ChangeEvent.Notify();
}

void CFontDescription::SetUnderline(bool underline)
{
    if (m_bUnderline == underline)
        return;
    m_bUnderline = underline;
    m_ChangeEvent.Notify();
}

void CFontDescription::SetExtraStyle(bool extraStyle)
{
    if (m_bExtraStyle == extraStyle)
        return;
    m_bExtraStyle = extraStyle;
    m_ChangeEvent.Notify();
}

// Compares quality, underline and extra style too, so it is stricter than the font key. The
// listeners of the other description are not taken over.
void CFontDescription::Assign(const IFontDescription& other)
{
    if (&other == this)
        return;
    if (m_FaceName == other.GetFaceName() && m_nSize == other.GetSize() &&
        m_bSizeInPoints == other.IsSizeInPoints() && m_bItalic == other.IsItalic() &&
        m_nQuality == other.GetQuality() && m_bExtraStyle == other.HasExtraStyle() &&
        m_bUnderline == other.IsUnderline() && m_nWeight == other.GetWeight())
        return;
    m_FaceName = other.GetFaceName();
    m_nSize = other.GetSize();
    m_bSizeInPoints = other.IsSizeInPoints();
    m_bItalic = other.IsItalic();
    m_nQuality = other.GetQuality();
    m_bExtraStyle = other.HasExtraStyle();
    m_bUnderline = other.IsUnderline();
    m_nWeight = other.GetWeight();
    m_ChangeEvent.Notify();
}

// ---- CFont

CFont::CFont(const IFontDescription& description) : m_StaleCommand(this, &CFont::OnDescriptionChanged)
{
    // The listener joins after this, so the assignment does not reach it and the font is marked
    // stale by hand.
    m_Description.Assign(description);
    m_bStale = true;
    m_Description.GetChangeEvent().AddListener(m_StaleCommand);
}

CFont::CFont() : m_StaleCommand(this, &CFont::OnDescriptionChanged)
{
    m_Description.GetChangeEvent().AddListener(m_StaleCommand);
}

CFont::CFont(TNativeFont font) : m_StaleCommand(this, &CFont::OnDescriptionChanged)
{
    SetNativeFont(font);
    m_Description.GetChangeEvent().AddListener(m_StaleCommand);
}

CFont::~CFont()
{
    ReleaseNativeFont(m_pNativeFont);
    Core::ICommand* command = &m_StaleCommand;
    m_Description.GetChangeEvent().RemoveListener(command, false);
}

double CFont::GetContextFontSize(TNativeContext context) const
{
    return Graphics::GetContextFontSize(GetNativeFont(), context);
}

IFont* CFont::Clone() const { return new CFont(m_Description); }

TNativeFont CFont::GetNativeFont() const
{
    if (m_bStale)
    {
        // The old font is given up here, not at the change, so a handle got earlier must not be
        // used past this call unless its user has a reference of its own.
        ReleaseNativeFont(m_pNativeFont);
        m_pNativeFont = CreateNativeFont(m_Description);
        m_bStale = false;
    }
    return m_pNativeFont;
}

TNativeFont CFont::GetNativeFont() { return static_cast<const CFont*>(this)->GetNativeFont(); }

CFont& CFont::operator=(const IFont& other)
{
    m_Description.Assign(other.GetDescription());
    return *this;
}

CFont& CFont::operator=(const CFont& other)
{
    m_Description.Assign(other.GetDescription());
    return *this;
}

void CFont::SetNativeFont(TNativeFont font)
{
    ReleaseNativeFont(m_pNativeFont);
    m_pNativeFont = font;
    if (font)
        ReadFontDescription(font, m_Description);
    else
        m_Description.Assign(CFontDescription());
    // Must come after the description is filled: that can fire the change event, which would mark
    // the adopted font stale and have it replaced. With a null font it makes GetNativeFont return
    // null until the next change.
    m_bStale = false;
}

TNativeFont CFont::DetachNativeFont()
{
    // Makes the font first if it is stale. Afterwards the object counts as up to date without a
    // font, so GetNativeFont returns null until the description changes.
    TNativeFont font = GetNativeFont();
    m_pNativeFont = nullptr;
    m_bStale = false;
    return font;
}

// ---- CSharedFont

CSharedFont::CSharedFont(CFontManager* manager)
    : m_pManager(manager), m_StaleCommand(this, &CSharedFont::OnDescriptionChanged)
{
    m_Description.GetChangeEvent().AddListener(m_StaleCommand);
}

CSharedFont::CSharedFont(CFontManager* manager, const IFontDescription& description)
    : m_pManager(manager), m_StaleCommand(this, &CSharedFont::OnDescriptionChanged)
{
    m_Description.Assign(description);
    m_Description.GetChangeEvent().AddListener(m_StaleCommand);
}

// Copies the description and the manager but not the hold: the copy starts stale and acquires a
// use of its own on first need, so the manager's count stays balanced.
CSharedFont::CSharedFont(const CSharedFont& other)
    : IFont(), m_Description(other.m_Description), m_pManager(other.m_pManager),
      m_StaleCommand(this, &CSharedFont::OnDescriptionChanged)
{
    m_Description.GetChangeEvent().AddListener(m_StaleCommand);
}

CSharedFont::~CSharedFont()
{
    // Released under the description that was acquired, since m_Description may have changed after
    // that and would name another entry.
    if (m_bHoldsFont && m_pManager)
        m_pManager->Release(m_AcquiredDescription);
    Core::ICommand* command = &m_StaleCommand;
    m_Description.GetChangeEvent().RemoveListener(command, false);
}

double CSharedFont::GetContextFontSize(TNativeContext context) const
{
    return Graphics::GetContextFontSize(GetNativeFont(), context);
}

IFont* CSharedFont::Clone() const { return new CSharedFont(m_pManager, m_Description); }

TNativeFont CSharedFont::GetNativeFont() const
{
    if (!m_bStale)
        return m_pNativeFont;
    if (!m_pManager)
        return nullptr;
    // The old use goes before the new one is taken. When just the quality changed and nobody else
    // uses the entry, it goes too, and Acquire makes a font with the new quality.
    if (m_bHoldsFont)
        m_pManager->Release(m_AcquiredDescription);
    m_pNativeFont = m_pManager->Acquire(m_Description);
    // Set for a null font too, as the manager counts that use as well.
    m_bHoldsFont = true;
    m_AcquiredDescription.Assign(m_Description);
    m_bStale = false;
    return m_pNativeFont;
}

TNativeFont CSharedFont::GetNativeFont() { return static_cast<const CSharedFont*>(this)->GetNativeFont(); }

CSharedFont& CSharedFont::operator=(const CSharedFont& other)
{
    m_Description.Assign(other.m_Description);
    return *this;
}

void CSharedFont::SetDescription(const IFontDescription& description) { m_Description.Assign(description); }

void CSharedFont::SetFont(const IFont& font) { m_Description.Assign(font.GetDescription()); }

// ---- CFontManager

namespace
{

struct SDescriptionHash
{
    std::size_t operator()(const CFontDescription& key) const { return HashFontDescription(key); }
};

struct SDescriptionEquals
{
    bool operator()(const CFontDescription& a, const CFontDescription& b) const
    {
        return AreFontDescriptionsEqual(a, b);
    }
};

typedef TSharedNativeObject<TNativeFont> TSharedNativeFont;

}  // namespace

struct CFontManager::SMap
{
    boost::unordered_map<CFontDescription, TSharedNativeFont*, SDescriptionHash, SDescriptionEquals> entries;
};

CFontManager::CFontManager() : m_pMap(new SMap) {}

CFontManager::~CFontManager()
{
    ReleaseAll();
}

void CFontManager::ReleaseAll()
{
    if (!m_pMap)
        return;
    // Releases each record until no use is left, whoever still counts on it. The null map
    // afterwards makes Release return at once, while a later Acquire starts a new map.
    for (auto& entry : m_pMap->entries)
        while (entry.second->Release() > 0)
        {
        }
    delete m_pMap;
    m_pMap = nullptr;
}

TNativeFont CFontManager::Acquire(const IFontDescription& description)
{
    if (!m_pMap)
        m_pMap = new SMap;
    CFontDescription key;
    key.Assign(description);
    auto it = m_pMap->entries.find(key);
    if (it != m_pMap->entries.end())
    {
        it->second->AddRef();
        return it->second->Get();
    }
    // A temporary CFont makes the native font. Detaching hands the reference to the record;
    // otherwise the destructor of font would release it on return.
    CFont font(description);
    TNativeFont native = font.DetachNativeFont();
    // The new record already stands for the caller's use, so there is no AddRef here.
    m_pMap->entries.emplace(key, new TSharedNativeFont(native, &ReleaseNativeFont));
    return native;
}

void CFontManager::Release(const IFontDescription& description)
{
    if (!m_pMap)
        return;
    CFontDescription key;
    key.Assign(description);
    auto it = m_pMap->entries.find(key);
    if (it == m_pMap->entries.end())
        return;
    TSharedNativeFont* record = it->second;
    // The entry leaves the map before its last use is given up, so the map keeps no pointer to a
    // finished record.
    if (record->GetRefCount() == 1)
        m_pMap->entries.erase(it);
    record->Release();
}

int32_t CFontManager::GetUseCount(const IFontDescription& description) const
{
    if (!m_pMap)
        return 0;
    CFontDescription key;
    key.Assign(description);
    auto it = m_pMap->entries.find(key);
    return it == m_pMap->entries.end() ? 0 : it->second->GetRefCount();
}

int32_t CFontManager::GetEntriesCount() const { return m_pMap ? int32_t(m_pMap->entries.size()) : 0; }

CFontManager* GetFontManager()
{
    // The object is never destroyed, since fonts held by static objects built before it may still be released
    // into it; its fonts go with the module's static objects, so that an unloaded module leaves none behind.
    static Core::TNeverDestroyed<CFontManager> s_manager;
    struct SCloser
    {
        ~SCloser() { s_manager.Get().ReleaseAll(); }
    };
    static SCloser s_closer;
    return &s_manager.Get();
}

namespace
{

CSharedFont* MakeDefaultFont()
{
    CFontDescription description;
    TNativeFont system = GetSystemUIFont();
    // Without a system font the description keeps its defaults, such as size 0 and weight 400.
    if (system)
        ReadFontDescription(system, description);
    ReleaseNativeFont(system);
    // Calling GetFontManager here builds the manager's statics before s_default is complete, which
    // gives the order of destruction that GetDefaultFont relies on.
    CSharedFont* font = new CSharedFont(GetFontManager(), description);
    font->GetNativeFont();
    return font;
}

}  // namespace

IFont* GetDefaultFont()
{
    // Made after the manager it is released into, so gone before it.
    static const std::unique_ptr<CSharedFont> s_default(MakeDefaultFont());
    return s_default.get();
}

const IFontDescription& GetDefaultFontDescription() { return GetDefaultFont()->GetDescription(); }

}  // namespace Tarsk::Graphics
