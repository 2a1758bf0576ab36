#pragma once
// Tooltips: a text shown near the pointer after it rested over a native widget or a light widget for the
// delay (1 s unless set). The text is read from a text value at the moment it is shown; over a light
// widget it shows only where the light widget is shown and its own hit test accepts the point. The
// rectangle follows the owner's size and position; an owner of zero width or height registers nothing
// until it grows. User-interface thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Command.h"
#include "core/Holder.h"
#include "datamodel/CaptureText.h"
#include "gui/WidgetInterfaces.h"
#include "gui/x11/X11Tooltips.h"

namespace Tarsk::Graphics
{
class IFont;
class CRGBColor;
}  // namespace Tarsk::Graphics

namespace Tarsk::GUI
{
class ILightWidget;
}

namespace Tarsk::GUI::Widgets
{

class CTooltipBase : public virtual IChildCreate, private IX11TooltipOwner
{
public:
    // The text value is not owned and must outlive the tooltip.
    explicit CTooltipBase(Tarsk::Core::TIConstValue<const char*>* pTextValue);
    // Stops listening, detaches.
    ~CTooltipBase() override;
    CTooltipBase(const CTooltipBase&) = delete;
    CTooltipBase& operator=(const CTooltipBase&) = delete;

    // Answers whether the light widget had a host widget (the tooltip registers nothing otherwise).
    virtual bool AttachToLightWidget(ILightWidget* pWidget);
    virtual bool AttachToWidget(IWidget* pWidget);
    // IChildCreate: attaches to the parent.
    bool CreateInLightWidget(ILightWidget* pParent) override;
    bool Create(IWidget* pParent) override;
    bool CreateInWindow(IWindow* pParent) override;
    // Removes the registration and forgets the owners.
    void Detach();

    // Kept; the tooltip shows in the system UI font.
    void SetFont(const Tarsk::Graphics::IFont* pFont);
    // Accepted and ignored: tooltips keep the toolkit's look.
    void SetBackgroundColor(const Tarsk::Graphics::CRGBColor&) {}
    void SetTextColor(const Tarsk::Graphics::CRGBColor&) {}
    const Tarsk::Graphics::CRGBColor* GetBackgroundColor() const { return nullptr; }
    const Tarsk::Graphics::CRGBColor* GetTextColor() const { return nullptr; }
    void SetShowTime(int32_t) {}
    void SetShowOnClick(bool) {}
    // The hover delay in milliseconds (negative counts as 0); applies to the next registration at once.
    void SetDelay(int32_t delayMs);
    int32_t GetDelay() const { return m_DelayMs; }

    // The registration's tag, -1 while none is registered.
    int64_t GetNativeTag() const { return m_Tag; }
    IWidget* GetOwnerWidget() const { return m_pOwnerWidget; }
    ILightWidget* GetOwnerLightWidget() const { return m_pOwnerLightWidget; }

private:
    bool GetTooltipText(CX11View* pView, int64_t tag, const Tarsk::Core::C2DPoint& point, void* pUserData,
                        std::string& text) override;
    void OnTextChanged() {}
    void OnOwnerChanged();
    void OnOwnerDeleted();
    void Register();
    void Unregister();
    void Watch(Tarsk::Core::IEventProvider& provider);

    Tarsk::Core::TIConstValue<const char*>* m_pTextValue;
    Tarsk::Graphics::IFont* m_pFont = nullptr;  // owned
    IWidget* m_pOwnerWidget = nullptr;
    ILightWidget* m_pOwnerLightWidget = nullptr;
    IWidget* m_pHostWidget = nullptr;  // the light widget's host
    Tarsk::Core::TCommand<CTooltipBase> m_TextChangedCommand;
    Tarsk::Core::TCommand<CTooltipBase> m_OwnerChangedCommand;
    Tarsk::Core::TCommand<CTooltipBase> m_OwnerDeletedCommand;
    int64_t m_Tag = -1;
    std::vector<Tarsk::Core::IEventProvider*> m_Watched;
    Tarsk::Core::IEventProvider* m_pDeletedEvent = nullptr;
    std::string m_CachedText;
    int32_t m_DelayMs = 1000;
};

// A tooltip that owns its text.
class CTooltip : public Tarsk::Core::THolder<Tarsk::DataModel::CCaptureText>, public CTooltipBase
{
public:
    CTooltip() : Tarsk::Core::THolder<Tarsk::DataModel::CCaptureText>(""), CTooltipBase(&m_held) {}
    // UTF-8.
    void SetText(const char* text) { m_held.SetValue(text); }
};

}  // namespace Tarsk::GUI::Widgets
