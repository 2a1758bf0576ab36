/*
 * Holds the longer bodies of the test helpers: the focus hand-over, the log count, the bounded hit
 * test and the set-up of the logging widget.
 */
#include "tests/gui/LightWidgetTestSupport.h"

#include <algorithm>

namespace LightWidgetTest
{

Tarsk::GUI::ILightWidget* CSimpleInputManager::SetFocus(Tarsk::GUI::ILightWidget* pWidget)
{
    Tarsk::GUI::ILightWidget* pPrevious = focus;
    // Stored before either handler runs, so a handler that asks for the focus sees the new widget.
    // Setting the same widget again calls neither handler.
    focus = pWidget;
    Tarsk::GUI::Private::CDummyEvent empty;
    if (pPrevious && pPrevious != pWidget)
        pPrevious->GetKeyboardTarget()->OnFocusLost(empty);
    if (pWidget && pWidget != pPrevious)
        pWidget->GetKeyboardTarget()->OnFocusGained(empty);
    return pPrevious;
}

int CLoggingHandlers::Count(const std::string& name) const
{
    return int(std::count(log.begin(), log.end(), name));
}

void CLoggingHandlers::OnFocusLost(const Tarsk::GUI::IEvent&)
{
    log.push_back("focus lost");
    // Stays false when no widget was set, just as for one without a parent.
    parentAtFocusLost = pWidget && pWidget->GetParent();
}

bool CBoundedColorDrawer::HitTest(const Tarsk::Core::C2DPoint& point)
{
    return point.IsInside(Tarsk::Core::C2DRectangle(Tarsk::Core::C2DPoint(), GetSize()));
}

CLoggingWidget::CLoggingWidget(const Tarsk::Core::C2DRectangle& rect, const Tarsk::Graphics::CRGBColor& color)
    : CGraphicsLightWidget(new CBoundedColorDrawer(color), true)
{
    SetPosition(rect.origin);
    SetSize(rect.size);
    handlers.pWidget = this;
}

}  // namespace LightWidgetTest
