/*
 * Ties a tooltip text to a rectangle of a native view, covering either a whole widget or the part
 * of a host widget that a light widget takes up. Attaching stores the owner, registers the
 * rectangle and listens to the owner's events; a change there registers the rectangle again with
 * fresh geometry. The text is not stored with the registration: GetTooltipText is asked for it
 * with a point and then checks the owner's state. Detach undoes all of this and comes first in
 * every new attachment.
 */
#include "gui/Tooltip.h"

#include <algorithm>

#include "gui/LightWidget.h"
#include "gui/Widget.h"
#include "gui/Window.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/graphics/Font.h"
#include "gui/x11/X11View.h"

namespace Tarsk::GUI::Widgets
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;

CTooltipBase::CTooltipBase(Tarsk::Core::TIConstValue<const char*>* pTextValue)
    : m_pTextValue(pTextValue),
      m_TextChangedCommand(this, &CTooltipBase::OnTextChanged),
      m_OwnerChangedCommand(this, &CTooltipBase::OnOwnerChanged),
      m_OwnerDeletedCommand(this, &CTooltipBase::OnOwnerDeleted)
{
    if (Tarsk::Graphics::IFont* pDefault = Tarsk::Graphics::GetDefaultFont())
        m_pFont = pDefault->Clone();
    if (m_pTextValue)
        m_pTextValue->GetValueChangedEventProvider()->AddListener(&m_TextChangedCommand);
}

CTooltipBase::~CTooltipBase()
{
    // The text value is borrowed and used here once more, so it must outlive the tooltip.
    if (m_pTextValue)
    {
        Tarsk::Core::ICommand* pCommand = &m_TextChangedCommand;
        m_pTextValue->GetValueChangedEventProvider()->RemoveListener(pCommand, false);
    }
    delete m_pFont;
    m_pFont = nullptr;
    // The registration holds a pointer to this object, so it has to go before the object does.
    Detach();
}

void CTooltipBase::SetFont(const Tarsk::Graphics::IFont* pFont)
{
    delete m_pFont;
    m_pFont = pFont ? pFont->Clone() : nullptr;
}

void CTooltipBase::SetDelay(int32_t delayMs)
{
    m_DelayMs = std::max(0, delayMs);
    // A registered rectangle carries the delay it was added with, so a new delay needs a new
    // registration. Without one the value waits for the next Register.
    if (m_Tag >= 0)
        Register();
}

void CTooltipBase::Watch(Tarsk::Core::IEventProvider& provider)
{
    provider.AddListener(&m_OwnerChangedCommand);
    m_Watched.push_back(&provider);
}

bool CTooltipBase::AttachToWidget(IWidget* pWidget)
{
    Detach();
    // Null simply detaches and counts as success here, while AttachToLightWidget answers false for
    // it.
    if (!pWidget)
        return true;
    m_pOwnerWidget = pWidget;
    Register();
    Watch(pWidget->GetSizeChangedEvent());
    Watch(pWidget->GetPositionInHostChangedEvent());
    if (auto* pRoot = dynamic_cast<CWidgetRoot*>(pWidget))
    {
        // A widget that goes first takes its registration with it.
        m_pDeletedEvent = &pRoot->GetDeletedEvent();
        m_pDeletedEvent->AddListener(&m_OwnerDeletedCommand);
    }
    return true;
}

bool CTooltipBase::AttachToLightWidget(ILightWidget* pWidget)
{
    Detach();
    if (!pWidget)
        return false;
    m_pOwnerLightWidget = pWidget;
    // The host is looked up only here. A light widget that has none yet gets no rectangle and the
    // answer is false; once it has a host it must be attached again. No deletion event is followed
    // on this path, so Detach must run before the light widget, its graphics or the host goes.
    m_pHostWidget = dynamic_cast<IWidget*>(pWidget->GetHostWidget());
    if (m_pHostWidget)
    {
        Register();
        Watch(m_pHostWidget->GetSizeChangedEvent());
        Watch(m_pHostWidget->GetPositionInHostChangedEvent());
    }
    Watch(pWidget->GetSizeChangedEvent());
    // A light widget's size is its graphics' size, and the graphics tell of its changes.
    if (Tarsk::Graphics::I2DGraphics* pGraphics = pWidget->GetGraphics())
        Watch(pGraphics->GetSizeChangedEvent());
    Watch(pWidget->GetPositionInHostChangedEvent());
    Watch(pWidget->GetShownChangedEvent());
    return m_pHostWidget != nullptr;
}

bool CTooltipBase::CreateInLightWidget(ILightWidget* pParent)
{
    return AttachToLightWidget(pParent);
}

bool CTooltipBase::Create(IWidget* pParent)
{
    // Null answers false and leaves the present attachment as it is, because Detach is not
    // reached; the same holds in CreateInWindow for a window without content.
    return pParent ? AttachToWidget(pParent) : false;
}

bool CTooltipBase::CreateInWindow(IWindow* pParent)
{
    IWidget* pContent = pParent ? pParent->GetContentWidget() : nullptr;
    return pContent ? AttachToWidget(pContent) : false;
}

void CTooltipBase::Detach()
{
    Unregister();
    // Each provider is called here, so all watched ones must still exist; OnOwnerDeleted empties
    // the list for an owner that goes first.
    for (Tarsk::Core::IEventProvider* pProvider : m_Watched)
        pProvider->RemoveAllListeners(&m_OwnerChangedCommand);
    m_Watched.clear();
    if (m_pDeletedEvent)
    {
        Tarsk::Core::ICommand* pCommand = &m_OwnerDeletedCommand;
        m_pDeletedEvent->RemoveListener(pCommand, false);
        m_pDeletedEvent = nullptr;
    }
    m_pOwnerWidget = nullptr;
    m_pOwnerLightWidget = nullptr;
    m_pHostWidget = nullptr;
}

// Runs for widget owners only, since AttachToLightWidget leaves the deleted event null; the light
// widget and host pointers are therefore null already. Forgetting the providers keeps a later
// Detach from calling into the deleted widget.
void CTooltipBase::OnOwnerDeleted()
{
    // Its events go with it: nothing to take listeners off.
    Unregister();
    m_Watched.clear();
    m_pDeletedEvent = nullptr;
    m_pOwnerWidget = nullptr;
}

void CTooltipBase::Unregister()
{
    if (m_Tag >= 0)
        Private::Tooltips::RemoveRect(m_Tag);
    // -1 means not registered, which makes a repeated call harmless.
    m_Tag = -1;
}

// Replaces the old rectangle, so a tooltip has one at most. Every early return leaves the tag at
// -1.
void CTooltipBase::Register()
{
    Unregister();
    IWidget* pView = m_pOwnerLightWidget ? m_pHostWidget : m_pOwnerWidget;
    CX11View* pNative = pView ? CX11View::FromHandle(pView->GetNativeHandle()) : nullptr;
    if (!pNative)
        return;
    C2DRectangle rect;
    // The rectangle is in the native view's coordinates: a light widget of 50 × 30 at (10, 20) in
    // its host gives just that area, while a widget starts at (0, 0) of its own view.
    if (m_pOwnerLightWidget)
        rect = C2DRectangle(m_pOwnerLightWidget->GetPositionInHost(), m_pOwnerLightWidget->GetSize());
    else
        rect = C2DRectangle(C2DPoint(), m_pOwnerWidget->GetSize());
    // An empty owner gets no rectangle for now; the watched size event brings control back here
    // once it grows.
    if (rect.size.width <= 0 || rect.size.height <= 0)
        return;
    m_Tag = Private::Tooltips::AddRect(pNative, rect, this, this, m_DelayMs);
}

// Also runs when a light widget is shown or hidden. Register does not look at that state;
// GetTooltipText does when the text is wanted.
void CTooltipBase::OnOwnerChanged()
{
    if (m_pOwnerWidget || m_pOwnerLightWidget)
        Register();
}

bool CTooltipBase::GetTooltipText(CX11View*, int64_t, const C2DPoint& point, void*, std::string& text)
{
    if (m_pOwnerLightWidget)
    {
        const C2DRectangle rect(m_pOwnerLightWidget->GetPositionInHost(), m_pOwnerLightWidget->GetSize());
        if (!point.IsInside(rect) || !m_pOwnerLightWidget->IsShown())
            return false;
        // HitTest takes the light widget's own coordinates: host point (15, 25) with the origin at
        // (10, 20) becomes (5, 5). This lets a widget refuse points inside its rectangle.
        const C2DPoint local(point.x - rect.origin.x, point.y - rect.origin.y);
        if (!m_pOwnerLightWidget->HitTest(local))
            return false;
    }
    else if (!m_pOwnerWidget || !m_pOwnerWidget->HitTest(point) || !m_pOwnerWidget->IsShown())
        return false;
    // Read at the moment of asking, so a changed text needs no new registration. A missing value
    // or a null text gives "" and still answers true.
    const char* value = m_pTextValue ? m_pTextValue->GetValue() : nullptr;
    m_CachedText = value ? value : "";
    text = m_CachedText;
    return true;
}

}  // namespace Tarsk::GUI::Widgets
