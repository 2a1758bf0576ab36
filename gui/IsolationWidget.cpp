/*
 * Both widgets become children of the parent's native view; without a parent or view, creation
 * fails.
 */
#include "gui/IsolationWidget.h"

namespace Tarsk::GUI
{

bool CIsolationWidget::Create(IWidget* pParent)
{
    return pParent && pParent->GetNativeHandle() && CreateChild(pParent->GetNativeHandle());
}

bool CCustomWidget::Create(IWidget* pParent)
{
    return pParent && pParent->GetNativeHandle() && CreateChild(pParent->GetNativeHandle());
}

}  // namespace Tarsk::GUI
