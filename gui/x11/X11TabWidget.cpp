// The native side of the tab widget: a view of the system tab view class with one plain item view per
// tab holding the tab's child, and a label row painted with the control look.

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gui/TabWidget.h"
#include "gui/x11/OSXGUIUtils.h"
#include "gui/x11/OSXNativeEvents.h"
#include "gui/x11/X11ControlLook.h"
#include "gui/x11/X11SystemClasses.h"
#include "gui/x11/X11View.h"

namespace Tarsk::GUI::Widgets
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
using namespace Tarsk::GUI::Private;
namespace Look = Tarsk::GUI::Private::ControlLook;

namespace
{
// Space on each side of a label, hence counted twice in a tab's width.
constexpr int32_t kTabPadding = 14;
constexpr int32_t kTabTop = 4;
constexpr int32_t kFirstTabX = 6;
}  // namespace

// The delegate starts as the widget's own command, so a change of tab ends in StoreSelection.
CTabWidget::CTabWidget() : m_SelectCommand(this, &CTabWidget::StoreSelection), m_pDelegate(&m_SelectCommand)
{
    SetSize(C2DSize(200, 200));
    SetCanBecomeKeyView(true);
}

CTabWidget::~CTabWidget() = default;

bool CTabWidget::Create(IWidget* pParent)
{
    if (!pParent || !CreateView(pParent->GetNativeHandle(), OSXGUIUtils::GetClassByName(kX11TabViewClassName), "CTabWidget"))
        return false;
    // A new view starts without tabs. m_PendingTab is left alone, so that a tab chosen before
    // creation is still remembered when AddTab reaches it.
    m_Tabs.clear();
    m_NativeSelected = -1;
    m_pDelegate = &m_SelectCommand;
    return true;
}

// Runs when ShowNativeTab executes the delegate, and so brings m_SelectedTab in line with the tab
// on screen.
void CTabWidget::StoreSelection(int32_t index)
{
    m_SelectedTab = index;
}

// Leaves one pixel for the border at the left, right and bottom. At 200 x 200 the area is 198 wide
// and 199 - kTabBarHeight high; a widget smaller than its borders gets 0, not a negative size.
C2DRectangle CTabWidget::ContentRect() const
{
    const C2DSize size = GetSize();
    return C2DRectangle(1, kTabBarHeight, std::max(0, size.width - 2), std::max(0, size.height - kTabBarHeight - 1));
}

// Tab positions are not stored: they are added up from the first label on each call, so painting
// and click tests agree. A label 40.2 wide gives 41 + 28 = 69, so the first tab covers 6 to 75 and
// the second starts at 77. An index out of range gives a default rectangle.
C2DRectangle CTabWidget::GetTabRect(int32_t index)
{
    if (index < 0 || index >= int32_t(m_Tabs.size()))
        return C2DRectangle();
    // Nothing is drawn on this surface; one pixel is enough to have a context that can measure
    // text.
    cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(pSurface);
    Look::SetFont(cr);
    int32_t x = kFirstTabX;
    C2DRectangle rect;
    for (int32_t i = 0; i <= index; ++i)
    {
        // Adding 0.999 before the cut to an integer rounds the width up, so the label is not
        // squeezed by a fraction of a pixel.
        const int32_t width = int32_t(Look::TextWidth(cr, m_Tabs[size_t(i)].label) + 0.999) + 2 * kTabPadding;
        rect = C2DRectangle(x, kTabTop, width, kTabBarHeight - kTabTop);
        x += width + 2;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(pSurface);
    return rect;
}

// Shows one item view and hides the others, then reports the change. It reports even when the
// index is already shown, so callers that want no repeat must compare with m_NativeSelected first.
void CTabWidget::ShowNativeTab(int32_t index)
{
    if (index < 0 || index >= int32_t(m_Tabs.size()))
        return;
    // Set before the delegate runs, so a call to GetSelectedTab from inside it already gets the
    // new index.
    m_NativeSelected = index;
    for (size_t i = 0; i < m_Tabs.size(); ++i)
        m_Tabs[i].pItemView->SetHidden(int32_t(i) != index);
    // Null while RemoveAllTabs is at work.
    if (m_pDelegate)
        m_pDelegate->Execute(index);
    OSXGUIUtils::InvalidateView(m_pView);
}

void CTabWidget::SelectTab(int32_t index)
{
    // The index is kept as pending until a tab with that number exists. SelectTab(2) on an empty
    // widget shows nothing yet; the third AddTab finds added == 2 and shows it.
    m_SelectedTab = index;
    m_PendingTab = index;
    if (m_pView && index >= 0 && index < int32_t(m_Tabs.size()))
    {
        m_PendingTab = -1;
        ShowNativeTab(index);
    }
}

int32_t CTabWidget::GetSelectedTab()
{
    // What is on screen wins over what was asked for. With two tabs and tab 0 shown, SelectTab(5)
    // leaves 5 pending, but this answers 0. Without a shown tab the last request is returned.
    if (m_pView && m_NativeSelected >= 0)
        m_SelectedTab = m_NativeSelected;
    return m_SelectedTab;
}

void CTabWidget::AddTab(IWidget* pChild, const char* label)
{
    CX11View* pView = CX11View::FromHandle(m_pView);
    if (!pView || !pChild)
        return;
    // The child is created with this widget as parent first; its view is moved into the item view
    // further down, once that one is in place.
    if (!pChild->IsCreated())
        if (auto* pCreate = dynamic_cast<IChildCreate*>(pChild))
            pCreate->Create(this);
    CX11View* pChildView = CX11View::FromHandle(pChild->GetNativeHandle());
    auto* pItemView = new CX11View(nullptr, ContentRect());
    // Until AddSubview succeeds the item view belongs to nobody else, so a refusal must delete it
    // here. m_Tabs is still unchanged at that point.
    if (!pView->AddSubview(pItemView))
    {
        delete pItemView;
        return;
    }
    // Hidden at first, so a new tab does not cover the one on show; ShowNativeTab alone reveals
    // it.
    pItemView->SetHidden(true);
    if (pChildView)
        OSXGUIUtils::SetViewParent(pChildView, pItemView);
    m_Tabs.push_back({Look::CleanLine(label), pItemView});
    pChild->SetPosition(C2DPoint(0, 0));
    const int32_t added = int32_t(m_Tabs.size()) - 1;
    // The first tab is always shown, which stores 0 as the selection even if tab 2 is pending.
    // That is why the earlier choice lives in m_PendingTab and not in m_SelectedTab.
    if (added == 0)
        ShowNativeTab(0);
    if (m_PendingTab == added)
    {
        // The choice made before the tab existed.
        m_PendingTab = -1;
        // When tab 0 was the pending one it has just been shown above, and the delegate must not
        // hear of it twice.
        if (m_NativeSelected != added)
            ShowNativeTab(added);
    }
    OSXGUIUtils::InvalidateView(m_pView);
}

void CTabWidget::RemoveAllTabs()
{
    // No selection is reported while the tabs are being taken down.
    m_pDelegate = nullptr;
    while (!m_Tabs.empty())
    {
        CX11View* pItemView = m_Tabs.front().pItemView;
        // The entry leaves the list before its view is deleted, so code that runs during the
        // deletion finds no dangling pointer in m_Tabs.
        m_Tabs.erase(m_Tabs.begin());
        delete pItemView;  // leaves the tab view with the child's view
    }
    m_NativeSelected = -1;
    m_pDelegate = &m_SelectCommand;
    OSXGUIUtils::InvalidateView(m_pView);
}

void CTabWidget::OnFrameChanged()
{
    CWidget::OnFrameChanged();
    // Hidden item views are resized too, so a tab already fits when it is shown later.
    const C2DRectangle content = ContentRect();
    for (STab& tab : m_Tabs)
        tab.pItemView->SetFrame(content);
}

void CTabWidget::OnNativeDetach(INativeEvent& nativeEvent)
{
    // The item views go with the view.
    m_Tabs.clear();
    // m_SelectedTab is kept, so GetSelectedTab still answers the last selection after the view is
    // gone.
    m_NativeSelected = -1;
    CWidget::OnNativeDetach(nativeEvent);
}

void CTabWidget::OnNativeInput(INativeEvent& nativeEvent)
{
    auto* pEvent = dynamic_cast<COSXNativeNSEvent*>(&nativeEvent);
    if (pEvent && pEvent->GetXEvent() && !std::strcmp(pEvent->GetSelector(), "mouseDown:") && IsEnabled())
    {
        COSXMouseEvent mouse(*pEvent, true, false, false);
        const C2DPoint point = mouse.GetPosition();
        for (int32_t i = 0; i < int32_t(m_Tabs.size()); ++i)
            if (point.IsInside(GetTabRect(i)))
            {
                // A click on a label overrules a choice still waiting for its tab. A click on the
                // tab already shown is consumed without a report.
                m_PendingTab = -1;
                if (i != m_NativeSelected)
                    ShowNativeTab(i);
                return;
            }
    }
    if (pEvent && pEvent->GetXEvent() && !std::strcmp(pEvent->GetSelector(), "keyDown:") && m_NativeSelected >= 0)
    {
        const int32_t key = GetX11KeyCode(pEvent->GetXEvent());
        // The arrows do not wrap around: Left on the first tab and Right on the last fall through
        // to the base class.
        if (key == KeyLeft && m_NativeSelected > 0)
            return ShowNativeTab(m_NativeSelected - 1);
        if (key == KeyRight && m_NativeSelected + 1 < int32_t(m_Tabs.size()))
            return ShowNativeTab(m_NativeSelected + 1);
    }
    CWidget::OnNativeInput(nativeEvent);
}

void CTabWidget::OnDraw(INativeEvent&)
{
    Look::PaintView(m_pView, [this](cairo_t* cr, const C2DSize& size) {
        CX11View* pView = CX11View::FromHandle(m_pView);
        const bool bFocused = pView && pView->GetTopLevel()->GetFirstResponder() == pView;
        // The content area: a white panel with a thin border.
        const C2DRectangle content = ContentRect();
        // Cairo centres a line on its path, so the half pixel makes the border fill whole pixels.
        // At width 200 the path runs from 0.5 to 199.5, and the line covers the first and the last
        // pixel column.
        cairo_rectangle(cr, content.origin.x - 0.5, content.origin.y - 0.5, content.size.width + 1,
                        content.size.height + 1);
        Look::SetSource(cr, {1, 1, 1});
        // Keeps the path, which the stroke below needs again.
        cairo_fill_preserve(cr);
        Look::SetSource(cr, Look::kBorder);
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
        Look::SetFont(cr);
        for (int32_t i = 0; i < int32_t(m_Tabs.size()); ++i)
        {
            const C2DRectangle rect = GetTabRect(i);
            const bool bSelected = i == m_NativeSelected;
            const double x = rect.origin.x + 0.5, y = rect.origin.y + 0.5;
            // With a bar height of H, the sides of a selected tab end at H + 1.5, past the panel's
            // border, and those of the others end at H.
            const double w = rect.size.width - 1, h = rect.size.height + (bSelected ? 1.0 : -0.5);
            cairo_new_path(cr);
            // The outline starts and ends at the foot and is never closed, so the stroke draws no
            // line there, while the fill closes it by itself.
            cairo_move_to(cr, x, y + h);
            cairo_arc(cr, x + 4, y + 4, 4, M_PI, 3 * M_PI / 2);
            cairo_arc(cr, x + w - 4, y + 4, 4, 3 * M_PI / 2, 2 * M_PI);
            cairo_line_to(cr, x + w, y + h);
            Look::SetSource(cr, bSelected ? Look::SColour{1, 1, 1} : Look::kFaceBottom);
            cairo_fill_preserve(cr);
            Look::SetSource(cr, Look::kBorder);
            cairo_stroke(cr);
            if (bSelected)
            {
                // The selected tab opens into the panel, with an accent line on top.
                Look::SetSource(cr, {1, 1, 1});
                // Paints over the border between H - 1 and H + 1. One pixel is spared at each side
                // so that the tab's own side lines stay.
                cairo_rectangle(cr, rect.origin.x + 1, content.origin.y - 1, rect.size.width - 2, 2);
                cairo_fill(cr);
                Look::SetSource(cr, Look::kAccent);
                cairo_rectangle(cr, rect.origin.x + 3, rect.origin.y + 1, rect.size.width - 6, 2);
                cairo_fill(cr);
            }
            Look::DrawText(cr, m_Tabs[size_t(i)].label, C2DRectangle(rect.origin.x, rect.origin.y + 2, rect.size.width, rect.size.height - 2),
                           1, IsEnabled() ? Look::kText : Look::kDisabledText);
            if (bSelected && bFocused)
                Look::DrawFocusRing(cr, C2DRectangle(rect.origin.x + 2, rect.origin.y + 3, rect.size.width - 4, rect.size.height - 4), 3);
        }
        (void)size;
    });
}

}  // namespace Tarsk::GUI::Widgets
